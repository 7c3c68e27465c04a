// The system calls of a run-time load on Windows. Everything else of the
// load (the order of the places, the names taken) is simconnect_loader.cpp's.
#ifdef _WIN32

#include <simconnect_dll.h>

#include <windows.h>

#include <string>

namespace simconnect {

namespace {

std::u16string toU16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// GetModuleFileNameW of a module (null: the running program), with a buffer
// that grows for long paths. Empty when the system cannot tell.
std::u16string moduleFileName(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return toU16(buffer);
    }
    // Truncated: the longest path the system has is 32767 characters.
    if (buffer.size() > 32767) return {};
    buffer.resize(buffer.size() * 2);
  }
}

DllSystem::Opened openLibrary(const std::u16string& path) {
  using Status = DllSystem::Opened::Status;
  const std::wstring wide(path.begin(), path.end());
  const bool fullPath = wide.find_first_of(L"\\/") != std::wstring::npos;
  // A file that cannot be loaded is reported by the caller; the system must
  // not put up a dialog box about it on the way.
  DWORD previousMode = 0;
  const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  // A file given by its path has its own dependencies looked for beside it.
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, fullPath ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  const DWORD error = module ? 0 : GetLastError();
  if (modeSet) SetThreadErrorMode(previousMode, nullptr);
  if (module) return {Status::opened, module, 0};
  // For a path, absent means there is no such file; for the search the
  // system's "module not found" is all there is to tell by.
  const bool absent =
      fullPath ? GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES : error == ERROR_MOD_NOT_FOUND;
  return {absent ? Status::absent : Status::refused, nullptr, error};
}

}  // namespace

DllSystem windowsDllSystem() {
  DllSystem system;
  system.programPath = [] { return moduleFileName(nullptr); };
  system.open = openLibrary;
  system.symbol = [](void* module, const char* name) {
    return reinterpret_cast<DllSystem::Proc>(GetProcAddress(static_cast<HMODULE>(module), name));
  };
  system.modulePath = [](void* module) { return moduleFileName(static_cast<HMODULE>(module)); };
  system.close = [](void* module) { FreeLibrary(static_cast<HMODULE>(module)); };
  return system;
}

}  // namespace simconnect

#endif  // _WIN32
