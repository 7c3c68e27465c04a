// Clicks on the main window's checkboxes and buttons, and Enter in its
// option edit boxes, made as a user makes them on the headless window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/editboxes.h"
#include "app/mainloop.h"
#include "app/wiring.h"
#include "app_fixture.h"
#include "foundation/runstate.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "simlink/queues.h"
#include "simlink/simconnect_calls.h"
#include "support/logcapture.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"

namespace twk::testing {
namespace {

std::vector<std::pair<ExitReason, int>> exitRequests;

void lf_recordExit(ExitReason reason, int delaySeconds)
{
    exitRequests.emplace_back(reason, delaySeconds);
}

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
        exitRequests.clear();
        gf_setExitRequestHandler(&lf_recordExit);
        parkingFileLoaded = false;
        learnedParametersChanged = false;
        for (std::atomic<bool>* flag : {&reReadRequested, &flushStaticRequested, &staticRenewalRequested,
                                        &matchingChanged, &blockChanged, &callsignLookupRequested})
            *flag = false;
        secondsCount = 0;
    }

    void TearDown() override
    {
        gf_connectLayers(); // the program's own exit handling again
        log.close();
        parkingFileLoaded = false;
        learnedParametersChanged = false;
        {
            std::lock_guard lock(simCommandMutex);
            eventCommands.clear();
        }
        staticAircraft.clear();
        liveAircraft.clear();
        parking_percentage.value = parking_percentage.defaultValue; // set per airport, never saved
        WindowTest::TearDown();
    }

    std::string parametersText() const
    {
        std::ifstream in(parametersFile);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool stored(const std::string& key, const std::string& value) const
    {
        return parametersText().find("name=\"" + key + "\" value=\"" + value + "\"") != std::string::npos;
    }
    static std::string message() { return gf_messageLineState().messageText; }
    static std::string boxText(const ParameterControl& box) { return u8(win32test::control(box.hwnd).text); }
    static bool enabled(const ParameterControl& control) { return win32test::control(control.hwnd).enabled; }

    static bool click(ParameterControl& control)
    {
        EnableWindow(control.hwnd, TRUE); // buttons start disabled
        return win32test::click(control.hwnd);
    }
    // Replaces the box's text with the typed one and presses Enter.
    static void enter(ParameterControl& box, const std::string& text)
    {
        EnableWindow(box.hwnd, TRUE);
        SetWindowTextW(box.hwnd, u"");
        win32test::pump();
        win32test::typeText(box.hwnd, u16(text));
        win32test::pressEnter(box.hwnd);
        win32test::pump();
    }

    HWND hwnd = nullptr;
    LogCapture log;
};

// --- checkboxes and buttons ------------------------------------------------------

TEST_F(OptionControls, ACheckboxTogglesSavesAndExplainsItsNewState)
{
    struct Case {
        CheckBoxParameter* box;
        std::string whenOn;  // after the click that switches it on
        std::string whenOff; // after the click that switches it off
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->key);
        const bool before = c.box->value;
        for (int i = 0; i < 2; ++i) {
            gf_showMessage("an older message", false);
            ASSERT_TRUE(click(*c.box));
            const bool now = c.box->value;
            EXPECT_EQ(now, i == 0 ? !before : before);
            EXPECT_EQ(win32test::control(c.box->hwnd).checked, now);
            EXPECT_TRUE(stored(c.box->key, now ? "true" : "false"));
            EXPECT_EQ(message(), now ? c.whenOn : c.whenOff);
            if (c.box == &ALWAYS_ON_TOP) {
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
        const bool before = box->value;
        ASSERT_TRUE(click(*box));
        EXPECT_NE(box->value.load(), before);
        EXPECT_EQ(message(), "kept");
    }
}

TEST_F(OptionControls, AutoRangeOnAndOffBringsTheTypedRangeBack)
{
    LATERAL_RANGE.set(25);
    manualLateralRange = 0;
    AUTO_RANGE.setChecked(false);
    EnableWindow(LATERAL_RANGE.hwnd, TRUE);

    ASSERT_TRUE(click(AUTO_RANGE));
    EXPECT_TRUE(AUTO_RANGE.value);
    EXPECT_EQ(manualLateralRange.load(), 25);
    EXPECT_FALSE(enabled(LATERAL_RANGE));
    EXPECT_TRUE(learnedParametersChanged);
    EXPECT_NE(LATERAL_RANGE.value.load(), 25) << "the automatic range of a user on no position";

    learnedParametersChanged = false;
    ASSERT_TRUE(click(AUTO_RANGE));
    EXPECT_FALSE(AUTO_RANGE.value);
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
    ASSERT_TRUE(click(UNBLOCK_BUTTON));
    EXPECT_EQ(message(), "Nothing to block or unblock...");

    const std::string checkedAt = DATA_CHECKED_AT_DATE.value.get();
    ASSERT_TRUE(click(CHECK_VERSION_BUTTON));
    EXPECT_EQ(message(), "Tarnwick is up to date");
    EXPECT_FALSE(enabled(CHECK_VERSION_BUTTON));
    EXPECT_EQ(DATA_CHECKED_AT_DATE.value.get(), checkedAt);

    ASSERT_TRUE(click(REREAD_BUTTON));
    EXPECT_TRUE(reReadRequested.load());
    EXPECT_FALSE(enabled(REREAD_BUTTON));

    ASSERT_TRUE(click(FLUSH_STATIC_BUTTON));
    EXPECT_EQ(message(), "All static parked aircraft will be removed ...");
    EXPECT_TRUE(flushStaticRequested.load());
    EXPECT_FALSE(enabled(FLUSH_STATIC_BUTTON));
}

TEST_F(OptionControls, NavLightsFollowTheSwitchOnParkedAircraftOnly)
{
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
    NAV_LIGHTS_WHILE_PARKED.setChecked(true);
    gf_showMessage("kept", false);
    ASSERT_TRUE(click(NAV_LIGHTS_WHILE_PARKED));
    std::vector<ClientEventCommand> sent;
    {
        std::lock_guard lock(simCommandMutex);
        sent = eventCommands;
    }
    EXPECT_EQ(sent, (std::vector<ClientEventCommand>{{100, EVT_NAV_LIGHTS_SET, 0}, {200, EVT_NAV_LIGHTS_SET, 0}}));
    EXPECT_EQ(message(), "kept");
}

TEST_F(OptionControls, ParkingCheckboxesRenewOnlyWithAParkingFile)
{
    ASSERT_TRUE(click(PARK_SOFT));
    EXPECT_FALSE(staticRenewalRequested.load());
    EXPECT_FALSE(learnedParametersChanged);
    ASSERT_TRUE(click(INITIAL_LOAD_ONLY));
    EXPECT_EQ(message(), "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
    EXPECT_FALSE(learnedParametersChanged);
    ASSERT_TRUE(click(INITIAL_LOAD_ONLY));

    parkingFileLoaded = true;
    struct Case {
        std::int32_t seconds;
        std::string shown;
    };
    for (const Case& c : {Case{14, "Tarnwick will respond in 1 second ..."},
                          Case{15, "Tarnwick will respond in 15 seconds ..."}}) {
        secondsCount = c.seconds;
        staticRenewalRequested = false;
        ASSERT_TRUE(click(WEEK));
        EXPECT_TRUE(staticRenewalRequested.load());
        EXPECT_EQ(message(), c.shown);
    }
    EXPECT_TRUE(learnedParametersChanged);

    INITIAL_LOAD_ONLY.setChecked(true);
    staticRenewalRequested = false;
    gf_showMessage("cleared", false);
    ASSERT_TRUE(click(PARK_FAKE));
    EXPECT_FALSE(staticRenewalRequested.load()) << "no renewals with Initial Load Only";
    EXPECT_EQ(message(), "");
}

TEST_F(OptionControls, SwitchingTheSimulatorRescansAfterARestart)
{
    SCAN_LIVERIES.setChecked(false);
    SCAN_LIVERIES.save();
    SCAN_AIRPORTS.setChecked(false);
    SCAN_AIRPORTS.save();
    ASSERT_TRUE(click(MSFS_2020));
    EXPECT_FALSE(MSFS_2020.value);
    EXPECT_TRUE(stored("SCAN_LIVERIES", "true"));
    EXPECT_TRUE(stored("SCAN_AIRPORTS", "true"));
    EXPECT_EQ(message(), "Switching Simulator to MSFS 2024");
    EXPECT_EQ(exitRequests, (std::vector<std::pair<ExitReason, int>>{{ExitReason::RESTART_IPP, 7}}));
    EXPECT_NE(log.take().find("Switching Simulator to MSFS 2024"), std::string::npos);
    MSFS_2020.value = true;
}

// --- edit boxes ----------------------------------------------------------------

TEST_F(OptionControls, NumberBoxesReadTheLeadingNumberAndClampIt)
{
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
        SCOPED_TRACE(c.typed);
        gf_clearMessage();
        enter(LATERAL_RANGE, c.typed);
        EXPECT_EQ(LATERAL_RANGE.value.load(), c.value);
        EXPECT_EQ(lateralRangeMetres.load(), LATERAL_RANGE.value * 1852);
        EXPECT_EQ(boxText(LATERAL_RANGE), std::to_string(c.value));
        EXPECT_EQ(message(), c.shown);
        EXPECT_TRUE(stored("LATERAL_RANGE", std::to_string(c.value)));
        const std::string text = log.take();
        if (!c.logged.empty()) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(learnedParametersChanged);
}

TEST_F(OptionControls, MaxLiveAtItsDefaultIsAnEmptyBoxAndTheUsersOwnValueIsKept)
{
    enter(MAX_LIVE, "");
    EXPECT_EQ(MAX_LIVE.value.load(), 300);
    EXPECT_TRUE(stored("MAX_LIVE", "300"));
    EXPECT_EQ(boxText(MAX_LIVE), "");
    enter(MAX_LIVE, "300");
    EXPECT_EQ(message(), "Same MAX_LIVE value 300, no changes made");
    EXPECT_EQ(boxText(MAX_LIVE), "");

    enter(MAX_LIVE, "150");
    EXPECT_EQ(userMaxLive.load(), 150);
    EXPECT_FALSE(learnedParametersChanged);
    parkingFileLoaded = true;
    enter(MAX_LIVE, "120");
    EXPECT_EQ(userMaxLive.load(), 150) << "a park airport's own value is not the user's";
    EXPECT_TRUE(learnedParametersChanged);
    EXPECT_EQ(boxText(MAX_LIVE), "120");
}

TEST_F(OptionControls, OnlyARaisedMatchingDepthAsksForTheNoMatchesAgain)
{
    enter(MATCHING_DEPTH, "2");
    EXPECT_FALSE(matchingChanged.load());
    enter(MATCHING_DEPTH, "3");
    EXPECT_TRUE(matchingChanged.load());
}

TEST_F(OptionControls, TheParkingBoxesBelongToTheParkAirport)
{
    parking_percentage.value = 30;
    enter(parking_percentage, "45");
    EXPECT_EQ(parking_percentage.value.load(), 45);
    EXPECT_EQ(parametersText().find("parking_percentage"), std::string::npos) << "never in parameters.xml";
    EXPECT_FALSE(staticRenewalRequested.load()) << "no parking file";

    parkingFileLoaded = true;
    enter(parking_percentage, "");
    EXPECT_EQ(parking_percentage.value.load(), 0);
    EXPECT_TRUE(staticRenewalRequested.load());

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
    enter(MAX_FIT_FL, "abc");
    EXPECT_EQ(MAX_FIT.value.load(), 5);
    EXPECT_EQ(boxText(MAX_FIT_FL), "3");
    EXPECT_EQ(message(), "") << "only a log line";
    EXPECT_NE(log.take().find("procesTbFloat exception stof, h=abc "), std::string::npos);
}

TEST_F(OptionControls, ABlockedCallsignIsStoredInCapitalsUntilUnblocked)
{
    enter(BLOCK_CALLSIGN, "klm1");
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "KLM1");
    EXPECT_TRUE(stored("BLOCK_CALLSIGN", "KLM1"));
    EXPECT_TRUE(enabled(UNBLOCK_BUTTON));
    EXPECT_TRUE(blockChanged.load());
    EXPECT_EQ(message(), "live aircraft with callsign \"KLM1\" will be blocked");

    for (const auto& [typed, shown] : {std::pair{"Klm1", "This callsign (KLM1) was already set ..."},
                                       std::pair{"KL1", "callsign \"KL1\" is not valid"},
                                       std::pair{"KLM123456", "callsign \"KLM123456\" is not valid"}}) {
        enter(BLOCK_CALLSIGN, typed);
        EXPECT_EQ(message(), shown);
        EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "KLM1");
        EXPECT_EQ(boxText(BLOCK_CALLSIGN), "KLM1");
    }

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
    EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "KLM1234");
    EXPECT_TRUE(callsignLookupRequested.load());
    EXPECT_EQ(parametersText().find("CALLSIGN_2_OBJECTID"), std::string::npos);
    CALLSIGN_2_OBJECTID.value = std::string();
}

TEST_F(OptionControls, ATypedPackagesFolderMustHoldCommunity)
{
    const fs::path packages = root / "Packages";
    fs::create_directories(packages / "Community");
    std::ofstream(root / "a-file") << "x";
    MSFS_INSTALL_PATH.value = std::string();
    gf_showError("No Community folder detected, type full path to Community above, and press Enter");

    enter(MSFS_INSTALL_PATH, (root / "a-file").string());
    EXPECT_EQ(message(), "This install path does not exist: " + (root / "a-file").string());
    EXPECT_EQ(gf_messageLineState().errorText, "") << "typing a path removes the start-up's error";
    enter(MSFS_INSTALL_PATH, (packages / "Community").string());
    EXPECT_EQ(message(), "This path exists but is not a path to Community ...");
    EXPECT_EQ(MSFS_INSTALL_PATH.value.get(), "");
    EXPECT_TRUE(exitRequests.empty());

    enter(MSFS_INSTALL_PATH, packages.string());
    EXPECT_EQ(MSFS_INSTALL_PATH.value.get(), packages.string());
    EXPECT_TRUE(stored("MSFS_INSTALL_PATH", packages.string()));
    EXPECT_EQ(message(), "Community path found, Tarnwick will restart ...");
    EXPECT_EQ(exitRequests, (std::vector<std::pair<ExitReason, int>>{{ExitReason::RESTART_IPP, 3}}));
    MSFS_INSTALL_PATH.value = std::string();
}

} // namespace
} // namespace twk::testing
