// The SimClient thread's life and its conversation with the simulator.
#include "simlink_fixture.h"

#include "foundation/exceptions.h"

#include <simconnect_queues.h>
#include <simstandin/server.h>

#include "support/silentsim.h"
#include "support/testing.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace twk::test {
namespace {

// The version fields are what the accepted status text is made from: 11, 0, 282174 and 999 become
// "11.0.282174.999".
SIMCONNECT_RECV_OPEN openMessage(const char* name)
{
    SIMCONNECT_RECV_OPEN m{};
    m.dwSize = sizeof m;
    m.dwID = SIMCONNECT_RECV_ID_OPEN;
    std::snprintf(m.szApplicationName, sizeof m.szApplicationName, "%s", name);
    m.dwApplicationVersionMajor = 11;
    m.dwApplicationVersionMinor = 0;
    m.dwApplicationBuildMajor = 282174;
    m.dwApplicationBuildMinor = 999;
    return m;
}

// expectedStatus has two uses: for an accepted name it is the whole status text, for a refused one
// it is a part that the error text must contain.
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
    // The setting decides which simulator is the right one, so it must be in place before the open
    // is handled.
    MSFS_2020.value = c.msfs2020Setting;
    const SIMCONNECT_RECV_OPEN m = openMessage(c.applicationName);
    if (c.expectedCode == 0) {
        ASSERT_NO_THROW(lf_onOpen(m));
        EXPECT_EQ(mainWindow.simStatusText.get(), c.expectedStatus);
        EXPECT_TRUE(mainWindow.simConnected);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().first, ""); // the waiting message goes
        return;
    }
    try {
        lf_onOpen(m);
        FAIL() << "no error for " << c.applicationName;
    } catch (const UserErrorException& e) {
        const std::string text = e.what();
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the code, as in "71: ".
        EXPECT_EQ(text.rfind(std::to_string(c.expectedCode) + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.expectedStatus), std::string::npos) << text;
    }
    // The status text is set only for an accepted simulator; a refused one must not look
    // connected.
    EXPECT_TRUE(mainWindow.simStatusText.get().empty());
}

// A hyphen in the name does not matter: Kitty-Hawk is accepted like KittyHawk. "Lock-heed P3D!" is
// quoted as "Lockheed P3D", with hyphen and exclamation mark gone and the blank kept. Case does
// matter: kittyhawk counts as an unknown simulator. A known name with the wrong setting gives 71,
// an unknown name gives 77.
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

// An empty name is neither accepted nor refused: no exception ends the thread, but the window does
// not show a connection either.
TEST_F(SimLinkTest, EmptyApplicationNameIsOnlyLogged)
{
    LogCapture log;
    EXPECT_NO_THROW(lf_onOpen(openMessage("")));
    EXPECT_FALSE(mainWindow.simConnected);
    EXPECT_TRUE(log.contains("! Simulator name empty?"));
}

TEST_F(SimLinkTest, ThirdRequestErrorRestartsAfterTenSeconds)
{
    gf_noteRequestError();
    gf_noteRequestError();
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(simConnectDisabled);

    // The third error does three things at once: it asks for the restart, disables the link so
    // that later flushes drop their queues, and shows the message with the count.
    gf_noteRequestError();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::RESTART, 10));
    EXPECT_TRUE(simConnectDisabled);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("SimConnect request error 3, see Log.txt"), true));

    gf_noteRequestError(); // each further failure asks again; the run control ignores it
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(messages.back().first, "SimConnect request error 4, see Log.txt");
}

TEST_F(SimLinkTest, RestartResetsTheCounterAndTheLists)
{
    gf_noteRequestError();
    // Two errors stand just below the limit of three. If the reset kept them, the first of the two
    // errors at the end would already ask for a restart.
    gf_noteRequestError();
    pendingCreates.push_back({7, 12345, "KLM123"});
    justAddedObjects.push_back(300);
    userObjectId = 9;
    gf_resetSimLink();
    EXPECT_EQ(requestErrorCount, 0);
    EXPECT_TRUE(pendingCreates.empty());
    EXPECT_TRUE(justAddedObjects.empty());
    EXPECT_EQ(userObjectId, 2u);
    // The buffers go back to their first places, so the next run does not depend on whether the
    // last one swapped them an odd or an even number of times.
    EXPECT_EQ(positionFillBuffer, &positionBuffers[0]);
    EXPECT_EQ(positionSendBuffer, &positionBuffers[1]);
    gf_noteRequestError();
    gf_noteRequestError();
    EXPECT_TRUE(exits.empty());
}

TEST_F(SimLinkTest, DispatchIgnoresSomeIdsAndLogsUnknownOnes)
{
    LogCapture log;
    // These ids are passed over in silence, unlike 30 below. A bare header is enough, as the
    // dispatch decides by dwID.
    for (DWORD id : {12u, 16u, 27u}) {
        SIMCONNECT_RECV m{sizeof(SIMCONNECT_RECV), 0, id};
        lf_dispatchProc(&m, sizeof m, nullptr);
    }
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
    // One event reports both start and stop; dwData tells them apart, 1 for running and 0 for
    // stopped.
    m.uEventID = EVT_SIM;
    m.dwData = 1;
    lf_dispatchProc(&m, sizeof m, nullptr);
    EXPECT_TRUE(simRunning);
    EXPECT_TRUE(mainWindow.simRunningShown);
    m.dwData = 0;
    lf_dispatchProc(&m, sizeof m, nullptr);
    EXPECT_FALSE(simRunning);
    EXPECT_FALSE(mainWindow.simRunningShown);
    // Each change has to be drawn, so at least two repaints are expected; more than that would do
    // no harm.
    EXPECT_GE(repaints, 2);
}

TEST_F(SimLinkTest, FlightLoadAndNewFileRestartAfter45Seconds)
{
    SIMCONNECT_RECV_EVENT loaded{};
    loaded.dwSize = sizeof loaded;
    loaded.dwID = SIMCONNECT_RECV_ID_EVENT;
    loaded.uEventID = EVT_FLIGHT_LOADED;
    lf_dispatchProc(&loaded, sizeof loaded, nullptr);
    SIMCONNECT_RECV_EVENT_FILENAME file{};
    file.dwSize = sizeof file;
    file.dwID = SIMCONNECT_RECV_ID_EVENT_FILENAME;
    // The same event id arrives in two message types, the plain event and the one with a file
    // name. Both ways must lead to the restart, so a change to one branch of the dispatch has to
    // be made in the other as well.
    file.uEventID = EVT_FLIGHT_LOADED;
    lf_dispatchProc(&file, sizeof file, nullptr);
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
    auto frame = [&m](float rate) {
        m.fFrameRate = rate;
        lf_dispatchProc(&m, sizeof m, nullptr);
    };
    // Twice round: the count starts again after each thirtieth frame.
    for (const float taken : {42.5f, 60.0f}) {
        const float before = frameRate;
        for (int i = 1; i <= 29; ++i)
            frame(static_cast<float>(i));
        EXPECT_EQ(frameRate, before);
        frame(taken);
        EXPECT_EQ(frameRate, taken);
    }
}

// --- Against the stand-in simulator --------------------------------------

TEST_F(EngineTest, WaitsOnceAndRetriesTheOpenEverySecond)
{
    simstandin::Config config = defaultConfig();
    config.running = false;
    start(config);
    // No real time passes: the test moves its own clock to the wake time that the session asks
    // for. Each failed open sets that time one second ahead.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::retryLater);
        EXPECT_EQ(session.wakeTime() - now, std::chrono::seconds(1));
        now = session.wakeTime();
    }
    // Three tries, one message: the waiting text is shown at the first failure and not again with
    // each retry.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("Waiting for MSFS 2020 ..."), true));

    engine->setRunning(true);
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::dispatched);
    // Once the link is open the pause drops from one second to one millisecond, the pace of
    // dispatching.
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
    // No simulator has answered yet, so the name in the waiting message can come only from the
    // setting.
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
        // Each pass notes how long the thread wanted to sleep, then moves the clock and the engine
        // on instead of sleeping. The stop asked for in the tenth pass is seen by the next step,
        // which is why exactly ten sleeps are recorded.
        sleeps.push_back(t - now);
        now = t;
        engine->step(1);
        if (++dispatches == 10)
            stop.request_stop();
    };
    const int before = runningThreads;
    // The thread body runs here on the test's own thread, so it has returned before the checks
    // begin. It must leave runningThreads as it found it.
    SimClient(stop.get_token());
    EXPECT_EQ(runningThreads, before);
    ASSERT_EQ(sleeps.size(), 10u);
    for (auto d : sleeps)
        EXPECT_EQ(d, std::chrono::milliseconds(1));
    // An ordinary stop is not a lost simulator, so no exit may be asked for.
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, QuitEndsTheRunAsSimWasClosed)
{
    start();
    connect();
    engine->injectQuit();
    // The QUIT is handled within this one step: the link is closed, the handle cleared and the
    // exit asked for without delay.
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
    registration.reset();
    engine.reset(); // the simulator dies: no QUIT comes
    // With no QUIT to go by, the session has to find out by itself that the link is dead. The
    // outcome is the same as after a QUIT.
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
    // The exit is already under way, so the session still ends but must not ask for a second one.
    exitInProgress = true;
    engine->injectQuit();
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, DispatchGoesOnWhileAnExitRunsUntilTheStop)
{
    // FinalExit queues its removals and only then stops SimClient: the
    // frames in between must still flush them.
    start();
    connect();
    exitInProgress = true;
    // exitInProgress alone does not end the session; that takes the stop token. If it did end
    // here, removals queued during the exit would never be sent.
    EXPECT_EQ(pump(), SimClientSession::Step::dispatched);
    stop.request_stop();
    EXPECT_EQ(pump(), SimClientSession::Step::ended);
    EXPECT_NE(simConnectHandle, nullptr); // closed by the next run's reset
}

TEST_F(EngineTest, WrongSimulatorShowsErrorAndKeepsTheConnectionUntilTheRestart)
{
    simstandin::Config config = defaultConfig();
    config.appName = "SunRise";
    start(config);
    // The open itself works and the name is refused afterwards, so the step ends the session with
    // a connection in place. The error is shown and no exit is asked for.
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("71: MSFS 2024 is running", 0), 0u) << errors[0];
    EXPECT_TRUE(exits.empty());
    EXPECT_NE(simConnectHandle, nullptr);
    EXPECT_EQ(engine->sessionCount(), 1u);

    // The reset closes the connection without asking for an exit, unlike lf_closeSimConnect(true),
    // which asks for SIM_WAS_CLOSED.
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
    // The setting now fits the simulator that is running, so the next open is accepted.
    MSFS_2020.value = false;
    SimClientSession next;
    // A count of one afterwards means that the old connection was closed and did not stay open
    // beside the new one. That close must not pass for a simulator that went away, hence no exit.
    EXPECT_EQ(next.step(stop.get_token()), SimClientSession::Step::dispatched);
    EXPECT_EQ(engine->sessionCount(), 1u);
    EXPECT_TRUE(exits.empty());
}

TEST_F(EngineTest, VersionMismatchEndsTheThread)
{
    start();
    connect();
    // The link is accepted first and the mismatch comes as an exception later. Its index, 4, goes
    // into the error text.
    engine->injectException(SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 0, 4);
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "95: Simconnect Version Mismatch, dwindex: 4 ");
}

TEST_F(EngineTest, StopBeforeTheOpenEndsAtOnce)
{
    start();
    stop.request_stop();
    // The stop is looked at before the open, so there is neither a waiting message nor a session
    // on the engine.
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(engine->sessionCount(), 0u);
}

TEST_F(EngineTest, RegistersEveryDefinitionAndEvent)
{
    // From before the connect: the registration's own complaints come back
    // during it.
    LogCapture log;
    start();
    connect();
    // The stand-in answers only for definitions it knows: every one of the
    // user requests gets its answer.
    gf_requestUserAircraftModel();
    (void)gf_requestUserAircraftData();
    {
        // This call goes to SimConnect directly instead of through a gf_ function, so the test has
        // to take the mutex for the link itself.
        std::lock_guard lock(simCommandMutex);
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(simConnectHandle, REQ_USER_ON_GROUND, DEF_ON_GROUND,
                                                    SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SECOND),
                  S_OK);
    }
    pump();
    EXPECT_EQ(log.text().find("SIMCON EXCEP"), std::string::npos) << log.text();
    EXPECT_EQ(userTitle, "Airbus A320 Neo Asobo");
    EXPECT_TRUE(gf_isPositionKnown(gf_userAircraftSnapshot().latitude, gf_userAircraftSnapshot().longitude));
    EXPECT_TRUE(secondTick);
}

using Named = std::vector<std::pair<DWORD, std::string>>;

// The last session the program opened on the stand-in.
simstandin::SessionInfo lastSession(const simstandin::Engine& engine)
{
    auto sessions = engine.sessions();
    // Returns an empty SessionInfo when nothing was opened, since back() on an empty vector is
    // undefined; the comparisons then fail with a readable difference.
    return sessions.empty() ? simstandin::SessionInfo{} : sessions.back();
}

// What each call of one kind named, in order: its definition, event or
// group member.
std::vector<DWORD> namedBy(const simstandin::SessionInfo& session, const std::string& call, const char* key)
{
    // Keeps the order and the repeats of the calls, so a definition with eight data turns up eight
    // times.
    std::vector<DWORD> ids;
    for (const auto& c : session.setupCalls)
        if (c["call"] == call)
            ids.push_back(c[key].get<DWORD>());
    return ids;
}

TEST_F(EngineTest, RegistrationFollowsTheConversationsOrder)
{
    start();
    connect();
    const simstandin::SessionInfo s = lastSession(*engine);
    EXPECT_EQ(s.clientName, "Tarnwick");

    // The order of subscribing is checked, not just the set: Frame, with id 204, comes last, after
    // 205.
    EXPECT_EQ(s.systemEvents,
              (Named{{201, "Sim"}, {202, "ObjectAdded"}, {203, "ObjectRemoved"}, {205, "FlightLoaded"}, {204, "Frame"}}));

    // The kinds of call follow each other in blocks, in this order.
    std::vector<std::string> blocks;
    // Calls of one kind that follow each other shrink to one entry. AddToDataDefinition is there
    // twice because the mapping of the events comes in between.
    for (const auto& c : s.setupCalls)
        if (blocks.empty() || blocks.back() != c["call"])
            blocks.push_back(c["call"]);
    EXPECT_EQ(blocks, (std::vector<std::string>{"SubscribeToSystemEvent", "AddToDataDefinition",
                                                "MapClientEventToSimEvent", "AddToDataDefinition",
                                                "AddClientEventToNotificationGroup", "SetNotificationGroupPriority"}));
    std::vector<DWORD> definitionOrder;
    // Every datum is a call of its own, so the eight of definition 402 become one entry here. A
    // definition that was taken up again later would show twice.
    for (DWORD id : namedBy(s, "AddToDataDefinition", "def"))
        if (definitionOrder.empty() || definitionOrder.back() != id)
            definitionOrder.push_back(id);
    EXPECT_EQ(definitionOrder, (std::vector<DWORD>{407, 408, 409, 402, 403, 405, 404, 401}));

    using F = simstandin::DatumInfo;
    constexpr auto f64 = SIMCONNECT_DATATYPE_FLOAT64;
    constexpr auto i64 = SIMCONNECT_DATATYPE_INT64;
    constexpr DWORD none = SIMCONNECT_UNUSED;
    // The simulator packs the values in the order in which they were added and sends no names
    // along, so this order has to match the fields of the struct that receives them.
    const std::vector<F> position{{"Plane Latitude", "degree", f64, 0, none},
                                  {"Plane Longitude", "degree", f64, 0, none},
                                  {"Plane Pitch degrees", "radians", f64, 0, none},
                                  {"Plane Bank degrees", "radians", f64, 0, none},
                                  {"Plane Heading degrees true", "radians", f64, 0, none},
                                  {"Plane Altitude", "feet", f64, 0, none}};
    // These eight are the first eight fields of AIPositionData in the same order. Its ninth, the
    // object id, is the address of the write and not a datum, so it has no place in the
    // definition.
    std::vector<F> aiPosition = position;
    aiPosition.push_back({"Vertical Speed", "feet per second", f64, 0, none});
    aiPosition.push_back({"Airspeed True", "knots", f64, 0, none});
    std::vector<F> user = position;
    for (F extra : {F{"Plane Alt Above Ground", "feet", f64, 0, none}, F{"Ground Velocity", "knots", f64, 0, none},
                    F{"ZULU TIME", "Seconds", i64, 0, none}, F{"ZULU DAY OF YEAR", "Number", i64, 0, none},
                    F{"ZULU YEAR", "Number", i64, 0, none}})
        user.push_back(extra);
    // Being a map, this says nothing about the order of the definitions, which definitionOrder has
    // covered; the order of the data within each one is compared.
    const std::map<DWORD, std::vector<F>> expected{
        {401,
         {{"SPOILERS HANDLE POSITION", "percent", f64, 0, none},
          {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", f64, 0, none},
          {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", f64, 0, none}}},
        {402, aiPosition},
        {403, user},
        {404,
         {{"Plane Alt Above Ground", "feet", f64, 0, none},
          {"Ground Altitude", "feet", f64, 0, none},
          {"SIM ON GROUND", "Bool", i64, 0, none},
          {"ATC ID", "", SIMCONNECT_DATATYPE_STRING32, 0, none}}},
        {405, {{"Static CG to Ground", "feet", f64, 0, none}, {"Static Pitch", "radians", f64, 0, none}}},
        {407, {{"TITLE", "", SIMCONNECT_DATATYPE_STRINGV, 0, none}}},
        {408, {{"ATC MODEL", "", SIMCONNECT_DATATYPE_STRING32, 0, none}}},
        {409, {{"SIM ON GROUND", "Bool", i64, 0, none}}},
    };
    EXPECT_EQ(s.definitions, expected);

    EXPECT_EQ(s.clientEvents,
              (Named{{219, "GEAR_SET"},
                     {220, "ENGINE_AUTO_START"},
                     {221, "ENGINE_AUTO_SHUTDOWN"},
                     {222, "THROTTLE_SET"},
                     {217, "FLAPS_SET"},
                     {218, "SPOILERS_SET"},
                     {207, "NAV_LIGHTS_SET"},
                     {206, "BEACON_LIGHTS_SET"},
                     {210, "LANDING_LIGHTS_SET"},
                     {208, "TAXI_LIGHTS_SET"},
                     {209, "STROBES_SET"},
                     {212, "LOGO_LIGHTS_SET"},
                     {211, "CABIN_LIGHTS_SET"},
                     {213, "ALL_LIGHTS_TOGGLE"},
                     {214, "FREEZE_LATITUDE_LONGITUDE_SET"},
                     {215, "FREEZE_ALTITUDE_SET"},
                     {216, "FREEZE_ATTITUDE_SET"}}));

    // Every client event but the engine start, each maskable, in this order.
    std::vector<simstandin::GroupMember> members;
    // Sixteen of the seventeen mapped events: 220, ENGINE_AUTO_START, is left out. An event that
    // is newly mapped needs a place in the list above and, if it joins the group, here too.
    for (DWORD id : {207, 206, 210, 208, 209, 212, 211, 213, 217, 218, 219, 221, 222, 214, 215, 216})
        members.push_back({id, true});
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups.at(GROUP_AI), members);
    EXPECT_EQ(s.groupPriorities, (std::map<DWORD, DWORD>{{GROUP_AI, SIMCONNECT_GROUP_PRIORITY_HIGHEST}}));
}

TEST_F(EngineTest, CloseClearsTheDefinitionsAndUnsubscribesTheEventsInOrder)
{
    start();
    connect();
    // With true the close also asks for the exit, as the last check shows.
    lf_closeSimConnect(true);
    EXPECT_EQ(simConnectHandle, nullptr);
    const simstandin::SessionInfo s = lastSession(*engine);
    EXPECT_FALSE(s.open);
    EXPECT_TRUE(s.definitions.empty());
    EXPECT_TRUE(s.systemEvents.empty());
    std::vector<std::string> closing;
    // setupCalls holds the registration as well as the close, so the three kinds of closing call
    // are picked out first.
    for (const auto& c : s.setupCalls) {
        const std::string call = c["call"];
        if (call == "ClearDataDefinition")
            closing.push_back("clear " + std::to_string(c["def"].get<DWORD>()));
        else if (call == "UnsubscribeFromSystemEvent")
            closing.push_back("unsubscribe " + std::to_string(c["event"].get<DWORD>()));
        else if (call == "Close")
            closing.push_back("close");
    }
    // The definitions are not cleared in the order in which they were added: 401 was added last
    // but goes before 404 and 405. Close comes at the end, as the calls before it need a
    // connection that is still open.
    EXPECT_EQ(closing, (std::vector<std::string>{"clear 407", "clear 408", "clear 409", "clear 402", "clear 403",
                                                 "clear 401", "clear 404", "clear 405", "unsubscribe 201",
                                                 "unsubscribe 202", "unsubscribe 203", "unsubscribe 204",
                                                 "unsubscribe 205", "close"}));
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::SIM_WAS_CLOSED, 0));
}

// --- Errors the user must fix, held ---------------------------------------

struct HeldErrorCase {
    const char* applicationName;
    bool msfs2020Setting;
    bool versionMismatch; // the simulator reports one after the open
    // Just the beginning of the text, enough to name the code and the cause.
    const char* error;
};

class HeldErrorTest : public EngineTest, public ::testing::WithParamInterface<HeldErrorCase> {};

// The thread body ends by itself; the connection stays open until the
// restart, and however long nobody dispatches it, what it keeps stays put.
TEST_P(HeldErrorTest, ThreadEndsAndTheOpenConnectionDoesNotGrow)
{
    const HeldErrorCase& c = GetParam();
    simstandin::Config config = defaultConfig();
    config.appName = c.applicationName;
    start(config);
    MSFS_2020.value = c.msfs2020Setting;
    int passes = 0;
    simLinkHooks.sleepUntil = [&](Clock::time_point t) {
        now = t;
        // A wrong name ends the thread in its first step, before any sleep, so passes stays 0. The
        // mismatch needs an accepted link first: it is put in during the first sleep and ends the
        // thread in the step after that, so passes is 1.
        if (++passes == 1 && c.versionMismatch)
            engine->injectException(SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 0, 4);
        if (passes > 100)
            stop.request_stop(); // a safety net: the thread should have ended long ago
        engine->step(1);
    };
    SimClient(stop.get_token());
    EXPECT_LE(passes, 1) << "the thread ended by itself";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    ASSERT_NE(simConnectHandle, nullptr);
    EXPECT_EQ(engine->sessionCount(), 1u);

    // Ten minutes are 600000 ms, or 18000 frames at 30 a second. That is more than the queue may
    // keep, so it fills up and the rest is dropped.
    engine->step(10 * 60'000); // ten minutes of frames that nobody reads
    const auto held = simconnect::queueState(simConnectHandle);
    ASSERT_TRUE(held);
    EXPECT_GT(held->droppedMessages, 0u);
    EXPECT_LE(held->receivedBytes, simconnect::kMaxReceivedBytes);
    engine->step(10 * 60'000);
    const auto later = simconnect::queueState(simConnectHandle);
    // Another ten minutes change neither bytes nor messages: a full queue turns new frames away
    // and keeps what it has.
    EXPECT_EQ(later->receivedBytes, held->receivedBytes);
    EXPECT_EQ(later->receivedMessages, held->receivedMessages);
}

// Three cases fail on the name and the last on the version, after a name that fits, so both ways
// into the held state are covered.
INSTANTIATE_TEST_SUITE_P(Errors, HeldErrorTest,
                         ::testing::Values(HeldErrorCase{"SunRise", true, false, "71: MSFS 2024 is running"},
                                           HeldErrorCase{"KittyHawk", false, false, "71: MSFS 2020 is running"},
                                           HeldErrorCase{"Prepar3D", true, false, "77: \"Prepar3D\""},
                                           HeldErrorCase{"KittyHawk", true, true, "95: Simconnect Version Mismatch"}));

// The same over the socket: the stand-in goes on sending frames, the
// library keeps taking them off the socket and what it keeps stays put.
TEST_F(EngineTest, HeldErrorOverTheSocketDoesNotGrow)
{
    simstandin::Config config = defaultConfig();
    config.appName = "SunRise";
    config.keepTraceInMemory = false;
    simstandin::Engine served(config); // not registered: the link goes over the socket
    // Port 0 lets the system choose a free one, and server.port() tells which it was.
    simstandin::Server server(served, 0);
    SimPortEnv env(server.port());
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_NE(simConnectHandle, nullptr);
    // The registration went out before the error; the stand-in has it soon.
    ASSERT_TRUE(testing::waitUntil([&] { return lastSession(served).systemEvents.size() == 5; },
                                   std::chrono::seconds(10), std::chrono::milliseconds(1)));

    // Ten minutes at a time; waits until all 18000 frames of them have been
    // read off the socket, kept or dropped.
    std::uint64_t frames = 0;
    auto stateAfterTenMinutes = [&] {
        served.step(10 * 60'000);
        // The target adds up over the calls, 18000 and then 36000, because the library's counters
        // run on as well. The test is for at least that many, as messages other than frames are
        // counted too.
        frames += 18000;
        std::optional<simconnect::QueueState> state;
        // A fatal ASSERT cannot be used in a lambda that returns a value, so a timeout is noted
        // here and the caller checks the state.
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                state = simconnect::queueState(simConnectHandle);
                return state && state->receivedMessages + state->droppedMessages >= frames;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(5)));
        return state;
    };
    const auto held = stateAfterTenMinutes();
    ASSERT_TRUE(held);
    EXPECT_GT(held->droppedMessages, 0u);
    EXPECT_LE(held->receivedBytes, simconnect::kMaxReceivedBytes);
    const auto later = stateAfterTenMinutes();
    ASSERT_TRUE(later);
    // Kept bytes stand still while the dropped count rises, which shows that the library went on
    // reading the socket and did not simply stop.
    EXPECT_EQ(later->receivedBytes, held->receivedBytes);
    EXPECT_GT(later->droppedMessages, held->droppedMessages);
    gf_resetSimLink(); // closes while the stand-in still runs
}

// A simulator that takes the connection and then stops reading: the frame
// flush never waits for it; once the library's queue is full the creates
// fail, and the third failure restarts the run.
TEST_F(SimLinkTest, SimulatorThatStopsReadingNeverHoldsUpTheFlush)
{
    testing::SilentSimulator simulator("KittyHawk");
    SimPortEnv env(simulator.port());
    SimClientSession session;
    std::stop_source stop;
    ASSERT_EQ(session.step(stop.get_token()), SimClientSession::Step::dispatched);
    EXPECT_TRUE(mainWindow.simConnected);

    int frames = 0;
    // The upper limit ends the loop even if no create ever fails, and the checks below then report
    // it.
    for (; frames < 5000 && requestErrorCount < 3; ++frames) {
        {
            std::lock_guard lock(simCommandMutex);
            // The ids begin at 100, above the user's, because the flush passes over entries at or
            // below it and nothing would fill the buffers.
            for (std::uint32_t i = 0; i < 300; ++i)
                positionSendBuffer->push_back({52.3, 4.7, 0, 0, 1.0, 3000, 0, 250, 100 + i});
            // One create a frame, so the loop stops as soon as the third failure is counted.
            createCommands.push_back(createRequest("CS" + std::to_string(frames), 20000u + frames));
        }
        // Nobody else holds the mutex, so each flush must get through; a failed create shows in
        // requestErrorCount, not in this result.
        ASSERT_TRUE(lf_flushCommands());
    }
    EXPECT_GE(requestErrorCount, 3);
    EXPECT_TRUE(simConnectDisabled);
    ASSERT_FALSE(exits.empty());
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::RESTART, 10));
    EXPECT_GT(frames, 10) << "the socket's and the library's buffers take some frames first";
    // Each create that was taken leaves one pending entry and the three that failed leave none:
    // after 50 frames there would be 47.
    EXPECT_EQ(pendingCreates.size(), static_cast<std::size_t>(frames - 3));
}

} // namespace
} // namespace twk::test
