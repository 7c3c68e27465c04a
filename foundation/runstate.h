#pragma once
// The state of a run that every layer reads: why it ends, the flags every
// wait and loop of a run tests, the count of the program's running threads,
// the run's clock, the exit request and the report of exceptions that end a
// run's thread. The application shell owns the run itself (FinalExit) and
// registers how an accepted exit request is carried out.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <string_view>

namespace twk {

enum class ExitReason : int {
    NOT_YET_SET = 0,
    SIM_WAS_CLOSED = 1,
    RESTART = 2,
    RESTART_IPP = 3,
    USER_CLOSED_SIM = 4,
    SYSTEM_ERROR = 5,
};

extern std::atomic<ExitReason> exitReason;
// Set from the moment an exit request is accepted until FinalExit has
// finished a restart; every wait and loop of a run ends when it or
// userClosed is set, and gf_requestExit does nothing else then.
extern std::atomic<bool> exitInProgress;
extern std::atomic<bool> userClosed;
// Start-up, mainLoop, SimClient, both readers and FinalExit count
// themselves in here while they run.
extern std::atomic<int> runningThreads;

// The steady clock and the sleep of the run control, the main loop and the
// worker start. Tests replace both to run long waits without waiting.
struct RunClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};
extern RunClock runClock;
// Puts the real clock and sleep back.
void gf_resetRunClock();
// The real sleep: returns once the steady clock has reached `until`, never
// before. Windows sleeps in whole milliseconds and the Windows C library
// drops the part of a millisecond a wait asks for (a wait shorter than one
// returns at once), so there the wait is taken in whole milliseconds,
// rounded up: a loop that waits 1 ms at a time sleeps rather than spins.
void gf_systemSleepUntil(std::chrono::steady_clock::time_point until);
std::chrono::steady_clock::time_point gf_runNow();
void gf_runSleepUntil(std::chrono::steady_clock::time_point until);
void gf_runSleep(std::chrono::milliseconds duration);

// Ends or restarts the run; callable from any thread, returns at once. The
// application shell registers the handler that starts FinalExit; until one
// is registered a request only marks the run as ending with its reason.
void gf_requestExit(ExitReason reason, int delaySeconds);
using ExitRequestHandler = void (*)(ExitReason reason, int delaySeconds);
void gf_setExitRequestHandler(ExitRequestHandler handler);

// The text FinalExit logs for a reason; std::out_of_range for a value
// outside the enumeration.
std::string_view gf_exitReasonText(ExitReason reason);
bool gf_isRestart(ExitReason reason);

// Shows an exception that reached the top of a run's thread (place is the
// thread's name) and, for unexpected standard exceptions, ends the run with
// SYSTEM_ERROR. The first form is called inside a catch handler.
void gf_reportException(std::string_view place);
void gf_reportException(std::string_view place, std::exception_ptr error);

// True when a run's waits and loops must end.
inline bool gf_exitRequested()
{
    return exitInProgress.load() || userClosed.load();
}

} // namespace twk
