// The start-up thread's checks and its small rules.
#include <gtest/gtest.h>

#include "app/runcontrol.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "run_fixture.h"

namespace twk {
namespace {

using testing::WindowTest;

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
    std::filesystem::remove_all(root / "program" / "docs");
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
    const auto folder = root / "program" / "clear";
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "sub" / "b.txt") << "b";
    try {
        lf_clearFolder(folder);
        FAIL() << "a non-empty subfolder cannot be removed";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("5: ", 0), 0u) << e.what();
    }
    std::filesystem::remove(folder / "sub" / "b.txt");
    lf_clearFolder(folder);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    lf_clearFolder(root / "program" / "missing"); // nothing to do
}

TEST_F(StartUpTest, StockAirportFolderStopsTheScanWithCode42NamingTheSetting)
{
    const std::string saved = afolder3.value.get();
    afolder3.value = std::string("/packages/Official/OneStore/fs-base-genericairports");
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

TEST(StartUpText, ProgramNameFillsBothPlaces)
{
    EXPECT_EQ(lf_formatWithProgramName("{} must be run from the {} folder!"),
              "Tarnwick must be run from the Tarnwick folder!");
}

struct SinceCase {
    std::int64_t secondsAgo;
    const char* text;
};

class SinceLastRun : public ::testing::TestWithParam<SinceCase> {};

TEST_P(SinceLastRun, LogsTheTimeSinceTheStoredRun)
{
    const std::int64_t now = 1'750'000'000;
    const SinceCase& c = GetParam();
    EXPECT_EQ(lf_sinceLastRunText(now, now - c.secondsAgo), c.text);
}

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
