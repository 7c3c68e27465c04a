// A live aircraft takes a stand of the park airport: at activation, when it
// is first seen standing near the airport, or when it stops after taxiing.
// Who keeps a stand that another live aircraft holds, neighbours whose wings
// would touch, and static aircraft that give way are settled here. Main
// loop thread only.
#include "traffic/manager.h"

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "refdata/dbase.h"
#include "simlink/userdata.h"
#include "traffic/groundmove.h"

namespace twk {

namespace {

bool lf_parkedAt(const LiveAircraft& x, std::int32_t standNumber)
{
    return x.phase == FlightPhase::parked && x.standNumber == standNumber && x.state == AircraftState::inSim;
}

// The position of the stand with that number; 0, 0 when no stand has it.
LatLon lf_standPosition(std::int32_t number)
{
    const auto stand = gf_findStandByNumber(number);
    return stand != standList.end() ? stand->position() : LatLon{};
}

// Whether two aircraft on stand n and the given stand would touch wings.
bool lf_wingsOverlap(const AircraftInfo& a, const AircraftInfo& x, std::int32_t n, const Stand& stand)
{
    return gf_halfSpanNm(a.type) + gf_halfSpanNm(x.type) > gf_distanceNm(lf_standPosition(n), stand.position());
}

std::string lf_withoutLast(const std::string& text)
{
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

bool lf_endsInGhostMark(const std::string& callsign)
{
    return !callsign.empty() && callsign.back() == '_';
}

void lf_logOn(const std::string& text)
{
    if (LOG.value)
        gf_log(text);
}

// The stand under the user's aircraft or reserved for it is never taken.
bool lf_isUserStand(const Stand& stand)
{
    if (!reservedStandId.empty() && stand.id == reservedStandId)
        return true;
    const std::string underUser = gf_nearestStandName(userAircraft.position());
    return !underUser.empty() && stand.id == underUser;
}

// x parked at stand n while an aircraft with callsign c claims it: x goes,
// or c is refused (ok false). Applies to one aircraft; always true then.
bool lf_resolveStandClaim(LiveAircraft& x, bool& ok, std::int32_t n, const std::string& c)
{
    if (!lf_parkedAt(x, n))
        return false;
    const std::string id = gf_standText(n);
    const std::string& cs = x.callsign;
    if (cs == c) {
        lf_logOn(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", id, cs, c));
        gf_removeAIAircraft(x);
    } else if (!c.empty() && cs == lf_withoutLast(c)) {
        // The newcomer is a ghost of x.
        ok = false;
        lf_logOn(fmt::format("{:8}: {:8} ghost {} wants it, but don't do it ... ", id, cs, c));
    } else if (!cs.empty() && c == lf_withoutLast(cs)) {
        // x is a ghost of the newcomer.
        lf_logOn(fmt::format("{:8}: {:8} ghost, replace by {}", id, cs, c));
        gf_removeAIAircraft(x);
    } else if (lf_endsInGhostMark(cs) && !lf_endsInGhostMark(c)) {
        lf_logOn(fmt::format("{:8}: {:8} ghost, replace by {}", id, cs, c));
        gf_removeAIAircraft(x);
    } else if (!lf_endsInGhostMark(cs) && lf_endsInGhostMark(c)) {
        ok = false;
        lf_logOn(fmt::format("{:8}: {:8} ghost {} wants it, refused ", id, cs, c));
    } else if (x.reportedAtStand) {
        // Its reports still come from the stand.
        ok = false;
        lf_logOn(fmt::format("{:8}: {:8} other live {} wants it? {} ", id, cs, c, gf_nowClockText()));
    } else {
        lf_logOn(fmt::format("{:8}: {:8} removed because of new {}", id, cs, c));
        gf_removeAIAircraft(x);
    }
    return true;
}

bool lf_adjacentLiveBlocks(const LiveAircraft& x, std::int32_t n, const LiveAircraft& a, const Stand& stand, bool& ok)
{
    if (!lf_parkedAt(x, n) || x.callsign == a.callsign)
        return false;
    if (lf_wingsOverlap(a, x, n, stand)) {
        ok = false;
        lf_logOn(fmt::format("{:8}: {:8} at adjacent and colliding, {} blocks live {} parking", gf_standText(n),
                             x.callsign, stand.id, a.callsign));
        return true;
    }
    lf_logOn(fmt::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but "
                         "wingspans fit {}",
                         gf_standText(n), x.callsign, a.callsign, stand.id, gf_nowClockText()));
    return false;
}

void lf_clearAdjacentLive(LiveAircraft& x, std::int32_t n, const LiveAircraft& a, const Stand& stand)
{
    if (!lf_parkedAt(x, n))
        return;
    if (lf_wingsOverlap(a, x, n, stand)) {
        lf_logOn(fmt::format("{:8}: {:8} removed by adjacent parking {} {}", gf_standText(n), x.callsign, a.callsign,
                             gf_nowClockText()));
        gf_removeAIAircraft(x);
    } else {
        lf_logOn(fmt::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, "
                             "but wingspans fit",
                             gf_standText(n), x.callsign, a.callsign, stand.id));
    }
}

bool lf_clearStandLive(LiveAircraft& x, std::int32_t n)
{
    if (!lf_parkedAt(x, n))
        return false;
    lf_logOn(fmt::format("{:8}: {:8} removed {}", gf_standText(n), x.callsign, gf_nowClockText()));
    gf_removeAIAircraft(x);
    return true;
}

// The static aircraft at the stand gives way. Its table entry may be gone
// afterwards: a dropped creation takes it out of staticAircraft.
void lf_clearStandStatic(AIAircraft& x, const LiveAircraft& a, const Stand& stand)
{
    const bool sameLive = x.callsignPre == a.callsign || x.registration == a.registration;
    const std::string text = fmt::format("{:8}: {:8} {} makes place for{} {} {} {}", stand.id, x.callsign,
                                         x.registration, sameLive ? " the same live version" : "", a.callsign,
                                         a.registration, gf_nowClockText());
    if (x.state == AircraftState::inSim) {
        lf_logOn(text);
        gf_removeAIAircraft(x);
    } else if (x.state == AircraftState::createRequested) {
        if (lf_dropQueuedStaticCreate(x.callsign))
            lf_logOn("queued " + text);
        else
            x.removeAfterCreate = true; // already with the simulator link: removed once it exists
    }
}

bool lf_clearAdjacentStatic(AIAircraft& x, std::int32_t n, const Stand& stand, const LiveAircraft& a)
{
    if (x.standNumber != n || x.state != AircraftState::inSim || !lf_wingsOverlap(a, x, n, stand))
        return false;
    lf_logOn(fmt::format("{:8}: {:8} removed by adjacent parking {} at {}", gf_standText(n), x.callsign, a.callsign,
                         stand.number));
    gf_removeAIAircraft(x);
    return true;
}

// The stream ends in the stand: its one report is the stand.
void lf_bindToStand(LiveAircraft& a, const Stand& stand)
{
    a.standPosition = stand.position();
    a.standHeading = stand.heading;
    a.standNumber = stand.number;
    a.standCargo = stand.cargo;
}

} // namespace

void gf_recordRecentLearned(std::uint32_t hexid, const WeekTime& when)
{
    const auto halfHour = static_cast<std::uint32_t>(when.halfHour);
    for (auto& [learnedHexid, learnedHalfHour] : recentLearned) {
        if (learnedHexid == hexid) {
            learnedHalfHour = halfHour;
            return;
        }
    }
    recentLearned.emplace_back(hexid, halfHour);
}

void AIAircraft::learnStandCargo()
{
    if (!cargo || standCargo || standNumber == 0)
        return;
    const auto stand = gf_findStandByNumber(standNumber);
    // A stand marked meanwhile, by another freighter, has nothing to learn.
    if (stand == standList.end() || stand->cargo)
        return;
    stand->cargo = true;
    stand->cargo_change = true;
    learnedUpdates += 1;
    gf_logWarning(fmt::format("{} stand: {}, cargo attribute set to true, {} parked here", parkAirportCode, stand->id,
                              summaryText()));
    if (mainWindow.learnedUpdatesShown.exchange(learnedUpdates) != learnedUpdates)
        mainWindow.invalidateParking();
}

void lf_makePlaceForLive(const LiveAircraft& aircraft, const Stand& stand)
{
    // A static aircraft still to be planned there would be put on top of it.
    std::erase_if(plannedStatics, [&](const PlannedStatic& planned) { return planned.standNumber == stand.number; });
    for (AIAircraft& x : staticAircraft) {
        if (x.standNumber == stand.number) {
            lf_clearStandStatic(x, aircraft, stand);
            break;
        }
    }
    for (const std::int32_t n : stand.adjacent) {
        for (AIAircraft& x : staticAircraft) {
            if (lf_clearAdjacentStatic(x, n, stand, aircraft))
                break;
        }
    }
}

StandActivation lf_activateAtStand(LiveAircraft& a)
{
    namespace gm = groundmath;
    auto& stream = a.stream;
    if (stream.empty()) {
        a.setPhase(FlightPhase::taxi);
        return StandActivation::taxi;
    }

    // Where it stands, or where its reports say it is about to stop.
    const PositionRecord& f = stream.front();
    LatLon searchAt;
    if (f.stationary) {
        searchAt = f.latLon();
    } else if (stream.size() >= 2 && stream[1].groundSpeed <= 5.0
               && gf_distanceNm(stream.back().latLon(), f.latLon()) <= gm::nm35m) {
        searchAt = stream.back().latLon();
    } else {
        a.setPhase(FlightPhase::taxi);
        return StandActivation::taxi;
    }

    const auto found = parking::findStandForAircraft(searchAt, a, standSearch55mNm, f.stationary != 0);
    if (found == standList.end()) {
        if (stream.size() >= 2 && stream[1].stationary) {
            stream.pop_front();
            return StandActivation::skipped;
        }
        a.setPhase(FlightPhase::taxi);
        return StandActivation::taxi;
    }
    Stand& stand = *found;

    if (lf_isUserStand(stand)) {
        a.deleteFlag = 1;
        return StandActivation::deleted;
    }

    bool ok = true;
    for (LiveAircraft& x : liveAircraft) {
        if (lf_resolveStandClaim(x, ok, stand.number, a.callsign))
            break;
    }
    if (!ok) {
        a.deleteFlag = 1;
        return StandActivation::deleted;
    }
    for (const std::int32_t n : stand.adjacent) {
        ok = true;
        for (const LiveAircraft& x : liveAircraft) {
            if (lf_adjacentLiveBlocks(x, n, a, stand, ok))
                break;
        }
        if (!ok) {
            a.deleteFlag = 1;
            return StandActivation::deleted;
        }
    }

    lf_makePlaceForLive(a, stand);

    PositionRecord& front = stream.front();
    if (!front.stationary) {
        front.stationary = 1;
        front.groundSpeed = 0.0;
    }
    lf_bindToStand(a, stand);
    a.setPhase(FlightPhase::parked);
    stand.occupied = true;
    a.stoppedSince = gf_pcClock100ns();
    a.standLastDistance = 0.0;
    a.awayCount = 0;
    a.learnStandCargo();

    stream.resize(1);
    stream.front().lat = stand.latitude;
    stream.front().lon = stand.longitude;
    stream.front().track = stand.heading * radToDeg;

    const WeekTime now = gf_weekTime();
    if (parking::addRealOption(stand.number, a, false, now, false))
        gf_recordRecentLearned(a.hexid, now);
    lf_enforceMaxPark(1);
    return StandActivation::parked;
}

bool LiveAircraft::arriveAtStand(bool fallback)
{
    if (stream.empty())
        return false;
    const LatLon p = stream.back().latLon();
    if (p == lastStandCheck)
        return false;
    lastStandCheck = p;

    const auto found = parking::findStandForAircraft(p, *this, fallback ? standSearch55mNm : standSearch20mNm, fallback);
    if (found == standList.end())
        return false;
    const Stand& stand = *found;
    if (lf_isUserStand(stand))
        return false;

    for (LiveAircraft& x : liveAircraft) {
        if (lf_clearStandLive(x, stand.number))
            break;
    }
    for (const std::int32_t n : stand.adjacent) {
        for (LiveAircraft& x : liveAircraft)
            lf_clearAdjacentLive(x, n, *this, stand);
    }
    lf_makePlaceForLive(*this, stand);

    lf_bindToStand(*this, stand);
    stream.resize(1);
    setPhase(FlightPhase::arriving);
    appendStandTarget(standPosition, standHeading);
    return true;
}

} // namespace twk
