// The SimClient thread's life and its conversation with the simulator.
#include "simlink_fixture.h"

#include "foundation/exceptions.h"

#include <cstring>
#include <thread>

namespace twk::test {
namespace {

// Tests the simulator link from the open message through dispatch to the exit requests that end a
// run. The cases on SimLinkTest hand built messages straight to the link's functions without a
// connection. Those on EngineTest step a SimClientSession by hand against an in-process simulator,
// where engine->step moves the simulator on and session.step makes one pass of the client. Results
// are read from the vectors that the hooks fill and from the link's globals, which the fixture
// puts back before each case. An EngineTest case must call start before connect, because the open
// needs a running engine to answer it.
SIMCONNECT_RECV_OPEN openMessage(const char* name)
{
    // The empty braces zero the fields that are not set below, so no case depends on leftover
    // memory.
    SIMCONNECT_RECV_OPEN m{};
    m.dwSize = sizeof m;
    m.dwID = SIMCONNECT_RECV_ID_OPEN;
    // Bounded by the array size: a longer name would be cut, but the text still ends in a null
    // character.
    std::snprintf(m.szApplicationName, sizeof m.szApplicationName, "%s", name);
    // These four numbers make up the version in the expected status text: 11, 0, 282174 and 999
    // give "11.0.282174.999".
    m.dwApplicationVersionMajor = 11;
    m.dwApplicationVersionMinor = 0;
    m.dwApplicationBuildMajor = 282174;
    m.dwApplicationBuildMinor = 999;
    return m;
}

// One open message and its outcome. expectedStatus has two uses: for an accepted name it is the
// whole status text, for a refused one a part that the error text must contain.
struct OpenCase {
    const char* applicationName;
    bool msfs2020Setting;
    int expectedCode; // 0: accepted
    const char* expectedStatus;
};

class OpenNameTest : public SimLinkTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenNameTest, ApplicationNameAgainstTheMsfs2020Setting)
{
    const OpenCase& c = GetParam();
    // Must come after SetUp, which sets true, and before lf_onOpen, whose verdict depends on it.
    MSFS_2020.value = c.msfs2020Setting;
    const SIMCONNECT_RECV_OPEN m = openMessage(c.applicationName);
    if (c.expectedCode == 0) {
        ASSERT_NO_THROW(lf_onOpen(m));
        EXPECT_EQ(mainWindow.simStatusText.get(), c.expectedStatus);
        EXPECT_TRUE(mainWindow.simConnected);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().first, ""); // the waiting message goes
        // Leaves before the try block, where an open that does not throw counts as a failure.
        return;
    }
    try {
        lf_onOpen(m);
        // FAIL also returns from the test. An exception of another type is not caught below and
        // fails the case through the test framework.
        FAIL() << "no error for " << c.applicationName;
    } catch (const UserErrorException& e) {
        const std::string text = e.what();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: code 71 needs a text that begins with "71: ".
        EXPECT_EQ(text.rfind(std::to_string(c.expectedCode) + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.expectedStatus), std::string::npos) << text;
    }
    // A refused open must leave the status text as empty as SetUp made it.
    EXPECT_TRUE(mainWindow.simStatusText.get().empty());
}

// A known name that contradicts the setting gives 71, an unknown name gives 77. Case matters, as
// "kittyhawk" is unknown, while a hyphen does not: "Kitty-Hawk" is accepted, and the sixth case
// expects its name quoted without hyphen and exclamation mark.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenNameTest,
    ::testing::Values(
        OpenCase{"KittyHawk", true, 0, "MSFS 2020 (11.0.282174.999)"},
        OpenCase{"Kitty-Hawk", true, 0, "MSFS 2020 (11.0.282174.999)"},
        OpenCase{"SunRise", false, 0, "MSFS 2024"},
        OpenCase{"KittyHawk", false, 71,
                 "MSFS 2020 is running ..., switch Sim or toggle the Community checkbox of Tarnwick"},
        OpenCase{"SunRise", true, 71,
                 "MSFS 2024 is running ..., switch Sim or toggle the Community checkbox of Tarnwick"},
        OpenCase{"Lock-heed P3D!", true, 77, "\"Lockheed P3D\" not being MSFS 2020 or MSFS 2024 connects ... ? "},
        OpenCase{"kittyhawk", true, 77, "\"kittyhawk\""}));

TEST_F(SimLinkTest, EmptyApplicationNameIsOnlyLogged)
{
    // Has to exist before the call, since only lines logged during its life reach its file.
    LogCapture log;
    EXPECT_NO_THROW(lf_onOpen(openMessage("")));
    EXPECT_FALSE(mainWindow.simConnected);
    EXPECT_TRUE(log.contains("! Simulator name empty?"));
}

TEST_F(SimLinkTest, ThirdRequestErrorRestartsAfterTenSeconds)
{
    // Two errors are tolerated in silence: no exit, no message, and the link stays enabled.
    gf_noteRequestError();
    gf_noteRequestError();
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(simConnectDisabled);

    gf_noteRequestError();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::RESTART, 10));
    EXPECT_TRUE(simConnectDisabled);
    ASSERT_EQ(messages.size(), 1u);
    // The second member is the hook's log flag, so the text is to be logged as well as shown.
    EXPECT_EQ(messages[0], std::make_pair(std::string("SimConnect request error 3, see Log.txt"), true));

    gf_noteRequestError(); // each further failure asks again; the run control ignores it
    // The count runs on after the restart was requested: the next message says 4 and a second exit
    // request is recorded.
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(messages.back().first, "SimConnect request error 4, see Log.txt");
}

TEST_F(SimLinkTest, RestartResetsTheCounterAndTheLists)
{
    // Two errors before the reset and two after it make four. Had the reset kept the count, the
    // third would have requested an exit and the last check would fail.
    gf_noteRequestError();
    gf_noteRequestError();
    pendingCreates.push_back({7, 12345, "KLM123"});
    justAddedObjects.push_back(300);
    // Any value but 2 would do: it has to differ from the start value that the reset restores.
    userObjectId = 9;
    gf_resetSimLink();
    EXPECT_EQ(requestErrorCount, 0);
    EXPECT_TRUE(pendingCreates.empty());
    EXPECT_TRUE(justAddedObjects.empty());
    EXPECT_EQ(userObjectId, 2u);
    // The two pointers must be back on their own buffers, so that filling and sending never begin
    // on the same one.
    EXPECT_EQ(positionFillBuffer, &positionBuffers[0]);
    EXPECT_EQ(positionSendBuffer, &positionBuffers[1]);
    gf_noteRequestError();
    gf_noteRequestError();
    EXPECT_TRUE(exits.empty());
}

TEST_F(SimLinkTest, DispatchIgnoresSomeIdsAndLogsUnknownOnes)
{
    LogCapture log;
    for (DWORD id : {12u, 16u, 27u}) {
        // The members are size, version and id, in that order.
        SIMCONNECT_RECV m{sizeof(SIMCONNECT_RECV), 0, id};
        lf_dispatchProc(&m, sizeof m, nullptr);
    }
    // Checked before id 30 is sent, because from then on the log does contain this text.
    EXPECT_EQ(log.text().find("Unknown Dispatch"), std::string::npos);
    SIMCONNECT_RECV m{sizeof(SIMCONNECT_RECV), 0, 30};
    lf_dispatchProc(&m, sizeof m, nullptr);
    EXPECT_TRUE(log.contains("! Unknown Dispatch dwID 30"));
}

TEST_F(SimLinkTest, SimEventFollowsItsData)
{
    SIMCONNECT_RECV_EVENT m{};
    m.dwSize = sizeof m;
    m.dwID = SIMCONNECT_RECV_ID_EVENT;
    m.uEventID = EVT_SIM;
    // The event's data carries the state: 1 for running, 0 for stopped. The same message is sent
    // twice with only this field changed.
    m.dwData = 1;
    lf_dispatchProc(&m, sizeof m, nullptr);
    EXPECT_TRUE(simRunning);
    EXPECT_TRUE(mainWindow.simRunningShown);
    m.dwData = 0;
    lf_dispatchProc(&m, sizeof m, nullptr);
    EXPECT_FALSE(simRunning);
    EXPECT_FALSE(mainWindow.simRunningShown);
    // A lower bound: each of the two changes must repaint, and extra repaints do no harm.
    EXPECT_GE(repaints, 2);
}

TEST_F(SimLinkTest, FlightLoadAndNewFileRestartAfter45Seconds)
{
    SIMCONNECT_RECV_EVENT loaded{};
    loaded.dwSize = sizeof loaded;
    loaded.dwID = SIMCONNECT_RECV_ID_EVENT;
    loaded.uEventID = EVT_FLIGHT_LOADED;
    lf_dispatchProc(&loaded, sizeof loaded, nullptr);
    // The same event id arrives here in the message type that carries a file name, which dispatch
    // handles on a separate path by dwID.
    SIMCONNECT_RECV_EVENT_FILENAME file{};
    file.dwSize = sizeof file;
    file.dwID = SIMCONNECT_RECV_ID_EVENT_FILENAME;
    file.uEventID = EVT_FLIGHT_LOADED;
    lf_dispatchProc(&file, sizeof file, nullptr);
    // Both messages make their own request; the link does not merge them.
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::RESTART, 45));
    EXPECT_EQ(exits[1], std::make_pair(ExitReason::RESTART, 45));
}

TEST_F(SimLinkTest, FrameRateIsTakenOnEveryThirtiethFrame)
{
    SIMCONNECT_RECV_EVENT_FRAME m{};
    m.dwSize = sizeof m;
    m.dwID = SIMCONNECT_RECV_ID_EVENT_FRAME;
    m.uEventID = EVT_FRAME;
    frameRate = 0.0f;
    // Each frame has a different rate above zero, so a value taken too early would show in the
    // check after the loop.
    for (int i = 1; i <= 29; ++i) {
        m.fFrameRate = static_cast<float>(i);
        lf_dispatchProc(&m, sizeof m, nullptr);
    }
    EXPECT_EQ(frameRate, 0.0f);
    // This is frame 30, the first whose rate is kept. 42.5 has an exact float value, so comparing
    // for equality is sound.
    m.fFrameRate = 42.5f;
    lf_dispatchProc(&m, sizeof m, nullptr);
    EXPECT_EQ(frameRate, 42.5f);
}

// --- Against the stand-in simulator --------------------------------------

TEST_F(EngineTest, WaitsOnceAndRetriesTheOpenEverySecond)
{
    simstandin::Config config = defaultConfig();
    config.running = false;
    start(config);
    // Each failed open sets the wake time one second ahead. The test moves the clock there itself,
    // as the session reads its time through the hook.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::retryLater);
        EXPECT_EQ(session.wakeTime() - now, std::chrono::seconds(1));
        now = session.wakeTime();
    }
    // Three failed attempts, but only one message: the waiting text is not repeated on each retry.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("Waiting for MSFS 2020 ..."), true));

    engine->setRunning(true);
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::dispatched);
    // Once connected, the pace changes from one second to one millisecond.
    EXPECT_EQ(session.wakeTime() - now, std::chrono::milliseconds(1));
    EXPECT_TRUE(mainWindow.simConnected);
    EXPECT_EQ(mainWindow.simStatusText.get(), "MSFS 2020 (11.0.282174.999)");
    EXPECT_EQ(messages.back().first, ""); // the waiting message is cleared
}

TEST_F(EngineTest, WaitingMessageNamesMsfs2024WhenSetSo)
{
    simstandin::Config config = defaultConfig();
    config.running = false;
    start(config);
    // Set before the first step, since that step shows the waiting message.
    MSFS_2020.value = false;
    session.step(stop.get_token());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Waiting for MSFS 2024 ...");
}

TEST_F(EngineTest, ThreadBodyDispatchesEveryMillisecondUntilStopped)
{
    start();
    int dispatches = 0;
    // The injected sleep counts the passes and asks for the stop after ten.
    simLinkHooks.sleepUntil = [&](Clock::time_point t) {
        // Notes the wait, then jumps the clock to its end, so the loop runs without real delay.
        // The engine moves on by the same millisecond.
        sleeps.push_back(t - now);
        now = t;
        engine->step(1);
        if (++dispatches == 10)
            stop.request_stop();
    };
    const int before = runningThreads;
    // Runs on the test's own thread and returns only after the stop, so the checks below need no
    // join.
    SimClient(stop.get_token());
    EXPECT_EQ(runningThreads, before);
    ASSERT_EQ(sleeps.size(), 10u);
    for (auto d : sleeps)
        EXPECT_EQ(d, std::chrono::milliseconds(1));
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, QuitEndsTheRunAsSimWasClosed)
{
    start();
    connect();
    // The quit is only queued here; the next step receives it.
    engine->injectQuit();
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    EXPECT_FALSE(simRunning);
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(simConnectHandle, nullptr);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::SIM_WAS_CLOSED, 0));
}

TEST_F(EngineTest, SimulatorGoneWithoutQuitEndsTheRunAsSimWasClosed)
{
    start();
    connect();
    EXPECT_EQ(pump(), SimClientSession::Step::dispatched);
    // The registration refers to the engine, so it has to go first, as in TearDown.
    registration.reset();
    engine.reset(); // the simulator dies: no QUIT comes
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    EXPECT_FALSE(simRunning);
    EXPECT_FALSE(mainWindow.simConnected);
    EXPECT_EQ(simConnectHandle, nullptr);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::SIM_WAS_CLOSED, 0));
}

TEST_F(EngineTest, QuitDuringAnExitDoesNotAskAgain)
{
    start();
    connect();
    exitInProgress = true;
    engine->injectQuit();
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    // The session still ends, but with an exit under way it must not request another.
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, DispatchGoesOnWhileAnExitRunsUntilTheStop)
{
    // FinalExit queues its removals and only then stops SimClient: the
    // frames in between must still flush them.
    start();
    connect();
    exitInProgress = true;
    EXPECT_EQ(pump(), SimClientSession::Step::dispatched);
    // It is the stop that ends the session; the exit flag alone did not, as the pass before shows.
    stop.request_stop();
    EXPECT_EQ(pump(), SimClientSession::Step::ended);
    EXPECT_NE(simConnectHandle, nullptr); // closed by the next run's reset
}

TEST_F(EngineTest, WrongSimulatorShowsErrorAndKeepsTheConnectionUntilTheRestart)
{
    simstandin::Config config = defaultConfig();
    // SetUp leaves the setting on MSFS 2020, so this name is refused with error 71.
    config.appName = "SunRise";
    start(config);
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("71: MSFS 2024 is running", 0), 0u) << errors[0];
    EXPECT_TRUE(exits.empty());
    EXPECT_NE(simConnectHandle, nullptr);
    // The name arrives only over an open connection, so a session exists by the time it is
    // refused.
    EXPECT_EQ(engine->sessionCount(), 1u);

    gf_resetSimLink(); // the restart drops the old connection before a new one opens
    EXPECT_EQ(simConnectHandle, nullptr);
    EXPECT_EQ(engine->sessionCount(), 0u);
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, NextSimClientClosesAConnectionLeftOpen)
{
    simstandin::Config config = defaultConfig();
    config.appName = "SunRise";
    start(config);
    session.step(stop.get_token()); // error 71, connection left open
    ASSERT_EQ(engine->sessionCount(), 1u);
    MSFS_2020.value = false;
    // A fresh session knows nothing of the old connection except through the link's globals.
    SimClientSession next;
    EXPECT_EQ(next.step(stop.get_token()), SimClientSession::Step::dispatched);
    // One session, not two: the old connection was closed when the new one opened.
    EXPECT_EQ(engine->sessionCount(), 1u);
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, VersionMismatchEndsTheThread)
{
    start();
    connect();
    // The last argument is the index that returns in the error text as "dwindex: 4 ", trailing
    // space included.
    engine->injectException(SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 0, 4);
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "95: Simconnect Version Mismatch, dwindex: 4 ");
}

TEST_F(EngineTest, StopBeforeTheOpenEndsAtOnce)
{
    start();
    stop.request_stop();
    // The stop is looked at before the open: the simulator is running, yet no session is made.
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(engine->sessionCount(), 0u);
}

TEST_F(EngineTest, RegistersEveryDefinitionAndEvent)
{
    start();
    connect();
    // The stand-in answers only for definitions it knows: every one of the
    // user requests gets its answer.
    gf_requestUserAircraftModel();
    (void)gf_requestUserAircraftData();
    {
        // Commands to the simulator are sent under this mutex. The block releases it before pump
        // dispatches on the same thread.
        std::lock_guard lock(simCommandMutex);
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(simConnectHandle, REQ_USER_ON_GROUND, DEF_ON_GROUND,
                                                    SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SECOND),
                  S_OK);
    }
    LogCapture log;
    // A single pass must handle all the waiting answers, as the checks below follow without
    // another pump.
    pump();
    EXPECT_EQ(log.text().find("SIMCON EXCEP"), std::string::npos) << log.text();
    EXPECT_EQ(userTitle, "Airbus A320 Neo Asobo");
    EXPECT_TRUE(gf_isPositionKnown(gf_userAircraftSnapshot().latitude, gf_userAircraftSnapshot().longitude));
    EXPECT_TRUE(secondTick);
}

} // namespace
} // namespace twk::test
