// Not built yet: no live aircraft parks and no static aircraft exists.
#include "traffic/manager.h"

namespace twk {

bool LiveAircraft::avoidCollisionWith(const AIAircraft&) { return false; }
bool LiveArrivalProbe::matches(const AIAircraft&) const { return false; }
void gf_checkArrivalCounterpart() {}
bool gf_dropQueuedLiveCreate(const std::string&) { return false; }
void gf_removeAllStaticAircraft() {}
void gf_clearReservedStand() {}
int gf_countLiveParked(bool) { return 0; }
void gf_collectLiveStayers() {}
void lf_enforceMaxPark(int) {}
void gf_removeLiveParked(int) {}
bool gf_removeFarthestLive(double) { return false; }
void gf_applyMaxLive() {}
void gf_lookUpCallsignObjectId() {}
void gf_reportNoMatches() {}
void gf_avoidLiveParkedCollisions() {}
void gf_removeStaticCounterpartsOfAll() {}

} // namespace twk
