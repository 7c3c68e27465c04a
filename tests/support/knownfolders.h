#pragma once
// The user's %APPDATA% and %LOCALAPPDATA% given to folders of the test's own
// for a while, as the system's known-folder query answers them: on Linux
// through our Win32 layer's override, on Windows through the user's shell
// folder settings in the registry (which SHGetFolderPathW reads).
#include <filesystem>

namespace twk::testing {

void setAppDataFolder(const std::filesystem::path& folder);
// The system's own %APPDATA% again.
void restoreAppDataFolder();

void setLocalAppDataFolder(const std::filesystem::path& folder);
// The system's own %LOCALAPPDATA% again.
void restoreLocalAppDataFolder();

} // namespace twk::testing
