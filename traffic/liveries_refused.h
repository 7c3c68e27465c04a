#pragma once
// Liveries that the simulator refused to create. They are remembered for the
// whole process (restarts included) so that the matching never picks them
// again; too many refusals point to a broken livery installation and end
// the run. Main loop thread only.
#include "traffic/records.h"

#include <list>
#include <string>
#include <vector>

namespace twk {

inline constexpr std::size_t uncreatableLimit = 20;

// The distinct refused titles, in the order of their first refusal. They are
// copies: the livery database they were chosen from is built anew at every
// restart, and this list outlives it.
extern std::vector<std::string> uncreatableTitles;
// "type operator" per failure, newest first.
extern std::list<std::string> uncreatableLiveries;

// Tells the user, remembers the livery, and throws UserErrorException 81
// once 20 different titles have been refused. A title refused again (several
// aircraft were created with it before the first refusal came back) is not
// counted again: one bad livery alone never ends the run.
void gf_noteUncreatableLivery(const AircraftInfo& aircraft);

// The refused type/operator lines, sorted and without repeats, each with two
// leading blanks (the list itself is sorted and deduplicated in place).
std::vector<std::string> gf_listUncreatableLiveries();

} // namespace twk
