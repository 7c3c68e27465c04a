// The park airport's choice and lifecycle: the controller chooses an airport
// on the ground and in the air, loads it at its next run, gives it up when it
// is out of sight or another is nearer, ends a calculation, and the traffic
// receiver's ground gate and reference elevation follow the park airport.
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "airports/parkairport_fixture.h"
#include "airports/parkchoice.h"
#include "foundation/settings.h"
#include "traffic/live.h"

namespace twk {
namespace {

using namespace testing;

// Each test puts the user somewhere with placeUser, calls gf_controlParkAirport once for each run
// it simulates, and then reads the result from global state. The outcome is spread over
// parkAirportCode, parkAirportLoadRequested, staticParkingActive, standList and the traffic
// receiver's gate fields. Choosing and loading take separate runs, so a test that needs stands
// calls the controller twice. Giving up an airport likewise leaves the choice of its successor to
// the following run. Distances are built from EHAM's position with away(), which takes a bearing
// and nautical miles.
const LatLon eham{52.308601, 4.76389};

class ParkChoiceTest : public ParkAirportTest {
protected:
    void SetUp() override
    {
        ParkAirportTest::SetUp();
        {
            // The queue and the accept flag are changed under trafficMutex, and the inner block
            // releases it before the fixture goes on. Reports are accepted from here until
            // TearDown, so that a ground report which passes the gate can end as queued.
            std::lock_guard lock(trafficMutex);
            trafficQueue.clear();
            trafficAccepted = true;
        }
        // Set for each test, so that the distance cases don't depend on a range that another test
        // left behind.
        lateralRangeNm = 40.0;
    }
    void TearDown() override
    {
        {
            std::lock_guard lock(trafficMutex);
            trafficQueue.clear();
            trafficAccepted = false;
        }
        ParkAirportTest::TearDown();
    }

    // EHAM's parking file, with stands around the user's B13.
    static void writeEham()
    {
        // B13 and a row of four make five stands, the number the loading test expects in
        // standList.
        writeFile(stockFile(), parkingFile(parameter("publisher", "stock"),
                                           parkpos("B13", 52.3013, 4.7572) + standRow(4)));
    }
    // Park airports list entries with their positions.
    static void listParkAirports(std::initializer_list<ParkAirport> entries)
    {
        // The lock is held in a named variable so that it lasts until the function returns. As an
        // unnamed temporary it would end before the list is assigned.
        const auto tables = gf_lockParkTables();
        parkAirportList = entries;
    }

    // A ground report of one aircraft standing at `at`, fed to the traffic
    // receiver as its reader does; the receiver's verdict.
    static LineOutcome feedGroundReport(const LatLon& at)
    {
        // Static storage keeps the text alive after the return, so it doesn't matter whether the
        // receiver copies the datagram or refers to it. The next call overwrites it.
        static std::string line;
        line = fmt::format("RTTFC,4735364,{:.6f},{:.6f},0,0,1,3.8,0.0,KLM1393,B738,PH-BXA,AMS,LHR,1719223200.00,X2,"
                           "null,adsb_icao,0,0,-1,0,0,-1,2.3,3.8,0,none,A3,1016.0,0,0,0,,0.4,-12.5,240,12,15,17,1,0,"
                           "0,7919",
                           at.lat, at.lon);
        // The reference point is taken from the user's present position before each report, so a
        // test may move the user between two reports.
        trafficReceiver.referencePoint = LatLon{userAircraft.latitude, userAircraft.longitude};
        trafficReceiver.datagram = line;
        trafficReceiver.onData();
        return trafficReceiver.lastOutcome;
    }

    // True only between the run that chooses and the run that loads. Loading resets
    // parkAirportLoadRequested, so for a loaded airport this gives false although parkAirportCode
    // still holds its code.
    static bool chosen(const std::string& code)
    {
        return parkAirportCode == code && parkAirportLoadRequested && staticParkingActive.load();
    }
};

// ---- on the ground -----------------------------------------------------------------------

struct GroundCase {
    // Becomes the last part of the generated test name, where GoogleTest takes only letters,
    // digits and underscores; hence "nm4_9" for 4.9 nm.
    const char* name;
    double nmFromEham;
    bool chosen;
    const char* message; // after the run; empty: none
};

class GroundChoice : public ParkChoiceTest, public ::testing::WithParamInterface<GroundCase> {};

// The two cases lie on either side of the limit: 4.9 nm west of EHAM it is chosen, at 5.1 nm
// nothing is. The refusal is also told to the user and logged, unlike the silent case where the
// position is not yet known.
TEST_P(GroundChoice, IsTheNearestAirportWithinFiveNm)
{
    const GroundCase& c = GetParam();
    writeEham();
    placeUser(away(eham, 270.0, c.nmFromEham), true);
    // Empties the log, so that the text taken after the run holds only what the run wrote.
    takeLog();
    gf_controlParkAirport(true);
    EXPECT_EQ(chosen("EHAM"), c.chosen);
    EXPECT_EQ(message(), c.message);
    const std::string log = takeLog();
    if (c.chosen) {
        EXPECT_NE(log.find("User aircraft on the ground at EHAM\nThe park airport is EHAM (AMS)\n"), std::string::npos)
            << log;
        EXPECT_TRUE(trafficReceiver.collectCallsigns.load());
        // The elevation is known from the choice on, before the parking file is loaded. The
        // receiver gets its own reference elevation only with the load, as the gate test below
        // shows.
        EXPECT_DOUBLE_EQ(parkAirportElevation, -11.0);
    } else {
        EXPECT_TRUE(parkAirportCode.empty());
        EXPECT_FALSE(staticParkingActive.load());
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Distances, GroundChoice,
    ::testing::Values(GroundCase{"nm4_9", 4.9, true, "Calculating static parked aircraft ..."},
                      GroundCase{"nm5_1", 5.1, false, "User aircraft on the ground, no airport in sight"}),
    [](const auto& info) { return std::string(info.param.name); });

// The user is 4 nm east of EHAM and EHXX another 2 nm east, so both are within 5 nm. EHXX is
// nearer and has no file, and the controller then chooses nothing instead of falling back to EHAM,
// which does have one.
TEST_F(ParkChoiceTest, NearestAirportOnTheGroundWinsEvenWithoutAParkingFile)
{
    writeEham();
    // EHXX lies 2 nm from the user and has no file; EHAM 4 nm.
    const LatLon user = away(eham, 90.0, 4.0);
    const LatLon ehxx = away(user, 90.0, 2.0);
    // Inserted third rather than at an end, so the result can't come from taking the first or last
    // entry. The list must already hold at least two airports for this position to be valid.
    airportList.insert(airportList.begin() + 2, Airport{"EHXX", "", ehxx.lat, ehxx.lon, 0.0f});
    placeUser(user, true);
    gf_controlParkAirport(false);
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_EQ(message(), "User aircraft on the ground at EHXX, no airport file found");
}

TEST_F(ParkChoiceTest, OnTheGroundThePositionIsNeededFirst)
{
    writeEham();
    // A position this close to zero latitude and longitude counts as not yet known. The run then
    // ends without a message, whereas a known position far from airports gives "no airport in
    // sight".
    placeUser({0.0005, 0.01}, true);
    gf_controlParkAirport(false);
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_EQ(message(), "");
}

// ---- in the air ------------------------------------------------------------------------------

struct AirCase {
    const char* name;
    double nm;
    double agl;
    bool chosen;
};

class AirChoice : public ParkChoiceTest, public ::testing::WithParamInterface<AirCase> {};

// Distance and height must both fit. 19.5 nm at 15000 is chosen; 20.5 nm at the same height and
// 18001 at the same distance are not. The exact limits between these values are not pinned down
// here.
TEST_P(AirChoice, IsTheNearestParkAirportInRangeAndLowEnough)
{
    const AirCase& c = GetParam();
    writeEham();
    listParkAirports({{"EHAM", "", eham, 0.0}, {"EDDF", "", {50.033333, 8.570556}, 0.0}});
    placeUser(away(eham, 0.0, c.nm), false, c.agl);
    gf_controlParkAirport(false);
    EXPECT_EQ(chosen("EHAM"), c.chosen);
    // A refusal in the air leaves the message empty, where the same on the ground is reported. For
    // the first case the text is "EHAM in sight at 19.5 nm".
    EXPECT_EQ(message(), c.chosen ? fmt::format("EHAM in sight at {:.1F} nm", c.nm) : "");
    EXPECT_EQ(trafficReceiver.collectCallsigns.load(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Positions, AirChoice,
                         ::testing::Values(AirCase{"in_range", 19.5, 15000.0, true},
                                           AirCase{"too_far", 20.5, 15000.0, false},
                                           AirCase{"too_high", 19.5, 18001.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkChoiceTest, InTheAirAnUnknownParkAirportIsNotChosen)
{
    // The entry lies at EHAM's own position, 3 nm from the user and low enough, so neither
    // distance nor height can be what keeps it from being chosen.
    listParkAirports({{"ZZZZ", "", eham, 0.0}});
    placeUser(away(eham, 0.0, 3.0), false, 3000.0);
    gf_controlParkAirport(false);
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_FALSE(parkAirportLoadRequested);
}

// ---- loading at the next run, and the end of a calculation ----------------------------

TEST_F(ParkChoiceTest, ChosenAirportIsLoadedAtTheNextRunAndUnlockedAtTheOneAfter)
{
    writeEham();
    gf_controlParkAirport(true);
    ASSERT_TRUE(chosen("EHAM"));
    EXPECT_TRUE(standList.empty()) << "the choice does not load";

    gf_controlParkAirport(false);
    EXPECT_FALSE(parkAirportLoadRequested);
    EXPECT_TRUE(parkAirportLoaded);
    EXPECT_EQ(standList.size(), 5u);
    EXPECT_TRUE(mainWindow.parkFileOk);
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(plannedStatics.empty()) << "nothing was learned, so nothing is planned";
    EXPECT_FALSE(staticParkingActive.load()) << "a calculation that plans nothing frees the controls at once";

    gf_controlParkAirport(false);
    EXPECT_FALSE(staticParkingActive.load());
    EXPECT_TRUE(parkAirportLoaded);
    EXPECT_EQ(parkAirportCode, "EHAM") << "on the ground a park airport stays";
}

TEST_F(ParkChoiceTest, FailedLoadClearsTheAirportAndUnlocksAtTheRunAfter)
{
    // The file exists, which is enough for the choice. Its content is judged only when it is
    // loaded, so the refusal comes at the second run and not at the first.
    writeFile(stockFile(), "<?xml version=\"1.0\"?><parameters/><parkpositions/>");
    gf_controlParkAirport(false);
    ASSERT_TRUE(chosen("EHAM"));
    takeLog();
    gf_controlParkAirport(false);
    const std::string expected = stockFile().string() + " found but refused to load, copyright problem";
    EXPECT_EQ(message(), expected);
    EXPECT_NE(takeLog().find(expected), std::string::npos);
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_FALSE(parkAirportLoaded);
    EXPECT_TRUE(staticParkingActive.load()) << "locked until the next run";

    // The user has taxied away from every airport meanwhile, so the run
    // after chooses none and the controls are free again.
    placeUser(away(eham, 270.0, 6.0), true);
    gf_controlParkAirport(false);
    EXPECT_FALSE(staticParkingActive.load());
    EXPECT_TRUE(parkAirportCode.empty());
}

TEST_F(ParkChoiceTest, AirportWhoseFileKeepsFailingIsChosenAgain)
{
    writeFile(stockFile(), "<?xml version=\"1.0\"?><parameters/><parkpositions/>");
    // Run one chooses, run two fails to load and clears the airport, run three chooses it again,
    // because the failure is not remembered. The count matters: after two runs the airport would
    // be cleared.
    for (int run = 0; run < 3; ++run)
        gf_controlParkAirport(false);
    EXPECT_TRUE(chosen("EHAM")) << "chosen, failed, chosen again";
}

// ---- giving up the park airport in the air ----------------------------------------------

class InSightTest : public ParkChoiceTest {
protected:
    // EHLE's entry in the airport list is moved to `ahead`, so that it agrees with the position
    // loadEham gives it in the park airport list. `ahead` is a member with an initialiser and so
    // has its value before SetUp runs.
    void SetUp() override
    {
        ParkChoiceTest::SetUp();
        // EHLE 20 nm east of EHAM, for the airport ahead.
        for (Airport& airport : airportList)
            if (airport.code == "EHLE")
                std::tie(airport.lat, airport.lon) = std::pair{ahead.lat, ahead.lon};
    }
    const LatLon ahead = away(eham, 90.0, 20.0);

    // EHAM loaded as the park airport, a live aircraft parked at one of its
    // stands and one flying, and a static aircraft in the simulator.
    void loadEham()
    {
        writeEham();
        listParkAirports({{"EHAM", "", eham, 0.0}, {"EHLE", "", ahead, 0.0}});
        placeUser(eham, true);
        gf_controlParkAirport(false);
        gf_controlParkAirport(false);
        ASSERT_TRUE(parkAirportLoaded);
        LiveAircraft parked;
        parked.callsign = "KLM1";
        parked.objectId = 201;
        parked.state = AircraftState::inSim;
        parked.phase = FlightPhase::parked;
        parked.standNumber = 2;
        // Stand numbers count from 1 and the list from 0, so stand 2 is standList[1]. This needs
        // the load above, since the list is empty until then.
        parked.standPosition = standList[1].position();
        // A copy of the parked aircraft, so it keeps stand number 2 while airborne. The tests can
        // then see that giving up the airport takes the stand from a flying aircraft but leaves
        // the aircraft itself in the simulator.
        LiveAircraft flying = parked;
        flying.callsign = "KLM2";
        flying.objectId = 202;
        flying.phase = FlightPhase::airborne;
        flying.standCargo = true;
        liveAircraft = {parked, flying};
        AIAircraft still;
        still.callsign = "STAT1*";
        still.objectId = 301;
        still.hexid = 5;
        still.state = AircraftState::inSim;
        staticAircraft = {still};
        // Loading plans nothing here, so one entry is put in by hand; otherwise the later check
        // for an empty plan would prove nothing.
        plannedStatics = {PlannedStatic{}};
        takeLog();
    }
};

TEST_F(InSightTest, OutOfRangeOrTooHighGivesUpTheAirportAndRemovesWhatIsParked)
{
    // The first pair is too far at a low height, the second near but too high. Both give the same
    // message with the distance in it, so the second logs 5.0 nm as out of sight.
    for (const auto& [nm, agl] : {std::pair{21.0, 3000.0}, std::pair{5.0, 18001.0}}) {
        SCOPED_TRACE(nm);
        loadEham();
        placeUser(away(eham, 180.0, nm), false, agl);
        gf_controlParkAirport(false);
        const std::string log = takeLog();
        EXPECT_NE(log.find(fmt::format(" EHAM (AMS) is out of sight ({:.1F} nm), parked aircraft will be removed\n",
                                       nm)),
                  std::string::npos)
            << log;
        // A blank line before it: its text begins with a line end.
        const std::size_t clock = log.find(" EHAM (AMS) is out of sight") - 8;
        ASSERT_GE(clock, 1u) << log;
        EXPECT_EQ(log[clock - 1], '\n');
        EXPECT_TRUE(clock == 1 || log[clock - 2] == '\n') << log;
        EXPECT_TRUE(parkAirportCode.empty());
        EXPECT_TRUE(standList.empty());
        EXPECT_TRUE(plannedStatics.empty());
        EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);
        EXPECT_EQ(liveAircraft[0].state, AircraftState::removing) << "the parked live aircraft goes";
        EXPECT_EQ(liveAircraft[1].state, AircraftState::inSim) << "the flying one stays";
        EXPECT_EQ(liveAircraft[1].standNumber, 0);
        EXPECT_FALSE(liveAircraft[1].standCargo);
        EXPECT_FALSE(trafficReceiver.parkAirportPoint.load().has_value());
        // loadEham runs again for the second pair, and removals queued in the first round must not
        // carry over into it.
        liveAircraft.clear();
        staticAircraft.clear();
        removalQueue.clear();
    }
}

// EHLE lies 20 nm east of EHAM and the user 12 nm, so it is 8 nm ahead while EHAM is still in
// range. The first run only gives up EHAM and starts the removals; the second finds no park
// airport and chooses EHLE.
TEST_F(InSightTest, NearerParkAirportAheadTakesOverAtTheNextRun)
{
    loadEham();
    // EHAM 12 nm behind, EHLE 8 nm ahead.
    const LatLon user = away(eham, 90.0, 12.0);
    placeUser(user, false, 3000.0);
    gf_controlParkAirport(false);
    const std::string log = takeLog();
    EXPECT_NE(log.find(fmt::format(" EHLE is in sight ({:.1F} nm), parked aircraft at EHAM (AMS) will be removed "
                                   "first\n",
                                   gf_distanceNm(user, ahead))),
              std::string::npos)
        << log;
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_EQ(liveAircraft[0].state, AircraftState::removing);

    writeFile(stockFile("EHLE"), parkingFile("", standRow(2)));
    gf_controlParkAirport(false);
    EXPECT_TRUE(chosen("EHLE"));
}

TEST_F(InSightTest, OnTheGroundTheParkAirportIsKeptHoweverFar)
{
    loadEham();
    placeUser(away(eham, 90.0, 40.0), true);
    gf_controlParkAirport(false);
    EXPECT_EQ(parkAirportCode, "EHAM");
    EXPECT_TRUE(parkAirportLoaded);
}

TEST_F(InSightTest, GivingUpTheAirportGivesTheUserHisMaxLiveBack)
{
    loadEham();
    // Two different values, so that the user's own limit can be told from the one in force. Giving
    // up the airport must put 100 back in place of 300.
    userMaxLive = 100;
    MAX_LIVE.value = 300;
    placeUser(away(eham, 180.0, 25.0), false, 3000.0);
    gf_controlParkAirport(false);
    EXPECT_EQ(MAX_LIVE.value, 100);
}

// ---- the traffic receiver's gate follows the park airport -----------------------------------

TEST_F(ParkChoiceTest, GroundReportsPassTheGateOnlyAroundTheParkAirport)
{
    writeEham();
    const LatLon atStand{52.307933, 4.767917};
    EXPECT_EQ(feedGroundReport(atStand), LineOutcome::groundGate) << "no park airport yet";

    // The choosing run opens the gate at once, before stands are loaded, and a report 5.1 nm from
    // the airport still fails. The loading run then adds the elevation. Clearing takes both away
    // and closes the gate again.
    gf_controlParkAirport(false);
    ASSERT_TRUE(chosen("EHAM"));
    EXPECT_EQ(trafficReceiver.parkAirportPoint.load(), std::optional<LatLon>(eham));
    EXPECT_FALSE(trafficReceiver.referenceElevation.load().has_value()) << "the elevation comes with the file";
    EXPECT_EQ(feedGroundReport(atStand), LineOutcome::queued);
    EXPECT_EQ(feedGroundReport(away(eham, 90.0, 5.1)), LineOutcome::groundGate);

    gf_controlParkAirport(false);
    EXPECT_EQ(trafficReceiver.referenceElevation.load(), std::optional<double>(-11.0));
    EXPECT_EQ(feedGroundReport(atStand), LineOutcome::queued);

    lf_clearParkAirport();
    EXPECT_FALSE(trafficReceiver.parkAirportPoint.load().has_value());
    EXPECT_FALSE(trafficReceiver.referenceElevation.load().has_value());
    EXPECT_EQ(feedGroundReport(atStand), LineOutcome::groundGate);
}

TEST_F(ParkChoiceTest, TrafficManagersResetClosesTheGate)
{
    writeEham();
    gf_controlParkAirport(false);
    gf_controlParkAirport(false);
    ASSERT_TRUE(trafficReceiver.referenceElevation.load().has_value());
    gf_resetTrafficManager();
    EXPECT_FALSE(trafficReceiver.parkAirportPoint.load().has_value());
    EXPECT_FALSE(trafficReceiver.referenceElevation.load().has_value());
    EXPECT_FALSE(parkAirportLoadRequested);
}

// ---- clearing -------------------------------------------------------------------------------

TEST_F(ParkChoiceTest, ClearForgetsTheAirportAndEmptiesTheBand)
{
    writeEham();
    gf_controlParkAirport(false);
    gf_controlParkAirport(false);
    ASSERT_TRUE(mainWindow.parkFileOk);
    // Values other than the defaults, so that the zero and the empty list checked after clearing
    // can only come from the clear.
    mainWindow.learnedUpdatesShown = 3;
    staticRemovals = {StaticRemoval{"X*", 1}};
    lf_clearParkAirport();
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_TRUE(parkAirportIata.empty());
    EXPECT_EQ(parkAirportPosition, LatLon{});
    EXPECT_DOUBLE_EQ(parkAirportElevation, 0.0);
    EXPECT_FALSE(parkAirportLoaded);
    EXPECT_TRUE(standList.empty());
    EXPECT_TRUE(staticRemovals.empty());
    EXPECT_EQ(mainWindow.learnedUpdatesShown, 0);
    EXPECT_FALSE(mainWindow.parkFileOk);
    EXPECT_TRUE(mainWindow.parkAirportName.empty());
    EXPECT_TRUE(mainWindow.parkFilePublisher.empty());
    EXPECT_TRUE(gf_parkAirportShown().reservedStand.empty());
}

} // namespace
} // namespace twk
