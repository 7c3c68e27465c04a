// Not built yet: nothing is ever in the way.
#include "traffic/manager.h"

namespace twk {

bool LiveAircraft::userNearPath() const { return false; }
bool gf_avoidUserCollisionAir(LiveAircraft&) { return false; }
void gf_avoidUserCollisionGround() {}
void gf_avoidUserCollisionAirAll() {}

} // namespace twk
