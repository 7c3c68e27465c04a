// The main loop's step and its once-a-second schedule, driven step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "airports/services.h"
#include "app/mainloop.h"
#include "app/mainwindow.h"
#include "app/runcontrol.h"
#include "foundation/catalogue.h"
#include "foundation/settings.h"
#include "run_fixture.h"
#include "support/logcapture.h"
#include "support/testing.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/readers.h"
#include "foundation/messageline.h"

namespace twk {
namespace {

using namespace std::chrono_literals;

// Names of the work that runs every answered second, whatever the count.
const std::set<std::string> everySecond = {"trafficTick", "messageTick", "refreshCounts", "checkArrival",
                                           "collideUserAir", "collideUserGround"};

// Swaps the loop's work functions for recorders, so a test can drive lf_mainLoopTick by hand and
// then read which work ran, in which order and in which answered second. The loop's inputs are
// process-wide globals: SetUp brings them to a known state and TearDown puts many of them back,
// but a test that changes other globals has to restore those itself.
class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        secondsCount = 0;
        flightStopped = false;
        noFlightSteps = 100;
        staticRenewalRequested = false;
        staticRenewalPrepared = false;
        matchingChanged = false;
        simRunning = true;
        // With no answer pending, a bare lf_mainLoopTick is a step in which the simulator stayed
        // silent; answeredSecond raises this flag to make a step count as a second.
        secondTick = false;
        userOnGround = false;
        // Saved before the override below, because the settings outlive the fixture and TearDown
        // needs the values from before the test.
        savedAutoRange = AUTO_RANGE.value;
        savedLateralRange = LATERAL_RANGE.value;
        AUTO_RANGE.value = true;
        // With both lamps receiving, the 15-s work leaves no tickReaderLamps in the lists, as the
        // renewal test expects at second 15. A test that wants to see that work sets a lamp to
        // idle first.
        mainWindow.readerLamps.traffic = lampReceiving;
        mainWindow.readerLamps.weather = lampReceiving;

        MainLoopWork& w = mainLoopWork;
        // The returned closure looks up its key when the work is called, not when it is installed,
        // so one recorder files its name under whichever second is current. It keeps only the
        // pointer to the name, which is fine for string literals.
        auto record = [this](const char* name) { return [this, name] { calls[secondsCountAtCall()].push_back(name); }; };
        w.trafficTick = record("trafficTick");
        w.pumpInbox = record("pumpInbox");
        // The argument becomes part of the record, so a test can tell traffic being let in from
        // traffic being shut out and check the order against other work.
        w.setTrafficAccepted = [this](bool accepted) {
            calls[secondsCountAtCall()].push_back(accepted ? "accept" : "refuse");
        };
        w.clearPositionBuffers = record("clearPositionBuffers");
        w.messageTick = record("messageTick");
        w.refreshCounts = record("refreshCounts");
        w.checkArrival = record("checkArrival");
        w.lookUpCallsign = record("lookUpCallsign");
        w.removeAllStatic = record("removeAllStatic");
        w.collideUserGround = record("collideUserGround");
        w.collideUserAir = record("collideUserAir");
        w.collideLiveParked = record("collideLiveParked");
        w.removeBlocked = [this](const std::string&) { calls[secondsCountAtCall()].push_back("removeBlocked"); };
        w.setReferencePoint = record("referencePoint");
        w.sendSimTime = [this](std::int64_t) { calls[secondsCountAtCall()].push_back("sendSimTime"); };
        w.clearReservedStand = record("clearReservedStand");
        w.serveReRead = record("serveReRead");
        w.lockParkingControls = record("lockParkingControls");
        w.startCallsignCollection = record("collectCallsigns");
        w.adjustStaticParking = record("adjustStaticParking");
        w.tickReaderLamps = record("tickReaderLamps");
        w.applyAutoRange = record("applyAutoRange");
        w.reportNoMatches = record("reportNoMatches");
        w.logMatchingSummary = record("logMatchingSummary");
        w.clearLiveryByHexid = record("clearLiveryByHexid");
        w.controlParkAirport = [this](bool) { calls[secondsCountAtCall()].push_back("controlParkAirport"); };
        // A question rather than work: it answers from staticEmpty and leaves no record, so it
        // does not show up in the expected lists.
        w.staticAircraftEmpty = [this] { return staticEmpty; };
        w.removeStaticCounterparts = record("removeStaticCounterparts");
        w.sendUserPosition = record("sendUserPosition");
        w.flushLog = record("flushLog");
        // Kept apart from calls because the reason and the delay matter to the tests; the recorder
        // also means that a request made through this entry starts no exit.
        w.requestExit = [this](ExitReason reason, int delaySeconds) {
            exitRequests.emplace_back(reason, delaySeconds);
        };
        w.sendParkedNavLights = [this](bool on) { calls[secondsCountAtCall()].push_back(on ? "navOn" : "navOff"); };
        navLightsRequested = false;
    }

    void TearDown() override
    {
        // The recorders hold a pointer to this fixture, so they have to be replaced before it is
        // destroyed; otherwise a later step would write into a dead object.
        gf_resetMainLoopWork();
        navLightsRequested = false;
        NAV_LIGHTS_WHILE_PARKED.value = NAV_LIGHTS_WHILE_PARKED.defaultValue;
        simRunning = false;
        secondTick = false;
        AUTO_RANGE.value = savedAutoRange;
        gf_setLateralRange(savedLateralRange);
        exitInProgress = false;
        userClosed = false;
        secondsCount = 0;
        flightStopped = false;
    }

    // Work is filed under the answered second in which it ran: the counter
    // moves on inside the step, so a step's work is filed under the number
    // of answers so far.
    int secondsCountAtCall() const { return answers; }

    // One answered second: the answer, then one step.
    void answeredSecond()
    {
        // Counted before the step, so the first second's work is filed under 1. Unlike
        // secondsCount this number does not wrap, so the second after a full day is 86401.
        ++answers;
        secondTick = true;
        lf_mainLoopTick();
    }

    // The scheduled work of one answered second, without the every-second work.
    std::vector<std::string> scheduled(int second) const
    {
        std::vector<std::string> names;
        // Looked up with find because the method is const and a second without any record must
        // give an empty list instead of a new entry.
        if (auto it = calls.find(second); it != calls.end())
            for (const std::string& name : it->second)
                if (!everySecond.count(name))
                    names.push_back(name);
        return names;
    }

    // The key is the value of answers at the time of the call, the value the names in call order.
    // Steps without an answer keep adding to the list of the last answered second.
    std::map<int, std::vector<std::string>> calls;
    std::vector<std::pair<ExitReason, int>> exitRequests;
    int answers = 0;
    bool staticEmpty = false;
    bool savedAutoRange = false;
    std::int32_t savedLateralRange = 40;
};

// Runs a whole day of answered seconds and samples the seconds where periods start, coincide or
// wrap. The lists are compared as a whole, so both a missing piece of work and a changed order
// fail.
TEST_F(MainLoopTest, ScheduleOfADayRunsEachPeriodInOrderAndResetsAt86400)
{
    mainWindow.readerLamps.traffic = lampIdle; // the 15-s lamp refresh shows
    for (int i = 0; i < 86400; ++i)
        answeredSecond();

    using V = std::vector<std::string>;
    EXPECT_EQ(scheduled(1), V{});
    EXPECT_EQ(scheduled(5), (V{"referencePoint", "serveReRead"}));
    EXPECT_EQ(scheduled(15), (V{"referencePoint", "serveReRead", "tickReaderLamps"}));
    // 16 is not a multiple of 5, so the park airport controller shows up here without the work of
    // the 5-s family.
    EXPECT_EQ(scheduled(16), (V{"controlParkAirport"}));
    EXPECT_EQ(scheduled(30),
              (V{"referencePoint", "serveReRead", "tickReaderLamps", "applyAutoRange", "flushLog"}));
    // 59 belongs to neither the 5-s nor the 16-s rhythm, so this is a lamp tick of its own,
    // separate from the one in the 15-s work.
    EXPECT_EQ(scheduled(59), (V{"tickReaderLamps"}));
    EXPECT_EQ(scheduled(60),
              (V{"referencePoint", "serveReRead", "tickReaderLamps", "applyAutoRange", "flushLog"}));
    EXPECT_EQ(scheduled(61), (V{"removeStaticCounterparts"}));
    // 1200 is also a multiple of 16.
    EXPECT_EQ(scheduled(1200), (V{"referencePoint", "serveReRead", "tickReaderLamps", "applyAutoRange", "flushLog",
                                  "reportNoMatches", "controlParkAirport"}));
    // 86400: the whole nest, the reset, then 16, 59 and 61 s with s = 0.
    EXPECT_EQ(scheduled(86400),
              (V{"referencePoint", "serveReRead", "tickReaderLamps", "applyAutoRange", "flushLog", "reportNoMatches",
                 "logMatchingSummary", "clearLiveryByHexid", "controlParkAirport", "tickReaderLamps",
                 "removeStaticCounterparts"}));
    // Day's end takes the count back to zero within the same step. 86400 is not a multiple of 59
    // or 61, so those two entries in the list above appear only because the count was already 0
    // when their periods were tested.
    EXPECT_EQ(secondsCount.load(), 0);

    // The day before the reset: each daily work ran once, the 20-min work 72 times.
    int summaries = 0;
    int noMatchReports = 0;
    for (const auto& [second, names] : calls)
        for (const std::string& name : names) {
            // A comparison adds 0 or 1, so this counts the matching names.
            summaries += name == "logMatchingSummary";
            noMatchReports += name == "reportNoMatches";
        }
    EXPECT_EQ(summaries, 1);
    // 86400 / 1200 = 72, which includes the report made in the last second of the day.
    EXPECT_EQ(noMatchReports, 72);

    answeredSecond();
    // The count starts again at 1 while the record goes on at 86401, so the first second of the
    // new day is as empty as second 1 was.
    EXPECT_EQ(secondsCount.load(), 1);
    EXPECT_EQ(scheduled(86401), V{});
}

// The window's nav-lights switch only asks; the next step, with or without a
// flight and whether or not the simulator answered, sends the switch's state
// in force and takes the request back.
TEST_F(MainLoopTest, ANavLightsRequestIsServedByTheNextStep)
{
    using V = std::vector<std::string>;
    // Collects the nav entries of the current second. Bare steps leave answers unchanged, so their
    // entries pile up in one list, and a list that has not grown proves that nothing more was
    // sent.
    const auto served = [this] {
        V names;
        for (const std::string& name : calls[answers])
            if (name.rfind("nav", 0) == 0)
                names.push_back(name);
        return names;
    };
    NAV_LIGHTS_WHILE_PARKED.value = false;
    navLightsRequested = true;
    lf_mainLoopTick(); // no answer from the simulator in this step
    EXPECT_EQ(served(), V{"navOff"});
    EXPECT_FALSE(navLightsRequested.load());
    lf_mainLoopTick();
    EXPECT_EQ(served(), V{"navOff"}) << "once per request";

    NAV_LIGHTS_WHILE_PARKED.value = true;
    navLightsRequested = true;
    answeredSecond();
    // The answered second moved the record on to a new list, so the earlier navOff is no longer in
    // it.
    EXPECT_EQ(served(), V{"navOn"});

    simRunning = false;
    navLightsRequested = true;
    lf_mainLoopTick();
    // This step had no answer, so its navOn joins the one from the step before under the same
    // second.
    EXPECT_EQ(served(), (V{"navOn", "navOn"})) << "also while no flight runs";
    EXPECT_FALSE(navLightsRequested.load());
}

TEST_F(MainLoopTest, MinutesToRenewalFollowsTheMinuteCount)
{
    // Answered second to minutes shown. The values fit 20 minus the minute count modulo 20: minute
    // 1 gives 19, minute 19 gives 1, minute 20 gives 20 and not 0, and minute 21 gives 19 again.
    const std::map<int, int> expected = {{60, 19}, {1140, 1}, {1200, 20}, {1260, 19}};
    for (int i = 1; i <= 1260; ++i) {
        answeredSecond();
        if (auto it = expected.find(i); it != expected.end()) {
            EXPECT_EQ(mainWindow.minutesToRenewal.load(), it->second) << "at s = " << i;
        }
    }
}

// The request is taken up by the 15-s work: second 15 locks the parking controls and starts
// collecting callsigns, second 30 finishes and clears both flags. The controller's turn at 16
// falls between the two and is skipped; its next turn, at 32, runs.
TEST_F(MainLoopTest, RenewalRunsInTwoStepsAndHoldsTheParkAirportControllerBetween)
{
    staticRenewalRequested = true;
    // 48 seconds reach past 45, the next 15-s work after the renewal is finished, where a wrongly
    // repeated step would show.
    for (int i = 0; i < 48; ++i)
        answeredSecond();
    using V = std::vector<std::string>;
    EXPECT_EQ(scheduled(15), (V{"referencePoint", "serveReRead", "lockParkingControls", "collectCallsigns"}));
    EXPECT_EQ(scheduled(16), V{}) << "the controller waits between the two renewal steps";
    // No park airport: the second step runs but has nothing to adjust.
    EXPECT_EQ(scheduled(30), (V{"referencePoint", "serveReRead", "applyAutoRange", "flushLog"}));
    EXPECT_FALSE(staticRenewalRequested.load());
    EXPECT_FALSE(staticRenewalPrepared.load());
    EXPECT_EQ(scheduled(32), (V{"controlParkAirport"}));
    EXPECT_EQ(scheduled(45), (V{"referencePoint", "serveReRead"})) << "no third step";
}

TEST_F(MainLoopTest, ReaderFailureEndsTheRunAtTheNext30sWork)
{
    exitInProgress = true; // keeps the request from starting a real exit
    readerFailed = true;
    // Stops one second short of the 30-s work, to show that the failure has no effect before then.
    for (int i = 0; i < 29; ++i)
        answeredSecond();
    EXPECT_TRUE(gf_messageLineState().errorText.empty());
    EXPECT_TRUE(exitRequests.empty());
    answeredSecond();
    EXPECT_EQ(gf_messageLineState().errorText, "1001: RT error");
    EXPECT_EQ(exitRequests, (std::vector<std::pair<ExitReason, int>>{{ExitReason::SYSTEM_ERROR, 0}}));
    // Neither SetUp nor TearDown touches this flag or the message line, so they are put back here;
    // a failure left standing would end the run in later tests too.
    readerFailed = false;
    gf_resetMessageLine();
}

TEST_F(MainLoopTest, RequestsAreServedOnceAndCleared)
{
    callsignLookupRequested = true;
    flushStaticRequested = true;
    blockChanged = true;
    const std::string savedBlock = BLOCK_CALLSIGN.value.get();
    const bool savedInitialLoad = INITIAL_LOAD_ONLY.value;
    BLOCK_CALLSIGN.value = std::string("KLM123");
    // Starts as false so that finding it true afterwards can only come from the flush.
    INITIAL_LOAD_ONLY.value = false;
    answeredSecond();
    // The second step is what proves that the requests are served once: it must find nothing left
    // to do.
    answeredSecond();
    using V = std::vector<std::string>;
    const V first = scheduled(1);
    EXPECT_NE(std::find(first.begin(), first.end(), "lookUpCallsign"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "removeAllStatic"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "removeBlocked"), first.end());
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value) << "flushing the statics switches to the initial load only";
    EXPECT_EQ(scheduled(2), V{});
    EXPECT_FALSE(callsignLookupRequested.load());
    EXPECT_FALSE(flushStaticRequested.load());
    EXPECT_FALSE(blockChanged.load());
    BLOCK_CALLSIGN.value = savedBlock;
    INITIAL_LOAD_ONLY.value = savedInitialLoad;
}

TEST_F(MainLoopTest, ARaisedMatchingDepthEmptiesTheNoMatchesAtThe30sWork)
{
    const std::filesystem::path folder = testing::makeTempFolder("twk-mainloop");
    // Checked before the log is opened inside the folder and before the folder is removed at the
    // end.
    ASSERT_FALSE(folder.empty());
    testing::LogCapture log;
    log.open(folder / "Log.txt");
    noMatchSet = {"KLM A320", "TRA B738"};
    matchingChanged = true;
    for (int i = 0; i < 29; ++i)
        answeredSecond();
    EXPECT_EQ(noMatchSet.size(), 2u) << "kept until the 30-s work";
    EXPECT_TRUE(matchingChanged.load());
    answeredSecond();
    using V = std::vector<std::string>;
    const V at30 = scheduled(30);
    // The regular report comes only every 1200 s, so one at second 30 is due to the changed
    // matching depth.
    EXPECT_EQ(std::count(at30.begin(), at30.end(), "reportNoMatches"), 1) << "reported before they go";
    EXPECT_TRUE(noMatchSet.empty()) << "the liveries of the new depth are looked for again";
    EXPECT_FALSE(matchingChanged.load());
    EXPECT_NE(log.take().find("2 No-matches cleared because of matching parameter change\n"), std::string::npos);

    // A change with no no-matches to clear reports nothing.
    matchingChanged = true;
    for (int i = 0; i < 30; ++i)
        answeredSecond();
    const V at60 = scheduled(60);
    EXPECT_EQ(std::count(at60.begin(), at60.end(), "reportNoMatches"), 0);
    EXPECT_FALSE(matchingChanged.load());
    // The text of the first clearing was already fetched by the earlier take, so the search covers
    // only what was logged since.
    EXPECT_EQ(log.take().find("No-matches cleared"), std::string::npos);
    log.close();
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

struct RenewalCase {
    const char* name;
    bool parkingFileLoaded;
    bool initialLoadOnly;
    bool requested; // staticRenewalRequested right after the 1200-s work
};

// Derives from MainLoopTest to get its recorders and reset state, and adds only the parameter.
class TwentyMinuteRenewal : public MainLoopTest, public ::testing::WithParamInterface<RenewalCase> {};

// The 20-minute work asks for a renewal of the static parking only where
// there is one to renew and the user has not asked for the initial load only.
TEST_P(TwentyMinuteRenewal, AsksForARenewalOnlyOfALoadedParkingWithoutInitialLoadOnly)
{
    const RenewalCase& c = GetParam();
    const bool savedLoaded = parkingFileLoaded.load();
    const bool savedInitialLoad = INITIAL_LOAD_ONLY.value;
    parkingFileLoaded = c.parkingFileLoaded;
    INITIAL_LOAD_ONLY.value = c.initialLoadOnly;
    // Ends exactly on the 20-minute work and reads the flag straight away; the next 15-s work, at
    // 1215, would already begin to serve the request.
    for (int i = 0; i < 1200; ++i)
        answeredSecond();
    EXPECT_EQ(staticRenewalRequested.load(), c.requested);
    parkingFileLoaded = savedLoaded;
    INITIAL_LOAD_ONLY.value = savedInitialLoad;
    staticRenewalRequested = false;
    staticRenewalPrepared = false;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwentyMinuteRenewal,
    ::testing::Values(RenewalCase{"loadedParking", true, false, true},
                      RenewalCase{"initialLoadOnly", true, true, false},
                      RenewalCase{"noParkingFile", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoopTest, CollisionChecksFollowTheUserOnGroundOrAirborne)
{
    answeredSecond();
    userOnGround = true;
    answeredSecond();
    auto has = [&](int second, const char* name) {
        const auto& names = calls[second];
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(1, "collideUserAir"));
    EXPECT_FALSE(has(1, "collideUserGround"));
    // On the ground the check is expected only if its setting is on, so the test compares with the
    // setting instead of assuming a value. The check in the air is expected outright.
    EXPECT_EQ(has(2, "collideUserGround"), COLLISION_USER_GND.value);
    EXPECT_FALSE(has(2, "collideUserAir"));
}

TEST_F(MainLoopTest, SilentSimulatorKeepsTheTickButStopsTheSeconds)
{
    for (int i = 0; i < 7; ++i)
        answeredSecond();
    // Drops the records of the seven answered seconds. The bare steps that follow are still filed
    // under 7, so that list then holds their work alone.
    calls.clear();
    for (int i = 0; i < 1000; ++i)
        lf_mainLoopTick(); // no answer arrives
    EXPECT_EQ(secondsCount.load(), 7);
    // One entry per step: 1000 steps give 1000 traffic ticks and none of the once-a-second work.
    ASSERT_EQ(calls[7].size(), 1000u);
    for (const std::string& name : calls[7])
        EXPECT_EQ(name, "trafficTick");
}

TEST_F(MainLoopTest, NoFlightRefusesTrafficOnceAndServesEvery100Steps)
{
    simRunning = false;
    // No answer has come yet, so the work of all 200 steps is filed under 0.
    for (int i = 0; i < 200; ++i)
        lf_mainLoopTick();
    const std::vector<std::string>& names = calls[0];
    ASSERT_GE(names.size(), 3u);
    // The order matters here: traffic is refused before the position buffers are cleared.
    EXPECT_EQ(names[0], "refuse");
    EXPECT_EQ(names[1], "clearPositionBuffers");
    EXPECT_EQ(std::count(names.begin(), names.end(), "refuse"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "pumpInbox"), 200);
    // Once per 100 steps, so twice in 200, while the inbox is pumped in each step.
    EXPECT_EQ(std::count(names.begin(), names.end(), "sendUserPosition"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "serveReRead"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "trafficTick"), 0);

    // The flight runs again: accepted only at the first answered second.
    simRunning = true;
    // A step without an answer is not enough to resume; flightStopped holds until the simulator
    // has answered.
    lf_mainLoopTick();
    EXPECT_TRUE(flightStopped.load());
    answeredSecond();
    EXPECT_FALSE(flightStopped.load());
    const std::vector<std::string>& resumed = calls[1];
    ASSERT_GE(resumed.size(), 2u);
    // The traffic tick belongs to the step itself and runs ahead of the second's work, so it
    // precedes the acceptance.
    EXPECT_EQ(resumed[0], "trafficTick");
    EXPECT_EQ(resumed[1], "accept");
}

TEST_F(MainLoopTest, LoopOnSilentSimulatorEndsAtTheNextStepAfterAnExit)
{
    testing::FakeRunClock clock;
    // Atomic because the loop's thread counts while the test's thread reads.
    std::atomic<int> ticks{0};
    // Replaces the recorder, so the loop's thread does not write to calls. The closure refers to a
    // local variable, so the loop has to be joined before the test returns.
    mainLoopWork.trafficTick = [&] {
        if (++ticks == 500)
            userClosed = true;
    };
    const int threadsBefore = runningThreads.load();
    std::jthread loop(mainLoop);
    // Both conditions are needed: the thread count also equals its old value before the loop has
    // started, and 500 ticks alone do not show that the loop has left.
    ASSERT_TRUE(testing::waitFor([&] { return ticks.load() >= 500 && runningThreads.load() == threadsBefore; }));
    loop.join();
    EXPECT_EQ(ticks.load(), 500) << "the loop leaves right after the step that saw the exit";
    EXPECT_EQ(secondsCount.load(), 0);
    // Ten milliseconds a step on the injected clock, no real waiting.
    EXPECT_GE(clock.elapsed(), 4990ms);
}

TEST_F(MainLoopTest, LoopMakesNoStepOnceAnExitHasBegun)
{
    // FinalExit may already have removed the aircraft: a step now would
    // queue new work for the simulator after that.
    testing::FakeRunClock clock;
    std::atomic<int> ticks{0};
    mainLoopWork.trafficTick = [&] { ++ticks; };
    // Set before the thread starts, so the loop meets it at its very first check.
    exitInProgress = true;
    std::jthread loop(mainLoop);
    // Returns only if the loop ends by itself; a loop that missed the flag would hang here.
    loop.join();
    exitInProgress = false;
    EXPECT_EQ(ticks.load(), 0);
}

// One situation of the user and the range expected for it; metres is nm times 1852, for example 8
// * 1852 = 14816.
struct AutoRangeCase {
    const char* name;
    bool onGround;
    double altitudeFeet;
    std::optional<double> parkAirportNm; // north of the user; none: empty list
    std::int32_t nm;
    std::int32_t metres;
};

// Needs no recorders or reset globals, because the user's situation is passed to gf_autoRangeFor
// as arguments.
class AutoRangeTable : public ::testing::TestWithParam<AutoRangeCase> {};

TEST_P(AutoRangeTable, GivesTheRangeOfTheUsersSituation)
{
    const AutoRangeCase& c = GetParam();
    std::optional<LatLon> park;
    if (c.parkAirportNm)
        park = LatLon{*c.parkAirportNm / 60.0, 0.0}; // one minute of latitude is one nautical mile
    const AutoRange range = gf_autoRangeFor(c.onGround, c.altitudeFeet, 18000.0, LatLon{0.0, 0.0}, park);
    EXPECT_EQ(range.nm, c.nm);
    EXPECT_EQ(range.metres, c.metres);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRangeTable,
    ::testing::Values(AutoRangeCase{"groundFar", true, 0.0, 30.0, 8, 14816},
                      AutoRangeCase{"groundNoList", true, 0.0, std::nullopt, 8, 14816},
                      AutoRangeCase{"aboveAirportHeight", false, 18001.0, 1.0, 40, 74080},
                      AutoRangeCase{"atAirportHeight", false, 18000.0, 20.4, 23, 42596},
                      AutoRangeCase{"within5", false, 3000.0, 5.0, 8, 14816},
                      AutoRangeCase{"justBeyond5", false, 3000.0, 5.6, 9, 16668},
                      AutoRangeCase{"at20_4", false, 3000.0, 20.4, 23, 42596},
                      AutoRangeCase{"at36_4", false, 3000.0, 36.4, 39, 72228},
                      AutoRangeCase{"at37", false, 3000.0, 37.0, 40, 74080},
                      AutoRangeCase{"emptyList", false, 3000.0, std::nullopt, 40, 74080}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs without the fixture, so it saves and restores the range and the ground flag itself.
TEST(AutoRange, ApplySetsTheRangeAndItsMirrorsInMemory)
{
    const std::int32_t saved = LATERAL_RANGE.value;
    const bool savedGround = userOnGround.load();
    userOnGround = true;
    gf_applyAutoRange();
    // The setting and its two mirrors must agree: 8 nm is 14816 m. Being on the ground fixes the
    // result, so no altitude or park airport has to be set up.
    EXPECT_EQ(LATERAL_RANGE.value, 8);
    EXPECT_EQ(lateralRangeNm.load(), 8.0);
    EXPECT_EQ(lateralRangeMetres.load(), 14816);
    userOnGround = savedGround;
    gf_setLateralRange(saved);
}

} // namespace
} // namespace twk
