// The main loop and its once-a-second schedule.
#include "app/mainloop.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/mainwindow.h"
#include "foundation/messageline.h"
#include "app/runcontrol.h"
#include "app/startup.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "liveries/services.h"
#include "simlink/flightplan.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

namespace twk {

// Drives a run: mainLoop makes a step about every 10 ms, holding the lock on the manager's tables,
// and lets it go before sleeping. A step first serves the window's urgent requests, then takes the
// flight or the no-flight branch depending on simRunning. In flight, a set secondTick is taken
// back and adds one to secondsCount, from which the slower jobs are timed by divisibility. Other
// requests are atomic flags that wait for their place in that schedule. Calls to the other modules
// mostly go through the replaceable entries of mainLoopWork.
std::atomic<std::int32_t> secondsCount{0};
std::atomic<bool> flightStopped{false};
std::atomic<std::int32_t> noFlightSteps{100};
std::atomic<bool> callsignLookupRequested{false};
std::atomic<bool> flushStaticRequested{false};
std::atomic<bool> blockChanged{false};
std::atomic<bool> reReadRequested{false};
std::atomic<bool> matchingChanged{false};
std::atomic<bool> staticRenewalRequested{false};
std::atomic<bool> staticRenewalPrepared{false};
std::atomic<bool> navLightsRequested{false};
std::atomic<bool> autoRangeRequested{false};
std::atomic<bool> maxLiveRequested{false};

MainLoopWork mainLoopWork;

namespace {

constexpr std::chrono::milliseconds stepPeriod{10};
// 100 steps of 10 ms make a no-flight pass come about once a second, without needing an answer
// from the simulator.
constexpr std::int32_t stepsPerNoFlightPass = 100;

// Fills mainLoopWork during static initialisation. It has to stay below the definition of
// mainLoopWork: objects in one source file are constructed in order of definition, and calling an
// entry that is still empty would throw std::bad_function_call.
struct MainLoopWorkDefaults {
    MainLoopWorkDefaults() { gf_resetMainLoopWork(); }
} mainLoopWorkDefaults;

void lf_storeWeekTime()
{
    nowWeekTime.store(gf_weekTime().packed());
}

// The two 15-s steps of a static parking renewal: the first gathers the
// callsigns of the next 15 s, the second recomputes the parking.
void lf_staticParkingRenewal()
{
    // A request waits for the next multiple of 15 s. One made at second 7 is prepared at 15 and
    // computed at 30; the one set at 1200 comes after this call in the same pass, so it is
    // prepared at 1215 and computed at 1230.
    if (!staticRenewalRequested.load())
        return;
    if (!staticRenewalPrepared.load()) {
        staticRenewalPrepared = true;
        mainLoopWork.lockParkingControls();
        mainLoopWork.startCallsignCollection();
        return;
    }
    staticRenewalPrepared = false;
    gf_clearError();
    // Without a park airport or stands the calculation is left out, but the request still counts
    // as served.
    if (!parkAirportCode.empty() && !standList.empty())
        mainLoopWork.adjustStaticParking();
    staticRenewalRequested = false;
}

void lf_matchingChange()
{
    if (!matchingChanged.load())
        return;
    // Old no-matches were found under the previous matching parameters. They are reported before
    // they are cleared, since the list is empty afterwards; with none stored, only the request
    // flag is reset.
    if (const std::size_t count = gf_noMatchCount(); count > 0) {
        mainLoopWork.reportNoMatches();
        gf_logLine(fmt::format("{} No-matches cleared because of matching parameter change\n", count));
        gf_clearNoMatches();
    }
    matchingChanged = false;
}

// The periodic work of one answered second. The tests of 5 s to 86400 s are
// nested (each multiple of the next is a multiple of the previous); 16, 59
// and 61 s follow every second, with s read again after a 24-h reset.
void lf_periodicWork()
{
    // At least 1 here, because the caller has just counted the second; the tests therefore first
    // succeed at 5, 15, 30 and so on, not at the start of the run.
    std::int32_t s = secondsCount.load();
    if (s % 5 == 0) {
        mainLoopWork.setReferencePoint();
        if (rtProfessional.load())
            mainLoopWork.sendSimTime(simUnixTime.load());
        if (!reservedStandName.empty())
            mainLoopWork.clearReservedStand();
        mainLoopWork.serveReRead();
        if (s % 15 == 0) {
            lf_staticParkingRenewal();
            // An idle lamp brings the tick forward to every 15 s; otherwise the lamps are ticked
            // by the 59-s test below.
            if (mainWindow.readerLamps.traffic.load() == lampIdle || mainWindow.readerLamps.weather.load() == lampIdle)
                mainLoopWork.tickReaderLamps();
            if (s % 30 == 0) {
                lf_matchingChange();
                if (AUTO_RANGE.value)
                    mainLoopWork.applyAutoRange();
                // A reader failure is noticed here, so up to 30 answered seconds can pass before
                // the exit is requested.
                if (readerFailed.load()) {
                    gf_showError("1001: RT error");
                    mainLoopWork.requestExit(ExitReason::SYSTEM_ERROR, 0);
                }
                mainLoopWork.flushLog();
                if (s % 60 == 0) {
                    // Counts down to the next multiple of 1200 s: 19 at second 60, 1 at second
                    // 1140, and 20 again at second 1200.
                    mainWindow.minutesToRenewal = 20 - ((s / 60) % 20);
                    mainWindow.invalidateParameters();
                    if (s % 1200 == 0) {
                        mainLoopWork.reportNoMatches();
                        if (parkingFileLoaded.load() && !INITIAL_LOAD_ONLY.value && !staticRenewalRequested.load())
                            staticRenewalRequested = true;
                        if (s % 86400 == 0) {
                            // Only the shared counter goes back to 0; the local s is still 86400
                            // until it is read again below.
                            secondsCount = 0;
                            mainLoopWork.logMatchingSummary();
                            mainLoopWork.clearLiveryByHexid();
                        }
                    }
                }
            }
        }
    }
    // After the daily reset s is 0, which is divisible by 16, 59 and 61, so all three tests below
    // succeed in that second.
    s = secondsCount.load();
    // Held back between the two renewal steps, so that the park airport is not controlled while
    // callsigns are being collected. With a renewal prepared at 1215, the turn at 1216 is skipped.
    if (s % 16 == 0 && !staticRenewalPrepared.load())
        mainLoopWork.controlParkAirport(false);
    if (s % 59 == 0)
        mainLoopWork.tickReaderLamps();
    if (s % 61 == 0 && !mainLoopWork.staticAircraftEmpty())
        mainLoopWork.removeStaticCounterparts();
}

void lf_flightRunningStep()
{
    mainLoopWork.trafficTick();
    bool answered = true;
    // Tests and takes back the simulator's answer in one atomic operation, so one answer is
    // counted once. The steps between two answers end here, having done only the traffic tick.
    if (!secondTick.compare_exchange_strong(answered, false))
        return;
    // Traffic is accepted again at the first answered second after a stop, not as soon as
    // simRunning turns true.
    if (flightStopped.load()) {
        flightStopped = false;
        gf_logLine(fmt::format("{} Flight resumed", gf_utcClockText()));
        mainLoopWork.setTrafficAccepted(true);
    }
    mainLoopWork.messageTick();
    mainLoopWork.refreshCounts();
    lf_storeWeekTime();
    secondsCount.fetch_add(1);
    mainLoopWork.checkArrival();
    if (callsignLookupRequested.load()) {
        mainLoopWork.lookUpCallsign();
        callsignLookupRequested = false;
    }
    if (flushStaticRequested.load()) {
        mainLoopWork.removeAllStatic();
        flushStaticRequested = false;
        // Switching this on keeps the 20-minute schedule from asking for a renewal that would
        // bring the removed static aircraft back.
        if (!INITIAL_LOAD_ONLY.value)
            INITIAL_LOAD_ONLY.setChecked(true);
    }
    // The ground switch alone decides while the user is on the ground: with it off, the air check
    // is not tried instead.
    if (userOnGround.load()) {
        if (COLLISION_USER_GND.value)
            mainLoopWork.collideUserGround();
    } else if (COLLISION_USER_AIR.value) {
        mainLoopWork.collideUserAir();
    }
    if (COLLISION_LIVE_PARKED_GND.value && !mainLoopWork.staticAircraftEmpty())
        mainLoopWork.collideLiveParked();
    if (blockChanged.load()) {
        const std::string blocked = BLOCK_CALLSIGN.value.get();
        // An empty callsign blocks nobody, so there is nothing to remove and the change is simply
        // marked as served.
        if (!blocked.empty())
            mainLoopWork.removeBlocked(blocked);
        blockChanged = false;
    }
    lf_periodicWork();
}

void lf_noFlightStep()
{
    // The first step without a flight does the stopping work once; flightStopped then keeps the
    // later steps from repeating it until the flight resumes.
    if (!flightStopped.load()) {
        mainLoopWork.setTrafficAccepted(false);
        flightStopped = true;
        noFlightSteps = stepsPerNoFlightPass;
        mainLoopWork.clearPositionBuffers();
        lf_logFlush(fmt::format("{} Flight not running", gf_utcClockText()));
    }
    mainLoopWork.pumpInbox();
    // fetch_sub returns the value before the subtraction, hence the extra - 1. Starting from 100,
    // the hundredth step finds 1, reaches 0 and does the pass.
    if (noFlightSteps.fetch_sub(1) - 1 <= 0) {
        mainLoopWork.serveReRead();
        mainLoopWork.sendUserPosition();
        noFlightSteps = stepsPerNoFlightPass;
        mainLoopWork.refreshCounts();
        lf_storeWeekTime();
    }
}

// One step; the caller holds the manager's tables. The window's requests
// come first: the window's thread never touches the tables itself.
void lf_step()
{
    // Taken before the walk: a click during it asks again, with its state.
    if (navLightsRequested.exchange(false))
        mainLoopWork.sendParkedNavLights(NAV_LIGHTS_WHILE_PARKED.value);
    // The exchange comes first in the test, so the request is used up even when the switch has
    // been turned off again in the meantime.
    if (autoRangeRequested.exchange(false) && AUTO_RANGE.value)
        mainLoopWork.applyAutoRange();
    if (maxLiveRequested.exchange(false))
        mainLoopWork.applyMaxLive();
    if (simRunning.load())
        lf_flightRunningStep();
    else
        lf_noFlightStep();
}

// One step of the running loop; false when an exit has been requested. The
// test and the step are made under the tables' lock: once FinalExit has
// taken the tables for its removals, no step adds anything after them.
bool lf_loopStep()
{
    const auto tables = gf_lockManagerTables();
    if (gf_exitRequested())
        return false;
    lf_step();
    return true;
}

} // namespace

// Points each entry at the program's own function. Calling it again undoes replacements made by a
// test. The lambdas capture nothing and read the globals when they are called.
void gf_resetMainLoopWork()
{
    MainLoopWork& w = mainLoopWork;
    w.trafficTick = [] { gf_trafficTick(); };
    w.requestExit = [](ExitReason reason, int delaySeconds) { gf_requestExit(reason, delaySeconds); };
    w.pumpInbox = [] { gf_pumpManagerInbox(); };
    w.setTrafficAccepted = [](bool accepted) { gf_setTrafficAccepted(accepted); };
    w.clearPositionBuffers = [] { gf_clearPositionBuffers(); };
    w.messageTick = [] { gf_messageTick(); };
    w.refreshCounts = [] { lf_refreshParkedCounts(); };
    w.checkArrival = [] { gf_checkArrivalCounterpart(); };
    w.lookUpCallsign = [] { gf_lookUpCallsignObjectId(); };
    w.removeAllStatic = [] { gf_removeAllStaticAircraft(); };
    w.collideUserGround = [] { gf_avoidUserCollisionGround(); };
    w.collideUserAir = [] { gf_avoidUserCollisionAirAll(); };
    w.collideLiveParked = [] { gf_avoidLiveParkedCollisions(); };
    w.removeBlocked = [](const std::string& callsign) { gf_removeBlockedCallsign(callsign); };
    w.setReferencePoint = [] { trafficReceiver.referencePoint = LatLon{userAircraft.latitude, userAircraft.longitude}; };
    w.sendSimTime = [](std::int64_t seconds) { gf_sendSimTime(seconds); };
    w.clearReservedStand = [] { gf_clearReservedStand(); };
    w.serveReRead = [] { lf_serveReRead(); };
    w.lockParkingControls = [] { gf_lockParkingControls(); };
    w.startCallsignCollection = [] {
        // Cleared before collecting starts, so that the set holds just the callsigns seen from
        // this renewal step on.
        trafficReceiver.clearSeenCallsigns();
        trafficReceiver.collectCallsigns = true;
    };
    w.adjustStaticParking = [] { gf_adjustStaticParking(); };
    w.tickReaderLamps = [] { gf_tickReaderLamps(); };
    w.applyAutoRange = [] { gf_applyAutoRange(); };
    w.reportNoMatches = [] { gf_reportNoMatches(); };
    w.logMatchingSummary = [] { gf_logMatchingSummary(); };
    w.clearLiveryByHexid = [] { gf_clearLiveryByHexid(); };
    w.controlParkAirport = [](bool showStatus) { gf_controlParkAirport(showStatus); };
    w.staticAircraftEmpty = [] { return gf_staticAircraftEmpty(); };
    w.removeStaticCounterparts = [] { gf_removeStaticCounterpartsOfAll(); };
    w.sendUserPosition = [] { gf_sendUserPositionNoWait(); };
    w.flushLog = [] { gf_flushLog(); };
    w.sendParkedNavLights = [](bool on) { lf_sendParkedNavLights(on); };
    w.applyMaxLive = [] { gf_applyMaxLive(); };
}

// Unlike lf_loopStep, this makes the step without asking whether an exit has been requested.
void lf_mainLoopTick()
{
    const auto tables = gf_lockManagerTables();
    lf_step();
}

void lf_serveReRead()
{
    // While a static parking calculation runs the request stays set, and the next call tries
    // again: after 5 answered seconds in flight, or after 100 steps without one.
    if (!reReadRequested.load() || staticParkingActive.load())
        return;
    std::string text;
    if (gf_rereadParkAirports(true, text))
        gf_showMessage(text, true);
    // The button is enabled whether or not the re-read succeeded, so the user can ask again.
    if (REREAD_BUTTON.hwnd != nullptr)
        EnableWindow(REREAD_BUTTON.hwnd, TRUE);
    reReadRequested = false;
}

void lf_sendParkedNavLights(bool on)
{
    for (const AIAircraft& parked : staticAircraft)
        if (parked.state == AircraftState::inSim)
            gf_queueNavLight(parked.objectId, on);
    for (const LiveAircraft& aircraft : liveAircraft)
        if (aircraft.state == AircraftState::inSim && aircraft.phase == FlightPhase::parked)
            gf_queueNavLight(aircraft.objectId, on);
}

// Gives 8 nm on the ground and 40 nm above the airport height; at or below that height the
// distance to the park airport decides. Metres are nm times 1852.
AutoRange gf_autoRangeFor(bool onGround, double altitudeFeet, double airportHeightFeet, const LatLon& user,
                          const std::optional<LatLon>& nearestParkAirport)
{
    constexpr AutoRange nearRange{8, 14816};
    constexpr AutoRange farRange{40, 74080};
    if (onGround)
        return nearRange;
    if (altitudeFeet > airportHeightFeet)
        return farRange;
    // Stands for "no park airport": far beyond the 37-nm limit, so the far range results.
    double d = 10000.0;
    if (nearestParkAirport) {
        constexpr double toRadians = 0.017453292519943295;
        const double lat1 = user.lat * toRadians;
        const double lat2 = nearestParkAirport->lat * toRadians;
        const double dLat = lat2 - lat1;
        const double dLon = (nearestParkAirport->lon - user.lon) * toRadians;
        const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
            + std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
        // Haversine distance in nautical miles; the factor is twice an earth radius on which one
        // minute of arc is one mile. The min keeps rounding from pushing the argument of asin
        // above 1, which would give NaN.
        d = 6875.493541569878 * std::asin(std::sqrt(std::min(1.0, h)));
    }
    if (d <= 5.0)
        return nearRange;
    if (d < 37.0) {
        // Rounded distance plus 3 joins both fixed ranges without a jump: 5.4 nm gives 8, 20.6
        // gives 24 (44448 m) and 36.9 gives 40.
        const auto nm = static_cast<std::int32_t>(std::lround(d)) + 3;
        return {nm, nm * 1852};
    }
    return farRange;
}

void gf_applyAutoRange()
{
    std::optional<LatLon> nearest;
    // The first entry is taken as the nearest without a search, so this relies on the order of
    // parkAirportList.
    if (!parkAirportList.empty())
        nearest = parkAirportList.front().position;
    const UserAircraftData user = userAircraft;
    const AutoRange range = gf_autoRangeFor(userOnGround.load(), user.altitude, AIRPORT_HEIGHT.value,
                                            LatLon{user.latitude, user.longitude}, nearest);
    const std::int32_t before = LATERAL_RANGE.value;
    const std::int32_t v = std::clamp(range.nm, LATERAL_RANGE.min, LATERAL_RANGE.max);
    lateralRangeNm = range.nm;
    LATERAL_RANGE.value = v;
    lateralRangeMetres = range.metres;
    // This runs every 30 s while the switch is on; the box is rewritten only when the number
    // differs.
    if (v != before)
        LATERAL_RANGE.showValue();
}

void mainLoop(std::stop_token stop)
{
    // lf_waitForRunThreads watches this count at the end of the program, so it must go down again
    // on every way out of the loop.
    ++runningThreads;
    gf_tickReaderLamps();
    gf_flushLog();
    secondsCount = 0;
    auto next = gf_runNow() + stepPeriod;
    bool finePeriod = false;
    try {
        lf_storeWeekTime();
        gf_setTrafficAccepted(true);
        if (CALLSIGN_2_OBJECTID.hwnd != nullptr)
            EnableWindow(CALLSIGN_2_OBJECTID.hwnd, TRUE);
        // The usual Windows timer tick is longer than a 10-ms step, so a finer one is requested.
        // finePeriod records that this was reached, since each timeBeginPeriod needs its matching
        // timeEndPeriod.
        timeBeginPeriod(1);
        finePeriod = true;
        for (;;) {
            if (!lf_loopStep())
                break;
            const auto now = gf_runNow();
            // The cast drops fractions, so less than a millisecond left means no sleep. After a
            // slow step next may already be past; following steps then run without sleeping until
            // the grid is caught up.
            if (std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() > 0)
                gf_runSleepUntil(next);
            // A step that did not take back secondTick (no flight, simulator
            // answering) restarts the grid from now.
            if (secondTick.load())
                next = gf_runNow() + stepPeriod;
            else
                next += stepPeriod;
            // Looks again after the sleep; a stop request through the token is noticed only here.
            if (gf_exitRequested() || stop.stop_requested())
                break;
        }
    } catch (...) {
        // An exception ends the loop for this run, but the timer period and the thread count below
        // are still put back.
        gf_reportException("mainLoop");
    }
    if (finePeriod)
        timeEndPeriod(1);
    --runningThreads;
}

} // namespace twk
