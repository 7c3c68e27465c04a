/*
 * Chooses which aircraft are parked as static traffic and at which stands. The first calculation
 * clears the shared lists and stand marks, reserves the user's stands, works out how many aircraft
 * are wanted, then searches the stands' learned options: real ones first, soft ones only if too
 * few were found. A search runs in passes, each looking one half-hour further back than the last,
 * so close fits win. Taken marks on the stands measure progress, while the plans travel through a
 * current and an accumulated list into plannedStatics, which the injection consumes from its end.
 */
#include "airports/staticplanner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "airports/services.h"
#include "airports/standoptions.h"
#include "airports/staticinjection.h"
#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/random.h"
#include "foundation/status.h"
#include "foundation/strings.h"
#include "refdata/dbase.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

namespace twk {

// Replaced as a whole by lf_resetAdjustmentSets, which must therefore run before a search, because
// lf_seenLive reads it for each chosen option.
std::set<std::string> recentLiveCallsigns;
std::int32_t realFitReached = 0;
// -1 means that no soft search has run since the last real one; 0 would mean a soft search that
// needed only its first pass.
std::int32_t softFitReached = -1;

namespace {

// Initial capacities, not limits: the vectors grow past them if they must.
constexpr std::size_t workingListRoom = 512;
constexpr std::size_t candidateRoom = 256;

// Weekdays run from 1 to 7, so the day before 1 is 7; lf_nextDay wraps the other way.
std::int32_t lf_previousDay(std::int32_t day)
{
    return day <= 1 ? 7 : day - 1;
}

std::int32_t lf_nextDay(std::int32_t day)
{
    return day >= 7 ? 1 : day + 1;
}

// The slot a pass at that offset looks at: back across midnight into the
// previous weekday when needed.
WeekTime lf_searchSlot(WeekTime now, std::int32_t offset)
{
    WeekTime slot{now.day, now.halfHour - offset};
    if (slot.halfHour < 0) {
        // Only one day is added back, so offset may be at most now.halfHour + 48. Example: day 1,
        // half-hour 3, offset 5 gives -2, which becomes half-hour 46 of day 7.
        slot.halfHour += halfHoursPerDay;
        slot.day = lf_previousDay(now.day);
    }
    return slot;
}

// Counts the marks afresh on each call. A stand marked before the search began counts as well,
// which is why lf_fitSearch subtracts its starting figure when it reports what it found.
int lf_takenStands()
{
    return static_cast<int>(std::count_if(standList.begin(), standList.end(), [](const Stand& s) { return s.taken; }));
}

// A slot number is shown as the hours up to the end of that half-hour: 0 gives 0.5 and 3 gives 2.
std::string lf_fitHoursText(std::int32_t halfHours)
{
    return gf_floatText(static_cast<float>(halfHours) * 0.5f + 0.5f);
}

// The static aircraft next to a stand, as the collision exclusion sees them:
// for each adjacent number the first static aircraft in the simulator on
// it, with the distance between the two stands. Gathered once per stand and
// pass, and only for a stand that has an option to test.
class NeighbourStatics {
public:
    // Keeps a reference to the stand, so the object must not outlive it; lf_searchStand makes a
    // new one for each stand and pass.
    explicit NeighbourStatics(const Stand& stand) : stand_(stand) {}

    // Whether an aircraft of that type at the stand would touch one of them.
    bool collides(const std::string& type)
    {
        if (!gathered_)
            gather();
        if (neighbours_.empty())
            return false;
        const double halfSpan = gf_halfSpanNm(type);
        // Two aircraft touch when the distance between their stands is less than their two half
        // spans together, all in nautical miles: 0.010 and 0.015 need at least 0.025.
        return std::any_of(neighbours_.begin(), neighbours_.end(), [halfSpan](const Neighbour& n) {
            return n.distance < n.halfSpan + halfSpan;
        });
    }

private:
    struct Neighbour {
        double halfSpan;
        double distance;
    };

    void gather()
    {
        // Set before the loop, so that a stand without occupied neighbours is not gathered again
        // for its next option.
        gathered_ = true;
        for (const std::int32_t number : stand_.adjacent) {
            const auto parked = std::find_if(staticAircraft.begin(), staticAircraft.end(), [number](const AIAircraft& a) {
                return a.state == AircraftState::inSim && a.standNumber == number;
            });
            if (parked != staticAircraft.end())
                neighbours_.push_back(
                    {gf_halfSpanNm(parked->type), gf_distanceNm(parked->standPosition, stand_.position())});
        }
    }

    const Stand& stand_;
    std::vector<Neighbour> neighbours_;
    bool gathered_ = false;
};

// With RANDOM on and a choice to make, a stand keeps the aircraft that
// stands there already: the id of an option (any option) that planned it.
std::optional<std::int32_t> lf_optionOfStaticHere(const Stand& stand)
{
    const auto parked = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                                     [&stand](const AIAircraft& a) { return a.standNumber == stand.number; });
    if (parked == staticAircraft.end())
        return std::nullopt;
    // The callsign alone could belong to another aircraft, so airline and type must agree too.
    // Either half may match, because a static aircraft shows its arrival or its departure callsign
    // depending on the time.
    for (const StandOption& option : stand.options)
        if (lf_callsignHalfNames(option.csBefore, parked->callsign)
            || lf_callsignHalfNames(option.csAfter, parked->callsign))
            if (gf_sameAirlineAndType(option, *parked))
                return option.id;
    return std::nullopt;
}

// The live callsign may carry a trailing "_", so both spellings are looked up. An empty half never
// matches.
bool lf_seenLive(const std::string& callsign)
{
    return !callsign.empty()
        && (recentLiveCallsigns.count(callsign) != 0 || recentLiveCallsigns.count(callsign + "_") != 0);
}

bool lf_isLiveStayer(const std::string& callsign)
{
    return !callsign.empty() && std::any_of(liveStayers.begin(), liveStayers.end(),
                                            [&callsign](const LiveStayer& s) { return s.name == callsign; });
}

// An option whose aircraft is planned already, is flying today or is parked
// live here is passed over for the rest of the calculation.
bool lf_mustSetAside(const StandOption& option, const std::vector<PlannedStatic>& accumulated)
{
    // Empty registrations are not compared, or one planned aircraft without a registration would
    // rule out every other option lacking one.
    if (!option.registration.empty()
        && std::any_of(accumulated.begin(), accumulated.end(),
                       [&option](const PlannedStatic& p) { return p.registration == option.registration; }))
        return true;
    if (lf_seenLive(option.csBefore) || lf_seenLive(option.csAfter))
        return true;
    return lf_isLiveStayer(option.csBefore) || lf_isLiveStayer(option.csAfter);
}

// Plans one stand for the pass, or leaves it for later passes.
void lf_searchStand(Stand& stand, WeekTime now, WeekTime slot, bool soft, std::int32_t offset,
                    std::vector<std::int32_t>& candidates, std::vector<PlannedStatic>& current,
                    const std::vector<PlannedStatic>& accumulated)
{
    if (stand.blocked || (stand.heli && !HELICOPTERS.value))
        return;
    const bool everyDay = WEEK.value;
    const auto halfHour = static_cast<std::size_t>(slot.halfHour);
    NeighbourStatics neighbours(stand);
    candidates.clear();
    for (const StandOption& option : stand.options) {
        // An option must be of the kind searched for and held in the slot's half-hour. With WEEK
        // on the weekday is ignored, so the same half-hour of any day will do.
        if (!gf_optionInUse(option) || option.soft != soft || (!everyDay && option.day != slot.day)
            || !option.hours.test(halfHour))
            continue;
        if (neighbours.collides(option.type))
            continue;
        candidates.push_back(option.id);
    }
    if (candidates.empty())
        return;

    std::int32_t chosenId = candidates.front();
    if (candidates.size() >= 2 && RANDOM.value) {
        // The option found here need not be among the candidates, since it is sought in all
        // options of the stand; the lookup below therefore goes through stand.options again and
        // checks that it is in use.
        if (const auto kept = lf_optionOfStaticHere(stand)) {
            chosenId = *kept;
        } else {
            std::shuffle(candidates.begin(), candidates.end(), randomEngine);
            chosenId = candidates.front();
        }
    }
    const auto chosen = std::find_if(stand.options.begin(), stand.options.end(), [chosenId](const StandOption& o) {
        return o.id > 0 && o.id == chosenId && gf_optionInUse(o);
    });
    if (chosen == stand.options.end())
        return;
    // The stand stays free but no other candidate is tried in this pass; a later pass can choose
    // again without the option set aside.
    if (lf_mustSetAside(*chosen, accumulated)) {
        chosen->setAside = true;
        return;
    }
    // Judged from now and not from the slot searched, because it decides which callsign half the
    // aircraft shows at present. Without a departure half there is nothing to change to, so it
    // counts as staying.
    const bool staysNext = chosen->csAfter.empty() || lf_heldNextHalfHour(stand, *chosen, now);
    current.push_back({offset, chosen->airline, chosen->type, stand.number, chosen->csBefore, chosen->csAfter,
                       chosen->registration, staysNext});
    // Keeps later passes, and a following soft search, from planning the stand twice, and moves
    // the count that ends the search.
    stand.markTaken();
}

// Cuts what a successful search found beyond wanted: the last pass's
// entries first (in a random order with RANDOM on), then from the end of
// the earlier ones; what is left joins the accumulated list.
void lf_cutSurplus(std::vector<PlannedStatic>& current, std::vector<PlannedStatic>& accumulated, int wanted, int have)
{
    // Signed arithmetic, since the result can be negative. Example: 10 accumulated, 5 current,
    // have 0 and wanted 12 give a surplus of 3, so 2 of the current entries survive.
    auto surplus = static_cast<long>(accumulated.size() + current.size()) + have - wanted;
    if (surplus > 0) {
        if (RANDOM.value)
            std::shuffle(current.begin(), current.end(), randomEngine);
        for (; surplus > 0 && !current.empty(); --surplus)
            current.pop_back();
    }
    accumulated.insert(accumulated.end(), std::make_move_iterator(current.begin()),
                       std::make_move_iterator(current.end()));
    current.clear();
    // Reached with a surplus only when dropping all current entries was not enough. The
    // accumulated list is in pass order, so its end holds the worst fits.
    while (!accumulated.empty() && static_cast<long>(accumulated.size()) + have > wanted)
        accumulated.pop_back();
}

// Stable, so entries with the same offset keep the order in which they were planned.
void lf_sortByFit(bool ascending)
{
    std::stable_sort(plannedStatics.begin(), plannedStatics.end(),
                     [ascending](const PlannedStatic& a, const PlannedStatic& b) {
                         return ascending ? a.fitOffset < b.fitOffset : a.fitOffset > b.fitOffset;
                     });
}

} // namespace

// The exchange stores the value and returns the old one in a single step, so the window is redrawn
// only on a change.
void lf_showParkingFigure(std::atomic<float>& figure, float value)
{
    if (figure.exchange(value) != value)
        mainWindow.invalidateParking();
}

void lf_showSoftPositionsUsed(bool used)
{
    if (mainWindow.staticSecondPass.exchange(used) != used)
        mainWindow.invalidateParking();
}

// Small airports would round down to nothing, so with fewer than 4 stands and under 50 percent one
// aircraft is wanted: 3 stands at 40 percent give 1, at 50 percent lround(1.5) = 2. From 4 stands
// on the plain share counts and can be 0, as with 4 stands at 10 percent.
int gf_wantedStaticCount()
{
    const auto stands = static_cast<double>(standList.size());
    const std::int32_t percentage = parking_percentage.value;
    int wanted = 1;
    if (standList.size() == 1)
        wanted = 1;
    else if (standList.size() >= 4 || percentage >= 50)
        wanted = static_cast<int>(std::lround(stands * percentage / 100.0));
    mainWindow.maxParkCount = wanted;
    mainWindow.invalidateParking();
    return wanted;
}

// Returns the slot it logs, so that the whole calculation works with one time even if a half-hour
// ends meanwhile.
WeekTime lf_logTimeSlot()
{
    const WeekTime now = gf_currentWeekTime();
    gf_logLine(fmt::format("\n{} (utc) It is day {} ({}), {} hours", gf_nowClockText(), now.day,
                           gf_dayName(now.day), lf_fitHoursText(now.halfHour)));
    return now;
}

// Reserves up to two stands: the one named in reservedStandId and the one gf_nearestStandName
// gives for the user's position. The reserved flags must be cleared before this call, not after
// it.
void lf_reserveUserStands()
{
    if (!reservedStandId.empty()) {
        const auto reserved = gf_findStandById(reservedStandId);
        if (reserved != standList.end())
            reserved->reserved = true;
    }
    const std::string under = gf_nearestStandName(userAircraft.position());
    if (!under.empty() && under != reservedStandId) {
        const auto stand = gf_findStandById(under);
        if (stand != standList.end())
            stand->reserved = true;
    }
}

void lf_searchStands(WeekTime now, OptionKind kind, std::int32_t offset, std::vector<PlannedStatic>& current,
                     const std::vector<PlannedStatic>& accumulated)
{
    const WeekTime slot = lf_searchSlot(now, offset);
    const bool soft = kind == OptionKind::soft;
    std::vector<std::int32_t> candidates;
    candidates.reserve(candidateRoom);
    // An exception ends this pass for the remaining stands, but what was planned before it stays
    // in current and the search goes on with the next offset.
    try {
        for (Stand& stand : standList)
            if (!stand.reserved && !stand.taken)
                lf_searchStand(stand, now, slot, soft, offset, candidates, current, accumulated);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("exception in lf_searchStands, day: {}, offset {}: {}", now.text(), offset, e.what()));
    }
}

// On success the last pass's entries are still in current, for lf_cutSurplus to trim; on failure
// everything is in accumulated and current is empty. wanted is compared with all taken stands, not
// with the entries found here.
bool lf_fitSearch(WeekTime now, OptionKind kind, int wanted, std::vector<PlannedStatic>& current,
                  std::vector<PlannedStatic>& accumulated)
{
    const int takenBefore = lf_takenStands();
    const std::int32_t maxFit = MAX_FIT.value;
    bool success = false;
    std::int32_t offset = 0;
    for (;; ++offset) {
        lf_searchStands(now, kind, offset, current, accumulated);
        if (lf_takenStands() >= wanted) {
            success = true;
            break;
        }
        accumulated.insert(accumulated.end(), std::make_move_iterator(current.begin()),
                           std::make_move_iterator(current.end()));
        current.clear();
        // Tested after the pass, so offsets 0 to maxFit are all searched: a maxFit of 3 allows
        // four passes. Offset 0 is searched whatever the setting.
        if (offset >= maxFit)
            break;
    }
    const bool soft = kind == OptionKind::soft;
    if (soft) {
        softFitReached = offset;
    } else {
        realFitReached = offset;
        // A real search starts a new round, so the reach of an earlier soft search no longer
        // applies.
        softFitReached = -1;
    }
    const int found = lf_takenStands() - takenBefore;
    if (found > 0)
        gf_logLine(fmt::format("{} {} position{} found, Max fit={} hours{}{}", found, soft ? "soft" : "real",
                               found > 1 ? "s" : "", lf_fitHoursText(maxFit),
                               WEEK.value ? std::string(", week") : fmt::format(", day {}", now.day),
                               fmt::format(", hh:{} or {} hrs fit: {} hour", now.halfHour,
                                           lf_fitHoursText(now.halfHour), lf_fitHoursText(offset))));
    lf_showSoftPositionsUsed(soft && found > 0);
    return success;
}

// Appends to plannedStatics, leaving entries already there in place. have is the number of
// aircraft that count towards wanted without being in the lists here.
void lf_selectStands(WeekTime now, int wanted, int have)
{
    std::vector<PlannedStatic> current;
    std::vector<PlannedStatic> accumulated;
    current.reserve(workingListRoom);
    accumulated.reserve(workingListRoom);
    if (lf_fitSearch(now, OptionKind::real, wanted, current, accumulated))
        lf_cutSurplus(current, accumulated, wanted, have);
    // A failed search has moved everything it found to the accumulated list,
    // so the soft search passes over a registration the real one planned.
    if (static_cast<long>(accumulated.size()) + have < wanted && (PARK_SOFT.value || PARK_FAKE.value))
        if (lf_fitSearch(now, OptionKind::soft, wanted, current, accumulated))
            lf_cutSurplus(current, accumulated, wanted, have);
    plannedStatics.insert(plannedStatics.end(), std::make_move_iterator(accumulated.begin()),
                          std::make_move_iterator(accumulated.end()));
}

void lf_firstStaticCalculation()
{
    const WeekTime now = lf_logTimeSlot();
    gf_showMessage("Making changes to airport parking parameters is disabled while static parking takes place ...",
                   false);
    plannedStatics.clear();
    liveStayers.reserve(64);
    liveStayers.clear();
    parkedStatics.reserve(256);
    parkedStatics.clear();
    lf_showParkingFigure(mainWindow.staticAverageFit, -1.0f);
    lf_showParkingFigure(mainWindow.liveAverageFit, -1.0f);
    lf_showSoftPositionsUsed(false);
    lf_resetAdjustmentSets();
    // Must come before lf_reserveUserStands, which sets reserved again, and before the search,
    // which measures success by the taken marks.
    for (Stand& stand : standList)
        stand.taken = stand.reserved = stand.blocked = false;
    lf_reserveUserStands();

    const int wanted = gf_wantedStaticCount();
    const int have = static_cast<int>(plannedStatics.size());
    if (wanted - have > 0)
        lf_selectStands(now, wanted, have);
    // Best fits first, so that trimming from the end drops those found furthest back.
    lf_sortByFit(true);
    while (static_cast<int>(plannedStatics.size()) > wanted)
        plannedStatics.pop_back();

    const auto planned = static_cast<int>(plannedStatics.size());
    const long percentage =
        standList.empty() ? 0 : std::lround(planned * 100.0 / static_cast<double>(standList.size()));
    // With nothing to inject the parking controls are released at once; otherwise they are locked
    // below.
    if (planned == 0) {
        gf_logLine("no parking positions found");
        gf_unlockParkingControls();
        return;
    }
    gf_logLine(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", planned, percentage,
                           parking_percentage.value.load(), lf_fitHoursText(MAX_FIT.value)));
    // The injection takes the last entry, so the descending order has the best fits created first.
    lf_sortByFit(false);
    gf_lockParkingControls();
}

void lf_resetAdjustmentSets()
{
    // The set ends up holding just what the receiver hands over; nothing from an earlier
    // calculation is merged in.
    recentLiveCallsigns.clear();
    trafficReceiver.collectCallsigns = false;
    // The reader inserts under the same lock the hand-over takes.
    recentLiveCallsigns = trafficReceiver.takeSeenCallsigns();
}

WeekTime gf_weekTimeBefore(WeekTime now, std::int32_t halfHours)
{
    // Counts half-hours from the start of day 1. The remainder of a negative number is negative in
    // C++, hence the added week and second remainder: day 1, half-hour 2, less 5 gives -3, then
    // 333, which is day 7, half-hour 45.
    const std::int32_t from = (now.day - 1) * halfHoursPerDay + now.halfHour - halfHours;
    const std::int32_t slot = ((from % halfHoursPerWeek) + halfHoursPerWeek) % halfHoursPerWeek;
    return WeekTime{slot / halfHoursPerDay + 1, slot % halfHoursPerDay};
}

bool lf_heldNextHalfHour(const Stand& stand, const StandOption& option, WeekTime now)
{
    if (now.halfHour < halfHoursPerDay - 1)
        return option.hours.test(static_cast<std::size_t>(now.halfHour + 1));
    // An option's hours cover a single day, so in the last half-hour the answer comes from the
    // next day's options: one of the same airline and type must hold the first half-hour.
    const std::int32_t nextDay = lf_nextDay(now.day);
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return gf_optionInUse(o) && o.day == nextDay && gf_sameAirlineAndType(o, option) && o.hours.test(0);
    });
}

std::int32_t gf_parkedHalfHours(WeekTime since, WeekTime now)
{
    // Week times carry no date, so only the step from day 7 to day 1 is taken as crossing the
    // week's end. Day 1 seen from day 7 counts as later than now and gives 0, as does any other
    // since after now.
    const bool sundayToMonday = since.day == 7 && now.day == 1;
    const bool mondayAfterSunday = since.day == 1 && now.day == 7;
    const bool atOrBefore =
        sundayToMonday
        || (!mondayAfterSunday
            && (since.day < now.day || (since.day == now.day && since.halfHour <= now.halfHour)));
    if (!atOrBefore)
        return 0;
    // Example: since day 7, half-hour 46, and now day 1, half-hour 3, make 1 day, so 48 + 3 - 46 =
    // 5 half-hours.
    const std::int32_t days = now.day - since.day + (sundayToMonday ? 7 : 0);
    return days * halfHoursPerDay + now.halfHour - since.halfHour;
}

int gf_countParkedStatic(bool updateDisplay)
{
    std::int64_t sum = 0;
    const int count = static_cast<int>(std::count_if(staticAircraft.begin(), staticAircraft.end(),
                                                     gf_countParkedHalfHours(sum, gf_currentWeekTime(), updateDisplay)));
    if (updateDisplay && !WEEK.value) {
        // Dividing by twice the count turns half-hours into average hours, and the added 0.5
        // matches lf_fitHoursText: a sum of 12 over 3 aircraft gives 2.5. With no aircraft the
        // figure is 0, avoiding a division by zero.
        const float average =
            count > 0 ? static_cast<float>(static_cast<double>(sum) / (2.0 * count) + 0.5) : 0.0f;
        lf_showParkingFigure(mainWindow.staticAverageFit, average);
    }
    return count;
}

} // namespace twk
