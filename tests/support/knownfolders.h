#pragma once
// The user's %APPDATA% given to a folder of the test's own for a while, as
// the system's known-folder query answers it: on Linux through our Win32
// layer's override, on Windows through the user's shell folder setting in
// the registry (which SHGetFolderPathW reads).
#include <filesystem>

namespace twk::testing {

void setAppDataFolder(const std::filesystem::path& folder);
// The system's own %APPDATA% again.
void restoreAppDataFolder();

} // namespace twk::testing
