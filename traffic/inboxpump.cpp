// Not built yet: the pump only empties the inbox.
#include <mutex>

#include "traffic/inbox.h"
#include "traffic/manager.h"

namespace twk {

std::vector<ManagerMessage> postCreateList;

void gf_pumpManagerInbox()
{
    std::lock_guard lock(inboxMutex);
    managerInbox.clear();
}

void lf_handleManagerMessage(const ManagerMessage&) {}
void lf_objectRemoved(std::uint32_t) {}
void lf_postCreateStep(ManagerMessage&) {}
bool lf_finishStaticCreate(ManagerMessage&, AIAircraft&) { return false; }
void lf_collectParkedTimes(std::vector<ParkedTime>&) {}

} // namespace twk
