#pragma once
// What the rest of the program asks of the airports and the static parking:
// the airports list, the park airport's loading and choice, the stand search
// and learning for live aircraft, the static parking planner and its
// renewals. The park airport's state (its stands, the park airports list,
// the static parking plan) is the traffic manager's table, in
// traffic/parkstate.h; the live aircraft manager reaches the operations here
// through the parking services that the airports register.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "airports/airportlist.h"
#include "airports/lookup.h"
#include "foundation/geometry.h"
#include "foundation/timeutil.h"
#include "airports/parkairports.h"
#include "airports/learnedsave.h"
#include "airports/parkchoice.h"
#include "airports/parkload.h"
#include "traffic/parkstate.h"

namespace twk {

// --- Operations -------------------------------------------------------------

// The add-on airport scan; true when at least one airport file was made.
bool gf_scanAirports(bool useSimulatorFolders, std::vector<std::string>& folders);

void gf_lockParkingControls();
void gf_unlockParkingControls();
// The renewal of the static parking.
void gf_adjustStaticParking();
// Removes the static aircraft that the live aircraft stands for.
void gf_removeStaticCounterparts(LiveAircraft& aircraft);
// Plans the next static aircraft from the back of plannedStatics.
void gf_injectNextStatic();
// The first static parking calculation after the park airport was loaded.
void lf_firstStaticCalculation();

// The number of static aircraft in the simulator or being removed; with
// updateDisplay (and WEEK off) refreshes the shown average parked time.
int gf_countParkedStatic(bool updateDisplay);

// The nearest free stand that fits the aircraft within maxDistanceNm; the
// fallback widens the choice. standList.end() when none.
StandIterator gf_findStandForAircraft(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                      bool airlineFallback);
// Learns that the aircraft stands at that stand at that week time.
bool gf_addRealOption(int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget);
// Soft learning for an aircraft near the park airport that has no stand.
void gf_learnSoftOption(LiveAircraft& aircraft);
// Couples the aircraft to a learned callsign pair around this time.
void lf_searchForCoupledCsAroundThisTime(WeekTime now, LiveAircraft& aircraft);


} // namespace twk
