#pragma once
// Made-up soft options for an airport where little occupancy is known: with
// PARK_FAKE on, every stand gets at most one option for the current
// half-hour, for an aircraft that suits it (an airliner typical of the
// airport's region at a gate, a freighter at a cargo stand, a private
// aircraft on the ramp, a helicopter on a helipad), so that the planner's
// soft pass has something plausible to park. They are never saved: they are
// not learned, and the save of a handmade file, which keeps every other
// option, leaves them out by their registration.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/timeutil.h"
#include "traffic/parkstate.h"

namespace twk {

struct FakeCandidate {
    std::string_view airline;
    std::string_view type;
};

// The candidates of a gate at an airport whose ICAO code begins so; an
// empty list for a letter without its own table.
std::span<const FakeCandidate> gf_fakeGateCandidates(char firstLetter);

// What one pass over the stands shares.
struct FakeOptionContext {
    std::int32_t day = 0;   // the current weekday
    HalfHourSet hours;      // the current half-hour alone
    std::int32_t next = 1;  // running number of REGFAKE{n} and FAKE{n}
    std::string code;       // the park airport's ICAO code
};

// Whether the option is one of these (its registration is REGFAKE{n}),
// whoever made it: also one that an earlier save kept.
bool gf_isFakeOption(const StandOption& option);

// One fake option for each stand of standList (or of `stands`) that some
// candidate fits.
void lf_addFakeOptions(const std::string& code);
void lf_addFakeOptions(const std::string& code, std::vector<Stand>& stands);
// One stand: appends a fake option and counts the number on, or leaves the
// stand alone when no candidate fits it.
void lf_addFakeOption(FakeOptionContext& context, Stand& stand);

} // namespace twk
