/*
 * Decides which static aircraft stand at the park airport and puts them there.
 * gf_adjustStaticParking rebuilds the plan: it locks the controls, counts the live aircraft that
 * stay, has stands selected for the rest, judges the statics already parked, trims the total and
 * starts the removals. Planned entries then wait in plannedStatics, and each call of
 * gf_injectNextStatic takes one from the back and queues its creation. The steps hand their
 * results on through shared lists of planned, parked and removed aircraft, so their order matters.
 * gf_removeStaticCounterparts stands apart and clears a static when its live counterpart is on the
 * ground.
 */
#include "airports/staticinjection.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/services.h"
#include "airports/standoptions.h"
#include "airports/staticplanner.h"
#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "liveries/matching.h"
#include "refdata/dbase.h"
#include "traffic/manager.h"

namespace twk {

// The statics that the latest adjustment lets stay. It is emptied and filled again by each
// gf_adjustStaticParking, and is separate from staticAircraft, which holds the aircraft
// themselves.
std::vector<ParkedStatic> parkedStatics;
// The id given out last, from which lf_nextStaticSerial goes on counting.
std::uint32_t staticSerial = 0;

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

bool lf_idInUse(std::uint32_t id)
{
    return std::any_of(staticAircraft.begin(), staticAircraft.end(),
                       [id](const AIAircraft& a) { return a.hexid == id; });
}

// A live aircraft standing at the planned stand or next to it; logged with LOG on.
bool lf_liveAircraftInTheWay(const PlannedStatic& planned, StandIterator stand)
{
    for (const LiveAircraft& live : liveAircraft) {
        // Live aircraft in other phases do not block a stand, even if they carry its number.
        if (live.phase != FlightPhase::arriving && live.phase != FlightPhase::parked)
            continue;
        if (live.standNumber == planned.standNumber) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here",
                                       gf_standText(planned.standNumber), planned.csBefore, live.callsign));
            return true;
        }
        // Adjacency needs the stand record. For a number without one, only the test for the same
        // stand applies.
        if (stand != standList.end()
            && std::find(stand->adjacent.begin(), stand->adjacent.end(), live.standNumber) != stand->adjacent.end()) {
            if (LOG.value)
                gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly "
                                       "colliding",
                                       gf_standText(planned.standNumber), planned.csBefore, live.callsign,
                                       gf_standText(live.standNumber)));
            return true;
        }
    }
    return false;
}

// The time a planned entry stands for: now minus its fit offset.
WeekTime lf_plannedTime(WeekTime now, const PlannedStatic& planned)
{
    return gf_weekTimeBefore(now, planned.fitOffset);
}

// Half-hours the week time lies before now, counting back across the week.
std::int32_t lf_ageOf(WeekTime since, WeekTime now)
{
    // Both times become half-hours since the start of the week, with days counted from 1. From day
    // 7, half-hour 47 (335) to day 1, half-hour 1 (1) the difference is -334, which the remainder
    // steps turn into 2.
    const std::int32_t from = (since.day - 1) * halfHoursPerDay + since.halfHour;
    const std::int32_t to = (now.day - 1) * halfHoursPerDay + now.halfHour;
    return ((to - from) % halfHoursPerWeek + halfHoursPerWeek) % halfHoursPerWeek;
}

void lf_addRemoval(const AIAircraft& aircraft)
{
    // The entry copies the callsign and stand number, so it does not depend on the aircraft's
    // place in staticAircraft.
    staticRemovals.push_back({aircraft.callsign, aircraft.standNumber});
}

// The time rule between a planned aircraft and a parked one: the planned one
// replaces it when its time is later in the week, else the parked one stays.
void lf_decideByTime(WeekTime now, const AIAircraft& aircraft, std::vector<PlannedStatic>::iterator planned)
{
    // One of the two always gives way, so a stand or a touching pair is not filled twice. On equal
    // times the parked aircraft stays, which saves a removal and a creation.
    if (lf_plannedTime(now, *planned).isLaterThan(aircraft.parkedSince)) {
        lf_addRemoval(aircraft);
        return;
    }
    lf_keepParked(aircraft);
    // This invalidates the iterator and those after it, so callers must return without using
    // theirs again.
    plannedStatics.erase(planned);
}

bool lf_optionTestBack(const StandOption& option, std::int32_t start, std::int32_t offset, std::int32_t& rest)
{
    return testRange(option, gf_halfHourWindow(start, offset), rest);
}

} // namespace

std::uint32_t lf_nextStaticSerial()
{
    // 0 is no id to the simulator link (an object created under it would be
    // unknown there and never removed), so the serial runs 1..9999 and round
    // again, passing over every id a static aircraft still holds.
    for (std::uint32_t tries = 0; tries < staticSerialLimit; ++tries) {
        // With a limit of 10000, 9999 is followed by 1.
        staticSerial = staticSerial + 1 >= staticSerialLimit ? 1 : staticSerial + 1;
        if (!lf_idInUse(staticSerial))
            return staticSerial;
    }
    // Every id was tried and is held. The caller drops its planned entry on this value.
    return 0;
}

std::string lf_staticCallsignOf(std::string_view half)
{
    std::string callsign(half);
    // Takes off every trailing '_', where lf_optionCallsign takes one. AB12__ becomes AB12*, AB12*
    // stays as it is, and an empty half gives a lone '*'.
    while (!callsign.empty() && callsign.back() == '_')
        callsign.pop_back();
    if (callsign.empty() || callsign.back() != '*')
        callsign += '*';
    return callsign;
}

bool lf_callsignHalfNames(const std::string& half, const std::string& staticCallsign)
{
    // Without the test for empty, a missing half would become '*' and match a static of that
    // callsign.
    return !half.empty() && lf_staticCallsignOf(half) == staticCallsign;
}

std::string lf_writeStaticCallsign(const PlannedStatic& planned)
{
    // An aircraft that stays on keeps its arrival callsign; otherwise it stands under the one it
    // will depart with.
    return lf_staticCallsignOf(planned.staysNext ? planned.csBefore : planned.csAfter);
}

void gf_injectNextStatic()
{
    if (standList.empty() || plannedStatics.empty())
        return;
    // The plan was sorted with the smallest fit offset at the back, so the closest fits are
    // created first. The entry is gone from the list before any test, so one that is refused is
    // not tried again and the list shrinks with every call.
    const PlannedStatic planned = std::move(plannedStatics.back());
    plannedStatics.pop_back();

    const auto stand = gf_findStandByNumber(planned.standNumber);
    if (lf_liveAircraftInTheWay(planned, stand))
        return;
    if (stand == standList.end()) {
        gf_logWarning(fmt::format("stand with id {} not found", planned.standNumber));
        return;
    }
    const std::uint32_t serial = lf_nextStaticSerial();
    if (serial == 0)
        return; // every id is held by a static aircraft

    FlightIdent ident;
    ident.operatorCode = planned.airline;
    ident.type = planned.type;
    // Without an arrival callsign one is made up from airline and id: XY with id 42 gives XY42*.
    // The id keeps two such aircraft of one airline apart.
    ident.callsign = planned.csBefore.empty() ? fmt::format("{}{}{}", planned.airline, serial, "*")
                                              : lf_writeStaticCallsign(planned);
    ident.callsignPre = planned.csBefore;
    ident.callsignPost = planned.csAfter;
    ident.registration = planned.registration;
    AircraftInfo info(ident);
    info.category = gf_aircraftCategory(planned.type);
    info.hexid = serial;
    // The aircraft is added first and matched in place. If no livery is found it is taken out
    // again before anything is queued, so its id is free for the next entry.
    staticAircraft.emplace_back(info, stand->number, stand->position(), stand->heading, stand->cargo);
    AIAircraft& aircraft = staticAircraft.back();
    if (!gf_matchStaticLivery(aircraft, *stand)) {
        staticAircraft.pop_back();
        return;
    }
    // An offset of 4 at half-hour 10 means parked since half-hour 6. Later adjustments compare
    // this time with those of planned aircraft.
    aircraft.parkedSince = gf_weekTimeBefore(gf_currentWeekTime(), planned.fitOffset);
    aircraft.state = AircraftState::createRequested;

    CreateRequest request;
    request.position.Latitude = stand->latitude;
    request.position.Longitude = stand->longitude;
    request.position.Altitude = 0.0;
    request.position.Pitch = 0.0;
    request.position.Bank = 0.0;
    // Stand headings are in radians and the request takes degrees. North is sent as 360 instead of
    // 0.
    request.position.Heading = stand->heading == 0.0 ? 360.0 : stand->heading * degreesPerRadian;
    request.position.OnGround = 1;
    request.position.Airspeed = 0;
    request.callsign = aircraft.callsign;
    request.liveryTitle = aircraft.liveryTitle;
    // The request and the aircraft record share this id, which ties the created object to its
    // entry in staticAircraft.
    request.id = serial;
    staticCreateQueue.push_back(std::move(request));
}

void gf_adjustStaticParking()
{
    const WeekTime now = lf_logTimeSlot();
    lf_resetAdjustmentSets();
    // Locked before the lists are emptied, so the parking settings cannot be changed from the
    // controls while the plan is rebuilt.
    gf_lockParkingControls();
    lf_showSoftPositionsUsed(false);
    staticRemovals.clear();
    parkedStatics.clear();
    liveStayers.clear();
    plannedStatics.clear();
    for (Stand& stand : standList) {
        // Marks of the previous adjustment would otherwise keep stands from being planned again.
        // Renumbering from 1 in list order also means that an id noted earlier may name another
        // option afterwards.
        stand.taken = stand.reserved = stand.blocked = false;
        std::int32_t id = 0;
        for (StandOption& option : stand.options) {
            option.id = ++id;
            option.setAside = false;
        }
    }
    // Must follow the reset above, which would clear these reservations, and precede the
    // selection, which has to respect them.
    lf_reserveUserStands();
    const int wanted = gf_wantedStaticCount();

    gf_collectLiveStayers();
    // With 13 live aircraft and 10 wanted, 3 are removed. The stayers are then collected afresh,
    // because the old list still names aircraft that were just removed. A wanted count of 0 skips
    // this step.
    if (wanted >= 1 && static_cast<int>(liveStayers.size()) > wanted) {
        const int excess = static_cast<int>(liveStayers.size()) - wanted;
        gf_showMessage(fmt::format("Parking adjustments: {} more live ac than wanted", excess), true);
        gf_removeLiveParked(excess);
        liveStayers.clear();
        gf_collectLiveStayers();
    }
    // The stands of live aircraft are marked before the selection, so that it does not plan
    // statics on them.
    for (const LiveStayer& stayer : liveStayers) {
        const auto stand = gf_findStandByNumber(stayer.standNumber);
        if (stand != standList.end())
            stand->markTaken();
    }
    const int have = static_cast<int>(liveStayers.size());
    // Selection is needed only if live aircraft alone do not reach the wanted number. The parked
    // statics are judged either way.
    if (wanted - have > 0)
        lf_selectStands(now, wanted, have);
    // Judging compares parked statics with the plan, so it needs plannedStatics filled. It also
    // sets the renew flags that lf_replanFlagged reads next.
    lf_evaluateParkedStatics(now);
    lf_replanFlagged(now);

    const auto byFit = [](bool ascending) {
        std::stable_sort(plannedStatics.begin(), plannedStatics.end(),
                         [ascending](const PlannedStatic& a, const PlannedStatic& b) {
                             return ascending ? a.fitOffset < b.fitOffset : a.fitOffset > b.fitOffset;
                         });
    };
    // Ascending order puts the largest offsets at the back, where the trimming below takes them.
    byFit(true);
    // Too many: the planned aircraft with the largest fits go first, then
    // the longest-parked statics, then the longest-parked live aircraft.
    long surplus = static_cast<long>(liveStayers.size() + parkedStatics.size() + plannedStatics.size()) - wanted;
    // With 5 live, 20 parked, 8 planned and 30 wanted the surplus is 3, and three planned entries
    // go. A surplus of 0 or less trims nothing.
    for (; surplus > 0; --surplus) {
        if (!plannedStatics.empty()) {
            plannedStatics.pop_back();
        } else if (!parkedStatics.empty()) {
            // The parked list runs from the shortest to the longest stay, so its back is the
            // aircraft parked longest. Unlike a planned entry it exists in the simulator and needs
            // a removal.
            staticRemovals.push_back({parkedStatics.back().callsign, parkedStatics.back().standNumber});
            parkedStatics.pop_back();
        } else if (!INITIAL_LOAD_ONLY.value && !liveStayers.empty()) {
            // The number is copied before the pop destroys the entry it comes from. With
            // INITIAL_LOAD_ONLY on, live aircraft are spared and the loop ends with a surplus
            // left.
            const std::int32_t standNumber = liveStayers.back().standNumber;
            liveStayers.pop_back();
            const auto live = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                           [standNumber](const LiveAircraft& a) { return a.standNumber == standNumber; });
            if (live != liveAircraft.end())
                gf_removeAIAircraft(*live);
        } else {
            break;
        }
    }
    // Turned round for gf_injectNextStatic, which works from the back and so starts with the
    // smallest offset.
    byFit(false);

    gf_showMessage(fmt::format("Parking adjustments: {} to be removed, {} to be added\n", staticRemovals.size(),
                               plannedStatics.size()),
                   true);
    for (auto removal = staticRemovals.rbegin(); removal != staticRemovals.rend(); ++removal) {
        // Searched afresh for each removal, so no iterator is held across gf_removeAIAircraft. The
        // stand number and state decide the match; a removal that finds no such aircraft is passed
        // over.
        const auto parked = std::find_if(staticAircraft.begin(), staticAircraft.end(), [&](const AIAircraft& a) {
            return a.standNumber == removal->standNumber
                && (a.state == AircraftState::inSim || a.state == AircraftState::removing);
        });
        if (parked != staticAircraft.end())
            gf_removeAIAircraft(*parked);
    }
    // With plannedStatics not empty the controls stay locked until the
    // injection has worked through it; the park-airport controller unlocks.
}

void lf_evaluateParkedStatics(WeekTime now)
{
    for (const AIAircraft& aircraft : staticAircraft)
        if (aircraft.state == AircraftState::inSim)
            lf_evaluateParkedStatic(now, aircraft);

    // Shortest stay first, so that the trimming in gf_adjustStaticParking finds the longest at the
    // back.
    std::stable_sort(parkedStatics.begin(), parkedStatics.end(), [now](const ParkedStatic& a, const ParkedStatic& b) {
        return lf_ageOf(a.parkedSince, now) < lf_ageOf(b.parkedSince, now);
    });

    for (ParkedStatic& parked : parkedStatics) {
        if (parked.csAfter.empty() || !lf_callsignHalfNames(parked.csBefore, parked.callsign))
            continue; // not standing under its arrival callsign
        const auto stand = gf_findStandByNumber(parked.standNumber);
        if (stand == standList.end())
            continue;
        // An aircraft still under its arrival callsign is marked for renewal when its option does
        // not hold on into the next half-hour. Without a matching option it stays as it is.
        if (const StandOption* option = lf_matchParkedOption(*stand, parked, now))
            parked.renew = !lf_heldNextHalfHour(*stand, *option, now);
    }
}

void lf_evaluateParkedStatic(WeekTime now, const AIAircraft& aircraft)
{
    // 1. Its callsign was seen live: that aircraft is flying, and nothing
    // else is decided for it.
    const auto seen = [](const std::string& half) { return !half.empty() && recentLiveCallsigns.count(half) != 0; };
    // Either half is enough, since the live aircraft may be flying under its arrival or its
    // departure callsign. A planned entry for the stand stays in the plan and can take the place.
    if (seen(aircraft.callsignPre) || seen(aircraft.callsignPost)) {
        lf_addRemoval(aircraft);
        return;
    }

    // 2. A planned aircraft for its own stand.
    const auto planned = std::find_if(plannedStatics.begin(), plannedStatics.end(), [&](const PlannedStatic& p) {
        return p.standNumber == aircraft.standNumber;
    });
    if (planned != plannedStatics.end()) {
        // The same airline, type and either callsign half count as the same aircraft. The one
        // standing is kept and the planned entry dropped, which avoids removing an aircraft only
        // to create it again.
        const bool same = gf_sameAirlineAndType(*planned, aircraft)
            && (lf_callsignHalfNames(planned->csBefore, aircraft.callsign)
                || lf_callsignHalfNames(planned->csAfter, aircraft.callsign));
        if (same) {
            lf_keepParked(aircraft);
            plannedStatics.erase(planned);
            return;
        }
        lf_decideByTime(now, aircraft, planned);
        return;
    }

    // 3. A planned aircraft next to it that would touch it.
    const auto stand = gf_findStandByNumber(aircraft.standNumber);
    if (stand != standList.end()) {
        const std::vector<std::int32_t> adjacent = stand->adjacent;
        // The first neighbour with a touching planned aircraft settles the matter, and the
        // remaining ones are not looked at.
        for (const std::int32_t number : adjacent)
            if (lf_keepOrReplace(now, aircraft, number))
                return;
    }

    // 4. Its own learned stay.
    if (lf_stillFitsStand(now, aircraft.standNumber, aircraft))
        lf_keepParked(aircraft);
    else
        lf_addRemoval(aircraft);
}

bool lf_keepOrReplace(WeekTime now, const AIAircraft& aircraft, std::int32_t adjacentNumber)
{
    const auto neighbour = gf_findStandByNumber(adjacentNumber);
    if (neighbour == standList.end())
        return false;
    const double distance = gf_distanceNm(aircraft.standPosition, neighbour->position());
    const double parkedHalfSpan = gf_halfSpanNm(aircraft.type);
    const auto planned = std::find_if(plannedStatics.begin(), plannedStatics.end(), [&](const PlannedStatic& p) {
        // Two aircraft touch when their half spans together exceed the distance between the
        // stands: 18 m and 30 m make 48 m, too much for stands 45 m apart. Planned aircraft that
        // leave room are ignored.
        return p.standNumber == adjacentNumber && gf_halfSpanNm(p.type) + parkedHalfSpan > distance;
    });
    if (planned == plannedStatics.end())
        return false;
    lf_decideByTime(now, aircraft, planned);
    return true;
}

void lf_keepParked(const AIAircraft& aircraft)
{
    // The values follow the order of ParkedStatic's fields; the closing false is renew, which
    // lf_evaluateParkedStatics may set later.
    parkedStatics.push_back({aircraft.callsign, aircraft.callsignPre, aircraft.callsignPost, aircraft.registration,
                             aircraft.operatorCode, aircraft.type, aircraft.parkedSince, aircraft.standNumber, false});
}

bool lf_stillFitsStand(WeekTime now, std::int32_t standNumber, const AIAircraft& aircraft)
{
    const auto stand = gf_findStandByNumber(standNumber);
    if (stand == standList.end())
        return false;
    // Parked aircraft are judged with the wider of the two look-backs reached for real and soft
    // options, capped at 47 so that it stays within one day.
    const std::int32_t fit = std::min(47, std::max(realFitReached, softFitReached));
    const auto itsOptionOf = [&aircraft](const StandOption& option, std::int32_t day) {
        return gf_optionInUse(option) && option.day == day && gf_sameAirlineAndType(option, aircraft);
    };
    std::int32_t rest = -1;
    bool examined = false;
    for (const StandOption& option : stand->options) {
        if (!itsOptionOf(option, now.day))
            continue;
        examined = true;
        if (lf_optionTestBack(option, now.halfHour, fit, rest))
            return true;
    }
    // A window that reaches back past midnight goes on with the previous
    // weekday, for an aircraft that has options here today.
    if (fit <= now.halfHour || !examined)
        return false;
    // At half-hour 3 with a fit of 10, today's test covers 3 down to 0. That leaves 7, so the
    // previous day is tested from 47 down to 40.
    const std::int32_t back = std::min(fit - now.halfHour, 46);
    // Weekdays run from 1 to 7, so the day before 1 is 7.
    const std::int32_t previousDay = now.day <= 1 ? 7 : now.day - 1;
    for (const StandOption& option : stand->options)
        if (itsOptionOf(option, previousDay) && lf_optionTestBack(option, halfHoursPerDay - 1, back, rest))
            return true;
    return false;
}

// The pointer leads into the stand's own options and holds only until that list changes. The first
// match in list order is returned, and nullptr when there is none.
const StandOption* lf_matchParkedOption(const Stand& stand, const ParkedStatic& parked, WeekTime now)
{
    for (const StandOption& option : stand.options)
        if (gf_optionInUse(option) && option.day == now.day && lf_callsignHalfNames(option.csBefore, parked.callsign)
            && gf_sameAirlineAndType(option, parked))
            return &option;
    return nullptr;
}

void lf_replanFlagged(WeekTime now)
{
    for (const ParkedStatic& parked : parkedStatics) {
        if (!parked.renew)
            continue;
        // The fit offset carries how long the aircraft has stood there, so
        // the one created under its departure callsign keeps its parked-since.
        plannedStatics.push_back({lf_ageOf(parked.parkedSince, now), parked.airline, parked.type, parked.standNumber,
                                  parked.csBefore, parked.csAfter, parked.registration, false});
        // Each renewal takes one aircraft from the parked list and adds one to the plan, so the
        // total used for the surplus is unchanged.
        staticRemovals.push_back({parked.callsign, parked.standNumber});
    }
    // Erased after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(parkedStatics, [](const ParkedStatic& parked) { return parked.renew; });
}

void gf_removeStaticCounterparts(LiveAircraft& aircraft)
{
    if (aircraft.onGround == 0 || aircraft.state != AircraftState::inSim)
        return;
    // Static callsigns end in '*', so live AB12 looks for AB12*. An empty callsign gives an empty
    // key, which is not compared, and leaves the registration to decide.
    const std::string key = aircraft.callsign.empty() ? std::string() : aircraft.callsign + "*";
    for (AIAircraft& parked : staticAircraft) {
        const bool matches = (!key.empty() && parked.callsign == key)
            || (!aircraft.registration.empty() && aircraft.registration == parked.registration);
        if (matches && parked.state == AircraftState::inSim) {
            // At most one static is removed per call. Returning at once also means the loop does
            // not go on over a list that the removal may have changed.
            gf_removeAIAircraft(parked);
            return;
        }
    }
}

} // namespace twk
