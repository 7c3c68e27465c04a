/*
 * Picks stands for live aircraft in two ways: by distance, for an aircraft that is already
 * standing somewhere, and by score, for one that needs a plausible free stand. The scored search
 * filters standList in passes, gathers candidates from the first pass that finds any, and sorts
 * them. Soft learning uses that search when the aircraft has no earlier soft-learned stand to
 * return to. The functions share standList and its options, and the distance search can also
 * enlarge a stand's radius. The coupled callsign lookup and the parking control lock work
 * independently of both searches.
 */
#include "airports/standsearch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "airports/standlearning.h"
#include "airports/standoptions.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/random.h"
#include "foundation/status.h"
#include "traffic/manager.h"

namespace twk {

namespace {

// Start value of both running minima in gf_findStandForAircraft, so a stand this far away or
// farther is not chosen, whatever maximum the caller gives.
constexpr double noDistanceNm = 900.0;
// Size steps of the scores (14 m, or 21 m above a half span of about 17.8 m)
// and the width by which an aircraft may exceed a stand (1.8 m).
constexpr double stepBoundaryNm = 0.009611230689557531;
constexpr double smallStepNm = 0.00755939524838013;
constexpr double largeStepNm = 0.011339092872570195;
constexpr double tooWideNm = 0.0009719222462203025;

bool lf_inUse(const StandOption& option)
{
    return option.id != 0;
}

// The aircraft is more than 1.8 m wider than the stand allows.
bool lf_tooSmallFor(const Stand& stand, double halfSpan)
{
    // Asked only after a too-small stand has been taken, to decide whether its radius must grow. A
    // smaller excess leaves the stored size as it is.
    return halfSpan - stand.radius > tooWideNm;
}

bool lf_isRotorcraft(const AircraftInfo& aircraft)
{
    return aircraft.category == AircraftCategory::Rotorcraft;
}

// --- scored search ---------------------------------------------------------------

enum class StandKind { helipads, ramps, cargoNoHeli, allButHeli, gates, rampsOnly };

// A stand can carry several flags and so belong to several kinds. One with both ramp and heli set
// counts as a helipad and under ramps, but not under rampsOnly.
bool lf_isOfKind(const Stand& stand, StandKind kind)
{
    switch (kind) {
    case StandKind::helipads:
        return stand.heli;
    case StandKind::ramps:
        return stand.ramp;
    case StandKind::cargoNoHeli:
        return stand.cargo && !stand.heli;
    case StandKind::allButHeli:
        return !stand.heli;
    case StandKind::gates:
        return !stand.ramp && !stand.cargo && !stand.heli;
    case StandKind::rampsOnly:
        return stand.ramp && !stand.cargo && !stand.heli;
    }
    return false;
}

// One round of the scored search: which stands it looks at, which tests they must pass and how
// they are scored. Relaxing a search means adding a later pass with fewer tests.
struct SearchPass {
    StandKind kind;
    bool sizeTest; // the aircraft fits
    bool freeNow;  // no option holds now
    bool stepScore; // else the absolute score
};

// A score that never beats the running best for a span that is no number.
std::int32_t lf_roundedScore(double value)
{
    // Converting a double that is not finite or is too large to an int is undefined, so such
    // values are caught first. The maximum returned loses against the starting best of 100 in
    // lf_collect.
    if (!std::isfinite(value) || std::abs(value) > 1.0e6)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::round(value));
}

std::int32_t lf_scoreOf(const Stand& stand, double halfSpan, bool stepScore)
{
    if (stepScore) {
        // Counts how many size steps the stand is wider than the aircraft. A half span of 0.010 on
        // a radius of 0.030 uses the large step: 0.020 / 0.01134 is 1.76, which rounds to 2.
        const double step = halfSpan <= stepBoundaryNm ? smallStepNm : largeStepNm;
        return lf_roundedScore((stand.radius - halfSpan) / step);
    }
    // In nautical miles, as the stored sizes are: every stand under half a
    // mile scores 0.
    return lf_roundedScore(std::abs(halfSpan - stand.radius));
}

void lf_collect(const SearchPass& pass, WeekTime now, const AircraftInfo& aircraft,
                std::vector<StandCandidate>& candidates)
{
    // A stand is added only if it is no worse than the last one added in both score and match, and
    // scores above 100 never enter. Stands with score/match 3/0, 1/0, 2/1 and 1/1 add the first,
    // second and fourth; the third matches, but its score is worse than 1. The list can therefore
    // still hold weaker early entries, which the sort in lf_searchFreeStand puts behind.
    std::int32_t bestScore = 100;
    std::int32_t bestMatch = 0;
    for (const Stand& stand : standList) {
        if (!lf_isOfKind(stand, pass.kind))
            continue;
        if (pass.sizeTest && !stand.fits(aircraft.halfSpan))
            continue;
        if (pass.freeNow && !lf_isFreeAt(stand, now))
            continue;
        const std::int32_t score = lf_scoreOf(stand, aircraft.halfSpan, pass.stepScore);
        const std::int32_t matches =
            !aircraft.callsign.empty() && lf_findRealOption(stand.options, aircraft.callsign, aircraft) ? 1 : 0;
        if (score <= bestScore && matches >= bestMatch) {
            candidates.push_back({stand.id, score, matches});
            bestScore = score;
            bestMatch = matches;
        }
    }
}

// Runs the passes in order while none has found a candidate.
void lf_runPasses(std::initializer_list<SearchPass> passes, WeekTime now, const AircraftInfo& aircraft,
                  std::vector<StandCandidate>& candidates)
{
    for (const SearchPass& pass : passes) {
        // Stopping at the first pass with a result also keeps the two score scales apart, since
        // the candidates of one list then share one formula.
        if (!candidates.empty())
            return;
        lf_collect(pass, now, aircraft, candidates);
    }
}

void lf_runKindPasses(StandKind kind, WeekTime now, const AircraftInfo& aircraft,
                      std::vector<StandCandidate>& candidates)
{
    // The second pass gives up the size test but still wants a stand that is free now.
    lf_runPasses({{kind, true, true, true}, {kind, false, true, false}}, now, aircraft, candidates);
}

std::vector<StandCandidate> lf_candidates(WeekTime now, const AircraftInfo& aircraft)
{
    std::vector<StandCandidate> candidates;
    if (lf_isRotorcraft(aircraft)) {
        // Helicopters relax the other way round: the later passes keep the size test and give up
        // the free test, so the stand found may have an option that holds now.
        lf_runPasses({{StandKind::helipads, true, true, true},
                      {StandKind::ramps, true, true, true},
                      {StandKind::helipads, true, false, false},
                      {StandKind::ramps, true, false, false}},
                     now, aircraft, candidates);
    } else if (aircraft.cargo) {
        // Both cargo passes run before any other stand is tried, so a cargo stand that is too
        // small is preferred to a fitting stand without the cargo flag.
        lf_runPasses({{StandKind::cargoNoHeli, true, true, true},
                      {StandKind::cargoNoHeli, false, true, false},
                      {StandKind::allButHeli, true, true, true},
                      {StandKind::allButHeli, false, true, false}},
                     now, aircraft, candidates);
    } else if (aircraft.category == AircraftCategory::Light || aircraft.category == AircraftCategory::Buzjets
               || aircraft.operatorCode == "PVT") {
        lf_runKindPasses(StandKind::rampsOnly, now, aircraft, candidates);
    } else {
        // Airliners: mostly at a gate, always so in North America. The draw
        // is made whether RANDOM is on or not.
        const bool gatesFirst = parkAirportCode.starts_with('K') || randomEngine() % 100 >= 10;
        // The draw applies to airport codes not starting with K: remainders 10 to 99 put gates
        // first and 0 to 9 the ramp, about one aircraft in ten. The other kind is still tried when
        // the first gives nothing.
        const StandKind first = gatesFirst ? StandKind::gates : StandKind::rampsOnly;
        const StandKind second = gatesFirst ? StandKind::rampsOnly : StandKind::gates;
        lf_runKindPasses(first, now, aircraft, candidates);
        if (candidates.empty())
            lf_runKindPasses(second, now, aircraft, candidates);
    }
    return candidates;
}

void lf_logOn(const std::string& text)
{
    if (LOG.value)
        gf_log(text);
}

void lf_enableControl(HWND control, bool enable)
{
    if (control)
        EnableWindow(control, enable ? TRUE : FALSE);
}

// Locking and unlocking share this list, so a control added here is both disabled and enabled
// again.
void lf_enableParkingControls(bool enable)
{
    lf_enableControl(parking_percentage.hwnd, enable);
    lf_enableControl(INITIAL_LOAD_ONLY.hwnd, enable);
    lf_enableControl(PARK_FAKE.hwnd, enable);
    lf_enableControl(PARK_SOFT.hwnd, enable);
    lf_enableControl(MAX_FIT_FL.hwnd, enable);
    lf_enableControl(WEEK.hwnd, enable);
    lf_enableControl(FLUSH_STATIC_BUTTON.hwnd, enable);
    lf_enableControl(REREAD_BUTTON.hwnd, enable);
}

} // namespace

// --- nearest stand -------------------------------------------------------------

StandIterator gf_findStandForAircraft(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                      bool airlineFallback)
{
    double bestDistance = noDistanceNm;
    double fallbackDistance = noDistanceNm;
    StandIterator best = standList.end();
    StandIterator fallback = standList.end();
    StandIterator takenAnyway = standList.end();
    // Cleared once a stand within maxDistanceNm is taken. A fallback noted before that does no
    // harm, because best is preferred to it at the end.
    bool fallbackOn = airlineFallback;
    for (auto stand = standList.begin(); stand != standList.end(); ++stand) {
        if (stand->occupied)
            continue;
        const double d = gf_distanceNm(position, stand->position());
        if (d <= maxDistanceNm && d < bestDistance) {
            if (stand->fits(aircraft.halfSpan)) {
                best = stand;
            } else if (d <= takenAnywayNm) {
                // The stand is remembered separately because only a too-small one may have its
                // radius changed. If a nearer stand that fits turns up later, best moves on and
                // this one stays as it was.
                best = stand;
                takenAnyway = stand;
            } else {
                // Leaving bestDistance alone keeps a too-small stand from hiding a fitting one
                // farther away.
                continue;
            }
            bestDistance = d;
            fallbackOn = false;
        } else if (fallbackOn && d <= airlineFallbackNm && d < fallbackDistance && stand->fits(aircraft.halfSpan)
                   && !aircraft.callsign.empty() && lf_findRealOption(stand->options, aircraft.callsign, aircraft)) {
            fallback = stand;
            fallbackDistance = d;
        }
    }
    StandIterator answer = best != standList.end() ? best : fallback;
    // The kind is tested on the winner alone: when the nearest stand is of the wrong kind, the
    // aircraft gets none rather than the next nearest.
    if (answer != standList.end() && answer->heli != lf_isRotorcraft(aircraft))
        return standList.end();
    // The aircraft stands on it, so the stand is at least that wide. A stand
    // taken that is larger than the aircraft needs keeps its size: it holds
    // larger aircraft too.
    if (answer != standList.end() && answer == takenAnyway && lf_tooSmallFor(*answer, aircraft.halfSpan)) {
        // The new radius leaves the aircraft 1 m too wide, within the 1.8 m tolerance, so the same
        // aircraft does not trigger the change again. A half span of 18 m on a radius of 15 m
        // gives 17 m.
        answer->radius = aircraft.halfSpan - radiusMarginNm;
        answer->radius_change = true;
        gf_countLearnedUpdate();
    }
    return answer;
}

// --- scored search -------------------------------------------------------------

bool lf_isFreeAt(const Stand& stand, WeekTime now)
{
    const auto halfHour = static_cast<std::size_t>(now.halfHour);
    // Soft options block the stand just as real ones do. A stand without options is free.
    return std::none_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
        return lf_inUse(option) && option.day == now.day && option.hours.test(halfHour);
    });
}

StandIterator lf_searchFreeStand(WeekTime now, const AircraftInfo& aircraft, bool retryNextHalfHour)
{
    std::vector<StandCandidate> candidates = lf_candidates(now, aircraft);
    if (candidates.empty()) {
        // The inner call passes false, so the search moves on by one half-hour at most.
        if (retryNextHalfHour && standList.size() <= 10)
            return lf_searchFreeStand(now.next(), aircraft, false);
        return standList.end();
    }
    if (candidates.size() >= 2) {
        // The shuffle must come before the stable sort, which keeps the order of equals and so
        // lets the shuffle decide between them. With RANDOM off they stay in standList order.
        if (RANDOM.value)
            std::shuffle(candidates.begin(), candidates.end(), randomEngine);
        // Of equals the first in stand order (after the shuffle, a random one).
        std::stable_sort(candidates.begin(), candidates.end(), [](const StandCandidate& a, const StandCandidate& b) {
            // A match outweighs any score: a matching stand with score 5 goes before one without a
            // match and score 0.
            if (a.matches != b.matches)
                return a.matches > b.matches;
            return a.score < b.score;
        });
    }
    return gf_findStandById(candidates.front().standId);
}

// --- soft learning -------------------------------------------------------------

bool lf_hasRealOptionNow(WeekTime now, const std::string& registration)
{
    const std::int32_t hh = now.halfHour;
    // The neighbours wrap within the same weekday: half-hour 0 looks at 47 and 1, half-hour 47 at
    // 46 and 0, while the day compared stays now's.
    const std::int32_t before = hh == 0 ? halfHoursPerDay - 1 : hh - 1;
    const std::int32_t after = hh == halfHoursPerDay - 1 ? 0 : hh + 1;
    for (const Stand& stand : standList) {
        for (const StandOption& option : stand.options) {
            if (!lf_inUse(option) || option.soft || option.day != now.day || option.registration != registration)
                continue;
            if (option.hours.test(static_cast<std::size_t>(hh)) || option.hours.test(static_cast<std::size_t>(before))
                || option.hours.test(static_cast<std::size_t>(after)))
                return true;
        }
    }
    return false;
}

void gf_learnSoftOption(LiveAircraft& aircraft)
{
    if (!LEARN_SOFT.value || !learnSoftAllowed || parkAirportCode.empty()
        || gf_distanceNm(aircraft.position, parkAirportPosition) > softLearningRangeNm || aircraft.standNumber != 0)
        return;
    const WeekTime now = gf_weekTime();

    // Where it was soft-learned before, it is learned again.
    const auto learnedAt = std::find_if(standList.begin(), standList.end(), [&](const Stand& stand) {
        return stand.softLearned.contains(aircraft.hexid);
    });
    // The time is compared before lf_addSoftOption runs, because that call does the learning. If
    // the slot is the same or the add fails, the aircraft goes on to the general search below.
    if (learnedAt != standList.end() && learnedAt->softLearned.at(aircraft.hexid).when != now
        && lf_addSoftOption(learnedAt->number, aircraft, true, now)) {
        gf_recordRecentLearned(aircraft.hexid, now);
        return;
    }

    // Only a true result lets the learning go on. The call also sets the aircraft's entry to now,
    // which a failed add at the end takes back.
    if (!lf_recentlyLearned(now, aircraft.hexid, false))
        return;
    // Known at a real stand about now.
    if (lf_hasRealOptionNow(now, aircraft.registration))
        return;
    const StandIterator stand = lf_searchFreeStand(now, aircraft, true);
    if (stand == standList.end())
        return;
    if (!lf_addSoftOption(stand->number, aircraft, false, now)) {
        // Its entry was set to now above; it learned nothing.
        const auto entry = std::find_if(lastLearnedSlots.begin(), lastLearnedSlots.end(),
                                        [&](const auto& slot) { return slot.first == aircraft.hexid; });
        // The last entry overwrites this one and is then dropped, which avoids shifting the rest
        // but does not keep their order.
        if (entry != lastLearnedSlots.end()) {
            *entry = lastLearnedSlots.back();
            lastLearnedSlots.pop_back();
        }
    }
}

// --- coupled callsign ------------------------------------------------------------

bool lf_matchCoupledOption(const StandOption& option, std::int32_t day, const HalfHourSet& window,
                           const std::string& airline, const std::string& callsign)
{
    // The type is not compared, and a filled csAfter is what makes the option a pair.
    return lf_inUse(option) && option.day == day && (option.hours & window).any() && option.airline == airline
        && !option.csAfter.empty() && (option.csBefore == callsign || option.csAfter == callsign);
}

void lf_searchForCoupledCsAroundThisTime(WeekTime now, LiveAircraft& aircraft)
{
    const std::int32_t width = aircraft.category == AircraftCategory::Heavy ? 14 : 10;
    HalfHourSet window;
    // The window is cut at midnight instead of running into another day: half-hour 5 with width 10
    // covers 0 to 15.
    for (std::int32_t hh = std::max(0, now.halfHour - width); hh <= std::min(now.halfHour + width, 47); ++hh)
        window.set(static_cast<std::size_t>(hh));
    // Options hold callsigns without the trailing '_', so the aircraft's must lose it too before
    // comparing.
    const std::string callsign = lf_optionCallsign(aircraft.callsign);
    for (const Stand& stand : standList) {
        for (const StandOption& option : stand.options) {
            if (!lf_matchCoupledOption(option, now.day, window, aircraft.operatorCode, callsign))
                continue;
            // The first pair in stand and option order wins. Without a match the aircraft keeps
            // the halves it had.
            aircraft.callsignPre = option.csBefore;
            aircraft.callsignPost = option.csAfter;
            lf_logOn(fmt::format("          [{} from couple \"{}:{}\" at stand {}]", aircraft.callsign,
                                 option.csBefore, option.csAfter, gf_standText(stand.number)));
            return;
        }
    }
}

// --- parking controls ------------------------------------------------------------

void gf_lockParkingControls()
{
    // The flag is set before the repaints are requested, so they find the new state.
    staticParkingActive.store(true);
    lf_enableParkingControls(false);
    gf_clearMessage();
    // The parameter band's parking label tells whether the controls are locked.
    mainWindow.invalidateParameters();
    mainWindow.invalidateParking();
}

void gf_unlockParkingControls()
{
    staticParkingActive.store(false);
    lf_enableParkingControls(true);
    gf_clearMessage();
    // The parameter band's parking label tells whether the controls are locked.
    mainWindow.invalidateParameters();
    mainWindow.invalidateParking();
}

} // namespace twk
