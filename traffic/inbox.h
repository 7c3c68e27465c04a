#pragma once
// The traffic manager's inbox: the messages the simulator link posts on its
// own thread (simlink/managermessage.h), kept until the manager empties the
// inbox on the main loop's thread.
#include <mutex>
#include <vector>

#include "simlink/managermessage.h"

namespace twk {

// Guards managerInbox (and the manager's post-create list). It may be held
// while simCommandMutex is taken, never the reverse.
extern std::mutex inboxMutex;
// Messages in arrival order, emptied by the manager's pump.
extern std::vector<ManagerMessage> managerInbox;

// Appends a copy under inboxMutex: the sink of the simulator link's messages.
void gf_appendToManagerInbox(const ManagerMessage& message);

} // namespace twk
