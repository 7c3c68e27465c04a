// Not built yet: an aircraft holds its place.
#include "traffic/manager.h"

namespace twk {

void LiveAircraft::scheduleAirborne() {}
void LiveAircraft::setNextDueTick(std::int32_t) {}
double LiveAircraft::segmentSpeed() const { return 0.0; }
double LiveAircraft::turnAhead() const { return 0.0; }
void LiveAircraft::relaxWindows() {}
void lf_advanceAlongStream(LiveAircraft&) {}
void lf_startSegment(LiveAircraft&) {}
bool lf_allAirborneAhead(const LiveAircraft&) { return false; }
bool lf_fastEnoughAhead(const LiveAircraft&) { return false; }

} // namespace twk
