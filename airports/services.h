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
#include "airports/staticinjection.h"
#include "airports/staticplanner.h"
#include "traffic/parkstate.h"

namespace twk {

// --- Operations -------------------------------------------------------------

} // namespace twk
