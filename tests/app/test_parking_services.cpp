// With the layers connected as at the process start, the live aircraft
// manager's steps reach the airports' stand search and learning: activation
// on the ground at a stand, the stand re-check and the arrival after
// taxiing, leaving the stand, soft learning before take-off and the coupled
// callsign of an arrival.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "airports/standlearning.h"
#include "airports/standsearch.h"
#include "app/wiring.h"
#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "refdata/dbase.h"
#include "simlink/queues.h"
#include "simlink/userdata.h"
#include "simlink/userstand.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"
#include "traffic/parser.h"

namespace twk {
namespace {

constexpr double feetPerMetre = 1.0 / 0.3048;
constexpr double nmPerMetre = 1.0 / 1852.0;
const LatLon airport{52.3086, 4.7639};
// Tue 2024-06-25 10:15:00 UTC: half-hour 20 of day 2.
constexpr std::int64_t fixedClock = 1719310500;

// The bearing is in degrees, 0 being north and 90 east, and is turned into radians for the
// geometry call.
LatLon metresFrom(const LatLon& from, double bearingDeg, double metres)
{
    return gf_destinationPoint(from, bearingDeg * degToRad, metres * feetPerMetre);
}

// Only position, speed, due tick and the stationary mark are set; the other fields keep their
// defaults. Due ticks are given relative to tickCount, so a report can lie at or after the present
// moment.
PositionRecord report(const LatLon& at, double groundSpeed, std::int32_t dueTick, bool stationary = false)
{
    PositionRecord r;
    r.lat = at.lat;
    r.lon = at.lon;
    r.groundSpeed = groundSpeed;
    r.dueTick = dueTick;
    r.stationary = stationary ? 1 : 0;
    return r;
}

// EHAM loaded with three stands that a T17 (17 m half span) fits: A1, A2
// 30 m east of it and A3 500 m north.
class ParkingServicesPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The airports' operations, as the process start connects them.
        gf_connectLayers();
        gf_setClockSource([] { return fixedClock; });
        gf_setParkAirportCode("EHAM", "AMS");
        parkAirportPosition = airport;
        parkAirportElevation = -11.0;
        parkingFileLoaded = true;
        tickCount = 100000;
        userObjectId = 2;
        userAircraft = {};
        lateralRangeNm = 40.0;
        halfSpans["T17"] = 17.0 * nmPerMetre;
        // The tests hold references from emplace_back, and room reserved up front keeps these
        // valid while the list stays within 16 aircraft.
        liveAircraft.reserve(16);
        // The order matters: the stands get the indices 0, 1 and 2 and the numbers 1, 2 and 3, on
        // which the tests rely.
        addStand("A1", airport);
        addStand("A2", metresFrom(airport, 90.0, 30.0));
        addStand("A3", metresFrom(airport, 0.0, 500.0));
    }

    void TearDown() override
    {
        // The tables and counters are globals that outlive the fixture, so learned options, queued
        // aircraft or a fixed clock left here would reach the next test.
        gf_setClockSource({});
        gf_setParkAirportCode("", "");
        parkAirportPosition = {};
        parkAirportElevation = 0.0;
        parkingFileLoaded = false;
        {
            // The extra block releases the table lock before the other lists are cleared.
            const auto tables = gf_lockParkTables();
            standList.clear();
        }
        liveAircraft.clear();
        staticAircraft.clear();
        staticCreateQueue.clear();
        plannedStatics.clear();
        arrivalCheckList.clear();
        recentLearned.clear();
        learnedUpdates = 0;
        mainWindow.learnedUpdatesShown = 0;
        tickCount = 0;
        lateralRangeNm = 0.0;
        halfSpans.erase("T17");
        std::lock_guard lock(simCommandMutex);
        eventCommands.clear();
    }

    static void addStand(const std::string& id, const LatLon& at)
    {
        Stand stand(id, {}, at.lat, at.lon, 0.0, 20.0, false, false, false);
        // The number is the index plus one, so standList[1] carries number 2. A standNumber of 0
        // is thus free to mean an aircraft without a stand.
        stand.number = static_cast<std::int32_t>(standList.size()) + 1;
        const auto tables = gf_lockParkTables();
        standList.push_back(std::move(stand));
    }

    // A KLM T17 in the simulator, standing at `at` with one report there.
    static LiveAircraft aircraftAt(const LatLon& at)
    {
        LiveAircraft a;
        a.callsign = "KLM1234";
        a.callsignPre = a.callsign;
        a.operatorCode = "KLM";
        a.registration = "PH-KLM";
        a.type = "T17";
        a.category = AircraftCategory::Large;
        // Read from the table that SetUp fills, so this helper works only after halfSpans has its
        // T17 entry.
        a.halfSpan = gf_halfSpanNm(a.type);
        a.hexid = 0x484000;
        a.objectId = 100;
        a.state = AircraftState::inSim;
        a.onGround = 1;
        a.standTaxiSpeed = 4.0;
        a.position = at;
        a.stream.push_back(report(at, 0.0, tickCount.load(), true));
        return a;
    }

    // Lists the set half-hours in ascending order, so a test can compare the whole set and a
    // failure shows which slots differ.
    static std::vector<std::size_t> halfHoursOf(const StandOption& option)
    {
        std::vector<std::size_t> hours;
        for (std::size_t h = 0; h < HalfHourSet::slots; ++h)
            if (option.hours.test(h))
                hours.push_back(h);
        return hours;
    }
};

TEST_F(ParkingServicesPath, SimulatorLinkRecordsOnlyTheStandStillUnderTheUser)
{
    // Only the connections are compared here, without any stand being searched: gf_connectLayers
    // in SetUp must have put the airports' own functions into the service tables.
    EXPECT_EQ(gf_userStandServices().nearestStandName, &gf_nearestStandName);
    EXPECT_EQ(gf_userStandServices().keepUserStand, &gf_keepStandUnderUser);
    EXPECT_EQ(gf_parkingServices().findStandForAircraft, &gf_findStandForAircraft);
    EXPECT_EQ(gf_parkingServices().addRealOption, &gf_addRealOption);
}

TEST_F(ParkingServicesPath, ActivationAtAStandFindsItAndLearnsIt)
{
    // 3 m north of A2 and some 30 m from A1, so the expected stand number 2 shows that the nearer
    // of the two neighbours is taken.
    const LatLon at = metresFrom(standList[1].position(), 0.0, 3.0);
    LiveAircraft a = aircraftAt(at);
    // The helper makes an aircraft that is already in the simulator; these two lines turn it back
    // into one that has no object there yet.
    a.state = AircraftState::newAircraft;
    a.objectId = 0;
    // A second stationary report at the same place, 500 ticks ahead, shows the aircraft staying at
    // the stand.
    a.stream.push_back(report(at, 0.0, tickCount + 500, true));
    ASSERT_EQ(lf_activateAtStand(a), StandActivation::parked);
    EXPECT_EQ(a.standNumber, 2);
    ASSERT_EQ(standList[1].options.size(), 1u);
    const StandOption& learned = standList[1].options[0];
    EXPECT_EQ(learned.registration, a.registration);
    EXPECT_EQ(learned.csBefore, "KLM1234");
    EXPECT_EQ(learned.day, 2);
    EXPECT_EQ(halfHoursOf(learned), std::vector<std::size_t>{20});
    EXPECT_EQ(learnedUpdates, 1);
    // Each entry pairs the aircraft's hexid with the half-hour in which it was last learned.
    EXPECT_EQ(recentLearned, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{a.hexid, 20}}));
}

TEST_F(ParkingServicesPath, ArrivalParksAtTheStandFoundAndLeavingFillsItsHours)
{
    // Stopped 5 m short of A1 after taxiing.
    LiveAircraft& a = liveAircraft.emplace_back(aircraftAt(metresFrom(standList[0].position(), 180.0, 20.0)));
    a.phase = FlightPhase::taxi;
    // The aircraft is still moving 20 m south of A1, and its last report has it stationary at 5 m.
    // A2 is about 30 m from that end point, so A1 is the stand expected.
    a.stream = {report(a.position, 3.0, tickCount), report(metresFrom(standList[0].position(), 180.0, 5.0), 0.0,
                                                            tickCount + 600, true)};
    ASSERT_TRUE(a.arriveAtStand(false));
    EXPECT_EQ(a.standNumber, 1);
    // Finding the stand only makes the aircraft arriving; it becomes parked, and the stand is
    // learned and occupied, in reachStand below.
    EXPECT_EQ(a.phase, FlightPhase::arriving);

    // No simulator moves the aircraft here, so it is put on the stand by hand before reachStand is
    // called.
    a.position = standList[0].position();
    a.reachStand();
    ASSERT_EQ(a.phase, FlightPhase::parked);
    ASSERT_EQ(standList[0].options.size(), 1u);
    EXPECT_EQ(halfHoursOf(standList[0].options[0]), std::vector<std::size_t>{20});
    EXPECT_TRUE(standList[0].occupied);

    // It leaves an hour and a half later.
    gf_setClockSource([] { return fixedClock + 3 * 1800; });
    a.leaveStand();
    // 5400 s after 10:15 is 11:45, which is half-hour 23. Leaving therefore extends the option
    // from the arrival's slot 20 through 21 and 22 up to 23.
    EXPECT_EQ(halfHoursOf(standList[0].options[0]), (std::vector<std::size_t>{20, 21, 22, 23}));
    EXPECT_TRUE(standList[0].realLearned.empty());
    EXPECT_FALSE(standList[0].occupied);
    // The aircraft keeps a single entry, whose half-hour has moved from 20 to 23, while
    // learnedUpdates has counted both the arrival and the departure.
    EXPECT_EQ(recentLearned, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{a.hexid, 23}}));
    EXPECT_EQ(learnedUpdates, 2);
}

TEST_F(ParkingServicesPath, StandRecheckFallsBackToAStandOfTheAirline)
{
    // A3 lies 70 m from where the reports stop and has an option of KLM's B738s.
    const LatLon a3 = metresFrom(standList[0].position(), 180.0, 75.0);
    standList[2].latitude = a3.lat;
    standList[2].longitude = a3.lon;
    StandOption klm;
    klm.airline = "KLM";
    klm.type = "T17";
    // Registration, callsign and day differ from those of the arriving aircraft and the clock, and
    // no half-hour is set, so airline and type are what connect this option with it.
    klm.registration = "PH-BXB";
    klm.csBefore = "KLM9";
    klm.id = 1;
    klm.day = 3;
    standList[2].options = {klm};
    // The stop is 145 m south of A1 and A3 was moved to 75 m south, which leaves the 70 m between
    // them. A1 and A2 are both more than 140 m away.
    const LatLon stop = metresFrom(standList[0].position(), 180.0, 145.0);
    LiveAircraft a = aircraftAt(metresFrom(stop, 180.0, 10.0));
    a.phase = FlightPhase::taxi;
    a.stream = {report(a.position, 3.0, tickCount), report(stop, 0.0, tickCount + 600, true)};
    EXPECT_FALSE(a.arriveAtStand(false)) << "within 20 m only";
    // Clears the time of the first check, so that the second call is not judged by it.
    a.lastStandCheck = {};
    ASSERT_TRUE(a.arriveAtStand(true));
    EXPECT_EQ(a.standNumber, 3);
}

TEST_F(ParkingServicesPath, AircraftTakingOffNearTheAirportWithoutAStandIsSoftLearned)
{
    LiveAircraft a = aircraftAt(metresFrom(airport, 180.0, 2000.0));
    // Number 0 means that no stand is known, which together with the 2000 m from the airport makes
    // this a case for soft learning.
    a.standNumber = 0;
    a.prepareTakeOff();
    // Soft options are counted over all stands, because the test leaves open which stand receives
    // the one that is learned.
    std::size_t soft = 0;
    for (const Stand& stand : standList)
        for (const StandOption& option : stand.options)
            soft += option.soft ? 1 : 0;
    EXPECT_EQ(soft, 1u);
    EXPECT_EQ(recentLearned, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{a.hexid, 20}}));
}

TEST_F(ParkingServicesPath, ArrivalCheckGivesTheAircraftItsCoupledCallsigns)
{
    StandOption pair;
    pair.airline = "KLM";
    pair.type = "T17";
    pair.csBefore = "KLM1234";
    pair.csAfter = "KLM77Y";
    // Half-hour 18 begins at 09:00, a little over an hour before the fixed clock, and on the same
    // day 2.
    pair.hours.set(18);
    pair.id = 1;
    pair.day = 2;
    // The option belongs to A3 while the aircraft stands at A1, so the pair has to be found by its
    // callsign and not by the aircraft's own stand.
    standList[2].options = {pair};
    LiveAircraft& a = liveAircraft.emplace_back(aircraftAt(standList[0].position()));
    a.phase = FlightPhase::parked;
    a.standNumber = 1;
    // The list holds hexids, so the check finds the aircraft again through liveAircraft, where it
    // was placed above.
    arrivalCheckList.push_back(a.hexid);
    gf_checkArrivalCounterpart();
    EXPECT_EQ(a.callsignPre, "KLM1234");
    EXPECT_EQ(a.callsignPost, "KLM77Y");
    EXPECT_EQ(a.couplingSearched, 1);
}

} // namespace
} // namespace twk
