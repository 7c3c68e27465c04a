// When the reports run dry: how many made-up reports an aircraft gets and
// what they hold, the arrival at a stand, the run onto it, and the
// preparation of an object that is created again.
#include "traffic/ground_fixture.h"

#include <limits>

namespace twk {
namespace {

using namespace groundtest;

// Checks how an aircraft goes on when its stream of reports ends. extendStream adds one made-up
// report behind the last, chosen by phase, category and distance to the user, until its allowance
// is used up; an arriving aircraft is first parked through reachStand. appendStandTarget and
// prepareRecreate rewrite the stream for the run onto a stand and for a new object. The tests
// build an aircraft with a known front report, call one of these and compare the reports' place,
// speed and due tick, where 100 ticks make a second. Stands, parameters and service counters are
// shared, so loops reset them.
class EndOfStreamTest : public GroundFixture {
protected:
    // Flies the stream dry as the segment starts would: each made-up report
    // becomes the front in turn. Returns the made-up reports in order.
    static std::vector<PositionRecord> runDry(LiveAircraft& a, int limit = 20)
    {
        std::vector<PositionRecord> made;
        // The limit keeps a stream that never runs dry from looping forever. Otherwise the loop
        // ends when extendStream refuses.
        while (static_cast<int>(made.size()) < limit && a.extendStream()) {
            made.push_back(a.stream.back());
            // Dropping the front makes the report just made the one the next is built from, so
            // changes of speed and height add up.
            a.stream.pop_front();
        }
        return made;
    }

    // An aircraft in the air with a single report, so the next call has to make one up. The
    // heading is in radians, and -700 differs from the -667 of a landing, which shows whether the
    // vertical speed was kept or replaced.
    static LiveAircraft flying(double groundSpeed)
    {
        LiveAircraft a = aircraftAt(airport);
        a.onGround = 0;
        a.phase = FlightPhase::airborne;
        a.heading = 1.0;
        a.altitude = 3000.0;
        PositionRecord f = report(airport, groundSpeed, tickCount);
        f.altitude = 3000.0;
        f.airborne = 1;
        f.verticalSpeed = -700.0;
        a.stream = {f};
        return a;
    }

    void placeUser(double nmFromAirport)
    {
        // The distance goes in as feet, at 6076.11549 to the nautical mile: 30 nm become about
        // 182283 ft, due north of the airport.
        const LatLon user = gf_destinationPoint(airport, 0.0, nmFromAirport * 6076.11549);
        userAircraft.latitude = user.lat;
        userAircraft.longitude = user.lon;
    }
};

TEST_F(EndOfStreamTest, MadeUpReportAllowanceByCategoryPhaseAndRange)
{
    struct Case {
        const char* name;
        AircraftCategory category;
        CheckBoxParameter* setting; // switched off for the case
        bool onGround;
        FlightPhase phase;
        double userNm; // 0: user position not yet known
        std::size_t made;
    };
    // In the air the user has to be more than 0.5 nm inside a range of 40 nm: at 39.49 there are 8
    // reports, at 39.51 none. An unknown user position does not count as too far. The settings act
    // on their own category, so Heavy keeps its 10 with the helicopters off.
    const Case cases[] = {
        {"airborne well inside the range", AircraftCategory::Large, nullptr, false, FlightPhase::airborne, 30.0, 8},
        {"airborne at the range edge", AircraftCategory::Large, nullptr, false, FlightPhase::airborne, 39.6, 0},
        {"airborne just under 0.5 nm inside", AircraftCategory::Large, nullptr, false, FlightPhase::airborne, 39.51, 0},
        {"airborne just over 0.5 nm inside", AircraftCategory::Large, nullptr, false, FlightPhase::airborne, 39.49, 8},
        {"airborne, user unknown", AircraftCategory::Heavy, nullptr, false, FlightPhase::airborne, 0.0, 8},
        {"taxiing", AircraftCategory::Large, nullptr, true, FlightPhase::taxi, 30.0, 10},
        {"parked", AircraftCategory::Heavy, nullptr, true, FlightPhase::parked, 1.0, 1},
        {"waiting after push-back", AircraftCategory::Buzjets, nullptr, true, FlightPhase::pullOut, 1.0, 1},
        {"light aircraft shown", AircraftCategory::Light, nullptr, true, FlightPhase::taxi, 1.0, 10},
        {"light aircraft off", AircraftCategory::Light, &LIGHT_AIRCRAFT, true, FlightPhase::taxi, 1.0, 0},
        {"high performance off", AircraftCategory::HighPerf, &HIGH_PERF_AIRCRAFT, false, FlightPhase::airborne, 5.0, 0},
        {"helicopters off", AircraftCategory::Rotorcraft, &HELICOPTERS, true, FlightPhase::taxi, 1.0, 0},
        {"heavy, helicopters off", AircraftCategory::Heavy, &HELICOPTERS, true, FlightPhase::taxi, 1.0, 10},
    };
    for (const Case& c : cases) {
        LiveAircraft a = flying(200.0);
        a.category = c.category;
        a.onGround = c.onGround ? 1 : 0;
        a.phase = c.phase;
        if (c.userNm > 0.0)
            placeUser(c.userNm);
        else
            userAircraft = {};
        if (c.setting)
            c.setting->value = false;

        // The limit of 20 in runDry lies above the highest allowance, 10, so it is extendStream
        // that ends the count.
        EXPECT_EQ(runDry(a).size(), c.made) << c.name;
        if (c.made > 0) {
            // -1 marks an allowance that is used up. It differs from 0, so that the next call does
            // not start a new one.
            EXPECT_EQ(a.synthesized, -1) << c.name;
        }
        EXPECT_FALSE(a.extendStream()) << c.name;

        // The setting is shared, so it is switched back on for whatever runs next.
        if (c.setting)
            c.setting->value = true;
    }
}

TEST_F(EndOfStreamTest, AirborneAircraftFliesOnAlongItsHeadingSlowingDown)
{
    placeUser(30.0);
    for (const bool landing : {false, true}) {
        LiveAircraft a = flying(200.0);
        a.landing = landing ? 1 : 0;
        const std::vector<PositionRecord> made = runDry(a);
        ASSERT_EQ(made.size(), 8u) << landing;
        // Rebuilds the starting report, since runDry has already dropped it from the stream.
        PositionRecord previous = report(airport, 200.0, tickCount);
        previous.altitude = 3000.0;
        for (std::size_t i = 0; i < made.size(); ++i) {
            const PositionRecord& r = made[i];
            const std::int32_t allowance = 8 - static_cast<std::int32_t>(i);
            // A landing aircraft loses a tenth of its speed in the first five reports, allowance 8
            // down to 4: 200, 180, 162, 145.8, 131.22, 118.098. Then it holds that speed. Without
            // landing it loses a twentieth in each one: 200, 190, 180.5 and so on.
            const double factor = !landing ? 0.95 : allowance >= 4 ? 0.9 : 1.0;
            EXPECT_NEAR(r.groundSpeed, previous.groundSpeed * factor, 1e-9) << landing << " " << i;
            EXPECT_EQ(r.dueTick, previous.dueTick + 800);
            // The way is flown at the new speed, not the previous one: 180 knots for 8 seconds
            // make 0.4 nm.
            EXPECT_NEAR(gf_distanceNm(previous.latLon(), r.latLon()), r.groundSpeed * 8.0 / 3600.0, 1e-6);
            EXPECT_NEAR(previous.latLon().bearingTo(r.latLon()), 1.0, 1e-3);
            if (landing) {
                EXPECT_EQ(r.verticalSpeed, -667.0);
                // Each report is 80.04 lower than the one before, so the first lies at 2919.96.
                EXPECT_NEAR(r.altitude, previous.altitude - 80.04, 1e-9);
            } else {
                EXPECT_EQ(r.verticalSpeed, -700.0);
                // The height is held although the vertical speed of -700 is carried along.
                EXPECT_EQ(r.altitude, 3000.0);
            }
            EXPECT_EQ(r.airborne, 1);
            previous = r;
        }
    }
}

TEST_F(EndOfStreamTest, LandingMadeUpReportsReachTheGroundAtZero)
{
    placeUser(30.0);
    LiveAircraft a = flying(140.0);
    a.landing = 1;
    a.stream.front().altitude = 100.0;
    const std::vector<PositionRecord> made = runDry(a);
    ASSERT_EQ(made.size(), 8u);
    // 100 less 80.04 leaves 19.96. The next step would end at -60.08, so the height stops at 0 and
    // the report changes to on the ground. The allowance of eight is not cut short by that.
    EXPECT_NEAR(made[0].altitude, 19.96, 1e-9);
    EXPECT_EQ(made[0].airborne, 1);
    EXPECT_EQ(made[1].altitude, 0.0);
    EXPECT_EQ(made[1].airborne, 0);
}

TEST_F(EndOfStreamTest, ReportsOnTheGroundFollowTheTakeOffOrLandingRoll)
{
    struct Case {
        bool rolling; // landing roll, else take-off
        double from;
        double speed;
        double climb;
    };
    // The new speed is picked by band from the last one. On landing the lower ends belong to the
    // band: 100 gives 80 but 99 gives 60, 80 gives 60 but 79 gives 30, 60 gives 30 but 59 gives
    // 20. On take-off the vertical speed stays as reported up to 100 and is set from 120 on.
    const Case cases[] = {
        {false, 10.0, 40.0, 123.0},   {false, 30.0, 40.0, 123.0},   {false, 50.0, 80.0, 123.0},
        {false, 60.0, 80.0, 123.0},   {false, 100.0, 110.0, 123.0}, {false, 120.0, 150.0, 600.0},
        {false, 140.0, 150.0, 600.0}, {false, 150.0, 170.0, 1200.0}, {false, 161.0, 180.0, 2400.0},
        {true, 150.0, 100.0, 0.0},    {true, 140.0, 100.0, 0.0},    {true, 120.0, 80.0, 0.0},
        {true, 100.0, 80.0, 0.0},     {true, 99.0, 60.0, 0.0},      {true, 90.0, 60.0, 0.0},
        {true, 80.0, 60.0, 0.0},      {true, 79.0, 30.0, 0.0},      {true, 70.0, 30.0, 0.0},
        {true, 60.0, 30.0, 0.0},      {true, 59.0, 20.0, 0.0},      {true, 40.0, 20.0, 0.0},
    };
    for (const Case& c : cases) {
        LiveAircraft a = aircraftAt(airport);
        a.phase = FlightPhase::taxi;
        a.heading = 2.0;
        // These two flags choose the branch, since the phase is taxi either way. With neither set
        // the aircraft would just stand still, as the next test shows.
        a.takingOff = c.rolling ? 0 : 1;
        a.readyForTakeOff = c.rolling ? 1 : 0;
        PositionRecord f = report(airport, c.from, tickCount);
        // An odd value that no band sets, so finding it again in the new report means it was
        // copied.
        f.verticalSpeed = 123.0;
        a.stream = {f};
        ASSERT_TRUE(a.extendStream());
        ASSERT_EQ(a.stream.size(), 2u);
        const PositionRecord& r = a.stream[1];
        EXPECT_EQ(r.groundSpeed, c.speed) << c.rolling << " " << c.from;
        EXPECT_EQ(r.verticalSpeed, c.climb) << c.rolling << " " << c.from;
        // On the ground reports are 3 seconds apart instead of 8, and the distance below uses the
        // same 3 seconds.
        EXPECT_EQ(r.dueTick, f.dueTick + 300);
        EXPECT_NEAR(gf_distanceNm(f.latLon(), r.latLon()), c.speed * 3.0 / 3600.0, 1e-6);
        EXPECT_EQ(r.stationary, 0);
        // The first made-up report leaves the full allowance of 10 in place; the countdown begins
        // with the next.
        EXPECT_EQ(a.synthesized, 10);
    }
}

TEST_F(EndOfStreamTest, TaxiingAircraftWhoseReportsStopStandsStill)
{
    LiveAircraft a = aircraftAt(airport);
    a.phase = FlightPhase::taxi;
    a.stream = {report(airport, 12.0, tickCount)};
    ASSERT_TRUE(a.extendStream());
    // The last speed of 12 is not carried on: without a take-off or landing roll nobody knows
    // where the taxiway leads, so place and speed are frozen.
    EXPECT_EQ(a.stream[1].latLon(), airport);
    EXPECT_EQ(a.stream[1].stationary, 1);
    EXPECT_EQ(a.stream[1].groundSpeed, 0.0);
    EXPECT_EQ(a.stream[1].dueTick, tickCount + 300);
}

TEST_F(EndOfStreamTest, TakeOffRollReportsClimbEightSecondsApart)
{
    placeUser(10.0);
    LiveAircraft a = flying(150.0);
    a.phase = FlightPhase::takeOffRoll;
    a.takingOff = 1;
    a.stream.front().altitude = 500.0;
    const std::vector<PositionRecord> made = runDry(a, 2);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NEAR(made[0].groundSpeed, 142.5, 1e-9);
    EXPECT_NEAR(made[1].groundSpeed, 135.375, 1e-9);
    // A climb of 1500 a minute gives 200 in 8 seconds, so the height goes 500, 700, 900 while the
    // speed still falls by a twentieth each time.
    EXPECT_EQ(made[0].altitude, 700.0);
    EXPECT_EQ(made[1].altitude, 900.0);
    EXPECT_EQ(made[0].verticalSpeed, 1500.0);
    EXPECT_EQ(made[1].dueTick, made[0].dueTick + 800);
    EXPECT_EQ(made[0].airborne, 1);
}

TEST_F(EndOfStreamTest, ParkedOrWaitingAircraftFreesItsStandAndStaysForItsTime)
{
    struct Case {
        FlightPhase phase;
        std::int32_t wait;
    };
    // At 100 ticks a second, 60480000 ticks are seven days for a parked aircraft and 30000 are
    // five minutes for one waiting after push-back.
    for (const Case c : {Case{FlightPhase::parked, 60480000}, Case{FlightPhase::pullOut, 30000}}) {
        Stand& stand = standList[0];
        stand.occupied = true;
        // Ten metres off the stand, so the check of the position below shows that the aircraft
        // stays where it is and is not moved onto the stand.
        LiveAircraft a = aircraftAt(metresFrom(stand.position(), 0.0, 10.0));
        a.phase = c.phase;
        a.standNumber = stand.number;
        a.reportedAtStand = 1;
        a.stream.front().stationary = c.phase == FlightPhase::parked ? 1 : 0;
        a.stream.front().groundSpeed = 3.0;

        ASSERT_TRUE(a.extendStream());
        ASSERT_EQ(a.stream.size(), 2u);
        EXPECT_EQ(a.stream[1].dueTick, a.stream[0].dueTick + c.wait);
        EXPECT_EQ(a.stream[1].stationary, 1);
        EXPECT_EQ(a.stream[1].groundSpeed, 0.0);
        EXPECT_EQ(a.stream[1].latLon(), a.stream[0].latLon());
        EXPECT_FALSE(stand.occupied);
        EXPECT_EQ(a.reportedAtStand, 0);
        a.stream.pop_front();
        // One waiting report is the whole allowance: once it is the front, nothing more is made
        // up.
        EXPECT_FALSE(a.extendStream());
    }
}

TEST_F(EndOfStreamTest, ArrivingAircraftParksOnlyWithinTwoMetresOfItsStand)
{
    // Two distances inside the limit of 2 metres and one outside it.
    for (const double metres : {0.0, 1.5, 3.0}) {
        Stand& stand = standList[0];
        stand.occupied = false;
        LiveAircraft a = aircraftAt(metresFrom(stand.position(), 90.0, metres));
        a.phase = FlightPhase::arriving;
        // The phase to fall back to: an aircraft too far from its stand returns to taxi, and the
        // stand stays free.
        a.previousPhase = FlightPhase::taxi;
        a.standNumber = stand.number;
        a.standPosition = stand.position();
        a.stream.front().stationary = 0;
        // Leftovers of the approach, which parking must set back to 0 so that a later approach
        // starts afresh.
        a.standLastDistance = 0.01;
        a.awayCount = 2;
        a.reachStand();
        if (metres > 2.0) {
            EXPECT_EQ(a.phase, FlightPhase::taxi);
            EXPECT_FALSE(stand.occupied);
            EXPECT_TRUE(arrivalCheckList.empty());
            continue;
        }
        EXPECT_EQ(a.phase, FlightPhase::parked) << metres;
        EXPECT_EQ(a.previousPhase, FlightPhase::arriving);
        EXPECT_TRUE(stand.occupied);
        EXPECT_EQ(a.parkedSince, (WeekTime{2, 20}));
        EXPECT_EQ(a.stream.front().stationary, 1);
        EXPECT_EQ(a.stoppedSince, fixedClock * 10000000);
        EXPECT_EQ(a.standLastDistance, 0.0);
        EXPECT_EQ(a.awayCount, 0);
        ASSERT_FALSE(arrivalCheckList.empty());
        EXPECT_EQ(arrivalCheckList.back(), a.hexid);
        EXPECT_EQ(serviceCalls.lastAddStand, stand.number);
        EXPECT_EQ(serviceCalls.lastAddWhen, (WeekTime{2, 20}));
        ASSERT_EQ(recentLearned.size(), 1u);
        EXPECT_EQ(recentLearned[0], (std::pair<std::uint32_t, std::uint32_t>{a.hexid, 20}));
        EXPECT_NE(log.take().find("A1      : KLM1234  arrived at stand 10:15:00"), std::string::npos);
        // Both lists are shared; without this the next distance would find the old entries and the
        // check for exactly one learned entry would fail.
        arrivalCheckList.clear();
        recentLearned.clear();
    }
}

TEST_F(EndOfStreamTest, ArrivalLearnsTheStandOnlyForAnAirlineOnAStandOfItsKind)
{
    struct Case {
        const char* name;
        std::string operatorCode;
        bool cargo;
        bool learned;
        // What the stand service answers when asked to learn. A refusal still counts as a call but
        // must not touch recentLearned.
        bool result;
        std::size_t recent;
    };
    const Case cases[] = {
        {"airline", "KLM", false, true, true, 1},
        {"not learned", "KLM", false, true, false, 0},
        {"no operator", "", false, false, true, 0},
        {"cargo aircraft on a passenger stand", "KLM", true, false, true, 0},
    };
    for (const Case& c : cases) {
        serviceCalls.addRealCalls = 0;
        serviceCalls.addRealResult = c.result;
        // The second entry is the aircraft's own, with 3 as its old value; the first belongs to
        // another hexid and keeps the update from simply taking the front.
        recentLearned = {{0x1, 7}, {0x484000, 3}};
        LiveAircraft a = aircraftAt(standList[1].position());
        a.phase = FlightPhase::arriving;
        a.operatorCode = c.operatorCode;
        a.cargo = c.cargo;
        a.standNumber = 2;
        a.standPosition = standList[1].position();
        a.reachStand();
        EXPECT_EQ(serviceCalls.addRealCalls, c.learned ? 1 : 0) << c.name;
        // An entry of the hexid is updated, not added.
        ASSERT_EQ(recentLearned.size(), 2u) << c.name;
        // 20 means the entry was renewed. It stays 3 when the service refuses and when it is not
        // asked at all.
        EXPECT_EQ(recentLearned[1].second, c.recent ? 20u : 3u) << c.name;
    }
}

TEST_F(EndOfStreamTest, TowedAircraftParkingIsLogged)
{
    LiveAircraft a = aircraftAt(standList[0].position());
    a.phase = FlightPhase::arriving;
    a.standNumber = 1;
    a.standPosition = standList[0].position();
    a.shortStay = 1;
    a.reachStand();
    EXPECT_NE(log.take().find("          towed aircraft " + a.summaryText() + " parks"), std::string::npos);
}

TEST_F(EndOfStreamTest, ArrivingAircraftWhoseReportsRunDryParksFirst)
{
    Stand& stand = standList[0];
    LiveAircraft a = aircraftAt(stand.position());
    a.phase = FlightPhase::arriving;
    a.standNumber = stand.number;
    a.standPosition = stand.position();
    // Two steps in one call: the arrival is completed first, and the parked phase then decides the
    // wait, here the seven days.
    ASSERT_TRUE(a.extendStream());
    EXPECT_EQ(a.phase, FlightPhase::parked);
    EXPECT_EQ(a.stream[1].dueTick, a.stream[0].dueTick + 60480000);
}

TEST_F(EndOfStreamTest, RunOntoTheStandTakesItsDistanceAtStandTaxiSpeed)
{
    struct Case {
        double metres;
        std::int32_t ticks;
    };
    // At 4 knots, about 2.058 m/s, 10 m take 4.86 seconds or 486 ticks. 1 m would take 49 and 0 m
    // none, so both are raised to the minimum of 100.
    for (const Case c : {Case{10.0, 486}, Case{1.0, 100}, Case{0.0, 100}, Case{100.0, 4860}}) {
        const LatLon stand = standList[0].position();
        LiveAircraft a = aircraftAt(c.metres == 0.0 ? stand : metresFrom(stand, 180.0, c.metres));
        a.bank = 0.01;
        a.altitude = -11.0;
        a.stream.front().headingKnown = 1;
        // A front speed other than the stand taxi speed, to show that the report already in the
        // stream is brought to 4 as well.
        a.stream.front().groundSpeed = 7.0;
        a.appendStandTarget(stand, 90.0 * degToRad);

        ASSERT_EQ(a.stream.size(), 3u) << c.metres;
        EXPECT_EQ(a.stream[0].groundSpeed, 4.0);
        const PositionRecord& run = a.stream[1];
        const PositionRecord& stop = a.stream[2];
        EXPECT_EQ(run.latLon(), stand);
        EXPECT_EQ(run.dueTick, a.stream[0].dueTick + c.ticks) << c.metres;
        EXPECT_EQ(run.roll, 0.01);
        EXPECT_FALSE(run.trueHeading);
        EXPECT_EQ(run.altitude, -11.0);
        EXPECT_EQ(run.groundSpeed, 4.0);
        EXPECT_EQ(run.trueAirspeed, 4.0);
        // The heading is passed in radians but stored in the report in degrees; targetHeading
        // below keeps the radians.
        EXPECT_DOUBLE_EQ(run.track, 90.0);
        EXPECT_EQ(run.verticalSpeed, 0.0);
        EXPECT_EQ(run.airborne, 0);
        // The run counts as standing when there is no way left to go.
        EXPECT_EQ(run.stationary, c.metres == 0.0 ? 1 : 0);
        EXPECT_EQ(run.headingKnown, 1);
        EXPECT_EQ(stop.latLon(), stand);
        // A separate report half a second later brings the speed to 0, so the aircraft still rolls
        // at 4 when it reaches the stand.
        EXPECT_EQ(stop.dueTick, run.dueTick + 50);
        EXPECT_EQ(stop.groundSpeed, 0.0);
        EXPECT_EQ(stop.trueAirspeed, 0.0);
        EXPECT_EQ(stop.stationary, 1);
        EXPECT_DOUBLE_EQ(a.targetHeading, 90.0 * degToRad);
    }
}

TEST_F(EndOfStreamTest, RunOntoTheStandEndsTheMadeUpReports)
{
    for (const bool takingOff : {false, true}) {
        LiveAircraft a = aircraftAt(airport);
        a.synthesized = 6;
        a.takingOff = takingOff ? 1 : 0;
        a.appendStandTarget(standList[1].position(), 0.0);
        // A stand to go to ends the guessing: the count goes back to 0 and the windows are
        // widened, the upper one further for an aircraft taking off.
        EXPECT_EQ(a.synthesized, 0);
        EXPECT_EQ(a.lowerWindow, 3000);
        EXPECT_EQ(a.upperWindow, takingOff ? 5000 : 3000);
    }
    LiveAircraft b = aircraftAt(airport);
    b.synthesized = -1;
    b.appendStandTarget(standList[1].position(), 0.0);
    // An allowance already used up stays so: -1 is kept and the lower window is not widened.
    EXPECT_EQ(b.synthesized, -1);
    EXPECT_EQ(b.lowerWindow, 1000);
}

TEST_F(EndOfStreamTest, ZeroSpeedsGiveFiniteMadeUpReportsAndRuns)
{
    placeUser(30.0);
    LiveAircraft a = flying(0.0);
    ASSERT_TRUE(a.extendStream());
    // 0 times 0.95 would stay 0, so the speed is raised to 1 knot.
    EXPECT_EQ(a.stream[1].groundSpeed, 1.0);
    EXPECT_TRUE(std::isfinite(a.stream[1].lat) && std::isfinite(a.stream[1].lon));

    // A plain test for less than 1 lets both of these pass, since NaN compares false with
    // everything and infinity is larger; they need a check of their own.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        LiveAircraft n = flying(bad);
        ASSERT_TRUE(n.extendStream());
        EXPECT_EQ(n.stream[1].groundSpeed, 1.0);
        EXPECT_TRUE(std::isfinite(n.stream[1].lat) && std::isfinite(n.stream[1].lon));
    }

    LiveAircraft b = aircraftAt(metresFrom(airport, 0.0, 50.0));
    // The run's time is its distance divided by this speed, so 0 must not reach the division as it
    // is.
    b.standTaxiSpeed = 0.0;
    b.appendStandTarget(airport, 0.0);
    EXPECT_GT(b.stream[1].dueTick, b.stream[0].dueTick);
    EXPECT_TRUE(std::isfinite(b.stream[1].groundSpeed));
}

TEST_F(EndOfStreamTest, RecreateAtTheStandKeepsOneStandingReport)
{
    LiveAircraft a = aircraftAt(standList[0].position());
    a.phase = FlightPhase::parked;
    a.standNumber = 1;
    a.heading = 0.5;
    a.stream.front().track = 10.0;
    // Two more reports a few metres apart; for a parked aircraft they must go, or the new object
    // would start by moving about its stand.
    a.stream.push_back(report(metresFrom(airport, 0.0, 5.0), 0.0, tickCount + 100));
    a.stream.push_back(report(metresFrom(airport, 0.0, 9.0), 0.0, tickCount + 200));
    a.prepareRecreate();

    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.stream[0].dueTick, tickCount + 1);
    EXPECT_EQ(a.stream[0].stationary, 1);
    EXPECT_EQ(a.stream[0].latLon(), standList[0].position());
    EXPECT_EQ(a.stream[1].stationary, 1);
    // The direction comes from the aircraft's heading, 0.5 radians or about 28.6 degrees, not from
    // the track of 10 in the old report.
    EXPECT_DOUBLE_EQ(a.stream[1].track, 0.5 * radToDeg);
    EXPECT_EQ(a.state, AircraftState::recreate);
    // The size in the log is the one before the stream was cut down, 3, not the 2 checked above.
    EXPECT_NE(log.take().find("A1      : KLM1234 10:15:00 livery change stream.size: 3 !"), std::string::npos);
}

TEST_F(EndOfStreamTest, RecreateOnTheMoveStartsWhereTheObjectIs)
{
    for (const bool atFront : {false, true}) {
        LiveAircraft a = aircraftAt(airport);
        a.phase = FlightPhase::taxi;
        a.stream = {report(metresFrom(airport, 0.0, 30.0), 12.0, tickCount + 40)};
        // Either the object has already reached its last report or it is still 20 metres short of
        // it.
        a.position = atFront ? a.stream.front().latLon() : metresFrom(airport, 0.0, 10.0);
        a.bank = 0.02;
        a.altitude = 12.0;
        a.prepareRecreate();
        // Short of the report, a new front is put at the object and the old report follows as the
        // target. At the report, the same front is kept and a standing one is made up behind it,
        // so there are two either way.
        ASSERT_EQ(a.stream.size(), 2u);
        const PositionRecord& r = a.stream[0];
        EXPECT_EQ(r.latLon(), a.position);
        EXPECT_EQ(r.roll, 0.02);
        EXPECT_EQ(r.altitude, 12.0);
        EXPECT_EQ(r.groundSpeed, 12.0);
        // Due one tick from now instead of in 40, so the new object starts at once from where the
        // old one was.
        EXPECT_EQ(r.dueTick, tickCount + 1);
        EXPECT_EQ(a.stream[1].stationary, atFront ? 1 : 0);
        EXPECT_EQ(a.state, AircraftState::recreate);
    }
}

} // namespace
} // namespace twk
