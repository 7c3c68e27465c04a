#pragma once
// The life of a run: the thread holders of the run and FinalExit, which ends
// a run and either ends the program or starts the next run. The state every
// layer reads (why a run ends, its flags, its clock) is foundation/runstate.h.
#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/runstate.h"

namespace twk {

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

// Accepts an exit request and starts FinalExit: the test of exitInProgress
// and the start of FinalExit are one step, so only one FinalExit runs at a
// time and a request during an exit is dropped. Registered as the run's exit
// request handler at the process start.
void lf_acceptExitRequest(ExitReason reason, int delaySeconds);

// A request from outside to end the program (a termination signal, the end
// of the session): as the close box when no exit runs (USER_CLOSED_SIM).
// Unlike a click it is kept while a restart is under way, which then ends
// the program instead of starting the next run, as soon as its countdown
// stops. Callable from any thread, returns at once.
void gf_requestTermination();

// The thread body that the exit request starts (detached).
void FinalExit(int delaySeconds);
// The reset of a restart, after the threads of the run have ended.
void lf_resetForRestart(ExitReason reason);
// "Restarting after {} second{}" in the message line, once a second.
void lf_restartCountdown(int seconds);

} // namespace twk
