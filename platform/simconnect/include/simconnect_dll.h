// The system calls that load a library at run time and take its functions
// by name, as the SimConnect loader (simconnect_loader.h) uses them. Kept
// apart from SimConnect.h so that the Windows implementation can include the
// system's own headers, which spell the basic types their own way.
#pragma once

#include <functional>
#include <string>

namespace simconnect {

struct DllSystem {
  using Proc = void (*)();
  struct Opened {
    enum class Status { opened, absent, refused };
    Status status = Status::absent;
    void* module = nullptr;   // opened
    unsigned long error = 0;  // refused: the system's error code
  };
  std::function<std::u16string()> programPath;  // the running program's file; empty when unknown
  // A path with a folder loads that file; a bare name goes through the
  // system's DLL search.
  std::function<Opened(const std::u16string& path)> open;
  std::function<Proc(void* module, const char* name)> symbol;  // null when not exported
  std::function<std::u16string(void* module)> modulePath;      // the loaded file's path
  std::function<void(void* module)> close;
};

// GetModuleFileNameW, LoadLibraryExW, GetProcAddress and FreeLibrary. Only
// the Windows build defines it.
DllSystem windowsDllSystem();

}  // namespace simconnect
