// Not built yet: commands send nothing and removals only mark the aircraft.
#include "traffic/manager.h"

namespace twk {

std::uint32_t callsignLookupObjectId = 0;

void AIAircraft::setThrottle(std::int32_t index) { throttleIndex = index; }
void AIAircraft::setFlaps(std::int32_t index) { flapsIndex = index; }
void AIAircraft::setGear(bool) {}
void AIAircraft::setSpoilers(bool) {}
void AIAircraft::setParkedCommands() {}
void gf_removeAIAircraft(AIAircraft& aircraft) { aircraft.state = AircraftState::removing; }
bool lf_dropQueuedStaticCreate(const std::string&) { return false; }
void gf_removeBlockedCallsign(const std::string&) {}

} // namespace twk
