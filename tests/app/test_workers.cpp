// The worker start's waits for the simulator and the user aircraft.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "app/runcontrol.h"
#include "app/workers.h"
#include "foundation/folders.h"
#include "run_fixture.h"
#include "support/testing.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"
#include "traffic/readers.h"

namespace twk {
namespace {

using namespace std::chrono_literals;

// The wait and the worker start read global flags, positions and folders, so every test needs a
// known starting state, and what it changes must be put back for the next one.
class WaitForUserAircraftTest : public ::testing::Test {
protected:
    // Starts with no exit asked for, no simulator, no on-ground answer and position 0, 0, which
    // the wait takes as unknown. Each test then sets just the conditions it needs.
    void SetUp() override
    {
        exitInProgress = false;
        userClosed = false;
        simRunning = false;
        userOnGroundKnown = false;
        simConnectDisabled = true; // nothing is sent to a simulator
        // A request to exit does nothing here; tests raise the exit flags themselves.
        simLinkHooks.requestExit = [](ExitReason, int) {};
        setUserAt(0.0, 0.0);
        // The worker start makes the flight-plan folder in here.
        root = testing::makeTempFolder("twk-workers");
        ASSERT_FALSE(root.empty());
        // Both folders are saved before the test changes them: appDataFolder is replaced just
        // below, and lf_startWorkers sets flightPlanFolder from it.
        savedAppData = appDataFolder;
        savedFlightPlanFolder = flightPlanFolder;
        appDataFolder = root / "appdata";
    }
    void TearDown() override
    {
        appDataFolder = savedAppData;
        flightPlanFolder = savedFlightPlanFolder;
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument instead of
        // throwing, so leftover files don't fail a test.
        std::filesystem::remove_all(root, ignored);
        gf_resetSimLinkHooks();
        simConnectDisabled = false;
        requestErrorCount = 0;
        simRunning = false;
        userOnGroundKnown = false;
        userClosed = false;
        exitInProgress = false;
        setUserAt(0.0, 0.0);
        userAircraft = UserAircraftData{};
    }

    // Writes the simulator's side of the user data under its mutex and resets all other fields
    // first, so nothing from an earlier position stays behind.
    static void setUserAt(double lat, double lon)
    {
        std::lock_guard lock(userDataMutex);
        simUserAircraft = UserAircraftData{};
        simUserAircraft.latitude = lat;
        simUserAircraft.longitude = lon;
    }

    testing::FakeRunClock clock;
    std::filesystem::path root;
    std::filesystem::path savedAppData;
    std::filesystem::path savedFlightPlanFolder;
};

TEST_F(WaitForUserAircraftTest, ClosingWhileWaitingForTheSimulatorEndsWithinOneSleep)
{
    // The hook sees the sleep already counted: setting the flag at count 30 leaves the final count
    // at 30, so no further sleep follows. With no simulator running a sleep lasts 100 ms, which
    // gives 30 * 100 = 3000 ms.
    clock.onSleep = [this] {
        if (clock.sleeps.load() == 30)
            userClosed = true;
    };
    EXPECT_FALSE(lf_waitForUserAircraft());
    EXPECT_EQ(clock.sleeps.load(), 30);
    EXPECT_EQ(clock.elapsed(), 3000ms);
}

TEST_F(WaitForUserAircraftTest, PositionNearZeroZeroCountsAsNotYetKnown)
{
    simRunning = true;
    userOnGroundKnown = true;
    // Everything else is ready, so the position alone keeps the wait going. It is close to 0, 0
    // without being equal to it, so an exact comparison with zero would end the wait too early.
    setUserAt(0.0005, 0.02);
    clock.onSleep = [this] {
        if (clock.sleeps.load() == 50)
            exitInProgress = true;
    };
    EXPECT_FALSE(lf_waitForUserAircraft()) << "kept waiting until the exit";
    EXPECT_EQ(clock.sleeps.load(), 50);
}

TEST_F(WaitForUserAircraftTest, KnownPositionEndsTheWait)
{
    simRunning = true;
    userOnGroundKnown = true;
    // Same distances from zero as in the test before, but with a negative latitude, and this
    // counts as known. The check therefore depends on the sign and must not be turned into one on
    // absolute values.
    setUserAt(-0.0005, 0.02);
    clock.onSleep = [this] {
        if (clock.sleeps.load() == 50)
            exitInProgress = true; // a safety net: the wait must end long before
    };
    EXPECT_TRUE(lf_waitForUserAircraft());
    EXPECT_LT(clock.sleeps.load(), 5);
    // A successful wait also leaves the simulator's position in userAircraft, not just in
    // simUserAircraft.
    EXPECT_DOUBLE_EQ(userAircraft.latitude, -0.0005);
}

TEST_F(WaitForUserAircraftTest, WaitsForTheOnGroundAnswerToo)
{
    // The position is valid from the start while userOnGroundKnown is still false from SetUp, so
    // the missing answer alone holds the wait. It arrives in the fourth sleep: 4 * 500 = 2000 ms.
    simRunning = true;
    setUserAt(52.3, 4.76);
    clock.onSleep = [this] {
        if (clock.sleeps.load() == 4)
            userOnGroundKnown = true;
    };
    EXPECT_TRUE(lf_waitForUserAircraft());
    EXPECT_EQ(clock.sleeps.load(), 4);
    EXPECT_EQ(clock.elapsed(), 2000ms) << "500 ms a pass";
}

TEST_F(WaitForUserAircraftTest, WorkerStartStartsNoSimulatorLinkOnceAnExitIsRequested)
{
    // FinalExit may already have asked the simulator link to stop: a link
    // started after that would keep a restart waiting for it.
    simClientThread = std::jthread();
    exitInProgress = true;
    lf_startWorkers();
    EXPECT_FALSE(simClientThread.joinable());
}

TEST_F(WaitForUserAircraftTest, WorkerStartMakesTheFlightPlanFolderFirst)
{
    // Assigning an empty jthread stops and joins a thread that an earlier test may have left here.
    simClientThread = std::jthread();
    exitInProgress = true; // the folder comes before the simulator link
    lf_startWorkers();
    // SetUp only names appDataFolder and doesn't create it, so the worker start has to make both
    // levels.
    EXPECT_TRUE(std::filesystem::is_directory(appDataFolder / "orig_dest"));
    EXPECT_EQ(flightPlanFolder, appDataFolder / "orig_dest");
}

// A null text means the variable is unset, which differs from an empty one.
struct PortCase {
    const char* text;
    int port;
};

class ReaderPortFromEnvironment : public ::testing::TestWithParam<PortCase> {};

TEST_P(ReaderPortFromEnvironment, TakesOnlyAPortNumber)
{
    const PortCase& c = GetParam();
    if (c.text)
        setenv("TWK_TRAFFIC_PORT", c.text, 1);
    else
        unsetenv("TWK_TRAFFIC_PORT");
    EXPECT_EQ(gf_trafficReaderPort(), c.port);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // can read it.
    unsetenv("TWK_TRAFFIC_PORT");
}

// 0 is accepted as a port, while 65536 is one above the largest and falls back to the default.
// "12ab" must not be read as 12, so the whole text has to be a number.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderPortFromEnvironment,
                         ::testing::Values(PortCase{nullptr, defaultTrafficPort}, PortCase{"", defaultTrafficPort},
                                           PortCase{"50123", 50123}, PortCase{"0", 0},
                                           PortCase{"65536", defaultTrafficPort},
                                           PortCase{"12ab", defaultTrafficPort},
                                           PortCase{"-1", defaultTrafficPort}));

} // namespace
} // namespace twk
