// Not built yet.
#include "traffic/live.h"

namespace twk {

bool LiveAircraft::extendStream() { return false; }
void LiveAircraft::synthesizeReport(std::int32_t) {}
void LiveAircraft::reachStand() {}
void LiveAircraft::appendStandTarget(const LatLon&, double) {}
void LiveAircraft::prepareRecreate() {}

} // namespace twk
