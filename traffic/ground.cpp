// Ground movement of a live aircraft: leaving the stand (push-back or
// pull-out), curves and turn rates while taxiing, the take-off preparation
// and roll, and the roll-out after landing. Runs on the main loop thread at
// each ground segment start.
#include "traffic/manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/timeutil.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "traffic/groundmove.h"
#include "traffic/parser.h"

namespace twk {

namespace gm = groundmath;

namespace {

constexpr LightSet leaveStandLights{1, 1, 0, 1, 0, 1, 0};
constexpr LightSet takeOffLights{1, 1, 1, 1, 1, 1, 0};
constexpr LightSet runwayVacatedLights{1, 1, 0, 1, 0, 1, 1};

// Objects at or below the user's id (or the ids the simulator keeps for
// itself) are not ours to command.
bool lf_ownObject(std::uint32_t objectId)
{
    return objectId > 2 && objectId > userObjectId.load();
}

void lf_queueLights(const LiveAircraft& aircraft, const LightSet& lights)
{
    if (lf_ownObject(aircraft.objectId))
        gf_queueLights(aircraft.objectId, lights);
}

void lf_queueEngineStart(const LiveAircraft& aircraft)
{
    if (lf_ownObject(aircraft.objectId))
        gf_queueEngineStart(aircraft.objectId);
}

// Spoiler handle and both throttle levers to 0 percent. Sent at once rather
// than with the frame, hence under the command mutex like every other
// request from outside the simulator link's thread.
void lf_zeroAIControls(const LiveAircraft& aircraft)
{
    // Light aircraft are left out before the object id is even looked at; for the rest, only
    // objects of ours receive the zeros.
    if (aircraft.category == AircraftCategory::Light || !lf_ownObject(aircraft.objectId))
        return;
    double controls[3] = {0.0, 0.0, 0.0};
    std::lock_guard lock(simCommandMutex);
    // The handle is tested with the mutex already held, so nobody who takes the same mutex can
    // change it between this test and the send.
    if (simConnectHandle == nullptr || simConnectDisabled)
        return;
    simConnect().SetDataOnSimObject(simConnectHandle, DEF_AI_CONTROLS, aircraft.objectId,
                                    SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0, sizeof controls, controls);
}

// NaN in either control coordinate means the segment has no curve. startTakeOffRoll writes NaN to
// cancel one, and the frame step makes the same test to choose between straight and curved motion.
bool lf_hasCurve(const LiveAircraft& aircraft)
{
    return !std::isnan(aircraft.path.controlEast) && !std::isnan(aircraft.path.controlNorth);
}

// The remaining ticks of the segment toward the second report.
std::int32_t lf_remainingTicks(const LiveAircraft& aircraft)
{
    // Reads the second report unchecked, so the caller must hold at least two. The difference is
    // taken in 64 bits, and an overdue report still yields 25 ticks, which keeps the divisions by
    // this value in groundSegment finite.
    const std::int64_t left = static_cast<std::int64_t>(aircraft.stream[1].dueTick) - tickCount.load();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 25, gm::maxTravelTicks));
}

std::int32_t lf_tickAfter(std::int32_t ticks)
{
    // The sum is formed in 64 bits and held at the largest 32-bit tick, so a far-off due tick
    // cannot wrap to a negative one.
    const std::int64_t due = static_cast<std::int64_t>(tickCount.load()) + ticks;
    return static_cast<std::int32_t>(std::min<std::int64_t>(due, std::numeric_limits<std::int32_t>::max()));
}

// A report of the stand departure at p: standing-taxi speed, nothing else.
PositionRecord lf_departurePoint(const LiveAircraft& aircraft, const LatLon& p, std::int32_t dueTick)
{
    PositionRecord r;
    r.lat = p.lat;
    r.lon = p.lon;
    r.groundSpeed = aircraft.standTaxiSpeed;
    r.dueTick = dueTick;
    return r;
}

bool lf_isRotorcraft(const LiveAircraft& aircraft)
{
    return aircraft.category == AircraftCategory::Rotorcraft;
}

} // namespace

// Chooses the work for a new segment by phase. Push-back, pull-out and parked aircraft are handled
// inside the switch and return there; the others go on to turn shaping, the arrival test and then
// planGroundSegment, which must come last because it times the reports as the earlier steps left
// them.
void LiveAircraft::startGroundSegment()
{
    if (stream.size() < 2)
        return;
    switch (phase) {
    case FlightPhase::pushBack:
        // lf_startPushBack sets the stage to 2. The first segment start after that makes it 1 and
        // prepares the second leg; the next makes it 0 and hands over to the pull-out.
        pushBackStage -= 1;
        if (pushBackStage == 1) {
            // Second leg: straight back unless a report showed the side to turn to.
            if (!pushBackTurnSet) {
                // The last report is the side point p3. Without it the aircraft simply carries on
                // to p1, straight behind the stand.
                if (stream.size() > 2)
                    stream.pop_back();
            } else {
                // The stream already ends in the side point for the other direction, so only a
                // right turn has to swap in the stored one. This must precede setupCurve, which
                // takes the last of the three reports as the curve's end.
                if (pushBackTurnRight)
                    stream.back() = pushBackEnd;
                if (stream.size() > 2) {
                    setupCurve();
                    turnAngle = 90.0;
                    // The curve parameter runs from 0 to 1, so its step is one over the ticks of a
                    // 90 degree turn: a turnRate of 0.01 gives 90 / 0.01 / 100 = 90 ticks and a
                    // step of 1/90.
                    const std::int32_t k = turnRate > 0.0 ? gm::roundTicks(90.0 / turnRate / 100.0) : 1;
                    pathTStep = 1.0 / std::max(1, k);
                }
            }
        } else if (pushBackStage <= 0) {
            // Aiming at the present heading leaves nothing to turn toward when the push-back ends.
            targetHeading = heading;
            lf_queueEngineStart(*this);
            setThrottle(0);
            setFlaps(1);
            setPhase(FlightPhase::pullOut);
            pushBackStage = 1;
            pullOutDistance = 900.0;
            synthesized = 0;
            // lf_startPushBack does not clear atStand itself as lf_startPullOut does; for a
            // push-back it happens here.
            atStand = 0;
            planGroundSegment();
            return;
        }
        planGroundSegment();
        return;
    case FlightPhase::pullOut:
        planGroundSegment();
        return;
    case FlightPhase::parked:
        lowerWindow = 3000;
        upperWindow = takingOff ? 5000 : 3000;
        if (atStand) {
            // The side on which the last report lies decides. With the stand heading 350 and the
            // bearing 20 degrees, the raw difference of -330 wraps to 30, so the aircraft pulls
            // out. The value is rounded first, so 89.6 counts as 90 and means push-back.
            const double bearing = standPosition.bearingTo(stream.back().latLon());
            const double off = std::round(gm::wrapPi(bearing - standHeading) * radToDeg);
            if (std::abs(off) < 90.0)
                lf_startPullOut(*this);
            else
                lf_startPushBack(*this);
        }
        if (stream.size() >= 2)
            planGroundSegment();
        return;
    default:
        break;
    }

    if (!stream[1].stationary)
        gf_shapeGroundTurn(*this, std::abs(turnAhead()) * radToDeg);

    // Comes after the shaping above, which may just have created a curve. Up to 3 degrees off,
    // turning stays 0 and the frame step leaves a taxiing aircraft's heading alone; on a curve the
    // path's own direction steers instead.
    if (!lf_hasCurve(*this)) {
        turnAngleAbs = std::abs(gm::wrapPi(targetHeading - heading)) * radToDeg;
        turning = turnAngleAbs > 3.0;
    } else {
        turning = 0;
    }

    // Arrival: the reports have stopped while taxiing.
    if (stream.back().stationary && phase == FlightPhase::taxi && parkingFileLoaded.load()) {
        // An aircraft that has just left a stand is not parked again merely because its reports
        // stop, unless shortStay is set.
        const bool fromOwnStand = previousPhase == FlightPhase::parked || previousPhase == FlightPhase::pushBack
            || previousPhase == FlightPhase::pullOut;
        if (shortStay || !fromOwnStand) {
            // With synthesized above 0 the arrival needs no further proof. Otherwise the next
            // report must show 5 knots or less and the last one must lie within 35 metres of the
            // aircraft.
            if (synthesized > 0)
                arriveAtStand(learnPending != 0);
            else if (stream[1].groundSpeed <= 5.0 && gf_distanceNm(position, stream.back().latLon()) <= gm::nm35m)
                arriveAtStand(false);
        }
    }

    if (stream.size() >= 2)
        planGroundSegment();
}

void gf_shapeGroundTurn(LiveAircraft& aircraft, double d)
{
    auto& stream = aircraft.stream;
    if (stream.size() < 2 || stream[1].stationary)
        return;
    if (stream.size() < 3) {
        // Two reports cannot form a curve, which needs a start, a control point and an end; only a
        // split by speed is left.
        if (aircraft.synthesized <= 0)
            aircraft.checkSpeedChange();
        return;
    }
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    const PositionRecord& third = stream[2];
    // Written as a negation so that a turn angle that is not a number also ends here instead of
    // reaching the curve.
    if (third.stationary || !(d > 3.0)) {
        aircraft.checkSpeedChange();
        return;
    }
    const std::int64_t apart = static_cast<std::int64_t>(next.dueTick) - front.dueTick;
    // Halving the leg moves the curve closer to the corner. For a 60 degree turn 1000 ticks ahead,
    // the midpoint falls at 500; once it is the front report, the 500 ticks left are below 600 and
    // the second half becomes a curve.
    if (d > 45.0 && gf_distanceNm(front.latLon(), next.latLon()) > gm::nm50m && front.groundSpeed <= 43.0
        && std::max<std::int64_t>(25, apart) >= 600) {
        lf_insertMidpoint(aircraft); // a slow sharp turn gets an extra report
    } else if (d <= 160.0 && front.latLon() != third.latLon()) {
        aircraft.setupCurve();
        aircraft.turnAngle = d;
    } else {
        aircraft.checkSpeedChange();
    }
}

// Works out how long the segment lasts and how fast the heading may change in it, then passes the
// duration to setNextDueTick.
void LiveAircraft::planGroundSegment()
{
    if (stream.size() < 2)
        return;
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    if (next.stationary) {
        // Waiting: the stop lasts as long as the reports say.
        const std::int64_t apart = std::max<std::int64_t>(25, static_cast<std::int64_t>(next.dueTick) - front.dueTick);
        // With the front due at 1000, the next at 1400 and the clock at 1100, 300 ticks of waiting
        // remain.
        const std::int64_t t = static_cast<std::int64_t>(front.dueTick) + apart - tickCount.load();
        setNextDueTick(static_cast<std::int32_t>(std::clamp<std::int64_t>(t, 25, gm::maxTravelTicks)));
        return;
    }

    // Starts from the base rate each time, so the scaling below does not build up from segment to
    // segment.
    turnRate = groundTurnRate;
    const double s = gf_distanceNm(front.latLon(), next.latLon());
    const double speed = segmentSpeed();
    std::int32_t t = 25;
    if (speed > 0.0 && std::isfinite(speed))
        t = std::max(25, gm::roundTicks(s * ticksPerHour / speed));

    if (lf_hasCurve(*this) || turning) {
        const double f = turning ? turnAngleAbs : turnAngle;
        const std::int32_t g = turnRate > 0.0 ? std::max(1, gm::roundTicks(f / turnRate / 100.0)) : 1;
        if (f != 0.0 && s > 0.0) {
            // r is how many times the turn fits into the segment: 1200 ticks of travel against 300
            // of turning gives 4.
            const double r = static_cast<double>(t) / g;
            if (f <= 45.0) {
                if (r >= 1.2) {
                    // Time to spare slows a small turn. With r = 4, f = 30 and a 60 metre leg the
                    // candidates are 1.33, 2 and 4, so the rate is divided by 1.33.
                    const double c = std::min({r * 10.0 / f, r * gm::turnSpreadNm / s, r});
                    if (c != 0.0)
                        turnRate /= c;
                } else if (r != 0.0) {
                    // With too little time this speeds the turn up: r = 0.5 doubles the rate.
                    turnRate /= r;
                }
            } else {
                turnRate = std::min(r, std::min(f, 90.0) / 30.0) * turnRate;
                if (f >= 90.0) {
                    lowerWindow = std::max(lowerWindow, 2000);
                    upperWindow = std::max(upperWindow, 2000);
                }
            }
        }
    }
    setNextDueTick(t);
}

// Replaces the next two reports by one curve from the present position to the third report, with
// the next one as its control point. Offsets are metres north and east of the origin. Does nothing
// with fewer than three reports.
void LiveAircraft::setupCurve()
{
    if (stream.size() < 3)
        return;
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    PositionRecord& third = stream[2];
    // The third report becomes the second below, and groundSegment takes its target speed from
    // there, so a missing speed is filled with the mean: 10 and 6 give 8.
    if (third.groundSpeed == 0.0)
        third.groundSpeed = (front.groundSpeed + next.groundSpeed) / 2.0;

    path.originLat = position.lat;
    path.originLon = position.lon;
    path.tStart = 0.0;
    path.tEnd = 1.0;
    const double eastScale = metresPerDegree * std::cos(position.lat * degToRad);
    path.endNorth = (third.lat - position.lat) * metresPerDegree;
    path.endEast = gm::wrapLongitude(third.lon - position.lon) * eastScale;
    path.controlNorth = (next.lat - position.lat) * metresPerDegree;
    // wrapLongitude turns NaN into 0, which would pass for a real control point; handing NaN
    // through keeps the segment without a curve.
    path.controlEast = std::isnan(next.lon) ? next.lon : gm::wrapLongitude(next.lon - position.lon) * eastScale;
    // Must stay last: the erase moves the reports that the references above point to.
    stream.erase(stream.begin() + 1);
}

void LiveAircraft::checkSpeedChange()
{
    if (stream.size() < 2)
        return;
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    // A change from 10 to 20 knots over 200 metres gets a midpoint at 15, and neither half then
    // differs by more than 5.
    if ((front.groundSpeed > 0.0 || next.groundSpeed > 0.0) && std::abs(front.groundSpeed - next.groundSpeed) > 5.0
        && gf_distanceNm(front.latLon(), next.latLon()) >= gm::nm100m)
        lf_insertMidpoint(*this);
}

void lf_insertMidpoint(LiveAircraft& aircraft)
{
    auto& stream = aircraft.stream;
    if (stream.size() < 2)
        return;
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    // Whatever is not averaged below, such as the vertical speed, is inherited from the front
    // report.
    PositionRecord mid = front;
    mid.lat = (front.lat + next.lat) / 2.0;
    // Halfway along the shorter way round, also across the antimeridian.
    mid.lon = front.lon + gm::wrapLongitude(next.lon - front.lon) / 2.0;
    if (mid.lon > 180.0)
        mid.lon -= 360.0;
    else if (mid.lon <= -180.0)
        mid.lon += 360.0;
    mid.groundSpeed = (front.groundSpeed + next.groundSpeed) / 2.0;
    mid.altitude = (front.altitude + next.altitude) / 2.0;
    mid.dueTick = static_cast<std::int32_t>((static_cast<std::int64_t>(front.dueTick) + next.dueTick) / 2);
    mid.airborne = mid.altitude > 0.0 ? 1 : 0;
    if (!mid.airborne)
        mid.altitude = 0.0;
    // The front may be a stop; copied over, its flag would make planGroundSegment wait at the
    // midpoint instead of moving.
    mid.stationary = 0;
    stream.insert(stream.begin() + 1, mid);
}

void lf_startPullOut(LiveAircraft& aircraft)
{
    auto& stream = aircraft.stream;
    if (stream.empty())
        return;
    aircraft.atStand = 0;
    aircraft.synthesized = 0;
    // One wing span ahead of the stand.
    const LatLon p =
        gf_destinationPoint(aircraft.standPosition, aircraft.standHeading, 2.0 * aircraft.halfSpan * gm::feetPerNm);
    stream.front().groundSpeed = aircraft.standTaxiSpeed;
    const PositionRecord r = lf_departurePoint(
        aircraft, p, lf_tickAfter(gm::travelTicks(gf_distanceNm(aircraft.position, p), aircraft.standTaxiSpeed)));
    // Drops the reports that were ahead, so the segment leads to the departure point alone.
    stream.resize(1);
    stream.push_back(r);

    // The phase is taxi rather than pullOut because, without a curve, the frame step does not
    // advance the position in pullOut.
    aircraft.setPhase(FlightPhase::taxi);
    aircraft.targetHeading = aircraft.heading;
    lf_queueLights(aircraft, leaveStandLights);
    lf_queueEngineStart(aircraft);
    aircraft.setThrottle(0);
    aircraft.setFlaps(1);
    if (LOG.value)
        gf_log(fmt::format("{:8}: {:8} pull out {}", gf_standText(aircraft.standNumber), aircraft.callsign,
                           gf_nowClockText()));
}

void lf_startPushBack(LiveAircraft& aircraft)
{
    auto& stream = aircraft.stream;
    const auto stand = gf_findStandByNumber(aircraft.standNumber);
    // If the stand is not found, nothing has been changed yet and the aircraft stays parked with
    // its reports.
    if (stand == standList.end() || stream.empty())
        return;
    const double back = gm::wrapTwoPi(aircraft.standHeading + gm::pi);
    const double speed = aircraft.standTaxiSpeed;

    aircraft.synthesized = 0;
    // Straight back, two and a half stand radii.
    const LatLon p1 = gf_destinationPoint(aircraft.position, back, 2.5 * stand->radius * gm::feetPerNm);
    stream.front().groundSpeed = speed;
    aircraft.targetHeading = aircraft.heading;
    const std::int32_t m = gm::travelTicks(gf_distanceNm(aircraft.position, p1), speed);
    stream.resize(1);
    stream.push_back(lf_departurePoint(aircraft, p1, lf_tickAfter(m)));
    // The stream is now front, midpoint, p1. The midpoint is where the second leg starts, with p1
    // as the control point if it turns.
    lf_insertMidpoint(aircraft);

    // The two side points of the second leg, one half span either way.
    const double u = aircraft.halfSpan * gm::feetPerNm;
    const LatLon p2 = gf_destinationPoint(p1, gm::wrapTwoPi(back + gm::pi / 2.0), u);
    const LatLon p3 = gf_destinationPoint(p1, gm::wrapTwoPi(back - gm::pi / 2.0), u);
    const LatLon mid = stream[1].latLon();
    // Half the first leg plus the way from the midpoint to the side. p2 and p3 mirror each other
    // across the push-back line, so one due tick serves both.
    const std::int32_t sideDue = lf_tickAfter(m / 2 + gm::travelTicks(gf_distanceNm(mid, p2), speed));
    aircraft.pushBackEnd = lf_departurePoint(aircraft, p2, sideDue);
    stream.push_back(lf_departurePoint(aircraft, p3, sideDue));

    lf_queueLights(aircraft, leaveStandLights);
    aircraft.setPhase(FlightPhase::pushBack);
    aircraft.pushBackStage = 2;
    if (LOG.value)
        gf_log(fmt::format("{:8}: {:8} push back {}", gf_standText(aircraft.standNumber), aircraft.callsign,
                           gf_nowClockText()));
}

void LiveAircraft::groundSegment()
{
    if (stream.size() < 2)
        return;
    if (phase == FlightPhase::airborne || phase == FlightPhase::parked) {
        setPhase(FlightPhase::taxi);
    } else if (!takingOff) {
        // In this state the flag marks a landing roll still in progress: rollOut clears it once
        // the aircraft has left the runway heading.
        if (readyForTakeOff)
            rollOut();
        else
            setThrottle(lf_isRotorcraft(*this) ? 4 : 0);
    } else if (lf_isRotorcraft(*this)) {
        setThrottle(4);
    } else {
        const double d = stream[0].groundSpeed;
        const double e = stream[1].groundSpeed;
        // Either report can raise the lever, the next one at a limit 5 knots higher. Speeds of 18
        // and 26 miss the first pair but meet 25 in the second, giving 2.
        if (d >= 25.0 || e >= 30.0)
            setThrottle(4);
        else if (d >= 20.0 || e >= 25.0)
            setThrottle(2);
        else if (d >= 15.0 || e >= 20.0)
            setThrottle(1);
        else
            setThrottle(0);
    }

    if (!readyForTakeOff && !takingOff)
        relaxWindows();
    // A running flare or take-off roll owns pitch and bank; resetting them here would snap the
    // nose level in the middle of the movement.
    if (flareStage == 0 && phase != FlightPhase::takeOffRoll) {
        pitch = staticPitch;
        pitchStep = 0.0;
        bank = 0.0;
        bankStep = 0.0;
    }
    const std::int32_t remaining = lf_remainingTicks(*this);
    if (lf_hasCurve(*this))
        pathTStep = 1.0 / remaining;
    // Negative during push-back, since the aircraft moves tail first.
    targetAirspeed = phase == FlightPhase::pushBack ? -stream[1].groundSpeed : stream[1].groundSpeed;

    // The take-off roll starts once the reports ahead are fast and climbing.
    if (takingOff && phase != FlightPhase::takeOffRoll && stream[0].groundSpeed >= 43.0) {
        for (std::size_t i = 1; i < stream.size(); ++i) {
            // The first report ahead that climbs at 256 or less settles the matter: the roll then
            // needs both checks below, or it does not start in this segment.
            if (stream[i].verticalSpeed <= 256.0) {
                if (lf_fastEnoughAhead(*this) && lf_allAirborneAhead(*this)) {
                    altStep = maxClimbStep;
                    startTakeOffRoll();
                }
                return;
            }
        }
        if (lf_allAirborneAhead(*this))
            altStep = std::max(stream[1].altitude - altitude, 0.1) / remaining;
        else
            altStep = maxClimbStep;
        startTakeOffRoll();
    }
}

void LiveAircraft::prepareTakeOff()
{
    // Only a warning; the preparation goes on regardless.
    if (shortStay)
        gf_logWarning("towed aircraft takes-off?");
    takingOff = 1;
    setThrottle(0);
    setSpoilers(false);
    setFlaps(1);
    landing = 0;
    learnPending = 0;
    climbConfigured = 0;
    lf_queueLights(*this, takeOffLights);
    upperWindow = 5000;
    lowerWindow = 3000;
    if (!operatorCode.empty())
        parking::learnSoftOption(*this);
}

void LiveAircraft::startTakeOffRoll()
{
    // The frame step counts this down and moves the nose toward rotatePitch while it is above 0.
    // With rotateTicks at 0, the first tick already goes on to the climb.
    rotateCountdown = rotateTicks;
    pitchStep = rotateTicks > 0 ? (rotatePitch - pitch) / rotateTicks : 0.0;
    bank = 0.0;
    bankStep = 0.0;
    if (!takingOff)
        prepareTakeOff();
    setPhase(FlightPhase::takeOffRoll);
    gf_log(fmt::format("          {:8} took-off {}", callsign, gf_nowClockText()));
    // Cancels a leftover taxi curve. Together with the zero headingStep this makes the frame step
    // hold the heading along the roll.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    path.tStart = nan;
    path.tEnd = nan;
    path.controlEast = nan;
    path.controlNorth = nan;
    headingStep = 0.0;
    // Has to follow prepareTakeOff, which sets the throttle to 0.
    if (readyForTakeOff) {
        // A touch-and-go: the spoilers stay out on the new roll.
        readyForTakeOff = 0;
        landing = 0;
        learnPending = 0;
        setThrottle(4);
        setSpoilers(true);
        setFlaps(1);
    }
}

void LiveAircraft::rollOut()
{
    // Wrapped, so landing on 355 and now heading 12 counts as 17 degrees off, past the limit of
    // 15.
    const double off = gm::wrapPi(heading - landingHeading);
    if (std::abs(off) >= 15.0 * degToRad) {
        // Turned off the runway.
        setFlaps(0);
        // Ends the landing roll: groundSegment no longer calls rollOut, so this branch is not
        // repeated.
        readyForTakeOff = 0;
        landingHeading = 0.0;
        setThrottle(lf_isRotorcraft(*this) ? 4 : 0);
        setSpoilers(false);
        lf_zeroAIControls(*this);
        lf_queueLights(*this, runwayVacatedLights);
        return;
    }
    // Above 90 knots nothing changes yet; an empty stream counts as standing still.
    const double speed = stream.empty() ? 0.0 : stream.front().groundSpeed;
    if (speed <= 30.0) {
        setFlaps(0);
    } else if (speed <= 90.0) {
        setSpoilers(false);
        lf_zeroAIControls(*this);
        setFlaps(1);
    }
}

} // namespace twk
