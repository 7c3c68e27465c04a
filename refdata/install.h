#pragma once
// Where the simulator keeps its packages: the root folder that holds
// Community and the simulator's own packages folder (Official for MSFS 2020,
// Official2024 for MSFS 2024). Which simulator is meant follows MSFS_2020,
// read at every call; nothing is cached.
#include <filesystem>

namespace twk {

// The packages root from the Steam folder, else from UserCfg.opt's
// InstalledPackagesPath; an empty path when neither is valid. Logs each step.
std::filesystem::path gf_packagesRoot();
// The root setting of the selected simulator joined with sub (no existence test).
std::filesystem::path gf_simPath(const std::filesystem::path& sub);
// "Official" or "Official2024".
std::filesystem::path gf_officialFolder();

// The steps of the search.
std::filesystem::path lf_userCfgOptPath();
std::filesystem::path lf_steamPackagesPath();
std::filesystem::path lf_installedPackagesPath();
bool lf_isValidPackagesRoot(const std::filesystem::path& path);

} // namespace twk
