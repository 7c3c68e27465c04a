// Not built yet: reports are taken as they come.
#include "traffic/live.h"

namespace twk {

LiveAircraft::LiveAircraft(const PositionRecord& first, const AircraftInfo& info, double timestamp)
    : lastTimestamp(timestamp)
{
    static_cast<AircraftInfo&>(*this) = info;
    stream.push_back(first);
}

bool LiveAircraft::mergeIdentity(const TrafficRecord&) { return true; }
void LiveAircraft::fillRoute(const TrafficRecord&) {}
bool LiveAircraft::routeUnchanged(const TrafficRecord&) { return true; }
void LiveAircraft::acceptPosition(PositionRecord& report) { stream.push_back(report); }
bool LiveAircraft::checkStationary(PositionRecord&) { return true; }
bool LiveAircraft::checkStandZone(PositionRecord&) { return true; }
bool LiveAircraft::checkTurnBack(PositionRecord&) { return true; }
void LiveAircraft::leaveStand() {}

} // namespace twk
