#pragma once
// The system calls of a run-time SimConnect load, stood in for: which files
// a Windows machine has and what its loader makes of them. The module it
// opens exports our linked client's functions under their names, less the
// ones a test takes away, so a table filled from it really connects.
#include <simconnect_loader.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace twk::testing {

class FakeDll {
public:
    using Status = simconnect::DllSystem::Opened::Status;
    using Proc = simconnect::DllSystem::Proc;
    struct File {
        Status status = Status::opened;
        unsigned long error = 0; // refused
    };

    // The running program's file; empty: the system cannot tell.
    std::u16string programPath = u"C:\\Games\\Tarnwick\\tarnwick.exe";
    // What opening a path (or the bare name, for the search) gives; a path
    // not listed is absent.
    std::map<std::u16string, File> files;
    // Where the system says a module it found through the search lives.
    std::u16string foundBySearch = u"C:\\Windows\\System32\\SimConnect.dll";
    // Exported names the module lacks.
    std::set<std::string> missing;

    // Every path opened, in order; the modules closed.
    std::vector<std::u16string> opened;
    int closed = 0;

    simconnect::DllSystem system()
    {
        simconnect::DllSystem s;
        s.programPath = [this] { return programPath; };
        s.open = [this](const std::u16string& path) {
            opened.push_back(path);
            simconnect::DllSystem::Opened result;
            auto it = files.find(path);
            if (it == files.end())
                return result;
            result.status = it->second.status;
            result.error = it->second.error;
            if (result.status == Status::opened) {
                loadedFrom_ = path == simconnect::kDllName ? foundBySearch : path;
                result.module = this;
            }
            return result;
        };
        s.symbol = [this](void* module, const char* name) -> Proc {
            if (module != this || missing.count(name))
                return nullptr;
            auto it = exports().find(name);
            return it == exports().end() ? nullptr : it->second;
        };
        s.modulePath = [this](void* module) { return module == this ? loadedFrom_ : std::u16string(); };
        s.close = [this](void* module) {
            if (module == this)
                ++closed;
        };
        return s;
    }

    // Every name the program takes, with our client's function of that name.
    static const std::map<std::string, Proc>& exports()
    {
        static const std::map<std::string, Proc> all = {
#define TWK_FAKE_EXPORT(name) {"SimConnect_" #name, reinterpret_cast<Proc>(&::SimConnect_##name)},
            TWK_SIMCONNECT_FUNCTIONS(TWK_FAKE_EXPORT)
#undef TWK_FAKE_EXPORT
        };
        return all;
    }

private:
    std::u16string loadedFrom_;
};

} // namespace twk::testing
