// Not built yet: no aircraft takes a stand.
#include "traffic/manager.h"

namespace twk {

bool LiveAircraft::arriveAtStand(bool) { return false; }
void AIAircraft::learnStandCargo() {}
StandActivation lf_activateAtStand(LiveAircraft&) { return StandActivation::taxi; }
void lf_makePlaceForLive(const LiveAircraft&, const Stand&) {}

} // namespace twk
