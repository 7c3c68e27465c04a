// The SimConnect function table: filled by name from a DLL loaded at run
// time (Windows) or with the functions of our linked client library.
#include <simconnect_loader.h>

namespace simconnect {

namespace {

constexpr char16_t kSeparators[] = u"\\/";

bool endsWithSeparator(const std::u16string& path) {
  return !path.empty() && std::u16string_view(kSeparators).find(path.back()) != std::u16string_view::npos;
}

// The entry takes the exported function of that name; false when the module
// has none.
template <typename F>
bool take(const DllSystem& system, void* module, const char* name, F& entry) {
  const DllSystem::Proc proc = system.symbol(module, name);
  if (!proc) return false;
  entry = reinterpret_cast<F>(proc);
  return true;
}

}  // namespace

std::u16string programFolderOf(const std::u16string& programPath) {
  const size_t last = programPath.find_last_of(kSeparators);
  if (last == std::u16string::npos) return {};
  std::u16string folder = programPath.substr(0, last);
  // "C:\tarnwick.exe" and "\tarnwick.exe" are in a root, which keeps its
  // separator: "C:" alone would be the drive's current folder.
  if (folder.empty() || folder.back() == u':') folder += programPath[last];
  return folder;
}

std::vector<std::u16string> dllCandidates(const std::u16string& programFolder) {
  std::vector<std::u16string> candidates;
  if (!programFolder.empty())
    candidates.push_back(programFolder + (endsWithSeparator(programFolder) ? u"" : u"\\") + kDllName);
  candidates.emplace_back(kDllName);
  return candidates;
}

LoadResult loadFrom(const DllSystem& system, Functions& functions) {
  LoadResult result;
  result.programFolder = programFolderOf(system.programPath());
  void* module = nullptr;
  for (const std::u16string& candidate : dllCandidates(result.programFolder)) {
    const DllSystem::Opened opened = system.open(candidate);
    if (opened.status == DllSystem::Opened::Status::opened) {
      module = opened.module;
      break;
    }
    // A file the system refuses (another architecture, a missing dependency)
    // is what the user must replace: the search goes no further.
    if (opened.status == DllSystem::Opened::Status::refused) {
      result.outcome = LoadResult::Outcome::fileUnusable;
      result.file = candidate;
      result.systemError = opened.error;
      return result;
    }
  }
  if (!module) {
    result.outcome = LoadResult::Outcome::fileMissing;
    return result;
  }

  Functions taken;
  const char* missing = nullptr;
#define TWK_SIMCONNECT_TAKE(name) \
  if (!missing && !take(system, module, "SimConnect_" #name, taken.name)) missing = "SimConnect_" #name;
  TWK_SIMCONNECT_FUNCTIONS(TWK_SIMCONNECT_TAKE)
#undef TWK_SIMCONNECT_TAKE
  if (missing) {
    result.outcome = LoadResult::Outcome::functionMissing;
    result.function = missing;
    result.file = system.modulePath(module);
    if (result.file.empty()) result.file = kDllName;
    // Nothing has taken a function of it yet, so it can go.
    system.close(module);
    return result;
  }
  functions = taken;
  return result;
}

// The Windows program takes the library from SimConnect.dll; elsewhere our
// client is linked in.
LoadResult load(Functions& functions) {
#ifdef _WIN32
  static const DllSystem system = windowsDllSystem();
  return loadFrom(system, functions);
#else
  return loadLinked(functions);
#endif
}

}  // namespace simconnect
