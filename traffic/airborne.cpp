// The segment start of a live aircraft in the air: the vertical profile
// toward the next report (climb limits, the descent on approach, the
// touchdown segment), the pitch that goes with the vertical speed, the
// heading and bank of the turn, and the configuration that follows altitude
// and height above ground: lights, throttle, gear, flaps and cabin light.
#include "traffic/manager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "simlink/queues.h"
#include "traffic/motionmath.h"
#include "traffic/parkstate.h"
#include "traffic/parser.h"
#include "traffic/readers.h"

namespace twk {

namespace {

// The limits are in degrees, while headings, bank and pitch of an aircraft are in radians; the
// users multiply by degToRad.
struct CategoryLimits {
    double largestBank;        // degrees
    double largestBankChange;  // degrees per tick
    double largestPitchChange; // degrees per tick
};
// The rows must stay in the order of the AircraftCategory values, because lf_limits uses the value
// as the index. A missing last row would be filled with zeros, and that category could then
// neither bank nor pitch.
constexpr std::array<CategoryLimits, aircraftCategoryCount> categoryLimits = {{
    {40.0, 0.035, 0.01},   // Light
    {35.0, 0.0275, 0.0085}, // Buzjets
    {30.0, 0.02, 0.0075},  // Large
    {20.0, 0.015, 0.005},  // Heavy
    {90.0, 0.1, 0.03},     // HighPerf
    {75.0, 0.06, 0.03},    // Rotorcraft
}};

// A value outside the table gets row 2, the one for Large.
const CategoryLimits& lf_limits(AircraftCategory category)
{
    const auto index = static_cast<std::size_t>(category);
    return categoryLimits[index < categoryLimits.size() ? index : 2];
}

constexpr double highLevel = 10000.0;           // feet: the climb-out light set above
constexpr double approachRadius = 10.0;         // nm around the park airport
constexpr LightSet highLights{1, 1, 0, 0, 0, 0, 1};
constexpr LightSet lowLights{1, 1, 1, 1, 1, 1, 1};

// Where the throttle choices below ask this, rotorcraft get index 4 in place of 1, 2 or 3.
bool lf_isRotorcraft(const LiveAircraft& aircraft)
{
    return aircraft.category == AircraftCategory::Rotorcraft;
}

// Ticks left until the next report is due. The stream must hold at least two reports, which the
// callers check before they divide by the result.
std::int32_t lf_remaining(const LiveAircraft& aircraft)
{
    return gf_remainingTicks(aircraft.stream[1].dueTick, tickCount.load());
}

// The climb toward the next report, never steeper than the model climbs;
// no descent while the reports still stand on the ground.
double lf_climbStep(const LiveAircraft& aircraft)
{
    const PositionRecord& next = aircraft.stream[1];
    // 300 feet to climb in 1500 ticks gives 0.2 feet a tick, or maxClimbStep if that is smaller.
    if (next.altitude > aircraft.altitude)
        return std::min((next.altitude - aircraft.altitude) / lf_remaining(aircraft), aircraft.maxClimbStep);
    return 0.0;
}

bool lf_nearParkAirport(const LiveAircraft& aircraft)
{
    return !parkAirportCode.empty() && gf_distanceNm(aircraft.position, parkAirportPosition) <= approachRadius;
}

// Sets the vertical speed v on the next report and flies it.
void lf_sinkAt(LiveAircraft& aircraft, double v)
{
    // The report itself is changed too, because the pitch is worked out from its vertical speed
    // afterwards. Dividing by 6000 turns feet a minute into feet a tick: -600 gives -0.1.
    aircraft.stream[1].verticalSpeed = v;
    aircraft.targetVerticalSpeed = v;
    aircraft.altStep = v / 6000.0;
}

} // namespace

void LiveAircraft::airborneSegment()
{
    if (stream.size() < 2)
        return;
    // A take-off roll keeps its phase, which also leaves the pitch alone further down.
    if (phase != FlightPhase::takeOffRoll && phase != FlightPhase::airborne)
        setPhase(FlightPhase::airborne);

    {
        // The reference is confined to this block, since flyOverGroundReports may erase reports
        // and leave it dangling.
        const PositionRecord& next = stream[1];
        targetAirspeed = next.trueAirspeed;
        targetVerticalSpeed = next.verticalSpeed;
    }

    // Once a flare has begun, altitude and pitch steps are not touched here. Heading, bank and
    // configuration are still updated.
    if (flareStage == 0) {
        const PositionRecord& front = stream[0];
        const PositionRecord& next = stream[1];
        const std::int32_t remaining = lf_remaining(*this);
        if (front.airborne && next.airborne) {
            if (landing) {
                // Two reports at the same low altitude, without a clear climb, would level the
                // aircraft out on its approach. It keeps sinking at descentRate instead.
                if (front.altitude == next.altitude && agl <= 1000.0
                    && front.verticalSpeed + next.verticalSpeed <= 100.0)
                    lf_sinkAt(*this, descentRate());
                else
                    altStep = (next.altitude - altitude) / remaining;
            } else {
                const double s = (next.altitude - altitude) / remaining;
                // Below 1000 feet above ground the climb is at least 0.2 a tick even if the
                // reports are level or sink, unless maxClimbStep is lower. With s at -0.1 the step
                // is 0.2 down there but -0.1 higher up.
                altStep = agl <= 1000.0 ? std::min(maxClimbStep, std::max(s, 0.2)) : std::min(s, maxClimbStep);
            }
        } else if (front.airborne) {
            // The touchdown segment.
            const int qnh = currentQnh.load();
            // Up to 1013 with a park airport, the path is a straight line that reaches the
            // airport's elevation when the next report is due. Otherwise a sink rate is flown,
            // which descentRate corrects for pressures above 1013.
            if (qnh <= 1013 && !parkAirportCode.empty())
                altStep = (parkAirportElevation - altitude) / remaining;
            else
                lf_sinkAt(*this, qnh > 1013 ? descentRate() : -601.0);
            setGear(true);
        } else if (next.airborne) {
            altStep = lf_climbStep(*this);
        } else {
            flyOverGroundReports(); // may take reports out: the next one is read again below
        }

        if (phase != FlightPhase::takeOffRoll && stream.size() >= 2) {
            double v = stream[1].verticalSpeed;
            if (v < 0.0)
                v = std::max(v, -3000.0) / 2.0;
            else
                v = std::min(v, 2400.0);
            // Negative pitch is nose up. A climb of 1200 gives -3 - 4.4 = -7.4 degrees; a descent
            // of 1200 is first halved to -600 and gives -3 + 2.2 = -0.8 degrees.
            const double target = -3.0 * degToRad - (v / 600.0) * 2.2 * degToRad;
            const double limit = lf_limits(category).largestPitchChange * degToRad;
            pitchStep = std::clamp((target - pitch) / lf_remaining(*this), -limit, limit);
        }
    }
    if (stream.size() < 2)
        return;

    {
        const PositionRecord& next = stream[1];
        const std::int32_t remaining = lf_remaining(*this);
        // Near the ground the reported true heading is used, if there is one along with a roll;
        // elsewhere turnAhead supplies the turn. The band reaches twice as high when landing.
        const bool low = landing ? agl < 2000.0 : agl < 1000.0;
        double turn = 0.0;
        if (next.headingKnown && next.roll && next.trueHeading && low)
            turn = gf_wrapTurn(*next.trueHeading - heading);
        else
            turn = turnAhead();
        headingStep = turn / remaining;
        // A reported roll is followed as it is, without the category's bank limits. These apply
        // when the bank is derived from the turn.
        if (next.roll)
            bankStep = (*next.roll - bank) / remaining;
        else
            setBankStep(turn, remaining);
    }

    // The two flags clear each other, so lights, throttle, gear and flaps are set once per
    // crossing and not on every segment. The return keeps the low-level schedules from undoing
    // them.
    if (stream[0].altitude >= highLevel) {
        if (!highLightsSet) {
            highLightsSet = 1;
            lowLightsSet = 0;
            gf_queueLights(objectId, highLights);
            setThrottle(lf_isRotorcraft(*this) ? 4 : 3);
            setGear(false);
            setFlaps(0);
        }
        return;
    }
    if (!lowLightsSet) {
        lowLightsSet = 1;
        highLightsSet = 0;
        gf_queueLights(objectId, lowLights);
    }
    const bool airliner = category == AircraftCategory::Buzjets || category == AircraftCategory::Large
        || category == AircraftCategory::Heavy;
    if (agl <= (airliner ? 2050.0 : 625.0))
        approachSchedule();
    else
        departureSchedule();
}

// Reported sink, averaged over two reports, with 6 feet a minute more for each unit of QNH above
// 1013. An average of -700 at 1023 gives -760; -500 at 1013 is held at -601.
double LiveAircraft::descentRate() const
{
    if (agl <= 100.0)
        return -600.0;
    if (stream.empty())
        return -601.0;
    const double reported = stream.size() >= 2 ? (stream[1].verticalSpeed + stream[0].verticalSpeed) / 2.0
                                               : stream.front().verticalSpeed;
    return std::min(reported - 6.0 * (currentQnh.load() - 1013), -601.0);
}

void LiveAircraft::setBankStep(double bankChange, std::int32_t ticks)
{
    const CategoryLimits& limits = lf_limits(category);
    const double largestBank = limits.largestBank * degToRad;
    const double largestChange = limits.largestBankChange * degToRad;
    // The turn angle itself serves as the bank to aim for, with the sign reversed. For Light, a
    // turn of 60 degrees aims at -40; from level over 1000 ticks that is -0.04 a tick, cut to
    // -0.035.
    const double w = std::clamp(bankChange, -largestBank, largestBank);
    const double per = ticks > 0 ? ticks : 1;
    bankStep = std::clamp((-w - bank) / per, -largestChange, largestChange);
}

void LiveAircraft::flyOverGroundReports()
{
    if (stream.size() < 2)
        return;
    // The sum over all reports tells a take-off from a landing, as the next two reports both stand
    // on the ground.
    double climbing = 0.0;
    for (const PositionRecord& report : stream)
        climbing += report.verticalSpeed;
    if (!landing && climbing > 100.0) {
        // A take-off under way in the reports: fly on to the first airborne one.
        const int last = std::min<int>(10, static_cast<int>(stream.size()) - 1);
        // j counts reports from one, so 3 looks at index 2; indexes 0 and 1 are known to be on the
        // ground.
        for (int j = 3; j <= last; ++j) {
            if (skipToAirborne(j)) {
                setGear(true);
                return;
            }
        }
        // No airborne report was found, so a climb of at least 601 feet a minute is assumed.
        PositionRecord& next = stream[1];
        next.verticalSpeed = std::max(next.verticalSpeed, 601.0);
        targetVerticalSpeed = next.verticalSpeed;
        altStep = next.verticalSpeed / 6000.0;
        setGear(true);
        return;
    }
    lf_sinkAt(*this, descentRate());
    setGear(true);
}

bool LiveAircraft::skipToAirborne(int j)
{
    if (j < 2 || static_cast<int>(stream.size()) < j || !stream[static_cast<std::size_t>(j - 1)].airborne)
        return false;
    // Removes the reports between the current one and report j, which moves up to index 1. With j
    // at 4, indexes 1 and 2 go and index 3 becomes the next report.
    stream.erase(stream.begin() + 1, stream.begin() + (j - 1));
    const PositionRecord& front = stream[0];
    const PositionRecord& next = stream[1];
    // Subtracted in 64 bits so that the difference cannot overflow, and held at 0 for a report
    // that is already overdue.
    const std::int32_t ownTiming = static_cast<std::int32_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(next.dueTick) - tickCount.load()));
    const std::int32_t ticks = gf_travelTicks(gf_distanceNm(front.latLon(), next.latLon()), segmentSpeed(), ownTiming);
    // Must come before the climb step, which divides by the ticks left until the next report.
    setNextDueTick(std::max(shortestSegmentTicks, ticks));
    altStep = lf_climbStep(*this);
    return true;
}

void LiveAircraft::departureSchedule()
{
    if (stream.empty())
        return;
    gf_queueCabinLight(objectId, true);
    // Leaving the low band ends an approach, so a later descent near the airport runs the landing
    // set-up again.
    takingOff = 0;
    landing = 0;

    const double vs = stream.front().verticalSpeed;
    // Between -250 and 400 the throttle is left alone, so small changes in vertical speed do not
    // switch it to and fro.
    if (vs <= -250.0 && throttleIndex == 3)
        setThrottle(lf_isRotorcraft(*this) ? 4 : 2);
    else if (vs > 400.0 && throttleIndex == 4)
        setThrottle(lf_isRotorcraft(*this) ? 4 : 3);

    if (agl >= 2400.0) {
        setGear(false);
        setFlaps(0);
        return;
    }
    if (vs > 100.0)
        return;
    // From 2000 to 2400 feet flaps go no further than 1. Below that they are extended one step a
    // call, up to 2.
    if (agl >= 2000.0) {
        if (flapsIndex == 0)
            setFlaps(1);
    } else if (flapsIndex == 0) {
        setFlaps(1);
    } else if (flapsIndex == 1) {
        setFlaps(2);
    }
}

void LiveAircraft::approachSchedule()
{
    if (stream.empty())
        return;
    gf_queueCabinLight(objectId, false);
    const double vs = stream.front().verticalSpeed;
    if (vs <= -250.0) {
        // The landing flag makes this set-up run once per approach, so the aircraft is put on the
        // arrival list once. A descent away from the park airport changes nothing here.
        if (!landing && lf_nearParkAirport(*this)) {
            setThrottle(lf_isRotorcraft(*this) ? 4 : 1);
            setFlaps(3);
            setGear(true);
            arrivalCheckList.push_back(hexid);
            landing = 1;
            climbConfigured = 0;
            standPosition = {};
            standHeading = 0.0;
            standNumber = 0;
            standCargo = false;
            rotateCountdown = 1;
            upperWindow = takingOff ? 5000 : 3000;
            lowerWindow = 3000;
        }
        return;
    }
    // Goes on for a climb above 600 feet a minute, or for a landing aircraft outside the circle:
    // one that is 12 nm away and level gets past this line.
    if (vs <= 600.0 && (!landing || lf_nearParkAirport(*this)))
        return;
    // Climbing away, or an approach that left the circle or has no airport.
    if (!climbConfigured) {
        relaxWindows();
        setThrottle(4);
        setGear(false);
        climbConfigured = 1;
        landing = 0;
        setFlaps(0);
        flareStage = 0;
    }
}

} // namespace twk
