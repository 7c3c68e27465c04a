#pragma once
// The small operations on stands and their occupancy options that loading,
// learning, the stand search and the static planner share: the half-hour
// window test, the option matching rules, and adding to and updating a
// learned option. The records themselves (Stand, StandOption, LearnedSlot)
// are the live aircraft manager's, in traffic/parkstate.h, as is the search
// by id (gf_findStandById). Everything here runs on the caller's thread and
// keeps no state.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/timeutil.h"
#include "traffic/parkstate.h"
#include "traffic/records.h"

namespace twk {

// --- airline and type -----------------------------------------------------

// Records that begin with an airline and a type: options, liveries.
template <class Record>
concept AirlineTypeRecord = requires(const Record& r) {
    { r.airline } -> std::convertible_to<std::string_view>;
    { r.type } -> std::convertible_to<std::string_view>;
};

inline std::string_view lf_airlineOf(const FlightIdent& ident) { return ident.operatorCode; }
inline std::string_view lf_typeOf(const FlightIdent& ident) { return ident.type; }
template <AirlineTypeRecord Record>
std::string_view lf_airlineOf(const Record& record) { return record.airline; }
template <AirlineTypeRecord Record>
std::string_view lf_typeOf(const Record& record) { return record.type; }

// Equal airline and type, byte for byte; an aircraft's airline is its
// operator code.
template <class A, class B>
bool gf_sameAirlineAndType(const A& a, const B& b)
{
    return lf_airlineOf(a) == lf_airlineOf(b) && lf_typeOf(a) == lf_typeOf(b);
}

// --- half-hour window -------------------------------------------------------

// A start half-hour and how far to look back from it, as testRange takes
// them: the look-back in the high 32 bits, the start in the low.
inline constexpr std::uint64_t gf_halfHourWindow(std::int32_t start, std::int32_t offset)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(offset)) << 32)
        | static_cast<std::uint32_t>(start);
}

// Whether the option holds one of the half-hours start, start - 1, ... down
// to start - offset (not below 0). When the window runs past midnight
// without a hit, rest is the look-back left for the previous day (at most
// 46), else -1. A half-hour beyond 47 is logged and gives false.
bool testRange(const StandOption& option, std::uint64_t window, std::int32_t& rest);

// --- matching -------------------------------------------------------------

// A real option in use (id != 0, not soft) of that aircraft: by either
// callsign half, or by its operator code and type. An empty callsign never
// matches.
bool lf_isRealOptionFor(const StandOption& option, const std::string& callsign, const FlightIdent& aircraft);
bool lf_findRealOption(const std::vector<StandOption>& options, const std::string& callsign,
                       const FlightIdent& aircraft);

// The same learned option: equal day, soft flag, registration, airline and
// type, and at least one common half-hour.
bool lf_learnedOptionMatch(const StandOption& option, const StandOption& candidate);

// --- learning -------------------------------------------------------------

// The callsign as options keep it: one trailing '_' removed.
std::string lf_optionCallsign(std::string_view callsign);

// Appends a learned option for the aircraft at when's half-hour and returns
// its id (after the last option in use; unused options at the end are
// dropped first). Airline and type come from the registration table when it
// knows the registration, else from the aircraft. A half-hour beyond 47
// throws std::out_of_range before anything changes.
std::int32_t gf_addOption(Stand& stand, const FlightIdent& aircraft, bool soft, WeekTime when,
                          const std::string& callsign, const std::string& registration);

// Sets when's half-hour in the option with that id and keeps a callsign it
// did not know as its coupled callsign. False when no option in use has the
// id, or the half-hour is beyond 47 (logged).
bool gf_updateOption(Stand& stand, WeekTime when, std::int32_t optionId, const std::string& callsign);

} // namespace twk
