// The commands of AI aircraft (throttle and flaps tables, gear, spoilers, the
// parked set-up), their guard against objects that are not the program's,
// and the removal of aircraft, created or not.
#include "aitables_fixture.h"

#include "foundation/random.h"

#include <random>
#include <stdexcept>

namespace twk::testing {
namespace {

using Events = std::vector<ClientEventCommand>;

// Checks what the commands and the removal of aircraft leave behind in the shared queues and
// tables. The command tests give an AIAircraft an object id, call its setters and compare the
// whole list that takeEvents hands over, so order and number count as much as the data. The
// removal tests fill the aircraft tables, the stands and the request queues, call
// gf_removeAIAircraft or a callsign function, and then look where the object id, the request and
// the table entry ended up. Queues, tables and parameters are shared state, so loops set or drain
// what the next pass depends on.
class CommandsTest : public AITablesTest {};

// --- throttle and flaps tables ----------------------------------------------------

struct IndexStep {
    std::int32_t index;
    std::vector<std::uint32_t> sent; // data of the commands sent, none or one
};

// Runs the steps through one command of a fresh aircraft (object 300) and
// checks what each step queued.
void expectSteps(void (AIAircraft::*command)(std::int32_t), std::uint32_t eventId,
                 const std::vector<IndexStep>& steps)
{
    // One aircraft serves the whole run because it carries the index of the last command from step
    // to step. With a new one per step the suppressed repeats would not show.
    AIAircraft aircraft;
    aircraft.objectId = 300;
    for (const IndexStep& step : steps) {
        SCOPED_TRACE(step.index);
        (aircraft.*command)(step.index);
        Events expected;
        for (std::uint32_t data : step.sent)
            expected.push_back({300, eventId, data});
        // Taking the events after each step keeps a command from being counted again in the next
        // one. An empty expected list is a real check too: the step must have queued nothing.
        EXPECT_EQ(AITablesTest::takeEvents(), expected);
    }
}

TEST_F(CommandsTest, ThrottleRemembersItsIndex)
{
    // The remembered index decides, not the data. It goes 5, 0, 0, 5, 0 in the first steps: the
    // step to 5 is silent but is still stored, which is why the 0 after it counts as a change.
    expectSteps(&AIAircraft::setThrottle, EVT_THROTTLE_SET,
                {
                    {0, {0}}, // a new aircraft's first command is sent (the index was 5)
                    {0, {}},  // the same index again costs nothing
                    {5, {}},  // "not set" sends nothing ...
                    {0, {0}}, // ... but makes the next 0 send again
                    {1, {4914}}, {2, {8191}}, {3, {11468}}, {4, {16383}}, {4, {}},
                });
}

TEST_F(CommandsTest, FlapsRememberTheirIndex)
{
    // Index 0 and index 4 both carry data 0, yet going from 0 to 4 sends again because the indexes
    // differ. Unlike the throttle's 5, the flaps' starting index is a real table entry that sends.
    expectSteps(&AIAircraft::setFlaps, EVT_FLAPS_SET,
                {
                    {0, {0}}, // the first command after creation is sent (the index was 4)
                    {0, {}},
                    {4, {0}}, // index 4 is flaps up too, sent again
                    {1, {3072}}, {2, {10240}}, {3, {16383}}, {3, {}}, {0, {0}},
                });
}

TEST_F(CommandsTest, IndexOutsideTheTablesThrowsBeforeAnythingIsQueued)
{
    AIAircraft aircraft;
    aircraft.objectId = 300;
    // 5 is still a valid throttle index, so 6 is the first one too high; for the flaps 4 is valid
    // and 5 is the first too high.
    EXPECT_THROW(aircraft.setThrottle(6), std::out_of_range);
    EXPECT_THROW(aircraft.setThrottle(-1), std::out_of_range);
    EXPECT_THROW(aircraft.setFlaps(5), std::out_of_range);
    EXPECT_THROW(aircraft.setFlaps(-1), std::out_of_range);
    EXPECT_TRUE(takeEvents().empty());
    // The starting indexes must survive the exceptions. If a bad index were stored before the
    // check, later commands would be compared with a value that was never sent.
    EXPECT_EQ(aircraft.throttleIndex, 5);
    EXPECT_EQ(aircraft.flapsIndex, 4);
}

TEST_F(CommandsTest, GearAndSpoilersSendOnEveryCall)
{
    AIAircraft aircraft;
    aircraft.objectId = 301;
    // Gear and spoilers have no remembered state: the second identical call must give a second
    // event, where throttle and flaps would stay silent.
    aircraft.setGear(true);
    aircraft.setGear(true);
    aircraft.setGear(false);
    aircraft.setSpoilers(true);
    aircraft.setSpoilers(true);
    aircraft.setSpoilers(false);
    const Events expected{
        {301, EVT_GEAR_SET, 1},         {301, EVT_GEAR_SET, 1},         {301, EVT_GEAR_SET, 0},
        {301, EVT_SPOILERS_SET, 16383}, {301, EVT_SPOILERS_SET, 16383}, {301, EVT_SPOILERS_SET, 0},
    };
    EXPECT_EQ(takeEvents(), expected);
}

TEST_F(CommandsTest, RotorcraftGetsOnlyThrottleCommands)
{
    AIAircraft aircraft;
    aircraft.objectId = 302;
    aircraft.category = AircraftCategory::Rotorcraft;
    aircraft.setFlaps(1);
    aircraft.setGear(true);
    aircraft.setSpoilers(true);
    // The throttle comes last to show that object 302 is accepted, so the silence of the three
    // calls before it is due to the category.
    aircraft.setThrottle(4);
    EXPECT_EQ(takeEvents(), (Events{{302, EVT_THROTTLE_SET, 16383}}));
    // A flaps command skipped for the category is not remembered as sent; the index keeps its
    // starting value.
    EXPECT_EQ(aircraft.flapsIndex, 4);
}

// --- objects that are not the program's ------------------------------------------

struct GuardCase {
    const char* name;
    std::uint32_t user;     // userObjectId
    std::uint32_t objectId; // the aircraft's
    bool sent;
};

TEST_F(CommandsTest, OnlyObjectsAboveTheUsersGetCommands)
{
    // An object id has to be above 2 and above the user's id. With user id 1 the lowest id served
    // is 3, because 2 is refused as well; with user id 7 it is 8.
    const std::vector<GuardCase> cases = {
        {"not created yet", 1, 0, false},
        {"the user's own id", 1, 1, false},
        {"2 while the user's id is not known", 1, 2, false},
        {"below a known user id", 7, 5, false},
        {"equal to the user id", 7, 7, false},
        {"first AI object", 1, 3, true},
        {"above a known user id", 7, 8, true},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        userObjectId = c.user;
        AIAircraft aircraft;
        aircraft.objectId = c.objectId;
        aircraft.setThrottle(1);
        aircraft.setFlaps(2);
        aircraft.setGear(true);
        aircraft.setSpoilers(true);
        // The parked set-up is called along with the four setters, so one pass shows whether any
        // of the five gets round the guard.
        aircraft.setParkedCommands();
        const Events events = takeEvents();
        // Whether something was sent is enough here; the exact commands are compared in the other
        // tests.
        EXPECT_EQ(events.empty(), !c.sent);
        if (!c.sent) {
            // Nothing was sent, so nothing counts as sent: once the object is
            // the program's the same command goes out.
            EXPECT_EQ(aircraft.throttleIndex, 5);
            EXPECT_EQ(aircraft.flapsIndex, 4);
            // Ten above the user's id gives 11 or 17, which passes both limits. The index 1 that
            // was refused before must now be sent, not taken for a repeat.
            aircraft.objectId = c.user + 10;
            aircraft.setThrottle(1);
            EXPECT_EQ(takeEvents(), (Events{{c.user + 10, EVT_THROTTLE_SET, 4914}}));
        }
    }
}

// --- the parked set-up -------------------------------------------------------------

struct ParkedCase {
    const char* name;
    bool navWhileParked;
    bool cargoStand;
    std::uint32_t nav;
    std::uint32_t cabin;
};

TEST_F(CommandsTest, ParkedSetUpInItsOrder)
{
    const std::vector<ParkedCase> cases = {
        {"passenger stand", false, false, 0, 1},
        {"nav lights while parked", true, false, 1, 1},
        {"cargo stand: dark cabin", false, true, 0, 0},
    };
    for (const ParkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every pass, since the parameter outlives the case: the true of the second case
        // would otherwise light the nav lights of the third.
        NAV_LIGHTS_WHILE_PARKED.value = c.navWhileParked;
        // A new aircraft per case, so that no throttle or flaps index remembered from the case
        // before can hold back the first two commands.
        AIAircraft aircraft;
        aircraft.objectId = 310;
        aircraft.standCargo = c.cargoStand;
        aircraft.setParkedCommands();
        // The order is part of the check. The cabin lights close the list, which the random cabin
        // test below relies on when it looks at the last event.
        const Events expected{
            {310, EVT_THROTTLE_SET, 0},        {310, EVT_FLAPS_SET, 0},
            {310, EVT_ENGINE_AUTO_SHUTDOWN, 0}, {310, EVT_NAV_LIGHTS_SET, c.nav},
            {310, EVT_BEACON_LIGHTS_SET, 0},   {310, EVT_LANDING_LIGHTS_SET, 0},
            {310, EVT_TAXI_LIGHTS_SET, 0},     {310, EVT_STROBES_SET, 0},
            {310, EVT_LOGO_LIGHTS_SET, 1},     {310, EVT_CABIN_LIGHTS_SET, c.cabin},
        };
        EXPECT_EQ(takeEvents(), expected);
    }
}

TEST_F(CommandsTest, RandomCabinLightIsOnNineTimesInTen)
{
    RANDOM.value = true;
    // Seeds whose first draw ends in 9 (cabin dark) and in 0..8 (cabin lit).
    auto firstDigit = [](std::uint32_t seed) { return std::mt19937(seed)() % 10; };
    std::uint32_t dark = 1;
    while (firstDigit(dark) != 9)
        ++dark;
    std::uint32_t lit = 1;
    while (firstDigit(lit) == 9)
        ++lit;
    for (const auto& [seed, cabin] : {std::pair{dark, 0u}, std::pair{lit, 1u}}) {
        SCOPED_TRACE(seed);
        // Seeded right before the set-up, because a draw in between would shift the sequence and
        // the chosen seed would no longer decide the cabin light.
        gf_seedRandom(seed);
        AIAircraft aircraft;
        aircraft.objectId = 311;
        aircraft.setParkedCommands();
        const Events events = takeEvents();
        // Stops the test here when nothing was queued, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (ClientEventCommand{311, EVT_CABIN_LIGHTS_SET, cabin}));
    }
}

// --- removal of created aircraft ------------------------------------------------------

TEST_F(CommandsTest, RemovalFreesTheStandAndQueuesTheObject)
{
    addStand("A1", 1, true);
    addStand("B7", 7, true);
    // A second stand with number 7 shows that the search by number frees the first match and
    // leaves the later one occupied.
    addStand("B7-dup", 7, true);
    LiveAircraft& aircraft = addLive(40001, "KLM1", 120);
    aircraft.standNumber = 7;
    // An id that is already waiting shows that the new one is appended behind it.
    removalQueue.push_back(99);
    gf_removeAIAircraft(aircraft);
    EXPECT_EQ(aircraft.state, AircraftState::removing);
    EXPECT_FALSE(standList[1].occupied) << "the first stand with the number";
    EXPECT_TRUE(standList[2].occupied);
    EXPECT_TRUE(standList[0].occupied);
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{99, 120}));
    EXPECT_EQ(liveAircraft.size(), 1u) << "it stays until the simulator reports it gone";
    // An aircraft already removing is queued again.
    gf_removeAIAircraft(aircraft);
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{99, 120, 120}));
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(CommandsTest, RemovalClearsTheLookUpLineThatShowsTheObject)
{
    // This reference is used after the second addLive, so the table has to keep its entries in
    // place while it grows.
    LiveAircraft& shown = addLive(40001, "KLM1", 120);
    LiveAircraft& other = addLive(40002, "KLM2", 121);
    callsignLookupObjectId = 120;
    mainWindow.callsignLookupText = "KLM1 = 120";
    CALLSIGN_2_OBJECTID.value = std::string("KLM1");

    gf_removeAIAircraft(other);
    EXPECT_EQ(callsignLookupObjectId, 120u);
    EXPECT_EQ(mainWindow.callsignLookupText.get(), "KLM1 = 120");

    // The shown object id, the text line and the typed callsign belong together and are cleared
    // together, once the removed aircraft is the one shown.
    gf_removeAIAircraft(shown);
    EXPECT_EQ(callsignLookupObjectId, 0u);
    EXPECT_TRUE(mainWindow.callsignLookupText.empty());
    EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "");
}

TEST_F(CommandsTest, AircraftNeverCreatedLeavesTheLookUpBoxAlone)
{
    // No object shown (0) and a callsign typed: removing an aircraft without
    // an object must not take the user's text.
    CALLSIGN_2_OBJECTID.value = std::string("KLM9");
    // Both the shown id and this aircraft's object id are 0, so comparing the two alone would call
    // it a match.
    LiveAircraft& waiting = addLive(40009, "KLM9", 0, AircraftState::newAircraft);
    gf_removeAIAircraft(waiting);
    EXPECT_EQ(CALLSIGN_2_OBJECTID.value.get(), "KLM9");
}

// --- removal before the creation is confirmed -------------------------------------------

TEST_F(CommandsTest, UnconfirmedLiveCreationIsCancelledWhereverItWaits)
{
    struct Case {
        const char* name;
        AircraftState state;
        bool activated;       // on activationList
        bool queued;          // in liveCreateQueue
        bool handedOver;      // in the simulator link's createCommands
        bool deleted;         // leaves the table with the tick's pass
        // Set when the request can no longer be called back; the removal then has to wait for the
        // confirmation. In these cases exactly one of deleted and removeAfterCreate is true.
        bool removeAfterCreate;
    };
    // The first four cases follow a request on its way: activationList, liveCreateQueue,
    // createCommands, then the simulator. Up to createCommands it can still be withdrawn.
    const std::vector<Case> cases = {
        {"waiting for its request", AircraftState::createRequested, true, false, false, true, false},
        {"request queued", AircraftState::createRequested, false, true, false, true, false},
        {"request not sent by the frame yet", AircraftState::createRequested, false, false, true, true, false},
        {"request sent to the simulator", AircraftState::createRequested, false, false, false, false, true},
        {"never activated", AircraftState::newAircraft, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTables();
        takeLog();
        addStand("C3", 3, true);
        // A bystander with entries in the same lists; the checks below see to it that removing
        // KLM101 leaves these alone.
        addLive(40100, "OTHER1", 0, AircraftState::createRequested);
        LiveAircraft& aircraft = addLive(40101, "KLM101", 0, c.state);
        aircraft.standNumber = 3;
        activationList = {40100};
        liveCreateQueue.push_back(request(40100, "OTHER1"));
        if (c.activated)
            activationList.push_back(40101);
        if (c.queued)
            liveCreateQueue.push_back(request(40101, "KLM101"));
        if (c.handedOver) {
            // createCommands is guarded by this mutex. The lock ends with the block, before the
            // removal, which has to get at the same list.
            std::lock_guard lock(simCommandMutex);
            createCommands.push_back(request(40101, "KLM101"));
        }

        gf_removeAIAircraft(aircraft);

        EXPECT_NE(takeLog().find("removing act " + aircraft.summaryText() + " with objectId=0 ?"),
                  std::string::npos);
        // There is no object id yet, so nothing may be queued for removal; a 0 in this queue would
        // name no object.
        EXPECT_TRUE(removalQueue.empty());
        EXPECT_EQ(aircraft.state, AircraftState::removing);
        EXPECT_FALSE(standList[0].occupied);
        EXPECT_EQ(activationList, (std::vector<std::uint32_t>{40100}));
        ASSERT_EQ(liveCreateQueue.size(), 1u);
        EXPECT_EQ(liveCreateQueue.front().id, 40100u);
        {
            std::lock_guard lock(simCommandMutex);
            EXPECT_TRUE(createCommands.empty());
        }
        EXPECT_EQ(aircraft.deleteFlag != 0, c.deleted);
        EXPECT_EQ(aircraft.removeAfterCreate, c.removeAfterCreate);
        EXPECT_EQ(liveAircraft[0].deleteFlag, 0);
    }
}

TEST_F(CommandsTest, UnconfirmedStaticCreationIsCancelledOrMarked)
{
    addStand("S1", 1, true);
    addStand("S2", 2, true);
    addStatic(11, "ABC1*", 0, AircraftState::createRequested, 1);
    addStatic(12, "ABC2*", 0, AircraftState::createRequested, 2);
    addStatic(13, "ABC3*", 400, AircraftState::inSim);
    // Only aircraft 11 still has a request here. Aircraft 12 is in the same state without one,
    // which is how a request already with the simulator looks.
    staticCreateQueue.push_back(request(11, "ABC1*"));

    // Still queued: the request and the table entry go (the last entry
    // takes its place).
    gf_removeAIAircraft(staticAircraft[0]);
    EXPECT_TRUE(staticCreateQueue.empty());
    ASSERT_EQ(staticAircraft.size(), 2u);
    // Aircraft 13 moved from index 2 to index 0 and 12 kept index 1. An index or reference taken
    // before the removal may now mean another aircraft.
    EXPECT_EQ(staticAircraft[0].hexid, 13u);
    EXPECT_EQ(staticAircraft[1].hexid, 12u);
    EXPECT_FALSE(standList[0].occupied);

    // Already with the simulator: it stays, removing, to be removed once
    // its creation is confirmed; its stand is free and nothing is queued.
    gf_removeAIAircraft(staticAircraft[1]);
    EXPECT_EQ(staticAircraft.size(), 2u);
    EXPECT_EQ(staticAircraft[1].state, AircraftState::removing);
    EXPECT_TRUE(staticAircraft[1].removeAfterCreate);
    EXPECT_FALSE(standList[1].occupied);
    EXPECT_TRUE(removalQueue.empty());
    EXPECT_NE(takeLog().find("with objectId=0 ?"), std::string::npos);
}

// --- queued static creations -------------------------------------------------------------

TEST_F(CommandsTest, DropQueuedStaticCreateTakesEveryRequestOfTheCallsign)
{
    addStatic(1, "DUP*", 0, AircraftState::createRequested);
    addStatic(2, "KEEP*", 0, AircraftState::createRequested);
    addStatic(3, "DUP*", 0, AircraftState::createRequested);
    addStatic(4, "LAST*", 0, AircraftState::createRequested);
    staticCreateQueue = {request(1, "DUP*"), request(2, "KEEP*"), request(3, "DUP*"), request(4, "LAST*")};

    EXPECT_FALSE(lf_dropQueuedStaticCreate("NONE*"));
    EXPECT_EQ(staticCreateQueue.size(), 4u);
    EXPECT_EQ(staticAircraft.size(), 4u);

    // Both requests of the callsign go in one call, and so do their table entries.
    EXPECT_TRUE(lf_dropQueuedStaticCreate("DUP*"));
    ASSERT_EQ(staticCreateQueue.size(), 2u);
    EXPECT_EQ(staticCreateQueue[0].callsign, "KEEP*");
    EXPECT_EQ(staticCreateQueue[1].callsign, "LAST*");
    std::vector<std::uint32_t> ids;
    for (const AIAircraft& aircraft : staticAircraft)
        ids.push_back(aircraft.hexid);
    // The table goes from 1, 2, 3, 4 to 4, 2, 3 when the last entry fills the first gap, and then
    // to 4, 2. The queue, in contrast, keeps its order.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 2}));
}

TEST_F(CommandsTest, BlockedCallsignRemovesTheFirstExactMatchInTheSimulator)
{
    // Passed over although the callsign fits, because its object is not in the simulator yet;
    // KLM123 is passed over because the match must be exact.
    addLive(40001, "KLM12", 130, AircraftState::createRequested);
    addLive(40002, "KLM123", 131);
    addLive(40003, "KLM12", 132);
    addLive(40004, "KLM12", 133);
    gf_removeBlockedCallsign("KLM12");
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{132}));
    EXPECT_EQ(liveAircraft[3].state, AircraftState::inSim);
    // An empty callsign must remove nothing, so the queue keeps its single entry.
    gf_removeBlockedCallsign("");
    EXPECT_EQ(removalQueue.size(), 1u);
}

} // namespace
} // namespace twk::testing
