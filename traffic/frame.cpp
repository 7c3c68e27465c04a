// One tick of a live aircraft's motion: the per-tick steps of its segment,
// the ground curve and turns, and the two sequences that run tick by tick
// rather than report by report: the take-off roll with rotation and initial
// climb, and the flare.
//
// Whatever a segment computed, what leaves here for the simulator is
// finite: a value that would turn infinite or not-a-number keeps the last
// sound one, and the step that produced it is dropped.
#include "traffic/manager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundation/log.h"
#include "traffic/motionmath.h"
#include "traffic/parkstate.h"

namespace twk {

namespace {

constexpr double flarePitch = -4.0 * degToRad; // nose up at most this far in the flare
constexpr double curveEnd = 0.999999;          // the curve parameter stops short of the end
constexpr double turnDeadBandDegrees = 0.5;
constexpr std::int32_t gearUpAfterRotation = 300; // ticks
constexpr double airborneHeight = 800.0;          // feet above ground: the take-off is done
constexpr double flareHeight = 400.0;             // feet above ground: the flare may start

// The flare stages 1..4: entered below staticCg + height (stage 1 also
// below it above the park airport), with their sink per tick and the
// vertical speed the front report then carries.
struct FlareStage {
    double height;        // feet above the static CG height
    double altStep;       // feet per tick
    double verticalSpeed; // feet per minute
};
constexpr FlareStage flareStages[4] = {
    {30.0, -0.1, -601.0},
    {20.0, -0.075, -450.0},
    {10.0, -0.05, -300.0},
    {3.0, -0.025, -150.0},
};

// Turns the heading one turn-rate step toward `target` (radians), the short
// way round; within the dead band nothing changes.
void lf_turnToward(LiveAircraft& aircraft, double target)
{
    const double c = aircraft.heading * radToDeg;
    const double t = target * radToDeg;
    if (std::fabs(c - t) <= turnDeadBandDegrees)
        return;
    const bool clockwise = c <= 180.0 ? (c < t && t < c + 180.0) : (t >= c || t <= c - 180.0);
    aircraft.heading = gf_wrapHeading(aircraft.heading + (clockwise ? aircraft.turnRate : -aircraft.turnRate));
}

void lf_enterFlareStage(LiveAircraft& aircraft, std::int32_t stage)
{
    const FlareStage& s = flareStages[stage - 1];
    aircraft.flareStage = stage;
    aircraft.altStep = s.altStep;
    aircraft.stream.front().verticalSpeed = s.verticalSpeed;
    if (stage == 1) {
        // A model without flare ticks raises the nose at once.
        const double ticks = aircraft.flareTicks > 0 ? aircraft.flareTicks : 1;
        aircraft.pitchStep = (flarePitch - aircraft.pitch) / ticks;
        return;
    }
    if (stage == 3)
        aircraft.setThrottle(0);
    aircraft.parkElevation.reset();
}

void lf_flare(LiveAircraft& aircraft)
{
    const double cg = aircraft.staticCg;
    switch (aircraft.flareStage) {
    case 0: {
        if (!aircraft.parkElevation && !parkAirportCode.empty())
            aircraft.parkElevation = parkAirportElevation;
        aircraft.heightAboveAirport =
            aircraft.parkElevation ? aircraft.altitude - *aircraft.parkElevation : aircraft.agl;
        if (std::min(aircraft.agl, aircraft.heightAboveAirport) <= cg + flareStages[0].height)
            lf_enterFlareStage(aircraft, 1);
        break;
    }
    case 1:
    case 2:
    case 3:
        if (aircraft.agl <= cg + flareStages[aircraft.flareStage].height)
            lf_enterFlareStage(aircraft, aircraft.flareStage + 1);
        break;
    default:
        break;
    }
}

void lf_horizontalStep(LiveAircraft& aircraft)
{
    const bool curve = !std::isnan(aircraft.path.controlEast) && !std::isnan(aircraft.path.controlNorth);
    if (!curve) {
        switch (aircraft.phase) {
        case FlightPhase::pushBack:
        case FlightPhase::pullOut:
        case FlightPhase::taxi:
            if (aircraft.turning)
                lf_turnToward(aircraft, aircraft.targetHeading);
            break;
        case FlightPhase::arriving:
            lf_turnToward(aircraft, aircraft.targetHeading);
            break;
        default:
            aircraft.heading = gf_wrapHeading(aircraft.heading + aircraft.headingStep);
            break;
        }
        if (aircraft.phase != FlightPhase::pullOut) {
            aircraft.position.lat += aircraft.latStep;
            aircraft.position.lon += aircraft.lonStep;
        }
        return;
    }

    aircraft.pathT = std::min(aircraft.pathT + aircraft.pathTStep, curveEnd);
    LatLon point;
    double direction = 0.0;
    if (aircraft.path.positionAt(aircraft.pathT, point, direction)) {
        aircraft.position = point;
        if (aircraft.phase == FlightPhase::pushBack)
            direction = gf_wrapHeading(direction + motionPi);
        lf_turnToward(aircraft, direction);
    } else {
        gf_log(fmt::format("{} error in curve at index: {:.2F}", aircraft.callsign, aircraft.pathT));
    }
}

void lf_takeOffRollStep(LiveAircraft& aircraft)
{
    // The roll owns the pitch; a settle after a touch-and-go ends here.
    aircraft.settlingPitch = 0;
    const double ticks = aircraft.climbPitchTicks > 0 ? aircraft.climbPitchTicks : 1;
    const double x = (aircraft.climbPitch - aircraft.rotatePitch) / ticks;
    const std::int32_t c = --aircraft.rotateCountdown;
    if (c > 0) {
        aircraft.onGround = 0;
        if (aircraft.pitch > aircraft.rotatePitch)
            aircraft.pitch += aircraft.pitchStep;
        return;
    }
    aircraft.bank += aircraft.bankStep;
    if (aircraft.pitch > aircraft.climbPitch)
        aircraft.pitch += x;
    if (c < -gearUpAfterRotation) {
        aircraft.altitude += aircraft.altStep;
        if (aircraft.pitch <= aircraft.climbPitch) {
            aircraft.pitchStep = 0.0;
            if (aircraft.agl >= airborneHeight) {
                aircraft.setThrottle(aircraft.category == AircraftCategory::Rotorcraft ? 4 : 3);
                if (aircraft.phase != FlightPhase::airborne)
                    aircraft.setPhase(FlightPhase::airborne);
                aircraft.rotateCountdown = 1;
            }
        }
    } else if (c == -gearUpAfterRotation) {
        aircraft.setGear(false);
        aircraft.altitude += aircraft.altStep;
    } else if (c <= -200) {
        aircraft.altitude += aircraft.altStep * 0.5;
    } else if (c <= -100) {
        aircraft.altitude += aircraft.altStep / 5.0;
    } else if (c < 0) {
        aircraft.altitude += aircraft.altStep / 10.0;
    }
}

void lf_attitudeStep(LiveAircraft& aircraft)
{
    if (aircraft.agl <= flareHeight && aircraft.landing && !aircraft.onGround)
        lf_flare(aircraft);

    if (aircraft.settlingPitch) {
        aircraft.pitch += aircraft.pitchStep;
        // The settle ends once the nose is down, or at once when the step
        // would never get it there.
        if (aircraft.pitch >= aircraft.staticPitch || !(aircraft.pitchStep > 0.0)) {
            aircraft.pitch = aircraft.staticPitch;
            aircraft.pitchStep = 0.0;
            aircraft.bank = 0.0;
            aircraft.bankStep = 0.0;
            aircraft.settlingPitch = 0;
            aircraft.flareStage = 0;
        }
        aircraft.bank += aircraft.bankStep;
    } else if (aircraft.flareStage != 0) {
        aircraft.pitch = std::max(aircraft.pitch + aircraft.pitchStep, flarePitch);
        aircraft.bank += aircraft.bankStep;
        aircraft.altitude += aircraft.altStep;
    } else if (aircraft.onGround) {
        aircraft.pitch = aircraft.staticPitch;
        aircraft.bank = 0.0;
    } else {
        aircraft.pitch += aircraft.pitchStep;
        aircraft.bank += aircraft.bankStep;
        aircraft.altitude += aircraft.altStep;
    }
}

// The values the simulator is sent, to fall back on.
struct ShownState {
    LatLon position;
    double pitch;
    double bank;
    double heading;
    double altitude;
};

// Keeps the last sound value of whatever came out infinite or not a number,
// and drops the step that led there so it does not poison the next tick.
void lf_keepSound(LiveAircraft& aircraft, const ShownState& before)
{
    auto keep = [](double& value, double previous, double& step) {
        if (!std::isfinite(value)) {
            value = previous;
            step = 0.0;
        }
    };
    keep(aircraft.position.lat, before.position.lat, aircraft.latStep);
    keep(aircraft.position.lon, before.position.lon, aircraft.lonStep);
    keep(aircraft.pitch, before.pitch, aircraft.pitchStep);
    keep(aircraft.bank, before.bank, aircraft.bankStep);
    keep(aircraft.heading, before.heading, aircraft.headingStep);
    keep(aircraft.altitude, before.altitude, aircraft.altStep);
}

} // namespace

void lf_frameStep(LiveAircraft& aircraft)
{
    if (aircraft.stream.empty())
        return;
    const ShownState before{aircraft.position, aircraft.pitch, aircraft.bank, aircraft.heading, aircraft.altitude};

    lf_horizontalStep(aircraft);
    if (aircraft.phase == FlightPhase::takeOffRoll)
        lf_takeOffRollStep(aircraft);
    else
        lf_attitudeStep(aircraft);

    if (aircraft.position.lon > 180.0)
        aircraft.position.lon -= 360.0;
    else if (aircraft.position.lon < -180.0)
        aircraft.position.lon += 360.0;

    lf_keepSound(aircraft, before);
}

} // namespace twk
