// Segment starts and their timing: the due tick of the next report within
// the windows around the replay time, the per-tick position steps, the
// skipped repeats in the air and the end of the stream.
#include "motion_support.h"

#include "foundation/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace twk {
namespace {

using namespace motiontest;

class SegmentTest : public MotionFixture {};

// --- the schedule table -----------------------------------------------------------

struct ScheduleCase {
    const char* name;
    double distanceNm;       // from the front report, due now, to the next
    double bearingDegrees;   // of the next report from the front
    double frontSpeed;       // knots
    double nextSpeed;        // knots
    std::int32_t nextDue;    // ticks from now
    bool landing = false;
    bool nextAirborne = true;
    std::int32_t synthesized = 0;
    std::int32_t lowerWindow = 1000;
    std::int32_t upperWindow = 1000;
    std::int32_t frontDue = 0; // ticks from now
    std::int32_t expectedDue = 0; // ticks from now, within one tick
};

const std::vector<ScheduleCase>& scheduleCases()
{
    // 250 kt covers 2.0833 nm in 3000 ticks.
    static const std::vector<ScheduleCase> cases = {
        {"on time", 250.0 * 3000 / 360000, 0, 250, 250, 3000, false, true, 0, 1000, 1000, 0, 3000},
        {"a little slow, inside the window", 250.0 * 3500 / 360000, 0, 250, 250, 3000, false, true, 0, 1000, 1000,
         0, 3500},
        {"slow: reached the upper window late", 250.0 * 4500 / 360000, 0, 250, 250, 3000, false, true, 0, 1000,
         1000, 0, 4000},
        {"fast: reached the lower window early", 250.0 * 1500 / 360000, 0, 250, 250, 3000, false, true, 0, 1000,
         1000, 0, 2000},
        {"mean of the two speeds", 60.0 * 3000 / 360000, 90, 0, 120, 3000, false, true, 0, 1000, 1000, 0, 3000},
        {"made-up reports ignore the windows", 250.0 * 4500 / 360000, 0, 250, 250, 3000, false, true, 3, 1000,
         1000, 0, 4500},
        {"a report behind the aircraft", 250.0 * 3000 / 360000, 180, 250, 250, 3000, false, true, 0, 1000, 1000,
         0, 3000},
        {"a report already overdue", 250.0 * 3000 / 360000, 0, 250, 250, -500, false, true, 0, 1000, 1000, 0,
         500},
        {"a report far overdue is due now, never before", 250.0 * 3000 / 360000, 0, 250, 250, -5000, false, true,
         0, 1000, 1000, 0, 0},
        {"touchdown timed by the front's speed, not the mean", 140.0 * 2000 / 360000, 0, 140, 0, 3000, true, false,
         0, 3000, 3000, 0, 2000},
        {"touchdown without front speed at 100 kt", 100.0 * 2500 / 360000, 0, 0, 0, 3000, true, false, 0, 3000,
         3000, 0, 2500},
        {"a landing report that arrives late is reached the lower window early", 140.0 * 2000 / 360000, 0, 140, 0,
         8000, true, false, 0, 3000, 3000, 0, 5000},
        {"a landing report behind the touchdown speed waits out the upper window", 140.0 * 9000 / 360000, 0, 140, 0,
         3000, true, false, 0, 3000, 3000, 0, 6000},
        {"speeds 0 fly the reports' own pace", 0.1, 0, 0, 0, 600, false, true, 0, 1000, 1000, 0, 600},
        {"speeds that cancel keep the report's timing", 1.0, 0, -20, 20, 3000, false, true, 0, 1000, 1000, 0,
         3000},
        {"equal due ticks and speeds 0 take the shortest segment", 0.05, 0, 0, 0, 0, false, true, 0, 1000, 1000,
         0, 25},
    };
    return cases;
}

class ScheduleTest : public SegmentTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(ScheduleTest, DueTickStepsAndArrival)
{
    const ScheduleCase& c = GetParam();
    LiveAircraft a = flyingAircraft();
    a.landing = c.landing ? 1 : 0;
    a.synthesized = c.synthesized;
    a.lowerWindow = c.lowerWindow;
    a.upperWindow = c.upperWindow;
    a.stream.front().groundSpeed = c.frontSpeed;
    a.stream.front().dueTick = startTick + c.frontDue;
    const LatLon target = ahead(home, c.bearingDegrees, c.distanceNm);
    a.stream.push_back(report(target, startTick + c.nextDue, c.nextSpeed, c.nextAirborne ? 5000.0 : 0.0,
                              c.nextAirborne));

    lf_startSegment(a);

    ASSERT_EQ(a.stream.size(), 1u);
    const PositionRecord& next = a.stream.front();
    EXPECT_NEAR(next.dueTick - startTick, c.expectedDue, 1);
    EXPECT_GE(next.dueTick, startTick);
    const int ticks = std::max(25, next.dueTick - startTick);
    EXPECT_TRUE(std::isfinite(a.latStep) && std::isfinite(a.lonStep));
    EXPECT_NEAR(a.latStep * ticks, target.lat - home.lat, 1e-9);
    EXPECT_NEAR(a.lonStep * ticks, target.lon - home.lon, 1e-9);

    // The frame steps bring the aircraft onto the report when it falls due.
    for (int i = 0; i < ticks; ++i)
        lf_frameStep(a);
    EXPECT_NEAR(a.position.lat, target.lat, 1e-9);
    EXPECT_NEAR(a.position.lon, target.lon, 1e-9);
    EXPECT_TRUE(shownValuesFinite(a));
}

INSTANTIATE_TEST_SUITE_P(Segments, ScheduleTest, ::testing::ValuesIn(scheduleCases()),
                         caseName<ScheduleCase>);

// --- turns, repeats and the antimeridian -----------------------------------------

TEST_F(SegmentTest, TurnOfMoreThan90DegreesHeadsForTheNextLegTheShortWayRound)
{
    struct Case {
        const char* name;
        double headingDegrees;
        double nextLegDegrees;
        double turnDegrees; // expected, clockwise positive
    };
    for (const Case& c : {Case{"right through north", 350, 100, 110}, Case{"left through north", 10, 260, -110},
                          Case{"right without wrap", 90, 200, 110}, Case{"almost a reversal", 0, 175, 175}}) {
        SCOPED_TRACE(c.name);
        tickCount.store(startTick);
        LiveAircraft a = flyingAircraft();
        a.heading = c.headingDegrees * degToRad;
        a.stream.front().groundSpeed = 240;
        const LatLon n = ahead(home, c.headingDegrees, 240.0 * 600 / 360000);
        a.stream.push_back(report(n, startTick + 600, 240, 5000));
        a.stream.push_back(report(ahead(n, c.nextLegDegrees, 2.0), startTick + 3600, 240, 5000));

        lf_startSegment(a);

        const int ticks = a.stream.front().dueTick - startTick;
        EXPECT_NEAR(ticks, 600, 1);
        EXPECT_NEAR(a.headingStep * ticks * radToDeg, c.turnDegrees, 0.5);
        // The bank follows within the airliner's largest change per tick,
        // to the right for a right turn (negative bank).
        EXPECT_NEAR(std::fabs(a.bankStep) * radToDeg, 0.02, 1e-12);
        EXPECT_EQ(a.bankStep < 0.0, c.turnDegrees > 0.0);
        for (int i = 0; i < ticks; ++i)
            lf_frameStep(a);
        EXPECT_NEAR(gf_angleDiff(a.heading, gf_wrapHeading((c.headingDegrees + c.turnDegrees) * degToRad)) * radToDeg,
                    0.0, 0.5);
        EXPECT_GE(a.heading, 0.0);
        EXPECT_LT(a.heading, 2.0 * std::numbers::pi);
    }
}

TEST_F(SegmentTest, RepeatedPositionIsSkippedInTheAirButHeldByRotorcraftAndOnTheGround)
{
    const LatLon q = ahead(home, 0, 2.0);

    // An airliner flies straight on to the report after the repeat.
    LiveAircraft plane = flyingAircraft();
    plane.stream.push_back(report(home, startTick + 1000, 250, 5000));
    plane.stream.push_back(report(q, startTick + 3000, 250, 5000));
    lf_advanceAlongStream(plane);
    ASSERT_EQ(plane.stream.size(), 1u);
    EXPECT_EQ(plane.stream.front().lat, q.lat);
    EXPECT_GT(plane.latStep, 0.0);

    // A rotorcraft hovers at it: no movement until it falls due.
    LiveAircraft rotor = flyingAircraft(AircraftCategory::Rotorcraft);
    rotor.stream.push_back(report(home, startTick + 1000, 0, 5000));
    rotor.stream.push_back(report(q, startTick + 3000, 100, 5000));
    lf_advanceAlongStream(rotor);
    ASSERT_EQ(rotor.stream.size(), 2u);
    EXPECT_TRUE(rotor.stream.front().stationary);
    EXPECT_EQ(rotor.latStep, 0.0);
    EXPECT_EQ(rotor.lonStep, 0.0);

    // On the ground the aircraft stands; the windows relax toward 1000 ticks.
    LiveAircraft taxi = flyingAircraft();
    taxi.onGround = 1;
    taxi.phase = FlightPhase::taxi;
    taxi.lowerWindow = 3000;
    taxi.upperWindow = 1050;
    taxi.stream.front() = report(home, startTick, 0, 0, false);
    taxi.stream.push_back(report(home, startTick + 300, 0, 0, false));
    lf_startSegment(taxi);
    ASSERT_EQ(taxi.stream.size(), 1u);
    EXPECT_TRUE(taxi.stream.front().stationary);
    EXPECT_EQ(taxi.latStep, 0.0);
    EXPECT_EQ(taxi.lowerWindow, 2900);
    EXPECT_EQ(taxi.upperWindow, 1000);

    // ... unless a take-off is under way.
    taxi.takingOff = 1;
    taxi.stream.push_back(report(home, startTick + 600, 0, 0, false));
    lf_startSegment(taxi);
    EXPECT_EQ(taxi.lowerWindow, 2900);
}

TEST_F(SegmentTest, LegAcrossTheAntimeridianGoesTheShortWay)
{
    LiveAircraft a = flyingAircraft();
    a.position = {10.0, 179.99};
    a.stream.front().lat = 10.0;
    a.stream.front().lon = 179.99;
    a.stream.front().groundSpeed = 0.0; // the reports' own pace: 3000 ticks
    a.stream.push_back(report({10.0, -179.99}, startTick + 3000, 0.0, 5000));

    lf_startSegment(a);
    EXPECT_GT(a.lonStep, 0.0);
    const int ticks = a.stream.front().dueTick - startTick;
    for (int i = 0; i < ticks; ++i) {
        lf_frameStep(a);
        ASSERT_LE(a.position.lon, 180.0);
        ASSERT_GE(a.position.lon, -180.0);
    }
    EXPECT_NEAR(a.position.lon, -179.99, 1e-9);
}

// --- timing rules -----------------------------------------------------------------

TEST_F(SegmentTest, SegmentSpeedAndTurnAhead)
{
    LiveAircraft a = flyingAircraft();
    a.stream.front().groundSpeed = 0.0;
    a.stream.push_back(report(ahead(home, 0, 0.1), startTick + 600, 0, 0));
    EXPECT_NEAR(a.segmentSpeed(), 60.0, 1e-6);
    a.stream[1].groundSpeed = 120.0;
    EXPECT_EQ(a.segmentSpeed(), 60.0);
    // Two reports at one place with speeds 0: at least 1 kt.
    a.stream[1] = report(home, startTick + 600, 0, 0);
    EXPECT_EQ(a.segmentSpeed(), 1.0);

    EXPECT_EQ(a.turnAhead(), 0.0);
    a.heading = 1.0;
    a.stream[1] = report(ahead(home, 0, 1), startTick + 600, 0, 0);
    a.stream.push_back(report(ahead(ahead(home, 0, 1), 90, 1), startTick + 900, 0, 0));
    EXPECT_NEAR(a.turnAhead(), std::numbers::pi / 2 - 1.0, 1e-3);
}

TEST_F(SegmentTest, WindowRuleAndRelaxation)
{
    LiveAircraft a = flyingAircraft();
    a.stream.push_back(report(ahead(home, 0, 1), startTick + 3000, 250, 5000));
    a.lowerWindow = 3000;
    a.upperWindow = 5000;
    a.setNextDueTick(9000);
    EXPECT_EQ(a.stream[1].dueTick, startTick + 8000);
    a.stream[1].dueTick = startTick + 3000;
    a.setNextDueTick(25);
    EXPECT_EQ(a.stream[1].dueTick, startTick + 25); // inside the lower window: as fast as it flies
    a.stream[1].dueTick = startTick + 6000;
    a.setNextDueTick(25);
    EXPECT_EQ(a.stream[1].dueTick, startTick + 3000);

    a.relaxWindows();
    EXPECT_EQ(a.lowerWindow, 2900);
    EXPECT_EQ(a.upperWindow, 4900);
    a.lowerWindow = 1050;
    a.upperWindow = 900;
    a.relaxWindows();
    EXPECT_EQ(a.lowerWindow, 1000);
    EXPECT_EQ(a.upperWindow, 900);
}

TEST_F(SegmentTest, ReportsAheadAirborneAndFastEnough)
{
    LiveAircraft a = flyingAircraft(AircraftCategory::Heavy);
    EXPECT_TRUE(lf_allAirborneAhead(a));
    EXPECT_TRUE(lf_fastEnoughAhead(a));
    a.stream.front().airborne = 0; // the front does not count
    a.stream.front().groundSpeed = 0;
    a.stream.push_back(report(ahead(home, 0, 1), startTick + 100, 150, 100));
    a.stream.push_back(report(ahead(home, 0, 2), startTick + 200, 160, 300));
    EXPECT_TRUE(lf_allAirborneAhead(a));
    EXPECT_TRUE(lf_fastEnoughAhead(a)); // 150 kt is a Heavy's rotation speed
    a.stream[2].groundSpeed = 149.9;
    EXPECT_FALSE(lf_fastEnoughAhead(a));
    a.stream[1].airborne = 0;
    EXPECT_FALSE(lf_allAirborneAhead(a));
    a.category = AircraftCategory::Rotorcraft;
    EXPECT_TRUE(lf_fastEnoughAhead(a));
}

// --- the end of the stream ---------------------------------------------------------

int softLearned = 0;
void countSoftLearning(LiveAircraft&) { ++softLearned; }

TEST_F(SegmentTest, StreamThatRunsDryEndsTheAircraft)
{
    ParkingServices services;
    services.learnSoftOption = &countSoftLearning;
    gf_setParkingServices(services);
    softLearned = 0;

    // The allowance of made-up reports is used up: nothing extends the stream.
    LiveAircraft flying = flyingAircraft();
    flying.synthesized = -1;
    lf_advanceAlongStream(flying);
    EXPECT_EQ(flying.state, AircraftState::removing);
    EXPECT_EQ(softLearned, 1);

    LiveAircraft parked = flyingAircraft();
    parked.onGround = 1;
    parked.phase = FlightPhase::parked;
    parked.synthesized = -1;
    lf_advanceAlongStream(parked);
    EXPECT_EQ(parked.state, AircraftState::removing);
    EXPECT_EQ(softLearned, 1); // a parked aircraft teaches nothing

    // Repeats that are skipped leave nothing to fly to either.
    LiveAircraft repeating = flyingAircraft();
    repeating.synthesized = -1;
    repeating.stream.push_back(report(home, startTick + 300, 250, 5000));
    lf_advanceAlongStream(repeating);
    EXPECT_EQ(repeating.state, AircraftState::removing);
    ASSERT_EQ(repeating.stream.size(), 1u);
}

// --- a flight through several reports ----------------------------------------------

TEST_F(SegmentTest, FlightAlongReportsMeetsEachReportWithinItsWindow)
{
    // Reports 2 s apart at 240 kt with a turn, a climb and a repeat; the
    // aircraft meets each report at its due tick (the speeds fit the
    // distances) and every value it shows stays finite.
    LiveAircraft a = flyingAircraft();
    a.synthesized = -1; // no made-up reports after the last one
    a.stream.front().groundSpeed = 240;
    std::vector<PositionRecord> reports;
    LatLon p = home;
    double bearing = 0.0;
    for (int i = 1; i <= 12; ++i) {
        if (i > 4 && i <= 8)
            bearing += 30.0;
        const double nm = i == 6 ? 0.0 : 240.0 * 200 / 360000;
        p = ahead(p, bearing, nm);
        reports.push_back(report(p, startTick + 200 * i, 240, 5000 + 20.0 * i));
        a.stream.push_back(reports.back());
    }
    int met = 0;
    for (int t = 0; t < 200 * 13 && a.state == AircraftState::inSim; ++t) {
        const std::size_t before = a.stream.size();
        runTick(a);
        ASSERT_TRUE(shownValuesFinite(a)) << "tick " << t;
        if (a.stream.size() < before)
            ++met;
    }
    EXPECT_GE(met, 10);
    EXPECT_EQ(a.state, AircraftState::removing); // the stream ran dry after the last report
    EXPECT_NEAR(a.position.lat, reports.back().lat, 1e-6);
    EXPECT_NEAR(a.position.lon, reports.back().lon, 1e-6);
}

TEST_F(SegmentTest, HostileReportsNeverShowANonFiniteValue)
{
    // Repeated positions, speeds of zero, negative or tiny, equal and
    // overdue due ticks, extreme altitudes and vertical speeds, in the air
    // and on the ground, approaching and taking off.
    std::mt19937 random(20240624);
    auto pick = [&random](std::initializer_list<double> values) {
        std::uniform_int_distribution<std::size_t> index(0, values.size() - 1);
        return *(values.begin() + index(random));
    };
    auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };
    setParkAirport(ahead(home, 45, 3.0), 20.0);
    for (int n = 0; n < 150; ++n) {
        SCOPED_TRACE(n);
        tickCount.store(startTick);
        currentQnh.store(static_cast<int>(pick({990, 1013, 1030})));
        LiveAircraft a = flyingAircraft(static_cast<AircraftCategory>(n % 6));
        a.synthesized = -1;
        a.landing = chance(0.3) ? 1 : 0;
        a.onGround = chance(0.3) ? 1 : 0;
        a.phase = a.onGround ? FlightPhase::taxi : (chance(0.2) ? FlightPhase::takeOffRoll : FlightPhase::airborne);
        a.rotateCountdown = a.phase == FlightPhase::takeOffRoll ? a.rotateTicks : 1;
        a.agl = pick({0, 15, 300, 900, 2500});
        a.flareTicks = static_cast<std::int32_t>(pick({0, 250}));
        a.climbPitchTicks = static_cast<std::int32_t>(pick({0, 300}));
        LatLon p = home;
        std::int32_t due = startTick;
        for (int i = 0; i < 40; ++i) {
            if (!chance(0.2))
                p = ahead(p, pick({0, 10, 95, 180, 270}), pick({0.0, 1e-9, 0.01, 0.5, 3.0}));
            due += static_cast<std::int32_t>(pick({0, 1, 25, 200, 3000, -500}));
            PositionRecord r = report(p, due, pick({0, -5, 1e-3, 5, 140, 250, 600}), pick({0, 10, 5000, 45000}),
                                      chance(0.7));
            r.verticalSpeed = pick({-6000, -601, 0, 100, 6000});
            r.stationary = chance(0.1) ? 1 : 0;
            if (chance(0.5)) {
                r.roll = pick({-0.5, 0, 0.3});
                r.trueHeading = pick({0, 3.1, 6.28});
                r.headingKnown = chance(0.8) ? 1 : 0;
            }
            a.stream.push_back(r);
        }
        for (int t = 0; t < 4000 && a.state == AircraftState::inSim; ++t) {
            a.agl = std::max(0.0, a.agl - 0.2);
            runTick(a);
            ASSERT_TRUE(shownValuesFinite(a)) << "tick " << t;
            ASSERT_TRUE(std::isfinite(a.targetVerticalSpeed) && std::isfinite(a.targetAirspeed)) << "tick " << t;
            ASSERT_GE(a.heading, 0.0);
            ASSERT_LT(a.heading, 2.0 * std::numbers::pi);
            ASSERT_LE(std::fabs(a.position.lon), 180.0);
        }
    }
}

// --- a taxiing aircraft taken on late ------------------------------------------------

// Reports of an aircraft taxiing at 16 kt along 058 degrees, 5 s apart, the
// first due `late` ticks before now.
std::vector<PositionRecord> taxiReports(std::int32_t late, int count = 12)
{
    std::vector<PositionRecord> reports;
    LatLon p = home;
    for (int i = 0; i < count; ++i) {
        reports.push_back(report(p, startTick - late + 500 * i, 16.0, 0.0, false));
        p = ahead(p, 58.0, 16.0 * 500 / 360000);
    }
    return reports;
}

LiveAircraft taxiingAircraft(const std::vector<PositionRecord>& reports)
{
    LiveAircraft a = flyingAircraft();
    a.onGround = 1;
    a.phase = FlightPhase::taxi;
    a.previousPhase = FlightPhase::newInStream;
    a.altitude = 0.0;
    a.agl = 0.0;
    a.heading = 58.0 * degToRad;
    a.position = reports.front().latLon();
    a.synthesized = -1;
    a.stream.assign(reports.begin(), reports.end());
    return a;
}

// Where the replay has the aircraft at tick t: its reports interpolated in time.
LatLon replayPosition(const std::vector<PositionRecord>& reports, std::int32_t t)
{
    for (std::size_t i = 1; i < reports.size(); ++i) {
        if (t <= reports[i].dueTick) {
            const PositionRecord& a = reports[i - 1];
            const PositionRecord& b = reports[i];
            const double f = std::clamp(static_cast<double>(t - a.dueTick) / (b.dueTick - a.dueTick), 0.0, 1.0);
            return {a.lat + f * (b.lat - a.lat), a.lon + f * (b.lon - a.lon)};
        }
    }
    return reports.back().latLon();
}

TEST_F(SegmentTest, TaxiingAircraftTakenOnLateFollowsItsReplay)
{
    // The object comes into service 4.4 s, then 7.3 s (past the second
    // report) after the front report fell due: from then on it is shown
    // within a few metres of where its reports put it, not that far behind.
    for (const std::int32_t late : {440, 730}) {
        SCOPED_TRACE(late);
        tickCount.store(startTick);
        const std::vector<PositionRecord> reports = taxiReports(late);
        LiveAircraft a = taxiingAircraft(reports);
        lf_joinReplayOnGround(a);
        EXPECT_LT(gf_distanceNm(a.position, replayPosition(reports, startTick)) * 1852.0, 0.5);
        double worst = 0.0;
        for (int t = 0; t < 4000 && a.state == AircraftState::inSim; ++t) {
            runTick(a);
            worst = std::max(worst, gf_distanceNm(a.position, replayPosition(reports, tickCount.load())) * 1852.0);
        }
        EXPECT_LT(worst, 3.0);
    }
}

// Reports of an aircraft that taxies along 058 degrees at 16 kt (four
// reports 5 s apart), then either rolls for take-off (three ground reports
// at 40, 90 and 130 kt, then airborne ones at 150 kt, climbing) or stops and
// stands (at 0 kt, then moving on at 16 kt). The first report is due
// `late` ticks before now.
std::vector<PositionRecord> taxiThen(bool takeOff, std::int32_t late)
{
    std::vector<PositionRecord> reports;
    LatLon p = home;
    std::int32_t due = startTick - late;
    double lastSpeed = 16.0;
    const auto add = [&](double speed, std::int32_t gap, double altitude, bool airborne) {
        due += gap;
        p = ahead(p, 58.0, (lastSpeed + speed) / 2.0 * gap / 360000.0);
        lastSpeed = speed;
        reports.push_back(report(p, due, speed, altitude, airborne));
    };
    reports.push_back(report(p, due, 16.0, 0.0, false));
    for (int i = 0; i < 3; ++i)
        add(16.0, 500, 0.0, false);
    if (takeOff) {
        for (const double speed : {40.0, 90.0, 130.0})
            add(speed, 300, 0.0, false);
        for (int i = 1; i <= 6; ++i)
            add(150.0, 300, 150.0 * i, true);
    } else {
        reports.back().groundSpeed = 0.0; // stops at the fourth report
        lastSpeed = 0.0;
        for (int i = 0; i < 4; ++i) {
            reports.push_back(reports.back());
            reports.back().dueTick = due += 500;
            reports.back().stationary = 1;
        }
        for (int i = 0; i < 4; ++i)
            add(16.0, 500, 0.0, false);
    }
    return reports;
}

TEST_F(SegmentTest, JoiningTheReplayOnTheGroundStopsAtTheTakeOffAndAtAStop)
{
    // Overdue reports beyond the take-off or the stop are not skipped on the
    // ground: the aircraft starts from the last ground report before the
    // first airborne one, or from where it stops, and moves no faster than
    // its reports do, not sliding after a front left far ahead.
    struct Case {
        const char* name;
        bool takeOff;
        std::int32_t late;       // the first report's due tick before now
        std::size_t startReport; // the report the aircraft starts from
        double fastestKnots;     // of the reports
    };
    const Case cases[] = {
        {"take-off: two airborne reports overdue", true, 3100, 6, 150.0},
        {"take-off: only the first airborne report overdue", true, 2750, 6, 150.0},
        {"stop: standing reports overdue", false, 2600, 3, 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tickCount.store(startTick);
        const std::vector<PositionRecord> reports = taxiThen(c.takeOff, c.late);
        LiveAircraft a = taxiingAircraft(reports);
        lf_joinReplayOnGround(a);
        ASSERT_GE(a.stream.size(), 2u);
        EXPECT_EQ(a.stream.size(), reports.size() - c.startReport);
        EXPECT_EQ(a.stream.front().airborne, 0);
        EXPECT_LT(gf_distanceNm(a.position, reports[c.startReport].latLon()) * 1852.0, 0.5);
        double fastest = 0.0;
        for (int t = 0; t < 2500 && a.state == AircraftState::inSim && a.onGround && a.stream.size() > 2; ++t) {
            const LatLon before = a.position;
            runTick(a);
            fastest = std::max(fastest, gf_distanceNm(before, a.position) * ticksPerHour);
        }
        EXPECT_LT(fastest, 1.5 * c.fastestKnots);
    }
}

TEST_F(SegmentTest, JoiningTheReplayLeavesOtherAircraftAsTheyAre)
{
    struct Case {
        const char* name;
        void (*change)(LiveAircraft&);
    };
    const Case cases[] = {
        {"front not yet due", [](LiveAircraft& a) {
             for (PositionRecord& r : a.stream)
                 r.dueTick += 1000;
         }},
        {"standing at the front", [](LiveAircraft& a) {
             a.stream[1].lat = a.stream[0].lat;
             a.stream[1].lon = a.stream[0].lon;
             a.stream[1].stationary = 1;
         }},
        {"airborne", [](LiveAircraft& a) { a.onGround = 0; }},
        {"parked", [](LiveAircraft& a) { a.phase = FlightPhase::parked; }},
        {"one report", [](LiveAircraft& a) { a.stream.resize(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveAircraft a = taxiingAircraft(taxiReports(440));
        c.change(a);
        const auto before = a.stream;
        lf_joinReplayOnGround(a);
        ASSERT_EQ(a.stream.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(a.stream[i].lat, before[i].lat);
            EXPECT_EQ(a.stream[i].lon, before[i].lon);
            EXPECT_EQ(a.stream[i].dueTick, before[i].dueTick);
        }
        EXPECT_EQ(a.position.lat, before.front().lat);
    }
}

TEST_F(SegmentTest, ATaxiingAircraftTakingANewRouteGoesOnTurningTowardItsNextReport)
{
    // Its reports name a new route while it turns from 058 onto 100 degrees,
    // and the object is kept (identity changes do not re-create it). It goes
    // on turning onto the leg it rolls along: held at the heading it had, it
    // would slide over 30 degrees sideways for the rest of the leg.
    GUID_CHANGES.value = false;
    const std::vector<PositionRecord> reports{report(home, startTick, 16.0, 0.0, false),
                                              report(ahead(home, 100.0, 0.05), startTick + 1125, 16.0, 0.0, false)};
    LiveAircraft a = taxiingAircraft(reports);
    a.origin = "AMS";
    a.destination = "FRA";
    runTicks(a, 100);
    ASSERT_EQ(a.turning, 1);
    const double turnedSoFar = gf_wrapTurn(a.heading - 58.0 * degToRad) * radToDeg;
    ASSERT_GT(turnedSoFar, 2.0);
    ASSERT_LT(turnedSoFar, 30.0);
    TrafficRecord r;
    r.origin = "LHR";
    r.destination = "CDG";
    EXPECT_TRUE(a.mergeIdentity(r));
    EXPECT_EQ(a.origin, "LHR");
    EXPECT_EQ(a.phase, FlightPhase::taxi);
    runTicks(a, 1000);
    EXPECT_LT(std::abs(gf_wrapTurn(a.heading - 100.0 * degToRad)) * radToDeg, 1.0);
    GUID_CHANGES.value = GUID_CHANGES.defaultValue;
}

TEST_F(SegmentTest, TaxiingAircraftStandingStillMovesOffWithItsReplay)
{
    // It stands at its front report (due in 3 s); a report 41 m on at 16 kt
    // arrives, due in 30 s. It waits until its replay moves off and reaches
    // the report when it falls due, not up to the replay delay early.
    std::vector<PositionRecord> reports = taxiReports(0, 2);
    reports[0].stationary = 1;
    reports[0].groundSpeed = 0.0;
    reports[0].dueTick = startTick + 300;
    LiveAircraft a = taxiingAircraft({reports[0]});
    PositionRecord r = reports[1];
    r.dueTick = startTick + 3000;
    a.acceptPosition(r);
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.stream.front().dueTick, startTick + 2500);
    runTicks(a, 2400);
    EXPECT_EQ(a.position, reports[0].latLon()); // still standing
    runTicks(a, 600);
    EXPECT_LT(gf_distanceNm(a.position, reports[1].latLon()) * 1852.0, 1.0);
}

TEST_F(SegmentTest, TaxiingAircraftStandingStillWithACrawlingReportMovesOffAtOnce)
{
    // A report may carry any finite ground speed; one so slow that its travel
    // time has no bound starts the aircraft at once rather than overflowing.
    std::vector<PositionRecord> reports = taxiReports(0, 2);
    reports[0].stationary = 1;
    reports[0].groundSpeed = 0.0;
    LiveAircraft a = taxiingAircraft({reports[0]});
    PositionRecord r = reports[1];
    r.groundSpeed = 1e-300;
    r.dueTick = startTick + 3000;
    a.acceptPosition(r);
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.stream.front().dueTick, startTick + 1);
}

} // namespace
} // namespace twk
