// Ground movement: leaving the stand forward or backwards, the push-back
// legs, turns at the next report, turn rates, the taxi throttle, the start
// of the take-off roll, the roll-out after landing and the arrival trigger.
#include "traffic/ground_fixture.h"

#include "simlink/simconnect_calls.h"
#include "traffic/groundmove.h"

#include <limits>

namespace twk {
namespace {

using namespace groundtest;

// Central check for the zero-distance and zero-speed tests: a division by zero shows up here as
// infinity or NaN in a position, a per-tick step or a report. The callsign is printed with a
// failure, since several aircraft pass through the same helper within one test.
void expectFinite(const LiveAircraft& a)
{
    for (double v : {a.position.lat, a.position.lon, a.pitch, a.bank, a.heading, a.altitude, a.latStep, a.lonStep,
                     a.pitchStep, a.bankStep, a.headingStep, a.altStep, a.targetAirspeed, a.turnRate, a.pathTStep,
                     a.turnAngle, a.turnAngleAbs, a.targetHeading})
        EXPECT_TRUE(std::isfinite(v)) << a.callsign;
    for (const PositionRecord& r : a.stream) {
        EXPECT_TRUE(std::isfinite(r.lat) && std::isfinite(r.lon)) << a.callsign;
        EXPECT_TRUE(std::isfinite(r.groundSpeed) && std::isfinite(r.altitude)) << a.callsign;
    }
    // NaN in controlEast is the mark for "no curve", so the path is examined only when a curve is
    // set. Without this condition each straight segment would fail the check.
    if (!std::isnan(a.path.controlEast)) {
        for (double v : {a.path.controlEast, a.path.controlNorth, a.path.endEast, a.path.endNorth})
            EXPECT_TRUE(std::isfinite(v)) << a.callsign;
    }
}

// Both control coordinates must be numbers before a curve counts as present; one left at NaN reads
// as a straight segment.
bool hasCurve(const LiveAircraft& a)
{
    return !std::isnan(a.path.controlEast) && !std::isnan(a.path.controlNorth);
}

// The two helpers stand for the state before a segment starts and the state after it has been
// flown. Tests call startGroundSegment() between them, so no movement per tick has to be
// simulated.
class GroundTest : public GroundFixture {
protected:
    // Parked on stand A1 (heading north) with its reports moving out toward
    // a point 60 m from the stand at `bearingDeg`.
    LiveAircraft leaving(double bearingDeg)
    {
        const Stand& stand = standList[0];
        LiveAircraft a = aircraftAt(stand.position());
        a.phase = FlightPhase::parked;
        // Differs from parked on purpose: the tests expect previousPhase to become parked, which
        // proves that the phase change recorded the phase being left.
        a.previousPhase = FlightPhase::arriving;
        a.standNumber = stand.number;
        a.standPosition = stand.position();
        a.standHeading = stand.heading;
        a.atStand = 1;
        // aircraftAt() already supplies one report, so the stream now holds two: the stand itself
        // and the point 60 m away, due 1000 ticks from now. The bearing of this second report
        // decides between driving out and pushing back.
        a.stream.push_back(report(metresFrom(stand.position(), bearingDeg, 60.0), 3.0, tickCount + 1000));
        return a;
    }

    // What the segment start leaves behind it: the front report is gone and
    // the aircraft stands where the finished segment ended.
    static void finishSegment(LiveAircraft& a)
    {
        // The stream must hold at least two reports here, because front() is read directly after
        // the removal. The position is set to the new front so that the next segment starts where
        // its first report lies.
        a.stream.pop_front();
        a.position = a.stream.front().latLon();
    }
};

// The choice depends on the angle between the stand heading, north, and the bearing to the next
// report, with the same limit to the left and to the right.
TEST_F(GroundTest, StandDepartureDrivesForwardWithinNinetyDegreesElsePushesBack)
{
    struct Case {
        double bearingDeg;
        FlightPhase phase;
    };
    // 89.4 still drives forward while 89.6 pushes back, so the switch comes just below 90. That is
    // what rounding to whole degrees gives: 89.4 becomes 89, which is under 90, and 89.6 becomes
    // 90, which is not.
    const Case cases[] = {
        {80.0, FlightPhase::taxi},      {-80.0, FlightPhase::taxi},     {0.0, FlightPhase::taxi},
        {89.4, FlightPhase::taxi},      {89.6, FlightPhase::pushBack},  {95.0, FlightPhase::pushBack},
        {-95.0, FlightPhase::pushBack}, {180.0, FlightPhase::pushBack},
    };
    for (const Case& c : cases) {
        LiveAircraft a = leaving(c.bearingDeg);
        a.startGroundSegment();
        EXPECT_EQ(a.phase, c.phase) << c.bearingDeg;
        EXPECT_EQ(a.previousPhase, FlightPhase::parked) << c.bearingDeg;
        // Both manoeuvres replace the report 60 m away with their own points. A pull-out leaves
        // the front and one point ahead; a push-back leaves the front, the halfway point, the
        // point straight back and one side point.
        EXPECT_EQ(a.stream.size(), c.phase == FlightPhase::taxi ? 2u : 4u) << c.bearingDeg;
        EXPECT_EQ(a.lowerWindow, 3000);
        EXPECT_EQ(a.upperWindow, 3000);
    }
}

// The next report lies at 30 degrees, yet the new point is expected at bearing 0: a pull-out
// follows the heading of the stand and leaves the turn for later segments.
TEST_F(GroundTest, PullOutDrivesOneWingSpanAheadOfTheStandWithEnginesRunning)
{
    LiveAircraft a = leaving(30.0);
    // Given a value other than 0 so that the reset checked below is visible; the heading of 0.2
    // serves the same end for targetHeading.
    a.synthesized = 4;
    a.heading = 0.2;
    lf_startPullOut(a);

    ASSERT_EQ(a.stream.size(), 2u);
    const Stand& stand = standList[0];
    const PositionRecord& r = a.stream[1];
    EXPECT_NEAR(metresBetween(stand.position(), r.latLon()), 34.0, 0.01);
    EXPECT_NEAR(stand.position().bearingTo(r.latLon()), 0.0, 1e-6);
    EXPECT_EQ(r.groundSpeed, 4.0);
    EXPECT_EQ(a.stream[0].groundSpeed, 4.0);
    // Distance in nautical miles divided by knots gives hours, and 360000 ticks make an hour, so a
    // tick is a hundredth of a second. For 34 m at 4 kt: 0.01836 / 4 * 360000 is about 1652 ticks,
    // or 16.5 seconds.
    EXPECT_EQ(r.dueTick, tickCount + std::lround(gf_distanceNm(a.position, r.latLon()) / 4.0 * 360000.0));
    EXPECT_FALSE(r.stationary || r.airborne || r.roll || r.trueHeading);
    EXPECT_EQ(a.phase, FlightPhase::taxi);
    // The aircraft keeps the heading it has instead of snapping to that of the stand.
    EXPECT_EQ(a.targetHeading, 0.2);
    EXPECT_EQ(a.atStand, 0);
    EXPECT_EQ(a.synthesized, 0);
    EXPECT_EQ(a.throttleIndex, 0);
    EXPECT_EQ(a.flapsIndex, 1);

    const auto events = takeEvents();
    EXPECT_EQ(lightValues(events), lights(1, 1, 0, 1, 0, 1, 0));
    EXPECT_TRUE(hasEvent(events, EVT_ENGINE_AUTO_START, 0));
    EXPECT_NE(log.take().find("A1      : KLM1234  pull out 10:15:00"), std::string::npos);
}

// The push-back is laid out completely at its start: halfway point, P1 straight back and a side
// point for either turn. Which of them is used is settled when the second leg starts, after the
// pilot's turn may have become known.
TEST_F(GroundTest, PushBackGoesTwoAndAHalfStandRadiiStraightBackWithSidePointsBothWays)
{
    LiveAircraft a = leaving(180.0);
    lf_startPushBack(a);

    ASSERT_EQ(a.stream.size(), 4u);
    const LatLon stand = standList[0].position();
    const LatLon p1 = a.stream[2].latLon();
    // Two and a half radii make 100 m, so the radius of this stand is 40 m. The halfway point
    // checked below lies at 50 m.
    EXPECT_NEAR(metresBetween(stand, p1), 100.0, 0.01);
    EXPECT_NEAR(stand.bearingTo(p1), std::numbers::pi, 1e-6);
    EXPECT_NEAR(metresBetween(stand, a.stream[1].latLon()), 50.0, 0.01);
    // 100 m at 4 kt takes about 4860 ticks, so the halfway point falls due after about 2430. The
    // division by 2 is one of integers and drops a remainder.
    const std::int32_t m = std::lround(gf_distanceNm(a.position, p1) / 4.0 * 360000.0);
    EXPECT_EQ(a.stream[2].dueTick, tickCount + m);
    EXPECT_EQ(a.stream[1].dueTick, tickCount + m / 2);

    // P2 (kept for a clockwise turn) lies west of P1, P3 (in the stream) east.
    const LatLon p2 = a.pushBackEnd.latLon();
    const LatLon p3 = a.stream[3].latLon();
    EXPECT_NEAR(metresBetween(p1, p2), 17.0, 0.01);
    EXPECT_NEAR(metresBetween(p1, p3), 17.0, 0.01);
    EXPECT_LT(p2.lon, p1.lon);
    EXPECT_GT(p3.lon, p1.lon);
    // The side points are timed from the halfway point in a straight line, not by way of P1. With
    // 50 m back and 17 m sideways that is about 52.8 m, or 2566 ticks, on top of the 2430 for the
    // first half.
    const std::int32_t side = tickCount + m / 2
        + static_cast<std::int32_t>(std::lround(gf_distanceNm(a.stream[1].latLon(), p2) / 4.0 * 360000.0));
    EXPECT_EQ(a.pushBackEnd.dueTick, side);
    // The side points mirror each other about the push-back line, so one due tick serves both.
    EXPECT_EQ(a.stream[3].dueTick, side);
    EXPECT_EQ(a.pushBackEnd.groundSpeed, 4.0);

    EXPECT_EQ(a.phase, FlightPhase::pushBack);
    // The stage starts at 2 and drops to 1 when the second leg begins, which is how the next
    // segment start tells the legs apart.
    EXPECT_EQ(a.pushBackStage, 2);
    EXPECT_EQ(lightValues(takeEvents()), lights(1, 1, 0, 1, 0, 1, 0));
    EXPECT_NE(log.take().find("A1      : KLM1234  push back 10:15:00"), std::string::npos);
}

// Stand number 9 finds no stand, so there is no heading to push back along. The call must then
// leave both the phase and the two reports as they were.
TEST_F(GroundTest, PushBackWithoutAStandDoesNothing)
{
    LiveAircraft a = leaving(180.0);
    a.standNumber = 9;
    lf_startPushBack(a);
    EXPECT_EQ(a.phase, FlightPhase::parked);
    EXPECT_EQ(a.stream.size(), 2u);
}

// The second leg starts at the halfway point. Without a known turn it goes on to P1; with one it
// bends around P1 to the side point chosen by pushBackTurnRight.
TEST_F(GroundTest, PushBackSecondLegEndsStraightBackOrCurvesToTheReportedSide)
{
    struct Case {
        const char* name;
        bool turnSet;
        bool right;
    };
    const Case cases[] = {{"no report", false, false}, {"clockwise", true, true}, {"anticlockwise", true, false}};
    for (const Case& c : cases) {
        LiveAircraft a = leaving(180.0);
        a.startGroundSegment();
        ASSERT_EQ(a.phase, FlightPhase::pushBack) << c.name;
        // The three points are read before the second start, because that start cuts the stream
        // down to the front and the chosen end.
        const LatLon p1 = a.stream[2].latLon();
        const LatLon p2 = a.pushBackEnd.latLon();
        const LatLon p3 = a.stream[3].latLon();
        finishSegment(a);
        // A new segment begins without a curve; anything left in the path would make the straight
        // case look curved.
        a.path = gf_noCurve();
        a.pushBackTurnSet = c.turnSet ? 1 : 0;
        a.pushBackTurnRight = c.right ? 1 : 0;

        a.startGroundSegment();
        EXPECT_EQ(a.pushBackStage, 1) << c.name;
        ASSERT_EQ(a.stream.size(), 2u) << c.name;
        if (!c.turnSet) {
            EXPECT_EQ(a.stream[1].latLon(), p1) << c.name;
            EXPECT_FALSE(hasCurve(a)) << c.name;
        } else {
            // Clockwise takes the western point. The aircraft faces north and moves backwards, so
            // when its tail swings west its nose swings east, and north to east is clockwise.
            // Anticlockwise mirrors this with the eastern point.
            const LatLon end = c.right ? p2 : p3;
            EXPECT_EQ(a.stream[1].latLon(), end) << c.name;
            ASSERT_TRUE(hasCurve(a)) << c.name;
            EXPECT_EQ(a.turnAngle, 90.0);
            LatLon at;
            double heading = 0.0;
            // The path parameter runs from 0 to 1, so 1.0 must land on the end point. Half a metre
            // is allowed for the conversion between metres and degrees.
            ASSERT_TRUE(a.path.positionAt(1.0, at, heading));
            EXPECT_LT(metresBetween(at, end), 0.5) << c.name;
            // The curve bends through P1.
            ASSERT_TRUE(a.path.positionAt(0.5, at, heading));
            // A loose test of the shape: midway along, the aircraft has to be nearer to P1 than it
            // was at the start, 50 m away. It does not demand that the curve passes through P1
            // itself.
            EXPECT_LT(metresBetween(at, p1), metresBetween(a.position, p1)) << c.name;
        }
        expectFinite(a);
    }
}

// With both legs flown and no further movement reported, the next start sees a stationary report
// and changes the phase from pushBack to pullOut.
TEST_F(GroundTest, FinishedPushBackWaitsInPullOutWithEnginesStarted)
{
    LiveAircraft a = leaving(180.0);
    a.startGroundSegment();
    finishSegment(a);
    a.startGroundSegment(); // second leg, straight back
    finishSegment(a);
    ASSERT_EQ(a.stream.size(), 1u);
    // The reports do not move on: the stream runs dry at P1.
    ASSERT_TRUE(a.extendStream());
    ASSERT_TRUE(a.stream.back().stationary);
    // Empties the events of the earlier starts, so the engine start found at the end must come
    // from the last call.
    takeEvents();
    // These values are set by hand to see them reset: synthesized and atStand must return to 0,
    // and targetHeading must take over the heading of 0.1.
    a.synthesized = 3;
    a.atStand = 1;
    a.heading = 0.1;

    a.startGroundSegment();
    EXPECT_EQ(a.phase, FlightPhase::pullOut);
    EXPECT_EQ(a.previousPhase, FlightPhase::pushBack);
    EXPECT_EQ(a.pushBackStage, 1);
    EXPECT_EQ(a.pullOutDistance, 900.0);
    EXPECT_EQ(a.synthesized, 0);
    EXPECT_EQ(a.atStand, 0);
    EXPECT_EQ(a.targetHeading, 0.1);
    EXPECT_EQ(a.throttleIndex, 0);
    EXPECT_EQ(a.flapsIndex, 1);
    EXPECT_TRUE(hasEvent(takeEvents(), EVT_ENGINE_AUTO_START, 0));
}

// Three reports: F where the aircraft is (heading north), N 200 m north,
// and Q `legMetres` on from N at `turnDeg` off north.
struct TurnCase {
    const char* name;
    double turnDeg;
    double speed;      // of F and N
    double nMetres;    // F to N
    std::int32_t apart; // ticks from F to N
    bool qStationary;
    // Each outcome shows in the length of the stream, which starts at three: none leaves three,
    // midpoint adds one for four, and curve removes N for two, with N living on as the control
    // point.
    enum { none, midpoint, curve } expect;
};

// Runs gf_shapeGroundTurn() on either side of its limits. The turn angle is passed in rather than
// worked out from the reports, so the geometry built here has to agree with it.
TEST_F(GroundTest, TurnAtTheNextReportGetsACurveAMidpointOrNothing)
{
    // The 160 and 170 degree rows run at 50 kt to stay out of the rule for slow sharp turns. The
    // slow sharp turn gets a midpoint at 10 kt, 100 m and 1000 ticks; the three rows after it
    // change one of these each, and each then gets a curve.
    const TurnCase cases[] = {
        {"30 degrees", 30.0, 15.0, 200.0, 1000, false, TurnCase::curve},
        {"160 degrees", 160.0, 50.0, 200.0, 1000, false, TurnCase::curve},
        {"170 degrees", 170.0, 50.0, 200.0, 1000, false, TurnCase::none},
        {"2 degrees", 2.0, 15.0, 200.0, 1000, false, TurnCase::none},
        {"Q stationary", 30.0, 15.0, 200.0, 1000, true, TurnCase::none},
        {"slow sharp turn", 100.0, 10.0, 100.0, 1000, false, TurnCase::midpoint},
        {"sharp turn, fast", 100.0, 50.0, 100.0, 1000, false, TurnCase::curve},
        {"sharp turn, close", 100.0, 10.0, 40.0, 1000, false, TurnCase::curve},
        {"sharp turn, soon", 100.0, 10.0, 100.0, 500, false, TurnCase::curve},
    };
    for (const TurnCase& c : cases) {
        const LatLon f = airport;
        const LatLon n = metresFrom(f, 0.0, c.nMetres);
        const LatLon q = metresFrom(n, c.turnDeg, 200.0);
        LiveAircraft a = aircraftAt(f);
        a.phase = FlightPhase::taxi;
        a.stream.front() = report(f, c.speed, tickCount);
        a.stream.push_back(report(n, c.speed, tickCount + c.apart));
        a.stream.push_back(report(q, c.qStationary ? 0.0 : c.speed, tickCount + c.apart + 1000, c.qStationary));

        gf_shapeGroundTurn(a, c.turnDeg);
        switch (c.expect) {
        case TurnCase::none:
            EXPECT_EQ(a.stream.size(), 3u) << c.name;
            EXPECT_FALSE(hasCurve(a)) << c.name;
            break;
        case TurnCase::midpoint:
            ASSERT_EQ(a.stream.size(), 4u) << c.name;
            // The inserted report halves the way to N, here 50 of 100 m, so the aircraft first
            // runs straight and the turn is looked at again from closer by.
            EXPECT_NEAR(metresBetween(f, a.stream[1].latLon()), c.nMetres / 2.0, 0.01) << c.name;
            EXPECT_FALSE(hasCurve(a)) << c.name;
            break;
        case TurnCase::curve: {
            ASSERT_EQ(a.stream.size(), 2u) << c.name;
            // N has left the stream and Q is the next report, so this one segment covers the
            // ground of two.
            EXPECT_EQ(a.stream[1].latLon(), q) << c.name;
            EXPECT_EQ(a.turnAngle, c.turnDeg) << c.name;
            // Control point at N, end at Q, in metres from the aircraft.
            EXPECT_NEAR(a.path.controlNorth, c.nMetres, 0.5) << c.name;
            EXPECT_NEAR(a.path.controlEast, 0.0, 0.01) << c.name;
            LatLon end;
            double heading = 0.0;
            ASSERT_TRUE(a.path.positionAt(1.0, end, heading));
            EXPECT_LT(metresBetween(end, q), 0.5) << c.name;
            break;
        }
        }
    }
}

// From 10 to 20 kt over 200 m is enough for a split with real reports. With synthesized above 0
// the same pair stays whole.
TEST_F(GroundTest, TwoReportsSplitOnASpeedChangeUnlessTheyAreMadeUp)
{
    for (const std::int32_t synthesized : {0, 3}) {
        LiveAircraft a = aircraftAt(airport);
        a.stream.front() = report(airport, 10.0, tickCount);
        a.stream.push_back(report(metresFrom(airport, 0.0, 200.0), 20.0, tickCount + 1000));
        a.synthesized = synthesized;
        gf_shapeGroundTurn(a, 0.0);
        EXPECT_EQ(a.stream.size(), synthesized > 0 ? 2u : 3u) << synthesized;
    }
}

TEST_F(GroundTest, SpeedChangeOfMoreThanFiveKnotsOverAHundredMetresInsertsAMidpoint)
{
    struct Case {
        double from;
        double to;
        double metres;
        bool split;
    };
    // Both limits are exclusive: a change of exactly 5 kt does not split, nor do 99 m, while 100.5
    // m does. The direction of the change does not matter, and 0 to 6 kt shows that starting from
    // standstill counts too.
    const Case cases[] = {
        {10.0, 20.0, 150.0, true}, {20.0, 10.0, 100.5, true}, {10.0, 15.0, 150.0, false},
        {10.0, 20.0, 99.0, false}, {0.0, 0.0, 150.0, false},  {0.0, 6.0, 150.0, true},
    };
    for (const Case& c : cases) {
        LiveAircraft a = aircraftAt(airport);
        a.stream.front() = report(airport, c.from, tickCount);
        a.stream.push_back(report(metresFrom(airport, 0.0, c.metres), c.to, tickCount + 1000));
        a.checkSpeedChange();
        EXPECT_EQ(a.stream.size(), c.split ? 3u : 2u) << c.from << " -> " << c.to << " over " << c.metres;
    }
}

// Position, speed, altitude and due tick are averaged; track and headings come from the front
// report. The stationary flag is the exception: the front has it set, but a point passed on the
// way is moving.
TEST_F(GroundTest, MidpointTakesTheMeansAndTheFrontsOtherFields)
{
    LiveAircraft a = aircraftAt(airport);
    PositionRecord f = report({52.0, 4.0}, 10.0, 1001);
    f.track = 123.0;
    f.headingKnown = 1;
    f.trueHeading = 2.0;
    f.stationary = 1;
    PositionRecord n = report({52.002, 4.004}, 20.0, 2000);
    n.altitude = 300.0;
    n.airborne = 1;
    a.stream = {f, n};
    lf_insertMidpoint(a);

    ASSERT_EQ(a.stream.size(), 3u);
    const PositionRecord& m = a.stream[1];
    EXPECT_DOUBLE_EQ(m.lat, 52.001);
    EXPECT_DOUBLE_EQ(m.lon, 4.002);
    EXPECT_EQ(m.groundSpeed, 15.0);
    EXPECT_EQ(m.altitude, 150.0);
    // Follows from the mean altitude, not from the front report: (0 + 300) / 2 = 150 is above 0,
    // so the midpoint is in the air.
    EXPECT_EQ(m.airborne, 1);
    // (1001 + 2000) / 2 is 1500.5, and integer arithmetic drops the half.
    EXPECT_EQ(m.dueTick, 1500);
    EXPECT_EQ(m.stationary, 0);
    EXPECT_EQ(m.track, 123.0);
    EXPECT_EQ(m.trueHeading, 2.0);
    EXPECT_EQ(m.headingKnown, 1);

    a.stream[2].altitude = 0.0;
    // The second call works between the front at 0 and this report at -4. The mean of -2 is raised
    // to 0, and the new midpoint takes index 1.
    a.stream[1].altitude = -4.0;
    lf_insertMidpoint(a); // mean altitude below 0: on the ground at 0
    EXPECT_EQ(a.stream[1].altitude, 0.0);
    EXPECT_EQ(a.stream[1].airborne, 0);
}

// A plain mean of 179.999 and -179.999 is 0, on the other side of the world. The difference has to
// be taken the short way around before it is halved.
TEST_F(GroundTest, MidpointAcrossTheAntimeridianStaysBetweenTheReports)
{
    LiveAircraft a = aircraftAt({-16.0, 179.999});
    a.stream = {report({-16.0, 179.999}, 10.0, 100), report({-16.0, -179.999}, 10.0, 200)};
    lf_insertMidpoint(a);
    // 180 and -180 are the same meridian, so either sign is accepted. The distance check below
    // confirms the place: half the gap is about 107 m at this latitude.
    EXPECT_NEAR(std::abs(a.stream[1].lon), 180.0, 1e-9);
    EXPECT_LT(metresBetween(a.stream[1].latLon(), a.stream[0].latLon()), 200.0);
}

// The third report stands still, but the aircraft should not end the curve at 0 kt. It gets the
// mean of the first two speeds: (10 + 20) / 2 = 15.
TEST_F(GroundTest, CurveTakesTheMeanSpeedForAStandingThirdReportAndRemovesTheNext)
{
    LiveAircraft a = aircraftAt(airport);
    const LatLon n = metresFrom(airport, 0.0, 100.0);
    const LatLon q = metresFrom(n, 90.0, 100.0);
    a.stream = {report(airport, 10.0, tickCount), report(n, 20.0, tickCount + 500), report(q, 0.0, tickCount + 900)};
    a.setupCurve();
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.stream[1].groundSpeed, 15.0);
    // The path is stored as metres east and north of this origin, so the end at 100 m north and
    // 100 m east reads directly as endNorth and endEast.
    EXPECT_EQ(a.path.originLat, airport.lat);
    EXPECT_EQ(a.path.originLon, airport.lon);
    EXPECT_EQ(a.path.tStart, 0.0);
    EXPECT_EQ(a.path.tEnd, 1.0);
    EXPECT_NEAR(a.path.endNorth, 100.0, 0.5);
    EXPECT_NEAR(a.path.endEast, 100.0, 0.5);
}

TEST_F(GroundTest, CurveAcrossTheAntimeridianIsMetresLong)
{
    const LatLon here{-16.0, 179.9995};
    LiveAircraft a = aircraftAt(here);
    a.stream = {report(here, 10.0, tickCount), report({-15.9995, 179.9999}, 10.0, tickCount + 500),
                report({-15.9995, -179.9995}, 10.0, tickCount + 900)};
    a.setupCurve();
    // Subtracting the raw longitudes would give almost -360 degrees and an end thousands of
    // kilometres to the west. The true step is 0.001 degree east, about 107 m at this latitude.
    EXPECT_GT(a.path.endEast, 0.0);
    EXPECT_LT(a.path.endEast, 200.0);
    LatLon end;
    double heading = 0.0;
    ASSERT_TRUE(a.path.positionAt(1.0, end, heading));
    EXPECT_LT(metresBetween(end, {-15.9995, -179.9995}), 1.0);
}

// The turn rate is the base rate scaled by the ticks the turn needs against the ticks the segment
// has. The time available is kept at the minimum of 25, so the expected factors depend on the
// angle alone.
TEST_F(GroundTest, TurnRateFollowsTheTurnOfTheSegment)
{
    // F and N 1 m apart at 10 kt: the segment takes the 25-tick minimum.
    const double base = 0.0012217304763960306;
    struct Case {
        const char* name;
        bool curve;
        bool turning;
        double angle;
        double factor;
        std::int32_t window;
    };
    // The tick counts 246, 491 and 819 amount to about 8.19 per degree, rounded: 30 * 8.19 =
    // 245.7. At 0.1 degree this gives 1, hence 1/25. For 60 and 100 degrees the ratio is the other
    // way up, and 100 degrees also widens the windows to 2000.
    const Case cases[] = {
        {"straight", false, false, 0.0, 1.0, 1000},
        {"slight curve", true, false, 0.1, 1.0 / 25.0, 1000},
        {"30-degree curve", true, false, 30.0, 246.0 / 25.0, 1000},
        {"30-degree turn", false, true, 30.0, 246.0 / 25.0, 1000},
        {"60-degree curve", true, false, 60.0, 25.0 / 491.0, 1000},
        {"100-degree curve", true, false, 100.0, 25.0 / 819.0, 2000},
    };
    for (const Case& c : cases) {
        LiveAircraft a = aircraftAt(airport);
        a.stream = {report(airport, 10.0, tickCount), report(metresFrom(airport, 0.0, 1.0), 10.0, tickCount + 300)};
        // A stale rate from an earlier segment. The straight case must come back to the base rate,
        // which proves that the rate is set anew each time and not multiplied further.
        a.turnRate = 7.0;
        if (c.curve) {
            // Any number here makes the segment count as a curve. A curve takes its angle from
            // turnAngle, while a turn without one takes it from turnAngleAbs, and the 30 degree
            // rows expect the same rate from both.
            a.path.controlEast = 1.0;
            a.path.controlNorth = 1.0;
            a.turnAngle = c.angle;
        }
        a.turning = c.turning ? 1 : 0;
        a.turnAngleAbs = c.turning ? c.angle : 0.0;
        a.planGroundSegment();
        EXPECT_NEAR(a.turnRate, base * c.factor, base * 1e-9) << c.name;
        EXPECT_EQ(a.lowerWindow, c.window) << c.name;
        EXPECT_EQ(a.upperWindow, c.window) << c.name;
    }
}

// Covers the three places where a distance is divided by a speed or a time: an ordinary segment,
// both legs of a push-back, and a pull-out.
TEST_F(GroundTest, ZeroDistancesSpeedsAndTurnRatesGiveFiniteValues)
{
    LiveAircraft a = aircraftAt(airport);
    a.groundTurnRate = 0.0;
    a.turnRate = 0.0;
    a.standTaxiSpeed = 0.0;
    // Same place, same tick, speed 0: distance, duration and speed are all zero at once. The step
    // of 1/25 checked below shows that the minimum duration of 25 ticks takes over.
    a.stream = {report(airport, 0.0, tickCount), report(airport, 0.0, tickCount)};
    a.path.controlEast = 0.0;
    a.path.controlNorth = 0.0;
    a.turnAngle = 30.0;
    a.planGroundSegment();
    a.groundSegment();
    expectFinite(a);
    EXPECT_EQ(a.pathTStep, 1.0 / 25.0);

    LiveAircraft b = leaving(180.0);
    b.standTaxiSpeed = 0.0;
    b.turnRate = 0.0;
    b.groundTurnRate = 0.0;
    b.startGroundSegment(); // push-back at 0 kt
    finishSegment(b);
    b.pushBackTurnSet = 1;
    b.startGroundSegment();
    expectFinite(b);
    for (const PositionRecord& r : b.stream) {
        // At 0 kt the travel time would be infinite, and turning that into a tick count could give
        // any number. The due ticks must still not lie in the past.
        EXPECT_GE(r.dueTick, tickCount.load());
    }

    LiveAircraft c = leaving(0.0);
    c.standTaxiSpeed = 0.0;
    // With no wing span the pull-out has no length, and at 0 kt its duration would be 0 / 0, which
    // is NaN rather than infinity.
    c.halfSpan = 0.0;
    c.startGroundSegment(); // pull-out to the stand itself
    expectFinite(c);
}

// With a take-off prepared, either speed alone can raise the throttle, and the next report needs a
// higher value than the front for the same step: 22 or 26 kt give 2, 25 or 30 kt give 4.
// Rotorcraft get 4 whatever the speeds.
TEST_F(GroundTest, TaxiThrottleFollowsTheSpeedsOnlyWithATakeOffPrepared)
{
    struct Case {
        bool takingOff;
        bool rotorcraft;
        double front;
        double next;
        std::int32_t throttle;
    };
    const Case cases[] = {
        {true, false, 22.0, 22.0, 2}, {true, false, 10.0, 26.0, 2}, {true, false, 12.0, 12.0, 0},
        {true, false, 25.0, 10.0, 4}, {true, false, 10.0, 30.0, 4}, {true, false, 15.0, 10.0, 1},
        {true, false, 10.0, 20.0, 1}, {true, true, 5.0, 5.0, 4},    {false, false, 30.0, 40.0, 0},
        {false, true, 5.0, 5.0, 4},
    };
    for (const Case& c : cases) {
        LiveAircraft a = aircraftAt(airport);
        a.phase = FlightPhase::taxi;
        a.takingOff = c.takingOff ? 1 : 0;
        a.category = c.rotorcraft ? AircraftCategory::Rotorcraft : AircraftCategory::Large;
        a.stream = {report(airport, c.front, tickCount),
                    report(metresFrom(airport, 0.0, 300.0), c.next, tickCount + 3000)};
        a.groundSegment();
        EXPECT_EQ(a.throttleIndex, c.throttle) << c.takingOff << " " << c.front << " " << c.next;
        // The target speed is that of the next report in each case, including those where the
        // throttle stays at 0.
        EXPECT_EQ(a.targetAirspeed, c.next);
    }
}

// Airborne and parked aircraft become taxiing ones on a ground segment, while a push-back keeps
// its phase. Pitch and bank start off level so that the reset to staticPitch and 0 can be seen.
TEST_F(GroundTest, GroundSegmentLevelsTheAircraftAndEndsAirborneOrParkedPhases)
{
    for (const FlightPhase phase : {FlightPhase::airborne, FlightPhase::parked, FlightPhase::pushBack}) {
        LiveAircraft a = aircraftAt(airport);
        a.phase = phase;
        a.pitch = -0.2;
        a.pitchStep = 0.01;
        a.bank = 0.3;
        a.bankStep = 0.02;
        a.path.controlEast = 5.0;
        a.path.controlNorth = 5.0;
        a.stream = {report(airport, 5.0, tickCount), report(metresFrom(airport, 180.0, 50.0), 4.0, tickCount + 400)};
        a.groundSegment();
        EXPECT_EQ(a.phase, phase == FlightPhase::pushBack ? FlightPhase::pushBack : FlightPhase::taxi);
        EXPECT_EQ(a.pitch, a.staticPitch);
        EXPECT_EQ(a.pitchStep, 0.0);
        EXPECT_EQ(a.bank, 0.0);
        EXPECT_EQ(a.bankStep, 0.0);
        // The path parameter must reach 1 just when the next report falls due, 400 ticks later, so
        // it advances by 1/400 per tick.
        EXPECT_DOUBLE_EQ(a.pathTStep, 1.0 / 400.0);
        // Moving backwards is expressed as a negative target speed; the report itself carries a
        // plain 4 kt.
        EXPECT_EQ(a.targetAirspeed, phase == FlightPhase::pushBack ? -4.0 : 4.0);
    }
}

// The roll needs both enough speed at the front report and a climb in the reports ahead. The
// second row lacks the speed, the third the climb, although its reports reach 80 kt.
TEST_F(GroundTest, TakeOffRollStartsWhenTheReportsAheadClimb)
{
    struct Case {
        const char* name;
        double front;
        double climb; // of every report ahead
        bool starts;
    };
    const Case cases[] = {
        {"fast and climbing", 50.0, 500.0, true},
        {"too slow", 40.0, 500.0, false},
        {"level reports below rotation speed", 50.0, 0.0, false},
    };
    for (const Case& c : cases) {
        LiveAircraft a = aircraftAt(airport);
        a.phase = FlightPhase::taxi;
        a.takingOff = 1;
        a.pitch = 0.05;
        // A curve and a heading step are set beforehand because the roll has to drop both: the
        // aircraft runs straight down the runway.
        a.path.controlEast = 1.0;
        a.path.controlNorth = 1.0;
        a.headingStep = 0.3;
        a.stream = {report(airport, c.front, tickCount)};
        for (int i = 1; i <= 3; ++i) {
            PositionRecord r = report(metresFrom(airport, 0.0, 300.0 * i), c.front + 10.0 * i, tickCount + 1000 * i);
            r.verticalSpeed = c.climb;
            a.stream.push_back(r);
        }
        a.groundSegment();
        if (!c.starts) {
            EXPECT_EQ(a.phase, FlightPhase::taxi) << c.name;
            continue;
        }
        EXPECT_EQ(a.phase, FlightPhase::takeOffRoll) << c.name;
        EXPECT_EQ(a.altStep, a.maxClimbStep);
        EXPECT_EQ(a.rotateCountdown, 300);
        // The rotation is spread over the 300 ticks of rotateCountdown, so the step is the whole
        // pitch change divided by 300. It is counted from staticPitch, not from the 0.05 set
        // above.
        EXPECT_DOUBLE_EQ(a.pitchStep, (a.rotatePitch - a.staticPitch) / 300.0);
        EXPECT_FALSE(hasCurve(a));
        EXPECT_TRUE(std::isnan(a.path.tStart) && std::isnan(a.path.tEnd));
        EXPECT_EQ(a.headingStep, 0.0);
        EXPECT_NE(log.take().find("          KLM1234  took-off 10:15:00"), std::string::npos);
    }
}

// Runs with and without an operator code, since the soft learning call is expected only when there
// is one. The rest of the preparation must come out the same.
TEST_F(GroundTest, PrepareTakeOffConfiguresTheAircraftAndLearnsSoftly)
{
    for (const bool withOperator : {true, false}) {
        // The counter is shared by both passes, so it is cleared to count the calls of this pass
        // alone.
        serviceCalls.softCalls = 0;
        LiveAircraft a = aircraftAt(airport);
        a.phase = FlightPhase::taxi;
        a.landing = 1;
        a.learnPending = 1;
        a.climbConfigured = 1;
        a.shortStay = 1;
        if (!withOperator)
            a.operatorCode.clear();
        a.prepareTakeOff();
        EXPECT_EQ(a.takingOff, 1);
        EXPECT_EQ(a.throttleIndex, 0);
        EXPECT_EQ(a.flapsIndex, 1);
        // These flags belong to the arrival or the last climb. They were set to 1 above, and a sum
        // of 0 confirms that the three were cleared together.
        EXPECT_EQ(a.landing + a.learnPending + a.climbConfigured, 0);
        EXPECT_EQ(a.lowerWindow, 3000);
        EXPECT_EQ(a.upperWindow, 5000);
        EXPECT_EQ(lightValues(takeEvents()), lights(1, 1, 1, 1, 1, 1, 0));
        EXPECT_EQ(serviceCalls.softCalls, withOperator ? 1 : 0);
        EXPECT_NE(log.take().find("===> towed aircraft takes-off?"), std::string::npos);
    }
}

// Two ways into the roll. The first aircraft has takingOff set and goes straight to throttle 4;
// the second does not, so the preparation runs inside the call and leaves its own throttle of 0
// and upper window of 5000.
TEST_F(GroundTest, TouchAndGoRollsAtFullThrottleOutOfTheLanding)
{
    LiveAircraft a = aircraftAt(airport);
    a.phase = FlightPhase::taxi;
    a.readyForTakeOff = 1;
    a.landing = 1;
    a.learnPending = 1;
    a.takingOff = 1;
    a.startTakeOffRoll();
    EXPECT_EQ(a.phase, FlightPhase::takeOffRoll);
    EXPECT_EQ(a.readyForTakeOff + a.landing + a.learnPending, 0);
    EXPECT_EQ(a.throttleIndex, 4);
    EXPECT_EQ(a.flapsIndex, 1);

    LiveAircraft b = aircraftAt(airport);
    b.phase = FlightPhase::taxi;
    b.startTakeOffRoll(); // not prepared yet: prepared now
    EXPECT_EQ(b.takingOff, 1);
    EXPECT_EQ(b.throttleIndex, 0);
    EXPECT_EQ(b.upperWindow, 5000);
}

// While the heading stays within 15 degrees of the landing heading, the flaps follow the speed: 4
// at 95 kt, 1 at 90 and 60, 0 at 30 and 25. Beyond that the roll-out is over and they go to 0 at
// any speed, as the row with 95 kt and -20 degrees shows.
TEST_F(GroundTest, RollOutRetractsByTheSpeedAndEndsOffTheRunway)
{
    struct Case {
        double speed;
        double offDeg;
        std::int32_t flaps;
        bool stillRolling;
    };
    const Case cases[] = {
        {95.0, 0.0, 4, true},  {60.0, 0.0, 1, true},   {90.0, 0.0, 1, true},  {25.0, 0.0, 0, true},
        {30.0, 10.0, 0, true}, {60.0, 14.999, 1, true}, {60.0, 15.001, 0, false}, {95.0, -20.0, 0, false},
    };
    for (const Case& c : cases) {
        LiveAircraft a = aircraftAt(airport);
        a.phase = FlightPhase::taxi;
        a.readyForTakeOff = 1;
        // Chosen close to a full circle of 6.283. Adding 14.999 degrees gives 6.462, which wraps
        // to 0.179; a plain subtraction would see a turn of about 345 degrees and end the roll-out
        // too early.
        a.landingHeading = 6.2;
        a.heading = groundmath::wrapTwoPi(6.2 + c.offDeg * degToRad);
        a.stream = {report(airport, c.speed, tickCount), report(metresFrom(airport, 0.0, 300.0), c.speed, tickCount + 500)};
        a.groundSegment();
        EXPECT_EQ(a.flapsIndex, c.flaps) << c.speed << " " << c.offDeg;
        EXPECT_EQ(a.readyForTakeOff, c.stillRolling ? 1 : 0) << c.speed << " " << c.offDeg;
        const auto events = takeEvents();
        if (c.stillRolling) {
            // The landing heading is the reference for the following segments, so it has to
            // survive until the aircraft has turned off.
            EXPECT_EQ(a.landingHeading, 6.2);
            EXPECT_TRUE(lightValues(events).empty());
        } else {
            EXPECT_EQ(a.landingHeading, 0.0);
            EXPECT_EQ(a.throttleIndex, 0);
            EXPECT_EQ(lightValues(events), lights(1, 1, 0, 1, 0, 1, 1));
        }
    }
}

// A taxiing aircraft whose reports stop 20 m ahead, 5 m from stand A2.
struct ArrivalCase {
    const char* name;
    FlightPhase previous;
    bool shortStay;
    double nextSpeed;
    double stopMetres; // from the aircraft
    bool fileLoaded;
    bool arrives;
};

// The first row arrives, and each of the next six changes one condition and does not. An aircraft
// that has just left a stand must not take one again at its first stop; the last row shows that
// shortStay lifts this for a towed aircraft.
TEST_F(GroundTest, TaxiingAircraftWhoseReportsStopTriesToTakeAStand)
{
    const ArrivalCase cases[] = {
        {"after landing", FlightPhase::airborne, false, 3.0, 20.0, true, true},
        {"next at 6 kt", FlightPhase::airborne, false, 6.0, 20.0, true, false},
        {"stop 40 m away", FlightPhase::airborne, false, 3.0, 40.0, true, false},
        {"no parking file", FlightPhase::airborne, false, 3.0, 20.0, false, false},
        {"from its stand", FlightPhase::parked, false, 3.0, 20.0, true, false},
        {"after push-back", FlightPhase::pushBack, false, 3.0, 20.0, true, false},
        {"after pull-out", FlightPhase::pullOut, false, 3.0, 20.0, true, false},
        {"towed from its stand", FlightPhase::parked, true, 3.0, 20.0, true, true},
    };
    for (const ArrivalCase& c : cases) {
        const Stand& stand = standList[1];
        const LatLon stop = metresFrom(stand.position(), 180.0, 5.0);
        const LatLon here = metresFrom(stop, 180.0, c.stopMetres);
        LiveAircraft a = aircraftAt(here);
        a.phase = FlightPhase::taxi;
        a.previousPhase = c.previous;
        a.shortStay = c.shortStay ? 1 : 0;
        parkingFileLoaded = c.fileLoaded;
        // The stopping report is third in the stream, behind one 10 m ahead, so the arrival is
        // triggered before the aircraft reaches the stop. Its distance and the speed of the next
        // report are what the rows vary.
        a.stream = {report(here, c.nextSpeed, tickCount), report(metresFrom(here, 0.0, 10.0), c.nextSpeed, tickCount + 500),
                    report(stop, 0.0, tickCount + 1000, true)};
        a.startGroundSegment();
        EXPECT_EQ(a.phase, c.arrives ? FlightPhase::arriving : FlightPhase::taxi) << c.name;
        if (c.arrives) {
            EXPECT_EQ(a.standNumber, stand.number) << c.name;
            ASSERT_EQ(a.stream.size(), 3u) << c.name;
            // The stand itself becomes the next target, so the aircraft ends on the stand and not
            // at the reported stop 5 m short of it.
            EXPECT_EQ(a.stream[1].latLon(), stand.position()) << c.name;
            EXPECT_EQ(serviceCalls.lastMaxDistance, standSearch20mNm) << c.name;
        }
    }
}

// Here the stop is made up and lies 40 m from the stand. With learnPending set the search is asked
// to use its fallback and finds the stand; without it the aircraft stays in taxi.
TEST_F(GroundTest, MadeUpStopLooksFartherForAStandWhileTheStayIsStillToBeJudged)
{
    for (const bool learnPending : {true, false}) {
        const Stand& stand = standList[1];
        const LatLon stop = metresFrom(stand.position(), 180.0, 40.0);
        LiveAircraft a = aircraftAt(metresFrom(stop, 180.0, 100.0));
        a.phase = FlightPhase::taxi;
        a.previousPhase = FlightPhase::airborne;
        a.synthesized = 5;
        a.learnPending = learnPending ? 1 : 0;
        a.stream = {report(a.position, 12.0, tickCount), report(stop, 0.0, tickCount + 300, true)};
        a.startGroundSegment();
        EXPECT_EQ(serviceCalls.lastFallback, learnPending);
        EXPECT_EQ(a.phase, learnPending ? FlightPhase::arriving : FlightPhase::taxi);
        if (learnPending) {
            EXPECT_EQ(a.synthesized, 0); // the run to the stand is real again
    }
}

} // namespace
} // namespace twk

        }
namespace twk {
namespace {

using namespace groundtest;

// One segment start after another, as the manager runs them when each front
// report falls due; the movement between them is taken as done: the
// aircraft stands at the front report, turned to the heading it flew.
class GroundDayTest : public GroundFixture {
protected:
    // The order matters: the stream is filled up to two reports, the old path is cleared, the
    // target heading is set, and only then does the segment start. Afterwards the finished report
    // goes and the clock, position and heading move to the new front.
    static void segment(LiveAircraft& a)
    {
        while (a.stream.size() < 2)
            ASSERT_TRUE(a.extendStream());
        a.path = gf_noCurve();
        a.pathT = 0.0;
        // A stationary report may lie on the very spot where the aircraft is and so gives no
        // usable bearing; the earlier target heading is kept.
        if (!a.stream[1].stationary)
            a.targetHeading = a.stream[0].latLon().bearingTo(a.stream[1].latLon());
        a.startGroundSegment();
        // Asked again because startGroundSegment() can replace the reports, so the next one may no
        // longer be the one tested above.
        if (!a.stream[1].stationary)
            a.groundSegment();
        a.stream.pop_front();
        // The clock moves forward to the due tick but never back, even if the report was already
        // overdue.
        tickCount = std::max(tickCount.load(), a.stream.front().dueTick);
        a.position = a.stream.front().latLon();
        if (!a.stream.front().stationary)
            a.heading = a.targetHeading;
    }

    // Runs segments until the phase is reached; false after `limit` of them.
    static bool runUntil(LiveAircraft& a, FlightPhase phase, int limit = 30)
    {
        for (int i = 0; i < limit && a.phase != phase; ++i) {
            segment(a);
            // A failed ASSERT inside segment() returns from that function alone. Without this
            // check the loop would carry on with an aircraft in a broken state.
            if (::testing::Test::HasFatalFailure())
                return false;
        }
        return a.phase == phase;
    }
};

// Carries one aircraft through a whole stay, so that what each phase leaves behind is the real
// input of the next and not a state set by hand.
TEST_F(GroundDayTest, RollOutTaxiStandPushBackAndTakeOffReachTheirPhases)
{
    const Stand& stand = standList[1];
    // The points are worked out backwards from the stand: the stop 5 m south of it, the turn-off
    // 400 m west of the stop, the touchdown 900 m south of the turn-off. The 90 degree turn there
    // is well past the 15 degrees that end a roll-out.
    const LatLon stop = metresFrom(stand.position(), 180.0, 5.0);
    const LatLon turnOff = metresFrom(stop, 270.0, 400.0);
    const LatLon touchdown = metresFrom(turnOff, 180.0, 900.0);
    // A copy, since segment() moves tickCount on while the reports need one fixed starting time.
    const std::int32_t t = tickCount;

    // Landed, rolling north, then turning east off the runway to the stand.
    LiveAircraft a = aircraftAt(touchdown);
    a.phase = FlightPhase::airborne;
    a.previousPhase = FlightPhase::airborne;
    a.readyForTakeOff = 1;
    a.learnPending = 1;
    a.stream = {report(touchdown, 100.0, t), report(metresFrom(touchdown, 0.0, 500.0), 60.0, t + 1500),
                report(turnOff, 25.0, t + 3500), report(metresFrom(stop, 270.0, 300.0), 15.0, t + 6000),
                report(metresFrom(stop, 270.0, 30.0), 3.0, t + 9000), report(stop, 0.0, t + 9600, true)};

    segment(a);
    EXPECT_EQ(a.phase, FlightPhase::taxi);
    ASSERT_TRUE(runUntil(a, FlightPhase::arriving));
    EXPECT_EQ(a.readyForTakeOff, 0);
    EXPECT_EQ(a.landingHeading, 0.0);
    EXPECT_EQ(a.flapsIndex, 0);
    EXPECT_EQ(a.standNumber, stand.number);

    ASSERT_TRUE(runUntil(a, FlightPhase::parked));
    EXPECT_EQ(a.position, stand.position());
    EXPECT_EQ(a.stream.front().stationary, 1);
    EXPECT_EQ(arrivalCheckList.back(), a.hexid);

    // Reports move out of the stand behind it: pushed back, then waiting.
    a.atStand = 1;
    // Due one tick after the last report, which keeps the stream in order of time. The point lies
    // south of the stand, so the departure has to be a push-back.
    a.stream.push_back(report(metresFrom(stand.position(), 180.0, 60.0), 3.0, a.stream.back().dueTick + 1));
    segment(a);
    EXPECT_EQ(a.phase, FlightPhase::pushBack);
    ASSERT_TRUE(runUntil(a, FlightPhase::pullOut, 5));
    // No turn was reported, so the second leg ran straight on to P1, 100 m from the stand.
    EXPECT_NEAR(metresBetween(stand.position(), a.position), 100.0, 0.5);

    // Moving again with a take-off prepared, fast and climbing.
    a.setPhase(FlightPhase::taxi);
    a.prepareTakeOff();
    const LatLon lineUp = a.position;
    const std::int32_t due = a.stream.back().dueTick;
    double speed = 20.0;
    // The speeds are 20, 35, 50, 65, 80 and 95 kt, 600 ticks and 300 m apart. The climb is set
    // from 45 kt upwards, so the report at 50 kt is the first to have it.
    for (int i = 1; i <= 6; ++i, speed += 15.0) {
        PositionRecord r = report(metresFrom(lineUp, 0.0, 300.0 * i), speed, due + 600 * i);
        r.verticalSpeed = speed >= 45.0 ? 500.0 : 0.0;
        a.stream.push_back(r);
    }
    ASSERT_TRUE(runUntil(a, FlightPhase::takeOffRoll));
    // The phase changes with the front report that allowed the roll still in place or just passed,
    // so the front must show at least the speed needed for it.
    EXPECT_GE(a.stream.front().groundSpeed, 43.0);
    EXPECT_EQ(a.rotateCountdown, a.rotateTicks);
}

} // namespace
} // namespace twk
