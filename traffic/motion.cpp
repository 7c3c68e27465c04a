// Motion of a live aircraft along its stream of reports: the segment start
// and the timing rules shared by the airborne and the ground branch.
//
// The aircraft replays its target 30 s behind the reports. Each time it
// reaches its front report a segment starts toward the next one: its due
// tick is fixed (within the timing windows around the replay time) and the
// per-tick steps that lf_frameStep applies are computed.
#include "traffic/manager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "traffic/groundmove.h"
#include "traffic/motionmath.h"
#include "traffic/parser.h"

namespace twk {

namespace {

// Knots from which the reports of a take-off count as flying, by category.
constexpr std::array<double, aircraftCategoryCount> rotationSpeed = {90.0, 110.0, 140.0, 150.0, 220.0, 0.0};

double lf_rotationSpeed(AircraftCategory category)
{
    const auto index = static_cast<std::size_t>(category);
    return index < rotationSpeed.size() ? rotationSpeed[index] : rotationSpeed[2];
}

// The ticks left until `dueTick`, as the report's own timing.
std::int32_t lf_ticksUntil(std::int32_t dueTick)
{
    const std::int64_t left = static_cast<std::int64_t>(dueTick) - tickCount.load();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(longestLegTicks)));
}

// The position steps toward the next report over the segment's remaining
// ticks. A leg across the antimeridian goes the short way round; the
// frame step brings the longitude back into range.
void lf_aimAt(LiveAircraft& aircraft, const PositionRecord& next)
{
    const double ticks = gf_remainingTicks(next.dueTick, tickCount.load());
    double dLon = next.lon - aircraft.position.lon;
    if (dLon > 180.0)
        dLon -= 360.0;
    else if (dLon < -180.0)
        dLon += 360.0;
    aircraft.latStep = (next.lat - aircraft.position.lat) / ticks;
    aircraft.lonStep = dLon / ticks;
}

// The aircraft shown at its front report, heading for the next one.
void lf_placeAtFront(LiveAircraft& aircraft)
{
    const PositionRecord& front = aircraft.stream[0];
    const PositionRecord& next = aircraft.stream[1];
    aircraft.position = front.latLon();
    if (front.lat != next.lat || front.lon != next.lon) {
        aircraft.heading = gf_wrapHeading(front.latLon().bearingTo(next.latLon()));
        aircraft.targetHeading = aircraft.heading;
    }
}

} // namespace

void lf_advanceAlongStream(LiveAircraft& aircraft)
{
    auto& stream = aircraft.stream;
    for (;;) {
        // In the air a repeated position is skipped, so the aircraft does not
        // stop in mid-air until it falls due; a rotorcraft may hover, and on
        // the ground a stationary report holds the aircraft.
        while (stream.size() > 1 && !aircraft.onGround) {
            PositionRecord& next = stream[1];
            if (next.lat == stream[0].lat && next.lon == stream[0].lon)
                next.stationary = 1;
            if (next.stationary && aircraft.category != AircraftCategory::Rotorcraft)
                stream.erase(stream.begin() + 1);
            else
                break;
        }
        if (stream.size() > 1)
            break;
        if (!stream.empty() && aircraft.extendStream())
            continue;
        if (aircraft.phase != FlightPhase::parked)
            parking::learnSoftOption(aircraft);
        gf_removeAIAircraft(aircraft);
        return;
    }
    lf_startSegment(aircraft);
}

void lf_startSegment(LiveAircraft& aircraft)
{
    auto& stream = aircraft.stream;
    if (stream.size() < 2)
        return;

    aircraft.path = gf_noCurve();
    aircraft.path.tStart = std::numeric_limits<double>::quiet_NaN();
    aircraft.path.tEnd = std::numeric_limits<double>::quiet_NaN();
    aircraft.pathT = 0.0;

    {
        const PositionRecord& front = stream[0];
        PositionRecord& next = stream[1];
        if (!next.stationary && next.lat == front.lat && next.lon == front.lon)
            next.stationary = 1;
        if (!next.stationary)
            aircraft.targetHeading = front.latLon().bearingTo(next.latLon());
    }

    // Both branches may rebuild the stream; the next report is read again.
    if (aircraft.onGround)
        aircraft.startGroundSegment();
    else
        aircraft.scheduleAirborne();
    if (stream.size() < 2) {
        // Nothing to fly to: stand still; the front stays due and the next
        // tick extends or ends the stream.
        aircraft.latStep = 0.0;
        aircraft.lonStep = 0.0;
        return;
    }

    const PositionRecord& next = stream[1];
    if (next.stationary) {
        aircraft.latStep = 0.0;
        aircraft.lonStep = 0.0;
        if (!aircraft.readyForTakeOff && !aircraft.takingOff)
            aircraft.relaxWindows();
    } else {
        lf_aimAt(aircraft, next);
        const double aimedLat = next.lat;
        const double aimedLon = next.lon;
        const std::int32_t aimedDue = next.dueTick;
        if (aircraft.onGround)
            aircraft.groundSegment();
        else
            aircraft.airborneSegment();
        // A climb-out that skipped ground reports flies to the report that
        // took their place, not to one no longer in the stream.
        if (stream.size() >= 2) {
            const PositionRecord& now = stream[1];
            if (!now.stationary && (now.lat != aimedLat || now.lon != aimedLon || now.dueTick != aimedDue))
                lf_aimAt(aircraft, now);
        }
    }
    stream.pop_front();
}

void lf_joinReplayOnGround(LiveAircraft& aircraft)
{
    // The first segment of a taxiing aircraft starts when its object is in
    // service, seconds after the front report fell due. Each ground segment
    // takes the travel time of its reports from the moment it starts, and the
    // timing windows allow more than that delay, so started from the front
    // report the aircraft would stay that far behind its reports until it
    // next stands still.
    //
    // The join goes over overdue ground reports only: the first airborne
    // report (the take-off under way in the replay) stays ahead, so the
    // aircraft starts from the last ground report before it and the take-off
    // follows its own reports rather than being skipped on the ground.
    auto& stream = aircraft.stream;
    const std::int32_t now = tickCount.load();
    if (!aircraft.onGround || aircraft.phase != FlightPhase::taxi || stream.size() < 2 || stream[0].dueTick >= now
        || stream[0].airborne)
        return;
    bool skipped = false;
    while (stream.size() > 2 && stream[1].dueTick <= now && !stream[0].stationary && !stream[1].stationary
           && !stream[1].airborne) {
        stream.pop_front();
        skipped = true;
    }
    PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    if (front.stationary || next.stationary || next.airborne) {
        // No ground leg to share out in time: the aircraft stands at the
        // report it has got to, not at one the join went past.
        if (skipped)
            lf_placeAtFront(aircraft);
        return;
    }
    const double span = static_cast<double>(static_cast<std::int64_t>(next.dueTick) - front.dueTick);
    const double f =
        span > 0.0 ? std::clamp(static_cast<double>(static_cast<std::int64_t>(now) - front.dueTick) / span, 0.0, 1.0)
                   : 1.0;
    double lon = front.lon + f * groundmath::wrapLongitude(next.lon - front.lon);
    if (lon > 180.0)
        lon -= 360.0;
    else if (lon < -180.0)
        lon += 360.0;
    front.lat += f * (next.lat - front.lat);
    front.lon = lon;
    front.groundSpeed += f * (next.groundSpeed - front.groundSpeed);
    front.dueTick = now;
    lf_placeAtFront(aircraft);
}

void LiveAircraft::setNextDueTick(std::int32_t travelTicks)
{
    if (stream.size() < 2)
        return;
    PositionRecord& next = stream[1];
    const std::int64_t now = tickCount.load();
    std::int64_t due = now + travelTicks;
    if (synthesized <= 0) {
        if (due > static_cast<std::int64_t>(next.dueTick) + upperWindow)
            due = static_cast<std::int64_t>(next.dueTick) + upperWindow;
        else if (due < static_cast<std::int64_t>(next.dueTick) - lowerWindow)
            due = static_cast<std::int64_t>(next.dueTick) - lowerWindow;
    }
    due = std::max(due, now);
    next.dueTick = static_cast<std::int32_t>(
        std::min<std::int64_t>(due, std::numeric_limits<std::int32_t>::max()));
}

void LiveAircraft::scheduleAirborne()
{
    if (stream.size() < 2)
        return;
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    if (next.stationary) {
        if (category == AircraftCategory::Rotorcraft)
            planGroundSegment();
        return;
    }
    const double distance = gf_distanceNm(front.latLon(), next.latLon());
    // A speed that gives no travel time keeps the report's own timing.
    const std::int32_t ownTiming = lf_ticksUntil(next.dueTick);
    std::int32_t ticks = 0;
    if (landing && !next.airborne) {
        const double speed = front.groundSpeed > 0.0 ? front.groundSpeed : 100.0;
        ticks = gf_travelTicks(distance, speed, ownTiming);
    } else {
        ticks = gf_travelTicks(distance, segmentSpeed(), ownTiming);
    }
    setNextDueTick(std::max(shortestSegmentTicks, ticks));
}

double LiveAircraft::segmentSpeed() const
{
    if (stream.size() < 2)
        return stream.empty() ? 0.0 : stream.front().groundSpeed;
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    if (front.groundSpeed == 0.0 && next.groundSpeed == 0.0) {
        const std::int64_t span = std::max<std::int64_t>(
            shortestSegmentTicks, static_cast<std::int64_t>(next.dueTick) - front.dueTick);
        const double speed = gf_distanceNm(front.latLon(), next.latLon()) * ticksPerHour / static_cast<double>(span);
        return std::max(speed, 1.0);
    }
    return (front.groundSpeed + next.groundSpeed) / 2.0;
}

double LiveAircraft::turnAhead() const
{
    if (stream.size() <= 2)
        return 0.0;
    return gf_wrapTurn(stream[1].latLon().bearingTo(stream[2].latLon()) - heading);
}

void LiveAircraft::relaxWindows()
{
    if (lowerWindow > 1000)
        lowerWindow = std::max(1000, lowerWindow - 100);
    if (upperWindow > 1000)
        upperWindow = std::max(1000, upperWindow - 100);
}

bool lf_allAirborneAhead(const LiveAircraft& aircraft)
{
    const auto& stream = aircraft.stream;
    return std::all_of(stream.begin() + std::min<std::ptrdiff_t>(1, std::ssize(stream)), stream.end(),
                       [](const PositionRecord& report) { return report.airborne != 0; });
}

bool lf_fastEnoughAhead(const LiveAircraft& aircraft)
{
    const auto& stream = aircraft.stream;
    const double rotation = lf_rotationSpeed(aircraft.category);
    return std::all_of(stream.begin() + std::min<std::ptrdiff_t>(1, std::ssize(stream)), stream.end(),
                       [rotation](const PositionRecord& report) { return report.groundSpeed >= rotation; });
}

} // namespace twk
