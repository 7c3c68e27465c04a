// Taking a stand: activation at a stand, the arrival after taxiing, who
// keeps a stand another live aircraft holds, neighbours whose wings would
// touch, static aircraft that give way, and cargo stands learned.
#include "traffic/ground_fixture.h"

#include <fmt/format.h>

namespace twk {
namespace {

using namespace groundtest;

// The tests place aircraft on or near a row of three stands, call the activation or arrival code
// directly and then check where the result shows: the aircraft's phase and report stream, the
// shared lists of stands and aircraft, and the log. Activation puts a new target on its stand at
// once, while an arrival gives a taxiing aircraft a path to it. The code under test keeps its
// state in these shared lists and counters, so the loops over cases must undo what one case
// changed before the next begins.
class StandTest : public GroundFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below write to entries of standList that
        // must exist by then.
        GroundFixture::SetUp();
        // A1 - A2 - A3, 30 m apart; A1 heads east.
        standList[0].heading = 90.0 * degToRad;
        // The adjacent lists hold stand numbers, which start at 1, not list indexes: the 2 here
        // names A2, which is standList[1].
        standList[0].adjacent = {2};
        standList[1].adjacent = {1, 3};
        standList[2].adjacent = {2};
    }

    // A new target standing at `at`: two standing reports, not yet shown.
    static LiveAircraft waitingAt(const LatLon& at, const std::string& callsign = "KLM1234",
                                  const std::string& type = "T17")
    {
        LiveAircraft a = aircraftAt(at, callsign, type);
        a.state = AircraftState::newAircraft;
        a.objectId = 0;
        a.phase = FlightPhase::newInStream;
        // aircraftAt has already put one report in the stream, so this is the second. Tests rely
        // on that when they overwrite stream[1] or expect this report to be the one left over.
        a.stream.push_back(report(at, 0.0, tickCount + 500, true));
        return a;
    }

    // A taxiing aircraft whose reports stopped at `at`.
    static LiveAircraft stoppingAt(const LatLon& at, const std::string& callsign = "KLM1234",
                                   const std::string& type = "T17")
    {
        // The aircraft starts 15 m south of where its reports stop, so its present position and
        // the place where a stand must be looked for differ.
        LiveAircraft a = aircraftAt(metresFrom(at, 180.0, 15.0), callsign, type);
        a.phase = FlightPhase::taxi;
        // This differs from taxi on purpose: a test that finds taxi here after the arrival knows
        // that the arrival wrote it.
        a.previousPhase = FlightPhase::airborne;
        a.stream = {report(a.position, 3.0, tickCount), report(at, 0.0, tickCount + 600, true)};
        return a;
    }
};

TEST_F(StandTest, StandingTargetIsActivatedOnTheNearestFreeStand)
{
    LiveAircraft a = waitingAt(metresFrom(standList[0].position(), 0.0, 3.0));
    // With a third report waiting, the stream size of 1 checked below shows that activation
    // replaces the whole stream and does not merely drop the front.
    a.stream.push_back(report(a.position, 0.0, tickCount + 900, true));
    ASSERT_EQ(lf_activateAtStand(a), StandActivation::parked);

    const Stand& stand = standList[0];
    // A standing target is searched for within the 55 m radius and with the fallback flag set. The
    // rolling target in the next test is searched for with the flag clear.
    EXPECT_EQ(serviceCalls.lastMaxDistance, standSearch55mNm);
    EXPECT_TRUE(serviceCalls.lastFallback);
    EXPECT_EQ(a.phase, FlightPhase::parked);
    EXPECT_EQ(a.previousPhase, FlightPhase::newInStream);
    EXPECT_EQ(a.standNumber, 1);
    EXPECT_EQ(a.standPosition, stand.position());
    EXPECT_EQ(a.standHeading, stand.heading);
    EXPECT_FALSE(a.standCargo);
    EXPECT_TRUE(stand.occupied);
    EXPECT_EQ(a.stoppedSince, fixedClock * 10000000);
    ASSERT_EQ(a.stream.size(), 1u);
    EXPECT_EQ(a.stream[0].latLon(), stand.position());
    // The stand's heading is in radians and a report's track in degrees, so activation has to
    // convert: A1's 90.0 * degToRad comes back as 90.0.
    EXPECT_DOUBLE_EQ(a.stream[0].track, 90.0);
    EXPECT_EQ(a.stream[0].stationary, 1);
    EXPECT_EQ(serviceCalls.lastAddStand, 1);
    EXPECT_EQ(serviceCalls.lastAddWhen, (WeekTime{2, 20}));
    ASSERT_EQ(recentLearned.size(), 1u);
    // Only the second member of the WeekTime is kept with the aircraft's hexid: {2, 20} leaves 20.
    EXPECT_EQ(recentLearned[0], (std::pair<std::uint32_t, std::uint32_t>{a.hexid, 20}));
}

TEST_F(StandTest, RollingTargetLooksForAStandWhereItsReportsStop)
{
    struct Case {
        const char* name;
        double nextSpeed;
        double lastMetres; // from the front, toward stand A2
        bool onlyOne;
        StandActivation outcome;
    };
    // Two limits decide. The second report may show at most 5 kt, since 6 kt counts as rolling,
    // and the stop may lie 30 m from the front report but not 40 m. A lone moving report gives no
    // stop to search at, so that target taxis too.
    const Case cases[] = {
        {"stopping at the stand", 4.0, 30.0, false, StandActivation::parked},
        {"stopping at 5 kt", 5.0, 30.0, false, StandActivation::parked},
        {"still rolling", 6.0, 30.0, false, StandActivation::taxi},
        {"stopping too far on", 4.0, 40.0, false, StandActivation::taxi},
        {"a single moving report", 4.0, 30.0, true, StandActivation::taxi},
    };
    for (const Case& c : cases) {
        // The count starts at zero for each case, so a zero afterwards proves that this case made
        // no search.
        serviceCalls.findCalls = 0;
        const LatLon stop = metresFrom(standList[1].position(), 180.0, 1.0);
        // The stop is 1 m south of A2 and the front lies further south by lastMetres. With 30 m
        // the front is 31 m from A2, so finding stand 2 shows that the search starts from the stop
        // and not from the front.
        const LatLon front = metresFrom(stop, 180.0, c.lastMetres);
        LiveAircraft a = aircraftAt(front);
        a.state = AircraftState::newAircraft;
        a.stream = {report(front, 6.0, tickCount)};
        if (!c.onlyOne) {
            a.stream.push_back(report(metresFrom(front, 0.0, 10.0), c.nextSpeed, tickCount + 300));
            a.stream.push_back(report(stop, 0.0, tickCount + 900, true));
        }
        EXPECT_EQ(lf_activateAtStand(a), c.outcome) << c.name;
        EXPECT_EQ(a.phase, c.outcome == StandActivation::parked ? FlightPhase::parked : FlightPhase::taxi) << c.name;
        if (c.outcome == StandActivation::parked) {
            EXPECT_EQ(a.standNumber, 2) << c.name;
            EXPECT_FALSE(serviceCalls.lastFallback) << c.name;
            // The front report had 6 kt. A parked target must not keep that speed, so its first
            // report is now a stationary one.
            EXPECT_EQ(a.stream[0].groundSpeed, 0.0) << c.name;
            EXPECT_EQ(a.stream[0].stationary, 1) << c.name;
        } else {
            // The choice to taxi is made from the reports alone, before any stand is looked up.
            EXPECT_EQ(serviceCalls.findCalls, 0) << c.name;
        }
        // Parking marks A2 as occupied, and the next case needs it free.
        standList[1].occupied = false;
    }
}

TEST_F(StandTest, WithoutAStandAStandingTargetWaitsAndARollingOneTaxis)
{
    // At 500 m from the airport position no stand is within reach, so the search finds nothing.
    const LatLon far = metresFrom(airport, 180.0, 500.0);
    LiveAircraft standing = waitingAt(far);
    EXPECT_EQ(lf_activateAtStand(standing), StandActivation::skipped);
    // A skipped target stays new but loses its front report: of the two, only the one due at
    // tickCount + 500 is left.
    EXPECT_EQ(standing.stream.size(), 1u);
    EXPECT_EQ(standing.stream[0].dueTick, tickCount + 500);
    EXPECT_EQ(standing.phase, FlightPhase::newInStream);

    LiveAircraft rolling = waitingAt(far);
    rolling.stream[1] = report(metresFrom(far, 0.0, 20.0), 8.0, tickCount + 500);
    EXPECT_EQ(lf_activateAtStand(rolling), StandActivation::taxi);
    EXPECT_EQ(rolling.phase, FlightPhase::taxi);
    // The rolling target keeps both reports, as it has to move from the first to the second.
    EXPECT_EQ(rolling.stream.size(), 2u);
}

TEST_F(StandTest, TheUsersStandIsNeverTaken)
{
    struct Case {
        const char* name;
        std::string reserved;
        const char* userAt; // stand id under the user, or nullptr
        bool userOnTheGround;
        StandActivation outcome;
    };
    // A reservation and the user's own position on the ground each protect a stand. A newcomer
    // that wants it is deleted, not sent to another stand. The last row shows that the rule holds
    // per stand: with the user on A3 and A3 reserved, A1 can still be taken.
    const Case cases[] = {
        {"reserved for the user", "A1", nullptr, true, StandActivation::deleted},
        {"user standing on it", "", "A1", true, StandActivation::deleted},
        // Only the ground under a user on the ground is the user's stand.
        {"user flying over it", "", "A1", false, StandActivation::parked},
        {"user elsewhere", "A3", "A3", true, StandActivation::parked},
    };
    for (const Case& c : cases) {
        gf_setReservedStandId(c.reserved);
        // The position is cleared so that a case without userAt does not inherit the stand the
        // user stood on in the case before.
        userAircraft = {};
        userOnGround = c.userOnTheGround;
        if (c.userAt) {
            const LatLon user = gf_findStandById(c.userAt)->position();
            userAircraft.latitude = user.lat;
            userAircraft.longitude = user.lon;
        }
        standList[0].occupied = false;
        LiveAircraft a = waitingAt(standList[0].position());
        EXPECT_EQ(lf_activateAtStand(a), c.outcome) << c.name;
        EXPECT_EQ(a.deleteFlag, c.outcome == StandActivation::deleted ? 1 : 0) << c.name;

        // The activation above may have parked on A1. Freeing it leaves the user's claim as the
        // only thing that can refuse the arrival.
        standList[0].occupied = false;
        LiveAircraft b = stoppingAt(standList[0].position());
        // Unlike an activation, a refused arrival returns false and the aircraft stays in its taxi
        // phase.
        EXPECT_EQ(b.arriveAtStand(false), c.outcome == StandActivation::parked) << c.name;
        EXPECT_EQ(b.phase, c.outcome == StandActivation::parked ? FlightPhase::arriving : FlightPhase::taxi);
    }
    userOnGround = false;
}

TEST_F(StandTest, ClaimOnAStandHeldByAParkedLiveAircraft)
{
    struct Case {
        const char* parked;
        bool reportedAtStand;
        const char* newcomer;
        bool parkedRemoved;
        const char* logged;
    };
    // A trailing underscore marks a ghost, as the logged texts show. An equal callsign replaces
    // the holder, a ghost newcomer is refused, and a parked ghost yields to a newcomer that is
    // none. Between two aircraft that are not ghosts, reportedAtStand decides: when set, the
    // holder stays and the newcomer is deleted; when clear, the holder is removed. In the log,
    // stand id and callsign are each padded to eight characters, so the spaces in these texts
    // matter.
    const Case cases[] = {
        {"ABC123", false, "ABC123", true, "A1      : ABC123   ac with same callsign ABC123 wants it, remove existing ... "},
        {"ABC123", false, "ABC123_", false, "A1      : ABC123   ghost ABC123_ wants it, but don't do it ... "},
        {"ABC123_", false, "ABC123", true, "A1      : ABC123_  ghost, replace by ABC123"},
        {"XYZ9_", false, "ABC123", true, "A1      : XYZ9_    ghost, replace by ABC123"},
        {"XYZ9", false, "ABC123_", false, "A1      : XYZ9     ghost ABC123_ wants it, refused "},
        {"XYZ9", true, "ABC123", false, "A1      : XYZ9     other live ABC123 wants it? 10:15:00 "},
        {"XYZ9", false, "ABC123", true, "A1      : XYZ9     removed because of new ABC123"},
    };
    for (const Case& c : cases) {
        liveAircraft.clear();
        standList[0].occupied = false;
        LiveAircraft& held = parkedAt(standList[0], c.parked);
        held.reportedAtStand = c.reportedAtStand ? 1 : 0;
        // A second parked aircraft at the stand is not looked at.
        parkedAt(standList[0], "OTHER1");
        // The newcomer is added last, so in the checks below index 0 is the holder and index 1 is
        // OTHER1.
        liveAircraft.push_back(waitingAt(standList[0].position(), c.newcomer));
        LiveAircraft& a = liveAircraft.back();

        const StandActivation outcome = lf_activateAtStand(a);
        // Taking the text empties the log, so each case searches only the lines it caused itself.
        const std::string text = log.take();
        EXPECT_EQ(outcome, c.parkedRemoved ? StandActivation::parked : StandActivation::deleted)
            << c.parked << " / " << c.newcomer;
        // Removal only changes the state here. The holder remains in the list, which is why index
        // 0 still finds it.
        EXPECT_EQ(liveAircraft[0].state, c.parkedRemoved ? AircraftState::removing : AircraftState::inSim)
            << c.parked << " / " << c.newcomer;
        EXPECT_EQ(liveAircraft[1].state, AircraftState::inSim);
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

TEST_F(StandTest, NeighboursWhoseWingsWouldTouchBlockAnActivationAndGiveWayToAnArrival)
{
    struct Case {
        const char* name;
        const char* newcomerType;
        const char* neighbourCallsign;
        bool activationBlocked;
        bool arrivalRemoves;
    };
    // Stands 30 m apart; the neighbour spans 18 m each side.
    const Case cases[] = {
        {"17 m + 18 m", "T17", "DLH400", true, true},
        {"10 m + 18 m", "T10", "DLH400", false, false},
        // An activation does not weigh a neighbour of its own callsign.
        {"the same callsign", "T17", "KLM1234", false, true},
    };
    for (const Case& c : cases) {
        liveAircraft.clear();
        standList[0].occupied = false;
        parkedAt(standList[1], c.neighbourCallsign, "T18");
        // Wings touch when the two half spans add up to more than the distance between the stands:
        // T17 gives 17 + 18 = 35 m against 30 m, while T10 gives 10 + 18 = 28 m and fits. If they
        // would touch, the activation loses: the newcomer is deleted and the neighbour stays.
        LiveAircraft a = waitingAt(standList[0].position(), "KLM1234", c.newcomerType);
        const StandActivation outcome = lf_activateAtStand(a);
        EXPECT_EQ(outcome, c.activationBlocked ? StandActivation::deleted : StandActivation::parked) << c.name;
        EXPECT_EQ(liveAircraft[0].state, AircraftState::inSim) << c.name;
        const std::string text = log.take();
        // A neighbour with the newcomer's own callsign is not weighed by the activation, so no
        // wording is expected for it.
        if (std::string(c.neighbourCallsign) != "KLM1234") {
            EXPECT_NE(text.find(c.activationBlocked
                                    ? "A2      : DLH400   at adjacent and colliding, A1 blocks live KLM1234 parking"
                                    : "A2      : DLH400   stays, while live KLM1234 at adjacent, and possibly "
                                      "colliding A1, is parking, but wingspans fit 10:15:00"),
                      std::string::npos)
                << text;
        }

        // A1 is freed again for the arrival. The neighbour on A2 was left in the simulator by the
        // activation, so both halves of the case meet the same one.
        standList[0].occupied = false;
        LiveAircraft b = stoppingAt(standList[0].position(), "KLM1234", c.newcomerType);
        ASSERT_TRUE(b.arriveAtStand(false)) << c.name;
        // The priority is reversed for an arrival: it goes ahead in every case, and the same 35 m
        // now removes the neighbour, even one with its own callsign.
        EXPECT_EQ(liveAircraft[0].state, c.arrivalRemoves ? AircraftState::removing : AircraftState::inSim) << c.name;
        if (c.arrivalRemoves) {
            EXPECT_NE(log.take().find(fmt::format("A2      : {:8} removed by adjacent parking KLM1234 10:15:00",
                                                  c.neighbourCallsign)),
                      std::string::npos);
        }
    }
}

TEST_F(StandTest, ArrivalTakesTheStandFromAParkedLiveAircraft)
{
    parkedAt(standList[0], "DLH400");
    parkedAt(standList[0], "DLH401");
    const LiveAircraft& old = liveAircraft[0];
    const LiveAircraft& second = liveAircraft[1];
    // The reports stop 4 m north of A1, so the checks below can tell the stand's position from the
    // reported one.
    LiveAircraft a = stoppingAt(metresFrom(standList[0].position(), 0.0, 4.0));
    // The front is read before the call because the arrival rewrites the stream.
    const LatLon front = a.stream.front().latLon();
    ASSERT_TRUE(a.arriveAtStand(false));

    EXPECT_EQ(old.state, AircraftState::removing);
    // Only the first live aircraft parked at the stand gives way, just as with an activation.
    EXPECT_EQ(second.state, AircraftState::inSim);
    EXPECT_EQ(a.phase, FlightPhase::arriving);
    EXPECT_EQ(a.previousPhase, FlightPhase::taxi);
    EXPECT_EQ(a.standNumber, 1);
    EXPECT_EQ(a.standPosition, standList[0].position());
    EXPECT_EQ(a.standHeading, standList[0].heading);
    // Two reports become three. The front is unchanged, so the aircraft goes on from where it is;
    // then come the stand's position in place of the reported stop, and a stationary report that
    // ends the movement.
    ASSERT_EQ(a.stream.size(), 3u);
    EXPECT_EQ(a.stream[0].latLon(), front);
    EXPECT_EQ(a.stream[1].latLon(), standList[0].position());
    EXPECT_EQ(a.stream[2].stationary, 1);
    EXPECT_DOUBLE_EQ(a.targetHeading, standList[0].heading);
    EXPECT_NE(log.take().find("A1      : DLH400   removed 10:15:00"), std::string::npos);
}

TEST_F(StandTest, TheSameStoppingPositionIsSearchedOnce)
{
    const LatLon far = metresFrom(airport, 180.0, 500.0);
    LiveAircraft a = stoppingAt(far);
    // The argument selects the search radius: true gives 55 m, false gives 20 m. A failed search
    // leaves the stop in lastStandCheck.
    EXPECT_FALSE(a.arriveAtStand(true));
    EXPECT_EQ(serviceCalls.findCalls, 1);
    EXPECT_EQ(serviceCalls.lastMaxDistance, standSearch55mNm);
    // The stop equals lastStandCheck, so the call fails without a second search and the count
    // stays at 1.
    EXPECT_FALSE(a.arriveAtStand(true));
    EXPECT_EQ(serviceCalls.findCalls, 1);
    EXPECT_EQ(a.lastStandCheck, far);

    // A new stop differs from the remembered one and is searched for again, which brings the count
    // to 2. It lies exactly on A3, so the smaller radius is enough.
    a.stream.back() = report(standList[2].position(), 0.0, tickCount + 600, true);
    EXPECT_TRUE(a.arriveAtStand(false));
    EXPECT_EQ(serviceCalls.findCalls, 2);
    EXPECT_EQ(serviceCalls.lastMaxDistance, standSearch20mNm);
    EXPECT_EQ(a.standNumber, 3);
}

TEST_F(StandTest, StaticAircraftAtTheStandMakesPlace)
{
    struct Case {
        const char* name;
        AircraftState state;
        const char* callsign;
        bool removed;
        bool removeAfterCreate;
        // A null text means that the log is not checked for that case.
        const char* logged;
    };
    // The state decides how a static aircraft gives way. One in the simulator is set to removing
    // at once. One whose creation is still under way is only flagged with removeAfterCreate, and
    // one not yet requested is left as it is.
    const Case cases[] = {
        {"in the simulator", AircraftState::inSim, "MPH5*", true, false,
         "A1      : MPH5*    PH-MPH makes place for KLM1234 PH-KLM 10:15:00"},
        {"its own static version", AircraftState::inSim, "KLM1234", true, false,
         "makes place for the same live version KLM1234"},
        {"creation with the simulator link", AircraftState::createRequested, "MPH5*", false, true, nullptr},
        {"not created", AircraftState::newAircraft, "MPH5*", false, false, nullptr},
    };
    for (const Case& c : cases) {
        staticAircraft.clear();
        AIAircraft& x = staticAt(standList[0], c.callsign, c.state);
        x.registration = "PH-MPH";
        // Only the first static aircraft at the stand is looked at.
        staticAt(standList[0], "SEC1*", AircraftState::inSim);
        // The stand is passed in directly, so this covers the clearing alone, without the stand
        // search or the parking of the live aircraft.
        const LiveAircraft a = waitingAt(standList[0].position());
        lf_makePlaceForLive(a, standList[0]);

        ASSERT_EQ(staticAircraft.size(), 2u) << c.name;
        EXPECT_EQ(staticAircraft[0].state == AircraftState::removing, c.removed) << c.name;
        EXPECT_EQ(staticAircraft[0].removeAfterCreate, c.removeAfterCreate) << c.name;
        EXPECT_EQ(staticAircraft[1].state, AircraftState::inSim) << c.name;
        const std::string text = log.take();
        if (c.logged) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
}

TEST_F(StandTest, StaticNeighbourWhoseWingsWouldTouchIsRemoved)
{
    struct Case {
        const char* newcomerType;
        AircraftState state;
        bool removed;
    };
    // The stands are 30 m apart: T17 beside T18 needs 17 + 18 = 35 m and removes the neighbour,
    // T10 beside it needs 28 m and does not. In the last case the wings would touch too, but the
    // neighbour is still being created and its state is left alone.
    for (const Case c : {Case{"T17", AircraftState::inSim, true}, Case{"T10", AircraftState::inSim, false},
                         Case{"T17", AircraftState::createRequested, false}}) {
        staticAircraft.clear();
        // FAR1* stands first in the list and fits even beside a T17, with 17 + 10 = 27 m. The
        // search must go past it to reach NEAR1*, whereas at the stand itself only the first
        // static aircraft counts.
        staticAt(standList[1], "FAR1*", AircraftState::inSim, "T10");
        staticAt(standList[1], "NEAR1*", c.state, "T18");
        const LiveAircraft a = waitingAt(standList[0].position(), "KLM1234", c.newcomerType);
        lf_makePlaceForLive(a, standList[0]);
        EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim);
        EXPECT_EQ(staticAircraft[1].state == AircraftState::removing, c.removed) << c.newcomerType;
        if (c.removed) {
            EXPECT_NE(log.take().find("A2      : NEAR1*   removed by adjacent parking KLM1234 at 1"),
                      std::string::npos);
        }
    }
}

TEST_F(StandTest, NoStaticAircraftIsPlannedOnTheStandAnymore)
{
    // The two plans for stand 1 lie on either side of the one for stand 2, so the arrival has to
    // go through the whole list and keep the entry in the middle.
    plannedStatics.resize(3);
    plannedStatics[0].standNumber = 1;
    plannedStatics[1].standNumber = 2;
    plannedStatics[2].standNumber = 1;
    LiveAircraft a = stoppingAt(standList[0].position());
    ASSERT_TRUE(a.arriveAtStand(false));
    ASSERT_EQ(plannedStatics.size(), 1u);
    EXPECT_EQ(plannedStatics[0].standNumber, 2);
}

TEST_F(StandTest, ActivationMakesStaticAircraftGiveWay)
{
    // The tests above call lf_makePlaceForLive themselves. This one shows that a successful
    // activation does so too.
    staticAt(standList[0], "MPH5*", AircraftState::inSim);
    LiveAircraft a = waitingAt(standList[0].position());
    ASSERT_EQ(lf_activateAtStand(a), StandActivation::parked);
    EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);
}

TEST_F(StandTest, CargoAircraftMarksAPassengerStandAsCargo)
{
    struct Case {
        const char* name;
        bool cargo;
        bool standCargo;
        std::int32_t standNumber;
        bool marked;
    };
    // Only the first row learns anything: the aircraft must be cargo, its standCargo must be false
    // and its stand number must be found. Number 0 stands for no stand, and 9 matches none in the
    // list; both must pass without touching A2.
    const Case cases[] = {
        {"cargo on a passenger stand", true, false, 2, true},
        {"passenger aircraft", false, false, 2, false},
        {"cargo on a cargo stand", true, true, 2, false},
        {"no stand", true, false, 0, false},
        {"unknown stand", true, false, 9, false},
    };
    for (const Case& c : cases) {
        // Every stand goes back to being a passenger stand, since the first case marks A2 and
        // would otherwise decide the later ones.
        for (Stand& s : standList)
            s.cargo = s.cargo_change = false;
        learnedUpdates = 0;
        mainWindow.learnedUpdatesShown = 0;
        LiveAircraft a = aircraftAt(standList[1].position());
        a.cargo = c.cargo;
        a.standCargo = c.standCargo;
        a.standNumber = c.standNumber;
        a.learnStandCargo();
        EXPECT_EQ(standList[1].cargo, c.marked) << c.name;
        // The change flag is set together with the attribute, and both counters rise by one, so a
        // learned stand is recorded and shown once.
        EXPECT_EQ(standList[1].cargo_change, c.marked) << c.name;
        EXPECT_EQ(learnedUpdates, c.marked ? 1 : 0) << c.name;
        EXPECT_EQ(mainWindow.learnedUpdatesShown.load(), c.marked ? 1 : 0) << c.name;
        const std::string text = log.take();
        if (c.marked) {
            EXPECT_NE(text.find("===> EHAM stand: A2, cargo attribute set to true, " + a.summaryText() + " parked here"),
                      std::string::npos)
                << text;
        }
    }

    // Activation does the learning as well. A3 is still a passenger stand here, because the cases
    // above touched only A2 and the flags were reset.
    LiveAircraft b = waitingAt(standList[2].position());
    b.cargo = true;
    ASSERT_EQ(lf_activateAtStand(b), StandActivation::parked);
    EXPECT_TRUE(standList[2].cargo);

    // A second freighter that came while the stand was still a passenger
    // stand finds it marked: nothing changes, nothing is counted or logged.
    learnedUpdates = 0;
    mainWindow.learnedUpdatesShown = 0;
    log.take();
    LiveAircraft c = aircraftAt(standList[2].position());
    c.cargo = true;
    // The aircraft's own copy is out of date: it says passenger stand while A3 is already cargo.
    // Learning must therefore look at the stand as well before it counts a change.
    c.standCargo = false;
    c.standNumber = 3;
    c.learnStandCargo();
    EXPECT_TRUE(standList[2].cargo);
    EXPECT_EQ(learnedUpdates, 0);
    EXPECT_EQ(log.take().find("cargo attribute"), std::string::npos);
}

TEST_F(StandTest, RecentLearnedKeepsOneEntryPerAircraft)
{
    recentLearned = {{7, 1}, {8, 2}};
    // Aircraft 8 is already listed, so its value goes from 2 to 30 and no second entry is made.
    // Aircraft 9 is new and is added at the end.
    gf_recordRecentLearned(8, WeekTime{3, 30});
    gf_recordRecentLearned(9, WeekTime{3, 31});
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{7, 1}, {8, 30}, {9, 31}};
    EXPECT_EQ(recentLearned, expected);
}

} // namespace
} // namespace twk
