#pragma once
// Liveries that the simulator refused to create. They are remembered for the
// whole process (restarts included) so that the matching never picks them
// again; too many refusals point to a broken livery installation and end
// the run. Main loop thread only.
#include "traffic/records.h"

#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

inline constexpr std::size_t uncreatableLimit = 20;

// Refused titles in the order of the failures, duplicates kept.
extern std::vector<std::string_view> uncreatableTitles;
// "type operator" per failure, newest first.
extern std::list<std::string> uncreatableLiveries;

// Tells the user, remembers the livery, and throws UserErrorException 81
// once 20 refusals have been counted.
void gf_noteUncreatableLivery(const AircraftInfo& aircraft);

// The refused type/operator lines, sorted and without repeats, each with two
// leading blanks (the list itself is sorted and deduplicated in place).
std::vector<std::string> gf_listUncreatableLiveries();

} // namespace twk
