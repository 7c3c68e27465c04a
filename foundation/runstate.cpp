/*
 * Carries the end of a run from the thread that asks for it to the code that performs it. A
 * request goes to the registered handler or, without one, is recorded in the shared exit flags. An
 * exception from the top of a thread becomes an error line and, for unexpected standard types,
 * such a request as well. The run's time and sleeps go through runClock, so replacing its two
 * functions redirects them together.
 */
#include "foundation/runstate.h"

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/messageline.h"

namespace twk {

std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> exitInProgress{false};
std::atomic<bool> userClosed{false};
std::atomic<int> runningThreads{0};

RunClock runClock;

namespace {

std::atomic<ExitRequestHandler> exitRequestHandler{nullptr};

// Its constructor fills runClock during static initialization; calling an empty std::function
// would throw. It must stay below runClock, because objects in one source file are constructed in
// the order of their definitions.
struct RunClockDefaults {
    RunClockDefaults() { gf_resetRunClock(); }
} runClockDefaults;

void lf_reportSystemError(std::string_view place, const char* what)
{
    gf_showError(fmt::format("{}: {}", place, what));
    gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
}

} // namespace

void gf_resetRunClock()
{
    runClock.now = [] { return std::chrono::steady_clock::now(); };
    runClock.sleepUntil = gf_systemSleepUntil;
}

void gf_systemSleepUntil(std::chrono::steady_clock::time_point until)
{
#ifdef _WIN32
    // The clock is read again after each sleep, so an early wake-up only leads to another round.
    // With 0.3 ms left the wait becomes 1 ms.
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(until - now));
#else
    std::this_thread::sleep_until(until);
#endif
}

std::chrono::steady_clock::time_point gf_runNow()
{
    return runClock.now();
}

void gf_runSleepUntil(std::chrono::steady_clock::time_point until)
{
    runClock.sleepUntil(until);
}

void gf_runSleep(std::chrono::milliseconds duration)
{
    // The deadline is built from runClock's own now, so a replaced clock and sleep share one time
    // scale.
    runClock.sleepUntil(runClock.now() + duration);
}

void gf_setExitRequestHandler(ExitRequestHandler handler)
{
    exitRequestHandler.store(handler);
}

void gf_requestExit(ExitReason reason, int delaySeconds)
{
    if (const ExitRequestHandler handler = exitRequestHandler.load()) {
        handler(reason, delaySeconds);
        return;
    }
    // No run control: the first request wins, as it would with one.
    bool expected = false;
    // The exchange succeeds for one caller only, so later requests leave the recorded reason
    // alone.
    if (exitInProgress.compare_exchange_strong(expected, true))
        exitReason = reason;
}

std::string_view gf_exitReasonText(ExitReason reason)
{
    switch (reason) {
    case ExitReason::NOT_YET_SET: return "NOT_YET_SET";
    case ExitReason::SIM_WAS_CLOSED: return "SIM WAS CLOSED";
    case ExitReason::RESTART: return "RESTART";
    case ExitReason::RESTART_IPP: return "RESTART_IPP";
    case ExitReason::USER_CLOSED_SIM: return "USER CLOSED SIM";
    case ExitReason::SYSTEM_ERROR: return "SYSTEM ERROR";
    }
    throw std::out_of_range(fmt::format("exit reason {}", static_cast<int>(reason)));
}

bool gf_isRestart(ExitReason reason)
{
    return reason == ExitReason::RESTART || reason == ExitReason::RESTART_IPP;
}

void gf_reportException(std::string_view place)
{
    // Outside a catch handler current_exception is null, and the other overload then returns
    // without reporting.
    gf_reportException(place, std::current_exception());
}

void gf_reportException(std::string_view place, std::exception_ptr error)
{
    if (!error)
        return;
    // The order of the handlers matters: fmt::format_error derives from std::runtime_error, so
    // placed below it a format error would end the run instead of only being shown.
    try {
        std::rethrow_exception(error);
    } catch (const UserErrorException& e) {
        gf_showError(e.what());
    } catch (const fmt::format_error& e) {
        gf_showError(std::string("std::format error: ") + e.what());
    } catch (const std::bad_alloc& e) {
        lf_reportSystemError(place, e.what());
    } catch (const std::out_of_range& e) {
        lf_reportSystemError(place, e.what());
    } catch (const std::runtime_error& e) {
        lf_reportSystemError(place, e.what());
    } catch (const std::exception& e) {
        lf_reportSystemError(place, e.what());
    } catch (...) {
        gf_showError("Unknown exception");
    }
    // The thread that failed ends here; its error reaches the disk at once.
    gf_flushLog();
}

} // namespace twk
