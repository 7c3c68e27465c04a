/*
 * Collects messages for the manager in arrival order, appending under a shared mutex.
 */
#include "traffic/inbox.h"

namespace twk {

std::mutex inboxMutex;
std::vector<ManagerMessage> managerInbox;

void gf_appendToManagerInbox(const ManagerMessage& message)
{
    std::lock_guard lock(inboxMutex);
    managerInbox.push_back(message);
}

} // namespace twk
