// Collision avoidance with the user aircraft: a live aircraft that would fly
// into the user, or stand where the user rolls, is taken out of the
// simulator. The main loop runs the checks once a second.
#include <cmath>

#include "simlink/userdata.h"
#include "traffic/groundmove.h"
#include "traffic/manager.h"

namespace twk {

namespace {

// A live aircraft flying at the user: this near, this close in altitude,
// and the user this far either side of its line of flight.
constexpr double airRadiusNm = 4.0;
constexpr double airAltitudeFeet = 1000.0;
constexpr double airLateralFeet = 700.0;
// A live aircraft standing on the line of a user this low: this near and
// this far either side of the user's heading line.
constexpr double lowUserHeightFeet = 500.0;
constexpr double runwayLineNm = 1.0;
constexpr double runwayLineLateralFeet = 50.0;
// A target whose path the user lies near: within this distance, this
// altitude and this far either side of its path.
constexpr double pathRadiusNm = 6.0;
constexpr double pathAltitudeFeet = 3000.0;
constexpr double pathLateralFeet = 4000.0;

// The user position at which the static aircraft were last checked.
LatLon lastStaticCheckPosition;

// Feet between the line through `from` along `direction` (radians, both ways)
// and a point `distanceNm` away from it in bearing `bearing` (radians).
double lf_lateralFeet(double distanceNm, double bearing, double direction)
{
    return distanceNm * groundmath::feetPerNm * std::fabs(std::sin(bearing - direction));
}

bool lf_overlapsUser(const LatLon& userPosition, const LatLon& other, double otherHalfSpan)
{
    const double limit = (userHalfSpan.load() + otherHalfSpan) * 1.1;
    return gf_distanceNm(userPosition, other) <= limit;
}

} // namespace

bool gf_avoidUserCollisionAir(LiveAircraft& aircraft)
{
    if (aircraft.state != AircraftState::inSim)
        return false;
    const UserAircraftData& user = userAircraft;
    const LatLon userPosition = user.position();
    const double distance = gf_distanceNm(userPosition, aircraft.position);
    const double bearing = userPosition.bearingTo(aircraft.position);
    if (!aircraft.onGround) {
        if (distance <= airRadiusNm && std::fabs(aircraft.altitude - user.altitude) < airAltitudeFeet &&
            lf_lateralFeet(distance, bearing, aircraft.heading) <= airLateralFeet) {
            gf_removeAIAircraft(aircraft);
            return true;
        }
        return false;
    }
    if (user.altitudeAboveGround < lowUserHeightFeet && distance <= runwayLineNm &&
        lf_lateralFeet(distance, bearing, user.heading) <= runwayLineLateralFeet) {
        gf_removeAIAircraft(aircraft);
        return true;
    }
    return false;
}

void gf_avoidUserCollisionAirAll()
{
    for (LiveAircraft& aircraft : liveAircraft)
        if (gf_avoidUserCollisionAir(aircraft))
            return;
}

void gf_avoidUserCollisionGround()
{
    const LatLon userPosition = userAircraft.position();
    for (LiveAircraft& aircraft : liveAircraft) {
        if (aircraft.onGround && aircraft.state == AircraftState::inSim &&
            lf_overlapsUser(userPosition, aircraft.position, aircraft.halfSpan)) {
            gf_removeAIAircraft(aircraft);
            return;
        }
    }
    if (userPosition == lastStaticCheckPosition)
        return;
    lastStaticCheckPosition = userPosition;
    // Every static aircraft the user now overlaps goes: a static aircraft
    // does not move, so one that is left would stay inside the user's
    // aircraft until the user moves again.
    for (AIAircraft& parked : staticAircraft)
        if (parked.state == AircraftState::inSim &&
            lf_overlapsUser(userPosition, parked.standPosition, parked.halfSpan))
            gf_removeAIAircraft(parked);
}

void gf_resetUserCollisionChecks()
{
    lastStaticCheckPosition = {};
}

bool LiveAircraft::userNearPath() const
{
    if (stream.empty())
        return false;
    const PositionRecord& front = stream.front();
    const UserAircraftData& user = userAircraft;
    const LatLon userPosition = user.position();
    const double distance = gf_distanceNm(userPosition, front.latLon());
    if (distance > pathRadiusNm || std::fabs(front.altitude - user.altitude) >= pathAltitudeFeet)
        return false;
    return lf_lateralFeet(distance, userPosition.bearingTo(front.latLon()), targetHeading) <= pathLateralFeet;
}

} // namespace twk
