#pragma once
// The choice of a livery title for an AI aircraft: a ladder of lookups in
// the livery database, from the aircraft's own registration to any livery of
// a similar type, climbed as far as MATCHING_DEPTH allows. Main loop only.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "traffic/parkstate.h"
#include "traffic/records.h"

namespace twk {

// Titles given to live aircraft per ladder step 1..6 since the process
// started; the exit steps read them on their own thread.
extern std::array<std::atomic<std::int32_t>, 6> matchesAtStep;

// Gives a live aircraft (without a title) its title, or leaves it empty.
void gf_matchLivery(AircraftInfo& info);
// Gives a static aircraft about to be parked at the stand its title; true
// when it has one.
bool gf_matchStaticLivery(AircraftInfo& info, const Stand& stand);
// The matching summary block of Log.txt.
void gf_logMatchingSummary();

// The lookups of the ladder: true when the record has a title afterwards.
bool lf_matchRegcode(AircraftInfo& info);
bool lf_matchAirlineType(AircraftInfo& info, const std::string& airline, const std::string& type);
bool lf_matchType(AircraftInfo& info, const std::string& type);
// A candidate that is not a special livery, or an empty title.
void lf_pickTitle(AircraftInfo& info, const std::vector<std::string_view>& candidates);

} // namespace twk
