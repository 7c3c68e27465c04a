// Traffic records reaching the manager: a known target's record joins its
// aircraft after the plausibility tests, an unknown one may start a waiting
// aircraft. A waiting aircraft is looked at every tick until it is deleted
// or activated: a livery, its first phase and attitude, and a place on the
// activation list, from which the tick makes its creation request.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/geometry.h"
#include "simlink/userdata.h"
#include "traffic/groundmove.h"
#include "traffic/liveries_refused.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

namespace twk {

namespace {

std::atomic<LiveryMatcher> lf_liveryMatcher{nullptr};

constexpr double lf_pi = 3.141592653589793;

// Reports on a straight line closer together than these add nothing yet:
// in the air, and on the ground.
constexpr double lf_airborneLineNm = gf_metresToNm(450.0);
constexpr double lf_groundLineNm = gf_metresToNm(20.0);
// A waiting aircraft near the user on the ground: one held back is let go
// once it stands this far from the user, and one on the ground closer than
// the clearance is not shown.
constexpr double lf_heldClearNm = gf_metresToNm(500.0);
constexpr double lf_userGroundClearNm = gf_metresToNm(150.0);
// A ground aircraft in the way of a user flying low: within this distance
// and this far either side of the user's heading line, below this height.
constexpr double lf_groundHoldNm = 1.5;
constexpr double lf_groundHoldLateralFeet = 500.0;
constexpr double lf_groundHoldUserHeightFeet = 1000.0;
// A ground report this near the park airport takes the stand branch.
constexpr double lf_standBranchNm = 5.0;

// A per-category model value; a category outside the table is the standard
// out-of-range error.
double lf_categoryValue(const std::unordered_map<AircraftCategory, double>& table, AircraftCategory category)
{
    const auto found = table.find(category);
    if (found == table.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

const std::unordered_map<AircraftCategory, double>& lf_turnRates()
{
    static const std::unordered_map<AircraftCategory, double> table{
        {AircraftCategory::Light, 0.002617993877991494},      {AircraftCategory::Buzjets, 0.0017453292519943294},
        {AircraftCategory::Large, 0.0012217304763960306},     {AircraftCategory::Heavy, 0.0008726646259971647},
        {AircraftCategory::HighPerf, 0.0017453292519943294},  {AircraftCategory::Rotorcraft, 0.0034906585039886587},
    };
    return table;
}

const std::unordered_map<AircraftCategory, double>& lf_climbSteps()
{
    static const std::unordered_map<AircraftCategory, double> table{
        {AircraftCategory::Light, 0.5},    {AircraftCategory::Buzjets, 0.75}, {AircraftCategory::Large, 0.6},
        {AircraftCategory::Heavy, 0.5},    {AircraftCategory::HighPerf, 1.0}, {AircraftCategory::Rotorcraft, 0.75},
    };
    return table;
}

const std::unordered_map<AircraftCategory, double>& lf_pushBackSpeeds()
{
    static const std::unordered_map<AircraftCategory, double> table{
        {AircraftCategory::Light, 5.0},    {AircraftCategory::Buzjets, 4.5}, {AircraftCategory::Large, 4.0},
        {AircraftCategory::Heavy, 3.0},    {AircraftCategory::HighPerf, 4.5}, {AircraftCategory::Rotorcraft, 5.0},
    };
    return table;
}

double lf_trackDifferenceDegrees(double trackA, double trackB)
{
    return std::abs(gf_angleDiff(trackA * degToRad, trackB * degToRad)) * radToDeg;
}

// Ground speeds that cannot both be true of one aircraft 1 s or more apart.
bool lf_speedJump(double last, double next)
{
    return (last > 5.0 && next >= 10.0 * last) || (next > 5.0 && last >= 10.0 * next)
        || (last <= 5.0 && next >= 80.0) || (next <= 5.0 && last >= 80.0);
}

// A report that adds nothing yet: on a straight line, too close to the last
// one to be told apart from it.
bool lf_tooSoonOnALine(const PositionRecord& last, const TrafficRecord& r, double dt)
{
    if (r.airborne != 0) {
        if (r.groundSpeed > 120.0 && lf_trackDifferenceDegrees(last.track, r.track) <= 1.0) {
            const double limit = r.groundSpeed == 0.0 ? 15.0 : lf_airborneLineNm / r.groundSpeed * 3600.0;
            return dt <= limit;
        }
        return false;
    }
    if (r.groundSpeed <= 30.0 && lf_trackDifferenceDegrees(last.track, r.track) <= 2.0) {
        const double limit =
            r.groundSpeed == 0.0 ? 15.0 : std::min(15.0, lf_groundLineNm / r.groundSpeed * 3600.0);
        return dt <= limit;
    }
    return false;
}

bool lf_categoryAllowed(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
        return true;
    case AircraftCategory::Light:
        return LIGHT_AIRCRAFT.value;
    case AircraftCategory::Rotorcraft:
        return HELICOPTERS.value;
    case AircraftCategory::HighPerf:
        return HIGH_PERF_AIRCRAFT.value;
    }
    return false;
}

bool lf_refusedTitle(std::string_view title)
{
    return std::find(uncreatableTitles.begin(), uncreatableTitles.end(), title) != uncreatableTitles.end();
}

bool lf_endsInGhostMark(const std::string& callsign)
{
    return !callsign.empty() && callsign.back() == '_';
}

// The skip of the decision: the front report is dropped; the aircraft is
// looked at again in the next tick.
void lf_skipFront(LiveAircraft& a)
{
    a.stream.pop_front();
}

// Holds back a waiting aircraft near the user; true when it was held (its
// front report skipped).
bool lf_heldForUser(LiveAircraft& a, const PositionRecord& f)
{
    const UserAircraftData user = userAircraft;
    const LatLon userPosition = user.position();
    if (userOnGround.load()) {
        if (a.heldForUser != 0) {
            const bool userSlow = user.groundVelocity <= 8.0;
            const bool clear = f.airborne != 0
                || (f.groundSpeed <= 8.0 && gf_distanceNm(f.latLon(), userPosition) >= lf_heldClearNm);
            if (!(userSlow && clear)) {
                lf_skipFront(a);
                return true;
            }
        }
        if (f.airborne == 0 && COLLISION_USER_GND.value
            && gf_distanceNm(f.latLon(), userPosition) < lf_userGroundClearNm) {
            lf_skipFront(a);
            return true;
        }
        return false;
    }
    if (!COLLISION_USER_AIR.value)
        return false;
    if (f.airborne != 0) {
        if (a.userNearPath()) {
            a.heldForUser = 1;
            lf_skipFront(a);
            return true;
        }
        return false;
    }
    if (a.heldForUser != 0) {
        lf_skipFront(a);
        return true;
    }
    const double d = gf_distanceNm(userPosition, a.position);
    if (d <= lf_groundHoldNm && user.altitudeAboveGround < lf_groundHoldUserHeightFeet) {
        const double lateralFeet =
            std::abs(std::sin(user.heading - userPosition.bearingTo(a.position))) * d * groundmath::feetPerNm;
        if (lateralFeet <= lf_groundHoldLateralFeet) {
            a.heldForUser = 1;
            lf_skipFront(a);
            return true;
        }
    }
    return false;
}

// The first phase of an aircraft that is activated for the first time;
// false when activation stops here (the aircraft keeps waiting or is gone).
bool lf_choosePhase(LiveAircraft& a)
{
    const PositionRecord& f = a.stream.front();
    if (f.airborne != 0) {
        a.setPhase(FlightPhase::airborne);
        return true;
    }
    if (!parkAirportCode.empty() && !standList.empty()
        && gf_distanceNm(f.latLon(), parkAirportPosition) <= lf_standBranchNm) {
        switch (lf_activateAtStand(a)) {
        case StandActivation::parked:
            if (a.phase != FlightPhase::parked)
                a.setPhase(FlightPhase::parked);
            return true;
        case StandActivation::taxi:
            if (a.phase != FlightPhase::taxi)
                a.setPhase(FlightPhase::taxi);
            return true;
        case StandActivation::skipped:
            return false;
        case StandActivation::deleted:
            a.deleteFlag = 1;
            return false;
        }
    }
    a.setPhase(FlightPhase::taxi);
    return true;
}

// Pitch, bank, heading and position the object is created with.
void lf_initialAttitude(LiveAircraft& a)
{
    const PositionRecord& f = a.stream.front();
    if (f.airborne == 0) {
        a.pitch = 0.010471975511965976;
    } else {
        const double vs = f.verticalSpeed;
        const double x = vs > 0.0 ? std::min(vs, 2400.0) : std::max(vs, -3000.0) * 0.5;
        a.pitch = -0.05235987755982989 - x / 600.0 * 2.2 * degToRad;
    }
    a.bank = f.roll.value_or(0.0);
    a.position = f.latLon();
    a.altitude = f.altitude;
    a.targetVerticalSpeed = f.verticalSpeed;
    a.targetAirspeed = f.trueAirspeed;
    double heading = 0.0;
    if (a.keepHeading != 0)
        heading = a.keptHeading;
    else if (a.phase == FlightPhase::parked)
        heading = a.standHeading;
    else if (a.stream.size() < 2 || a.stream[1].stationary != 0)
        heading = f.track * degToRad;
    else
        heading = f.latLon().bearingTo(a.stream[1].latLon());
    if (heading < 0.0)
        heading += 2.0 * lf_pi;
    else if (heading > 2.0 * lf_pi)
        heading -= 2.0 * lf_pi;
    a.heading = heading;
    a.headingStep = f.airborne != 0 ? 0.0 : a.heading;
}

} // namespace

void gf_setLiveryMatcher(LiveryMatcher matcher)
{
    lf_liveryMatcher = matcher;
}

void LiveAircraft::assignLivery()
{
    if (!liveryTitle.empty())
        return;
    const auto known = liveryByHexid.find(hexid);
    if (known != liveryByHexid.end() && !lf_refusedTitle(known->second)) {
        liveryTitle = known->second;
        if (LOG.value && keepHeading == 0)
            gf_logIndented(fmt::format("{} =c= {}", summaryText(), liveryTitle));
        return;
    }
    if (const LiveryMatcher match = lf_liveryMatcher.load())
        match(*this);
    if (!liveryTitle.empty())
        liveryByHexid[hexid] = liveryTitle;
}

void lf_applyTrafficRecord(const TrafficRecord& r)
{
    if (LiveAircraft* a = gf_findLiveByHexid(r.hexid)) {
        if (a->state == AircraftState::recreate || a->state == AircraftState::removing)
            return;
        if (!a->stream.empty()) {
            const PositionRecord& last = a->stream.back();
            const double dt = r.timestamp - a->lastTimestamp;
            if (!(dt > 1.0))
                return;
            if (lf_speedJump(last.groundSpeed, r.groundSpeed))
                return;
            if (a->synthesized == 0 && lf_tooSoonOnALine(last, r, dt))
                return;
        }
        if (a->state == AircraftState::newAircraft && !gf_isOffAirportRecord(r))
            return;
        if (a->mergeIdentity(r)) {
            a->lastTimestamp = r.timestamp;
            PositionRecord report = r.positionRecord();
            a->acceptPosition(report);
        }
        return;
    }
    if (!r.callsign.empty()) {
        // The same flight under another hexid.
        const bool twin = std::any_of(liveAircraft.begin(), liveAircraft.end(), [&](const LiveAircraft& a) {
            return a.callsign == r.callsign && a.type == r.type;
        });
        if (twin)
            return;
    }
    TrafficRecord record = r;
    lf_newLiveFromRecord(record);
}

bool gf_isOffAirportRecord(const TrafficRecord& r)
{
    const double elevation = parkAirportCode.empty() ? -1000.0 : parkAirportElevation;
    return r.altitude >= 10000.0 || r.altitude <= 0.0 || std::abs(r.altitude - elevation) > 120.0;
}

void lf_newLiveFromRecord(TrafficRecord& r)
{
    if (r.type.empty()) {
        if (const auto known = gf_findRegistration(r.registration))
            r.type = known->type;
    }
    if (!gf_isKnownType(r.type)) {
        std::string type = gf_typeOfRegistration(r.registration);
        if (type.empty())
            return;
        r.type = std::move(type);
    }
    const AircraftCategory category = gf_aircraftCategory(r.type);
    if (!lf_categoryAllowed(category))
        return;
    if (!gf_isOffAirportRecord(r))
        return;
    r.callsignPre = r.callsign;
    r.callsignPost.clear();
    r.couplingSearched = 0;

    AircraftInfo info(r.ident());
    info.category = category;
    info.hexid = r.hexid;
    info.groundTurnRate = lf_categoryValue(lf_turnRates(), category);
    info.turnRate = info.groundTurnRate;
    info.maxClimbStep = lf_categoryValue(lf_climbSteps(), category);
    info.standTaxiSpeed = lf_categoryValue(lf_pushBackSpeeds(), category);
    liveAircraft.emplace_back(r.positionRecord(), info, r.timestamp);
}

void lf_decideToShow(LiveAircraft& a)
{
    if (a.stream.empty()) {
        a.deleteFlag = 1;
        return;
    }
    const PositionRecord& f = a.stream.front();
    // An aircraft that moves is decided early enough for its object to be
    // in service (created, identified and through its 200 post-create
    // steps) when its front report falls due: it starts moving on time, and
    // the window rule would otherwise keep it that late for its whole life.
    const std::int32_t lead = (f.airborne == 0 && f.groundSpeed == 0.0) ? 100 : 300;
    if (tickCount.load() < f.dueTick - lead)
        return;
    if (a.stream.size() == 1) {
        a.deleteFlag = 1;
        return;
    }
    if (lf_endsInGhostMark(a.callsign)
        && std::find(ghostCallsigns.begin(), ghostCallsigns.end(), a.callsign) != ghostCallsigns.end()) {
        a.deleteFlag = 1;
        return;
    }
    const bool anyAirborne =
        std::any_of(a.stream.begin(), a.stream.end(), [](const PositionRecord& p) { return p.airborne != 0; });
    const bool anyGround =
        std::any_of(a.stream.begin(), a.stream.end(), [](const PositionRecord& p) { return p.airborne == 0; });
    if (anyAirborne && anyGround) {
        lf_skipFront(a);
        return;
    }
    if (lf_heldForUser(a, f))
        return;
    if (liveCreateQueue.size() > 10 && a.phase == FlightPhase::newInStream) {
        lf_skipFront(a);
        return;
    }
    if (MAX_LIVE.value != MAX_LIVE.defaultValue) {
        // Every object the simulator has or is about to get counts: one being
        // created (queued, sent, or in its post-create steps) or created
        // again, and one whose removal is not confirmed yet (or that is to
        // be removed as soon as its creation is). A new object waits until
        // the one it displaces has gone, so the simulator never holds more
        // than MAX_LIVE.
        std::int64_t staying = 0;
        std::int64_t leaving = 0;
        for (const LiveAircraft& x : liveAircraft) {
            if (x.state == AircraftState::inSim || x.state == AircraftState::createRequested
                || x.state == AircraftState::recreate)
                ++staying;
            else if (x.state == AircraftState::removing && (x.objectId != 0 || x.removeAfterCreate))
                ++leaving;
        }
        const std::int64_t room = std::max(0, MAX_LIVE.value.load());
        if (staying >= room) {
            if (gf_removeFarthestLive(gf_distanceNm(f.latLon(), userAircraft.position())))
                a.deleteFlag = 1;
            return;
        }
        if (staying + leaving >= room)
            return;
    }
    if (const std::string blocked = BLOCK_CALLSIGN.value.get(); !blocked.empty() && blocked == a.callsign) {
        a.deleteFlag = 1;
        return;
    }
    if (!a.registration.empty()) {
        if (const auto known = gf_findRegistration(a.registration)) {
            a.operatorCode = known->opr.empty() ? known->airl : known->opr;
            // A record without a type keeps the reported one.
            if (!known->type.empty())
                a.type = known->type;
            a.cargo = known->cargo;
            if (a.callsign.empty() || a.callsign == "@@@@@@@@")
                a.callsign = a.registration;
        }
    }
    if (a.callsign.empty() || a.callsign == "@@@@@@@@" || a.callsign.size() > 8) {
        a.deleteFlag = 1;
        return;
    }
    if (a.operatorCode.empty() && !a.deriveOperator())
        a.operatorCode = "PVT";
    if (noMatchSet.count(a.operatorTypeText()) != 0) {
        a.deleteFlag = 1;
        return;
    }
    if (lf_endsInGhostMark(a.callsign) && lf_liveCallsignExists(a.callsign)) {
        a.deleteFlag = 1;
        return;
    }
    lf_activateLive(a);
}

void lf_activateLive(LiveAircraft& a)
{
    if (a.stream.empty())
        return;
    std::deque<PositionRecord>& s = a.stream;
    if (s.size() >= 2 && s[1].stationary != 0) {
        s[0].stationary = 1;
        s[0].groundSpeed = 0.0;
        s[1].groundSpeed = 0.0;
        if (s.size() >= 3 && s[2].stationary != 0)
            s[2].groundSpeed = 0.0;
    } else {
        s[0].stationary = 0;
    }
    if (a.phase == FlightPhase::newInStream) {
        a.assignLivery();
        if (a.liveryTitle.empty()) {
            noMatchSet.insert(a.operatorTypeText() + (a.registration.empty() ? "" : " " + a.registration));
            return;
        }
        if (!lf_choosePhase(a))
            return;
    }
    if (a.deleteFlag != 0 || a.stream.empty())
        return;
    arrivalCheckList.push_back(a.hexid);
    lf_initialAttitude(a);
    a.state = AircraftState::createRequested;
    a.heldForUser = 0;
    activationList.push_back(a.hexid);
    if (!lf_endsInGhostMark(a.callsign))
        lf_removeGhostOf(a.callsign);
}

void lf_removeGhostOf(const std::string& callsign)
{
    const std::string ghostCallsign = callsign + "_";
    const auto ghost = std::find_if(liveAircraft.begin(), liveAircraft.end(), [&](const LiveAircraft& a) {
        return a.state != AircraftState::removing && a.callsign == ghostCallsign;
    });
    if (ghost == liveAircraft.end())
        return;
    if (LOG.value) {
        if (ghost->phase == FlightPhase::parked)
            gf_log(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}",
                               gf_standText(ghost->standNumber), ghost->callsign, callsign));
        else
            gf_log(fmt::format("          {:8} is a ghost and will be removed, continue with {}", ghost->callsign,
                               callsign));
    }
    ghostCallsigns.push_back(ghost->callsign);
    if (ghost->state == AircraftState::newAircraft)
        ghost->deleteFlag = 1;
    else
        gf_removeAIAircraft(*ghost);
}

bool lf_liveCallsignExists(const std::string& callsign)
{
    if (callsign.empty())
        return false;
    const std::string base = callsign.substr(0, callsign.size() - 1);
    return std::any_of(liveAircraft.begin(), liveAircraft.end(), [&](const LiveAircraft& a) {
        return a.state != AircraftState::removing && a.callsign == base;
    });
}

} // namespace twk
