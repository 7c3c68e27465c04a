// The segment start in the air: the vertical profile toward the next report,
// the pitch and bank that go with it, the climb-out over ground reports, and
// the configuration by altitude and height: lights, approach and departure.
#include "motion_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace twk {
namespace {

using namespace motiontest;

// The cases build on segment(), which puts the aircraft over `home` with its front report due now
// and the next one 3000 ticks on. Steps are amounts per tick and 6000 ticks make a minute, so a
// vertical speed in feet a minute divided by 6000 is the altitude step, and an altitude gap to the
// next report divided by 3000 is the step that closes it.
class AirborneTest : public MotionFixture {
protected:
    // An aircraft at `altitude` whose stream runs from the front report to
    // a next one 3000 ticks ahead, 2 nm north.
    static LiveAircraft segment(double altitude, double frontAltitude, double nextAltitude, bool frontAirborne = true,
                                bool nextAirborne = true)
    {
        LiveAircraft a = flyingAircraft();
        a.altitude = altitude;
        a.stream.front().altitude = frontAltitude;
        a.stream.front().airborne = frontAirborne ? 1 : 0;
        // The next report is appended at index 1, which is where the tests set its vertical speed,
        // heading or roll after the call. The front report stays at index 0 because
        // airborneSegment() reads both ends of the segment.
        a.stream.push_back(report(ahead(home, 0, 2.0), startTick + 3000, 240, nextAltitude, nextAirborne));
        return a;
    }
};

// --- vertical profile -------------------------------------------------------------

struct ProfileCase {
    const char* name;
    double agl;
    double altitude; // the aircraft's
    double frontAltitude;
    double nextAltitude;
    bool frontAirborne;
    bool nextAirborne;
    bool landing;
    double frontVs;
    double nextVs;
    int qnh;
    std::optional<double> parkElevation; // a park airport 8 nm away
    double altStep;                      // expected
    // Empty means the segment start must leave the next report's vertical speed at `nextVs`. A
    // value means the profile replaced it, as it does where the descent rate is used instead of
    // the reported altitudes.
    std::optional<double> nextVsAfter;   // expected vertical speed written to the next report
    // The default lets the rows leave it out; the flare row sets 2, a flare in progress.
    std::int32_t flareStage = 0;
};

const std::vector<ProfileCase>& profileCases()
{
    // Most expected steps are the altitude gap over 3000 ticks. The reported descent gives (1700 -
    // 2000) / 3000 = -0.1, and touchdown on a 500 ft field gives (500 - 1400) / 3000 = -0.3,
    // although the ground report itself says 0 ft. A 3000 ft climb would need 1.0 a tick and is
    // cut to the aircraft's `maxClimbStep` of 0.5, while the equal descent keeps its -1.0. At QNH
    // 1014 the mean of -700 and -800 is lowered by 6 to -756 ft/min.
    static const std::vector<ProfileCase> cases = {
        {"level below 1000 ft climbs 0.2 ft a tick", 800, 2000, 2000, 2000, true, true, false, 0, 0, 1013, {}, 0.2,
         {}},
        {"level below 1000 ft on approach sinks at the descent rate", 800, 2000, 2000, 2000, true, true, true, 40,
         60, 1013, {}, -601.0 / 6000, -601.0},
        {"level on approach but climbing in the reports follows them", 800, 2000, 2000, 2000, true, true, true, 60,
         60, 1013, {}, 0.0, {}},
        {"approach follows the reported descent", 800, 2000, 2000, 1700, true, true, true, -600, -600, 1013, {},
         -0.1, {}},
        {"a 6000 ft/min climb is held to the largest climb step", 5000, 5000, 5000, 8000, true, true, false, 6000, 6000,
         1013, {}, 0.5, {}},
        {"below 1000 ft a fast climb is held too", 500, 2000, 2000, 5000, true, true, false, 6000, 6000, 1013, {},
         0.5, {}},
        {"descent above 1000 ft follows the reports", 5000, 5000, 5000, 2000, true, true, false, -6000, -6000, 1013,
         {}, -1.0, {}},
        {"touchdown at QNH 1013 aims at the park airport", 900, 1400, 1400, 0, true, false, true, -700, -800, 1013,
         500.0, -0.3, {}},
        {"touchdown at QNH 1003 aims at the park airport too", 900, 1400, 1400, 0, true, false, true, -700, -800,
         1003, 500.0, -0.3, {}},
        {"touchdown at QNH 1014 sinks at the descent rate", 900, 1400, 1400, 0, true, false, true, -700, -800, 1014,
         500.0, -756.0 / 6000, -756.0},
        {"touchdown without a park airport sinks at 601 ft/min", 900, 1400, 1400, 0, true, false, true, -700, -800,
         1013, {}, -601.0 / 6000, -601.0},
        {"climb from a ground report", 5, 0, 0, 300, false, true, false, 0, 1500, 1013, {}, 0.1, {}},
        {"a ground report above an airborne one holds the height", 5, 400, 0, 300, false, true, false, 0, 1500, 1013,
         {}, 0.0, {}},
        {"the flare owns the profile", 15, 300, 300, 0, true, false, true, -700, -800, 1013, 250.0, -0.075, {}, 2},
    };
    return cases;
}

class ProfileTest : public AirborneTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileTest, AltitudeStep)
{
    const ProfileCase& c = GetParam();
    currentQnh.store(c.qnh);
    // The airport lies 8 nm north of the aircraft. Without this call the fixture's reset leaves
    // the airport code empty, which is the case of no park airport.
    if (c.parkElevation)
        setParkAirport(ahead(home, 0, 8.0), *c.parkElevation);
    LiveAircraft a = segment(c.altitude, c.frontAltitude, c.nextAltitude, c.frontAirborne, c.nextAirborne);
    a.agl = c.agl;
    a.landing = c.landing ? 1 : 0;
    a.flareStage = c.flareStage;
    // The flare row expects this value back untouched. No other row expects -0.075, so a profile
    // branch that forgot to write the step would fail there.
    a.altStep = -0.075; // what the flare set
    a.stream[0].verticalSpeed = c.frontVs;
    a.stream[1].verticalSpeed = c.nextVs;

    a.airborneSegment();

    EXPECT_NEAR(a.altStep, c.altStep, 1e-12);
    EXPECT_EQ(a.stream[1].verticalSpeed, c.nextVsAfter.value_or(c.nextVs));
    // The target must agree with the next report even when the profile has just rewritten that
    // report, so both are compared with the same expected value.
    EXPECT_EQ(a.targetVerticalSpeed, c.nextVsAfter.value_or(c.nextVs));
    EXPECT_EQ(a.phase, FlightPhase::airborne);
}

INSTANTIATE_TEST_SUITE_P(Airborne, ProfileTest, ::testing::ValuesIn(profileCases()),
                         caseName<ProfileCase>);

// The rate is the mean of the two reported vertical speeds, shifted by 6 ft/min for each hPa away
// from 1013: -750 becomes -810 at 1023 and -690 at 1003. Reports that sink too slowly, with means
// of -300 or -500, give -601 instead. At 100 ft the first row's speeds and QNH yield a flat -600,
// while at 101 ft the mean is used again, here -1100.
TEST_F(AirborneTest, DescentRate)
{
    struct Case {
        double agl;
        int qnh;
        double frontVs;
        double nextVs;
        double rate;
    };
    for (const Case& c : {Case{500, 1023, -700, -800, -810}, Case{500, 1003, -700, -800, -690},
                          Case{500, 1013, -300, -300, -601}, Case{500, 1013, -500, -500, -601},
                          Case{100, 1023, -700, -800, -600}, Case{101, 1013, -1000, -1200, -1100}}) {
        SCOPED_TRACE(::testing::Message() << c.agl << " ft, QNH " << c.qnh);
        currentQnh.store(c.qnh);
        LiveAircraft a = segment(2000, 2000, 2000);
        a.agl = c.agl;
        a.stream[0].verticalSpeed = c.frontVs;
        a.stream[1].verticalSpeed = c.nextVs;
        EXPECT_EQ(a.descentRate(), c.rate);
    }
}

// --- attitude ---------------------------------------------------------------------

TEST_F(AirborneTest, PitchFollowsTheVerticalSpeedWithinTheLargestChange)
{
    // Negative pitch is nose up. Level flight aims at -3.0 degrees; a climb lowers the value to
    // -11.8, reached by 2400 ft/min and not passed at 3000, and a descent raises it to 2.5,
    // reached by -3000. In between the change is proportional: -600 ft/min is a fifth of the way
    // down, so -3.0 + 5.5 / 5 = -1.9.
    struct Case {
        double verticalSpeed;
        double targetDegrees;
    };
    for (const Case& c : {Case{3000, -11.8}, Case{2400, -11.8}, Case{0, -3.0}, Case{-3000, 2.5}, Case{-6000, 2.5},
                          Case{-600, -1.9}}) {
        SCOPED_TRACE(c.verticalSpeed);
        LiveAircraft a = segment(5000, 5000, 5000);
        a.stream[1].verticalSpeed = c.verticalSpeed;
        // A gap of 0.3 degrees over 3000 ticks is 0.0001 degrees a tick, well under the limit of
        // 0.0075 for this category, so the step times the ticks shows the whole distance to the
        // target.
        a.pitch = (c.targetDegrees + 0.3) * degToRad; // close: the step is not limited
        a.airborneSegment();
        EXPECT_NEAR(a.pitchStep * 3000 * radToDeg, -0.3, 1e-9);
    }
    // Far from its target the pitch moves at most 0.0075 degrees a tick (Large).
    LiveAircraft a = segment(5000, 5000, 5000);
    a.stream[1].verticalSpeed = 3000;
    // With 25 ticks to the next report the wanted step is far above the limit, so the limit itself
    // becomes visible.
    a.stream[1].dueTick = startTick + 25;
    a.airborneSegment();
    EXPECT_NEAR(a.pitchStep * radToDeg, -0.0075, 1e-12);
    // The take-off roll keeps its own pitch.
    LiveAircraft roll = segment(100, 0, 300, false, true);
    roll.phase = FlightPhase::takeOffRoll;
    // An arbitrary marker: if the segment start computed a pitch step during the roll, this value
    // would be gone.
    roll.pitchStep = 0.123;
    roll.airborneSegment();
    EXPECT_EQ(roll.pitchStep, 0.123);
    EXPECT_EQ(roll.phase, FlightPhase::takeOffRoll);
}

// The heading source depends on height, approach and whether the report knows its heading. At 1900
// ft an approach still uses the reported heading, whereas without an approach 1100 ft is already
// too high. The reported roll is flown in all four cases, also where the heading comes from the
// turn ahead.
TEST_F(AirborneTest, ReportedRollAndHeadingLowDownOtherwiseTheTurnAhead)
{
    struct Case {
        const char* name;
        double agl;
        bool landing;
        bool headingKnown;
        double headingStepDegrees; // times the 3000 ticks
    };
    for (const Case& c : {Case{"low: the reported heading", 900, false, true, 20},
                          Case{"approach below 2000 ft: the reported heading", 1900, true, true, 20},
                          Case{"above 1000 ft: the turn ahead", 1100, false, true, 45},
                          Case{"heading not known: the turn ahead", 900, false, false, 45}}) {
        SCOPED_TRACE(c.name);
        LiveAircraft a = segment(5000, 5000, 5000);
        a.agl = c.agl;
        a.landing = c.landing ? 1 : 0;
        a.bank = 0.05;
        PositionRecord& n = a.stream[1];
        n.headingKnown = c.headingKnown ? 1 : 0;
        n.trueHeading = 20.0 * degToRad;
        n.roll = -0.1;
        // The leg after the next report bends 45 degrees to the right of north, while the reported
        // heading is 20. The two sources therefore give clearly different steps: 45 / 3000 or 20 /
        // 3000 degrees a tick.
        const LatLon q = ahead(n.latLon(), 45, 2.0);
        a.stream.push_back(report(q, startTick + 6000, 240, 5000));

        a.airborneSegment();

        EXPECT_NEAR(a.headingStep * 3000 * radToDeg, c.headingStepDegrees, 0.05);
        EXPECT_NEAR(a.bankStep, (-0.1 - 0.05) / 3000, 1e-15); // a reported roll is flown
    }
}

// A right turn banks negative. The target bank is the turn angle with its sign reversed, cut to a
// category limit, and the step toward it has a limit of its own. For Large, 45 degrees is cut to
// 30, so 3000 ticks give -0.01; over 1000 ticks -0.03 would be needed and -0.02 is what remains. A
// turn of -10 stays below both limits: 10 / 1000 = 0.01. With no turn, an existing bank of 5
// degrees is levelled out.
TEST_F(AirborneTest, BankWithoutReportedRollFollowsTheTurnWithinTheCategoryLimits)
{
    struct Case {
        AircraftCategory category;
        double turnDegrees;
        double bankDegrees;
        std::int32_t ticks;
        double stepDegrees;
    };
    for (const Case& c : {Case{AircraftCategory::Large, 45, 0, 3000, -0.01}, Case{AircraftCategory::Large, 45, 0, 1000, -0.02},
                          Case{AircraftCategory::Large, -10, 0, 1000, 0.01}, Case{AircraftCategory::Large, 0, 5, 1000, -0.005},
                          Case{AircraftCategory::Heavy, 90, 0, 4000, -0.005}, Case{AircraftCategory::Heavy, 90, 0, 100, -0.015},
                          Case{AircraftCategory::HighPerf, 120, 0, 1000, -0.09}, Case{AircraftCategory::Light, -60, 0, 2000, 0.02}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.category) << " turn " << c.turnDegrees);
        LiveAircraft a = flyingAircraft(c.category);
        a.bank = c.bankDegrees * degToRad;
        a.setBankStep(c.turnDegrees * degToRad, c.ticks);
        EXPECT_NEAR(a.bankStep * radToDeg, c.stepDegrees, 1e-12);
    }
}

// --- climb-out over ground reports ------------------------------------------------

TEST_F(AirborneTest, TakeOffInTheReportsSkipsToTheFirstAirborneReport)
{
    LiveAircraft a = segment(50, 0, 0, false, false);
    a.phase = FlightPhase::takeOffRoll;
    a.stream[1].groundSpeed = 150;
    a.stream.front().groundSpeed = 140;
    const LatLon q = ahead(home, 0, 3.0);
    a.stream.push_back(report(q, startTick + 5000, 150, 600));
    a.stream.back().verticalSpeed = 1500;
    a.stream.push_back(report(ahead(q, 0, 1.0), startTick + 6000, 160, 900));

    a.airborneSegment();

    // Four reports went in. The ground report between the front and the first airborne one is
    // dropped, so `q` moves up to index 1 and the front report stays.
    ASSERT_EQ(a.stream.size(), 3u);
    EXPECT_EQ(a.stream[1].lat, q.lat);
    // Due by the speeds, within the windows around its own due tick.
    const double travel = gf_distanceNm(home, q) * 360000 / 145.0;
    // 3 nm at the mean of 140 and 150 kt takes about 7448 ticks, which is held to 6000, that is
    // 1000 past the report's own due tick of 5000. The climb step then follows from the moved due
    // tick: 550 ft / 6000, below the 0.5 limit.
    EXPECT_NEAR(a.stream[1].dueTick - startTick, std::min(travel, 6000.0), 1.0);
    EXPECT_NEAR(a.altStep, std::min((600.0 - 50) / (a.stream[1].dueTick - startTick), 0.5), 1e-12);
}

TEST_F(AirborneTest, TakeOffWithoutAirborneReportsClimbsAtLeast601FeetAMinute)
{
    LiveAircraft a = segment(50, 0, 0, false, false);
    a.stream[1].verticalSpeed = 200;
    a.stream.push_back(report(ahead(home, 0, 3.0), startTick + 5000, 150, 0, false));
    a.stream.back().verticalSpeed = 200;
    a.airborneSegment();
    // There is no airborne report to skip to, so nothing is dropped. The reported 200 ft/min is
    // raised to 601 and written back to the next report, and the altitude step comes from that
    // speed rather than from the ground altitudes.
    EXPECT_EQ(a.stream.size(), 3u);
    EXPECT_EQ(a.stream[1].verticalSpeed, 601.0);
    EXPECT_EQ(a.targetVerticalSpeed, 601.0);
    EXPECT_NEAR(a.altStep, 601.0 / 6000, 1e-15);

    // Not climbing in the reports: it comes down at the descent rate.
    LiveAircraft b = segment(50, 0, 0, false, false);
    // flyingAircraft() leaves the height at 5000 ft. At 100 ft or lower descentRate() gives -600,
    // so this height decides between -600 and -601.
    b.agl = 50;
    b.airborneSegment();
    EXPECT_EQ(b.stream[1].verticalSpeed, -600.0);
    EXPECT_NEAR(b.altStep, -0.1, 1e-15);
}

// lf_startSegment() also takes the reached report off the stream, so after the call the front is
// the report being flown to. The steps must be computed from `q`, not from the ground report at
// 0.2 nm that was next when the call began; otherwise the aircraft would end the segment in the
// wrong place.
TEST_F(AirborneTest, SegmentThatSkippedGroundReportsFliesToTheReportThatTookTheirPlace)
{
    LiveAircraft a = segment(50, 0, 0, false, false);
    a.phase = FlightPhase::takeOffRoll;
    a.stream.front().groundSpeed = 140;
    a.stream[1] = report(ahead(home, 0, 0.2), startTick + 500, 145, 0, false);
    const LatLon q = ahead(home, 0, 1.0);
    a.stream.push_back(report(q, startTick + 2500, 150, 500));
    a.stream.back().verticalSpeed = 1500;
    a.stream.push_back(report(ahead(q, 0, 1.0), startTick + 4000, 160, 900));

    lf_startSegment(a);

    ASSERT_EQ(a.stream.front().lat, q.lat);
    const int ticks = a.stream.front().dueTick - startTick;
    EXPECT_NEAR(a.latStep * ticks, q.lat - home.lat, 1e-12);
    // The frame step is called directly and the tick count stands still, so no new segment starts
    // and the steps of this one are added up unchanged.
    for (int i = 0; i < ticks; ++i)
        lf_frameStep(a);
    EXPECT_NEAR(a.position.lat, q.lat, 1e-9);
}

// --- configuration ----------------------------------------------------------------

TEST_F(AirborneTest, LightSetsOncePerPassageOfTenThousandFeet)
{
    // flyingAircraft() starts with `lowLightsSet` at 1, which is why the first level, 9000 ft,
    // queues nothing. The aircraft's own altitude stays at 5000 ft, so it is the reports' altitude
    // that switches the lights.
    LiveAircraft a = flyingAircraft();
    int highSets = 0;
    int lowSets = 0;
    // The expected counts are running totals, since the event queue is not emptied between levels.
    // 10000 ft already counts as high; 11000 and 12000 add nothing, 9999 queues the low set once,
    // and a second passage in either direction queues its set again.
    const double levels[] = {9000, 10000, 11000, 12000, 9999, 8000, 10500, 3000};
    const int expectedHigh[] = {0, 1, 1, 1, 1, 1, 2, 2};
    const int expectedLow[] = {0, 0, 0, 0, 1, 1, 1, 2};
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        SCOPED_TRACE(levels[i]);
        // Keeps the front report and drops the previous pass's next one, so the report pushed
        // below is again at index 1.
        a.stream.resize(1);
        a.stream.front().altitude = levels[i];
        a.stream.push_back(report(ahead(home, 0, 2.0), startTick + 3000, 240, levels[i]));
        a.airborneSegment();
        highSets = eventCount(EVT_LANDING_LIGHTS_SET, 0);
        lowSets = eventCount(EVT_LANDING_LIGHTS_SET, 1);
        EXPECT_EQ(highSets, expectedHigh[i]);
        EXPECT_EQ(lowSets, expectedLow[i]);
    }
    EXPECT_EQ(a.throttleIndex, 3);
    EXPECT_EQ(a.flapsIndex, 0);
}

// The park airport lies 8 nm north of `home` at sea level, inside the 10 nm circle in which an
// approach can begin. fly() rebuilds the stream around the front report, so it can be called
// repeatedly on one aircraft to play successive segments while its landing state carries over.
class ApproachTest : public AirborneTest {
protected:
    void SetUp() override
    {
        AirborneTest::SetUp();
        setParkAirport(ahead(home, 0, 8.0), 0.0);
    }
    // One segment start below the approach height at this front vertical speed.
    static void fly(LiveAircraft& a, double frontVs, double agl = 1500)
    {
        a.stream.resize(1);
        a.stream.front().verticalSpeed = frontVs;
        a.stream.front().altitude = 1500;
        a.stream.push_back(report(ahead(home, 0, 1.0), startTick + 3000, 160, 1200));
        a.agl = agl;
        a.airborneSegment();
    }
};

TEST_F(ApproachTest, DescentNearTheParkAirportConfiguresForLandingOnce)
{
    LiveAircraft a = flyingAircraft();
    a.standNumber = 7;
    a.standPosition = {1, 2};
    a.standCargo = true;
    // The stand, the countdown and the windows start from values the approach must change, so that
    // each reset shows: the countdown drops from 200 to 1 and both windows widen from 1000 to
    // 3000.
    a.rotateCountdown = 200;
    a.lowerWindow = 1000;
    a.upperWindow = 1000;
    fly(a, -300);
    EXPECT_EQ(a.landing, 1);
    EXPECT_EQ(a.throttleIndex, 1);
    EXPECT_EQ(a.flapsIndex, 3);
    EXPECT_EQ(a.standNumber, 0);
    EXPECT_EQ(a.standPosition, LatLon{});
    EXPECT_FALSE(a.standCargo);
    EXPECT_EQ(a.rotateCountdown, 1);
    EXPECT_EQ(a.lowerWindow, 3000);
    EXPECT_EQ(a.upperWindow, 3000);
    ASSERT_EQ(arrivalCheckList.size(), 1u);
    EXPECT_EQ(arrivalCheckList.front(), a.hexid);
    EXPECT_EQ(eventCount(EVT_CABIN_LIGHTS_SET, 0), 1);

    fly(a, -300);
    EXPECT_EQ(arrivalCheckList.size(), 1u); // once per approach

    // Climbing away: full power, flaps up, the approach is over; once.
    fly(a, 700);
    EXPECT_EQ(a.landing, 0);
    EXPECT_EQ(a.climbConfigured, 1);
    EXPECT_EQ(a.throttleIndex, 4);
    EXPECT_EQ(a.flapsIndex, 0);
    // Leaving the approach takes 100 off the lower window, 3000 to 2900. The second climbing
    // segment must not take it off again, and `climbConfigured` is already 1 by then.
    EXPECT_EQ(a.lowerWindow, 2900);
    fly(a, 700);
    EXPECT_EQ(a.lowerWindow, 2900);
}

TEST_F(ApproachTest, AnApproachDuringATakeOffKeepsTheTakeOffsLaterWindow)
{
    for (const bool takingOff : {false, true}) {
        SCOPED_TRACE(takingOff);
        LiveAircraft a = flyingAircraft();
        a.takingOff = takingOff ? 1 : 0;
        a.lowerWindow = 1000;
        a.upperWindow = 1000;
        fly(a, -300);
        ASSERT_EQ(a.landing, 1);
        EXPECT_EQ(a.lowerWindow, 3000);
        // The lower window is 3000 either way; a take-off in progress makes the upper one 5000,
        // and the approach must not shorten it.
        EXPECT_EQ(a.upperWindow, takingOff ? 5000 : 3000);
    }
}

TEST_F(ApproachTest, NoApproachFarFromTheParkAirportOrWithoutOne)
{
    LiveAircraft far = flyingAircraft();
    far.position = ahead(home, 180, 3.0); // 11 nm out
    fly(far, -800);
    EXPECT_EQ(far.landing, 0);
    EXPECT_TRUE(arrivalCheckList.empty());

    // Clearing the code alone is enough to mean there is no park airport. The position from
    // SetUp() stays, and this aircraft is 8 nm from it, so a check by distance only would wrongly
    // begin an approach.
    parkAirportCode.clear();
    LiveAircraft none = flyingAircraft();
    fly(none, -800);
    EXPECT_EQ(none.landing, 0);
}

TEST_F(ApproachTest, ApproachThatLeavesTheCircleIsAbandoned)
{
    LiveAircraft a = flyingAircraft();
    fly(a, -800);
    ASSERT_EQ(a.landing, 1);
    // The move puts the aircraft 8 + 3 = 11 nm from the airport. No climb is needed to end the
    // approach: outside the circle, -100 ft/min is enough, and the climb configuration is applied
    // as after a go-around.
    a.position = ahead(home, 180, 3.0);
    fly(a, -100); // level, outside 10 nm
    EXPECT_EQ(a.landing, 0);
    EXPECT_EQ(a.climbConfigured, 1);
    EXPECT_EQ(a.flapsIndex, 0);
}

TEST_F(ApproachTest, ApproachHeightByCategory)
{
    // 2050 ft for business jets and airliners, 625 ft for the others.
    struct Case {
        AircraftCategory category;
        double agl;
        bool approach;
    };
    // Both limits are inclusive: 2050 ft starts an approach and 2051 does not, and 625 ft does for
    // Light. The front report's altitude is 1500 ft in each case, so the decision rests on the
    // height above ground.
    for (const Case& c : {Case{AircraftCategory::Large, 2050, true}, Case{AircraftCategory::Buzjets, 2000, true},
                          Case{AircraftCategory::Heavy, 2051, false}, Case{AircraftCategory::Light, 625, true},
                          Case{AircraftCategory::Light, 700, false}, Case{AircraftCategory::Rotorcraft, 600, true}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.category) << " at " << c.agl);
        LiveAircraft a = flyingAircraft(c.category);
        fly(a, -800, c.agl);
        EXPECT_EQ(a.landing, c.approach ? 1 : 0);
        if (c.approach) {
            EXPECT_EQ(a.throttleIndex, c.category == AircraftCategory::Rotorcraft ? 4 : 1);
        }
    }
}

TEST_F(AirborneTest, DepartureScheduleSetsFlapsAndThrottleByClimb)
{
    struct Step {
        double agl;
        double frontVs;
        int throttleBefore;
        int flapsBefore;
        int throttleAfter;
        int flapsAfter;
    };
    const Step steps[] = {
        {3000, 1500, 4, 1, 3, 0},  // above 2400 ft: flaps up; climbing: throttle back to 3
        {3000, -300, 3, 0, 2, 0},  // descending: throttle 2
        {3000, -300, 4, 0, 4, 0},  // only from 3
        {2200, 0, 2, 0, 2, 1},     // level between 2000 and 2400: flaps 1
        {2200, 0, 2, 1, 2, 1},     // and no further
        {2200, 500, 2, 0, 2, 0},   // climbing: unchanged
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.agl << " ft at " << s.frontVs);
        LiveAircraft a = flyingAircraft();
        // Both flags are set beforehand because the schedule must clear them whichever flap or
        // throttle rule applies.
        a.takingOff = 1;
        a.landing = 1;
        a.throttleIndex = s.throttleBefore;
        a.flapsIndex = s.flapsBefore;
        a.agl = s.agl;
        a.stream.front().verticalSpeed = s.frontVs;
        a.departureSchedule();
        EXPECT_EQ(a.throttleIndex, s.throttleAfter);
        EXPECT_EQ(a.flapsIndex, s.flapsAfter);
        EXPECT_EQ(a.takingOff, 0);
        EXPECT_EQ(a.landing, 0);
    }
    // Below 2000 ft, level: the flaps go out one stage a segment, to 2.
    LiveAircraft a = flyingAircraft();
    a.flapsIndex = 0;
    a.agl = 1500;
    // The steps above may have left cabin light events in the queue, so the three calls below are
    // counted from here.
    const int cabinBefore = eventCount(EVT_CABIN_LIGHTS_SET, 1);
    for (int expected : {1, 2, 2}) {
        a.departureSchedule();
        EXPECT_EQ(a.flapsIndex, expected);
    }
    EXPECT_EQ(eventCount(EVT_CABIN_LIGHTS_SET, 1) - cabinBefore, 3); // the cabin lights come on every time
}

// --- whole phases, tick by tick --------------------------------------------------------

TEST_F(AirborneTest, TakeOffRollClimbsOutAndBecomesAirborne)
{
    // The roll has begun (the wheels left the ground on its first tick);
    // the reports climb at 2000 ft/min at 160 kt, 2 s apart. The simulator's
    // height above ground is the altitude over a field at sea level.
    LiveAircraft a = flyingAircraft();
    a.phase = FlightPhase::takeOffRoll;
    a.takingOff = 1;
    a.onGround = 0;
    a.altitude = 0.0;
    a.agl = 0.0;
    a.pitch = 0.0;
    // One rotation tick is already spent. The pitch step is set by hand in the same way, the full
    // rotation divided over `rotateTicks`, because the test enters the roll after its start.
    a.rotateCountdown = a.rotateTicks - 1;
    a.pitchStep = (a.rotatePitch - a.pitch) / a.rotateTicks;
    a.synthesized = -1;
    a.stream.front() = report(home, startTick, 140, 0, false);
    LatLon p = home;
    for (int i = 1; i <= 40; ++i) {
        // 160 kt for 200 ticks is 160 x 200 / 360000, about 0.089 nm. The climb of 2000 ft/min
        // adds 66.7 ft per report, or 0.33 ft a tick, which stays under the 0.5 climb limit, so
        // the aircraft can keep up with the reports.
        p = ahead(p, 0, 160.0 * 200 / 360000);
        a.stream.push_back(report(p, startTick + 200 * i, 160, 2000.0 * i * 2 / 60));
        a.stream.back().verticalSpeed = 2000;
    }
    double lastAltitude = a.altitude;
    int airborneAt = -1;
    for (int t = 0; t < 200 * 40 && a.state == AircraftState::inSim; ++t) {
        runTick(a);
        // No simulator answers here, so the height has to be written back after each tick; the
        // change of phase and the departure schedule go by it.
        a.agl = a.altitude;
        ASSERT_TRUE(shownValuesFinite(a)) << "tick " << t;
        ASSERT_GE(a.altitude, lastAltitude) << "tick " << t;
        ASSERT_LE(a.pitch, 0.0) << "tick " << t; // nose up, or level, all the way
        lastAltitude = a.altitude;
        if (a.phase == FlightPhase::airborne && airborneAt < 0) {
            airborneAt = t;
            // The roll becomes airborne flight at 800 ft above ground. One foot of slack is left
            // in the check.
            EXPECT_GE(a.agl, 800.0 - 1.0);
            EXPECT_EQ(a.previousPhase, FlightPhase::takeOffRoll);
        }
        ASSERT_TRUE(a.phase == FlightPhase::takeOffRoll || a.phase == FlightPhase::airborne);
    }
    EXPECT_GT(airborneAt, 0);
    EXPECT_EQ(a.phase, FlightPhase::airborne);
    EXPECT_EQ(a.onGround, 0);
    EXPECT_GT(a.altitude, 2000.0);
    EXPECT_EQ(a.takingOff, 0); // the departure schedule ended the take-off
}

TEST_F(AirborneTest, ApproachAndFlareInTheAirDownToTheTouchdownSegment)
{
    // A 3-degree approach at 140 kt onto a park airport at 100 ft, reports
    // 2 s apart, then the ground reports of the landing. The simulator's
    // height above ground is the altitude over the field.
    const double field = 100.0;
    const LatLon threshold = ahead(home, 0, 6.0);
    setParkAirport(threshold, field);
    LiveAircraft a = flyingAircraft();
    a.synthesized = -1;
    // Opposite to the helper's default, so that the low light set is still due and is queued once
    // on the way down.
    a.lowLightsSet = 0;
    const double legNm = 140.0 * 200 / 360000;
    // 318 ft per nm is the 3-degree slope. One leg sinks about 24.7 ft in 2 s, which matches the
    // 742 ft/min written to the reports.
    const double sinkPerLeg = legNm * 318.0;
    a.altitude = field + 6.0 * 318.0;
    a.agl = a.altitude - field;
    a.stream.front() = report(home, startTick, 140, a.altitude);
    a.stream.front().verticalSpeed = -742;
    LatLon p = home;
    double altitude = a.altitude;
    int legs = 0;
    // Stops before a report would reach the field: after 77 legs the last airborne report is about
    // 3.5 ft above it, just short of the threshold.
    while (altitude - sinkPerLeg > field) {
        p = ahead(p, 0, legNm);
        altitude -= sinkPerLeg;
        ++legs;
        a.stream.push_back(report(p, startTick + 200 * legs, 140, altitude));
        a.stream.back().verticalSpeed = -742;
    }
    for (int i = 0; i < 5; ++i) {
        p = ahead(p, 0, legNm);
        ++legs;
        // Ground reports carry altitude 0 although the field is at 100 ft, so the descent has to
        // end at the park airport's elevation. The speeds fall from 130 to 90 kt.
        a.stream.push_back(report(p, startTick + 200 * legs, 130 - 10.0 * i, 0, false));
    }

    // Records a stage when it changes. The later comparison with 0 to 4 thus also proves that no
    // stage is skipped, repeated or run backwards.
    std::vector<int> stages{0};
    bool touchedDown = false;
    for (int t = 0; t < 200 * legs && a.state == AircraftState::inSim && !touchedDown; ++t) {
        runTick(a);
        a.agl = std::max(0.0, a.altitude - field);
        ASSERT_TRUE(shownValuesFinite(a)) << "tick " << t;
        if (a.flareStage != stages.back())
            stages.push_back(a.flareStage);
        if (a.flareStage != 0) {
            // During the flare the nose may rise to 4 degrees and no further; nose up is negative,
            // so this is a lower bound.
            ASSERT_GE(a.pitch, -4.0 * degToRad - 1e-12) << "tick " << t;
        }
        // From the touchdown on the simulator's on-ground answer takes over.
        touchedDown = a.agl <= 0.0;
    }
    EXPECT_TRUE(touchedDown);
    EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(a.landing, 1);
    EXPECT_EQ(a.flapsIndex, 3);
    EXPECT_EQ(a.throttleIndex, 0); // idle from the third flare stage
    ASSERT_EQ(arrivalCheckList.size(), 1u);
    EXPECT_EQ(eventCount(EVT_LANDING_LIGHTS_SET, 1), 1);
    // On the runway, beyond the threshold, along the reports.
    EXPECT_LT(gf_distanceNm(a.position, threshold), 8 * legNm);
    EXPECT_NEAR(a.position.lon, home.lon, 1e-9);
}

} // namespace
} // namespace twk
