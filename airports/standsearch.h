#pragma once
// Stands for live aircraft at the park airport, and what the live aircraft
// teach that the stand data does not say yet: the nearest free stand that
// fits an aircraft on the ground (learning the size of one slightly too
// small right under it), a scored search for a free stand of an aircraft's
// kind for soft learning, the soft learning of aircraft that leave the
// stream near the airport without a stand, and the coupled callsign pair
// learned for an arriving aircraft. Also the lock of the parking controls,
// held while a static parking calculation and its aircraft's creation run.
//
// Main loop thread only; standList and its options are changed without a
// lock. staticParkingActive is atomic for the window's thread.
#include <cstdint>
#include <string>

#include "foundation/geometry.h"
#include "foundation/timeutil.h"
#include "traffic/live.h"
#include "traffic/parkstate.h"
#include "traffic/records.h"

namespace twk {

// Size tolerances of the search, in nautical miles.
inline constexpr double takenAnywayNm = 0.010799136069114472;   // 20 m
inline constexpr double airlineFallbackNm = 0.0458963282937365; // 85 m
inline constexpr double radiusMarginNm = 0.0005399568034557236; // 1 m
// Soft learning runs for aircraft this close to the park airport.
inline constexpr double softLearningRangeNm = 5.0;

// The nearest stand within maxDistanceNm that is not occupied and fits the
// aircraft, or lies within 20 m of it when too small; with airlineFallback
// and no such stand, the nearest fitting stand within 85 m that has a real
// option for the aircraft (its callsign, or its airline and type). Only
// helicopters get helipads, and helicopters only helipads. A too-small stand
// taken learns the aircraft's size as its radius. standList.end() when none.
StandIterator gf_findStandForAircraft(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                      bool airlineFallback);

// One candidate of the scored search: lower scores are better; matches is 1
// when the stand has a real option for the aircraft.
struct StandCandidate {
    std::string standId;
    std::int32_t score = 0;
    std::int32_t matches = 0;
};

// Whether no option in use of the stand holds now's weekday and half-hour.
bool lf_isFreeAt(const Stand& stand, WeekTime now);

// A free stand suitable for the aircraft's kind (helicopter, freighter,
// light or private aircraft on the ramp, airliner at a gate or on the ramp),
// found in passes from strict to relaxed; stands with a real option for the
// aircraft go first. With retryNextHalfHour at an airport of at most 10
// stands, a search that finds nothing runs once more for the next half-hour.
// standList.end() when none.
StandIterator lf_searchFreeStand(WeekTime now, const AircraftInfo& aircraft, bool retryNextHalfHour);

// Whether a stand has a real option in use for the registration on now's
// weekday at now's half-hour or the one before or after (within the day).
bool lf_hasRealOptionNow(WeekTime now, const std::string& registration);

// Soft learning for a live aircraft leaving the stream near the park airport
// without a stand: learned again where it was soft-learned before, or on a
// free stand of its kind, unless it was learned a moment ago or is known at
// a real stand now.
void gf_learnSoftOption(LiveAircraft& aircraft);

// Whether an option carries a coupled callsign pair of that aircraft: in
// use, of the day, sharing a half-hour with the window, of the airline, and
// one of its two callsigns is the callsign.
bool lf_matchCoupledOption(const StandOption& option, std::int32_t day, const HalfHourSet& window,
                           const std::string& airline, const std::string& callsign);
// Gives the aircraft the first coupled callsign pair learned for it within
// 10 half-hours of now (14 for a Heavy), so that a static aircraft standing
// for it under the other callsign can be recognised.
void lf_searchForCoupledCsAroundThisTime(WeekTime now, LiveAircraft& aircraft);

// The parking controls of the main window: locking sets staticParkingActive
// and disables them, unlocking clears it and enables them; both empty the
// message line and repaint the parking band.
void gf_lockParkingControls();
void gf_unlockParkingControls();

} // namespace twk
