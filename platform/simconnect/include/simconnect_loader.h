// The SimConnect functions the program calls, taken at run time.
//
// On Windows the program links no SimConnect library: it loads the
// simulator's SimConnect.dll when it first tries to connect, from the
// program's own folder first and then through the system's DLL search, and
// takes each function by its exported name. Elsewhere our client library is
// linked in and the table simply holds its functions.
//
// No entry of the table is ever null: until a load fills it, each entry fails
// with E_FAIL, as a call without a simulator does.
#pragma once

#include <SimConnect.h>
#include <simconnect_dll.h>

#include <string>
#include <vector>

// Every SimConnect function the program calls, without its "SimConnect_"
// prefix. Entries of the table, names looked up in the DLL and the linked
// functions all come from this one list.
#define TWK_SIMCONNECT_FUNCTIONS(X)                                                                        \
  X(Open)                                                                                                  \
  X(Close)                                                                                                 \
  X(CallDispatch)                                                                                          \
  X(SubscribeToSystemEvent)                                                                                \
  X(UnsubscribeFromSystemEvent)                                                                            \
  X(AddToDataDefinition)                                                                                   \
  X(ClearDataDefinition)                                                                                   \
  X(MapClientEventToSimEvent)                                                                              \
  X(AddClientEventToNotificationGroup)                                                                     \
  X(SetNotificationGroupPriority)                                                                          \
  X(RequestDataOnSimObject)                                                                                \
  X(RequestDataOnSimObjectType)                                                                            \
  X(SetDataOnSimObject)                                                                                    \
  X(TransmitClientEvent)                                                                                   \
  X(AICreateNonATCAircraft)                                                                                \
  X(AIRemoveObject)                                                                                        \
  X(AIReleaseControl)                                                                                      \
  X(AISetAircraftFlightPlan)                                                                               \
  X(GetLastSentPacketID)

namespace simconnect {

// What an entry holds before a load: a function of the entry's type that
// fails.
template <typename F>
struct Unloaded;
template <typename... Args>
struct Unloaded<HRESULT(SIMCONNECT_CALL*)(Args...)> {
  static HRESULT SIMCONNECT_CALL call(Args...) { return E_FAIL; }
};

// One pointer per function, typed as our declaration of it. The default
// arguments of the declarations do not carry over: callers pass every
// argument.
struct Functions {
#define TWK_SIMCONNECT_ENTRY(name) \
  decltype(&::SimConnect_##name) name = &Unloaded<decltype(&::SimConnect_##name)>::call;
  TWK_SIMCONNECT_FUNCTIONS(TWK_SIMCONNECT_ENTRY)
#undef TWK_SIMCONNECT_ENTRY
};

// The file the program loads.
inline constexpr char16_t kDllName[] = u"SimConnect.dll";

// What a load came to. Paths are UTF-16, as the system gives them.
struct LoadResult {
  enum class Outcome {
    loaded,
    fileMissing,      // neither in the program folder nor through the DLL search
    fileUnusable,     // found, but the system refused to load it
    functionMissing,  // loaded, but it does not export one of the functions
  };
  Outcome outcome = Outcome::loaded;
  // Where the program folder was looked in first: the folder of the running
  // program; empty when its path was not known (only the search was tried).
  std::u16string programFolder;
  // fileUnusable and functionMissing: the file, as a full path when known,
  // else kDllName (found by the search).
  std::u16string file;
  // functionMissing: the exported name looked for ("SimConnect_Open").
  std::string function;
  // fileUnusable: the system's error code.
  unsigned long systemError = 0;
};

// The folder of the running program's file (a root keeps its backslash:
// C:\ for C:\tarnwick.exe); empty when the path names no folder.
std::u16string programFolderOf(const std::u16string& programPath);
// Where a load looks, in order: the file in the program folder (when there is
// one), then the bare name for the DLL search.
std::vector<std::u16string> dllCandidates(const std::u16string& programFolder);

// Loads the library through the given system calls and fills every entry by
// its exported name. Only a complete load changes functions; a module that
// lacks a function is released again, a loaded one stays for the process.
LoadResult loadFrom(const DllSystem& system, Functions& functions);

// The program's load: on Windows loadFrom with the real system calls; else
// loadLinked.
LoadResult load(Functions& functions);

// The functions of our own client library (platform_simstandin), linked into
// the program: always succeeds. On Windows only the tests link that library,
// to reach a stand-in simulator of their own process.
LoadResult loadLinked(Functions& functions);

}  // namespace simconnect
