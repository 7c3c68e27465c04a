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
#include "airports/standlearning.h"
#include "airports/standsearch.h"
#include "traffic/parkstate.h"

namespace twk {

// --- Operations -------------------------------------------------------------

// The add-on airport scan; true when at least one airport file was made.
bool gf_scanAirports(bool useSimulatorFolders, std::vector<std::string>& folders);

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



} // namespace twk
