// The start of a run's workers, in their fixed order.
#include "app/workers.h"

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/mainloop.h"
#include "app/mainwindow.h"
#include "foundation/messageline.h"
#include "app/runcontrol.h"
#include "app/startup.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/timeutil.h"
#include "simlink/flightplan.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

namespace twk {

namespace {

using std::chrono::milliseconds;

constexpr int firstTrafficPolls = 150; // of 100 ms: 15 s

// Falls back when the variable is unset, empty, not entirely a number or outside 0 to 65535.
// "5000" is taken; "5000x" and "70000" are not. 0 is accepted as a port.
int lf_portFromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    int port = 0;
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, port);
    if (error != std::errc() || rest != end || port < 0 || port > 65535)
        return fallback;
    return port;
}

// Sleeps in slices so that a requested exit ends the wait within one slice.
// False when the exit came.
bool lf_sleepUnlessExit(milliseconds duration)
{
    const auto until = gf_runNow() + duration;
    while (gf_runNow() < until) {
        if (gf_exitRequested())
            return false;
        // The smaller of the two times keeps the last slice from running past the end: with 30 ms
        // left it sleeps 30 ms, not 100.
        gf_runSleepUntil(std::min(until, gf_runNow() + milliseconds(100)));
    }
    // Asked once more, because the exit may have come during the last slice.
    return !gf_exitRequested();
}

// One request makes SimConnect report every second. A failure is logged and noted but not raised,
// so the caller goes on to its wait, which an exit request can still end.
void lf_askOnGroundEverySecond()
{
    std::lock_guard lock(simCommandMutex);
    const HRESULT result = simConnect().RequestDataOnSimObject(simConnectHandle, REQ_USER_ON_GROUND, DEF_ON_GROUND,
                                                               SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SECOND,
                                                               SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT, 0, 0, 0);
    if (FAILED(result)) {
        gf_logWarning("SimConnect request ac gnd/air fails");
        gf_noteRequestError();
    }
}

bool lf_userPositionKnown()
{
    return gf_isPositionKnown(userAircraft.latitude, userAircraft.longitude);
}

} // namespace

// A valid TWK_WEATHER_PORT wins over weatherPort.
int gf_weatherReaderPort()
{
    return lf_portFromEnvironment("TWK_WEATHER_PORT", weatherPort.load());
}

int gf_trafficReaderPort()
{
    return lf_portFromEnvironment("TWK_TRAFFIC_PORT", trafficPort.load());
}

// Waits in three stages: for the simulator to run, for the ground state and position, and for the
// position again after the model request. No stage has a time limit; only success or an exit
// request ends it. SimClient has to be started beforehand, as lf_startWorkers does.
bool lf_waitForUserAircraft()
{
    while (!simRunning.load()) {
        gf_runSleep(milliseconds(100));
        if (gf_exitRequested())
            break;
    }
    if (gf_exitRequested())
        return false;

    lf_askOnGroundEverySecond();

    for (;;) {
        // Both are needed: the ground state is asked for once above, while the position is asked
        // for again on each pass.
        if (userOnGroundKnown.load() && lf_userPositionKnown())
            break;
        userAircraft = gf_requestUserAircraftData();
        gf_runSleep(milliseconds(500));
        if (gf_exitRequested())
            break;
    }
    if (gf_exitRequested())
        return false;

    gf_requestUserAircraftModel();
    while (!lf_userPositionKnown()) {
        userAircraft = gf_requestUserAircraftData();
        gf_runSleep(milliseconds(200));
        if (gf_exitRequested())
            break;
    }
    return !gf_exitRequested();
}

// Runs on the start-up thread and starts the workers one after another. After each long wait it
// tests for an exit and returns, so that no further worker starts once the run is ending.
// Returning early undoes nothing here.
void lf_startWorkers()
{
    if (const HWND hwnd = mainHwnd.load())
        SetWindowPos(hwnd, ALWAYS_ON_TOP.value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    try {
        // Done before SimClient starts, while it cannot be using the queues yet.
        gf_reserveSimLinkQueues(256);
        simConnectDisabled = false;
        gf_startTrafficManager();
        // A file-system error goes to the handler below and ends the run; a
        // path that exists but is no folder leaves every plan unwritten.
        if (!gf_createFlightPlanFolder())
            gf_logWarning(fmt::format("flight-plan folder \"{}\" cannot be used", flightPlanFolder.string()));
        mainWindow.rtLinkUp = false;
        mainWindow.invalidateStatus();
        mainWindow.simConnected = false;
        mainWindow.invalidateStatus();

        {
            std::lock_guard lock(simClientThreadMutex);
            if (gf_exitRequested())
                return;
            simClientThread = std::jthread(SimClient);
        }

        if (!lf_waitForUserAircraft())
            return;

        gf_readParkAirports(false);
        if (REREAD_BUTTON.hwnd != nullptr)
            EnableWindow(REREAD_BUTTON.hwnd, TRUE);
        gf_flushLog();

        // Only a RealTraffic found on this PC is listened for. Otherwise, and with AEROWINX, the
        // link is marked as up without waiting for anything.
        if (rtLocal.load() && !AEROWINX.value) {
            gf_listenForRealTraffic(PORT_NUMBER.value.get());
        } else {
            mainWindow.rtLinkUp = true;
            mainWindow.invalidateStatus();
        }
        // The range is now set automatically, so its box is locked against typing;
        // lf_checkDataAndVersions had enabled it.
        if (AUTO_RANGE.value) {
            gf_applyAutoRange();
            if (LATERAL_RANGE.hwnd != nullptr)
                EnableWindow(LATERAL_RANGE.hwnd, FALSE);
        }
        if (gf_exitRequested())
            return;

        mainWindow.rtStartPending = false;
        mainWindow.invalidateStatus();
        gf_flushLog();

        if (AEROWINX.value) {
            rtProfessional = false;
        } else {
            gf_connectRealTraffic();
            if (rtProfessional.load()) {
                // The simulator time is only tracked while the professional
                // level is known, which it is only from this handshake on:
                // take it from the latest user data so that the first time
                // RealTraffic gets is not lost.
                if (simUnixTime.load() == 0) {
                    const UserAircraftData user = gf_userAircraftSnapshot();
                    // A year of 0 means that no user data has arrived yet; simUnixTime then stays
                    // 0.
                    if (user.zuluYear > 0)
                        simUnixTime = gf_zuluToUnixTime(user.zuluYear, user.zuluDayOfYear, user.zuluTime);
                }
                gf_sendSimTime(simUnixTime.load());
            }
        }
        if (gf_exitRequested())
            return;

        // Switched off before TrafficReader starts, so that a value left by the previous run of a
        // restart does not apply to it.
        gf_setTrafficAccepted(false);
        std::thread(WeatherReader, gf_weatherReaderPort()).detach();
        // TrafficReader starts two seconds after WeatherReader, or not at all when an exit is
        // requested in between.
        if (!lf_sleepUnlessExit(milliseconds(2000)))
            return;
        std::thread(TrafficReader, gf_trafficReaderPort()).detach();

        gf_sendUserPosition();
        trafficReceiver.referencePoint = LatLon{userAircraft.latitude, userAircraft.longitude};

        if (readerFailed.load()) {
            gf_showError("Reader error");
            gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
            // The run ends: mainLoop must not start beside FinalExit.
            return;
        }

        int polls = 0;
        // The cast drops the fraction, so a timestamp below 1 still counts as no traffic.
        while (static_cast<std::int64_t>(latestTrafficTimestamp.load()) == 0 && polls < firstTrafficPolls) {
            gf_runSleep(milliseconds(100));
            ++polls;
            if (gf_exitRequested())
                return;
        }
        // Lack of traffic is only logged; the run goes on and mainLoop starts all the same.
        if (static_cast<std::int64_t>(latestTrafficTimestamp.load()) == 0)
            gf_logLine("No traffic in this region?");

        // Taken again because the waits above can last long, and the value from
        // lf_checkDataAndVersions may be out of date.
        nowWeekTime = gf_weekTime().packed();
        gf_controlParkAirport(true);
        gf_flushLog();

        if (gf_exitRequested())
            return;
        mainLoopThread = std::jthread(mainLoop);
        // A detached holder is no longer joinable, so storing the next run's thread into it
        // neither requests a stop nor waits.
        mainLoopThread.detach();
    } catch (const std::exception& e) {
        // Standard exceptions end the run as a system error without delay, after an open
        // RealTraffic link has been closed. Anything else passes on to the catch in
        // lf_startUpTRWK.
        gf_showMessage(e.what(), true);
        if (rtConnected.load()) {
            gf_closeRealTrafficLink();
            mainWindow.rtLinkUp = false;
            mainWindow.invalidateStatus();
        }
        gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
    }
}

} // namespace twk
