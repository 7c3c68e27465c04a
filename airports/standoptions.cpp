/*
 * Tests, compares and edits the occupancy options of one stand at a time, on data the caller
 * passes in. A new option is appended by gf_addOption, and the id it returns is what
 * gf_updateOption later needs to add further half-hours and a second callsign to that option. Both
 * pass callsigns through lf_optionCallsign before storing them. The window test and the matching
 * functions only read.
 */
#include "airports/standoptions.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/log.h"
#include "refdata/dbase.h"

namespace twk {

bool testRange(const StandOption& option, std::uint64_t window, std::int32_t& rest)
{
    const auto start = static_cast<std::int32_t>(static_cast<std::uint32_t>(window & 0xffffffffu));
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(window >> 32));
    rest = -1;
    // 64 bits keep the subtraction from overflowing. With start 3 and offset 5, low is -2: the
    // loop tests 3, 2, 1 and 0, and rest becomes 2 if none of them is held.
    const std::int64_t low = static_cast<std::int64_t>(start) - offset;
    try {
        // Counting down from start makes a start beyond 47 throw on the first test. A negative
        // start tests nothing.
        for (std::int64_t halfHour = start; halfHour >= std::max<std::int64_t>(0, low); --halfHour)
            if (option.hours.test(static_cast<std::size_t>(halfHour)))
                return true;
    } catch (const std::out_of_range& e) {
        gf_log(fmt::format("{}exception {} in testRange, start: {}, offset: {}", warningMarker, e.what(), start,
                           offset));
        return false;
    }
    if (low < 0)
        rest = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(offset) - start, 46));
    return false;
}

bool lf_isRealOptionFor(const StandOption& option, const std::string& callsign, const FlightIdent& aircraft)
{
    if (callsign.empty() || option.id == 0 || option.soft)
        return false;
    return option.csBefore == callsign || option.csAfter == callsign || gf_sameAirlineAndType(option, aircraft);
}

bool lf_findRealOption(const std::vector<StandOption>& options, const std::string& callsign,
                       const FlightIdent& aircraft)
{
    return std::any_of(options.begin(), options.end(), [&](const StandOption& option) {
        return lf_isRealOptionFor(option, callsign, aircraft);
    });
}

bool lf_learnedOptionMatch(const StandOption& option, const StandOption& candidate)
{
    // Ids and callsigns are not compared, so options of two different flights by the same aircraft
    // can match.
    return option.day == candidate.day && option.soft == candidate.soft
        && option.registration == candidate.registration && gf_sameAirlineAndType(option, candidate)
        && (option.hours & candidate.hours).any();
}

std::string lf_optionCallsign(std::string_view callsign)
{
    if (!callsign.empty() && callsign.back() == '_')
        callsign.remove_suffix(1);
    return std::string(callsign);
}

std::int32_t gf_addOption(Stand& stand, const FlightIdent& aircraft, bool soft, WeekTime when,
                          const std::string& callsign, const std::string& registration)
{
    std::string cs = lf_optionCallsign(callsign);
    HalfHourSet hours;
    hours.set(static_cast<std::size_t>(when.halfHour)); // throws beyond 47, before anything changes

    std::vector<StandOption>& options = stand.options;
    // The new id is counted from the last entry, so that entry must be in use. Ids 1, 2, 0, 0
    // shrink to 1, 2 and the new option gets 3; unused entries further in stay.
    while (!options.empty() && options.back().id == 0)
        options.pop_back();
    const std::int32_t id = options.empty() ? 1 : options.back().id + 1;

    StandOption option;
    if (const auto record = gf_findRegistration(registration)) {
        option.airline = record->opr.empty() ? record->airl : record->opr;
        option.type = record->type;
    } else {
        option.airline = aircraft.operatorCode;
        option.type = aircraft.type;
    }
    option.registration = registration;
    option.csBefore = std::move(cs);
    option.hours = hours;
    option.id = id;
    option.day = when.day;
    option.learned = true;
    option.soft = soft;
    options.push_back(std::move(option));
    return id;
}

bool gf_updateOption(Stand& stand, WeekTime when, std::int32_t optionId, const std::string& callsign)
{
    const std::string cs = lf_optionCallsign(callsign);
    // Unused entries have id 0, so asking for id 0 must find none.
    const auto option = std::find_if(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.id != 0 && o.id == optionId;
    });
    if (option == stand.options.end())
        return false;
    try {
        option->hours.set(static_cast<std::size_t>(when.halfHour));
    } catch (const std::out_of_range& e) {
        gf_logWarning(fmt::format("Update Option exception {} {}", when.text(), e.what()));
        return false;
    }
    // csBefore is filled once and then kept, while csAfter follows the latest other callsign:
    // after A1, B2 and C3 the pair is A1 and C3. An empty callsign changes neither.
    if (!cs.empty()) {
        if (option->csBefore.empty())
            option->csBefore = cs;
        else if (cs != option->csBefore && cs != option->csAfter)
            option->csAfter = cs;
    }
    return true;
}

} // namespace twk
