// The per-tick step: turns on the ground, ground curves, the take-off roll
// with rotation and initial climb, the flare stages, the settle after
// touchdown, and the guard that keeps every shown value finite.
#include "motion_support.h"

#include "support/logcapture.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>

namespace twk {
namespace {

using namespace motiontest;

constexpr double pi = std::numbers::pi;

// Each test sets fields on its own LiveAircraft, calls lf_frameStep once for each tick and
// compares what changed. Angles are held in radians, so the tests convert where degrees read
// better.
class FrameTest : public MotionFixture {
protected:
    // A taxiing aircraft standing at `home`, turning at one degree a tick.
    static LiveAircraft taxiing()
    {
        LiveAircraft a = flyingAircraft();
        a.phase = FlightPhase::taxi;
        a.onGround = 1;
        a.altitude = 0.0;
        a.agl = 0.0;
        // The turn rate is an angle per tick, so one step at this rate moves the heading by
        // exactly one degree; the expected headings in the ground tests rest on that.
        a.turnRate = 1.0 * degToRad;
        a.stream.front() = report(home, startTick + 1000, 10, 0, false);
        return a;
    }
};

// --- turns on the ground ----------------------------------------------------------

TEST_F(FrameTest, GroundTurnTakesTheShortWayAndStopsInsideTheDeadBand)
{
    struct Case {
        double heading; // degrees
        double target;  // degrees
        double after;   // degrees after one tick
    };
    // From 270 to 80 the plain difference is -190, so the short way is 170 to the right, giving
    // 271. From 350 to 10 the way leads right across north, giving 351. A left turn from 0.3
    // reaches -0.7, which has to come out as 359.3.
    for (const Case& c : {Case{350, 10, 351}, Case{10, 350, 9}, Case{90, 200, 91}, Case{200, 90, 199},
                          Case{270, 80, 271}, Case{100, 100.4, 100}, Case{100.4, 100, 100.4}, Case{0.3, 359.9, 359.3},
                          Case{359.5, 0.2, 0.5}}) {
        SCOPED_TRACE(::testing::Message() << c.heading << " -> " << c.target);
        LiveAircraft a = taxiing();
        a.turning = 1;
        a.heading = c.heading * degToRad;
        a.targetHeading = c.target * degToRad;
        lf_frameStep(a);
        EXPECT_NEAR(a.heading * radToDeg, c.after, 1e-9);
        EXPECT_GE(a.heading, 0.0);
        // The upper bound is exclusive: a full circle must be stored as 0, not as 2 pi.
        EXPECT_LT(a.heading, 2.0 * pi);
    }
}

TEST_F(FrameTest, TurnsByPhaseAndPullOutStandsStill)
{
    // turning is the flag put on the aircraft; turns and moves are what one tick must then do.
    // They are separate because a pullOut can swing its nose while its position stays fixed, and
    // arriving turns even without the flag.
    struct Case {
        FlightPhase phase;
        bool turning;
        bool turns;
        bool moves;
    };
    for (const Case& c : {Case{FlightPhase::taxi, false, false, true}, Case{FlightPhase::taxi, true, true, true},
                          Case{FlightPhase::pushBack, true, true, true}, Case{FlightPhase::pullOut, true, true, false},
                          Case{FlightPhase::pullOut, false, false, false}, Case{FlightPhase::arriving, false, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        LiveAircraft a = taxiing();
        a.phase = c.phase;
        a.turning = c.turning ? 1 : 0;
        a.targetHeading = 90.0 * degToRad;
        // Half a radian would be about 29 degrees in one tick, so a heading of 1 degree afterwards
        // proves that the ground phases use turnRate and ignore this step.
        a.headingStep = 0.5; // only in the air
        a.latStep = 1e-6;
        lf_frameStep(a);
        EXPECT_NEAR(a.heading, c.turns ? 1.0 * degToRad : 0.0, 1e-12);
        EXPECT_EQ(a.position.lat, c.moves ? home.lat + 1e-6 : home.lat);
    }
}

TEST_F(FrameTest, AirborneHeadingStepWraps)
{
    LiveAircraft a = flyingAircraft();
    a.heading = 359.0 * degToRad;
    a.headingStep = 2.0 * degToRad;
    lf_frameStep(a);
    // 359 + 2 = 361 wraps to 1. The next step starts from that result: 1 - 3 = -2 wraps to 358, so
    // both directions across north are covered.
    EXPECT_NEAR(a.heading * radToDeg, 1.0, 1e-9);
    a.headingStep = -3.0 * degToRad;
    lf_frameStep(a);
    EXPECT_NEAR(a.heading * radToDeg, 358.0, 1e-9);
}

// --- curves -----------------------------------------------------------------------

QuadraticPath straightNorthCurve(const LatLon& origin)
{
    // Control point and end on the line north of the origin: a curve that
    // runs due north, 100 m long.
    QuadraticPath path;
    path.originLat = origin.lat;
    path.originLon = origin.lon;
    path.tStart = 0.0;
    path.tEnd = 1.0;
    // Control point and end are offsets from the origin in metres. With the control point exactly
    // halfway, the quadratic curve advances evenly: at t = 0.25 it gives 2 * 0.25 * 0.75 * 50 +
    // 0.0625 * 100 = 25 m. Moving the control point would break the distances expected below.
    path.controlEast = 0.0;
    path.controlNorth = 50.0;
    path.endEast = 0.0;
    path.endNorth = 100.0;
    return path;
}

TEST_F(FrameTest, CurveIsFollowedAndPushBackFacesAgainstIt)
{
    LiveAircraft taxi = taxiing();
    taxi.path = straightNorthCurve(home);
    taxi.pathTStep = 0.25;
    taxi.heading = 10.0 * degToRad;
    lf_frameStep(taxi);
    EXPECT_EQ(taxi.pathT, 0.25);
    EXPECT_NEAR((taxi.position.lat - home.lat) * metresPerDegree, 25.0, 1e-6);
    // The heading isn't snapped to the direction of the curve: it approaches it at the turn rate,
    // from 10 to 9 degrees, while the position is already on the curve.
    EXPECT_NEAR(taxi.heading * radToDeg, 9.0, 1e-9); // turning toward north

    LiveAircraft back = taxiing();
    back.phase = FlightPhase::pushBack;
    back.path = straightNorthCurve(home);
    back.pathTStep = 0.25;
    back.heading = 170.0 * degToRad;
    lf_frameStep(back);
    EXPECT_NEAR(back.heading * radToDeg, 171.0, 1e-9); // toward south: the tail leads
    // Once the aircraft faces exactly against the curve, a further tick must leave the heading
    // alone instead of swinging past south.
    back.heading = pi;
    lf_frameStep(back);
    EXPECT_NEAR(back.heading, pi, 1e-12);

    // The parameter stops short of the end.
    for (int i = 0; i < 10; ++i)
        lf_frameStep(taxi);
    // Eleven ticks of 0.25 would carry the parameter to 2.75, so it is held just below 1. That
    // still places the aircraft at 99.9999 m, inside the millimetre allowed in the next check.
    EXPECT_EQ(taxi.pathT, 0.999999);
    EXPECT_NEAR((taxi.position.lat - home.lat) * metresPerDegree, 100.0, 1e-3);
}

TEST_F(FrameTest, CurveThatGivesNoPositionIsLoggedAndTheAircraftStays)
{
    testing::LogCapture log;
    const std::filesystem::path folder = testing::makeTempFolder("frame");
    log.open(folder / "Log.txt");
    LiveAircraft a = taxiing();
    a.path = straightNorthCurve(home);
    a.path.tEnd = a.path.tStart; // no time span: no position
    a.pathTStep = 0.5;
    lf_frameStep(a);
    EXPECT_EQ(a.position, home);
    // The index in the message is the parameter after this tick's step of 0.5, printed with two
    // decimals.
    EXPECT_NE(log.take().find("KLM1007 error in curve at index: 0.50"), std::string::npos);
    // The log is closed first because its file lies in the folder that is about to be removed.
    log.close();
    std::filesystem::remove_all(folder);
}

// --- take-off roll ----------------------------------------------------------------

class TakeOffRollTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        a = taxiing();
        a.phase = FlightPhase::takeOffRoll;
        a.rotateCountdown = a.rotateTicks; // 200 ticks for a Large
        // Spreads the way to the rotation pitch evenly over the countdown, so that the nose
        // arrives there just as the countdown runs out.
        a.pitchStep = (a.rotatePitch - a.pitch) / a.rotateTicks;
        // With a full step of 1 ft, the altitude gained in a tick is directly the share of the
        // climb that is let through.
        a.altStep = 1.0;
        a.agl = 0.0;
    }
    LiveAircraft a;
};

TEST_F(TakeOffRollTest, ClimbFadesInAfterRotation)
{
    // Per-tick climb by the tick of the roll (1-based): none until rotation,
    // then a tenth, a fifth, half, and the full step from the gear-up tick.
    struct Stage {
        int firstTick;
        int lastTick;
        double climb;
    };
    const Stage stages[] = {{1, 200, 0.0}, {201, 299, 0.1}, {300, 399, 0.2}, {400, 499, 0.5}, {500, 560, 1.0}};
    int tick = 0;
    // The tick count runs on from one stage to the next, since all stages belong to a single roll;
    // each stage continues with the aircraft the previous one left.
    for (const Stage& s : stages) {
        for (; tick < s.lastTick; ++tick) {
            const double before = a.altitude;
            lf_frameStep(a);
            ASSERT_NEAR(a.altitude - before, s.climb, 1e-12) << "tick " << tick + 1;
        }
    }
    EXPECT_EQ(a.onGround, 0);
    EXPECT_EQ(a.phase, FlightPhase::takeOffRoll); // still below 800 ft
    // The pitch moves in fixed steps and stops at the first one that reaches the climb pitch, so
    // it may end up to one step away from it.
    EXPECT_NEAR(a.pitch, a.climbPitch, std::fabs(a.climbPitch - a.rotatePitch) / a.climbPitchTicks + 1e-12);
    EXPECT_EQ(a.pitchStep, 0.0);
}

TEST_F(TakeOffRollTest, NoseRisesToRotationPitchThenToClimbPitchAndNoFurther)
{
    for (int i = 0; i < 199; ++i)
        lf_frameStep(a);
    // One tick before the end of the countdown the nose has made 199 of its 200 steps, and the
    // altitude is still untouched.
    EXPECT_NEAR(a.pitch, a.rotatePitch * 199 / 200, 1e-12);
    EXPECT_EQ(a.altitude, 0.0);
    for (int i = 0; i < 1000; ++i) {
        lf_frameStep(a);
        // Nose up is negative here, so a lower bound is what catches a nose that rises too far.
        // One step of overshoot is allowed.
        ASSERT_GE(a.pitch, a.climbPitch - std::fabs(a.climbPitch - a.rotatePitch) / a.climbPitchTicks);
    }
}

TEST_F(TakeOffRollTest, AirborneAt800FeetOnceThePitchIsReached)
{
    // These ticks give the nose time to reach the climb pitch. Height is then the only condition
    // left, which the phase check below confirms.
    for (int i = 0; i < 650; ++i)
        lf_frameStep(a);
    ASSERT_EQ(a.phase, FlightPhase::takeOffRoll);
    // Exactly 800 ft is enough: the limit itself counts as reached.
    a.agl = 800.0;
    lf_frameStep(a);
    EXPECT_EQ(a.phase, FlightPhase::airborne);
    EXPECT_EQ(a.previousPhase, FlightPhase::takeOffRoll);
    EXPECT_EQ(a.rotateCountdown, 1);
    EXPECT_EQ(a.throttleIndex, 3);

    // A rotorcraft leaves with full power.
    a = taxiing();
    a.category = AircraftCategory::Rotorcraft;
    a.phase = FlightPhase::takeOffRoll;
    a.rotateCountdown = -400;
    // The change to airborne also waits for the pitch, so it is set directly here instead of
    // flying the whole roll again.
    a.pitch = a.climbPitch;
    a.agl = 900.0;
    lf_frameStep(a);
    EXPECT_EQ(a.phase, FlightPhase::airborne);
    EXPECT_EQ(a.throttleIndex, 4);
}

TEST_F(TakeOffRollTest, SettleLeftFromATouchAndGoEndsOnTheRoll)
{
    // A touch-and-go whose nose had not settled yet: after the roll the
    // climb must go on, not freeze the altitude as a settle does.
    a.settlingPitch = 1;
    for (int i = 0; i < 700; ++i)
        lf_frameStep(a);
    a.agl = 900.0;
    lf_frameStep(a);
    ASSERT_EQ(a.phase, FlightPhase::airborne);
    // A new step value makes the last check plain: the altitude must move by the whole 0.5 ft,
    // neither frozen by a settle nor scaled down by the roll.
    a.altStep = 0.5;
    a.pitchStep = 0.0;
    const double before = a.altitude;
    lf_frameStep(a);
    EXPECT_EQ(a.settlingPitch, 0);
    EXPECT_NEAR(a.altitude - before, 0.5, 1e-12);
}

// --- flare ------------------------------------------------------------------------

class FlareTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        a = flyingAircraft();
        a.landing = 1;
        a.staticCg = 10.0;
        a.pitch = -2.0 * degToRad;
        a.altitude = 1300.0;
        a.agl = 300.0;
        a.altStep = -0.2;
        a.stream.front().verticalSpeed = -700;
    }
    LiveAircraft a;
};

TEST_F(FlareTest, StagesFollowHeightAboveGround)
{
    struct Step {
        double agl;
        int stage;
        double altStep;
        double verticalSpeed;
    };
    // The rows run in order on one aircraft, each building on the stage before. A limit belongs to
    // the lower stage: 30.5 ft is still stage 1, 30 ft is stage 2. From stage 2 on, both rates
    // agree at 6000 ticks a minute: -0.075 ft * 6000 = -450.
    const Step steps[] = {{45, 0, -0.2, -700},    {40, 1, -0.1, -601},    {30.5, 1, -0.1, -601},
                          {30, 2, -0.075, -450},  {20, 3, -0.05, -300},   {13, 4, -0.025, -150},
                          {1, 4, -0.025, -150}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.agl);
        a.agl = s.agl;
        lf_frameStep(a);
        EXPECT_EQ(a.flareStage, s.stage);
        EXPECT_EQ(a.altStep, s.altStep);
        EXPECT_EQ(a.stream.front().verticalSpeed, s.verticalSpeed);
    }
    EXPECT_EQ(a.throttleIndex, 0); // idle from stage 3
}

TEST_F(FlareTest, HeightAboveTheParkAirportStartsTheFlareWhileTheGroundReadsHigher)
{
    setParkAirport({52.3, 4.76}, 1260.0);
    lf_frameStep(a); // 40 ft above the airport, 300 ft above ground
    EXPECT_EQ(a.flareStage, 1);
    // 1300 - 1260 = 40 exactly, so the height is taken before this tick's descent is applied to
    // the altitude.
    EXPECT_EQ(a.heightAboveAirport, 40.0);
    EXPECT_NEAR(a.pitchStep, (-4.0 * degToRad - -2.0 * degToRad) / a.flareTicks, 1e-15);
    ASSERT_TRUE(a.parkElevation.has_value());
    EXPECT_EQ(*a.parkElevation, 1260.0);

    a.agl = 100.0; // the later stages wait for the ground
    lf_frameStep(a);
    EXPECT_EQ(a.flareStage, 1);
    a.agl = 29.0;
    lf_frameStep(a);
    EXPECT_EQ(a.flareStage, 2);
    // The airport's elevation is kept through stage 1 and dropped once the height above ground has
    // brought on stage 2.
    EXPECT_FALSE(a.parkElevation.has_value());
}

TEST_F(FlareTest, NoFlareAbove400FeetOrWithoutApproach)
{
    setParkAirport({52.3, 4.76}, 1290.0); // 10 ft above the airport
    // The height above the airport alone would start a flare here, so only the reading of 401 ft
    // above ground holds it back. In the second half 20 ft would be low enough, and the cleared
    // landing flag is what prevents it.
    a.agl = 401.0;
    lf_frameStep(a);
    EXPECT_EQ(a.flareStage, 0);
    a.agl = 20.0;
    a.landing = 0;
    lf_frameStep(a);
    EXPECT_EQ(a.flareStage, 0);
}

TEST_F(FlareTest, PitchNeverBeyondFourDegreesNoseUp)
{
    a.agl = 39.0;
    // Two degrees over 10 ticks is 0.2 degrees a tick, so the limit is reached after a tenth of
    // the loop and must hold for the other 90 ticks.
    a.flareTicks = 10;
    a.bankStep = 0.001;
    for (int i = 0; i < 100; ++i) {
        lf_frameStep(a);
        ASSERT_GE(a.pitch, -4.0 * degToRad - 1e-15);
    }
    EXPECT_NEAR(a.pitch, -4.0 * degToRad, 1e-15);
    EXPECT_NEAR(a.bank, 0.1, 1e-12);
    // 100 ticks at -0.1 ft make 10 ft, so the slower rate already applies in the tick that starts
    // the stage. The step doesn't derive agl from the altitude: it stays at 39 as set, which keeps
    // the aircraft in stage 1 throughout.
    EXPECT_NEAR(a.altitude, 1300.0 - 10.0, 1e-9); // -0.1 ft a tick in stage 1
}

TEST_F(FlareTest, ModelWithoutFlareTicksRaisesTheNoseAtOnce)
{
    a.agl = 39.0;
    // Dividing the two degrees by zero ticks would give an infinite pitch step, so the pitch has
    // to be set without that division.
    a.flareTicks = 0;
    lf_frameStep(a);
    EXPECT_NEAR(a.pitch, -4.0 * degToRad, 1e-15);
    EXPECT_TRUE(shownValuesFinite(a));
}

// --- after touchdown ----------------------------------------------------------------

TEST_F(FrameTest, SettleBringsTheNoseDownAndEndsTheFlare)
{
    LiveAircraft a = taxiing();
    a.staticPitch = 0.5 * degToRad;
    a.pitch = -4.0 * degToRad;
    a.settlingPitch = 1;
    a.flareStage = 4;
    // From -4 to 0.5 degrees in 100 ticks is 0.045 degrees a tick; the bank of 0.02 also needs 100
    // ticks to level out.
    a.pitchStep = (a.staticPitch - a.pitch) / 100;
    a.bank = 0.02;
    a.bankStep = -0.0002;
    a.altStep = -0.1;
    for (int i = 0; i < 99; ++i)
        lf_frameStep(a);
    EXPECT_EQ(a.settlingPitch, 1);
    EXPECT_EQ(a.altitude, 0.0); // the settle leaves the altitude alone
    lf_frameStep(a);
    // Rounding in the summed steps can leave the nose a hair short after the hundredth tick, so
    // one more is allowed before the settle must be over.
    lf_frameStep(a);
    EXPECT_EQ(a.settlingPitch, 0);
    EXPECT_EQ(a.flareStage, 0);
    // An exact comparison: the end of the settle assigns the static pitch instead of keeping the
    // sum of the steps.
    EXPECT_EQ(a.pitch, a.staticPitch);
    EXPECT_EQ(a.bank, 0.0);
    EXPECT_EQ(a.pitchStep, 0.0);
}

TEST_F(FrameTest, SettleThatCannotMoveEndsAtOnce)
{
    // The nose already at the static pitch when the wheels touch: no step
    // would ever carry it past, so the settle ends on the first tick.
    LiveAircraft a = taxiing();
    a.staticPitch = -1.0 * degToRad;
    a.pitch = a.staticPitch;
    a.pitchStep = 0.0;
    a.settlingPitch = 1;
    a.flareStage = 3;
    lf_frameStep(a);
    EXPECT_EQ(a.settlingPitch, 0);
    EXPECT_EQ(a.flareStage, 0);
}

TEST_F(FrameTest, OnTheGroundTheStaticAttitudeIsShown)
{
    LiveAircraft a = taxiing();
    a.staticPitch = 0.01;
    a.pitch = -0.2;
    a.bank = 0.1;
    // With no settle running, a standing aircraft takes its static attitude in a single tick, and
    // a leftover climb step must not lift it off the ground.
    a.altStep = 5.0;
    lf_frameStep(a);
    EXPECT_EQ(a.pitch, 0.01);
    EXPECT_EQ(a.bank, 0.0);
    EXPECT_EQ(a.altitude, 0.0);
}

// --- range of the shown values --------------------------------------------------------

TEST_F(FrameTest, LongitudeWrapsAtTheAntimeridian)
{
    LiveAircraft a = flyingAircraft();
    a.position = {10.0, 179.9999};
    a.lonStep = 0.0002;
    lf_frameStep(a);
    // 179.9999 + 0.0002 = 180.0001, which is shown as -179.9999. The way back gives -180.0003,
    // shown as 179.9997.
    EXPECT_NEAR(a.position.lon, -179.9999, 1e-9);
    a.lonStep = -0.0004;
    lf_frameStep(a);
    EXPECT_NEAR(a.position.lon, 179.9997, 1e-9);
}

TEST_F(FrameTest, StepThatIsNotFiniteKeepsTheLastSoundValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LiveAircraft a = flyingAircraft();
    // Sound and bad steps are mixed on purpose: each value is guarded by itself, so a bad latitude
    // step must not stop the longitude or the bank.
    a.latStep = nan;
    a.lonStep = 1e-6;
    a.altStep = inf;
    a.pitchStep = -inf;
    a.bankStep = 0.001;
    a.headingStep = nan;
    lf_frameStep(a);
    EXPECT_TRUE(shownValuesFinite(a));
    EXPECT_EQ(a.position.lat, home.lat);
    EXPECT_EQ(a.position.lon, home.lon + 1e-6);
    EXPECT_EQ(a.altitude, 5000.0);
    EXPECT_EQ(a.pitch, 0.0);
    EXPECT_EQ(a.bank, 0.001);
    EXPECT_EQ(a.heading, 0.0);
    // The bad steps are dropped, the sound ones go on.
    EXPECT_EQ(a.latStep, 0.0);
    EXPECT_EQ(a.altStep, 0.0);
    lf_frameStep(a);
    // The second tick shows that the sound longitude step survived the first one, adding up to
    // 2e-6.
    EXPECT_NEAR(a.position.lon, home.lon + 2e-6, 1e-12);
    EXPECT_TRUE(shownValuesFinite(a));
}

} // namespace
} // namespace twk
