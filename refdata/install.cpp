/*
 * Locates the packages folder of whichever simulator MSFS_2020 selects, and builds paths below
 * that simulator's configured install folder. The search tries the fixed Steam location first,
 * then the folder named in UserCfg.opt, and accepts a candidate only if it passes
 * lf_isValidPackagesRoot. The selection is read again on each call and no result is kept here, so
 * a changed setting counts from the next call.
 */
#include "refdata/install.h"

#include <string>
#include <windows.h>

#include <fmt/format.h>

#include "foundation/pathtext.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/text.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

bool lf_msfs2020()
{
    return MSFS_2020.value;
}

const char* lf_storePackageFolder()
{
    return lf_msfs2020() ? "Microsoft.FlightSimulator_8wekyb3d8bbwe" : "Microsoft.Limitless_8wekyb3d8bbwe";
}

const char* lf_roamingSettingsFolder()
{
    return lf_msfs2020() ? "Microsoft Flight Simulator" : "Microsoft Flight Simulator 2024";
}

} // namespace

fs::path gf_officialFolder()
{
    return lf_msfs2020() ? "Official" : "Official2024";
}

// An absolute sub replaces the root entirely, as the path operator / does, so callers pass
// relative paths.
fs::path gf_simPath(const fs::path& sub)
{
    const std::string root = lf_msfs2020() ? MSFS_INSTALL_PATH.value.get() : MSFS_2024_INSTALL_PATH.value.get();
    return gf_pathFromUtf8(root) / sub;
}

// The official folder's name tells the simulators apart: with 2024 selected, a root holding only
// "Official" is refused. These fs::exists overloads throw when a path's status cannot be
// determined.
bool lf_isValidPackagesRoot(const fs::path& path)
{
    return !path.empty() && fs::exists(path) && fs::exists(path / communityFolderName)
        && fs::exists(path / gf_officialFolder());
}

fs::path lf_steamPackagesPath()
{
    // Steam keeps the packages under the 2020 folder name for both simulators.
    const fs::path path = gf_knownFolder(CSIDL_APPDATA) / "Microsoft Flight Simulator" / "Packages";
    if (!fs::exists(path))
        return {};
    gf_log(fmt::format("Steam packages:{}", path.string()));
    return path;
}

fs::path lf_userCfgOptPath()
{
    const fs::path localAppData = gf_knownFolder(CSIDL_LOCAL_APPDATA);
    const fs::path appData = gf_knownFolder(CSIDL_APPDATA);
    const struct {
        fs::path path;
        const char* missing;
    } candidates[] = {
        {localAppData / "Packages" / lf_storePackageFolder() / "LocalCache" / "UserCfg.opt", "MSFS detection, no Store:{}"},
        {appData / lf_roamingSettingsFolder() / "UserCfg.opt", "MSFS detection, no Steam1:{}"},
        {localAppData / "Packages" / "Microsoft.FlightDashboard_8wekyb3d8bbwe" / "LocalCache" / "UserCfg.opt",
         "MSFS detection, no Steam2:{}"},
        {localAppData / "MSFSPackages" / "UserCfg.opt", "MSFS detection, no Boxed:{}"},
    };
    for (const auto& candidate : candidates) {
        if (fs::exists(candidate.path))
            return candidate.path;
        // fmt::runtime is needed because the format text is picked at run time; each text may use
        // only the one argument.
        gf_log(fmt::format(fmt::runtime(candidate.missing), candidate.path.string()));
    }
    // Not empty even though nothing was found, so the caller has to test for existence again. The
    // index names the last candidate and must follow any change to the list.
    return candidates[3].path;
}

fs::path lf_installedPackagesPath()
{
    const fs::path cfg = lf_userCfgOptPath();
    if (!fs::exists(cfg)) {
        gf_log("No UserCfg.opt found?");
        return {};
    }
    fs::path result;
    TextFile file(cfg);
    if (const auto* lines = file.read(32)) {
        for (const std::string& line : *lines) {
            if (line.find("InstalledPackagesPath") == std::string::npos)
                continue;
            // Only the first such line counts, whether or not its folder exists.
            const fs::path value = gf_pathFromUtf8(gf_unquote(line));
            if (!value.empty() && fs::exists(value))
                result = value;
            break;
        }
    }
    gf_log(fmt::format("UserCfg.opt: InstalledPackagesPath={}", result.empty() ? std::string("???") : result.string()));
    return result;
}

fs::path gf_packagesRoot()
{
    // A Steam folder that exists but fails the check does not end the search; UserCfg.opt is still
    // consulted.
    if (fs::path root = lf_steamPackagesPath(); lf_isValidPackagesRoot(root))
        return root;
    if (fs::path root = lf_installedPackagesPath(); lf_isValidPackagesRoot(root))
        return root;
    return {};
}

} // namespace twk
