// Not built yet.
#include "traffic/manager.h"

namespace twk {

void LiveAircraft::startGroundSegment() {}
void LiveAircraft::groundSegment() {}
void LiveAircraft::planGroundSegment() {}
void LiveAircraft::setupCurve() {}
void LiveAircraft::checkSpeedChange() {}
void LiveAircraft::prepareTakeOff() {}
void LiveAircraft::startTakeOffRoll() {}
void LiveAircraft::rollOut() {}
void lf_insertMidpoint(LiveAircraft&) {}
void lf_startPushBack(LiveAircraft&) {}
void lf_startPullOut(LiveAircraft&) {}

} // namespace twk
