#pragma once
// The life of a run: why it ends, the flags every wait and loop of a run
// tests, the count of the program's running threads, and FinalExit, which
// ends a run and either ends the program or starts the next run.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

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
// A FinalExit thread has been started and has not finished yet.
extern std::atomic<bool> finalExitActive;
// An exit (not a restart) asked for while a restart was under way; it wins
// over the restart. NOT_YET_SET when none.
extern std::atomic<ExitReason> laterExitReason;

// Thread holders of the run. Storing a new thread into one that still holds
// a running thread first requests its stop and waits for it. mainLoopThread
// is detached right after its start; simClientThread keeps SimClient until
// the next run replaces it or the process ends.
extern std::jthread mainLoopThread;
extern std::jthread simClientThread;
// Held while simClientThread is stored or asked to stop. The worker start
// stores a SimClient only while no exit is requested, so FinalExit, which
// asks it to stop after the request, never misses one started beside it.
extern std::mutex simClientThreadMutex;

// The steady clock and the sleep of the run control, the main loop and the
// worker start. Tests replace both to run long waits without waiting.
struct RunClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};
extern RunClock runClock;
// Puts the real clock and sleep back.
void gf_resetRunClock();
std::chrono::steady_clock::time_point gf_runNow();
void gf_runSleepUntil(std::chrono::steady_clock::time_point until);
void gf_runSleep(std::chrono::milliseconds duration);

// Ends or restarts the run; callable from any thread, returns at once. The
// test of exitInProgress and the start of FinalExit are one step, so only
// one FinalExit runs at a time and a request during an exit is dropped.
void gf_requestExit(ExitReason reason, int delaySeconds);

// A request from outside to end the program (a termination signal, the end
// of the session): as the close box when no exit runs (USER_CLOSED_SIM).
// Unlike a click it is kept while a restart is under way, which then ends
// the program instead of starting the next run, as soon as its countdown
// stops. Callable from any thread, returns at once.
void gf_requestTermination();

// The text FinalExit logs for a reason; std::out_of_range for a value
// outside the enumeration.
std::string_view gf_exitReasonText(ExitReason reason);
bool gf_isRestart(ExitReason reason);

// The thread body that gf_requestExit starts (detached).
void FinalExit(int delaySeconds);
// The reset of a restart, after the threads of the run have ended.
void lf_resetForRestart(ExitReason reason);
// "Restarting after {} second{}" in the message line, once a second.
void lf_restartCountdown(int seconds);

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
