/*
 * Checks how the simulator's packages root is found: first among the Steam packages, then through
 * the InstalledPackagesPath line of a UserCfg.opt. Each test lays out folders and settings files
 * below one temporary folder, calls gf_packagesRoot and compares the path, and often the log too,
 * whose lines show which places were tried and in what order. The setting MSFS_2020 is global and
 * selects the places and the official folder's name, so a test for 2024 must switch it before the
 * call.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/catalogue.h"
#include "refdata/install.h"
#include "refdata_fixtures.h"
#include "support/knownfolders.h"

namespace {

namespace fs = std::filesystem;
using twk::testing::ReferenceLogCapture;
using twk::testing::TempFolder;
using twk::testing::writeFile;

// %APPDATA% and %LOCALAPPDATA% of the test are folders of its own.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The app data folders are redirected before a test writes or looks up anything, so a
        // simulator installed on the machine cannot change the result.
        twk::testing::setAppDataFolder(appData);
        twk::testing::setLocalAppDataFolder(localAppData);
        fs::create_directories(appData);
        fs::create_directories(localAppData);
        // Read before it is overwritten: the setting outlives the test, and a test that sets it to
        // false would otherwise pass that on to later ones.
        saved2020 = twk::MSFS_2020.value;
        twk::MSFS_2020.value = true;
    }
    void TearDown() override
    {
        twk::testing::restoreAppDataFolder();
        twk::testing::restoreLocalAppDataFolder();
        twk::MSFS_2020.value = saved2020;
    }
    // A packages root with Community and the named official folders.
    fs::path makeRoot(const std::string& name, std::initializer_list<const char*> official)
    {
        const fs::path root = folder / name;
        // This also makes the root itself, as create_directories creates missing parents.
        fs::create_directories(root / "Community");
        for (const char* o : official)
            fs::create_directories(root / o);
        return root;
    }

    // Members are initialised in the order of their declaration and each path is built from
    // earlier ones, so folder, appData and localAppData must stay above the rest.
    TempFolder folder{"install"};
    fs::path appData = folder / "roaming";
    fs::path localAppData = folder / "local";
    // Store and Steam1 have a path for each simulator, while steam2Cfg and boxedCfg serve both.
    fs::path steam1Cfg2020 = appData / "Microsoft Flight Simulator" / "UserCfg.opt";
    fs::path steam1Cfg2024 = appData / "Microsoft Flight Simulator 2024" / "UserCfg.opt";
    fs::path storeCfg2020 = localAppData / "Packages" / "Microsoft.FlightSimulator_8wekyb3d8bbwe" / "LocalCache" / "UserCfg.opt";
    fs::path storeCfg2024 = localAppData / "Packages" / "Microsoft.Limitless_8wekyb3d8bbwe" / "LocalCache" / "UserCfg.opt";
    fs::path steam2Cfg = localAppData / "Packages" / "Microsoft.FlightDashboard_8wekyb3d8bbwe" / "LocalCache" / "UserCfg.opt";
    fs::path boxedCfg = localAppData / "MSFSPackages" / "UserCfg.opt";
    bool saved2020 = true;
};

// The path line stands between others and the lines end in CRLF, so the reader has to find it and
// keep what follows the closing quote out of the path.
std::string lf_cfg(const fs::path& root)
{
    return "Version 1.0\r\n[Graphics]\r\nInstalledPackagesPath \"" + root.string() + "\"\r\nLastVersion 1.37\r\n";
}

TEST_F(InstallTest, InstalledPackagesPathOfUserCfgOpt2020)
{
    const fs::path root = makeRoot("MSFS", {"Official"});
    writeFile(steam1Cfg2020, lf_cfg(root));
    ReferenceLogCapture log;
    EXPECT_EQ(twk::gf_packagesRoot(), root);
    // The Store file is missed first, then the Steam1 file is found and ends the search, so Steam2
    // and Boxed leave no line.
    EXPECT_EQ(log.text(), "MSFS detection, no Store:" + storeCfg2020.string() + "\nUserCfg.opt: InstalledPackagesPath="
                              + root.string() + "\n");
}

TEST_F(InstallTest, For2024TheRootMustHoldOfficial2024)
{
    twk::MSFS_2020.value = false;
    const fs::path root = makeRoot("MSFS", {"Official"});
    writeFile(storeCfg2024, lf_cfg(root));
    {
        ReferenceLogCapture log;
        EXPECT_EQ(twk::gf_packagesRoot(), fs::path());
        // The path is logged as read although the root is then refused for its missing
        // Official2024.
        EXPECT_EQ(log.count("UserCfg.opt: InstalledPackagesPath=" + root.string() + "\n"), 1);
    }
    fs::create_directories(root / "Official2024");
    EXPECT_EQ(twk::gf_packagesRoot(), root);
    EXPECT_EQ(twk::gf_officialFolder(), fs::path("Official2024"));
}

TEST_F(InstallTest, OnlyTheFirstInstalledPackagesPathLineCounts)
{
    const fs::path root = makeRoot("MSFS", {"Official"});
    // The first line names a folder that is never created, the second a good root. A reader that
    // went on after the bad line would return root.
    writeFile(steam2Cfg, "InstalledPackagesPath \"" + (folder / "gone").string() + "\"\n" + lf_cfg(root));
    ReferenceLogCapture log;
    EXPECT_EQ(twk::gf_packagesRoot(), fs::path());
    EXPECT_EQ(log.count("UserCfg.opt: InstalledPackagesPath=???\n"), 1);
}

TEST_F(InstallTest, ALineWithoutQuotesIsTakenWhole)
{
    const fs::path root = makeRoot("MSFS", {"Official"});
    // The root exists and holds both folders, so the missing quotes alone make this fail.
    writeFile(boxedCfg, "InstalledPackagesPath " + root.string() + "\n");
    ReferenceLogCapture log;
    EXPECT_EQ(twk::gf_packagesRoot(), fs::path());
    EXPECT_EQ(log.count("UserCfg.opt: InstalledPackagesPath=???\n"), 1);
}

TEST_F(InstallTest, SteamPackagesWinOverUserCfgOpt)
{
    const fs::path steam = appData / "Microsoft Flight Simulator" / "Packages";
    fs::create_directories(steam / "Community");
    fs::create_directories(steam / "Official");
    // This file would give a usable root too. The single log line below shows that the UserCfg.opt
    // search is not even begun.
    writeFile(steam1Cfg2020, lf_cfg(makeRoot("MSFS", {"Official"})));
    ReferenceLogCapture log;
    EXPECT_EQ(twk::gf_packagesRoot(), steam);
    EXPECT_EQ(log.text(), "Steam packages:" + steam.string() + "\n");
}

TEST_F(InstallTest, For2024SteamPackagesWithoutOfficial2024FallToUserCfgOpt)
{
    twk::MSFS_2020.value = false;
    // The folder without 2024 in its name is looked at for 2024 as well: it is logged as found,
    // then passed over because it holds only Official.
    const fs::path steam = appData / "Microsoft Flight Simulator" / "Packages";
    fs::create_directories(steam / "Community");
    fs::create_directories(steam / "Official");
    const fs::path root = makeRoot("MSFS2024", {"Official2024"});
    writeFile(steam1Cfg2024, lf_cfg(root));
    ReferenceLogCapture log;
    EXPECT_EQ(twk::gf_packagesRoot(), root);
    EXPECT_EQ(log.text(), "Steam packages:" + steam.string() + "\nMSFS detection, no Store:" + storeCfg2024.string()
                              + "\nUserCfg.opt: InstalledPackagesPath=" + root.string() + "\n");
}

TEST_F(InstallTest, NoUserCfgOptAnywhere)
{
    // Only the Store and Steam1 lines differ between the two rounds.
    for (bool is2020 : {true, false}) {
        twk::MSFS_2020.value = is2020;
        ReferenceLogCapture log;
        EXPECT_EQ(twk::gf_packagesRoot(), fs::path());
        EXPECT_EQ(log.text(), "MSFS detection, no Store:" + (is2020 ? storeCfg2020 : storeCfg2024).string()
                                  + "\nMSFS detection, no Steam1:" + (is2020 ? steam1Cfg2020 : steam1Cfg2024).string()
                                  + "\nMSFS detection, no Steam2:" + steam2Cfg.string()
                                  + "\nMSFS detection, no Boxed:" + boxedCfg.string() + "\nNo UserCfg.opt found?\n");
        // With no file anywhere the result is the last place tried, not an empty path, so a path
        // from here does not prove that the file exists.
        EXPECT_EQ(twk::lf_userCfgOptPath(), boxedCfg);
    }
}

TEST_F(InstallTest, SimPathFollowsTheSelectedSimulator)
{
    // The fixture puts back MSFS_2020 alone, so this test restores the two install paths itself.
    // EXPECT, unlike ASSERT, lets it go on to those lines after a mismatch.
    const std::string saved2020Path = twk::MSFS_INSTALL_PATH.value.get();
    const std::string saved2024Path = twk::MSFS_2024_INSTALL_PATH.value.get();
    twk::MSFS_INSTALL_PATH.value = "/sims/2020";
    twk::MSFS_2024_INSTALL_PATH.value = "/sims/2024";
    EXPECT_EQ(twk::gf_simPath("Community"), fs::path("/sims/2020/Community"));
    EXPECT_EQ(twk::gf_officialFolder(), fs::path("Official"));
    twk::MSFS_2020.value = false;
    EXPECT_EQ(twk::gf_simPath("Community"), fs::path("/sims/2024/Community"));
    twk::MSFS_INSTALL_PATH.value = saved2020Path;
    twk::MSFS_2024_INSTALL_PATH.value = saved2024Path;
}

TEST_F(InstallTest, ARootWithoutCommunityIsNotValid)
{
    const fs::path root = folder / "NoCommunity";
    fs::create_directories(root / "Official");
    EXPECT_FALSE(twk::lf_isValidPackagesRoot(root));
    // An empty path is what gf_packagesRoot gives when it finds nothing, so it must not count as a
    // root.
    EXPECT_FALSE(twk::lf_isValidPackagesRoot({}));
    fs::create_directories(root / "Community");
    EXPECT_TRUE(twk::lf_isValidPackagesRoot(root));
}

} // namespace
