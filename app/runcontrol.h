#pragma once
// The life of a run: why it ends, the flags every wait and loop of a run
// tests, and the count of the program's running threads.
#include <atomic>
#include <exception>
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
// Set while FinalExit runs; every wait and loop of a run ends when it or
// userClosed is set, and gf_requestExit does nothing.
extern std::atomic<bool> exitInProgress;
extern std::atomic<bool> userClosed;
// Start-up, mainLoop, SimClient, both readers and FinalExit count
// themselves in here while they run.
extern std::atomic<int> runningThreads;

// Ends or restarts the run; callable from any thread, returns at once.
void gf_requestExit(ExitReason reason, int delaySeconds);

// Shows an exception that reached the top of a run's thread (place is the
// thread's name) and, for unexpected standard exceptions, ends the run.
void gf_reportException(std::string_view place, std::exception_ptr error);

// True when a run's waits and loops must end.
inline bool gf_exitRequested()
{
    return exitInProgress.load() || userClosed.load();
}

} // namespace twk
