// Not built yet.
#include "traffic/manager.h"

namespace twk {

void liveAIAdded(LiveAircraft&, const ManagerMessage&) {}
void lf_setAIFlightPlan(LiveAircraft&) {}
void lf_landed(LiveAircraft&) {}

} // namespace twk
