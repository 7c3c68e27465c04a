/*
 * Builds a temporary program environment for a test and takes it down again; close() also copes
 * with an open() that found no folder.
 */
#include "support/programfolders.h"


#include "foundation/folders.h"
#include "support/knownfolders.h"
#include "support/testing.h"

namespace twk::testing {

bool ProgramFolders::open(const std::string& stem)
{
    root_ = makeTempFolder(stem);
    if (root_.empty())
        return false;
    fs::create_directories(root_ / "program");
    fs::create_directories(root_ / "appdata");
    setAppDataFolder(root_ / "appdata");
    gf_initFolders(root_ / "program");
    fs::create_directories(appDataFolder);
    log_.open(root_ / "Log.txt");
    return true;
}

void ProgramFolders::close()
{
    // The log goes first, as Windows does not remove a file that is still open.
    log_.close();
    restoreAppDataFolder();
    if (!root_.empty()) {
        std::error_code ec;
        // With an error code, a failed removal does not throw.
        fs::remove_all(root_, ec);
    }
}

} // namespace twk::testing
