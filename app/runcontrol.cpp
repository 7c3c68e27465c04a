// Run control: the exit request, FinalExit with the reset and countdown of a
// restart, and the report of exceptions that end a run's thread.
#include "app/runcontrol.h"

#include <windows.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/entry.h"
#include "app/mainloop.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "foundation/messageline.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "liveries/services.h"
#include "simlink/flightplan.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

namespace twk {

std::atomic<bool> finalExitActive{false};
std::atomic<ExitReason> laterExitReason{ExitReason::NOT_YET_SET};
// Set while a restart waits past its bounded wait for threads of the ended
// run; only then may an exit take over, so the user can always close.
std::atomic<bool> restartOverdue{false};

std::jthread mainLoopThread;
std::jthread simClientThread;
std::mutex simClientThreadMutex;

namespace {

using std::chrono::milliseconds;

constexpr int threadWaitSleeps = 61; // of 100 ms

// Makes the accepted request and the start of its FinalExit one step.
std::mutex requestMutex;
// The reason of the FinalExit that runs (under requestMutex).
ExitReason activeReason = ExitReason::NOT_YET_SET;

bool lf_isExitReason(ExitReason reason)
{
    return reason == ExitReason::SIM_WAS_CLOSED || reason == ExitReason::USER_CLOSED_SIM
        || reason == ExitReason::SYSTEM_ERROR;
}

// The part of FinalExit that depends on the reason: the error line stays
// readable for 5 s; closing the window marks the run as closed by the user.
void lf_holdForReason(ExitReason reason)
{
    if (reason == ExitReason::SYSTEM_ERROR) {
        gf_runSleep(milliseconds(5000));
    } else if (reason == ExitReason::USER_CLOSED_SIM) {
        gf_logLine(fmt::format("User closed {}", programName));
        userClosed = true;
    }
}

void lf_stopSimClient()
{
    std::lock_guard lock(simClientThreadMutex);
    if (simClientThread.joinable())
        simClientThread.request_stop();
}

// What only the end of the program does.
void lf_exitOnlyWork()
{
    BLOCK_CALLSIGN.value = std::string();
    BLOCK_CALLSIGN.save();
    gf_logMatchingSummary();
    gf_reportNoMatches();
}

// Waits for the other threads of the run in 100-ms steps, at most 6.1 s.
// Before a restart it goes on waiting, so a new run never overlaps a thread
// of the old one, unless an exit has taken over from the restart.
void lf_waitForThreads(bool restart)
{
    for (int sleeps = 0; runningThreads.load() > 1 && sleeps < threadWaitSleeps; ++sleeps)
        gf_runSleep(milliseconds(100));
    if (!restart || runningThreads.load() <= 1)
        return;
    gf_logLine(fmt::format("Restart waits for {} running thread(s) of the ended run", runningThreads.load() - 1));
    restartOverdue = true;
    while (runningThreads.load() > 1 && laterExitReason.load() == ExitReason::NOT_YET_SET)
        gf_runSleep(milliseconds(100));
    restartOverdue = false;
}

} // namespace

namespace {

// The accepted request and the start of its FinalExit (under requestMutex).
void lf_startFinalExit(ExitReason reason, int delaySeconds)
{
    exitInProgress = true;
    exitReason = reason;
    activeReason = reason;
    laterExitReason = ExitReason::NOT_YET_SET;
    finalExitActive = true;
    try {
        std::thread(FinalExit, delaySeconds).detach();
    } catch (const std::system_error& e) {
        finalExitActive = false;
        exitInProgress = false;
        gf_logWarning(fmt::format("FinalExit could not be started: {}", e.what()));
    }
}

} // namespace

void gf_requestTermination()
{
    std::lock_guard lock(requestMutex);
    if (exitInProgress.load()) {
        // A restart under way does not start its next run: the program ends
        // when the restart has stopped its countdown. An exit ends anyway.
        if (finalExitActive.load() && gf_isRestart(activeReason)) {
            ExitReason none = ExitReason::NOT_YET_SET;
            laterExitReason.compare_exchange_strong(none, ExitReason::USER_CLOSED_SIM);
        }
        return;
    }
    lf_startFinalExit(ExitReason::USER_CLOSED_SIM, 0);
}

void lf_acceptExitRequest(ExitReason reason, int delaySeconds)
{
    std::lock_guard lock(requestMutex);
    if (exitInProgress.load()) {
        // Requests during an exit or a restart are dropped (the close box
        // only shows its message). The one exception: a restart that is
        // still waiting for a thread of the ended run after its bounded
        // wait; an exit asked for then ends the program instead.
        if (finalExitActive.load() && restartOverdue.load() && gf_isRestart(activeReason) &&
            lf_isExitReason(reason)) {
            ExitReason none = ExitReason::NOT_YET_SET;
            laterExitReason.compare_exchange_strong(none, reason);
        }
        return;
    }
    lf_startFinalExit(reason, delaySeconds);
}

void lf_resetForRestart(ExitReason reason)
{
    gf_clearError();
    gf_resetReaders();
    // An airport scan that this restart stopped has to run again: the files
    // it generated are not all there.
    const bool airportScanToRepeat = airportScanStopped.exchange(false);
    if (reason != ExitReason::RESTART_IPP) {
        SCAN_LIVERIES.setChecked(false);
        SCAN_LIVERIES.save();
        if (!airportScanToRepeat) {
            SCAN_AIRPORTS.setChecked(false);
            SCAN_AIRPORTS.save();
        }
    }
    wndProcHwnd = nullptr;
    secondTick = false;
    readerFailed = false;
    userClosed = false;
    flightStopped = false;
    userAircraft = UserAircraftData{};
    rtProfessional = false;
    staticRenewalRequested = false;
    secondsCount = 0;
    staticRenewalPrepared = false;
    blockChanged = false;
    callsignLookupRequested = false;
    // The aircraft and park airports they were meant for are gone.
    navLightsRequested = false;
    autoRangeRequested = false;
    maxLiveRequested = false;
    userHalfSpan = 0.0;
    gf_setLateralRange(LATERAL_RANGE.value);
    userOnGroundKnown = false;
    gf_resetSimLink();
    gf_resetTrafficManager();
    mainWindow.resetRunValues();
    mainWindow.readerLamps.traffic = lampStopped;
    mainWindow.readerLamps.weather = lampStopped;
    mainWindow.invalidateStatus();
    exitReason = ExitReason::NOT_YET_SET;
}

void lf_restartCountdown(int seconds)
{
    if (seconds <= 0)
        return;
    gf_logLine(fmt::format("Restarting after {} seconds\n", seconds));
    for (int i = 0; i < 3; ++i)
        gf_logLine("\n");
    lf_logFlush("\n");
    for (int i = 0; i < seconds; ++i) {
        if (laterExitReason.load() != ExitReason::NOT_YET_SET || userClosed.load())
            break;
        const int left = seconds - i;
        gf_showMessage(fmt::format("Restarting after {} second{}", left, left == 1 ? "" : "s"), false);
        gf_runSleepUntil(gf_runNow() + milliseconds(1000));
    }
}

void FinalExit(int delaySeconds)
{
    ++runningThreads;
    const ExitReason reason = exitReason.load();
    bool restart = gf_isRestart(reason);
    bool failed = false;
    try {
        exitInProgress = true;
        lf_logFlush(fmt::format("Exiting: {}", gf_exitReasonText(reason)));
        if (reason == ExitReason::RESTART)
            gf_showMessage("Prepare for a restart ...", true);
        gf_stopReaders();
        gf_runSleep(milliseconds(500));
        {
            // mainLoop may still be in a step: the walks wait for its end,
            // and the loop makes no step after them.
            const auto tables = gf_lockManagerTables();
            gf_removeEveryLiveAircraft();
            gf_removeAllStaticAircraft();
            gf_flushRemovalQueue();
        }
        gf_runSleep(milliseconds(1000));
        gf_closeRealTrafficLink();
        lf_holdForReason(reason);
        lf_stopSimClient();
        {
            const auto tables = gf_lockManagerTables();
            gf_clearLiveryByHexid();
            gf_removeFlightPlanFolder();
            if (!restart)
                lf_exitOnlyWork();
            gf_unloadParkAirport();
        }
        lf_waitForThreads(restart);
        if (restart && laterExitReason.load() == ExitReason::NOT_YET_SET) {
            {
                const auto tables = gf_lockManagerTables();
                lf_resetForRestart(reason);
            }
            lf_restartCountdown(delaySeconds);
        }
    } catch (...) {
        failed = true;
        gf_reportException("FinalExit");
    }
    if (failed) {
        // Whatever failed, the program must still be able to end: it ends
        // now, as an exit does, after the threads had their time to stop.
        restart = false;
        try {
            lf_stopSimClient();
            lf_waitForThreads(false);
        } catch (...) {
            gf_logWarning("FinalExit: the threads of the run could not be waited for");
        }
    }
    // An exit asked for during the restart (up to this very moment) wins:
    // decided under the request lock, so none can slip in between.
    ExitReason later = ExitReason::NOT_YET_SET;
    {
        std::lock_guard lock(requestMutex);
        if (restart)
            later = laterExitReason.load();
        if (later != ExitReason::NOT_YET_SET)
            restart = false;
        if (restart) {
            finalExitActive = false;
            activeReason = ExitReason::NOT_YET_SET;
            exitInProgress = false;
        }
    }
    if (later != ExitReason::NOT_YET_SET) {
        try {
            exitReason = later;
            lf_logFlush(fmt::format("Exiting: {}", gf_exitReasonText(later)));
            lf_holdForReason(later);
            const auto tables = gf_lockManagerTables();
            lf_exitOnlyWork();
        } catch (...) {
            gf_reportException("FinalExit");
        }
    }
    if (!restart) {
        // An ending program keeps exitInProgress set, so nothing starts a
        // second FinalExit before the window has handled WM_APP+2.
        std::lock_guard lock(requestMutex);
        finalExitActive = false;
        activeReason = ExitReason::NOT_YET_SET;
    }
    if (const HWND hwnd = mainHwnd.load())
        PostMessageW(hwnd, restart ? WM_START_RUN : WM_END_PROGRAM, 0, 0);
    gf_flushLog();
    --runningThreads;
}

} // namespace twk
