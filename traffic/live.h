#pragma once
// One live target shown as an AI aircraft: the common AIAircraft part, the
// attitude and position the object shows now, the queue of accepted reports
// it flies along (its stream), its flight phase and the state of the motion
// model. Every live aircraft belongs to the main loop thread.
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

#include "foundation/geometry.h"
#include "traffic/records.h"

namespace twk {

// The curve of a ground segment; no curve while its control point is NaN.
inline QuadraticPath gf_noCurve()
{
    QuadraticPath path;
    path.controlEast = std::numeric_limits<double>::quiet_NaN();
    path.controlNorth = std::numeric_limits<double>::quiet_NaN();
    return path;
}

struct LiveAircraft : AIAircraft {
    LatLon position;            // degrees: the position the object shows now
    double pitch = 0.0;         // radians, negative = nose up
    double bank = 0.0;          // radians
    double heading = 0.0;       // radians, [0, 2pi)
    double altitude = 0.0;      // feet
    double sentVerticalSpeed = 0.0; // feet per second, sent with each position
    double sentAirspeed = 0.0;      // knots, sent with each position
    std::deque<PositionRecord> stream; // accepted reports; the front is flown to
    double lastTimestamp = 0.0;        // seconds: the last accepted report's
    LatLon lastCollisionCheck;         // at the last check against parked statics
    std::int64_t stoppedSince = 0;     // PC clock in 100-ns units: stopped at its stand
    std::int32_t synthesized = 0;      // made-up positions after the reports ran dry
    FlightPhase phase = FlightPhase::newInStream;
    FlightPhase previousPhase = FlightPhase::newInStream;
    std::uint8_t deleteFlag = 0;
    std::uint8_t reportedAtStand = 0;
    std::uint8_t onGround = 0;
    std::uint8_t flightPlanAttached = 0;
    std::uint8_t heldForUser = 0;
    std::uint8_t recreated = 0;
    double latStep = 0.0;
    double lonStep = 0.0;
    double pitchStep = 0.0;
    double bankStep = 0.0;
    double headingStep = 0.0;
    double altStep = 0.0;
    double targetVerticalSpeed = 0.0; // feet per minute
    double targetAirspeed = 0.0;      // knots
    QuadraticPath path = gf_noCurve();
    double pathT = 0.0;
    double pathTStep = 0.0;
    double turnAngle = 0.0; // degrees
    PositionRecord pushBackEnd{};
    LatLon lastStandCheck;
    std::int32_t lowerWindow = 1000; // ticks
    std::int32_t upperWindow = 1000; // ticks
    std::int32_t pushBackStage = 0;  // 2 = waiting for the first report after push-back
    std::int32_t rotateCountdown = 1;
    std::int32_t awayCount = 0;
    double targetHeading = 0.0;      // radians
    double agl = 2500.0;             // feet, reported by the simulator
    double heightAboveAirport = 0.0; // feet
    double landingHeading = 0.0;     // radians
    double pullOutDistance = 0.0;    // nm
    double standFirstDistance = 0.0; // nm
    double standLastDistance = 0.0;  // nm
    double turnAngleAbs = 0.0;       // degrees
    double keptHeading = 0.0;        // radians
    std::uint8_t keepHeading = 0;
    std::uint8_t pushBackTurnRight = 0;
    std::uint8_t pushBackTurnSet = 0;
    std::optional<double> parkElevation; // feet
    std::int32_t flareStage = 0;
    std::uint8_t landing = 0;
    std::uint8_t learnPending = 0;
    std::uint8_t shortStay = 0;
    std::uint8_t climbConfigured = 0;
    std::uint8_t takingOff = 0;
    std::uint8_t highLightsSet = 0;
    std::uint8_t lowLightsSet = 0;
    std::uint8_t settlingPitch = 0;
    std::uint8_t readyForTakeOff = 0;
    std::uint8_t atStand = 0;
    std::uint8_t turning = 0;

    LiveAircraft() = default;
    // Waiting (newAircraft, newInStream) with one report in its stream.
    LiveAircraft(const PositionRecord& first, const AircraftInfo& info, double timestamp);

    // Sets a new phase, keeping the old one in previousPhase; setting the
    // phase it already has changes nothing.
    void setPhase(FlightPhase next)
    {
        if (next == phase)
            return;
        previousPhase = phase;
        phase = next;
    }

    // --- identity and reports (traffic/live.cpp) --------------------------------
    bool mergeIdentity(const TrafficRecord& report);
    void fillRoute(const TrafficRecord& report);
    bool routeUnchanged(const TrafficRecord& report);
    void acceptPosition(PositionRecord& report);
    bool checkStationary(PositionRecord& report);
    bool checkStandZone(PositionRecord& report);
    bool checkTurnBack(PositionRecord& report);
    void leaveStand();
    // The livery title by hexid or by the matching (traffic/newlive.cpp).
    void assignLivery();

    // --- segments and timing (traffic/motion.cpp) -------------------------------
    void scheduleAirborne();
    void setNextDueTick(std::int32_t travelTicks);
    double segmentSpeed() const;
    double turnAhead() const;
    void relaxWindows();
    // Real reports again after made-up ones: the timing windows come back.
    void resetWindows()
    {
        synthesized = 0;
        lowerWindow = 3000;
        upperWindow = takingOff ? 5000 : 3000;
    }

    // --- airborne segments (traffic/airborne.cpp) -------------------------------
    void airborneSegment();
    void flyOverGroundReports();
    bool skipToAirborne(int j);
    double descentRate() const;
    void setBankStep(double bankChange, std::int32_t ticks);
    void departureSchedule();
    void approachSchedule();

    // --- ground movement (traffic/ground.cpp) -----------------------------------
    void startGroundSegment();
    void groundSegment();
    void planGroundSegment();
    void setupCurve();
    void checkSpeedChange();
    void prepareTakeOff();
    void startTakeOffRoll();
    void rollOut();

    // --- taking a stand (traffic/stand.cpp) -------------------------------------
    bool arriveAtStand(bool fallback);

    // --- end of stream and re-creation (traffic/endofstream.cpp) ----------------
    bool extendStream();
    void synthesizeReport(std::int32_t allowance);
    void reachStand();
    void appendStandTarget(const LatLon& standPosition, double standHeading);
    void prepareRecreate();

    // --- collisions (traffic/collision.cpp, traffic/parked.cpp) -----------------
    bool userNearPath() const;
    bool avoidCollisionWith(AIAircraft& parked);
};

} // namespace twk
