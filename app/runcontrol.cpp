// Run control. gf_requestExit records the reason and marks the exit as in
// progress; the full FinalExit sequence replaces this body.
#include "app/runcontrol.h"

#include "foundation/log.h"

namespace twk {

std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> exitInProgress{false};
std::atomic<bool> userClosed{false};
std::atomic<int> runningThreads{0};

void gf_requestExit(ExitReason reason, int /*delaySeconds*/)
{
    if (exitInProgress.load())
        return;
    exitReason = reason;
    exitInProgress = true;
}

void gf_reportException(std::string_view place, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        gf_logWarning(std::string(place) + ": " + e.what());
    } catch (...) {
        gf_logWarning("Unknown exception");
    }
}

} // namespace twk
