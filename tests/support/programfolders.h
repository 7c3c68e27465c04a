#pragma once
// A fresh temporary folder holding the program folder (root/program) and
// the application-data folder (root/appdata, given as the known folder),
// with the program's folders pointed at them and the log written into
// root/Log.txt.
#include <filesystem>
#include <string>

#include "support/logcapture.h"

namespace twk::testing {

class ProgramFolders {
public:
    // False when no temporary folder could be made.
    bool open(const std::string& stem);
    // The log closed, the known folder given back, the folder removed.
    void close();

    const std::filesystem::path& root() const { return root_; }
    LogCapture& log() { return log_; }

private:
    std::filesystem::path root_;
    LogCapture log_;
};

} // namespace twk::testing
