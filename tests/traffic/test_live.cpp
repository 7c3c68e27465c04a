// The live aircraft record: how a new report's identity is merged (and
// when the object is re-created), and how its position is accepted, merged
// into the stream or refused, phase by phase.
#include "traffic/manager_fixture.h"

#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "simlink/simconnect_calls.h"
#include "support/logcapture.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace twk {
namespace {

using test::ManagerTest;

// Feeds reports and traffic records to a single LiveAircraft and checks what it does with its
// stream, phase, stand and identity. Most tests start from taxiing(), an aircraft shown as object
// 40 that heads east with one report due at tick 1000, and then change the few fields that matter.
// acceptPosition either queues a report, perhaps changed, or refuses it, while mergeIdentity
// answers false when the identity it was given calls for a new object. The tables, the tick count
// and the settings are global, so looping tests clear or reset them in each round. Headings are in
// radians, tracks in degrees and stored distances in nautical miles.
constexpr std::uint32_t hexid = 4735617;
// East as a heading in radians; the reports give the same direction as a track of 90 degrees.
constexpr double halfPi = 1.5707963267948966;
// Degrees of latitude per metre: a degree is 60 nautical miles.
constexpr double degPerMetre = 1.0 / 111120.0;

// Adds the common starting aircraft and a short way to hand it a report.
class LiveTest : public ManagerTest {
protected:
    // Shown in the simulator, taxiing east on the ground, one report queued.
    LiveAircraft& taxiing()
    {
        LiveAircraft& a = addInSim(hexid, 40, {52.0, 4.0});
        // Replaces whatever addInSim queued by one known report, so that the stream sizes in the
        // tests can be counted from 1.
        a.stream.clear();
        a.stream.push_back(report(52.0, 4.0, 1000, 10, 0, 90));
        a.heading = halfPi;
        return a;
    }
    // Takes the report by value, so a change made by acceptPosition shows in the stream and not in
    // the caller's copy.
    static void feed(LiveAircraft& a, PositionRecord r) { a.acceptPosition(r); }
};

// --- the stream ----------------------------------------------------------------------

TEST_F(LiveTest, AStreamOfMoreThanTwoHundredReportsEndsTheAircraft)
{
    LiveAircraft& waiting = addLive(hexid, report(50.0, 4.0, 1000, 250, 5000));
    // 199 more after the first one make exactly 200.
    for (int i = 1; i < 200; ++i)
        waiting.stream.push_back(report(50.0 + 0.01 * i, 4.0, 1000 + i, 250, 5000));
    // The limit is tested before the report is added: 200 is not too many, and the stream grows to
    // 201.
    feed(waiting, report(53.0, 4.0, 3000, 250, 5000));
    EXPECT_EQ(waiting.stream.size(), 201u) << "200 queued: still handled";
    EXPECT_EQ(waiting.deleteFlag, 0);
    // Now 201 are queued, so this one is not added and the aircraft is given up.
    feed(waiting, report(53.1, 4.0, 3001, 250, 5000));
    EXPECT_EQ(waiting.stream.size(), 201u);
    EXPECT_EQ(waiting.deleteFlag, 1) << "a waiting aircraft is deleted";

    LiveAircraft& shown = taxiing();
    // One report from taxiing() and 200 more make 201, past the limit from the start.
    for (int i = 1; i <= 200; ++i)
        shown.stream.push_back(report(52.0, 4.0 + 0.001 * i, 1000 + 10 * i, 10));
    feed(shown, report(52.0, 4.3, 9000, 10));
    EXPECT_EQ(shown.stream.size(), 201u);
    EXPECT_EQ(shown.state, AircraftState::removing) << "one in the simulator is removed";
}

TEST_F(LiveTest, DueTicksInAStreamStrictlyIncrease)
{
    struct Case {
        std::int32_t due;
        std::int32_t queuedAt;
    };
    // The last queued report is due at 5000. One that is due then or earlier is moved to 5001, and
    // later ones keep their tick. Equal ticks would leave no time between two reports to move in.
    for (const Case& c : {Case{5000, 5001}, Case{4000, 5001}, Case{5001, 5001}, Case{6000, 6000}}) {
        SCOPED_TRACE(c.due);
        liveAircraft.clear();
        LiveAircraft& a = addLive(hexid, report(52.0, 4.0, 5000, 250, 5000));
        feed(a, report(52.1, 4.0, c.due, 250, 5000));
        ASSERT_EQ(a.stream.size(), 2u);
        EXPECT_EQ(a.stream.back().dueTick, c.queuedAt);
    }
}

struct StopCase {
    const char* name;
    // Together with B at 1200 they give the length of the stop: up to 2200 is 1000 ticks, or 10 s,
    // and up to 3200 is 20 s.
    std::vector<std::int32_t> stationaryDues; // reports at the stop
    double resumeMetres;                      // north of the stop, where it moves on
    // Three means A, B and the new report, so the stop was dropped; otherwise it is A, B, all the
    // stationary ones and the new report.
    std::size_t streamSize;                   // after the report that moves on
};

TEST_F(LiveTest, AShortStopLeavesNoStationaryReports)
{
    // A at 1000, B (where it stops) at 1200; then the stop, then moving on.
    const StopCase cases[] = {
        {"stops 10 s", {1450, 1700, 1950, 2200}, 55.0, 3},
        {"stops 20 s", {1700, 2200, 2700, 3200}, 55.0, 7},
        {"stops 20 s, moves on within 22 m", {1700, 2200, 2700, 3200}, 20.0, 3},
        {"stops 20 s in six reports", {1600, 2000, 2400, 2800, 3000, 3200}, 20.0, 9},
    };
    // The stop is dropped when it is short, or when four reports of a 20 s stop are followed by a
    // move of only 20 m. With 55 m it stays, and with six reports it stays in spite of the 20 m.
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = taxiing();
        const LatLon stop{52.0, 4.001};
        feed(a, report(stop.lat, stop.lon, 1200, 10, 0, 90));
        for (const std::int32_t due : c.stationaryDues)
            feed(a, report(stop.lat, stop.lon, due, 10, 0, 90));
        // While the aircraft stands, all stationary reports stay queued. Whether they are dropped
        // is decided by the report that moves on.
        ASSERT_EQ(a.stream.size(), 2 + c.stationaryDues.size());
        EXPECT_EQ(a.stream.back().stationary, 1);
        // The report said 10 kt, but a repeated position counts as standing.
        EXPECT_EQ(a.stream.back().groundSpeed, 0.0);
        feed(a, report(stop.lat + c.resumeMetres * degPerMetre, stop.lon, 3400, 10, 0, 0));
        EXPECT_EQ(a.stream.size(), c.streamSize);
        EXPECT_EQ(a.stream.back().dueTick, 3400);
    }
}

TEST_F(LiveTest, AStandingAircraftKeepsOnlyItsFirstStationaryReport)
{
    LiveAircraft& a = taxiing();
    a.stream.front().stationary = 1;
    // Two stationary reports are queued, at 1000 and 1200. The third replaces the second, so the
    // stream keeps the start and the latest tick of the stop and does not grow while the aircraft
    // stands.
    a.stream.push_back(a.stream.front());
    a.stream.back().dueTick = 1200;
    feed(a, report(52.0, 4.0, 1400));
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.stream[0].dueTick, 1000);
    EXPECT_EQ(a.stream[1].dueTick, 1400);
}

TEST_F(LiveTest, AnAircraftStandingAtTheFrontStartsMovingAtOnce)
{
    // The front is due at 1000, still 300 ticks ahead. Without the change the aircraft would wait
    // for that tick before it moved.
    tickCount = 700;
    LiveAircraft& a = taxiing();
    a.stream.front().stationary = 1;
    a.stream.front().groundSpeed = 0.0;
    feed(a, report(52.0005, 4.0, 1300, 12));
    ASSERT_EQ(a.stream.size(), 2u);
    // One tick after the present one, the earliest that is still ahead. The front also takes the
    // speed of the new report, as its own was 0.
    EXPECT_EQ(a.stream.front().dueTick, 701);
    EXPECT_EQ(a.stream.front().groundSpeed, 12.0);
}

struct StationaryCase {
    const char* name;
    // Compared in degrees: up to 0.000149 still counts as the same place, and 0.0002 as a move.
    double offsetDegrees; // east of the last report
    bool airborne;
    double speed;
    // Speed of the report at the end of the stream; several limits depend on it and not on the new
    // speed.
    double lastSpeed;
    std::function<void(LiveAircraft&)> setUp;
    bool accepted;
    // Looked at only when the report is accepted.
    bool stationary;
};

TEST_F(LiveTest, StationaryReports)
{
    const auto none = [](LiveAircraft&) {};
    const auto takingOff = [](LiveAircraft& a) { a.takingOff = 1; };
    const auto flying = [](LiveAircraft& a) { a.onGround = 0; };
    const auto rotorcraft = [](LiveAircraft& a) { a.category = AircraftCategory::Rotorcraft; };
    // A repeated position is refused in the air, and in a take-off from 30 kt on unless the new
    // speed is 0. A slightly different place, or a move at 0 kt, is refused in a take-off from 50
    // kt on. Such reports would stop an aircraft that is plainly moving. A rotorcraft may hover,
    // so the same place in the air is fine for it.
    const StationaryCase cases[] = {
        {"same position on the ground", 0.0, false, 8, 10, none, true, true},
        {"same position airborne", 0.0, true, 8, 10, none, false, true},
        {"same position while the object flies", 0.0, false, 8, 10, flying, false, true},
        {"same position taking off from 30 kt", 0.0, false, 8, 30, takingOff, false, true},
        {"same position taking off from 29 kt", 0.0, false, 8, 29, takingOff, true, true},
        {"same position taking off at 0 kt", 0.0, false, 0, 30, takingOff, true, true},
        {"rotorcraft hovering", 0.0, true, 0, 0, rotorcraft, true, true},
        {"0.0001 degrees off, folded", 0.0001, false, 8, 10, none, true, true},
        {"0.000149 degrees off, folded", 0.000149, false, 8, 10, none, true, true},
        {"0.0001 degrees off taking off from 50 kt", 0.0001, false, 8, 50, takingOff, false, false},
        {"0.0001 degrees off taking off from 49 kt", 0.0001, false, 8, 49, takingOff, true, true},
        {"0.0002 degrees off", 0.0002, false, 8, 10, none, true, false},
        {"moved at 0 kt taking off from 50 kt", 0.001, false, 0, 50, takingOff, false, false},
        {"moved at 0 kt taking off from 49 kt", 0.001, false, 0, 49, takingOff, true, false},
        {"moved at 0 kt airborne after 60 kt", 0.001, true, 0, 60, flying, false, false},
        {"moved at 0 kt on the ground after 60 kt", 0.001, false, 0, 60, none, true, false},
    };
    for (const StationaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a fresh aircraft, because setUp changes flags on it.
        liveAircraft.clear();
        LiveAircraft& a = taxiing();
        a.stream.front().groundSpeed = c.lastSpeed;
        a.stream.front().dueTick = 1000;
        c.setUp(a);
        // The height of 100 makes the report airborne; the aircraft's own onGround flag is
        // separate and is changed by setUp.
        PositionRecord r = report(52.0, 4.0 + c.offsetDegrees, 1500, c.speed, c.airborne ? 100.0 : 0.0, 45);
        // Besides answering, the call changes the report in place: it sets the stationary mark and
        // may fold the position.
        EXPECT_EQ(a.checkStationary(r), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(r.stationary != 0, c.stationary);
        // The rotorcraft is left out here, as its speed and place are not part of what this test
        // fixes for it.
        if (c.stationary && a.category != AircraftCategory::Rotorcraft) {
            EXPECT_EQ(r.groundSpeed, 0.0);
            EXPECT_EQ(r.lon, 4.0) << "a folded report stands where the last one stood";
            EXPECT_EQ(r.dueTick, 1500) << "and is due when it was due itself";
        }
    }
}

// --- stands -----------------------------------------------------------------------------

class StandZoneTest : public LiveTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as it prepares the tables to which the stand is added.
        LiveTest::SetUp();
        // A fixed time makes stoppedSince and the half hour of the week predictable.
        gf_setClockSource([] { return std::int64_t{1719223200}; });
        standList.emplace_back();
        standList.back().number = 3;
        standList.back().id = "C7";
        // Set to true so that leaving the stand can be seen to free it.
        standList.back().occupied = true;
    }
    void TearDown() override
    {
        // The clock source is global, so it is given back before the base fixture clears up.
        gf_setClockSource({});
        LiveTest::TearDown();
    }
    LiveAircraft& parked()
    {
        LiveAircraft& a = taxiing();
        a.phase = FlightPhase::parked;
        // The phase before parking matters: after arriving, the zone around the stand is twice as
        // large.
        a.previousPhase = FlightPhase::taxi;
        a.standPosition = {52.0, 4.0};
        a.standNumber = 3;
        a.stream.front().stationary = 1;
        return a;
    }
    static PositionRecord metresNorth(double metres, std::int32_t due)
    {
        // The stand lies at 52.0, 4.0, so the metres are also the distance from the stand.
        return report(52.0 + metres * degPerMetre, 4.0, due, 3, 0, 0);
    }
};

// The first distance in the zone is the reference, since reported positions can be off by a fixed
// amount. Further reports count as moving away when they lie at least 3 m beyond the last one
// counted, and the aircraft leaves once it is more than half a span beyond the first.
TEST_F(StandZoneTest, MovingOutOfTheStandIsSeenFromTheDistancesReported)
{
    LiveAircraft& a = parked();
    const struct Step {
        double metres;
        bool accepted;
        std::int32_t awayCount;
    } steps[] = {
        {10, false, 0}, // first report in the zone
        {20, false, 1}, // 10 m out, less than the half span
        {21, false, 1}, // less than 3 m on
        {25, false, 2},
        {31, true, 3}, // 21 m out: more than the half span of 18 m
    };
    std::int32_t due = 2000;
    // 10 m sets the reference; 20 m counts; 21 m is 1 m further and does not; 25 m is 5 m beyond
    // the 20 and does; 31 m is 21 m beyond the reference and is let through.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.metres);
        // Each step is reported 2 s later, the first at tick 2200, so no report is refused for its
        // time.
        PositionRecord r = metresNorth(s.metres, due += 200);
        EXPECT_EQ(a.checkStandZone(r), s.accepted);
        EXPECT_EQ(a.awayCount, s.awayCount);
    }
    // Stored in nautical miles; times 1852 gives metres.
    EXPECT_NEAR(a.standFirstDistance * 1852.0, 10.0, 0.1);
    EXPECT_NEAR(a.standLastDistance * 1852.0, 31.0, 0.1);
    EXPECT_EQ(a.reportedAtStand, 1);
    // The clock's seconds become units of 100 ns.
    EXPECT_EQ(a.stoppedSince, std::int64_t{1719223200} * 10000000);
    EXPECT_EQ(a.atStand, 1);
    EXPECT_EQ(a.phase, FlightPhase::parked);
    // The phase still reads parked after leaving, and it is the previous phase, now parked as
    // well, that tells the two apart.
    EXPECT_EQ(a.previousPhase, FlightPhase::parked) << "it has left its stand";
    EXPECT_FALSE(standList.back().occupied);
}

TEST_F(StandZoneTest, ReportsOutsideTheZone)
{
    struct Case {
        const char* name;
        FlightPhase phase;
        FlightPhase previous;
        double metres;
        bool accepted;
        FlightPhase phaseAfter;
        AircraftState stateAfter;
    };
    // At 150 m a parked aircraft can have taxied there, but 250 m is too far from what is shown,
    // so it is removed. At 100 m an arriving one goes back to taxiing, while one that parked after
    // arriving is still inside its doubled zone and the report is refused.
    const Case cases[] = {
        {"parked, 150 m: leaving", FlightPhase::parked, FlightPhase::taxi, 150, true, FlightPhase::parked,
         AircraftState::inSim},
        {"parked, 250 m: removed", FlightPhase::parked, FlightPhase::taxi, 250, false, FlightPhase::parked,
         AircraftState::removing},
        {"arriving, 100 m: taxiing again", FlightPhase::arriving, FlightPhase::taxi, 100, true, FlightPhase::taxi,
         AircraftState::inSim},
        {"parked after arriving, 100 m: still in the doubled zone", FlightPhase::parked, FlightPhase::arriving, 100,
         false, FlightPhase::parked, AircraftState::inSim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also clears the stand made in SetUp, so it is added again for each case.
        resetTables();
        standList.emplace_back();
        standList.back().number = 3;
        LiveAircraft& a = parked();
        a.phase = c.phase;
        a.previousPhase = c.previous;
        PositionRecord r = metresNorth(c.metres, 3000);
        // Marked by hand to show that an accepted report loses the mark; otherwise the aircraft
        // would not move off.
        r.stationary = 1;
        EXPECT_EQ(a.checkStandZone(r), c.accepted);
        EXPECT_EQ(a.phase, c.phaseAfter);
        EXPECT_EQ(a.state, c.stateAfter);
        if (c.accepted) {
            EXPECT_EQ(r.stationary, 0);
        }
    }
}

TEST_F(StandZoneTest, AWaitingParkedAircraftTakesNoReports)
{
    LiveAircraft& a = parked();
    // The same 150 m would let a shown aircraft leave. Here there is no object yet to move, so the
    // report is dropped and the stand fields stay as they were.
    a.state = AircraftState::createRequested;
    feed(a, metresNorth(150, 3000));
    EXPECT_EQ(a.stream.size(), 1u);
    EXPECT_EQ(a.reportedAtStand, 0);
}

// Answers yes to every request to learn a stand, so the test does not depend on the rules for
// learning. The parameters have to match the service's function pointer.
bool lf_learnedAlways(std::int32_t, LiveAircraft&, bool, WeekTime, bool)
{
    return true;
}

TEST_F(StandZoneTest, LeavingTheStandLearnsItAndJudgesAShortStay)
{
    ParkingServices services;
    services.addRealOption = &lf_learnedAlways;
    gf_setParkingServices(services);
    tickCount = 200000;
    LiveAircraft& a = parked();
    a.category = AircraftCategory::Large;
    a.synthesized = 4;
    a.learnPending = 1;
    // 60480000 ticks of 10 ms are one week, so the front was put a week ahead when the stream ran
    // dry. Taking off 100000 ticks leaves a stay of 1000 s, about 17 minutes.
    a.stream.front().dueTick = tickCount.load() + 60480000 - 100000; // dry for 1000 s
    // An earlier entry for the same aircraft; it must be updated, not joined by a second one.
    recentLearned = {{hexid, 3}};
    a.leaveStand();
    EXPECT_EQ(a.shortStay, 1) << "less than 25 minutes for a Large aircraft";
    EXPECT_EQ(a.learnPending, 0);
    // The far-off tick of the parked front is replaced by the next tick, so that the aircraft can
    // move now.
    EXPECT_EQ(a.stream.front().dueTick, 200001);
    EXPECT_EQ(a.synthesized, 0);
    EXPECT_EQ(a.lowerWindow, 3000);
    EXPECT_FALSE(standList.back().occupied);
    ASSERT_EQ(recentLearned.size(), 1u);
    // The entry's second number is now the half hour of the week at the fixed time.
    EXPECT_EQ(recentLearned[0].second, static_cast<std::uint32_t>(gf_weekTime().halfHour));

    resetTables();
    standList.emplace_back();
    LiveAircraft& heavy = parked();
    heavy.category = AircraftCategory::Heavy;
    heavy.synthesized = 4;
    heavy.learnPending = 1;
    // 360000 ticks are 3600 s, enough for a Heavy aircraft, so the stay is not short.
    heavy.stream.front().dueTick = tickCount.load() + 60480000 - 360000;
    heavy.leaveStand();
    EXPECT_EQ(heavy.shortStay, 0) << "a full hour for a Heavy one";
    EXPECT_EQ(heavy.learnPending, 0);
}

// --- push-back and pull-out -------------------------------------------------------------

TEST_F(LiveTest, PushBackQueuesNothingAndTheFirstReportTellsTheTurn)
{
    struct Case {
        const char* name;
        std::int32_t stage;
        // In radians and compared with the heading of 0.5. When it is there it is used in place of
        // the track.
        std::optional<double> trueHeading;
        // In degrees: 10 is about 0.17 rad, less than 0.5, so the turn is to the left. A track of
        // 0 counts as not known.
        double track;
        std::uint8_t turnSet;
        std::uint8_t right;
    };
    // Stage 2 is the one that waits for the first report. In stage 1 the same report sets nothing.
    const Case cases[] = {
        {"heading to the right", 2, 1.0, 0.0, 1, 1},
        {"track to the left", 2, std::nullopt, 10.0, 1, 0},
        {"no heading, track 0", 2, std::nullopt, 0.0, 0, 0},
        {"not waiting for the report", 1, 1.0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = taxiing();
        a.phase = FlightPhase::pushBack;
        a.pushBackStage = c.stage;
        a.heading = 0.5;
        PositionRecord r = report(52.001, 4.0, 3000, 3, 0, c.track);
        r.trueHeading = c.trueHeading;
        feed(a, r);
        // A report is used for its direction only; the push-back moves the aircraft by itself.
        EXPECT_EQ(a.stream.size(), 1u);
        EXPECT_EQ(a.pushBackTurnSet, c.turnSet);
        EXPECT_EQ(a.pushBackTurnRight, c.right);
    }
}

TEST_F(LiveTest, PullOutEndsOnceTheReportsAreFarEnoughAway)
{
    LiveAircraft& a = taxiing();
    a.phase = FlightPhase::pullOut;
    a.pushBackStage = 1;
    a.pushBackTurnSet = 1;
    // With a half span of 18 m the limit is 2.75 * 18 = 49.5 m. At 30 m the report only raises
    // pullOutDistance, and at 55 m it ends the pull-out.
    feed(a, report(52.0 + 30 * degPerMetre, 4.0, 3000, 3));
    EXPECT_EQ(a.stream.size(), 1u) << "30 m, within 2.75 half spans";
    EXPECT_NEAR(a.pullOutDistance * 1852.0, 30.0, 0.1);
    EXPECT_EQ(a.phase, FlightPhase::pullOut);
    feed(a, report(52.0 + 55 * degPerMetre, 4.0, 3200, 3));
    EXPECT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.phase, FlightPhase::taxi);
    // The stage and the turn flags are cleared along with the phase, so a later push-back starts
    // afresh.
    EXPECT_EQ(a.previousPhase, FlightPhase::pullOut);
    EXPECT_EQ(a.pushBackStage, 0);
    EXPECT_EQ(a.pushBackTurnSet, 0);
    EXPECT_EQ(a.stream.back().stationary, 0);

    resetTables();
    LiveAircraft& b = taxiing();
    b.phase = FlightPhase::pullOut;
    // The farthest report so far lay at 200 m. 60 m is past 49.5 m but shows the aircraft coming
    // back, so it does not count; 110 m is past 6 * 18 = 108 m, where the farthest distance no
    // longer matters.
    b.pullOutDistance = 200.0 / 1852.0;
    feed(b, report(52.0 + 60 * degPerMetre, 4.0, 3000, 3));
    EXPECT_EQ(b.phase, FlightPhase::pullOut) << "nearer than the farthest so far";
    feed(b, report(52.0 + 110 * degPerMetre, 4.0, 3200, 3));
    EXPECT_EQ(b.phase, FlightPhase::taxi) << "beyond six half spans";
}

// --- landing and ready for take-off -------------------------------------------------------

TEST_F(LiveTest, ReportsBehindALandingOrReadyAircraft)
{
    // Heading east; f at 4.0.
    LiveAircraft& landing = taxiing();
    landing.landing = 1;
    // West of the aircraft while it heads east, so following it would mean turning round on the
    // runway.
    feed(landing, report(52.0, 3.99, 3000, 60));
    EXPECT_EQ(landing.stream.size(), 1u) << "a report behind a landing aircraft is refused";
    feed(landing, report(52.0, 4.0, 3000, 60));
    EXPECT_EQ(landing.stream.size(), 1u) << "so is one at the same place";
    // East of the aircraft and so accepted, but 150 kt is above 40 and is cut to the 10 kt of the
    // report before it.
    feed(landing, report(52.0, 4.01, 3000, 150));
    ASSERT_EQ(landing.stream.size(), 2u);
    EXPECT_EQ(landing.stream.back().groundSpeed, 10.0) << "no faster than the last report above 40 kt";

    resetTables();
    tickCount = 2500;
    LiveAircraft& ready = taxiing();
    ready.readyForTakeOff = 1;
    // The aircraft has moved past its front report and stands between 4.0 and the place where it
    // would go on. The report at 3.99 lies behind it.
    ready.position = {52.0, 4.005};
    feed(ready, report(52.0, 3.99, 3000, 20));
    ASSERT_EQ(ready.stream.size(), 2u) << "turned round: it starts again from where it stands";
    // The stream begins anew at the place shown, one tick ahead, so the object does not jump back
    // to 4.0.
    EXPECT_EQ(ready.stream.front().lon, 4.005);
    EXPECT_EQ(ready.stream.front().dueTick, 2501);

    resetTables();
    LiveAircraft& twice = taxiing();
    twice.landing = 1;
    // The new report at 4.01 lies behind the last one at 4.02 but ahead of the first at 4.0.
    // Dropping the last one is enough to keep the stream going forward.
    twice.stream.push_back(report(52.0, 4.02, 1200, 10, 0, 90));
    feed(twice, report(52.0, 4.01, 3000, 10));
    ASSERT_EQ(twice.stream.size(), 2u) << "the report beyond it was dropped";
    EXPECT_EQ(twice.stream.back().lon, 4.01);
}

TEST_F(LiveTest, AirborneReportsOfAnAircraftReadyForTakeOffStartTheTakeOff)
{
    LiveAircraft& a = taxiing();
    a.readyForTakeOff = 1;
    // These flags are set so that their reset shows; left standing, they would mix the landing or
    // the parking with the take-off.
    a.landing = 1;
    a.learnPending = 1;
    a.climbConfigured = 1;
    // The take-off needs airborne reports from both sides: the one already at the front and the
    // new one.
    a.stream.front().airborne = 1;
    a.stream.front().altitude = 50.0;
    feed(a, report(52.0, 4.01, 3000, 150, 200, 90));
    EXPECT_EQ(a.takingOff, 1);
    EXPECT_EQ(a.phase, FlightPhase::taxi);
    EXPECT_EQ(a.throttleIndex, 3);
    EXPECT_EQ(a.flapsIndex, 1);
    EXPECT_EQ(a.landing, 0);
    EXPECT_EQ(a.learnPending, 0);
    EXPECT_EQ(a.climbConfigured, 0);
    // The replay windows go to 3000 and 5000 when the take-off starts.
    EXPECT_EQ(a.lowerWindow, 3000);
    EXPECT_EQ(a.upperWindow, 5000);
    EXPECT_EQ(a.stream.size(), 2u);
    std::vector<ClientEventCommand> lights;
    {
        // eventCommands is shared under simCommandMutex, so it is copied out under the lock and
        // compared afterwards. Other commands are left out by their id.
        std::lock_guard lock(simCommandMutex);
        for (const ClientEventCommand& e : eventCommands)
            if (e.eventId >= EVT_BEACON_LIGHTS_SET && e.eventId <= EVT_LOGO_LIGHTS_SET)
                lights.push_back(e);
    }
    // The order counts. All lights are on for the take-off except those in the cabin.
    const std::vector<ClientEventCommand> expected = {
        {40, EVT_NAV_LIGHTS_SET, 1},     {40, EVT_BEACON_LIGHTS_SET, 1}, {40, EVT_LANDING_LIGHTS_SET, 1},
        {40, EVT_TAXI_LIGHTS_SET, 1},    {40, EVT_STROBES_SET, 1},       {40, EVT_LOGO_LIGHTS_SET, 1},
        {40, EVT_CABIN_LIGHTS_SET, 0},
    };
    EXPECT_EQ(lights, expected);
}

TEST_F(LiveTest, MadeUpPositionsEndWithTheNextRealReport)
{
    LiveAircraft& flying = taxiing();
    flying.onGround = 0;
    flying.phase = FlightPhase::airborne;
    // Five positions were made up because no report came; the windows of 200 belong to that time.
    flying.synthesized = 5;
    flying.lowerWindow = flying.upperWindow = 200;
    // A real report behind the aircraft is refused and must not end the made-up positions, or the
    // aircraft would have nothing to follow.
    feed(flying, report(52.0, 3.98, 3000, 250, 3000, 270));
    EXPECT_EQ(flying.stream.size(), 1u) << "a report behind a flying aircraft is refused";
    EXPECT_EQ(flying.synthesized, 5);
    // Ahead of the aircraft and accepted, so the count goes to 0 and the windows back to 3000.
    feed(flying, report(52.0, 4.02, 3000, 250, 3000, 90));
    EXPECT_EQ(flying.stream.size(), 2u);
    EXPECT_EQ(flying.synthesized, 0);
    EXPECT_EQ(flying.lowerWindow, 3000);
    EXPECT_EQ(flying.upperWindow, 3000);
}

// --- identity -------------------------------------------------------------------------------

TEST_F(LiveTest, AWaitingAircraftFillsInItsIdentity)
{
    // The callsign is empty and no object exists, so fields can be filled in without creating
    // anything again.
    LiveAircraft& a = addLive(hexid, report(52.0, 4.0, 1000, 250, 5000), "");
    a.origin = "AMS";
    TrafficRecord r = record(hexid, 1010.0, report(52.1, 4.0, 1300, 250, 5000), "KLM1007", "E190", "PH-EZA");
    r.origin = "";
    r.destination = "LHR";
    EXPECT_TRUE(a.mergeIdentity(r));
    EXPECT_EQ(a.callsign, "KLM1007");
    EXPECT_EQ(a.registration, "PH-EZA");
    EXPECT_EQ(a.origin, "AMS") << "an empty origin changes nothing";
    EXPECT_EQ(a.destination, "LHR");
    // A second record with other values shows that fields once filled are kept while the aircraft
    // waits.
    r.callsign = "KLM1008";
    r.registration = "PH-EZB";
    EXPECT_TRUE(a.mergeIdentity(r));
    EXPECT_EQ(a.callsign, "KLM1007") << "only empty ones are filled";
    EXPECT_EQ(a.registration, "PH-EZA");
}

struct RouteCase {
    const char* name;
    const char* origin;
    const char* destination;
    const char* reportedOrigin;
    const char* reportedDestination;
    FlightPhase phase;
    // The answer of routeUnchanged: false asks for a new object, true leaves the present one
    // alone.
    bool unchanged;
    const char* originAfter;
    const char* destinationAfter;
    FlightPhase phaseAfter;
};

TEST_F(LiveTest, RouteChanges)
{
    // A change of one end alone is ignored, as is the same route turned round at the park airport.
    // A destination that was empty is filled in, and counts as a change. When both ends differ the
    // new route is taken, and an aircraft that was rolling for take-off goes back to taxiing while
    // a parked one stays parked.
    const RouteCase cases[] = {
        {"nothing reported", "AMS", "FRA", "", "", FlightPhase::takeOffRoll, true, "AMS", "FRA",
         FlightPhase::takeOffRoll},
        {"same route", "AMS", "FRA", "AMS", "FRA", FlightPhase::takeOffRoll, true, "AMS", "FRA",
         FlightPhase::takeOffRoll},
        {"a destination first known", "AMS", "", "AMS", "FRA", FlightPhase::takeOffRoll, false, "AMS", "FRA",
         FlightPhase::takeOffRoll},
        {"only the destination differs", "AMS", "FRA", "AMS", "LHR", FlightPhase::takeOffRoll, true, "AMS", "FRA",
         FlightPhase::takeOffRoll},
        {"both ends differ", "AMS", "FRA", "LHR", "CDG", FlightPhase::takeOffRoll, false, "LHR", "CDG",
         FlightPhase::taxi},
        {"both ends differ at the stand", "AMS", "FRA", "LHR", "CDG", FlightPhase::parked, false, "LHR", "CDG",
         FlightPhase::parked},
        {"back to the park airport", "AMS", "FRA", "FRA", "AMS", FlightPhase::takeOffRoll, true, "AMS", "FRA",
         FlightPhase::takeOffRoll},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetTables();
        parkAirportIata = "AMS";
        LiveAircraft& a = taxiing();
        a.origin = c.origin;
        a.destination = c.destination;
        a.phase = c.phase;
        a.heading = 2.5;
        TrafficRecord r = record(hexid, 1010.0, report(52.1, 4.0, 1300));
        r.origin = c.reportedOrigin;
        r.destination = c.reportedDestination;
        // Besides answering, the call writes the new route and phase, so the checks below look at
        // the aircraft and not at the record.
        EXPECT_EQ(a.routeUnchanged(r), c.unchanged);
        EXPECT_EQ(a.origin, c.originAfter);
        EXPECT_EQ(a.destination, c.destinationAfter);
        EXPECT_EQ(a.phase, c.phaseAfter);
        if (c.phaseAfter != c.phase) {
            // Going back to taxi, the aircraft holds the heading it has and does not turn to an
            // old target.
            EXPECT_EQ(a.targetHeading, 2.5);
        }
    }
    parkAirportIata.clear();
}

struct MergeCase {
    const char* name;
    // May change the aircraft, the record, the settings or the table, and runs just before the
    // merge.
    std::function<void(LiveAircraft&, TrafficRecord&)> setUp;
    // False when the identity changed so much that the object no longer fits, even if no removal
    // is queued.
    bool result;
    const char* callsignAfter;
    bool recreated; // the object's removal was queued
};

TEST_F(LiveTest, IdentityChangesOfAnAircraftInTheSimulator)
{
    const auto none = [](LiveAircraft&, TrafficRecord&) {};
    // A new callsign or route costs the object its place. A callsign equal to the registration, or
    // an empty one, is not a new one. During take-off, landing, push-back and pull-out no change
    // is taken, as the aircraft would vanish in the middle of its movement.
    const MergeCase cases[] = {
        {"same identity", none, true, "KLM1007", false},
        {"new callsign", [](LiveAircraft&, TrafficRecord& r) { r.callsign = "KLM1008"; }, false, "KLM1008", true},
        {"new callsign, identity changes kept",
         [](LiveAircraft&, TrafficRecord& r) {
             r.callsign = "KLM1008";
             // With this setting off the callsign is still updated, but the object stays.
             GUID_CHANGES.value = false;
         },
         true, "KLM1008", false},
        {"the registration as callsign", [](LiveAircraft&, TrafficRecord& r) { r.callsign = "PH-EZA"; }, true,
         "KLM1007", false},
        {"no callsign", [](LiveAircraft&, TrafficRecord& r) { r.callsign = ""; }, true, "KLM1007", false},
        {"new route", [](LiveAircraft&, TrafficRecord& r) {
             r.origin = "LHR";
             r.destination = "CDG";
         }, false,
         "KLM1007", true},
        {"a ghost callsign of a live aircraft",
         [](LiveAircraft&, TrafficRecord& r) {
             r.callsign = "DLH4_";
             // A trailing underscore marks a ghost. As the real DLH4 is live, the answer is false
             // but no new object is asked for.
             addInSim(77, 78, {51.0, 4.0}, "DLH4");
         },
         false, "DLH4_", false},
        {"a ghost callsign of no live aircraft", [](LiveAircraft&, TrafficRecord& r) { r.callsign = "DLH4_"; },
         false, "DLH4_", true},
        {"taking off", [](LiveAircraft& a, TrafficRecord& r) {
             a.takingOff = 1;
             r.callsign = "KLM1008";
         }, true,
         "KLM1007", false},
        {"landing", [](LiveAircraft& a, TrafficRecord& r) {
             a.landing = 1;
             r.callsign = "KLM1008";
         }, true,
         "KLM1007", false},
        {"pushing back", [](LiveAircraft& a, TrafficRecord& r) {
             a.phase = FlightPhase::pushBack;
             r.callsign = "X";
         },
         true, "KLM1007", false},
        {"pulling out", [](LiveAircraft& a, TrafficRecord& r) {
             a.phase = FlightPhase::pullOut;
             r.callsign = "X";
         },
         true, "KLM1007", false},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetTables();
        // One case turns the setting off, so it is set again for each.
        GUID_CHANGES.value = true;
        LiveAircraft& a = taxiing();
        a.registration = "PH-EZA";
        a.origin = "AMS";
        a.destination = "FRA";
        a.heading = 1.2;
        TrafficRecord r = record(hexid, 1010.0, report(52.1, 4.0, 1300));
        c.setUp(a, r);
        // One of the set-ups adds an aircraft, which can move the table's contents, so the first
        // row is looked up again and the earlier reference is not used.
        LiveAircraft& again = liveAircraft[0];
        EXPECT_EQ(again.mergeIdentity(r), c.result);
        EXPECT_EQ(again.callsign, c.callsignAfter);
        EXPECT_EQ(again.callsignPre, c.callsignAfter == std::string("KLM1007") ? "KLM1007" : c.callsignAfter);
        EXPECT_EQ(removalQueue.size(), c.recreated ? 1u : 0u);
        // The heading is kept across the re-creation, so the new object stands as the old one did.
        EXPECT_EQ(again.keepHeading, c.recreated ? 1 : 0);
        if (c.recreated) {
            EXPECT_EQ(removalQueue.front(), 40u);
            EXPECT_EQ(again.keptHeading, 1.2);
        }
    }
}

TEST_F(LiveTest, ReCreationClearsTheCallsignLookUpThatShowsTheObject)
{
    const std::filesystem::path folder = testing::makeTempFolder("twk-live");
    testing::LogCapture log;
    log.open(folder / "Log.txt");
    LOG.value = true;
    LiveAircraft& a = taxiing();
    // The look-up shows object 40, the one about to be removed, so its number would soon point at
    // nothing.
    callsignLookupObjectId = 40;
    mainWindow.callsignLookupText = "= 40";
    CALLSIGN_2_OBJECTID.value = std::string("KLM1007");
    // With the new callsign in use by a real aircraft, its ghost must not stay beside it.
    addLive(91, report(51.0, 4.0, 999999), "KLM1008_"); // the ghost of the new callsign
    TrafficRecord r = record(hexid, 1010.0, report(52.1, 4.0, 1300), "KLM1008");
    // Looked up again because the ghost was added after the first reference was taken.
    LiveAircraft& again = liveAircraft[0];
    EXPECT_FALSE(again.mergeIdentity(r));
    EXPECT_EQ(callsignLookupObjectId, 0u);
    EXPECT_TRUE(mainWindow.callsignLookupText.empty());
    // The setting follows the new callsign, so the look-up can find the new object once it exists.
    EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "KLM1008");
    EXPECT_EQ(liveAircraft[1].deleteFlag, 1) << "the new callsign's ghost goes";
    // The line is indented by ten spaces and already carries the new identity, as summaryText is
    // read after the merge.
    EXPECT_NE(log.take().find("          " + again.summaryText()), std::string::npos);
    CALLSIGN_2_OBJECTID.value = std::string();
    // The log is closed before its folder is deleted, since Windows does not normally delete a
    // file that is still open.
    log.close();
    std::filesystem::remove_all(folder);
    (void)a;
}

} // namespace
} // namespace twk
