// Not built yet: no record starts a live aircraft.
#include "traffic/manager.h"

namespace twk {

void LiveAircraft::assignLivery() {}
void lf_applyTrafficRecord(const TrafficRecord&) {}
void lf_newLiveFromRecord(TrafficRecord&) {}
bool gf_isOffAirportRecord(const TrafficRecord&) { return true; }
void lf_decideToShow(LiveAircraft&) {}
void lf_activateLive(LiveAircraft&) {}
void lf_removeGhostOf(const std::string&) {}
bool lf_liveCallsignExists(const std::string&) { return false; }

} // namespace twk
