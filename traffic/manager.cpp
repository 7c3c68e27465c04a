// Not built yet: no live or static aircraft are ever made, so every walk of
// their tables finds nothing to do; the tick still drains what the traffic
// reader queues and keeps RealTraffic told of the user position.
#include "traffic/manager.h"

#include <mutex>

#include "simlink/userdata.h"
#include "traffic/parser.h"
#include "traffic/rtlink.h"

namespace twk {

std::vector<LiveAircraft> liveAircraft;
std::vector<AIAircraft> staticAircraft;
std::vector<std::uint32_t> activationList;
std::deque<CreateRequest> liveCreateQueue;
std::deque<CreateRequest> staticCreateQueue;
std::deque<std::uint32_t> removalQueue;
std::vector<std::string> ghostCallsigns;
std::set<std::string> noMatchSet;
std::deque<std::uint32_t> arrivalCheckList;
std::unordered_map<std::uint32_t, std::string_view> liveryByHexid;
std::vector<std::pair<std::uint32_t, std::uint32_t>> recentLearned;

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

void lf_advanceLiveAircraft() {}
void gf_startTrafficManager() {}
void gf_resetTrafficManager() {}
LiveAircraft* gf_findLiveByHexid(std::uint32_t) { return nullptr; }
LiveAircraft* gf_findLiveByObjectId(std::uint32_t) { return nullptr; }
bool gf_staticAircraftEmpty() { return true; }
std::size_t gf_noMatchCount() { return 0; }
void gf_clearNoMatches() {}
void gf_clearLiveryByHexid() {}
void gf_removeEveryLiveAircraft() {}
void gf_flushRemovalQueue() {}

} // namespace twk
