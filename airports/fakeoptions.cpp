/*
 * Gives stands a made-up option for the current half-hour. A pass reads the clock once, then for
 * each stand gathers the candidates that suit its kind and size, draws one at random and appends
 * it as a soft, unlearned option. The day, half-hour, airport code and running number are shared
 * through one context, so the whole pass agrees on the time and its numbers don't repeat. The
 * registration built here is also what the recognition test looks for, so the two must change
 * together.
 */
#include "airports/fakeoptions.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "foundation/random.h"
#include "refdata/dbase.h"

namespace twk {

namespace {

// A pair may stand twice in a table, which doubles its chance.
constexpr std::array<FakeCandidate, 10> northAmerica = {{{"UAL", "B77W"},
                                                         {"DAL", "B739"},
                                                         {"JBU", "BCS3"},
                                                         {"FFT", "A320"},
                                                         {"UAL", "B78X"},
                                                         {"UAL", "B738"},
                                                         {"AAL", "B738"},
                                                         {"SKW", "E75L"},
                                                         {"SWA", "B737"},
                                                         {"FFT", "A320"}}};
constexpr std::array<FakeCandidate, 4> canada = {{{"ACA", "B789"}, {"ACA", "B38M"}, {"ROU", "A321"}, {"JZA", "CRJ9"}}};
constexpr std::array<FakeCandidate, 7> europe = {{{"KLM", "B77W"},
                                                  {"SAS", "A320"},
                                                  {"EZY", "A320"},
                                                  {"RYR", "B738"},
                                                  {"DLH", "A320"},
                                                  {"KLM", "B738"},
                                                  {"BAW", "A21N"}}};
constexpr std::array<FakeCandidate, 3> china = {{{"CSA", "A320"}, {"CES", "A333"}, {"CES", "A321"}}};
constexpr std::array<FakeCandidate, 3> japan = {{{"ANA", "A20N"}, {"JAL", "A35K"}, {"JAL", "B738"}}};
// Stands in where the airport's first letter has no table. It is offered without a size test,
// unlike the entries of the regional tables.
constexpr FakeCandidate anyGate = {"ZZZ", "B738"};

constexpr std::array<FakeCandidate, 5> cargoStands = {
    {{"FDX", "C208"}, {"FDX", "B752"}, {"FDX", "B763"}, {"UPS", "A306"}, {"DHK", "B763"}}};
constexpr std::array<std::string_view, 19> rampTypes = {"C172", "C206", "P28A", "PC12", "C550", "TBM9", "LJ25",
                                                        "GLF6", "FA6X", "FA8X", "GLF4", "GLF5", "LJ60", "DHC7",
                                                        "DH8A", "DH8C", "E550", "CL30", "GA6C"};
constexpr FakeCandidate helipad = {"PVT", "EC35"};
constexpr std::string_view privateOwner = "PVT";
constexpr std::string_view fakeRegistration = "REGFAKE";

bool lf_typeFits(const Stand& stand, std::string_view type) { return stand.fits(gf_halfSpanNm(std::string(type))); }

// Keeps table order and repeated pairs, so a pair listed twice still has two entries to be drawn
// from after the filtering.
void lf_addFitting(std::span<const FakeCandidate> table, const Stand& stand, std::vector<FakeCandidate>& into)
{
    for (const FakeCandidate& candidate : table)
        if (lf_typeFits(stand, candidate.type))
            into.push_back(candidate);
}

// The flags are tested in the order heli, cargo, ramp, so a stand with both heli and cargo set
// counts as a helipad. The result is empty when the size test rejects every candidate, and the
// caller must check for that before drawing.
std::vector<FakeCandidate> lf_candidatesFor(const Stand& stand, const std::string& code)
{
    std::vector<FakeCandidate> candidates;
    if (stand.heli) {
        candidates.push_back(helipad);
    } else if (stand.cargo) {
        lf_addFitting(cargoStands, stand, candidates);
    } else if (!stand.ramp) {
        // front() needs a non-empty string; '\0' matches no case and so leads to the fallback.
        const auto table = gf_fakeGateCandidates(code.empty() ? '\0' : code.front());
        // This asks whether the region has a table, not whether anything fits: a gate too small
        // for its whole regional table gets no candidate.
        if (table.empty())
            candidates.push_back(anyGate);
        else
            lf_addFitting(table, stand, candidates);
    } else {
        for (const std::string_view type : rampTypes)
            if (lf_typeFits(stand, type))
                candidates.push_back({privateOwner, type});
    }
    return candidates;
}

} // namespace

// The spans view constants with static lifetime, so callers may keep them.
std::span<const FakeCandidate> gf_fakeGateCandidates(char firstLetter)
{
    switch (firstLetter) {
    case 'K':
        return northAmerica;
    case 'C':
        return canada;
    case 'E':
        return europe;
    case 'Z':
        return china;
    case 'R':
        return japan;
    default:
        return {};
    }
}

bool gf_isFakeOption(const StandOption& option)
{
    const std::string_view registration = option.registration;
    // A bare prefix is refused here because all_of is true for an empty range. REGFAKE12 passes;
    // REGFAKE and REGFAKE12A don't.
    if (!registration.starts_with(fakeRegistration) || registration.size() == fakeRegistration.size())
        return false;
    const std::string_view number = registration.substr(fakeRegistration.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void lf_addFakeOption(FakeOptionContext& context, Stand& stand)
{
    const std::vector<FakeCandidate> candidates = lf_candidatesFor(stand, context.code);
    if (candidates.empty())
        return;
    const FakeCandidate& pick = candidates[gf_randomIndex(candidates.size())];
    StandOption option;
    option.airline = pick.airline;
    option.type = pick.type;
    option.registration = fmt::format("{}{}", fakeRegistration, context.next);
    option.csBefore = fmt::format("FAKE{}", context.next);
    option.hours = context.hours;
    // Continues from the last option's id, not from the count: after a last id of 7 comes 8, even
    // if fewer options remain.
    option.id = stand.options.empty() ? 1 : stand.options.back().id + 1;
    option.day = context.day;
    option.learned = false;
    option.soft = true;
    stand.options.push_back(std::move(option));
    // Reached only when an option was added, so skipped stands leave no gap: if the first and
    // third stands fit, they get REGFAKE1 and REGFAKE2.
    ++context.next;
}

void lf_addFakeOptions(const std::string& code) { lf_addFakeOptions(code, standList); }

// Numbering starts again at 1 with each call, and options already on the stands are left in place.
void lf_addFakeOptions(const std::string& code, std::vector<Stand>& stands)
{
    const WeekTime now = gf_weekTime();
    FakeOptionContext context;
    context.day = now.day;
    context.hours.set(static_cast<std::size_t>(now.halfHour));
    context.code = code;
    for (Stand& stand : stands)
        lf_addFakeOption(context, stand);
}

} // namespace twk
