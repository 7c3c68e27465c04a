#pragma once
// The SimClient thread: owner of the one SimConnect connection. It opens the
// connection, registers the program's definitions and events, then calls
// the dispatch every millisecond; every message from the simulator is
// handled on this thread.
//
// For the start-up and the main loop:
//   - start:  std::jthread(twk::SimClient) (it takes the stop token); stop
//             with request_stop() and join. At a stop the dispatch ends and
//             the thread returns; the connection is closed by the next
//             gf_resetSimLink (restart) or by the next SimClient before it
//             opens a new one.
//   - simRunning: the simulator reports the flight running.
//   - pacing of the once-a-second work: secondTick, set by each on-ground
//     answer; the main loop takes it back with a compare-exchange
//     true -> false (simlink/userdata.h).
//   - gf_resetSimLink(): the simulator link's part of the reset of a restart.
//
// Timing is injectable (simLinkHooks.now / sleepUntil), so is the loading of
// the SimConnect library (simLinkHooks.loadSimConnect), and one pass of the
// thread's loop is callable as SimClientSession::step, so tests drive the
// thread deterministically.
#include <SimConnect.h>
#include <simconnect_loader.h>

#include "foundation/runstate.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace twk {

// The connection handle; null while none is open. Opened and closed on the
// SimClient thread under simCommandMutex; other threads use it only while
// holding simCommandMutex.
extern HANDLE simConnectHandle;

// Every SimConnect call of the program goes through this table
// (simConnect().Open(...)). The SimClient thread fills it at its first
// connection attempt that finds the library, and it then stays for the
// process; until then every entry fails with E_FAIL. Any thread may call
// through it.
const simconnect::Functions& simConnect();
// Fills the table through simLinkHooks.loadSimConnect unless it is filled;
// the result says why not. The SimClient thread calls it at each connection
// attempt; so does a test that opens a connection without that thread.
simconnect::LoadResult gf_loadSimConnectLibrary();
// Back to the table of a process that has not loaded the library, so that
// the next attempt loads it again. For tests, with no thread calling
// through the table.
void gf_forgetSimConnectLibrary();

extern std::atomic<bool> simRunning;  // the simulator reports the flight running
extern std::atomic<float> frameRate;  // taken on every 30th frame event
extern std::atomic<int> requestErrorCount;
// Set by the third failed request: nothing more is sent, the frame flush
// only empties its queues. Cleared by the start of the workers.
extern std::atomic<bool> simConnectDisabled;

// The link writes the status band's simulator values into mainWindow
// (app/mainwindow.h): simConnected, simRunningShown, simStatusText,
// userTitleText, userStandText and userSpanKnown; each change is followed by
// simLinkHooks.repaintStatus().

// What the link calls outside itself: the run control, the message line,
// the status band and the clock. The defaults are the program's own; tests
// replace them to observe and to step time.
struct SimLinkHooks {
    std::function<void(ExitReason, int)> requestExit;
    std::function<void(const std::string&, bool)> showMessage; // text, logged
    std::function<void(const std::string&)> showError;
    std::function<void()> repaintStatus;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
    // Fills the table with the library's functions (simconnect::load).
    std::function<simconnect::LoadResult(simconnect::Functions&)> loadSimConnect;
};
extern SimLinkHooks simLinkHooks;
// Puts every hook back to the program's own function.
void gf_resetSimLinkHooks();

// The thread body.
void SimClient(std::stop_token stop);

// One SimClient run, one loop pass at a time.
class SimClientSession {
public:
    enum class Step {
        retryLater, // no library or the open failed: come back at wakeTime() (1 s later)
        dispatched, // one dispatch done: come back at wakeTime() (1 ms after it returned)
        ended,      // the loop is over; call finish()
    };

    Step step(const std::stop_token& stop);
    std::chrono::steady_clock::time_point wakeTime() const { return wake_; }
    // The thread's last step: the user's stand is refreshed.
    void finish();
    bool connected() const { return connected_; }

private:
    Step openStep(const std::stop_token& stop);
    bool libraryLoaded();
    Step dispatchStep(const std::stop_token& stop);
    void handleException(std::exception_ptr error);

    bool firstPass_ = true;
    bool connected_ = false;
    std::string loadProblem_; // the line last shown about the library, until it loads
    std::chrono::steady_clock::time_point wake_{};
};

void lf_registerSimDefinitions();
void CALLBACK lf_dispatchProc(SIMCONNECT_RECV* data, DWORD size, void* context);
// Throws UserErrorException 71 or 77 when the wrong simulator answered.
void lf_onOpen(const SIMCONNECT_RECV_OPEN& open);
// Closes the connection. With announce, and unless an exit is in progress,
// the run ends with SIM_WAS_CLOSED; without it the close is silent (a
// stale connection dropped before a new one opens).
void lf_closeSimConnect(bool announce = true);
void gf_noteRequestError();

// The simulator link's part of the reset of a restart: a connection still
// open is closed silently, the identification lists, queues and buffers are
// emptied, the counters and user data go back to their start values.
void gf_resetSimLink();

// The line that tells the user why the SimConnect library could not be
// loaded, which file and where, and what to do.
std::string gf_simConnectLoadProblem(const simconnect::LoadResult& result);

// The display name of the simulator that answered ("MSFS 2020"/"MSFS 2024")
// for an application name, after keeping only letters, digits and white
// space; empty for any other simulator.
std::string gf_simulatorDisplayName(std::string_view applicationName);

} // namespace twk
