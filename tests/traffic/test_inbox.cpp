// The manager's inbox: every message kind, the post-create steps of live and
// static objects and their end with the aircraft, and the parked times.
#include "aitables_fixture.h"

#include "foundation/text.h"
#include "traffic/parser.h"

#include <cmath>
#include <functional>
#include <limits>

namespace twk::testing {
namespace {

using Events = std::vector<ClientEventCommand>;
using Kind = ManagerMessageKind;

// Drives the manager by posting messages into its inbox, running pumps and then reading the
// aircraft tables, the removal queue, the post-create entries, the log and the captured simulator
// events. A created message puts an entry in the post-create list, and that entry moves on by one
// step per pump, so pump counts are step counts here. The step on which an object enters service
// is 201. All this state is global and shared between tests, so looping tests call clearTables at
// the start of each round. takeLog and takeEvents also empty what they return, which is why they
// are called just before the step under test.
class InboxTest : public AITablesTest {};

// --- one message of each kind ------------------------------------------------------

struct MessageCase {
    // Handed to SCOPED_TRACE, so that a failure inside one of the lambdas names its case.
    const char* name;
    // Runs when the five common aircraft are in the tables and before the message is posted.
    std::function<void()> setUp;
    // The first number is the object id. The second depends on the kind: the aircraft's id for
    // created and failed objects, the on-ground flag for objectData. The two last numbers also
    // change their meaning, such as terrain height and height above ground for objectData.
    ManagerMessage message;
    // Gets the log text written since the round began. It must return void because ASSERT macros
    // leave with a bare return; a failed ASSERT ends this lambda and the loop goes on with the
    // next case.
    std::function<void(const std::string& log)> check;
};

// Searches from the start and gives the first match, or null. The pointer refers to a place in the
// table, and a removal moves the last aircraft into the gap, so look the aircraft up again after a
// pump that may remove one.
LiveAircraft* liveWith(std::uint32_t hexid)
{
    for (LiveAircraft& aircraft : liveAircraft)
        if (aircraft.hexid == hexid)
            return &aircraft;
    return nullptr;
}

// Keeps the table order, because the removal cases check which aircraft moved into the gap.
std::vector<std::uint32_t> liveHexids()
{
    std::vector<std::uint32_t> ids;
    for (const LiveAircraft& aircraft : liveAircraft)
        ids.push_back(aircraft.hexid);
    return ids;
}

// Static aircraft keep their small id in the same hexid field; the order is that of the table.
std::vector<std::uint32_t> staticIds()
{
    std::vector<std::uint32_t> ids;
    for (const AIAircraft& aircraft : staticAircraft)
        ids.push_back(aircraft.hexid);
    return ids;
}

// A NaN is unequal to everything, itself included, so the cases that send it check that the
// earlier value is still there.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The lambdas capture nothing and reach the tables through globals and the fixture's static
// members, so the list can be built before any aircraft exists.
std::vector<MessageCase> messageCases()
{
    // Three live aircraft (hexids 40001..40003, objects 201..203) and two
    // static ones (ids 7 and 8, objects 301, 302) stand in the tables of
    // every case; a case adds what it needs.
    return {
        {"liveCreated for a waiting aircraft",
         [] { AITablesTest::addLive(40010, "NEW10", 0, AircraftState::createRequested); },
         {210, 40010, 0, Kind::liveCreated, 0.0, 3200.0},
         [](const std::string&) {
             // The aircraft is found by its hexid 40010, and the object id 210 and the height are
             // stored on it at once, long before it enters service.
             const LiveAircraft* a = liveWith(40010);
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->objectId, 210u);
             EXPECT_EQ(a->agl, 3200.0);
             EXPECT_EQ(a->state, AircraftState::createRequested) << "in service only after the steps";
             ASSERT_EQ(AITablesTest::postCreateEntries().size(), 1u);
             // An entry carries the hexid in id and the number of steps done in aux.
             EXPECT_EQ(AITablesTest::postCreateEntries()[0].id, 40010u);
             EXPECT_EQ(AITablesTest::postCreateEntries()[0].aux, 1u) << "the first step ran in the same pump";
         }},
        {"liveCreated without its aircraft removes the object again", [] {},
         {211, 49999, 0, Kind::liveCreated, 0.0, 0.0},
         [](const std::string&) {
             // Object 211 exists in the simulator but belongs to no aircraft, so it is queued for
             // removal at once and gets no steps.
             EXPECT_TRUE(AITablesTest::postCreateEntries().empty());
             EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{211}));
         }},
        {"liveCreated with a refused object id",
         [] { AITablesTest::addLive(40011, "LOW11", 0, AircraftState::createRequested); },
         {2, 40011, 0, Kind::liveCreated, 0.0, 0.0},
         [](const std::string& log) {
             // Object id 2 is refused; the tests that need a working object use ids above 2.
             EXPECT_NE(log.find("LOW11 objectId in liveAIAdded 2"), std::string::npos);
             // The aircraft stays in its table with object id 0, which means that no object is
             // known for it.
             EXPECT_EQ(liveWith(40011)->objectId, 0u);
             EXPECT_TRUE(AITablesTest::postCreateEntries().empty()) << "no steps, no commands";
             EXPECT_TRUE(AITablesTest::takeEvents().empty());
         }},
        {"staticCreated", [] { AITablesTest::addStatic(9, "ST9*", 0, AircraftState::createRequested); },
         {309, 9, 0, Kind::staticCreated, 0.0, 0.0},
         [](const std::string&) {
             // The kind is kept in the entry because live and static objects share one list but go
             // through different steps.
             ASSERT_EQ(AITablesTest::postCreateEntries().size(), 1u);
             EXPECT_EQ(AITablesTest::postCreateEntries()[0].kind, Kind::staticCreated);
         }},
        {"objectRemoved of a live aircraft", [] {}, {201, 0, 0, Kind::objectRemoved, 0.0, 0.0},
         [](const std::string&) {
             // The message names the object, 201, and leaves the hexid at 0. The table 40001,
             // 40002, 40003 becomes 40003, 40002.
             EXPECT_EQ(liveHexids(), (std::vector<std::uint32_t>{40003, 40002})) << "the last takes its place";
             EXPECT_EQ(staticIds(), (std::vector<std::uint32_t>{7, 8}));
         }},
        {"objectRemoved of an aircraft being re-created",
         [] {
             // In the state recreate the removal is half of a re-creation, so the record has to
             // outlive its object. The two indices get values other than 5 and 4 to make their
             // reset visible.
             LiveAircraft* a = liveWith(40002);
             a->state = AircraftState::recreate;
             a->throttleIndex = 2;
             a->flapsIndex = 1;
         },
         {202, 0, 0, Kind::objectRemoved, 0.0, 0.0},
         [](const std::string&) {
             const LiveAircraft* a = liveWith(40002);
             ASSERT_NE(a, nullptr);
             // The record is back at the start of its life and can be requested again, with object
             // id 0 and one re-creation counted.
             EXPECT_EQ(a->state, AircraftState::newAircraft);
             EXPECT_EQ(a->recreated, 1);
             EXPECT_EQ(a->objectId, 0u);
             EXPECT_EQ(a->throttleIndex, 5);
             EXPECT_EQ(a->flapsIndex, 4);
             EXPECT_EQ(liveAircraft.size(), 3u);
         }},
        {"objectRemoved of a static aircraft", [] {}, {301, 0, 0, Kind::objectRemoved, 0.0, 0.0},
         [](const std::string&) {
             EXPECT_EQ(staticIds(), (std::vector<std::uint32_t>{8}));
             EXPECT_EQ(liveAircraft.size(), 3u);
         }},
        {"objectRemoved of an unknown object", [] {}, {999, 0, 0, Kind::objectRemoved, 0.0, 0.0},
         [](const std::string&) {
             // An object id found in neither table changes nothing.
             EXPECT_EQ(liveAircraft.size(), 3u);
             EXPECT_EQ(staticAircraft.size(), 2u);
         }},
        {"objectData: on the ground while flying lands it",
         [] {
             // The aircraft counts as airborne at first, so the on-ground flag in the message is a
             // change. The static CG of 7.0 goes into the altitude checked below.
             LiveAircraft* a = liveWith(40001);
             a->flareStage = 3; // after a normal flare
             a->staticCg = 7.0;
         },
         {201, 1, 0, Kind::objectData, 12.0, 4.5},
         [](const std::string& log) {
             const LiveAircraft* a = liveWith(40001);
             EXPECT_EQ(a->onGround, 1);
             // The landing puts the hexid, not the object id, on the arrival list, and just once.
             EXPECT_EQ(arrivalCheckList, (std::deque<std::uint32_t>{40001}));
             EXPECT_NE(log.find("KLM1     landed"), std::string::npos);
             EXPECT_EQ(a->agl, 4.5);
             // Terrain at 12.0 plus the static CG of 7.0 gives 19.0; the 5000.0 it had before is
             // given up.
             EXPECT_EQ(a->altitude, 19.0) << "on the ground it keeps to the terrain";
         }},
        {"objectData: on the ground during the take-off roll is no landing",
         [] { liveWith(40001)->rotateCountdown = 40; },
         {201, 1, 0, Kind::objectData, 12.0, 4.5},
         [](const std::string&) {
             // A running rotateCountdown means that the wheels are still on the runway before
             // lift-off. The on-ground flag is then no landing, and the altitude is left alone
             // too.
             EXPECT_EQ(liveWith(40001)->onGround, 0);
             EXPECT_TRUE(arrivalCheckList.empty());
             EXPECT_EQ(liveWith(40001)->altitude, 5000.0);
         }},
        {"objectData: airborne only updates the height above ground", [] {},
         {201, 0, 0, Kind::objectData, 12.0, 4800.0},
         [](const std::string&) {
             // The height above ground is taken in the air as well, but the altitude follows the
             // terrain only on the ground or in the flare.
             EXPECT_EQ(liveWith(40001)->agl, 4800.0);
             EXPECT_EQ(liveWith(40001)->altitude, 5000.0);
             EXPECT_EQ(liveWith(40001)->onGround, 0);
         }},
        {"objectData: flaring follows the terrain", [] { liveWith(40001)->flareStage = 2; },
         {201, 0, 0, Kind::objectData, 30.0, 40.0},
         [](const std::string&) { EXPECT_EQ(liveWith(40001)->altitude, 30.0); }},
        {"objectData: broken numbers are not taken",
         [] {
             // The aircraft is put on the ground because that is where the altitude would be taken
             // from the message; in the air it would stay unchanged even without a check for NaN.
             LiveAircraft* a = liveWith(40002);
             a->onGround = 1;
             a->altitude = 14.0;
             a->agl = 3.0;
         },
         {202, 1, 0, Kind::objectData, nan, nan},
         [](const std::string&) {
             EXPECT_EQ(liveWith(40002)->altitude, 14.0);
             EXPECT_EQ(liveWith(40002)->agl, 3.0);
         }},
        {"staticCG within 1..35 ft", [] {}, {202, 0, 0, Kind::staticCG, 8.5, 0.02},
         [](const std::string&) {
             // The first number is the CG height in feet and the second the pitch in radians; both
             // are within their limits and stored as sent.
             EXPECT_EQ(liveWith(40002)->staticCg, 8.5);
             EXPECT_EQ(liveWith(40002)->staticPitch, 0.02);
         }},
        {"staticCG too small and pitch too high", [] { liveWith(40002)->staticCg = 6.0; },
         {202, 0, 0, Kind::staticCG, 0.5, 0.05},
         [](const std::string& log) {
             // The two numbers are judged apart. A height of 0.5 is below 1 and leaves the 6.0 in
             // place, while a pitch of 0.05 is not taken and the field ends at 0.0122 rad, which
             // is 0.7 degrees.
             EXPECT_NE(log.find(liveWith(40002)->summaryText() + ": static CG 0.5ft wrong?"), std::string::npos);
             EXPECT_EQ(liveWith(40002)->staticCg, 6.0);
             EXPECT_EQ(liveWith(40002)->staticPitch, 0.012217304763960306);
         }},
        {"staticCG pitch of -1 degree and a broken pitch", [] {},
         {202, 0, 0, Kind::staticCG, 35.0, -0.017453292519943295},
         [](const std::string&) {
             // The upper limit of 35 ft itself is still accepted, even though the pitch sent with
             // it is not.
             EXPECT_EQ(liveWith(40002)->staticCg, 35.0);
             EXPECT_EQ(liveWith(40002)->staticPitch, 0.012217304763960306);
             ManagerMessage broken{202, 0, 0, Kind::staticCG, nan, nan};
             // This second message goes straight to the handler, past the inbox, since the lambda
             // runs after the pump.
             lf_handleManagerMessage(broken);
             EXPECT_EQ(liveWith(40002)->staticCg, 35.0);
             EXPECT_EQ(liveWith(40002)->staticPitch, 0.012217304763960306);
         }},
        {"createFailed of a live aircraft", [] { liveWith(40001)->liveryTitle = "Bad Livery"; },
         {0, 40001, 0, Kind::createFailed, 0.0, 0.0},
         [](const std::string& log) {
             // A failed creation has no object, so the message carries object id 0 and the
             // aircraft is found by its hexid.
             EXPECT_EQ(liveHexids(), (std::vector<std::uint32_t>{40003, 40002}));
             EXPECT_TRUE(removalQueue.empty()) << "the object never existed";
             // The livery title is remembered as one that cannot be created.
             ASSERT_EQ(uncreatableTitles.size(), 1u);
             EXPECT_EQ(uncreatableTitles[0], "Bad Livery");
             EXPECT_NE(log.find("could not be created"), std::string::npos);
         }},
        {"createFailed of a static aircraft", [] {}, {0, 7, 0, Kind::createFailed, 0.0, 0.0},
         [](const std::string&) {
             // Id 7 is not a live hexid, so the static table is searched as well; nothing is
             // queued because no object exists.
             EXPECT_EQ(staticIds(), (std::vector<std::uint32_t>{8}));
             EXPECT_EQ(liveAircraft.size(), 3u);
             EXPECT_TRUE(removalQueue.empty());
         }},
        {"createFailed for an id in neither table", [] {}, {0, 40999, 0, Kind::createFailed, 0.0, 0.0},
         [](const std::string&) {
             EXPECT_EQ(liveAircraft.size(), 3u);
             EXPECT_TRUE(uncreatableTitles.empty());
         }},
        {"the unused kind 5", [] {}, {201, 40001, 0, static_cast<Kind>(5), 1.0, 1.0},
         [](const std::string&) {
             // The message names an aircraft that exists, by object and by hexid. Had any handler
             // taken it, the height would have become 1.0 instead of staying at 2500.0.
             EXPECT_EQ(liveAircraft.size(), 3u);
             EXPECT_EQ(liveWith(40001)->agl, 2500.0);
         }},
    };
}

TEST_F(InboxTest, EachMessageKind)
{
    // Every round starts from the same five aircraft, so the cases do not depend on their order.
    for (const MessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        clearTables();
        // Throws away what the round before left in the log, because the checks search the whole
        // text.
        takeLog();
        addLive(40001, "KLM1", 201);
        // The one live aircraft on the ground; 40001 and 40003 are added in the air.
        addLive(40002, "KLM2", 202, AircraftState::inSim, false);
        addLive(40003, "KLM3", 203);
        addStatic(7, "ST7*", 301);
        addStatic(8, "ST8*", 302);
        c.setUp();
        post(c.message);
        // One pump has to empty the inbox and run the first post-create step.
        pump();
        {
            // managerInbox is shared under inboxMutex. The braces release the lock before the
            // check makes its own calls into the manager.
            std::lock_guard lock(inboxMutex);
            EXPECT_TRUE(managerInbox.empty());
        }
        c.check(takeLog());
    }
}

// The order matters because the second message relies on the first: object 220 belongs to the
// aircraft only once liveCreated has been handled. The other way round the removal would find
// nothing and the aircraft would stay.
TEST_F(InboxTest, MessagesAreHandledInArrivalOrder)
{
    addLive(40001, "KLM1", 0, AircraftState::createRequested);
    // Created, then removed by the simulator in the same pump: the aircraft
    // is gone and no step is left behind.
    post({220, 40001, 0, Kind::liveCreated, 0.0, 100.0});
    post({220, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    pump();
    EXPECT_TRUE(liveAircraft.empty());
    EXPECT_TRUE(postCreateEntries().empty());
}

// --- post-create steps of a live object ------------------------------------------------

TEST_F(InboxTest, LiveObjectFlashesAtSteps50And100AndIsInServiceAtStep201)
{
    openSimulator();
    const std::uint32_t objectId = createObject("KLM77");
    // Ids up to 2 would be refused by the manager, and then no steps would run.
    ASSERT_GT(objectId, 2u);
    LiveAircraft& aircraft = addLive(40077, "KLM77", 0, AircraftState::createRequested);
    post({objectId, 40077, 0, Kind::liveCreated, 0.0, 4000.0});

    // Counts over all events the simulator has recorded for the object, so the number grows
    // through the test and takeEvents does not reset it.
    auto toggles = [&] {
        int n = 0;
        for (const std::string& name : objectEvents(objectId))
            n += name == "ALL_LIGHTS_TOGGLE";
        return n;
    };
    // The pump that handles the message also runs step 1, so 49 pumps end at step 49, one short of
    // the first flash.
    pump(49);
    EXPECT_EQ(toggles(), 0);
    pump();
    EXPECT_EQ(toggles(), 1) << "step 50";
    pump(49);
    EXPECT_EQ(toggles(), 1);
    pump();
    EXPECT_EQ(toggles(), 2) << "step 100";
    takeEvents(); // the gear and the like of the creation
    // Steps 101 to 200 send nothing; they only let time pass before the object is set up.
    pump(100);
    EXPECT_EQ(postCreateEntries()[0].aux, 200u);
    EXPECT_EQ(aircraft.state, AircraftState::createRequested);
    EXPECT_TRUE(takeEvents().empty());
    // Step 201 sets the state, sends the set-up events and drops the entry, all in one pump.
    pump();
    EXPECT_EQ(aircraft.state, AircraftState::inSim) << "step 201";
    EXPECT_TRUE(postCreateEntries().empty());
    EXPECT_FALSE(takeEvents().empty());
    EXPECT_EQ(toggles(), 2);
    EXPECT_EQ(takeLog().find("gf_allLightsToggle fails"), std::string::npos);
}

TEST_F(InboxTest, FailedLightToggleIsOnlyLogged)
{
    addLive(40078, "KLM78", 0, AircraftState::createRequested);
    post({230, 40078, 0, Kind::liveCreated, 0.0, 4000.0});
    pump(50); // no simulator: the toggle fails
    EXPECT_NE(takeLog().find("SimConnect gf_allLightsToggle fails"), std::string::npos);
    // 50 and 151 pumps make 201 steps, so the failed toggle has neither stopped nor delayed the
    // entry.
    pump(151);
    EXPECT_EQ(liveWith(40078)->state, AircraftState::inSim);
}

// One situation at step 201 and the exact list of events it must send, in order. Altitude and
// height above ground are written just before that step, because the lights are chosen from the
// values of that moment.
struct ServiceCase {
    const char* name;
    bool airborne;
    FlightPhase phase;
    AircraftCategory category;
    double altitude;
    double agl;
    bool navWhileParked;
    Events expected; // for object 240
};

std::vector<ServiceCase> serviceCases()
{
    // Builds the seven light events in the order the manager sends them; 1 is on and 0 is off.
    auto lights = [](std::uint32_t nav, std::uint32_t beacon, std::uint32_t landing, std::uint32_t taxi,
                     std::uint32_t strobes, std::uint32_t logo, std::uint32_t cabin) {
        return Events{{240, EVT_NAV_LIGHTS_SET, nav},   {240, EVT_BEACON_LIGHTS_SET, beacon},
                      {240, EVT_LANDING_LIGHTS_SET, landing}, {240, EVT_TAXI_LIGHTS_SET, taxi},
                      {240, EVT_STROBES_SET, strobes},     {240, EVT_LOGO_LIGHTS_SET, logo},
                      {240, EVT_CABIN_LIGHTS_SET, cabin}};
    };
    // Strings the groups together in the given order, which the comparison also checks.
    auto join = [](std::initializer_list<Events> parts) {
        Events all;
        for (const Events& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Events start{{240, EVT_ENGINE_AUTO_START, 0}};
    const Events stop{{240, EVT_ENGINE_AUTO_SHUTDOWN, 0}};
    const Events spoilersIn{{240, EVT_SPOILERS_SET, 0}};
    const Events idle{{240, EVT_THROTTLE_SET, 0}};
    const Events flapsUp{{240, EVT_FLAPS_SET, 0}};
    const Events flapsTakeOff{{240, EVT_FLAPS_SET, 3072}};
    // In the air the engines start first and neither throttle nor flaps are touched; on the ground
    // the spoilers come first. At 10000.0 the landing, logo and cabin lights are on, and at
    // 10001.0 they are off although the ground is nearer. The rotorcraft gets no spoiler or flap
    // event, and a throttle of 16383 instead of idle.
    return {
        {"airborne low", true, FlightPhase::airborne, AircraftCategory::Large, 10000.0, 2000.0, false,
         join({start, spoilersIn, lights(1, 1, 1, 0, 1, 1, 1)})},
        {"airborne high over low ground", true, FlightPhase::airborne, AircraftCategory::Large, 10001.0, 1999.0,
         false, join({start, spoilersIn, lights(1, 1, 0, 0, 1, 0, 0)})},
        {"parked", false, FlightPhase::parked, AircraftCategory::Large, 0.0, 5.0, false,
         join({spoilersIn, stop, lights(0, 0, 0, 0, 0, 1, 1), idle, flapsUp})},
        {"parked with nav lights", false, FlightPhase::parked, AircraftCategory::Large, 0.0, 5.0, true,
         join({spoilersIn, stop, lights(1, 0, 0, 0, 0, 1, 1), idle, flapsUp})},
        {"taxiing", false, FlightPhase::taxi, AircraftCategory::Large, 0.0, 5.0, false,
         join({spoilersIn, start, lights(1, 1, 0, 1, 0, 1, 1), idle, flapsTakeOff})},
        {"pushing back", false, FlightPhase::pushBack, AircraftCategory::Large, 0.0, 5.0, false,
         join({spoilersIn, start, lights(1, 1, 0, 0, 0, 1, 1), idle, flapsUp})},
        {"rotorcraft on the ground", false, FlightPhase::taxi, AircraftCategory::Rotorcraft, 0.0, 5.0, false,
         join({start, lights(1, 1, 0, 1, 0, 1, 1), Events{{240, EVT_THROTTLE_SET, 16383}}})},
    };
}

TEST_F(InboxTest, InServiceSetsEnginesLightsThrottleAndFlaps)
{
    for (const ServiceCase& c : serviceCases()) {
        SCOPED_TRACE(c.name);
        clearTables();
        // Written in every round, so that the one case with nav lights does not carry over into
        // the next.
        NAV_LIGHTS_WHILE_PARKED.value = c.navWhileParked;
        LiveAircraft& aircraft = addLive(40080, "KLM80", 0, AircraftState::createRequested, c.airborne);
        aircraft.phase = c.phase;
        aircraft.category = c.category;
        post({240, 40080, 0, Kind::liveCreated, 0.0, c.agl});
        // Stops one step before service; the next pump is the one that is judged.
        pump(200);
        aircraft.altitude = c.altitude;
        aircraft.agl = c.agl;
        // Drops what the earlier steps sent, so that the list compared below is that of step 201
        // alone.
        takeEvents();
        pump();
        EXPECT_EQ(aircraft.state, AircraftState::inSim);
        EXPECT_EQ(takeEvents(), c.expected);
    }
}

TEST_F(InboxTest, TaxiingAircraftComesIntoServiceWhereItsReplayIsNow)
{
    // Its front report fell due 4 s before the object is in service and the
    // next is due 1 s after: it starts four fifths of the way between them.
    const std::int32_t savedTick = tickCount.load();
    const std::int32_t now = 500000;
    tickCount.store(now);
    LiveAircraft& aircraft = addLive(40090, "KLM90", 0, AircraftState::createRequested, false);
    PositionRecord& front = aircraft.stream.front();
    front.lat = 52.30;
    front.lon = 4.75;
    front.groundSpeed = 16.0;
    // Ticks are hundredths of a second: 400 of them are the 4 s, and the 100 ahead are the 1 s.
    front.dueTick = now - 400;
    PositionRecord next = front;
    next.lat = 52.301;
    next.lon = 4.752;
    next.dueTick = now + 100;
    aircraft.stream.push_back(next);
    aircraft.position = front.latLon();
    post({241, 40090, 0, Kind::liveCreated, 0.0, 0.0});
    pump(201);
    const LiveAircraft& shown = liveAircraft.back();
    // Put back before the ASSERTs, which would leave the test early and keep the changed clock for
    // the tests that follow.
    tickCount.store(savedTick);
    ASSERT_EQ(shown.state, AircraftState::inSim);
    ASSERT_EQ(shown.stream.size(), 2u);
    // 400 of the 500 ticks between the reports have passed, a share of 0.8: 52.300 + 0.8 * 0.001 =
    // 52.3008, and 4.750 + 0.8 * 0.002 = 4.7516.
    EXPECT_NEAR(shown.position.lat, 52.3008, 1e-9);
    EXPECT_NEAR(shown.position.lon, 4.7516, 1e-9);
    // The front report is moved to the interpolated start and made due now, so the rest of the way
    // takes the second that is left.
    EXPECT_EQ(shown.stream.front().dueTick, now);
    EXPECT_EQ(shown.stream[1].dueTick, now + 100);
}

// The steps end with their aircraft.
struct EndCase {
    const char* name;
    // Ends the aircraft or its object when ten steps are done, well before service.
    std::function<void()> atStep10;
    bool objectRemovalQueued; // the object itself is taken out
};

TEST_F(InboxTest, StepsEndWithTheirAircraft)
{
    const std::vector<EndCase> cases = {
        {"object removed by the simulator",
         [] { AITablesTest::post({250, 0, 0, Kind::objectRemoved, 0.0, 0.0}); }, false},
        {"aircraft removed by the program", [] { gf_removeAIAircraft(*liveWith(40090)); }, true},
        {"aircraft deleted from the table", [] { liveAircraft.clear(); }, true},
        {"aircraft created again under another object",
         [] {
             // The removal keeps this record but sets its object id back to 0, so the entry for
             // object 250 no longer belongs to it.
             liveWith(40090)->state = AircraftState::recreate;
             AITablesTest::post({250, 0, 0, Kind::objectRemoved, 0.0, 0.0});
         },
         false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearTables();
        addLive(40090, "KLM90", 0, AircraftState::createRequested);
        post({250, 40090, 0, Kind::liveCreated, 0.0, 4000.0});
        pump(10);
        takeEvents();
        c.atStep10();
        // Far more pumps than the 191 that were left, so an entry that lived on would have reached
        // service.
        pump(300);
        EXPECT_TRUE(postCreateEntries().empty());
        EXPECT_TRUE(takeEvents().empty()) << "no further steps";
        // Some cases leave the record in its table, so it may still be found; it must then not
        // have entered service.
        if (const LiveAircraft* a = liveWith(40090)) {
            EXPECT_NE(a->state, AircraftState::inSim);
        }
        // The object has to be queued when the program gave it up, even if the record is simply
        // gone. It must not be queued when the simulator has already removed it.
        EXPECT_EQ(removalQueue == std::deque<std::uint32_t>{250}, c.objectRemovalQueued);
    }
}

TEST_F(InboxTest, AircraftRemovedWhileItsCreationWasUnderWayGoesWhenCreated)
{
    // Its request had already gone to the simulator: removed before the
    // object was known, it is marked and taken out as soon as it appears.
    addLive(40095, "KLM95", 0, AircraftState::createRequested);
    // With object id 0 there is nothing to queue for removal yet, so the aircraft is marked
    // instead.
    gf_removeAIAircraft(liveAircraft[0]);
    ASSERT_TRUE(liveAircraft[0].removeAfterCreate);
    ASSERT_TRUE(removalQueue.empty());
    post({260, 40095, 0, Kind::liveCreated, 0.0, 4000.0});
    pump();
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{260}));
    EXPECT_TRUE(postCreateEntries().empty());
    EXPECT_TRUE(takeEvents().empty());
    // Queuing the removal does not delete the record; that happens when the simulator confirms it.
    post({260, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    pump();
    EXPECT_TRUE(liveAircraft.empty());
}

TEST_F(InboxTest, RemoveAfterCreateSetDuringTheStepsRemovesAtTheNextStep)
{
    addLive(40096, "KLM96", 0, AircraftState::createRequested);
    post({261, 40096, 0, Kind::liveCreated, 0.0, 4000.0});
    pump(20);
    liveAircraft[0].removeAfterCreate = true; // the end of the run found no queued request
    // The mark is read at each step and not just at creation: step 21 queues the object and ends
    // the entry.
    pump();
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{261}));
    EXPECT_EQ(liveAircraft[0].state, AircraftState::removing);
    EXPECT_TRUE(postCreateEntries().empty());
}

// --- post-create steps of a static object ---------------------------------------------

TEST_F(InboxTest, StaticObjectIsParkedAfter200Steps)
{
    addStand("G12", 3);
    addStatic(5, "XYZ5*", 0, AircraftState::createRequested, 3);
    addStatic(6, "XYZ6*", 0, AircraftState::createRequested);
    // The message is for id 6, the second row, so that the untouched first row shows that the id
    // is used and not the position.
    post({270, 6, 0, Kind::staticCreated, 0.0, 0.0});
    pump(200);
    EXPECT_EQ(staticAircraft[1].state, AircraftState::createRequested);
    // Unlike a live aircraft, a static one gets its object id only at step 201.
    EXPECT_EQ(staticAircraft[1].objectId, 0u);
    pump();
    EXPECT_EQ(staticAircraft[1].state, AircraftState::inSim);
    EXPECT_EQ(staticAircraft[1].objectId, 270u);
    EXPECT_EQ(staticAircraft[0].objectId, 0u);
    EXPECT_TRUE(postCreateEntries().empty());
    const Events events = takeEvents();
    ASSERT_EQ(events.size(), 10u) << "the parked set-up";
    EXPECT_EQ(events[2], (ClientEventCommand{270, EVT_ENGINE_AUTO_SHUTDOWN, 0}));
    // Stand number 0 has its own text in the log line, as no stand can be looked up for it.
    EXPECT_NE(takeLog().find("sid==0? : XYZ6*    parked "), std::string::npos);

    // A second object runs through the same steps with LOG off; the line from the first was
    // emptied out by takeLog above.
    post({271, 5, 0, Kind::staticCreated, 0.0, 0.0});
    LOG.value = false;
    pump(201);
    EXPECT_EQ(staticAircraft[0].objectId, 271u);
    EXPECT_EQ(takeLog().find("parked"), std::string::npos) << "logged only with LOG on";
}

TEST_F(InboxTest, StaticStandTextInTheParkedLine)
{
    addStand("G12", 3);
    addStatic(5, "XYZ5*", 0, AircraftState::createRequested, 3);
    // Stand 9 is not in the list, which gives the text "unknown". Stand names are padded to eight
    // characters, so "G12" is followed by five spaces.
    addStatic(6, "XYZ6*", 0, AircraftState::createRequested, 9);
    post({270, 5, 0, Kind::staticCreated, 0.0, 0.0});
    // Two entries are under way at once, and each moves on by one step per pump, so both finish
    // after 201.
    post({271, 6, 0, Kind::staticCreated, 0.0, 0.0});
    pump(201);
    const std::string log = takeLog();
    EXPECT_NE(log.find("G12     : XYZ5*    parked "), std::string::npos);
    EXPECT_NE(log.find("unknown : XYZ6*    parked "), std::string::npos);
}

TEST_F(InboxTest, StaticMarkedForRemovalGoesAsSoonAsItIsCreated)
{
    addStatic(5, "XYZ5*", 0, AircraftState::createRequested);
    gf_removeAIAircraft(staticAircraft[0]);
    ASSERT_TRUE(staticAircraft[0].removeAfterCreate);
    post({280, 5, 0, Kind::staticCreated, 0.0, 0.0});
    // The first step already sees the mark, so no set-up event is sent.
    pump();
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{280}));
    EXPECT_TRUE(postCreateEntries().empty());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(InboxTest, StaticObjectRemovedDuringItsStepsLeavesWithItsAircraft)
{
    addStatic(5, "XYZ5*", 0, AircraftState::createRequested);
    addStatic(6, "XYZ6*", 0, AircraftState::createRequested);
    post({281, 5, 0, Kind::staticCreated, 0.0, 0.0});
    // At step 30 the static aircraft does not hold its object id yet, so the removal has to find
    // it through the entry.
    pump(30);
    post({281, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    pump(300);
    EXPECT_EQ(staticIds(), (std::vector<std::uint32_t>{6}));
    EXPECT_TRUE(postCreateEntries().empty());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(InboxTest, StaticObjectWithoutItsAircraftIsRemovedAfterTheSteps)
{
    // No static aircraft has id 55. A live object without its aircraft is queued at once, whereas
    // a static one is noticed only when step 201 looks for the aircraft.
    post({282, 55, 0, Kind::staticCreated, 0.0, 0.0});
    pump(200);
    EXPECT_EQ(postCreateEntries().size(), 1u);
    pump();
    EXPECT_TRUE(postCreateEntries().empty());
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{282}));
}

// --- the flight plan of a removed object ----------------------------------------------

TEST_F(InboxTest, RemovedObjectTakesItsFlightPlanAlong)
{
    LiveAircraft& kept = addLive(40101, "KLM101", 290);
    LiveAircraft& attached = addLive(40102, "KLM102", 291);
    // The flag decides whether the plan file is deleted; both files exist, so the file alone is
    // not enough.
    attached.flightPlanAttached = 1;
    kept.flightPlanAttached = 0;
    // A plan is named after the object id, not after the hexid or the callsign.
    for (const char* name : {"290.pln", "291.pln"})
        ASSERT_TRUE(gf_writeText("plan", flightPlanFolder / name));
    post({291, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    post({290, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    pump();
    EXPECT_TRUE(liveAircraft.empty());
    EXPECT_FALSE(std::filesystem::exists(flightPlanFolder / "291.pln"));
    EXPECT_TRUE(std::filesystem::exists(flightPlanFolder / "290.pln")) << "never attached";
}

TEST_F(InboxTest, FlightPlanThatCannotBeDeletedIsLoggedAndThePumpGoesOn)
{
    addLive(40103, "KLM103", 292).flightPlanAttached = 1;
    addLive(40104, "KLM104", 293);
    // A folder with content in the plan's place cannot be deleted as a file.
    std::filesystem::create_directories(flightPlanFolder / "292.pln" / "inside");
    // The first message is the one that fails, so the second shows that the failure does not end
    // the pump.
    post({292, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    post({293, 0, 0, Kind::objectRemoved, 0.0, 0.0});
    EXPECT_NO_THROW(pump());
    EXPECT_TRUE(liveAircraft.empty()) << "both messages handled";
    EXPECT_NE(takeLog().find("292.pln"), std::string::npos);
}

// --- parked times -------------------------------------------------------------------

TEST_F(InboxTest, ParkedTimesLongestFirst)
{
    const std::int64_t now = gf_pcClock100ns();
    // The clock counts in units of 100 ns, so one second is 10000000.
    EXPECT_EQ(now, fixedNow * 10000000);
    // Object ids are made from the hexid, 40001 giving 11, so they differ from each other and stay
    // above the refused 2.
    auto park = [&](std::uint32_t hexid, std::int64_t secondsAgo, AircraftState state, FlightPhase phase) {
        LiveAircraft& a = addLive(hexid, "P" + std::to_string(hexid), hexid - 40000 + 10, state, false);
        a.phase = phase;
        a.stoppedSince = now - secondsAgo * 10000000 - 5000000; // and half a second
    };
    park(40001, 60, AircraftState::inSim, FlightPhase::parked);
    park(40002, 600, AircraftState::inSim, FlightPhase::parked);
    park(40003, 6000, AircraftState::inSim, FlightPhase::taxi);
    // Stopped as long as the taxiing one, longer than the rest, but on its way out; neither of the
    // two may be listed.
    park(40004, 6000, AircraftState::removing, FlightPhase::parked);
    park(40005, 3, AircraftState::inSim, FlightPhase::parked);
    // The list already holds an entry of 100 s, which must be kept and sorted in with the new
    // ones: 600, 100, 60, 3.
    std::vector<ParkedTime> times{{1, 100}};
    lf_collectParkedTimes(times);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0].hexid, 40002u);
    // 600.5 s are cut to 600, not rounded up.
    EXPECT_EQ(times[0].seconds, 600);
    EXPECT_EQ(times[1].hexid, 1u);
    EXPECT_EQ(times[2].hexid, 40001u);
    EXPECT_EQ(times[2].seconds, 60) << "whole seconds";
    EXPECT_EQ(times[3].hexid, 40005u);
}

} // namespace
} // namespace twk::testing
