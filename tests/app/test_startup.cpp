// The start-up thread's checks and its small rules.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/runcontrol.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "run_fixture.h"
#include "traffic/rtlink.h"

namespace twk {
namespace {

using testing::WindowTest;

// Message line, exit flags and exit reason are process-wide, so a value left by one test would
// show up in the next. Each test therefore starts with an empty message line and no exit under
// way, which the tests below rely on when they compare exitReason with NOT_YET_SET.
class StartUpTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        gf_resetMessageLine();
        exitInProgress = false;
        userClosed = false;
        exitReason = ExitReason::NOT_YET_SET;
    }
    void TearDown() override
    {
        gf_resetMessageLine();
        WindowTest::TearDown();
    }
};

TEST_F(StartUpTest, OutsideTheProgramFolderShowsCode41AndStartsNothing)
{
    // With docs gone from the fixture's program folder, the start-up no longer accepts the current
    // folder as its own. That is the only thing changed here, so code 41 can be traced to it.
    std::filesystem::remove_all(root / "program" / "docs");
    // The count is compared with this baseline rather than with zero, so the check holds whatever
    // threads already run in the test process.
    const int threadsBefore = runningThreads.load();
    lf_startUpTRWK();
    EXPECT_EQ(gf_messageLineState().errorText, "41: Tarnwick must be run from the Tarnwick folder!");
    EXPECT_FALSE(finalExitActive.load()) << "a user error ends the start-up, not the run";
    EXPECT_EQ(exitReason.load(), ExitReason::NOT_YET_SET);
    EXPECT_EQ(runningThreads.load(), threadsBefore);
    EXPECT_FALSE(std::filesystem::exists(outputFolder)) << "nothing was prepared";
}

TEST_F(StartUpTest, WorkFoldersAreCreatedOneLevelAtATime)
{
    lf_createWorkFolders();
    for (const auto* folder : {&outputFolder, &infoReportFolder, &errorReportFolder, &airportsFolder,
                               &learnedAirportsFolder, &learnedStockFolder, &learnedSimaddonFolder,
                               &learnedThirdpartyFolder})
        EXPECT_TRUE(std::filesystem::is_directory(*folder)) << folder->string();
    lf_createWorkFolders(); // a second run finds them
}

TEST_F(StartUpTest, ClearFolderRemovesFilesAndReportsANonEmptySubfolderAsCode5)
{
    // The folder holds a plain file and a subfolder with content, so one call meets both an entry
    // it can delete and one it can't.
    const auto folder = root / "program" / "clear";
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "sub" / "b.txt") << "b";
    try {
        lf_clearFolder(folder);
        FAIL() << "a non-empty subfolder cannot be removed";
    } catch (const UserErrorException& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test: "5: ..."
        // gives 0, while "15: ..." gives npos. The rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("5: ", 0), 0u) << e.what();
    }
    // Once b.txt is gone, sub is empty, and the second call has to remove it along with whatever
    // the failed call left behind.
    std::filesystem::remove(folder / "sub" / "b.txt");
    lf_clearFolder(folder);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    lf_clearFolder(root / "program" / "missing"); // nothing to do
}

TEST_F(StartUpTest, StockAirportFolderStopsTheScanWithCode42NamingTheSetting)
{
    const std::string saved = afolder3.value.get();
    afolder3.value = std::string("/packages/Official/OneStore/fs-base-genericairports");
    // The old entry shows that the list is rebuilt and not appended to: after the successful call
    // below it must be gone. The exact comparison also needs the other afolder settings to
    // contribute nothing.
    std::vector<std::string> folders{"left over"};
    try {
        lf_collectAirportFolders(folders);
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "42: parameter afolder3 points to stock airports instead of add-on airports!");
    }
    afolder3.value = std::string("/addons/airports");
    lf_collectAirportFolders(folders);
    EXPECT_EQ(folders, std::vector<std::string>{"/addons/airports"});
    afolder3.value = saved;
}

TEST_F(StartUpTest, ManualAirportScanWithoutAfolderStopsWithCode49AndKeepsTheGeneratedFiles)
{
    const bool savedAutomatic = AFG_AUTOMATIC.value;
    // Values are saved in the order of airportFolderParameters and put back by index at the end,
    // so both loops must walk the same list.
    std::vector<std::string> savedFolders;
    for (StringParameter* folder : airportFolderParameters) {
        savedFolders.push_back(folder->value.get());
        folder->value = std::string();
    }
    AFG_AUTOMATIC.value = false;
    // EHHA.xml stands for the result of an earlier scan. It survives only if the missing folders
    // are noticed before the generated files are cleared.
    std::filesystem::create_directories(myThirdpartyFolder);
    std::ofstream(myThirdpartyFolder / "EHHA.xml") << "<airport />";
    try {
        lf_runAirportScan();
        // ADD_FAILURE records the failure and carries on, where FAIL would return at once and
        // leave the emptied settings to later tests.
        ADD_FAILURE() << "a manual scan without a folder to scan went on";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
    }
    EXPECT_TRUE(std::filesystem::exists(myThirdpartyFolder / "EHHA.xml")) << "the last scan's files stay";
    AFG_AUTOMATIC.value = savedAutomatic;
    for (std::size_t i = 0; i < savedFolders.size(); ++i)
        airportFolderParameters[i]->value = savedFolders[i];
}

// A run's checks and its livery step on the headless window, with a
// parameters.xml written for the case. dbase.xml is missing and counts as
// read, as after a first run of the process.
class StartUpRunTest : public StartUpTest {
protected:
    void SetUp() override
    {
        StartUpTest::SetUp();
        // The flag is global, so its value is kept for TearDown before the tests pretend that
        // dbase.xml has been read.
        savedDbaseLoaded = dbaseLoaded.load();
        dbaseLoaded = true;
        std::filesystem::create_directories(root / "program" / "input");
        // The checks end by reading the airports list, which the program
        // folder ships.
        std::ofstream(airportsMsfsPath)
            << R"(<airports><airport code="EHAM" iata="AMS" lat="52.308601" lon="4.76389" alt="-11" /></airports>)";
        // The window comes last, after the folders and the airports list are in place. A fatal
        // failure here skips the test body, but TearDown still runs.
        hwnd = createMainWindow();
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override
    {
        dbaseLoaded = savedDbaseLoaded;
        // Defaults again for the tests that follow.
        std::filesystem::remove(parametersFile);
        // The case's parameters.xml has to be deleted before this call, otherwise its entries
        // would still be there to be read instead of the defaults.
        gf_initParameters();
        StartUpTest::TearDown();
    }

    // Settings beside these take their defaults; the program's version is
    // stored, so no version update runs.
    static void writeParameters(const std::map<std::string, std::string>& entries)
    {
        pugi::xml_document doc;
        pugi::xml_node parameters = doc.append_child("parameters");
        // Entries are appended without looking for an existing name. A case that passes one of the
        // three fixed names gets a second entry instead of a replacement, and storedValue returns
        // the first.
        auto add = [&](const std::string& name, const std::string& value) {
            pugi::xml_node entry = parameters.append_child("parameter");
            entry.append_attribute("name") = name.c_str();
            entry.append_attribute("value") = value.c_str();
        };
        add("PROGRAM_VERSION", programVersion.toString());
        add("MSFS_2020", "true");
        add("MSFS_INSTALL_PATH", "/sim/Packages/Community");
        for (const auto& [name, value] : entries)
            add(name, value);
        // ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling
        // test goes on with the failure recorded.
        ASSERT_TRUE(doc.save_file(parametersFile.c_str()));
    }

    // Reads the file from disk and not the setting in memory, so it shows what was really saved.
    // The bracketed results keep a missing file and a missing entry apart from an entry stored
    // with an empty value.
    static std::string storedValue(const char* name)
    {
        pugi::xml_document doc;
        if (!doc.load_file(parametersFile.c_str()))
            return "(no file)";
        const pugi::xml_node entry = doc.child("parameters").find_child_by_attribute("parameter", "name", name);
        return entry ? entry.attribute("value").as_string() : "(missing)";
    }

    // A control without a window counts as disabled, so a false result alone doesn't prove that
    // the control exists.
    static bool enabled(const ParameterControl& control)
    {
        return control.hwnd != nullptr && IsWindowEnabled(control.hwnd);
    }

    HWND hwnd = nullptr;
    bool savedDbaseLoaded = false;
};

// The fields up to blockCallsign set up the start; the last three are the outcome expected from
// it.
struct DailyCase {
    const char* name;
    bool sameDay;
    int maxFit;
    bool realTrafficInstalled;
    const char* blockCallsign;
    bool checkVersionEnabled;
    // Both rows fit (maxFit + 1) / 2: 47 gives 24.0 and 0 gives 0.5.
    float maxFitFl;
    const char* message;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from StartUpRunTest.
class StartUpDailyChecks : public StartUpRunTest, public ::testing::WithParamInterface<DailyCase> {};

TEST_P(StartUpDailyChecks, FirstStartOfTheDayStoresTheTokenAndASecondSkipsTheDailyChecks)
{
    const DailyCase& c = GetParam();
    const std::string today = gf_dateToken();
    // An empty token means the daily checks haven't run today, while today's token makes this the
    // second start of the day.
    writeParameters({{"DATA_CHECKED_AT_DATE", c.sameDay ? today : ""},
                     {"MAX_FIT", std::to_string(c.maxFit)},
                     {"BLOCK_CALLSIGN", c.blockCallsign}});
    if (c.realTrafficInstalled) {
        std::filesystem::create_directories(root / "appdata" / "InsideSystems");
        std::ofstream(root / "appdata" / "InsideSystems" / "RealTraffic.jar") << "jar";
    }

    lf_checkDataAndVersions(); // a missing dbase.xml would stop it with code 60 if it were read again

    // Holds for both rows: the first start has to write the token, the second has to leave it as
    // it was.
    EXPECT_EQ(storedValue("DATA_CHECKED_AT_DATE"), today);
    EXPECT_EQ(enabled(CHECK_VERSION_BUTTON), c.checkVersionEnabled) << "disabled once the day's checks ran";
    EXPECT_EQ(enabled(UNBLOCK_BUTTON), std::string(c.blockCallsign) != "");
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value, c.maxFitFl);
    EXPECT_EQ(storedValue("MAX_FIT_FL"), "(missing)") << "shown, never stored";
    EXPECT_EQ(rtLocal.load(), c.realTrafficInstalled);
    EXPECT_EQ(gf_messageLineState().messageText, c.message);
    EXPECT_EQ(gf_messageLineState().errorText, "");
    EXPECT_EQ(storedValue("PROGRAM_INSTALL_PATH"), std::filesystem::current_path().string());
    EXPECT_TRUE(enabled(LATERAL_RANGE));
    EXPECT_FALSE(enabled(FLUSH_STATIC_BUTTON));
    // writeParameters turns on MSFS_2020, so the path field for that simulator is open and the one
    // for 2024 is locked, whatever the row.
    EXPECT_FALSE(enabled(MSFS_2024_INSTALL_PATH));
    EXPECT_TRUE(enabled(MSFS_INSTALL_PATH));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpDailyChecks,
    ::testing::Values(DailyCase{"firstStartOfTheDay", false, 47, false, "KLM1", false, 24.0f,
                                "RealTraffic not detected at this PC"},
                      DailyCase{"secondStartTheSameDay", true, 0, true, "", true, 0.5f,
                                "RealTraffic detected at this PC"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first flags and the folder decide whether a scan runs and which kind; the last three fields
// give the outcome. A row with an error leaves message empty, because the test doesn't compare it
// then.
struct LiveryStepCase {
    const char* name;
    bool scannedFileThere; // output\LiveriesScanned.xml
    bool scanStored;       // SCAN_LIVERIES in parameters.xml
    bool automatic;        // LIG_AUTOMATIC
    bool prioritized;      // LIG_PRIORITIZE
    const char* folder;    // lfolder0
    const char* message;
    const char* error;
    const char* scanAfter; // SCAN_LIVERIES in parameters.xml afterwards
};

class StartUpLiveryStep : public StartUpRunTest, public ::testing::WithParamInterface<LiveryStepCase> {};

// The user closed the program meanwhile, so the start-up ends after the
// livery step without starting the workers.
TEST_P(StartUpLiveryStep, ScansWhenAskedOrWhenTheScanResultIsGone)
{
    const LiveryStepCase& c = GetParam();
    writeParameters({{"SCAN_LIVERIES", c.scanStored ? "true" : "false"},
                     {"LIG_AUTOMATIC", c.automatic ? "true" : "false"},
                     {"LIG_PRIORITIZE", c.prioritized ? "true" : "false"},
                     {"lfolder0", c.folder}});
    if (c.scannedFileThere) {
        std::filesystem::create_directories(outputFolder);
        std::ofstream(liveriesScannedPath)
            << R"(<liveries><liv airl="ZZZ" type="B738" title="Boeing 737-800 Asobo" atcid="" /></liveries>)";
    }
    userClosed = true;
    const int threadsBefore = runningThreads.load();

    lf_startUpTRWK();

    EXPECT_EQ(gf_messageLineState().errorText, c.error);
    // Tests the first character, since comparing the pointer with "" would compare addresses and
    // not text.
    if (*c.error == '\0') {
        EXPECT_EQ(gf_messageLineState().messageText, c.message);
    }
    // A finished scan stores false, so the next start reads the result. After code 48 the entry is
    // true, even where the row stored false, so the scan is still due.
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), c.scanAfter);
    EXPECT_FALSE(finalExitActive.load()) << "neither a user error nor the closed program starts an exit here";
    EXPECT_EQ(exitReason.load(), ExitReason::NOT_YET_SET);
    EXPECT_EQ(runningThreads.load(), threadsBefore);
    // Expected in the code 48 rows as well, so this folder must be made before the livery step can
    // stop the start-up.
    EXPECT_TRUE(std::filesystem::is_directory(myRegcodesFolder));
    userClosed = false;
}

const char* const code48 =
    "48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)";

// In the first row nothing is scanned, so the message of the RealTraffic check is still showing.
// In the last row automatic wins over prioritized: the plain scanning text appears and the empty
// lfolder0 raises no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpLiveryStep,
    ::testing::Values(
        LiveryStepCase{"resultThereIsRead", true, false, true, false, "", "RealTraffic not detected at this PC", "",
                       "false"},
        LiveryStepCase{"resultGoneTurnsTheScanOn", false, false, true, false, "", "Scanning for liveries ...", "",
                       "false"},
        LiveryStepCase{"resultGoneManualWithoutFoldersKeepsTheScanOn", false, false, false, false, "", "", code48,
                       "true"},
        LiveryStepCase{"manualWithoutFoldersStopsWithCode48", true, true, false, false, "", "", code48, "true"},
        LiveryStepCase{"manualPrioritizedScansTheFolders", true, true, false, true, "/liveries",
                       "Scanning prioritized for liveries ...", "", "false"},
        LiveryStepCase{"automaticIgnoresPrioritized", true, true, true, true, "", "Scanning for liveries ...", "",
                       "false"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpText, ProgramNameFillsBothPlaces)
{
    EXPECT_EQ(lf_formatWithProgramName("{} must be run from the {} folder!"),
              "Tarnwick must be run from the Tarnwick folder!");
}

struct SinceCase {
    // Subtracted from the fixed current time to get the stored run; a negative value puts that run
    // in the future.
    std::int64_t secondsAgo;
    const char* text;
};

class SinceLastRun : public ::testing::TestWithParam<SinceCase> {};

TEST_P(SinceLastRun, LogsTheTimeSinceTheStoredRun)
{
    // A fixed time keeps the results independent of the clock. The last row subtracts all of it,
    // so the stored time becomes 0, as when no run has been stored.
    const std::int64_t now = 1'750'000'000;
    const SinceCase& c = GetParam();
    EXPECT_EQ(lf_sinceLastRunText(now, now - c.secondsAgo), c.text);
}

// The text stops at 524160 minutes, which is 364 days of 1440 minutes: one minute less still gives
// a text, the limit itself gives an empty one. Below a minute the minutes part is dropped, and 61
// seconds checks the singular of both units.
INSTANTIATE_TEST_SUITE_P(Cases, SinceLastRun,
                         ::testing::Values(SinceCase{90, "1 minute and 30 seconds since last run"},
                                           SinceCase{61, "1 minute and 1 second since last run"},
                                           SinceCase{120, "2 minutes and 0 seconds since last run"},
                                           SinceCase{1, "1 second since last run"},
                                           SinceCase{0, "0 seconds since last run"},
                                           SinceCase{-5, "-5 second since last run"},
                                           SinceCase{524159LL * 60, "524159 minutes and 0 seconds since last run"},
                                           SinceCase{524160LL * 60, ""},
                                           SinceCase{1'750'000'000, ""}));

} // namespace
} // namespace twk
