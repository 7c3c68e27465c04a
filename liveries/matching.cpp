// The livery matching ladder and its daily summary.
#include "liveries/matching.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/strings.h"
#include "liveries/database.h"
#include "liveries/regcodes.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"
#include "traffic/liveries_refused.h"

namespace twk {

std::array<std::atomic<std::int32_t>, 6> matchesAtStep{};

namespace {

// The code under which the scan files house liveries, as lf_procesIvaoSection does; step 4 looks
// them up by it.
const std::string genericAirline = "ZZZ";
const std::string privateAirline = "PVT";

bool lf_isSpecial(std::string_view title)
{
    return std::find(specialTitles.begin(), specialTitles.end(), title) != specialTitles.end();
}

bool lf_isRefused(std::string_view title)
{
    return std::find(uncreatableTitles.begin(), uncreatableTitles.end(), title) != uncreatableTitles.end();
}

// Light aircraft, business jets and helicopters may fall back on any livery
// of their type or of a similar installed type.
bool lf_mayTakeAnyAirline(AircraftCategory category)
{
    return category == AircraftCategory::Light || category == AircraftCategory::Buzjets
        || category == AircraftCategory::Rotorcraft;
}

// Uses find, so a lookup never adds an entry to the map. A list holding nothing but special titles
// leaves the title empty and counts as a miss, which lets the ladder go on.
bool lf_lookUp(AircraftInfo& info, const AirlineTypeTitles& map, const std::string& airline, const std::string& type)
{
    const auto byAirline = map.find(airline);
    if (byAirline == map.end())
        return false;
    const auto titles = byAirline->second.find(type);
    if (titles == byAirline->second.end())
        return false;
    lf_pickTitle(info, titles->second);
    return !info.liveryTitle.empty();
}

// Whether a live or a static aircraft is matched: they differ in a few rungs.
enum class Matched { live, parked };

// Climbs the ladder while the title is empty; the step that gave the title,
// 0 when none did.
int lf_climbLadder(AircraftInfo& info, Matched who, const Stand* stand)
{
    // Read once, so a change of the setting cannot take effect halfway up.
    const int depth = MATCHING_DEPTH.value.load();
    // Tried at any depth and before the stand sets the cargo flag, since a registration binds its
    // title whatever the kind of livery.
    if (lf_matchRegcode(info))
        return 1;
    // The stand is read for parked aircraft only; gf_matchLivery passes a null pointer.
    if (who == Matched::parked)
        info.cargo = stand->cargo; // the stand decides what kind of livery it takes
    if (depth < 2)
        return 0;

    const std::string& airline = info.operatorCode;
    const std::string& type = info.type;
    // Private aircraft try the generic livery ahead of their own code, so they can report step 4
    // even at depth 2.
    if (airline == privateAirline && lf_matchAirlineType(info, genericAirline, type))
        return 4;
    // A live aircraft without an airline has none to look up; a static one
    // looks up the empty airline all the same.
    const bool withAirline = who == Matched::parked || !airline.empty();
    const bool registrationOperator = !gf_operatorOfRegistration(info.registration).empty();
    // Stays empty without a registration operator; the lookups that use it are guarded by the same
    // flag.
    const std::string registrationAirline =
        registrationOperator ? gf_airlineOfRegistration(info.registration) : std::string();
    if (withAirline) {
        if (lf_matchAirlineType(info, airline, type))
            return 2;
        if (registrationOperator && lf_matchAirlineType(info, registrationAirline, type))
            return 2;
    }
    if (depth >= 3 && withAirline) {
        // All substitute types are tried with the aircraft's own airline before any is tried with
        // the airline of its registration.
        for (const std::string& substitute : gf_substituteTypes(airline, type))
            if (lf_matchAirlineType(info, airline, substitute))
                return 3;
        if (registrationOperator)
            for (const std::string& substitute : gf_substituteTypes(airline, type))
                if (lf_matchAirlineType(info, registrationAirline, substitute))
                    return 3;
    }
    // Depth 4 opens the generic livery to all categories; at depth 3 only those of
    // lf_mayTakeAnyAirline reach it, further down.
    if (depth == 4 && lf_matchAirlineType(info, genericAirline, type))
        return 4;
    if (depth >= 3 && lf_mayTakeAnyAirline(info.category)) {
        // Private aircraft are left out because the same lookup has already failed for them above.
        if (airline != privateAirline && lf_matchAirlineType(info, genericAirline, type))
            return 4;
        if (lf_matchType(info, type))
            return 5;
        for (const std::string& similar : gf_similarInstalledTypes(type))
            if (lf_matchType(info, similar))
                return 6;
    }
    return 0;
}

// The step is a character: a digit for a rung of the ladder, or 's' for a title that a static
// aircraft brought along.
void lf_logMatch(const AircraftInfo& info, char step)
{
    if (LOG.value.load())
        gf_log(fmt::format("          {} ={}= {}", info.summaryText(), step, info.liveryTitle));
}

} // namespace

// Draws at random up to five times and builds a filtered list only if each draw hit a special
// title. With half of a long list special, that happens about once in 32 calls. The title is a
// view, so the text behind the candidates must outlive the record.
void lf_pickTitle(AircraftInfo& info, const std::vector<std::string_view>& candidates)
{
    const std::size_t n = candidates.size();
    if (n == 0) {
        info.liveryTitle = {};
        return;
    }
    for (int tries = 0; tries < 5; ++tries) {
        const std::string_view title = candidates[gf_randomIndex(n)];
        if (!lf_isSpecial(title)) {
            info.liveryTitle = title;
            return;
        }
    }
    std::vector<std::string_view> ordinary;
    for (const std::string_view title : candidates)
        if (!lf_isSpecial(title))
            ordinary.push_back(title);
    // With no ordinary candidate the title ends up empty, which the callers take as no match.
    info.liveryTitle = ordinary.empty() ? std::string_view() : ordinary[gf_randomIndex(ordinary.size())];
}

// Special titles are not filtered out here, so a registration can still bring its own special
// livery, which lf_pickTitle never hands out.
bool lf_matchRegcode(AircraftInfo& info)
{
    if (info.registration.empty())
        return false;
    const auto found = regcodeTitles.find(info.registration);
    if (found != regcodeTitles.end())
        info.liveryTitle = found->second;
    return !info.liveryTitle.empty();
}

// A cargo aircraft falls back on the passenger table when the cargo table has nothing; a passenger
// aircraft is never given a title from the cargo table.
bool lf_matchAirlineType(AircraftInfo& info, const std::string& airline, const std::string& type)
{
    if (info.cargo && lf_lookUp(info, airlineTypeTitles[cargoIndex], airline, type))
        return true;
    return lf_lookUp(info, airlineTypeTitles[paxIndex], airline, type);
}

// Unlike lf_matchAirlineType this looks in one table only: a cargo aircraft gets no passenger
// livery here.
bool lf_matchType(AircraftInfo& info, const std::string& type)
{
    const TypeTitles& map = typeTitles[info.cargo ? cargoIndex : paxIndex];
    const auto titles = map.find(type);
    if (titles != map.end())
        lf_pickTitle(info, titles->second);
    return !info.liveryTitle.empty();
}

void gf_matchLivery(AircraftInfo& info)
{
    const int step = lf_climbLadder(info, Matched::live, nullptr);
    if (info.liveryTitle.empty())
        return;
    // A refused title ends the matching; the rungs below the one that gave it are not tried.
    if (lf_isRefused(info.liveryTitle)) {
        info.liveryTitle = {};
        return;
    }
    // Step 0 comes with an empty title and has returned above, so the index runs from 0 to 5.
    matchesAtStep[static_cast<std::size_t>(step - 1)].fetch_add(1);
    lf_logMatch(info, static_cast<char>('0' + step));
    info.reverseThrust = info.liveryTitle.find("FSLTL_") != std::string_view::npos;
}

bool gf_matchStaticLivery(AircraftInfo& info, const Stand& stand)
{
    // A title the simulator refused once fails again: it is never handed
    // out, also not when the aircraft brings it along.
    if (!info.liveryTitle.empty() && lf_isRefused(info.liveryTitle))
        info.liveryTitle = {};
    if (!info.liveryTitle.empty()) {
        lf_logMatch(info, 's');
        return true;
    }
    // Reached only with an empty title, which the ladder needs: its lookups judge success by the
    // title being filled.
    const int step = lf_climbLadder(info, Matched::parked, &stand);
    if (info.liveryTitle.empty()) {
        if (LOG.value.load())
            gf_log(fmt::format("{:8}: {} no livery match ...", stand.id, info.identText()));
        return false;
    }
    if (lf_isRefused(info.liveryTitle)) {
        info.liveryTitle = {};
        return false;
    }
    // Static aircraft are logged but not added to matchesAtStep, whose summary is for live
    // traffic.
    lf_logMatch(info, static_cast<char>('0' + step));
    return true;
}

void gf_logMatchingSummary()
{
    std::vector<std::string> lines;
    lines.reserve(256);
    lines.push_back(gf_banner(64, 0, true, false, "live traffic livery matching summary"));
    lines.emplace_back("Matches at step: ");
    // Index 0 holds step 1, hence the step + 1 in the printed line.
    for (std::size_t step = 0; step < matchesAtStep.size(); ++step)
        lines.push_back(fmt::format("  {}: {}", step + 1, matchesAtStep[step].load()));
    // The heading appears only when there is something to list below it.
    if (!uncreatableLiveries.empty()) {
        lines.push_back(fmt::format("\nCould not be created by {}:", "MSFS"));
        for (std::string& line : gf_listUncreatableLiveries())
            lines.push_back(std::move(line));
    }
    lines.push_back(gf_banner(64, 36, false, true, ""));
    for (const std::string& line : lines)
        gf_log(line);
}

} // namespace twk
