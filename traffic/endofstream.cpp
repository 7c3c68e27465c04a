// When the reports of a live aircraft run dry: made-up reports that carry
// its motion on for a while, or its end; the roll onto a stand and the
// arrival there; and the preparation of an object that is created again.
// Main loop thread only.
#include "traffic/manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "simlink/userdata.h"
#include "traffic/groundmove.h"
#include "traffic/parser.h"

namespace twk {

namespace gm = groundmath;

namespace {

// Ticks are hundredths of a second: 7 * 24 * 3600 * 100 = 60480000.
constexpr std::int32_t oneWeekTicks = 60480000;
// Five minutes.
constexpr std::int32_t pullOutWaitTicks = 30000;
// An airborne aircraft whose reports stop this near the edge of the range
// is not flown on.
constexpr double rangeEdgeNm = 0.5;

// Adds in 64 bits and stops at the largest 32-bit value, so that a far due time cannot overflow
// into the past.
std::int32_t lf_dueAfter(std::int32_t dueTick, std::int64_t ticks)
{
    const std::int64_t due = static_cast<std::int64_t>(dueTick) + ticks;
    return static_cast<std::int32_t>(std::min<std::int64_t>(due, std::numeric_limits<std::int32_t>::max()));
}

// Whether the settings let this category be flown on after its reports end.
bool lf_categoryShown(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Light: return LIGHT_AIRCRAFT.value;
    case AircraftCategory::HighPerf: return HIGH_PERF_AIRCRAFT.value;
    case AircraftCategory::Rotorcraft: return HELICOPTERS.value;
    default: return true;
    }
}

// Stand number 0 means no stand, and a number missing from the list is ignored.
void lf_freeStand(std::int32_t standNumber)
{
    if (standNumber == 0)
        return;
    if (const auto stand = gf_findStandByNumber(standNumber); stand != standList.end())
        stand->occupied = false;
}

} // namespace

// Returns true when a made-up report was appended. The field synthesized holds the allowance: 0
// before the first one, a positive count while they run, -1 once they are used up. Starting at 8,
// reports are made with 8, 7 and so on down to 1; the next call sets -1 and returns false.
bool LiveAircraft::extendStream()
{
    // Done before the check for an empty stream, so an arrival is completed even without reports.
    if (phase == FlightPhase::arriving)
        reachStand();
    if (stream.empty())
        return false;

    std::int32_t k = synthesized;
    if (k < 0)
        return false;
    if (k > 0) {
        if (k == 1) {
            synthesized = -1;
            return false;
        }
        k -= 1;
    }
    if (k == 0) {
        // The first time the stream runs dry.
        if (!lf_categoryShown(category)) {
            k = 0;
        } else if (onGround) {
            // A standing aircraft needs a single report, as its due time lies far ahead. Others on
            // the ground get ten reports of 3 seconds, thus about 30 seconds.
            k = (phase == FlightPhase::parked || phase == FlightPhase::pullOut) ? 1 : 10;
        } else if (!gf_isPositionKnown(userAircraft.latitude, userAircraft.longitude)) {
            // Without a user position the range cannot be tested, so the full 8 reports of 8
            // seconds are allowed, about 64 seconds.
            k = 8;
        } else {
            // One leaving the range is not flown on.
            const double fromUser = gf_distanceNm(position, userAircraft.position());
            k = fromUser >= lateralRangeNm.load() - rangeEdgeNm ? 0 : 8;
        }
    }
    // On the first run-dry synthesized is still 0 here, so a later call judges the aircraft
    // afresh.
    if (k <= 0)
        return false;
    synthesizeReport(k);
    return true;
}

// Copies the front report, changes speed, position and height to suit the phase of movement, and
// appends the result. The allowance is stored for the next extendStream call and also shapes the
// landing speed.
void LiveAircraft::synthesizeReport(std::int32_t allowance)
{
    if (stream.empty())
        return;
    synthesized = allowance;
    const PositionRecord& front = stream.front();
    PositionRecord r = front;
    const int o = onGround ? 3 : 8; // seconds between made-up reports

    const auto standStill = [&r] {
        r.stationary = 1;
        r.groundSpeed = 0.0;
    };

    // A speed the report does not hold counts as none.
    const double gs = std::isfinite(front.groundSpeed) ? front.groundSpeed : 0.0;
    if (front.stationary || phase == FlightPhase::parked) {
        standStill();
    } else {
        double m = 0.0;
        bool moving = true;
        if (onGround) {
            if (readyForTakeOff) {
                // Roll-out after touchdown: from 145 knots the successive reports give 100, 80,
                // 60, 30, 20 and then stay at 20.
                m = gs >= 140.0 ? 100.0 : gs >= 100.0 ? 80.0 : gs >= 80.0 ? 60.0 : gs >= 60.0 ? 30.0 : 20.0;
                r.verticalSpeed = 0.0;
            } else if (takingOff) {
                // Acceleration: from standstill speed the successive reports give 40, 80, 110,
                // 150, 170 and then 180 knots.
                if (gs <= 30.0) {
                    m = 40.0;
                } else if (gs <= 60.0) {
                    m = 80.0;
                } else if (gs <= 100.0) {
                    m = 110.0;
                } else if (gs <= 140.0) {
                    m = 150.0;
                    r.verticalSpeed = 600.0;
                } else if (gs <= 160.0) {
                    m = 170.0;
                    r.verticalSpeed = 1200.0;
                } else {
                    m = 180.0;
                    r.verticalSpeed = 2400.0;
                }
            } else {
                // On the ground with neither a landing roll nor a take-off under way, the aircraft
                // stops where it is.
                standStill();
                moving = false;
            }
        } else if (landing && allowance < 4) {
            // The last three reports of a landing hold the speed; the earlier ones each take off a
            // tenth, but not below 1 knot.
            m = gs;
        } else if (landing) {
            m = std::max(gs * 90.0 / 100.0, 1.0);
        } else {
            m = std::max(gs * 95.0 / 100.0, 1.0);
        }
        if (moving) {
            r.groundSpeed = m;
            if (m > 0.0) {
                // Knots over o seconds, turned into feet: 360000 is the number of ticks in an
                // hour. At 20 knots for 3 seconds that is 300 * 20 / 360000 = 0.0167 nm, about 101
                // feet.
                const LatLon p = gf_destinationPoint(front.latLon(), heading, o * 100.0 * m * gm::feetPerNm / 360000.0);
                r.lat = p.lat;
                r.lon = p.lon;
                r.stationary = p == front.latLon() ? 1 : 0;
                if (landing && flareStage == 0) {
                    r.verticalSpeed = -667.0;
                    r.altitude -= o * 10.005;
                    r.airborne = r.altitude > 0.0 ? 1 : 0;
                    if (!r.airborne)
                        r.altitude = 0.0;
                } else if (!landing && phase == FlightPhase::takeOffRoll) {
                    r.verticalSpeed = 1500.0;
                    // 1500 feet a minute is 25 feet a second, so a 3 second report adds 75 feet.
                    r.altitude += o * 25.0;
                    r.airborne = r.altitude > 0.0 ? 1 : 0;
                    if (!r.airborne)
                        r.altitude = 0.0;
                }
            }
        }
    }

    if (phase == FlightPhase::parked || phase == FlightPhase::pullOut) {
        // It stays until other rules remove it; the stand is free for others.
        r.dueTick = lf_dueAfter(front.dueTick, phase == FlightPhase::parked ? oneWeekTicks : pullOutWaitTicks);
        reportedAtStand = 0;
        lf_freeStand(standNumber);
    } else {
        r.dueTick = lf_dueAfter(front.dueTick, 100 * o);
    }
    stream.push_back(r);
}

// Too far from the stand, the aircraft goes back to taxiing and none of the arrival steps run.
// Otherwise parkedSince is set early because the learning steps at the end use it.
void LiveAircraft::reachStand()
{
    if (gf_distanceNm(position, standPosition) > gm::nm2m) {
        setPhase(FlightPhase::taxi);
        return;
    }
    setPhase(FlightPhase::parked);
    if (const auto stand = gf_findStandByNumber(standNumber); standNumber != 0 && stand != standList.end())
        stand->occupied = true;
    parkedSince = gf_weekTime();
    if (shortStay && LOG.value)
        gf_log(fmt::format("          towed aircraft {} parks", summaryText()));
    if (!stream.empty())
        stream.front().stationary = 1;
    stoppedSince = gf_pcClock100ns();
    standLastDistance = 0.0;
    awayCount = 0;
    learnStandCargo();
    // Chooses the cabin light from standCargo, so any change to that field has to come before this
    // call.
    setParkedCommands();
    if (LOG.value)
        gf_log(fmt::format("{:8}: {:8} arrived at stand {}", gf_standText(standNumber), callsign, gf_nowClockText()));
    arrivalCheckList.push_back(hexid);
    // Only an aircraft with an operator code whose cargo kind matches the stand is offered as an
    // option, and the follow-up runs only if it was accepted.
    if (!operatorCode.empty() && cargo == standCargo
        && parking::addRealOption(standNumber, *this, false, parkedSince, false)) {
        gf_recordRecentLearned(hexid, parkedSince);
        lf_enforceMaxPark(0);
    }
}

// Appends two reports, the run to the stand and the stop on it. The parameter standPosition hides
// the member of the same name, so the caller's position is used here. The heading is in radians,
// while track is stored in degrees.
void LiveAircraft::appendStandTarget(const LatLon& standPosition, double standHeading)
{
    if (stream.empty())
        return;
    PositionRecord& last = stream.back();
    const bool same = last.latLon() == standPosition;
    const std::int32_t t = gm::travelTicks(gf_distanceNm(last.latLon(), standPosition), standTaxiSpeed);
    last.groundSpeed = standTaxiSpeed;

    const PositionRecord& front = stream.front();
    PositionRecord run;
    run.lat = standPosition.lat;
    run.lon = standPosition.lon;
    run.roll = bank;
    run.trueHeading.reset();
    run.altitude = altitude;
    // The run lasts at least one second: if the travel takes 40 ticks, it is due 100 ticks after
    // the front report and the stop 50 ticks later, at 150.
    run.dueTick = lf_dueAfter(front.dueTick, std::max(100, t));
    run.groundSpeed = standTaxiSpeed;
    run.trueAirspeed = standTaxiSpeed;
    run.track = standHeading * radToDeg;
    run.verticalSpeed = 0.0;
    run.airborne = 0;
    run.stationary = same ? 1 : 0;
    run.headingKnown = front.headingKnown;

    PositionRecord stop = run;
    stop.groundSpeed = 0.0;
    stop.trueAirspeed = 0.0;
    stop.stationary = 1;
    stop.dueTick = lf_dueAfter(run.dueTick, 50);
    stream.push_back(run);
    stream.push_back(stop);

    // Kept in radians, as userNearPath compares it with a bearing in radians.
    targetHeading = standHeading;
    if (synthesized > 0)
        resetWindows();
}

// Puts a report of the present situation ahead of the stream, so that the new object starts from
// there. The former front report stays behind it as the next target.
void LiveAircraft::prepareRecreate()
{
    if (stream.empty())
        return;
    // A copy, because the front report itself is changed below. It keeps the airborne flag, which
    // liveAIAdded reads from the front of the stream to tell ground from air.
    PositionRecord r = stream.front();
    if (phase == FlightPhase::parked) {
        if (stream.size() > 1) {
            gf_log(fmt::format("{:8}: {} {} livery change stream.size: {} !", gf_standText(standNumber), callsign,
                               gf_utcClockText(), stream.size()));
            // Later reports are dropped so that a parked aircraft has nothing to move towards.
            stream.resize(1);
        }
        PositionRecord& front = stream.front();
        front.stationary = 1;
        front.track = heading * radToDeg;
        r.stationary = 1;
    } else {
        r.lat = position.lat;
        r.lon = position.lon;
        r.roll = bank;
        r.altitude = altitude;
        PositionRecord& front = stream.front();
        front.stationary = front.latLon() == position ? 1 : 0;
    }
    // Due one tick from now, so the stream goes on to the former front report almost at once.
    r.dueTick = lf_dueAfter(tickCount.load(), 1);
    stream.push_front(r);
    // In this state the collision checks pass the aircraft over, as they act only on inSim.
    state = AircraftState::recreate;
}

} // namespace twk
