/*
 * Forwards posted messages synchronously to one atomically held callback.
 */
#include "simlink/managermessage.h"

#include <atomic>

namespace twk {

namespace {
std::atomic<ManagerMessageSink> managerMessageSink{nullptr};
} // namespace

void gf_setManagerMessageSink(ManagerMessageSink sink)
{
    managerMessageSink.store(sink);
}

void gf_postManagerMessage(const ManagerMessage& message)
{
    // Loaded once, so the pointer tested is the pointer called.
    if (const ManagerMessageSink sink = managerMessageSink.load())
        sink(message);
}

} // namespace twk
