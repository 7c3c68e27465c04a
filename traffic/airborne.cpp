// Not built yet.
#include "traffic/live.h"

namespace twk {

void LiveAircraft::airborneSegment() {}
void LiveAircraft::flyOverGroundReports() {}
bool LiveAircraft::skipToAirborne(int) { return false; }
double LiveAircraft::descentRate() const { return 0.0; }
void LiveAircraft::setBankStep(double, std::int32_t) {}
void LiveAircraft::departureSchedule() {}
void LiveAircraft::approachSchedule() {}

} // namespace twk
