// A live aircraft whose object was created: its set-up on the ground or in
// the air, its flight plan and its static CG request; and the touchdown of a
// flying one.
#include "aitables_fixture.h"

#include <fmt/format.h>

#include <cmath>

namespace twk::testing {
namespace {

using Events = std::vector<ClientEventCommand>;
using Kind = ManagerMessageKind;

// Follows a live aircraft from the message that its object exists to its touchdown. The tests put
// an aircraft into the table, pass a creation message to liveAIAdded or call lf_landed, and then
// read the aircraft's fields, the queued client events and the log. Tests that open the simulator
// also read the resulting object back from the engine; in the others requests to it fail, which is
// used to check the error paths. The object id must be accepted before set-up, flight plan and
// gear command make sense, so refused ids are tested for leaving the aircraft as it was.
class CreatedTest : public AITablesTest {
protected:
    // Builds the message liveAIAdded takes: the new object's id, the hexid of the aircraft it
    // belongs to, and last the height that ends up in agl.
    static ManagerMessage created(std::uint32_t objectId, std::uint32_t hexid, double agl = 0.0)
    {
        return {objectId, hexid, 0, Kind::liveCreated, 0.0, agl};
    }
};

// --- set-up of the created object --------------------------------------------------

TEST_F(CreatedTest, ParkedAircraftStandsAndFreesItsStandFromPlannedStatics)
{
    addStand("D4", 4);
    LiveAircraft& aircraft = addLive(40001, "KLM1", 0, AircraftState::createRequested, false);
    aircraft.phase = FlightPhase::parked;
    aircraft.standNumber = 4;
    // Leftovers of a movement. Standing must reset them, altStep to 0 and rotateCountdown to 1, or
    // the parked aircraft would go on with the old steps.
    aircraft.altStep = 2.0;
    aircraft.rotateCountdown = 30;
    // The two plans for stand 4 lie on either side of the one for stand 5, so the removal has to
    // go through the whole list and keep what lies between.
    plannedStatics.push_back(PlannedStatic{0, "KLM", "B738", 4, "KLM5", "", "PH-X", false});
    plannedStatics.push_back(PlannedStatic{0, "KLM", "B738", 5, "KLM6", "", "PH-Y", false});
    plannedStatics.push_back(PlannedStatic{0, "KLM", "B738", 4, "KLM7", "", "PH-Z", false});

    liveAIAdded(aircraft, created(150, 40001, 6.0));

    EXPECT_EQ(aircraft.objectId, 150u);
    EXPECT_EQ(aircraft.agl, 6.0);
    EXPECT_EQ(aircraft.onGround, 1);
    EXPECT_EQ(aircraft.altStep, 0.0);
    EXPECT_EQ(aircraft.rotateCountdown, 1);
    EXPECT_EQ(aircraft.parkedSince, gf_weekTime());
    // The gear command is the sole event of the set-up; throttle, flaps and lights are not touched
    // here.
    EXPECT_EQ(takeEvents(), (Events{{150, EVT_GEAR_SET, 1}}));
    ASSERT_EQ(plannedStatics.size(), 1u);
    EXPECT_EQ(plannedStatics[0].standNumber, 5);
    EXPECT_NE(takeLog().find("D4      : KLM1     parks "), std::string::npos);
}

TEST_F(CreatedTest, ParkedLineOnlyForAFirstCreationWithLogOn)
{
    // Each pair switches off one of the two conditions: an aircraft created again with LOG on, and
    // a first creation with LOG off.
    for (const auto& [recreated, log] : {std::pair{1, true}, std::pair{0, false}}) {
        SCOPED_TRACE(recreated);
        clearTables();
        LOG.value = log;
        LiveAircraft& aircraft = addLive(40001, "KLM1", 0, AircraftState::createRequested, false);
        aircraft.phase = FlightPhase::parked;
        aircraft.recreated = static_cast<std::uint8_t>(recreated);
        liveAIAdded(aircraft, created(150, 40001));
        EXPECT_EQ(takeLog().find("parks"), std::string::npos);
        // The mark is used up by the set-up on the ground, so it cannot silence the line of a
        // later creation.
        EXPECT_EQ(aircraft.recreated, 0);
    }
}

TEST_F(CreatedTest, AirborneAircraftIsNotSetUpAsStanding)
{
    LiveAircraft& aircraft = addLive(40002, "KLM2", 0, AircraftState::createRequested, true);
    aircraft.phase = FlightPhase::parked; // whatever the phase says, the front report is airborne
    aircraft.recreated = 1;
    liveAIAdded(aircraft, created(151, 40002, 3000.0));
    EXPECT_EQ(aircraft.objectId, 151u);
    EXPECT_EQ(aircraft.agl, 3000.0);
    EXPECT_EQ(aircraft.onGround, 0);
    EXPECT_EQ(aircraft.parkedSince, WeekTime{});
    // The mark stays, unlike on the ground, where the set-up clears it.
    EXPECT_EQ(aircraft.recreated, 1);
    EXPECT_TRUE(takeEvents().empty()) << "no gear command";
}

TEST_F(CreatedTest, RefusedObjectIdLeavesTheAircraftWithoutObject)
{
    // The same lower limit as for commands: ids up to 2 are not taken as the program's objects.
    for (const std::uint32_t id : {0u, 1u, 2u}) {
        SCOPED_TRACE(id);
        LiveAircraft aircraft;
        aircraft.callsign = "KLM3";
        PositionRecord front;
        aircraft.stream.push_back(front);
        liveAIAdded(aircraft, created(id, 40003));
        EXPECT_EQ(aircraft.objectId, 0u);
        EXPECT_EQ(aircraft.onGround, 0);
        EXPECT_NE(takeLog().find(fmt::format("KLM3 objectId in liveAIAdded {}", id)), std::string::npos);
    }
    // 40 is well above 2, so this refusal comes from the comparison with the user's id alone.
    userObjectId = 40;
    // No report is added to this aircraft: the refusal must not depend on one being there.
    LiveAircraft aircraft;
    aircraft.callsign = "KLM4";
    liveAIAdded(aircraft, created(40, 40004));
    EXPECT_EQ(aircraft.objectId, 0u) << "the user's own object";
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(CreatedTest, FailedStaticCgRequestCountsAsARequestError)
{
    LiveAircraft& aircraft = addLive(40005, "KLM5", 0, AircraftState::createRequested);
    liveAIAdded(aircraft, created(155, 40005));
    // No simulator is open in this test, so the request fails. The failure is logged and counted,
    // but it does not stop the creation.
    EXPECT_NE(takeLog().find("SimConnect request StaticCG fails"), std::string::npos);
    EXPECT_EQ(requestErrorCount.load(), 1);
}

// --- the flight plan ----------------------------------------------------------------

TEST_F(CreatedTest, NoFlightPlanWithoutBothAirports)
{
    // One airport is missing in each pass, first the destination, then the origin.
    for (const auto& [origin, destination] : {std::pair{"EHAM", ""}, std::pair{"", "EGLL"}}) {
        LiveAircraft& aircraft = addLive(40006, "KLM6", 0, AircraftState::createRequested);
        aircraft.origin = origin;
        aircraft.destination = destination;
        liveAIAdded(aircraft, created(156, 40006));
        EXPECT_FALSE(std::filesystem::exists(flightPlanFolder / "156.pln"));
        EXPECT_EQ(aircraft.flightPlanAttached, 0);
        // A missing airport is no failure: no file is written, and the error line stays out of the
        // log as well.
        EXPECT_EQ(takeLog().find("creating a flight plan failed"), std::string::npos);
    }
}

TEST_F(CreatedTest, WithoutMsfs2020ThePlanIsWrittenButNotHandedOver)
{
    LiveAircraft& aircraft = addLive(40007, "KLM7", 0, AircraftState::createRequested);
    aircraft.origin = "EHAM";
    aircraft.destination = "EGLL";
    aircraft.category = AircraftCategory::Large;
    liveAIAdded(aircraft, created(157, 40007));
    // The file is named after the object id, not the callsign or hexid, so the plan needs an
    // accepted id first.
    const std::string plan = readFile(flightPlanFolder / "157.pln");
    EXPECT_NE(plan.find("<FPType>IFR</FPType>\r\n<DepartureID>EHAM</DepartureID>\r\n"
                        "<DestinationID>EGLL</DestinationID>\r\n"),
              std::string::npos);
    // Without the hand-over, a written file is enough to count as attached.
    EXPECT_EQ(aircraft.flightPlanAttached, 1);
}

TEST_F(CreatedTest, WithMsfs2020ThePlanIsHandedToTheObject)
{
    MSFS_2020.value = true;
    openSimulator();
    // A real object in the simulator, so that the hand-over has something to receive the plan; a
    // made-up id would do for the file alone.
    const std::uint32_t objectId = createObject("KLM8");
    LiveAircraft& aircraft = addLive(40008, "KLM8", 0, AircraftState::createRequested);
    aircraft.origin = "EHAM";
    aircraft.destination = "LIRF";
    liveAIAdded(aircraft, created(objectId, 40008));
    EXPECT_EQ(aircraft.flightPlanAttached, 1);
    const auto object = engine->object(objectId);
    // The look-up gives an optional, so the test stops here if the object is missing.
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->departure, "EHAM");
    EXPECT_EQ(object->destination, "LIRF");
    EXPECT_EQ(requestErrorCount.load(), 0) << "the static CG request went out";
}

TEST_F(CreatedTest, PlanThatCannotBeWrittenOrHandedOverIsShown)
{
    MSFS_2020.value = true; // no simulator: the hand-over fails
    LiveAircraft& aircraft = addLive(40009, "KLM9", 0, AircraftState::createRequested);
    aircraft.origin = "EHAM";
    aircraft.destination = "LIRF";
    // Starts at 1 so that the 0 below must have been written by the failure and is not just the
    // starting value.
    aircraft.flightPlanAttached = 1;
    liveAIAdded(aircraft, created(159, 40009));
    EXPECT_EQ(aircraft.flightPlanAttached, 0);
    EXPECT_NE(takeLog().find(aircraft.identText() + " creating a flight plan failed !"), std::string::npos);

    MSFS_2020.value = false;
    std::filesystem::remove_all(flightPlanFolder); // the file cannot be opened
    aircraft.flightPlanAttached = 1;
    // Called directly this time, since the aircraft already has its object; the failure of the
    // file must clear the mark just as the failed hand-over did.
    lf_setAIFlightPlan(aircraft);
    EXPECT_EQ(aircraft.flightPlanAttached, 0);
    EXPECT_NE(takeLog().find("creating a flight plan failed !"), std::string::npos);
}

// --- touchdown ------------------------------------------------------------------------

TEST_F(CreatedTest, TouchdownStartsTheRollOut)
{
    LiveAircraft& aircraft = addLive(40010, "KLM10", 160);
    // A flare stage other than 0 is what makes this a landing; with 0 the roll-out below would not
    // start.
    aircraft.flareStage = 3;
    aircraft.landing = 1;
    aircraft.heading = 1.25;
    aircraft.pitch = -0.1;
    aircraft.bank = 0.05;
    aircraft.staticPitch = 0.01;
    aircraft.derotateTicks = 350;
    aircraft.altStep = -3.0;
    aircraft.rotateCountdown = 0;
    lf_landed(aircraft);
    EXPECT_EQ(aircraft.settlingPitch, 1);
    // Marks the landing roll: the tests of made-up reports set this to 1 with takingOff at 0 to
    // get the slowing speeds.
    EXPECT_EQ(aircraft.readyForTakeOff, 1);
    EXPECT_EQ(aircraft.landingHeading, 1.25);
    EXPECT_EQ(aircraft.landing, 0);
    EXPECT_EQ(aircraft.learnPending, 1);
    // The nose goes from -0.1 to the static pitch 0.01 in 350 ticks, so each tick adds 0.11 / 350.
    // The bank goes from 0.05 back to level in the same time, hence the minus sign below.
    EXPECT_DOUBLE_EQ(aircraft.pitchStep, 0.11 / 350);
    EXPECT_DOUBLE_EQ(aircraft.bankStep, -0.05 / 350);
    // The list holds the hexid, 40010, not the object id 160 that the event below carries.
    EXPECT_EQ(arrivalCheckList, (std::deque<std::uint32_t>{40010}));
    EXPECT_EQ(aircraft.onGround, 1);
    EXPECT_EQ(aircraft.altStep, 0.0);
    EXPECT_EQ(aircraft.rotateCountdown, 1);
    EXPECT_EQ(takeEvents(), (Events{{160, EVT_SPOILERS_SET, 16383}}));
    LOG.value = false;
    EXPECT_NE(takeLog().find("          KLM10    landed "), std::string::npos) << "whether or not LOG is on";
}

TEST_F(CreatedTest, TouchdownOutsideAFlareOnlySetsTheAircraftOnTheGround)
{
    LiveAircraft& aircraft = addLive(40011, "KLM11", 161);
    aircraft.altStep = -3.0;
    // The flare stage was left alone, so the vertical movement ends but there is no arrival check
    // and no spoiler command.
    lf_landed(aircraft);
    EXPECT_EQ(aircraft.onGround, 1);
    EXPECT_EQ(aircraft.altStep, 0.0);
    EXPECT_EQ(aircraft.settlingPitch, 0);
    EXPECT_TRUE(arrivalCheckList.empty());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(CreatedTest, NoTouchdownWhileRemovingOrRollingForTakeOff)
{
    LiveAircraft& removing = addLive(40012, "KLM12", 162, AircraftState::removing);
    // Both aircraft have a flare stage, so that the refusal can come from the state of the one and
    // the phase of the other, not from a missing flare.
    removing.flareStage = 2;
    LiveAircraft& rolling = addLive(40013, "KLM13", 163);
    rolling.flareStage = 2;
    rolling.phase = FlightPhase::takeOffRoll;
    lf_landed(liveAircraft[0]);
    lf_landed(liveAircraft[1]);
    for (const LiveAircraft& a : liveAircraft)
        EXPECT_EQ(a.onGround, 0);
    EXPECT_TRUE(arrivalCheckList.empty());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(CreatedTest, TouchdownSetsTheAIControlsByCategoryAndReverseThrust)
{
    openSimulator();
    struct Case {
        const char* name;
        AircraftCategory category;
        bool reverse;
        double spoilers;
        double throttle;
    };
    // Reverse thrust turns the sign of the throttle: -100 with it, 100 without. The Light aircraft
    // has reverse thrust too, yet its controls stay at 0, so the category is asked first.
    for (const Case& c : {Case{"Large with reverse thrust", AircraftCategory::Large, true, 100.0, -100.0},
                          Case{"Heavy without", AircraftCategory::Heavy, false, 100.0, 100.0},
                          Case{"Light: no change", AircraftCategory::Light, true, 0.0, 0.0}}) {
        SCOPED_TRACE(c.name);
        const std::uint32_t objectId = createObject("LND1");
        // The tables are not cleared between passes, so the object id is added to give each
        // aircraft a hexid of its own.
        LiveAircraft& aircraft = addLive(40020 + objectId, "LND1", objectId);
        aircraft.category = c.category;
        aircraft.reverseThrust = c.reverse;
        aircraft.flareStage = 1;
        lf_landed(aircraft);
        // The engine runs one step before the object is read, so that the controls set by
        // lf_landed have arrived.
        engine->step(1);
        const auto object = engine->object(objectId);
        ASSERT_TRUE(object.has_value());
        EXPECT_EQ(object->spoilersHandlePct, c.spoilers);
        EXPECT_EQ(object->throttleLeverPct[0], c.throttle);
        EXPECT_EQ(object->throttleLeverPct[1], c.throttle);
        EXPECT_EQ(takeEvents(), (Events{{objectId, EVT_SPOILERS_SET, 16383}})) << "spoilers out for every one";
    }
}

TEST_F(CreatedTest, OnGroundReportLandsAFlyingAircraftOnce)
{
    LiveAircraft& aircraft = addLive(40030, "KLM30", 170);
    aircraft.flareStage = 4; // past the flare stages the on-ground report used to wait for
    post({170, 1, 0, Kind::objectData, 0.0, 3.0});
    // The same report again: by then the aircraft is on the ground, so a second landing, list
    // entry or log line would be wrong.
    post({170, 1, 0, Kind::objectData, 0.0, 3.0});
    pump();
    EXPECT_EQ(aircraft.onGround, 1);
    EXPECT_EQ(arrivalCheckList.size(), 1u);
    EXPECT_EQ(countOf(takeLog(), "KLM30    landed"), 1);
}

} // namespace
} // namespace twk::testing
