#pragma once
// Static aircraft from the plan, and their renewal. The injection creates
// the planner's aircraft one at a time at their stands; the renewal, every
// 20 minutes, keeps, replaces or removes the static aircraft already parked
// and plans new ones; and a static aircraft goes when its live counterpart
// has arrived on the ground. Main loop thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/timeutil.h"
#include "traffic/live.h"
#include "traffic/parkstate.h"
#include "traffic/records.h"

namespace twk {

// One static aircraft a renewal keeps at its stand.
struct ParkedStatic {
    std::string callsign; // in the simulator, with its "*"
    std::string csBefore; // the callsign halves of the option it came from
    std::string csAfter;
    std::string registration;
    std::string airline;
    std::string type;
    WeekTime parkedSince{};
    std::int32_t standNumber = 0;
    bool renew = false; // its learned stay ends now: created again under its departure callsign
};

// The working lists of one renewal (staticRemovals is the traffic manager's).
extern std::vector<ParkedStatic> parkedStatics;

// The serial of static ids and generated callsigns: 1..9999, and round
// again. It never hands out an id a static aircraft still has.
extern std::uint32_t staticSerial;
inline constexpr std::uint32_t staticSerialLimit = 10000;
std::uint32_t lf_nextStaticSerial();

// The callsign a static aircraft shows for one callsign half: without its
// trailing "_", ending in "*" (a text left empty becomes "*").
std::string lf_staticCallsignOf(std::string_view half);
// Whether a non-empty callsign half gives exactly that static callsign.
bool lf_callsignHalfNames(const std::string& half, const std::string& staticCallsign);
// The arrival half while the aircraft stays into the next half-hour, else
// the departure half, as a static callsign.
std::string lf_writeStaticCallsign(const PlannedStatic& planned);

// Creates the last entry of plannedStatics: called by the traffic tick's
// creation slot (every 0.5 s) while no live creation waits.
void gf_injectNextStatic();

// The renewal, in the second of its two passes.
void gf_adjustStaticParking();
// The keep, replace or remove decision for every static aircraft in the
// simulator, then the order by age and the renewal marks.
void lf_evaluateParkedStatics(WeekTime now);
void lf_evaluateParkedStatic(WeekTime now, const AIAircraft& aircraft);
// A planned aircraft on the neighbouring stand adjacentNumber against the
// parked one; true when one was there and decided.
bool lf_keepOrReplace(WeekTime now, const AIAircraft& aircraft, std::int32_t adjacentNumber);
void lf_keepParked(const AIAircraft& aircraft);
// Whether the aircraft's learned occupancy of that stand covers now, looking
// back as far as the last fit searches reached.
bool lf_stillFitsStand(WeekTime now, std::int32_t standNumber, const AIAircraft& aircraft);
// The option that decides the renewal mark of a parked static; nullptr when none.
const StandOption* lf_matchParkedOption(const Stand& stand, const ParkedStatic& parked, WeekTime now);
// Plans the aircraft whose stay ends again under their departure callsign.
void lf_replanFlagged(WeekTime now);

// Removes the static aircraft that this live aircraft, on the ground, stands for.
void gf_removeStaticCounterparts(LiveAircraft& aircraft);

} // namespace twk
