// Clicks on the main window's checkboxes and buttons, and Enter in its
// option edit boxes, made as a user makes them on the headless window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/editboxes.h"
#include "app/mainloop.h"
#include "app/versioncheck.h"
#include "app/wiring.h"
#include "app_fixture.h"
#include "foundation/runstate.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "support/logcapture.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"

namespace twk::testing {
namespace {

// Exit requests in the order they came, as reason and delay in seconds. It lies outside the
// fixture because the handler is installed as a plain function, which has no fixture object to
// write to.
std::vector<std::pair<ExitReason, int>> exitRequests;

void lf_recordExit(ExitReason reason, int delaySeconds)
{
    exitRequests.emplace_back(reason, delaySeconds);
}

// Drives the option controls through the headless window and compares four results: the value in
// memory, parameters.xml, the message line and the request flags meant for the main loop. No main
// loop runs by itself here; a test that wants a request served calls lf_mainLoopTick, directly or
// on a thread of its own.
class OptionControls : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        gf_initParameters(); // parameters.xml of defaults in the temporary folder
        gf_resetMessageLine();
        hwnd = createMainWindow();
        ASSERT_NE(hwnd, nullptr);
        log.open(root / "Log.txt");
        // The recorder takes the place of the program's exit handling, so a click or path that
        // asks for a restart leaves an entry here and the test goes on.
        exitRequests.clear();
        gf_setExitRequestHandler(&lf_recordExit);
        parkingFileLoaded = false;
        learnedParametersChanged = false;
        resetRequests();
        secondsCount = 0;
        // No network: a check of the versions finds nothing newer.
        gf_setVersionsFetch([] { return std::string(); });
    }

    static void resetRequests()
    {
        // The window's thread raises these flags and the main loop takes them back. Most tests
        // never run the loop, so a flag raised by one click would still be up for the next check
        // unless it is lowered here.
        for (std::atomic<bool>* flag : {&reReadRequested, &flushStaticRequested, &staticRenewalRequested,
                                        &matchingChanged, &blockChanged, &callsignLookupRequested,
                                        &navLightsRequested, &autoRangeRequested, &maxLiveRequested})
            *flag = false;
    }

    void TearDown() override
    {
        // The join comes before the fetch function is replaced, so the worker has finished with
        // the test's function by then.
        gf_joinVersionCheck();
        gf_setVersionsFetch({});
        // The hooks set by tests capture local variables by reference, such as a tick counter, and
        // those variables are gone once the test body has returned.
        gf_resetMainLoopWork();
        simRunning = false;
        flightStopped = false;
        noFlightSteps = 100;
        resetRequests();
        CALLSIGN_2_OBJECTID.value = std::string(); // never loaded from the file
        gf_connectLayers(); // the program's own exit handling again
        log.close();
        parkingFileLoaded = false;
        learnedParametersChanged = false;
        {
            // The command queue has its own mutex, the same one sentCommands takes to read it.
            std::lock_guard lock(simCommandMutex);
            eventCommands.clear();
        }
        staticAircraft.clear();
        liveAircraft.clear();
        removalQueue.clear();
        {
            const auto park = gf_lockParkTables();
            parkAirportList.clear();
        }
        userAircraft = UserAircraftData{};
        parking_percentage.value = parking_percentage.defaultValue; // set per airport, never saved
        WindowTest::TearDown();
    }

    // Reads the file anew at each call, so it shows what was really saved and not what the
    // parameters hold in memory. A file that cannot be opened gives an empty text.
    std::string parametersText() const
    {
        std::ifstream in(parametersFile);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Searches for the two attributes side by side exactly as they are written, for example
    // name="MAX_FIT" value="5". The closing quote belongs to the search, so a stored 50 is not
    // taken for 5.
    bool stored(const std::string& key, const std::string& value) const
    {
        return parametersText().find("name=\"" + key + "\" value=\"" + value + "\"") != std::string::npos;
    }
    static std::string message() { return gf_messageLineState().messageText; }
    static std::string boxText(const ParameterControl& box) { return u8(win32test::control(box.hwnd).text); }
    static bool enabled(const ParameterControl& control) { return win32test::control(control.hwnd).enabled; }

    // Works on a disabled control too, which matters for buttons that stay disabled after a first
    // click: a test can click them again without the main loop or the start-up enabling them.
    static bool click(ParameterControl& control)
    {
        EnableWindow(control.hwnd, TRUE); // buttons start disabled
        return win32test::click(control.hwnd);
    }
    // Replaces the box's text with the typed one and presses Enter.
    static void enter(ParameterControl& box, const std::string& text)
    {
        // The text goes through UTF-8 on its way to the box, so this helper cannot type a lone
        // surrogate. Tests that need one type the UTF-16 text themselves.
        EnableWindow(box.hwnd, TRUE);
        SetWindowTextW(box.hwnd, u"");
        win32test::pump();
        win32test::typeText(box.hwnd, u16(text));
        win32test::pressEnter(box.hwnd);
        win32test::pump();
    }

    static std::vector<ClientEventCommand> sentCommands()
    {
        // Returns a copy made under the lock, so the caller can compare it at leisure without
        // holding the mutex. The queue is not emptied: commands of later steps are added behind
        // the earlier ones.
        std::lock_guard lock(simCommandMutex);
        return eventCommands;
    }

    HWND hwnd = nullptr;
    LogCapture log;
};

// --- checkboxes and buttons ------------------------------------------------------

TEST_F(OptionControls, ACheckboxTogglesSavesAndExplainsItsNewState)
{
    // Every checkbox of the window. The message line after the click that
    // switches it on and after the one that switches it off; nothing: the
    // line is left as it was.
    struct Case {
        CheckBoxParameter* box;
        // An empty optional and an empty string mean different things: with no value the older
        // message must survive the click, with "" the click must clear the line.
        std::optional<std::string> whenOn;
        std::optional<std::string> whenOff;
    };
    // The texts belong to the state reached, not to the order of the clicks, so a row holds
    // whether its box starts on or off.
    const std::vector<Case> cases = {
        {&SCAN_LIVERIES, "Your liveries will be scanned at the next start of Tarnwick, recommended after you have "
                         "add/removed AI aircraft models/liveries", ""},
        {&SCAN_AIRPORTS, "Your airports will be scanned at the next start of Tarnwick, recommended after you have "
                         "add/removed airports", ""},
        {&LIG_AUTOMATIC, "", "The liveries defined by your lfolder parameters will be scanned"},
        {&LIG_PRIORITIZE, "Liveries in lower lfolders that are already available will be skipped", ""},
        {&AFG_AUTOMATIC, "", "The airports defined by your afolder parameters will be scanned"},
        {&COLLISION_LIVE_PARKED_GND, "", "Be aware, no collision avoidance with live aircraft vs parked static on the ground"},
        {&COLLISION_USER_GND, "", "Be aware, no collision avoidance with user aircraft on the ground"},
        {&COLLISION_USER_AIR, "", "Be aware, no collision avoidance with user aircraft in the air"},
        {&SUPPRESS_STUB, "Exclude FSLTL-liveries titles ending with _STUB from scan", ""},
        {&AEROWINX, "Note: This mode is for Aerowinx PSX users only, please re-start Tarnwick", ""},
        {&GUID_CHANGES, "", "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc.."},
        {&ALWAYS_ON_TOP, "Tarnwick's window will remain visible", ""},
        {&INITIAL_LOAD_ONLY, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes",
         ""},
        {&MSFS_2020, "Switching Simulator to MSFS 2020", "Switching Simulator to MSFS 2024"},
        {&AUTO_RANGE, std::nullopt, ""},
        {&NAV_LIGHTS_WHILE_PARKED, std::nullopt, std::nullopt},
        {&PARK_SOFT, std::nullopt, std::nullopt}, // no parking file: no renewal to announce
        {&PARK_FAKE, std::nullopt, std::nullopt},
        {&WEEK, std::nullopt, std::nullopt},
        {&LOG, std::nullopt, std::nullopt},
        {&LIGHT_AIRCRAFT, std::nullopt, std::nullopt},
        {&HELICOPTERS, std::nullopt, std::nullopt},
        {&HIGH_PERF_AIRCRAFT, std::nullopt, std::nullopt},
        {&LEARN_SOFT, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->key);
        // The starting state is read, not assumed. The first click must give its opposite and the
        // second must bring it back, so each box ends as it began.
        const bool before = c.box->value;
        for (int i = 0; i < 2; ++i) {
            // A known text is put in the line before each click. Without it, a box that clears the
            // line could not be told from one that leaves it alone.
            gf_showMessage("an older message", false);
            ASSERT_TRUE(click(*c.box));
            const bool now = c.box->value;
            EXPECT_EQ(now, i == 0 ? !before : before);
            EXPECT_EQ(win32test::control(c.box->hwnd).checked, now);
            EXPECT_TRUE(stored(c.box->key, now ? "true" : "false"));
            // Picks the text for the state now reached. AUTO_RANGE, for instance, has no value for
            // on, so "an older message" is expected; switched off it has "", so the line must be
            // empty.
            EXPECT_EQ(message(), (now ? c.whenOn : c.whenOff).value_or("an older message"));
            if (c.box == &ALWAYS_ON_TOP) {
                // The one box whose effect on the window itself can be seen at once: the topmost
                // state has to follow in both directions.
                EXPECT_EQ(win32test::isTopmost(hwnd), now);
            }
        }
    }
}

TEST_F(OptionControls, SilentCheckboxesLeaveTheMessageLine)
{
    for (CheckBoxParameter* box : {&LOG, &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &LEARN_SOFT}) {
        SCOPED_TRACE(box->key);
        gf_showMessage("kept", false);
        // Each box is clicked once from whatever state it has, so only the change is checked and
        // not a particular value.
        const bool before = box->value;
        ASSERT_TRUE(click(*box));
        EXPECT_NE(box->value.load(), before);
        EXPECT_EQ(message(), "kept");
    }
}

TEST_F(OptionControls, AutoRangeOnAndOffBringsTheTypedRangeBack)
{
    // The start is a typed range of 25 with automatic off. The remembered range is set to 0, so
    // that the 25 found there after the click can only have come from the click.
    LATERAL_RANGE.set(25);
    manualLateralRange = 0;
    AUTO_RANGE.setChecked(false);
    EnableWindow(LATERAL_RANGE.hwnd, TRUE);

    ASSERT_TRUE(click(AUTO_RANGE));
    EXPECT_TRUE(AUTO_RANGE.value);
    // The typed range is remembered at the moment automatic goes on, before the loop overwrites
    // LATERAL_RANGE. This copy is what switching off puts back.
    EXPECT_EQ(manualLateralRange.load(), 25);
    EXPECT_FALSE(enabled(LATERAL_RANGE));
    EXPECT_TRUE(learnedParametersChanged);
    // The park airports and the user aircraft are the main loop's: the
    // window's thread only asks, and the loop's next step sets the range.
    EXPECT_TRUE(autoRangeRequested.load());
    EXPECT_EQ(LATERAL_RANGE.value.load(), 25) << "nothing read on the window's thread";
    // An empty traffic tick keeps the step to serving the request. With simRunning set, the step
    // takes the path of a running flight.
    mainLoopWork.trafficTick = [] {};
    simRunning = true;
    secondTick = false;
    lf_mainLoopTick();
    EXPECT_FALSE(autoRangeRequested.load());
    EXPECT_EQ(LATERAL_RANGE.value.load(), 40) << "the automatic range of a user far from any park airport";

    learnedParametersChanged = false;
    ASSERT_TRUE(click(AUTO_RANGE));
    EXPECT_FALSE(AUTO_RANGE.value);
    // Switching off needs no step of the loop: the remembered 25 is back as soon as the click
    // returns, together with the two values derived from it, 25.0 nautical miles and 25 * 1852 =
    // 46300 metres.
    EXPECT_EQ(LATERAL_RANGE.value.load(), 25);
    EXPECT_EQ(lateralRangeNm.load(), 25.0);
    EXPECT_EQ(lateralRangeMetres.load(), 25 * 1852);
    EXPECT_TRUE(enabled(LATERAL_RANGE));
    win32test::pump();
    EXPECT_EQ(boxText(LATERAL_RANGE), "25");
    EXPECT_TRUE(learnedParametersChanged);
}

TEST_F(OptionControls, ButtonsAskTheMainLoopAndWaitDisabledUntilServed)
{
    // With no callsign blocked the button has nothing to undo and only says so.
    ASSERT_TRUE(click(UNBLOCK_BUTTON));
    EXPECT_EQ(message(), "Nothing to block or unblock...");

    const std::string checkedAt = DATA_CHECKED_AT_DATE.value.get();
    ASSERT_TRUE(click(CHECK_VERSION_BUTTON));
    gf_joinVersionCheck(); // the answer comes from the check's worker
    EXPECT_EQ(message(), "Tarnwick is up to date");
    EXPECT_FALSE(enabled(CHECK_VERSION_BUTTON));
    // A check that finds nothing newer leaves the date of the last check as it was. One that finds
    // something empties it, as the test of the fetches shows.
    EXPECT_EQ(DATA_CHECKED_AT_DATE.value.get(), checkedAt);

    ASSERT_TRUE(click(REREAD_BUTTON));
    EXPECT_TRUE(reReadRequested.load());
    // The button stays disabled after its click, so the request cannot be repeated by hand before
    // it is served. Only the flag tells the main loop about it.
    EXPECT_FALSE(enabled(REREAD_BUTTON));

    ASSERT_TRUE(click(FLUSH_STATIC_BUTTON));
    EXPECT_EQ(message(), "All static parked aircraft will be removed ...");
    EXPECT_TRUE(flushStaticRequested.load());
    EXPECT_FALSE(enabled(FLUSH_STATIC_BUTTON));
}

TEST_F(OptionControls, NavLightsFollowTheSwitchOnParkedAircraftOnly)
{
    // Four aircraft, of which two qualify: 100 is static and in the simulator, 200 is live and
    // parked. 101 has an object id but its creation is only requested, and 201 is taxiing, so
    // neither may get a command.
    AIAircraft parked;
    parked.state = AircraftState::inSim;
    parked.objectId = 100;
    staticAircraft.push_back(parked);
    parked.objectId = 101;
    parked.state = AircraftState::createRequested;
    staticAircraft.push_back(parked);
    for (const auto& [objectId, phase] : {std::pair{200u, FlightPhase::parked}, std::pair{201u, FlightPhase::taxi}}) {
        LiveAircraft live;
        live.state = AircraftState::inSim;
        live.objectId = objectId;
        live.phase = phase;
        liveAircraft.push_back(live);
    }
    // Starting from on, the click switches off, so the commands expected below carry 0.
    NAV_LIGHTS_WHILE_PARKED.setChecked(true);
    gf_showMessage("kept", false);
    ASSERT_TRUE(click(NAV_LIGHTS_WHILE_PARKED));
    // The window's thread only asks: the tables are the main loop's.
    EXPECT_TRUE(navLightsRequested.load());
    EXPECT_TRUE(sentCommands().empty()) << "nothing queued from the window's thread";
    EXPECT_FALSE(NAV_LIGHTS_WHILE_PARKED.value);
    EXPECT_TRUE(stored("NAV_LIGHTS_WHILE_PARKED", "false"));

    // The loop's next step walks the tables and takes the request back.
    int ticks = 0;
    mainLoopWork.trafficTick = [&ticks] { ++ticks; };
    simRunning = true;
    secondTick = false;
    lf_mainLoopTick();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(navLightsRequested.load());
    // The order is part of the check: static aircraft first, then the live ones. The last number
    // of each command is the state of the switch.
    EXPECT_EQ(sentCommands(),
              (std::vector<ClientEventCommand>{{100, EVT_NAV_LIGHTS_SET, 0}, {200, EVT_NAV_LIGHTS_SET, 0}}));
    // The flag was taken back by the step before, so this one must add nothing.
    lf_mainLoopTick();
    EXPECT_EQ(sentCommands().size(), 2u) << "one walk per click";

    // Three clicks before a step (on, off, on): one walk, with the state in
    // force at the step, while no flight runs as well.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(click(NAV_LIGHTS_WHILE_PARKED));
    // The box was off after the first click, so three more give on, off, on. The flag holds only
    // that a walk is wanted; the walk reads the switch when it runs, which is why one walk with 1
    // is enough.
    EXPECT_TRUE(NAV_LIGHTS_WHILE_PARKED.value);
    // Without a running flight the step calls other hooks than the traffic tick. They are replaced
    // by empty ones, so the step does nothing but serve the request.
    simRunning = false;
    mainLoopWork.setTrafficAccepted = [](bool) {};
    mainLoopWork.clearPositionBuffers = [] {};
    mainLoopWork.pumpInbox = [] {};
    lf_mainLoopTick();
    const std::vector<ClientEventCommand> sent = sentCommands();
    // The queue still holds the two commands of the first walk, so a single new walk makes four in
    // all, and its commands are at positions 2 and 3.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], (ClientEventCommand{100, EVT_NAV_LIGHTS_SET, 1}));
    EXPECT_EQ(sent[3], (ClientEventCommand{200, EVT_NAV_LIGHTS_SET, 1}));
    EXPECT_EQ(message(), "kept");
}

// The four version fetches wait on the check's own worker: the click returns
// at once, and the answer reaches the message line when they are done.
TEST_F(OptionControls, CheckVersionFetchesOffTheWindowThread)
{
    // The fetch blocks until the test sets released, which holds the check in its waiting state
    // for as long as the test needs to look at it.
    std::mutex mutex;
    std::condition_variable answer;
    bool released = false;
    int fetches = 0;
    // Runs on the check's worker and captures the locals above by reference, so the worker has to
    // be joined before the test returns.
    gf_setVersionsFetch([&] {
        std::unique_lock lock(mutex);
        ++fetches;
        answer.wait(lock, [&] { return released; });
        return std::string("==> New versions for: Tarnwick, dbase.xml");
    });
    // A date is stored first, in memory and in the file, so that the empty date expected at the
    // end must come from the check.
    DATA_CHECKED_AT_DATE.value = std::string("2026-12-01");
    DATA_CHECKED_AT_DATE.save();
    gf_showMessage("kept", false);

    ASSERT_TRUE(click(CHECK_VERSION_BUTTON)); // would never return if it fetched itself
    EXPECT_FALSE(enabled(CHECK_VERSION_BUTTON));
    // The worker cannot get past its wait before released is set, so these checks do not depend on
    // timing: the check is still running and no answer has been shown.
    EXPECT_TRUE(gf_versionCheckRunning());
    EXPECT_EQ(message(), "kept");
    // The start-up of the next run enables the button again; a click while
    // the first check waits starts no second one.
    EXPECT_FALSE(gf_startVersionCheck());

    {
        // Set under the mutex, so the change cannot fall between the worker's test of the
        // condition and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        released = true;
    }
    answer.notify_all();
    gf_joinVersionCheck();
    EXPECT_FALSE(gf_versionCheckRunning());
    // Read without the lock, which is in order because the join has ended the only thread that
    // writes it. One fetch means the refused second start did not fetch either.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(message(), "==> New versions for: Tarnwick, dbase.xml  ( exit Tarnwick and restart )");
    // An empty date and not today's: new versions were found but are not installed until the
    // restart.
    EXPECT_EQ(DATA_CHECKED_AT_DATE.value.get(), "") << "the next start-up checks again";
    EXPECT_TRUE(stored("DATA_CHECKED_AT_DATE", ""));

    // A check that fails says so in the log and leaves the line.
    gf_setVersionsFetch([]() -> std::string { throw std::runtime_error("no answer"); });
    gf_showMessage("kept", false);
    // The button is still disabled from the first check; the click helper enables it again.
    ASSERT_TRUE(click(CHECK_VERSION_BUTTON));
    // The exception is thrown on the worker. It has to be caught there, because an exception that
    // leaves a thread's function ends the whole process; the join returning and the log line below
    // show that it was.
    gf_joinVersionCheck();
    EXPECT_EQ(message(), "kept");
    EXPECT_NE(log.take().find("Check version failed: no answer"), std::string::npos);
}

TEST_F(OptionControls, ParkingCheckboxesRenewOnlyWithAParkingFile)
{
    // SetUp left parkingFileLoaded false, so there are no static aircraft to renew and nothing
    // learned to keep: the box changes, but neither flag goes up.
    ASSERT_TRUE(click(PARK_SOFT));
    EXPECT_FALSE(staticRenewalRequested.load());
    EXPECT_FALSE(learnedParametersChanged);
    ASSERT_TRUE(click(INITIAL_LOAD_ONLY));
    EXPECT_EQ(message(), "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
    EXPECT_FALSE(learnedParametersChanged);
    // Switched off again, because the renewals checked next are not requested while this box is
    // on.
    ASSERT_TRUE(click(INITIAL_LOAD_ONLY));

    parkingFileLoaded = true;
    struct Case {
        std::int32_t seconds;
        std::string shown;
    };
    // The seconds shown are those left to the next multiple of 15. At 14 one second is left; at 15
    // a full 15 lie ahead, as they do at 0, where other tests of this fixture see 15 seconds.
    for (const Case& c : {Case{14, "Tarnwick will respond in 1 second ..."},
                          Case{15, "Tarnwick will respond in 15 seconds ..."}}) {
        secondsCount = c.seconds;
        // Lowered for each row, so that the second row proves its own request. The two clicks
        // switch WEEK in both directions, and either change asks for a renewal.
        staticRenewalRequested = false;
        ASSERT_TRUE(click(WEEK));
        EXPECT_TRUE(staticRenewalRequested.load());
        EXPECT_EQ(message(), c.shown);
    }
    EXPECT_TRUE(learnedParametersChanged);

    // Set directly and not by a click, so the message line and the file are not touched before the
    // click under test.
    INITIAL_LOAD_ONLY.setChecked(true);
    staticRenewalRequested = false;
    gf_showMessage("cleared", false);
    ASSERT_TRUE(click(PARK_FAKE));
    EXPECT_FALSE(staticRenewalRequested.load()) << "no renewals with Initial Load Only";
    // The click still clears the line: without a renewal to announce, the old text goes but no new
    // one comes.
    EXPECT_EQ(message(), "");
}

TEST_F(OptionControls, SwitchingTheSimulatorRescansAfterARestart)
{
    // Both scans are stored as false first, so that the true found in the file after the click
    // must have been written by it.
    SCAN_LIVERIES.setChecked(false);
    SCAN_LIVERIES.save();
    SCAN_AIRPORTS.setChecked(false);
    SCAN_AIRPORTS.save();
    ASSERT_TRUE(click(MSFS_2020));
    EXPECT_FALSE(MSFS_2020.value);
    EXPECT_TRUE(stored("SCAN_LIVERIES", "true"));
    EXPECT_TRUE(stored("SCAN_AIRPORTS", "true"));
    EXPECT_EQ(message(), "Switching Simulator to MSFS 2024");
    // The restart is asked for once, with a delay of 7 seconds.
    EXPECT_EQ(exitRequests, (std::vector<std::pair<ExitReason, int>>{{ExitReason::RESTART_IPP, 7}}));
    EXPECT_NE(log.take().find("Switching Simulator to MSFS 2024"), std::string::npos);
    // The value is put back in memory only; the file lies in the test's own folder, which is
    // removed.
    MSFS_2020.value = true;
}

// --- edit boxes ----------------------------------------------------------------

TEST_F(OptionControls, NumberBoxesReadTheLeadingNumberAndClampIt)
{
    // The rows build on each other: a row starts with the value the one before left, and 40 is the
    // start. The values run 40, 100, 12, 2, 2, 2, 2, 40.
    struct Case {
        std::string typed;
        std::int32_t value;
        std::string shown;
        std::string logged; // a part of the log, or empty
    };
    LATERAL_RANGE.set(40);
    for (const Case& c : {Case{"150", 100, "The new LATERAL_RANGE is 100", ""},
                          Case{"12abc", 12, "The new LATERAL_RANGE is 12", ""},
                          Case{" -7", 2, "The new LATERAL_RANGE is 2", ""},
                          Case{"2", 2, "Same LATERAL_RANGE value 2, no changes made", "Same LATERAL_RANGE value 2"},
                          Case{"abc", 2, "invalid input: abc", "invalid input: abc"},
                          Case{"99999999999", 2, "", "===> procesTbInt exception stoi, h=99999999999 "},
                          Case{"", 40, "The new LATERAL_RANGE is 40", ""}}) {
        // The range is 2 to 100 with 40 as default. 150 is cut to 100, "12abc" reads as 12, and -7
        // is raised to 2. "2" then changes nothing, "abc" has no number, and 99999999999 does not
        // fit 32 bits, so the 2 stays until the empty box brings the default.
        SCOPED_TRACE(c.typed);
        gf_clearMessage();
        enter(LATERAL_RANGE, c.typed);
        EXPECT_EQ(LATERAL_RANGE.value.load(), c.value);
        // The range in metres must follow in every row, also where the value was refused: 100
        // gives 185200 and 2 gives 3704.
        EXPECT_EQ(lateralRangeMetres.load(), LATERAL_RANGE.value * 1852);
        EXPECT_EQ(boxText(LATERAL_RANGE), std::to_string(c.value));
        EXPECT_EQ(message(), c.shown);
        EXPECT_TRUE(stored("LATERAL_RANGE", std::to_string(c.value)));
        // The log is taken in each row, whether or not a text is expected, so that a later row
        // does not find the lines of an earlier one.
        const std::string text = log.take();
        if (!c.logged.empty()) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(learnedParametersChanged);
}

TEST_F(OptionControls, MaxLiveAtItsDefaultIsAnEmptyBoxAndTheUsersOwnValueIsKept)
{
    // The default of 300 is saved as a number while the box shows nothing. Typing 300 has the same
    // result as leaving the box empty, and counts as no change.
    enter(MAX_LIVE, "");
    EXPECT_EQ(MAX_LIVE.value.load(), 300);
    EXPECT_TRUE(stored("MAX_LIVE", "300"));
    EXPECT_EQ(boxText(MAX_LIVE), "");
    enter(MAX_LIVE, "300");
    EXPECT_EQ(message(), "Same MAX_LIVE value 300, no changes made");
    EXPECT_EQ(boxText(MAX_LIVE), "");

    enter(MAX_LIVE, "150");
    // Without a parking file, a typed value is the user's own and is remembered in userMaxLive as
    // well.
    EXPECT_EQ(userMaxLive.load(), 150);
    EXPECT_FALSE(learnedParametersChanged);
    parkingFileLoaded = true;
    // With a parking file loaded, the same entry belongs to the park airport: MAX_LIVE changes and
    // is marked as learned, but userMaxLive keeps the 150.
    enter(MAX_LIVE, "120");
    EXPECT_EQ(userMaxLive.load(), 150) << "a park airport's own value is not the user's";
    EXPECT_TRUE(learnedParametersChanged);
    EXPECT_EQ(boxText(MAX_LIVE), "120");
}

TEST_F(OptionControls, NewMaxLiveRemovesTheFarthestLiveAircraftAtTheMainLoopsNextStep)
{
    // Eight live aircraft in the simulator, the farther the higher the id.
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Each aircraft is 0.1 degree, about 6 nautical miles, farther north than the last. 300 is
        // at the user's own position and 307 is about 42 nautical miles away.
        LiveAircraft live;
        live.state = AircraftState::inSim;
        live.objectId = 300 + i;
        live.position = LatLon{52.0 + 0.1 * i, 4.0};
        liveAircraft.push_back(live);
    }
    userAircraft.latitude = 52.0;
    userAircraft.longitude = 4.0;
    const auto inSim = [] {
        std::vector<std::uint32_t> ids;
        for (const LiveAircraft& live : liveAircraft)
            if (live.state == AircraftState::inSim)
                ids.push_back(live.objectId);
        return ids;
    };
    // 6 is the lowest value the box takes, so with eight aircraft exactly two have to go.
    enter(MAX_LIVE, "6");
    EXPECT_EQ(MAX_LIVE.value.load(), 6);
    EXPECT_TRUE(maxLiveRequested.load());
    EXPECT_EQ(inSim().size(), 8u) << "the live aircraft are not touched on the window's thread";
    EXPECT_TRUE(removalQueue.empty());

    mainLoopWork.trafficTick = [] {};
    simRunning = true;
    secondTick = false;
    lf_mainLoopTick();
    EXPECT_FALSE(maxLiveRequested.load());
    // The two farthest have left the state inSim, but all eight entries may still be in the table;
    // the helper looks at the state and not at the size.
    EXPECT_EQ(inSim(), (std::vector<std::uint32_t>{300, 301, 302, 303, 304, 305}));
    // The farthest is queued first, so 307 comes before 306.
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{307, 306}));
    MAX_LIVE.value = MAX_LIVE.defaultValue;
}

// The window's requests against a main loop that rebuilds the park airports
// and refreshes the user aircraft at every step, as a Re-read and the
// traffic tick do: the window's thread reads neither, so ThreadSanitizer
// finds nothing, and each request is served on the loop's thread.
TEST_F(OptionControls, AutoRangeAndMaxLiveClicksLeaveTheMainLoopsTablesToIt)
{
    AUTO_RANGE.setChecked(false);
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    // Not atomic: the loop's thread writes it before it fulfils the promise, and the test clicks
    // only after waiting for that promise. Any hook called later, on whatever thread, therefore
    // reads a finished value.
    std::thread::id loopThread;
    std::atomic<int> servedElsewhere{0};
    std::atomic<int> autoRanges{0};
    std::atomic<int> maxLives{0};
    // Each step empties and refills the list and replaces the user aircraft. A read of either from
    // the window's thread would therefore meet a write sooner or later.
    mainLoopWork.trafficTick = [&steps] {
        // 20.4 nm south of the park airport, in the air below AIRPORT_HEIGHT.
        const auto park = gf_lockParkTables();
        parkAirportList.clear();
        ParkAirport airport;
        airport.code = "EHAM";
        airport.position = LatLon{52.3086, 4.7639};
        parkAirportList.push_back(airport);
        userAircraft = UserAircraftData{};
        // One minute of latitude is one nautical mile, so 20.4 / 60 = 0.34 degree puts the user at
        // 51.9686, due south of the airport.
        userAircraft.latitude = 52.3086 - 20.4 / 60.0;
        userAircraft.longitude = 4.7639;
        userAircraft.altitude = 0.0;
        ++steps;
    };
    mainLoopWork.applyAutoRange = [&] {
        // The comparison adds 1 when the request is served on another thread than the loop's and 0
        // otherwise. The real work is still done, by the call at the end of the hook.
        servedElsewhere += std::this_thread::get_id() != loopThread;
        ++autoRanges;
        gf_applyAutoRange();
    };
    mainLoopWork.applyMaxLive = [&] {
        servedElsewhere += std::this_thread::get_id() != loopThread;
        ++maxLives;
        gf_applyMaxLive();
    };
    userOnGround = false;
    simRunning = true;
    secondTick = false;
    std::promise<void> started;
    std::thread loop([&] {
        loopThread = std::this_thread::get_id();
        started.set_value();
        while (!stop.load())
            lf_mainLoopTick();
    });
    // Waits until the loop's thread has stored its id; without this a request could be served
    // while loopThread is still empty.
    started.get_future().wait();
    // Every round raises both requests while the loop may be taking the previous ones, and several
    // rounds may fall into one step. That is why the counts below are only compared with 0.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(click(AUTO_RANGE));
        enter(MAX_LIVE, std::to_string(100 + i));
    }
    ASSERT_FALSE(AUTO_RANGE.value); // an even number of clicks
    // The twenty-first click leaves automatic on, so the last request served sets a range that can
    // be checked.
    ASSERT_TRUE(click(AUTO_RANGE));
    // Both flags down means the loop has taken the last requests. The work itself may still be
    // going on at that moment; it is finished once the thread has been joined.
    const bool served = waitUntil([&] { return !autoRangeRequested.load() && !maxLiveRequested.load(); },
                                  std::chrono::seconds(60), std::chrono::milliseconds(2));
    stop = true;
    loop.join();
    ASSERT_TRUE(served);
    EXPECT_GT(steps.load(), 0);
    EXPECT_GT(autoRanges.load(), 0);
    EXPECT_GT(maxLives.load(), 0);
    EXPECT_EQ(servedElsewhere.load(), 0);
    // Read after the join, when no step can change it any more. It shows that the automatic range
    // was worked out from the airport 20.4 nautical miles away and not from an empty list, which
    // would have given 40.
    EXPECT_EQ(LATERAL_RANGE.value.load(), 23) << "the range of the last park airports the loop read";
    AUTO_RANGE.setChecked(false);
    MAX_LIVE.value = MAX_LIVE.defaultValue;
}

TEST_F(OptionControls, OnlyARaisedMatchingDepthAsksForTheNoMatchesAgain)
{
    // The depth starts at its default of 4, so 2 lowers it and 3 then raises it. Only a greater
    // depth can find a match where there was none before.
    enter(MATCHING_DEPTH, "2");
    EXPECT_FALSE(matchingChanged.load());
    enter(MATCHING_DEPTH, "3");
    EXPECT_TRUE(matchingChanged.load());
}

TEST_F(OptionControls, TheParkingBoxesBelongToTheParkAirport)
{
    // Put in memory directly: this value has no entry in parameters.xml, and the search in the
    // file below must find no trace of the typed 45 either.
    parking_percentage.value = 30;
    enter(parking_percentage, "45");
    EXPECT_EQ(parking_percentage.value.load(), 45);
    EXPECT_EQ(parametersText().find("parking_percentage"), std::string::npos) << "never in parameters.xml";
    EXPECT_FALSE(staticRenewalRequested.load()) << "no parking file";

    parkingFileLoaded = true;
    enter(parking_percentage, "");
    // An empty box means 0 here, and it is a change like any other: with a parking file it asks
    // for a renewal.
    EXPECT_EQ(parking_percentage.value.load(), 0);
    EXPECT_TRUE(staticRenewalRequested.load());

    // MAX_FIT counts half-hours from zero and the box shows (MAX_FIT + 1) / 2 hours, so 47 is
    // shown as 24. Typed 3.2 hours are 6.4 half-hours, rounded to 6 and stored as 5, which is
    // shown again as 3.
    MAX_FIT.set(47);
    MAX_FIT_FL.value = 24.0f;
    staticRenewalRequested = false;
    enter(MAX_FIT_FL, "3.2");
    EXPECT_EQ(MAX_FIT.value.load(), 5);
    EXPECT_EQ(MAX_FIT_FL.value.load(), 3.0f);
    EXPECT_TRUE(stored("MAX_FIT", "5"));
    EXPECT_EQ(boxText(MAX_FIT_FL), "3");
    EXPECT_EQ(message(), "Tarnwick will respond in 15 seconds ...") << "the renewal's message follows the change's";
    EXPECT_TRUE(staticRenewalRequested.load());

    gf_clearMessage();
    // A text without a number leaves both values alone and puts the 3 back in the box.
    enter(MAX_FIT_FL, "abc");
    EXPECT_EQ(MAX_FIT.value.load(), 5);
    EXPECT_EQ(boxText(MAX_FIT_FL), "3");
    EXPECT_EQ(message(), "") << "only a log line";
    EXPECT_NE(log.take().find("procesTbFloat exception stof, h=abc "), std::string::npos);
}

TEST_F(OptionControls, ABlockedCallsignIsStoredInCapitalsUntilUnblocked)
{
    // The box takes small letters, but value, file and message all hold the capitals.
    enter(BLOCK_CALLSIGN, "klm1");
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "KLM1");
    EXPECT_TRUE(stored("BLOCK_CALLSIGN", "KLM1"));
    EXPECT_TRUE(enabled(UNBLOCK_BUTTON));
    EXPECT_TRUE(blockChanged.load());
    EXPECT_EQ(message(), "live aircraft with callsign \"KLM1\" will be blocked");

    for (const auto& [typed, shown] : {std::pair{"Klm1", "This callsign (KLM1) was already set ..."},
                                       std::pair{"KL1", "callsign \"KL1\" is not valid"},
                                       std::pair{"KLM123456", "callsign \"KLM123456\" is not valid"}}) {
        // The comparison is made after the change to capitals, so "Klm1" counts as the callsign
        // already set. 3 characters are too few and 9 too many. In all three cases the value stays
        // and the box goes back to KLM1.
        enter(BLOCK_CALLSIGN, typed);
        EXPECT_EQ(message(), shown);
        EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "KLM1");
        EXPECT_EQ(boxText(BLOCK_CALLSIGN), "KLM1");
    }

    // Lowered so that the unblocking has to raise it itself: the main loop must hear of the end of
    // a block as well as of its beginning.
    blockChanged = false;
    enter(BLOCK_CALLSIGN, "");
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "");
    EXPECT_FALSE(enabled(UNBLOCK_BUTTON));
    EXPECT_TRUE(blockChanged.load());
    EXPECT_EQ(message(), "no more blocking of live aircraft \"KLM1\"");
}

TEST_F(OptionControls, ACallsignToLookUpIsNeverSaved)
{
    enter(CALLSIGN_2_OBJECTID, "klm1234");
    // The capitals are made as for the blocked callsign, but the value stays in memory, and only a
    // flag asks the main loop for the lookup.
    EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "KLM1234");
    EXPECT_TRUE(callsignLookupRequested.load());
    EXPECT_EQ(parametersText().find("CALLSIGN_2_OBJECTID"), std::string::npos);
    CALLSIGN_2_OBJECTID.value = std::string();
}

// Every option box with a valid value, values out of its range (one the
// range brings to a new value, one it brings back to the value in force),
// a text that does not parse and an empty box: the value in force after
// Enter, what parameters.xml holds, the message and whether the box's
// follow-up ran. A value that ends where it was is no change: not saved
// (the file keeps the different value it had) and nothing redone.
TEST_F(OptionControls, EveryBoxTakesRefusesOrClampsWhatIsTyped)
{
    // One folder that holds a Community folder and one that does not, for the rows of the two path
    // boxes.
    const fs::path packages = root / "Packages";
    fs::create_directories(packages / "Community");
    fs::create_directories(root / "Other");

    // What the loop below needs to know of a box, so that integer, hour and text boxes can go
    // through the same steps. Values are handled as text throughout.
    struct Box {
        ParameterControl* control;
        std::string key;                               // its entry in parameters.xml; "" for none
        std::function<void(const std::string&)> put;   // the value, in memory only
        std::function<void()> save;
        // The value in force, which may differ from the text the box shows: MAX_FIT_FL shows 3
        // where this gives 5.
        std::function<std::string()> value;
        std::function<bool()> followedUp;              // what a change sets off
        // Whether the row runs with a parking file loaded. The parking boxes ask for a renewal
        // only then, while MAX_LIVE updates the user's own value only without one.
        bool parkingFile = false;
    };
    const auto intBox = [](EditIntParameter& p, std::function<bool()> followedUp, bool parkingFile = false) {
        // Recognised by its address: this is the one integer box without an entry in
        // parameters.xml, so it gets an empty key and the loop neither saves it nor looks for a
        // stored value.
        const bool stored = &p != &parking_percentage;
        return Box{&p, stored ? p.key : std::string(), [&p](const std::string& v) { p.value = std::stoi(v); },
                   [&p] { p.save(); }, [&p] { return std::to_string(p.value.load()); }, std::move(followedUp),
                   parkingFile};
    };
    const auto textBox = [](EditStringParameter& p, std::function<bool()> followedUp, bool stored = true) {
        return Box{&p, stored ? p.key : std::string(), [&p](const std::string& v) { p.value = v; },
                   [&p] { p.save(); }, [&p] { return p.value.get(); }, std::move(followedUp)};
    };
    // Both conditions are needed: the metres alone may be right from the row before, while the
    // flag is lowered before every row.
    const Box lateralRange = intBox(LATERAL_RANGE, [] {
        return learnedParametersChanged && lateralRangeMetres.load() == LATERAL_RANGE.value * 1852;
    });
    // The loop sets userMaxLive to -1 before each row, so the two can only be equal if the entry
    // wrote it.
    const Box maxLive = intBox(MAX_LIVE, [] { return userMaxLive.load() == MAX_LIVE.value.load(); });
    const Box matchingDepth = intBox(MATCHING_DEPTH, [] { return matchingChanged.load(); });
    // No follow-up is checked for the two airport limits. The empty function makes the loop skip
    // that comparison.
    const Box airportRange = intBox(AIRPORT_RANGE, {});
    const Box airportHeight = intBox(AIRPORT_HEIGHT, {});
    const Box parkingShare = intBox(parking_percentage, [] { return staticRenewalRequested.load(); }, true);
    // MAX_FIT_FL shows hours and stores MAX_FIT, in half-hours.
    const Box maxFit{&MAX_FIT_FL, "MAX_FIT",
                     [](const std::string& v) {
                         // The stored half-hours and the hours shown are set together; with only
                         // one of them changed the row would start from two values that do not
                         // agree.
                         MAX_FIT.value = std::stoi(v);
                         MAX_FIT_FL.value = gf_maxFitHours(MAX_FIT.value);
                     },
                     [] { MAX_FIT.save(); }, [] { return std::to_string(MAX_FIT.value.load()); },
                     [] { return staticRenewalRequested.load(); }, true};
    const Box blocked = textBox(BLOCK_CALLSIGN, [] { return blockChanged.load(); });
    const Box lookUp = textBox(CALLSIGN_2_OBJECTID, [] { return callsignLookupRequested.load(); }, false);
    // For a path, the follow-up is the request to restart. The row checks only that there was one;
    // the delay is checked in the tests of the paths.
    const Box path2020 = textBox(MSFS_INSTALL_PATH, [] { return !exitRequests.empty(); });
    const Box path2024 = textBox(MSFS_2024_INSTALL_PATH, [] { return !exitRequests.empty(); });

    // secondsCount is 0 in this test, so a full 15 seconds are announced.
    const std::string renewal = "Tarnwick will respond in 15 seconds ...";
    const std::string p = packages.string();
    const std::string other = (root / "Other").string();
    const std::string missing = (root / "missing").string();
    struct Row {
        std::string name;
        const Box* box;
        // Differs from inForce in the rows where nothing should change. With 60 in the file, 100
        // in force and 150 typed, the range gives 100 again, and the 60 must still be in the file;
        // a needless save would have written 100.
        std::string inFile;                 // parameters.xml before Enter
        std::string inForce;                // the value in force before Enter
        std::u16string typed;
        std::string after;                  // the value in force after Enter
        // No value stands for a text box with broken UTF-16: it keeps what was typed. The number
        // boxes differ, as they go back to the value in force after such a text.
        std::optional<std::string> shown;   // the box's text after Enter; nothing: left as typed
        std::optional<std::string> stored;  // the entry after Enter; nothing: no entry
        std::string message;
        bool followedUp = false;
    };
    // A lone surrogate such as \xD800 has no UTF-8 form, so the text cannot be read at all. These
    // rows expect an empty message line and an unchanged value, in contrast to a readable text
    // without a number.
    const std::vector<Row> rows = {
        {"valid", &lateralRange, "40", "40", u"25", "25", "25", "25", "The new LATERAL_RANGE is 25", true},
        {"above the range", &lateralRange, "40", "40", u"150", "100", "100", "100", "The new LATERAL_RANGE is 100", true},
        {"above the range, at its top", &lateralRange, "60", "100", u"150", "100", "100", "60",
         "Same LATERAL_RANGE value 100, no changes made", false},
        {"below the range, at its bottom", &lateralRange, "60", "2", u"-5", "2", "2", "60",
         "Same LATERAL_RANGE value 2, no changes made", false},
        {"no number", &lateralRange, "40", "40", u"abc", "40", "40", "40", "invalid input: abc", false},
        {"no text", &lateralRange, "40", "40", u"4\xD800", "40", "40", "40", "", false},
        {"empty", &lateralRange, "25", "25", u"", "40", "40", "40", "The new LATERAL_RANGE is 40", true},
        {"empty, at the default", &lateralRange, "60", "40", u"", "40", "40", "60",
         "Same LATERAL_RANGE value 40, no changes made", false},

        {"valid", &maxLive, "300", "300", u"150", "150", "150", "150", "The new MAX_LIVE is 150", true},
        {"below the range", &maxLive, "150", "150", u"2", "6", "6", "6", "The new MAX_LIVE is 6", true},
        {"above the range, at its top", &maxLive, "100", "300", u"5000", "300", "", "100",
         "Same MAX_LIVE value 300, no changes made", false},
        {"no number", &maxLive, "150", "150", u"x1", "150", "150", "150", "invalid input: x1", false},
        {"empty", &maxLive, "150", "150", u"", "300", "", "300", "The new MAX_LIVE is 300", true},

        {"valid, raised", &matchingDepth, "2", "2", u"3", "3", "3", "3", "The new MATCHING_DEPTH is 3", true},
        {"valid, lowered", &matchingDepth, "4", "4", u"2", "2", "2", "2", "The new MATCHING_DEPTH is 2", false},
        {"above the range", &matchingDepth, "2", "2", u"9", "4", "4", "4", "The new MATCHING_DEPTH is 4", true},
        {"above the range, at its top", &matchingDepth, "2", "4", u"9", "4", "4", "2",
         "Same MATCHING_DEPTH value 4, no changes made", false},
        {"no number", &matchingDepth, "4", "4", u"four", "4", "4", "4", "invalid input: four", false},
        {"empty", &matchingDepth, "1", "1", u"", "4", "4", "4", "The new MATCHING_DEPTH is 4", true},

        {"valid", &airportRange, "20", "20", u"12", "12", "12", "12", "The new AIRPORT_RANGE is 12"},
        {"below the range", &airportRange, "20", "20", u"3", "8", "8", "8", "The new AIRPORT_RANGE is 8"},
        {"above the range, at its top", &airportRange, "12", "30", u"99", "30", "30", "12",
         "Same AIRPORT_RANGE value 30, no changes made"},
        {"no number", &airportRange, "20", "20", u"-", "20", "20", "20", "invalid input: -"},
        {"empty", &airportRange, "12", "12", u"", "20", "20", "20", "The new AIRPORT_RANGE is 20"},

        {"valid", &airportHeight, "18000", "18000", u"30000ft", "30000", "30000", "30000",
         "The new AIRPORT_HEIGHT is 30000"},
        {"above the range", &airportHeight, "18000", "18000", u"100000", "45000", "45000", "45000",
         "The new AIRPORT_HEIGHT is 45000"},
        {"above 32 bits", &airportHeight, "18000", "18000", u"99999999999", "18000", "18000", "18000", ""},
        {"below the range, at its bottom", &airportHeight, "9000", "2000", u"0", "2000", "2000", "9000",
         "Same AIRPORT_HEIGHT value 2000, no changes made"},
        {"no number", &airportHeight, "18000", "18000", u"ft", "18000", "18000", "18000", "invalid input: ft"},
        {"empty", &airportHeight, "9000", "9000", u"", "18000", "18000", "18000", "The new AIRPORT_HEIGHT is 18000"},

        {"valid", &parkingShare, "", "30", u"45", "45", "45", std::nullopt, renewal, true},
        {"above the range", &parkingShare, "", "45", u"150", "100", "100", std::nullopt, renewal, true},
        {"above the range, at its top", &parkingShare, "", "100", u"150", "100", "100", std::nullopt,
         "Same parking_percentage value 100, no changes made", false},
        {"no number", &parkingShare, "", "45", u"%", "45", "45", std::nullopt, "invalid input: %", false},
        {"empty", &parkingShare, "", "45", u"", "0", "0", std::nullopt, renewal, true},
        {"empty, at 0", &parkingShare, "", "0", u"", "0", "0", std::nullopt,
         "Same parking_percentage value 0, no changes made", false},

        {"valid", &maxFit, "47", "47", u"3.2", "5", "3", "5", renewal, true},
        {"valid, rounded half-hours", &maxFit, "47", "47", u"2.76e0h", "5", "3", "5", renewal, true},
        {"valid, rounded to the value in force", &maxFit, "10", "5", u"3.2", "5", "3", "10",
         "Same MAX_FIT_FL value 3, no changes made", false},
        {"below the range", &maxFit, "47", "47", u"0.1", "0", "0.5", "0", renewal, true},
        {"above the range", &maxFit, "5", "5", u"30", "47", "24", "47", renewal, true},
        {"above the range, at its top", &maxFit, "10", "47", u"30", "47", "24", "10",
         "Same MAX_FIT_FL value 24, no changes made", false},
        {"beyond a float", &maxFit, "5", "5", u"1e40", "5", "3", "5", "", false},
        {"no number", &maxFit, "5", "5", u"abc", "5", "3", "5", "", false},
        {"no number, but a float's name", &maxFit, "5", "5", u"nan", "5", "3", "5", "", false},
        {"empty", &maxFit, "5", "5", u"", "47", "24", "47", renewal, true},

        {"valid", &blocked, "", "", u"klm12", "KLM12", "KLM12", "KLM12",
         "live aircraft with callsign \"KLM12\" will be blocked", true},
        {"too short", &blocked, "", "", u"KL1", "", "", "", "callsign \"KL1\" is not valid", false},
        {"too long", &blocked, "", "", u"KLM123456", "", "", "", "callsign \"KLM123456\" is not valid", false},
        {"the one in force", &blocked, "KLM12", "KLM12", u"Klm12", "KLM12", "KLM12", "KLM12",
         "This callsign (KLM12) was already set ...", false},
        {"no text", &blocked, "KLM12", "KLM12", u"KL\xDC00M", "KLM12", std::nullopt, "KLM12", "", false},
        {"empty", &blocked, "KLM12", "KLM12", u"", "", "", "", "no more blocking of live aircraft \"KLM12\"", true},
        {"empty, nothing blocked", &blocked, "", "", u"", "", "", "", "", false},

        {"valid", &lookUp, "", "", u"klm1234", "KLM1234", "KLM1234", std::nullopt, "", true},
        {"no text", &lookUp, "", "KLM1", u"\xD800", "KLM1", std::nullopt, std::nullopt, "", false},
        {"empty", &lookUp, "", "KLM1", u"", "", "", std::nullopt, "", false},

        {"valid", &path2020, "", "", u16(p), p, p, p, "Community path found, Tarnwick will restart ...", true},
        {"the Community folder", &path2020, "", "", u16(p + "/Community"), p, p, p,
         "Community path found, Tarnwick will restart ...", true},
        {"missing", &path2020, p, p, u16(missing), p, p, p, "This install path does not exist: " + missing, false},
        {"without Community", &path2020, p, p, u16(other), p, p, p,
         "This path exists but is not a path to Community ...", false},
        {"no text", &path2020, p, p, u"/tmp/\xD800", p, std::nullopt, p, "", false},
        {"empty", &path2020, p, p, u"", "", "", "", "", false},

        {"valid", &path2024, "", "", u16(p), p, p, p, "Community path found, Tarnwick will restart ...", true},
        {"the Community folder", &path2024, "", "", u16(p + "/Community/"), p, p, p,
         "Community path found, Tarnwick will restart ...", true},
        {"missing", &path2024, p, p, u16(missing), p, p, p, "This install path does not exist: " + missing, false},
        {"no text", &path2024, p, p, u"/tmp/\xD800", p, std::nullopt, p, "", false},
        {"empty", &path2024, p, p, u"", "", "", "", "", false},
    };
    for (const Row& row : rows) {
        const Box& box = *row.box;
        // The key belongs to Parameter, which is a separate type from ParameterControl, so the
        // cast goes across from one base of the object to the other. Every control in the table
        // has both.
        SCOPED_TRACE(dynamic_cast<const Parameter*>(box.control)->key + ", " + row.name);
        if (!box.key.empty()) {
            // Saved first and overwritten in memory afterwards. In the other order the file would
            // hold the value in force, and an unwanted save could not be noticed.
            box.put(row.inFile);
            box.save();
        }
        box.put(row.inForce);
        if (auto* shown = dynamic_cast<EditIntParameter*>(box.control))
            shown->showValue();
        parkingFileLoaded = box.parkingFile;
        learnedParametersChanged = false;
        resetRequests();
        // A value no entry can produce, as the box takes 6 to 300.
        userMaxLive = -1;
        exitRequests.clear();
        // Drops what the preparation or the row before has logged.
        log.take();
        gf_showMessage("an older message", false);

        EnableWindow(box.control->hwnd, TRUE);
        // The steps of enter() written out, because that helper takes UTF-8 and the rows with lone
        // surrogates can only be typed as UTF-16.
        SetWindowTextW(box.control->hwnd, u"");
        win32test::pump();
        win32test::typeText(box.control->hwnd, row.typed);
        win32test::pressEnter(box.control->hwnd);
        win32test::pump();

        EXPECT_EQ(box.value(), row.after);
        // Compared as UTF-16 for the same reason: a box left as typed may hold text that cannot be
        // converted.
        EXPECT_EQ(win32test::control(box.control->hwnd).text, row.shown ? u16(*row.shown) : row.typed);
        const std::string text = parametersText();
        // For the two values that are never saved, the file is searched for their names, so an
        // entry with whatever value would be found.
        if (!row.stored) {
            for (const std::string& key : {std::string("parking_percentage"), std::string("CALLSIGN_2_OBJECTID")})
                EXPECT_EQ(text.find("name=\"" + key + "\""), std::string::npos) << "never in parameters.xml";
        } else {
            EXPECT_TRUE(stored(box.key, *row.stored)) << text;
        }
        EXPECT_EQ(message(), row.message);
        // An empty function counts as false, so the boxes without a follow-up are passed over.
        if (box.followedUp) {
            EXPECT_EQ(box.followedUp(), row.followedUp);
        }
    }
    // Back to what the other tests expect.
    parking_percentage.value = parking_percentage.defaultValue;
    // The path values are emptied in memory, as the last rows have left folders of this test's
    // root there.
    MSFS_INSTALL_PATH.value = std::string();
    MSFS_2024_INSTALL_PATH.value = std::string();
}

TEST_F(OptionControls, ATypedPackagesFolderMustHoldCommunity)
{
    const fs::path packages = root / "Packages";
    fs::create_directories(packages / "Community");
    // A file where a folder is expected: it exists, but it gets the same answer as a path that is
    // missing.
    std::ofstream(root / "a-file") << "x";
    MSFS_INSTALL_PATH.value = std::string();
    // The error the start-up would show stands beside the message line; the first typed path must
    // remove it even though that path is refused.
    gf_showError("No Community folder detected, type full path to Community above, and press Enter");

    enter(MSFS_INSTALL_PATH, (root / "a-file").string());
    EXPECT_EQ(message(), "This install path does not exist: " + (root / "a-file").string());
    EXPECT_EQ(gf_messageLineState().errorText, "") << "typing a path removes the start-up's error";
    // The root exists and is a folder, but Community lies one level deeper, in Packages, so it is
    // refused with a message of its own and the setting stays empty.
    enter(MSFS_INSTALL_PATH, root.string());
    EXPECT_EQ(message(), "This path exists but is not a path to Community ...");
    EXPECT_EQ(MSFS_INSTALL_PATH.value.get(), "");
    EXPECT_TRUE(exitRequests.empty());

    enter(MSFS_INSTALL_PATH, packages.string());
    EXPECT_EQ(MSFS_INSTALL_PATH.value.get(), packages.string());
    EXPECT_TRUE(stored("MSFS_INSTALL_PATH", packages.string()));
    EXPECT_EQ(message(), "Community path found, Tarnwick will restart ...");
    // One entry only: the two refused paths before it have asked for no restart. The delay is 3
    // seconds, against 7 for switching the simulator.
    EXPECT_EQ(exitRequests, (std::vector<std::pair<ExitReason, int>>{{ExitReason::RESTART_IPP, 3}}));
    MSFS_INSTALL_PATH.value = std::string();
}

// The Community folder itself typed into a path box: the folder that holds
// it is what the setting names, however the path is written.
TEST_F(OptionControls, ATypedCommunityFolderStoresTheFolderHoldingIt)
{
    const fs::path packages = root / "Packages";
    fs::create_directories(packages / "Community");
    // Here the typed folder is named Community and also holds one. Holding one decides first, so
    // the folder is stored as typed and not replaced by its parent.
    fs::create_directories(root / "Nested" / "Community" / "Community");
    fs::create_directories(root / "other");
    fs::create_directory_symlink(packages / "Community", root / "other" / "Linked");
    fs::create_directories(root / "real" / "Community");
    // other/real-link leads to real, so ".." after it is the root and not other. The typed path
    // therefore ends in the root's real/Community.
    fs::create_directory_symlink(root / "real", root / "other" / "real-link");
    struct Case {
        std::string name;
        std::string typed;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"as typed", (packages / "Community").string(), packages.string()},
        {"a trailing separator", (packages / "Community").string() + "/", packages.string()},
        {"a dot and a double separator", packages.string() + "//./Community", packages.string()},
        {"one that holds a Community of its own", (root / "Nested" / "Community").string(),
         (root / "Nested" / "Community").string()},
        // By name it would lie in other/real, which is not there: the link's
        // ".." leads out of the folder it points to.
        {"past a link", (root / "other" / "real-link" / ".." / "real" / "Community").string(),
         fs::canonical(root / "real").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (EditStringParameter* box : {&MSFS_INSTALL_PATH, &MSFS_2024_INSTALL_PATH}) {
            SCOPED_TRACE(box->key);
            box->value = std::string();
            // Empty in memory and in the file, so that each case is a change and the stored text
            // must come from this entry.
            box->save();
            exitRequests.clear();
            enter(*box, c.typed);
            EXPECT_EQ(box->value.get(), c.stored);
            EXPECT_TRUE(stored(box->key, c.stored)) << parametersText();
            EXPECT_EQ(boxText(*box), c.stored) << "the box shows what is stored";
            EXPECT_EQ(message(), "Community path found, Tarnwick will restart ...");
            EXPECT_EQ(exitRequests, (std::vector<std::pair<ExitReason, int>>{{ExitReason::RESTART_IPP, 3}}));
            // The rule behind all the cases: whatever was typed, the stored folder is one that has
            // a Community folder directly below it.
            EXPECT_TRUE(fs::is_directory(fs::path(box->value.get()) / "Community"));
        }
    }
    // A folder named otherwise whose Community is only a link to one.
    enter(MSFS_INSTALL_PATH, (root / "other" / "Linked").string());
    // The link leads into Packages/Community, which has no Community folder inside. Since the
    // typed name is not Community either, the parent folder is not considered.
    EXPECT_EQ(message(), "This path exists but is not a path to Community ...")
        << "named Linked, not Community, and holding none";
    MSFS_INSTALL_PATH.value = std::string();
    MSFS_2024_INSTALL_PATH.value = std::string();
}

// Whatever the file system answers, a typed path gives its message, keeps
// the setting and never ends or restarts the program.
TEST_F(OptionControls, APathThatCannotBeTakenKeepsTheSetting)
{
    const fs::path packages = root / "Packages";
    fs::create_directories(packages / "Community");
    // A working path is in force and saved before any case runs, so a refused path must leave both
    // in place.
    MSFS_INSTALL_PATH.value = packages.string();
    MSFS_INSTALL_PATH.save();
    // Links that lead round in a circle: the status of either cannot be told.
    fs::create_directory_symlink(root / "loop-b", root / "loop-a");
    // The second link closes the circle, and following either one never reaches a folder. The
    // system gives up with an error, which is another answer than "not there".
    fs::create_directory_symlink(root / "loop-a", root / "loop-b");
    fs::create_directories(root / "held-loop");
    // The folder itself can be read, but its Community is a link to itself, so the error comes up
    // only when the entry is looked for inside.
    fs::create_directory_symlink(root / "held-loop" / "Community", root / "held-loop" / "Community");
    fs::create_directory_symlink(root / "nowhere", root / "dangling");
    std::ofstream(root / "a-file") << "x";
    // 300 characters are more than the 255 that common file systems allow for one name, so the
    // query fails with an error and not with "not found".
    const std::string longName = (root / std::string(300, 'n')).string();

    struct Case {
        std::string name;
        std::u16string typed;
        std::string message;
        std::string logged;
    };
    // Two kinds of refusal: a path that is plainly not there, below or on a file, or behind a
    // dangling link "does not exist"; one whose status the system cannot tell "cannot be read",
    // with the system's reason in brackets.
    const std::vector<Case> cases = {
        {"missing", u16((root / "missing").string()), "This install path does not exist: " + (root / "missing").string(), ""},
        {"below a file", u16((root / "a-file" / "Community").string()),
         "This install path does not exist: " + (root / "a-file" / "Community").string(), ""},
        {"a file", u16((root / "a-file").string()), "This install path does not exist: " + (root / "a-file").string(), ""},
        {"a dangling link", u16((root / "dangling").string()),
         "This install path does not exist: " + (root / "dangling").string(), ""},
        {"a loop of links", u16((root / "loop-a").string()),
         "This install path cannot be read: " + (root / "loop-a").string() + " (Too many levels of symbolic links)", ""},
        {"a Community that loops", u16((root / "held-loop").string()),
         "This install path cannot be read: " + (root / "held-loop").string() + " (Too many levels of symbolic links)",
         ""},
        {"a name too long", u16(longName), "This install path cannot be read: " + longName + " (File name too long)", ""},
        {"a lone surrogate", u"/tmp/\xD800/Community", "", "Invalid UTF-16 sequence found in input string."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exitRequests.clear();
        gf_showMessage("an older message", false);
        EnableWindow(MSFS_INSTALL_PATH.hwnd, TRUE);
        // Typed as UTF-16 and not through enter(), for the sake of the case with the lone
        // surrogate.
        SetWindowTextW(MSFS_INSTALL_PATH.hwnd, u"");
        win32test::typeText(MSFS_INSTALL_PATH.hwnd, c.typed);
        win32test::pressEnter(MSFS_INSTALL_PATH.hwnd);
        win32test::pump();
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(MSFS_INSTALL_PATH.value.get(), packages.string());
        EXPECT_TRUE(stored("MSFS_INSTALL_PATH", packages.string()));
        // The point of each case: a path that cannot be taken must not lead to a restart.
        EXPECT_TRUE(exitRequests.empty());
        const std::string text = log.take();
        // The lone surrogate is the one case without a message. For it only the log is checked,
        // and not the box, which is left as typed when its text cannot be read.
        if (!c.message.empty()) {
            EXPECT_NE(text.find(c.message), std::string::npos) << "logged: " << text;
            EXPECT_EQ(boxText(MSFS_INSTALL_PATH), packages.string()) << "the box shows the stored folder again";
        }
        if (!c.logged.empty()) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
    MSFS_INSTALL_PATH.value = std::string();
}

} // namespace
} // namespace twk::testing
