// The least behaviour of the live aircraft manager before it exists. No live
// or static aircraft are ever made here, so every walk of their tables finds
// nothing to do; the tick still drains what the traffic reader queues and
// keeps RealTraffic told of the user position.
#include "traffic/seams.h"

#include <mutex>

#include "simlink/userdata.h"
#include "traffic/inbox.h"
#include "traffic/parser.h"
#include "traffic/rtlink.h"

namespace twk {

void gf_pumpManagerInbox()
{
    std::lock_guard lock(inboxMutex);
    managerInbox.clear();
}

void gf_trafficTick()
{
    const std::int32_t t = tickCount.load();
    gf_pumpManagerInbox();
    {
        std::lock_guard lock(trafficMutex);
        for (int taken = 0; taken < 2 && !trafficQueue.empty(); ++taken)
            trafficQueue.pop_front();
    }
    if (t % 100 == 0) {
        gf_sendUserPosition();
        userAircraft = gf_requestUserAircraftData();
    }
    tickCount.store(t + 1);
}

void gf_startTrafficManager() {}
void gf_resetTrafficManager() {}
void gf_checkArrivalCounterpart() {}
void gf_removeAllStaticAircraft() {}
void gf_lookUpCallsignObjectId() {}
void gf_reportNoMatches() {}
void gf_clearReservedStand() {}
void gf_avoidUserCollisionGround() {}
void gf_avoidUserCollisionAirAll() {}
void gf_avoidLiveParkedCollisions() {}
void gf_removeBlockedCallsign(const std::string&) {}
void gf_removeStaticCounterpartsOfAll() {}
bool gf_staticAircraftEmpty() { return true; }
std::size_t gf_noMatchCount() { return 0; }
void gf_clearNoMatches() {}
void gf_clearLiveryByHexid() {}
void gf_removeEveryLiveAircraft() {}
void gf_flushRemovalQueue() {}

} // namespace twk
