// The traffic manager's tick: the order and pacing of its slots, the records
// and activations it takes per tick, the positions it hands to the simulator
// link, the end-of-run walks and a lost RealTraffic link.
#include "traffic/manager_fixture.h"

#include "foundation/messageline.h"
#include "foundation/runstate.h"
#include "foundation/status.h"
#include "traffic/readers.h"

#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "support/testing.h"

namespace twk {
namespace {

using test::ManagerTest;

// What the tick handed on, in its order.
std::vector<std::string> handedOn;

// The recorders stand in for the tick's outgoing calls and append one text each to the shared
// list. One list for every kind of call lets a test compare the order across kinds, not just the
// count of each.
void lf_recordRemove(std::uint32_t objectId)
{
    handedOn.push_back("remove " + std::to_string(objectId));
}
void lf_recordCreate(const CreateRequest& request)
{
    handedOn.push_back("create " + std::to_string(request.id));
}
void lf_recordInject()
{
    handedOn.push_back("inject");
}
void lf_recordByType()
{
    handedOn.push_back("by type");
}
void lf_recordUserPosition()
{
    handedOn.push_back("user position");
}
// Besides leaving its text, this recorder has to return a value, so it gives a plausible place
// that the tick can go on with.
UserAircraftData lf_recordUserData()
{
    handedOn.push_back("user data");
    UserAircraftData user;
    user.latitude = 52.3;
    user.longitude = 4.76;
    return user;
}

// Ids above 10000 get a plain callsign and the others a trailing asterisk: 70001 becomes KLM70001
// and 12 becomes KLM12*. The tests put the first kind in the live queue and the second in the
// static one.
CreateRequest request(std::uint32_t id)
{
    CreateRequest r;
    r.id = id;
    r.callsign = id > 10000 ? "KLM" + std::to_string(id) : "KLM" + std::to_string(id) + "*";
    return r;
}

// Replaces the outgoing calls of the tick with recorders, so that the tests run the real tick
// without a simulator and read from handedOn what it did.
class TickTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The list is a namespace variable and outlives a test, so entries of the test before
        // would otherwise count in this one.
        handedOn.clear();
        // The entries are assigned by position, so they must stay in the order of the members of
        // trafficTickCalls.
        trafficTickCalls = {&lf_recordRemove, &lf_recordCreate, &lf_recordInject,
                            &lf_recordByType,  &lf_recordUserPosition, &lf_recordUserData};
        // With the link disabled the by-type request is left out, which would hide that slot from
        // the tests that expect it.
        simConnectDisabled = false;
    }
    // The tick picks its slots from the counter as it stands on entry and raises it by one, so a
    // test can jump straight to the tick it needs.
    void tickAt(std::int32_t t)
    {
        tickCount = t;
        gf_trafficTick();
    }
};

// One row of the slot table: the tick number, the state of the link and the calls that must
// follow, in exactly this order.
struct SlotCase {
    std::int32_t t;
    bool linkDisabled;
    std::vector<std::string> expected;
};

TEST_F(TickTest, SlotsRunInTheirOrderOnTheirTicks)
{
    using V = std::vector<std::string>;
    // The rows fit removals on multiples of 10, creations on multiples of 50, by-type requests on
    // multiples of 20 and the two user calls on multiples of 100. Tick 100 therefore runs all of
    // them, tick 60 only the removal and the by-type request, and tick 99 nothing.
    const SlotCase cases[] = {
        {100, false, V{"remove 501", "create 70001", "by type", "user position", "user data"}},
        {50, false, V{"remove 501", "create 70001"}},
        {40, false, V{"remove 501", "by type"}},
        {20, true, V{"remove 501"}}, // no by-type request while the link is disabled
        {200, true, V{"remove 501", "create 70001", "user position", "user data"}},
        {30, false, V{"remove 501"}},
        {60, false, V{"remove 501", "by type"}},
        {7, false, V{}},
        {99, false, V{}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.t);
        // A tick consumes entries, so everything is filled again for each row. The static request
        // and the planned static are there to show that a live request takes the whole creation
        // slot: neither "create 12" nor "inject" is in an expected list.
        handedOn.clear();
        removalQueue = {501, 502};
        liveCreateQueue = {request(70001)};
        staticCreateQueue = {request(12)};
        plannedStatics.assign(1, PlannedStatic{});
        simConnectDisabled = c.linkDisabled;
        tickAt(c.t);
        EXPECT_EQ(handedOn, c.expected);
        EXPECT_EQ(tickCount.load(), c.t + 1);
        // Two ids are queued and a removal slot takes one. Each row that expects any call includes
        // a removal, so an empty list means that both ids are still queued.
        const std::size_t removalsLeft = c.expected.empty() ? 2u : 1u;
        EXPECT_EQ(removalQueue.size(), removalsLeft);
    }
}

// Runs 201 ticks in a row, with creation slots at 0, 50, 100, 150 and 200. The live requests use
// up 0 and 50. Slot 100 creates the static and then injects, and slots 150 and 200 only inject,
// which gives the three injects at the end.
TEST_F(TickTest, StaticCreationsOnlyInSlotsWithoutLiveRequests)
{
    liveCreateQueue = {request(70001), request(70002)};
    staticCreateQueue = {request(12)};
    plannedStatics.assign(1, PlannedStatic{});
    // These three calls are silenced because their slots also fall within the run and would mix
    // their texts with the creations under test.
    trafficTickCalls.requestAircraftInRange = [] {};
    trafficTickCalls.sendUserPosition = [] {};
    trafficTickCalls.requestUserAircraftData = [] { return UserAircraftData{}; };
    tickCount = 0;
    for (int i = 0; i <= 200; ++i)
        gf_trafficTick();
    using V = std::vector<std::string>;
    EXPECT_EQ(handedOn, (V{"create 70001", "create 70002", "create 12", "inject", "inject", "inject"}))
        << "one creation per 50 ticks, live first; the static plan goes on in slots without a live request";
}

// The limit of two records per tick spreads a burst over several ticks. Of three queued records,
// tick 1001 takes the first two and tick 1002 the last, and the aircraft stand in the table in the
// order of arrival.
TEST_F(TickTest, TwoRecordsPerTickTheThirdInTheNext)
{
    trafficTickCalls.requestAircraftInRange = [] {};
    {
        // The queue is filled under its mutex, and the scope ends before the tick so that the lock
        // is free when the tick takes its records.
        std::lock_guard lock(trafficMutex);
        for (std::uint32_t h = 4735001; h <= 4735003; ++h)
            trafficQueue.push_back(
                record(h, 1000.0, report(52.0, 4.0 + 0.01 * h, 4000, 250.0, 5000.0), "KLM" + std::to_string(h)));
    }
    tickAt(1001);
    EXPECT_EQ(liveAircraft.size(), 2u);
    {
        std::lock_guard lock(trafficMutex);
        EXPECT_EQ(trafficQueue.size(), 1u);
    }
    tickAt(1002);
    ASSERT_EQ(liveAircraft.size(), 3u);
    EXPECT_EQ(liveAircraft[0].hexid, 4735001u);
    EXPECT_EQ(liveAircraft[2].hexid, 4735003u);
    std::lock_guard lock(trafficMutex);
    EXPECT_TRUE(trafficQueue.empty());
}

// The activation list is worked from its back, one hexid per tick: 999 at tick 1003, 4735002 at
// 1004 and 4735001 at 1005. The requests themselves are appended, so the newest one is at the back
// of liveCreateQueue.
TEST_F(TickTest, TheAircraftActivatedLastIsRequestedFirst)
{
    // The reference points into liveAircraft, so all fields are set before the next addLive: a
    // vector that grows may move its elements and leave the reference dangling.
    LiveAircraft& first = test::ManagerTest::addLive(4735001, report(52.1, 4.1, 5000), "KLM1");
    first.state = AircraftState::createRequested;
    first.position = {52.1, 4.1};
    first.altitude = 3000.0;
    // The aircraft keeps its angles in radians and the request carries degrees. Half of pi must
    // come out as 90.
    first.heading = 1.5707963267948966;
    first.pitch = -0.1;
    first.bank = 0.05;
    first.liveryTitle = "KLM Embraer 190";
    LiveAircraft& second = test::ManagerTest::addLive(4735002, report(52.2, 4.2, 5000), "KLM2");
    second.state = AircraftState::createRequested;
    activationList = {4735001, 4735002, 999};
    tickAt(1003);
    EXPECT_TRUE(liveCreateQueue.empty()) << "a hexid without an aircraft is dropped";
    tickAt(1004);
    ASSERT_EQ(liveCreateQueue.size(), 1u);
    EXPECT_EQ(liveCreateQueue.front().id, 4735002u);
    tickAt(1005);
    ASSERT_EQ(liveCreateQueue.size(), 2u);
    const CreateRequest& r = liveCreateQueue.back();
    EXPECT_EQ(r.id, 4735001u);
    EXPECT_EQ(r.callsign, "KLM1");
    EXPECT_EQ(r.liveryTitle, "KLM Embraer 190");
    EXPECT_DOUBLE_EQ(r.position.Latitude, 52.1);
    EXPECT_DOUBLE_EQ(r.position.Longitude, 4.1);
    EXPECT_DOUBLE_EQ(r.position.Altitude, 3000.0);
    EXPECT_DOUBLE_EQ(r.position.Heading, 90.0);
    // The factor is 180 divided by pi, so a pitch of -0.1 becomes about -5.73 degrees and a bank
    // of 0.05 about 2.86. The sign is kept.
    EXPECT_DOUBLE_EQ(r.position.Pitch, -0.1 * 57.29577951308232);
    EXPECT_DOUBLE_EQ(r.position.Bank, 0.05 * 57.29577951308232);
    EXPECT_EQ(r.position.OnGround, 0u);
    EXPECT_EQ(r.position.Airspeed, 0u);
    EXPECT_TRUE(activationList.empty());
}

// Separates two kinds of bad value. An angle that is not finite is replaced by 0 and the aircraft
// is still created, while a position that is not a number leaves nowhere to create it, so the
// request is withheld and the aircraft goes.
TEST_F(TickTest, CreationRequestsCarryNoValueThatIsNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    LiveAircraft& bent = addLive(4735001, report(52.1, 4.1, 5000), "KLM1");
    bent.state = AircraftState::createRequested;
    bent.position = {52.1, 4.1};
    bent.heading = nan;
    bent.pitch = std::numeric_limits<double>::infinity();
    bent.bank = nan;
    LiveAircraft& lost = addLive(4735002, report(52.2, 4.2, 5000), "KLM2");
    lost.state = AircraftState::createRequested;
    lost.position = {nan, 4.2};
    // The back entry comes first, so tick 1003 meets the aircraft without a place and tick 1004
    // the one with the bad angles.
    activationList = {4735001, 4735002};
    tickAt(1003);
    EXPECT_TRUE(liveCreateQueue.empty()) << "no place to create it at";
    // The aircraft without a place is still in the table after the tick that refused it. It is
    // gone after the next one.
    EXPECT_EQ(liveAircraft.size(), 2u);
    tickAt(1004);
    ASSERT_EQ(liveCreateQueue.size(), 1u);
    const SIMCONNECT_DATA_INITPOSITION& p = liveCreateQueue.front().position;
    EXPECT_EQ(p.Heading, 0.0);
    EXPECT_EQ(p.Pitch, 0.0);
    EXPECT_EQ(p.Bank, 0.0);
    ASSERT_EQ(liveAircraft.size(), 1u) << "the aircraft without a place is dropped";
    EXPECT_EQ(liveAircraft[0].hexid, 4735001u);
}

TEST_F(TickTest, ByTypeRequestThatFailsCountsAsARequestError)
{
    // Puts the default calls back in place of the recorders, so the by-type request of tick 20 is
    // really attempted.
    gf_resetTrafficTickCalls();
    trafficTickCalls.sendUserPosition = [] {};
    requestErrorCount = 0;
    tickAt(20); // no simulator connection: the request fails
    EXPECT_EQ(requestErrorCount.load(), 1);
    // Tick 21 is no by-type slot, so the count must stay at 1. This shows that the error comes
    // from the request and not from each tick.
    tickAt(21);
    EXPECT_EQ(requestErrorCount.load(), 1);
    requestErrorCount = 0;
}

// --- the pass over the live aircraft and the positions -----------------------------

class PassTest : public ManagerTest {
protected:
    // Returns a copy taken under the mutex, so the checks can go on without the lock. The caller
    // must not hold simCommandMutex itself.
    std::vector<AIPositionData> sent()
    {
        std::lock_guard lock(simCommandMutex);
        return *positionSendBuffer;
    }
};

// Traces one aircraft from its table entry through the pass into the send buffer. The values must
// arrive unchanged, with the angles still in radians, unlike in a creation request.
TEST_F(PassTest, EveryAircraftInTheSimulatorSendsItsPosition)
{
    LiveAircraft& a = addInSim(4735001, 10, {52.3, 4.7});
    a.pitch = -0.02;
    a.bank = 0.1;
    a.heading = 2.0;
    a.altitude = 120.0;
    a.sentVerticalSpeed = 8.0;
    a.sentAirspeed = 140.0;
    addLive(4735002, report(52.0, 4.0, 999999)); // waiting: no position
    lf_advanceLiveAircraft();
    const std::vector<AIPositionData> positions = sent();
    ASSERT_EQ(positions.size(), 1u);
    const AIPositionData& p = positions[0];
    EXPECT_EQ(p.objectId, 10u);
    EXPECT_EQ(p.latitude, 52.3);
    EXPECT_EQ(p.longitude, 4.7);
    EXPECT_EQ(p.pitch, -0.02);
    EXPECT_EQ(p.bank, 0.1);
    EXPECT_EQ(p.heading, 2.0);
    EXPECT_EQ(p.altitude, 120.0);
    EXPECT_EQ(p.verticalSpeed, 8.0);
    EXPECT_EQ(p.trueAirspeed, 140.0);
    std::lock_guard lock(simCommandMutex);
    // The pass fills one buffer and then swaps it with the one that is sent. An empty fill buffer
    // beside a filled send buffer shows that the swap took place.
    EXPECT_TRUE(positionFillBuffer->empty()) << "the buffers were exchanged";
}

// One row of the guard table. The field airspeed is what the aircraft holds and sentAirspeed is
// what must go out, which counts only where sent is true.
struct PositionGuardCase {
    const char* name;
    std::uint32_t objectId;
    std::uint32_t userId;
    double latitude;
    double heading;
    double altitude;
    double airspeed;
    bool sent;
    double sentAirspeed;
};

TEST_F(PassTest, NoPositionForTheUsersObjectsOrOfValuesThatAreNotNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In these rows a position goes out only if the object id is greater than the user's id and
    // latitude, heading and altitude are finite: with user id 7, object 8 is sent but 7 and 5 are
    // not. A bad airspeed does not stop the position and goes out as 0.
    const PositionGuardCase cases[] = {
        {"plain", 10, 2, 52.3, 1.0, 100.0, 140.0, true, 140.0},
        {"object id 2", 2, 2, 52.3, 1.0, 100.0, 140.0, false, 0.0},
        {"object id 1 before the user is known", 1, 2, 52.3, 1.0, 100.0, 140.0, false, 0.0},
        {"the user's own id", 7, 7, 52.3, 1.0, 100.0, 140.0, false, 0.0},
        {"below the user's id", 5, 7, 52.3, 1.0, 100.0, 140.0, false, 0.0},
        {"above the user's id", 8, 7, 52.3, 1.0, 100.0, 140.0, true, 140.0},
        {"latitude NaN", 10, 2, nan, 1.0, 100.0, 140.0, false, 0.0},
        {"heading NaN", 10, 2, 52.3, nan, 100.0, 140.0, false, 0.0},
        {"altitude infinite", 10, 2, 52.3, 1.0, inf, 140.0, false, 0.0},
        {"airspeed NaN sent as 0", 10, 2, 52.3, 1.0, 100.0, nan, true, 0.0},
        {"airspeed infinite sent as 0", 10, 2, 52.3, 1.0, 100.0, -inf, true, 0.0},
    };
    for (const PositionGuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a table with just its own aircraft, since the number of positions is what
        // tells whether this one was sent.
        liveAircraft.clear();
        userObjectId = c.userId;
        LiveAircraft& a = addInSim(4735001, c.objectId, {c.latitude, 4.7});
        a.heading = c.heading;
        a.altitude = c.altitude;
        a.sentAirspeed = c.airspeed;
        lf_advanceLiveAircraft();
        const std::vector<AIPositionData> positions = sent();
        ASSERT_EQ(positions.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(positions[0].trueAirspeed, c.sentAirspeed);
            EXPECT_TRUE(std::isfinite(positions[0].verticalSpeed));
        }
    }
    // The user's id is shared with later tests, so it goes back to 2, the value that the rows use
    // while the user is not yet known.
    userObjectId = 2;
}

// Two of the five aircraft leave, one because its stream is empty and one because of its flag. The
// others must close up without changing places, so 1, 2, 3, 4, 5 becomes 1, 3, 5.
TEST_F(PassTest, DeletedAircraftLeaveAtTheEndOfTheSameTickInOrder)
{
    tickCount = 5000;
    addLive(1, report(52.0, 4.0, 999999), "A1"); // waiting, far from due
    LiveAircraft& empty = addLive(2, report(52.0, 4.0, 999999), "A2");
    empty.stream.clear(); // decided and deleted in this pass
    addInSim(3, 30, {52.0, 4.1}, "A3");
    LiveAircraft& flagged = addInSim(4, 40, {52.0, 4.2}, "A4");
    flagged.deleteFlag = 1;
    addLive(5, report(52.0, 4.0, 999999), "A5");
    lf_advanceLiveAircraft();
    ASSERT_EQ(liveAircraft.size(), 3u);
    EXPECT_EQ(liveAircraft[0].hexid, 1u);
    EXPECT_EQ(liveAircraft[1].hexid, 3u);
    EXPECT_EQ(liveAircraft[2].hexid, 5u);
}

// The limit itself does not wait: 50.0 gives false and 50.1 gives true. A rate that is not a
// number waits, although every ordering comparison with it is false, so a plain test for greater
// than 50 would fail the last row.
TEST(PositionSwapTest, WaitsForABusyFlushOnlyAboveFiftyFramesASecond)
{
    struct Case {
        float rate;
        bool waits;
    };
    for (const Case& c : {Case{0.0f, false}, Case{30.0f, false}, Case{50.0f, false}, Case{50.1f, true},
                          Case{120.0f, true}, Case{std::numeric_limits<float>::quiet_NaN(), true}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(lf_waitForPositionSwap(c.rate), c.waits);
    }
}

// At 50 frames the pass may not block on simCommandMutex. The helper thread holds that mutex until
// this thread sets release, which happens after the pass, so a pass that waited would hang the
// test.
TEST_F(PassTest, BusyFlushAtFiftyFramesDropsTheTicksPositions)
{
    addInSim(4735001, 10, {52.3, 4.7});
    frameRate = 50.0f;
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::thread flush([&] {
        // Held for the whole life of the thread. The wait below gives up only m, so
        // simCommandMutex stays busy while the pass runs.
        std::lock_guard busy(simCommandMutex);
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        // Without this handshake the pass could run before the helper has taken the mutex and
        // would then swap the buffers as usual.
        cv.wait(lock, [&] { return held; });
    }
    lf_advanceLiveAircraft(); // must not wait for the flush
    // The fill buffer must be empty although nothing was sent: the positions of this tick are
    // discarded, not kept for the next.
    const std::size_t leftInFill = positionFillBuffer->size();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The helper has to end before sent() is called, because sent() takes the same mutex.
    flush.join();
    frameRate = 0.0f;
    EXPECT_EQ(leftInFill, 0u);
    EXPECT_TRUE(sent().empty()) << "nothing was exchanged";
}

// --- start, reset and the end of a run ------------------------------------------------

class ScopedWorkingFolder {
public:
    // Moves the process into a fresh temporary folder, so that files opened by a bare name land
    // there. The old folder is remembered first, in the initialiser, for the way back.
    ScopedWorkingFolder() : before_(std::filesystem::current_path())
    {
        folder_ = testing::makeTempFolder("twk-manager");
        std::filesystem::current_path(folder_);
    }
    ~ScopedWorkingFolder()
    {
        // The process leaves the folder before it is deleted, since Windows does not remove a
        // folder that is a current directory.
        std::filesystem::current_path(before_);
        // The overload with an error code reports a failed deletion without throwing, and an
        // exception that left a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path before_;
    std::filesystem::path folder_;
};

TEST_F(ManagerTest, StartAndResetDeleteTheCallsignFileAndResetEmptiesTheTables)
{
    ScopedWorkingFolder folder;
    // The stream is a temporary, so the file is written and closed at the end of this statement
    // and exists on disk before the start runs.
    std::ofstream("Callsign2ObjectId.txt") << "KLM1007 = 12\n";
    gf_startTrafficManager();
    EXPECT_FALSE(std::filesystem::exists("Callsign2ObjectId.txt"));
    EXPECT_GE(liveAircraft.capacity(), 512u);
    EXPECT_GE(standList.capacity(), 512u);

    // Each table gets at least one entry and each value something other than its default, since
    // otherwise the checks after the reset would pass without it having done anything.
    addLive(4735001, report(52.0, 4.0, 5000));
    staticAircraft.emplace_back();
    activationList = {1};
    removalQueue = {12};
    liveCreateQueue = {request(70001)};
    staticCreateQueue = {request(5)};
    ghostCallsigns = {"KLM1_"};
    noMatchSet = {"KLM E190"};
    liveryByHexid[1] = "title";
    arrivalCheckList = {1};
    standList.emplace_back();
    plannedStatics.emplace_back();
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportElevation = -11.0;
    currentQnh = 990;
    {
        std::lock_guard lock(trafficMutex);
        trafficQueue.push_back(TrafficRecord{});
    }
    gf_appendToManagerInbox(ManagerMessage{});
    // The start has deleted the file, so it is written again to test the deletion by the reset on
    // its own.
    std::ofstream("Callsign2ObjectId.txt") << "KLM1007 = 12\n";

    gf_resetTrafficManager();
    EXPECT_FALSE(std::filesystem::exists("Callsign2ObjectId.txt"));
    EXPECT_TRUE(liveAircraft.empty());
    EXPECT_TRUE(staticAircraft.empty());
    EXPECT_TRUE(activationList.empty());
    EXPECT_TRUE(removalQueue.empty());
    EXPECT_TRUE(liveCreateQueue.empty());
    EXPECT_TRUE(staticCreateQueue.empty());
    EXPECT_TRUE(ghostCallsigns.empty());
    EXPECT_TRUE(noMatchSet.empty());
    EXPECT_TRUE(liveryByHexid.empty());
    EXPECT_TRUE(arrivalCheckList.empty());
    EXPECT_TRUE(standList.empty());
    EXPECT_TRUE(plannedStatics.empty());
    EXPECT_TRUE(parkAirportCode.empty());
    EXPECT_TRUE(parkAirportIata.empty());
    EXPECT_EQ(parkAirportElevation, 0.0);
    // A reset puts the pressure back to 1013, the standard value in hectopascals, and not to zero.
    EXPECT_EQ(currentQnh.load(), 1013);
    {
        std::lock_guard lock(trafficMutex);
        EXPECT_TRUE(trafficQueue.empty());
    }
    std::lock_guard lock(inboxMutex);
    EXPECT_TRUE(managerInbox.empty());
}

TEST_F(ManagerTest, AfterTheResetStaticsAreCheckedAgainstAUserWhoHasNotMoved)
{
    // A run ends and the next begins with the user standing where it was:
    // a static of the new run overlapping the user goes all the same.
    userAircraft.latitude = 52.3;
    userAircraft.longitude = 4.76;
    // A copy is kept because the user's data is put back after the reset, so that the second run
    // sees exactly the same position.
    const UserAircraftData user = userAircraft;
    userHalfSpan = 0.02;
    // The static is parked on the user's own position, so the distance is zero and the two spans
    // overlap whatever their exact size.
    const auto addOverlappingStatic = [] {
        AIAircraft parked;
        parked.state = AircraftState::inSim;
        parked.objectId = 200;
        parked.halfSpan = 0.02;
        parked.standPosition = userAircraft.position();
        staticAircraft.push_back(parked);
    };
    addOverlappingStatic();
    gf_avoidUserCollisionGround();
    EXPECT_EQ(staticAircraft.front().state, AircraftState::removing);

    gf_resetTrafficManager();
    userAircraft = user;
    addOverlappingStatic();
    // The position equals that of the first check. A memory of the unmoved user that outlived the
    // reset would let this static stand.
    gf_avoidUserCollisionGround();
    EXPECT_EQ(staticAircraft.front().state, AircraftState::removing);
    userHalfSpan = 0.0;
}

// Treats each aircraft by how far its creation has come. A shown one is set to removing. A
// requested one has no object to remove yet and is marked to go once it is created. A waiting one
// is left as it is.
TEST_F(ManagerTest, EndOfRunRemovesTheShownAndMarksTheRequestedAircraft)
{
    addInSim(1, 31, {52.0, 4.0}, "A1");
    LiveAircraft& requested = addLive(2, report(52.0, 4.0, 5000), "A2");
    requested.state = AircraftState::createRequested; // its request already went to the link
    addLive(3, report(52.0, 4.0, 5000), "A3");        // waiting
    addInSim(4, 34, {52.0, 4.0}, "A4");
    removalQueue = {90, 91};

    gf_removeEveryLiveAircraft();
    ASSERT_EQ(liveAircraft.size(), 4u);
    EXPECT_EQ(liveAircraft[0].state, AircraftState::removing);
    EXPECT_EQ(liveAircraft[3].state, AircraftState::removing);
    EXPECT_EQ(liveAircraft[1].state, AircraftState::createRequested);
    EXPECT_TRUE(liveAircraft[1].removeAfterCreate);
    EXPECT_EQ(liveAircraft[2].state, AircraftState::newAircraft);
    EXPECT_FALSE(liveAircraft[2].removeAfterCreate);

    // The new id goes in at the front, so the expected order 89, 90, 91 shows from which end the
    // queue is emptied.
    removalQueue.push_front(89);
    gf_flushRemovalQueue();
    EXPECT_TRUE(removalQueue.empty());
    const std::vector<std::uint32_t> removes = removeCommandsNow();
    ASSERT_GE(removes.size(), 3u);
    // Only the first three removals are compared, and the check on the size above keeps the range
    // within the vector.
    EXPECT_EQ(std::vector<std::uint32_t>(removes.begin(), removes.begin() + 3),
              (std::vector<std::uint32_t>{89, 90, 91}))
        << "front first";
}

// Covers five states at once. Aircraft 1 and 4 have an object and are set to removing, 2 is marked
// to go after its creation, and 3 and 5 have nothing in the simulator and leave the table at once.
TEST_F(ManagerTest, ALostLinkTakesEveryLiveAircraftThatIsOrWouldBeShown)
{
    addInSim(1, 31, {52.0, 4.0}, "A1");
    LiveAircraft& requested = addLive(2, report(52.0, 4.0, 5000), "A2");
    requested.state = AircraftState::createRequested; // its request already went to the link
    addLive(3, report(52.0, 4.0, 5000), "A3");        // waiting to be shown
    LiveAircraft& renamed = addInSim(4, 34, {52.0, 4.0}, "A4");
    renamed.state = AircraftState::recreate; // its object goes, to come back under a new identity
    addLive(5, report(52.0, 4.0, 5000), "A5").recreated = 1; // its object went, to come back
    // The object of aircraft 4 is already queued for removal before the link is lost, as it would
    // be during a replacement.
    removalQueue = {34};

    gf_dropLiveTrafficOfLostLink();
    ASSERT_EQ(liveAircraft.size(), 3u) << "those not shown are forgotten";
    EXPECT_EQ(liveAircraft[0].hexid, 1u);
    EXPECT_EQ(liveAircraft[0].state, AircraftState::removing);
    EXPECT_EQ(liveAircraft[1].hexid, 2u);
    EXPECT_TRUE(liveAircraft[1].removeAfterCreate);
    EXPECT_EQ(liveAircraft[2].hexid, 4u);
    EXPECT_EQ(liveAircraft[2].state, AircraftState::removing);
    // Object 34 is not queued a second time. Only 31 is added, behind it.
    EXPECT_EQ(removalQueue, (std::deque<std::uint32_t>{34, 31}));

    // The replaced object's removal is confirmed: it is not created again.
    {
        std::lock_guard lock(inboxMutex);
        managerInbox.push_back({34, 0, 0, ManagerMessageKind::objectRemoved, 0.0, 0.0});
    }
    // The confirmation for object 34 finds aircraft 4 in state removing and no longer in recreate,
    // so it leaves the table for good and two aircraft remain.
    gf_pumpManagerInbox();
    ASSERT_EQ(liveAircraft.size(), 2u);
    EXPECT_TRUE(std::none_of(liveAircraft.begin(), liveAircraft.end(),
                             [](const LiveAircraft& a) { return a.hexid == 4; }));
}

// The main thread plays the step that holds the tables and the second thread the walk that must
// wait for it.
TEST_F(ManagerTest, AWalkOfTheTablesWaitsForTheStepThatHoldsThem)
{
    std::atomic<bool> walked{false};
    std::unique_lock step = gf_lockManagerTables();
    std::thread walker([&] {
        const auto tables = gf_lockManagerTables();
        walked = true;
    });
    // The counter shows that the walker has reached the lock. Without this wait the next check
    // could pass just because the thread had not started yet.
    ASSERT_TRUE(testing::waitUntil([] { return managerTablesWaiting.load() == 1; }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(1)));
    EXPECT_FALSE(walked.load());
    // The release has to come before the join, since the walker cannot end while the tables are
    // held.
    step.unlock();
    walker.join();
    EXPECT_TRUE(walked.load());
    EXPECT_EQ(managerTablesWaiting.load(), 0);
}

// --- a lost RealTraffic link ------------------------------------------------------------

int lf_connectLoopback(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence the conversions.
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        // The socket is closed here, so a caller that gets -1 has nothing to release.
        closesocket(s);
        return -1;
    }
    return s;
}

// Gives each test a real listening socket on the loopback address, with the test itself in the
// role of RealTraffic. The sockets it opens are collected in clients and closed at the end.
class LostLinkTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        gf_resetMessageLine();
        // Port 0 lets the system choose a free port, so the tests do not collide with a running
        // program. The real number is asked for afterwards.
        gf_listenForRealTraffic("0");
        port = gf_realTrafficListenPort();
        rtLocal = true;
        userAircraft.latitude = 52.3;
        userAircraft.longitude = 4.76;
        // What the simulator answers: the tick takes the user data from it.
        std::lock_guard lock(userDataMutex);
        simUserAircraft = userAircraft;
    }
    void TearDown() override
    {
        gf_closeRealTrafficLink(); // also ends a waiter for RealTraffic's return
        // A failed connect is stored as -1 before the test checks it, so such entries are skipped.
        for (const int s : clients)
            if (s >= 0)
                closesocket(s);
        rtLocal = false;
        gf_resetMessageLine();
        {
            std::lock_guard lock(userDataMutex);
            simUserAircraft = UserAircraftData{};
        }
        ManagerTest::TearDown();
    }
    // Runs the ticks from..to on a thread of the test's own; false when they
    // did not end in time (a tick stuck waiting for RealTraffic, which the
    // close of the link then releases).
    bool runTicks(std::int32_t from, std::int32_t to, const std::function<void(std::int32_t)>& after = {})
    {
        std::atomic<bool> done{false};
        // The callback runs on this thread after each tick, so whatever it shares with other
        // threads needs its lock. The references stay valid because the thread is joined before
        // the function returns.
        std::thread ticker([&] {
            for (std::int32_t t = from; t <= to; ++t) {
                tickCount = t;
                gf_trafficTick();
                if (after)
                    after(t);
            }
            done = true;
        });
        const bool finished = testing::waitUntil([&] { return done.load(); }, std::chrono::seconds(10),
                                                 std::chrono::milliseconds(5));
        if (!finished)
            gf_closeRealTrafficLink();
        // The join comes on both paths, since destroying a thread that is still joinable ends the
        // program.
        ticker.join();
        return finished;
    }

    int port = 0;
    std::vector<int> clients;
};

TEST_F(LostLinkTest, TicksGoOnWhileRealTrafficIsAwayAndItsReturnIsAccepted)
{
    ASSERT_GT(port, 0);
    clients.push_back(lf_connectLoopback(port));
    ASSERT_GE(clients.back(), 0);
    // A connect can succeed while the connection still sits in the listen queue, so the test waits
    // until the other side has accepted it.
    ASSERT_TRUE(waitForClient());
    for (std::uint32_t i = 0; i < 3; ++i)
        addInSim(4735001 + i, 101 + i, {52.3, 4.7 + 0.01 * i}, "KLM" + std::to_string(i));
    removalQueue = {201, 202};

    // The next position send fails: the link is lost.
    ::shutdown(clientSocket.load(), SD_SEND);
    // The 301 ticks include removal slots from 100 onwards, enough for 201 and 202. The record
    // added at tick 250 arrives well after the loss, so an empty queue at the end proves that the
    // later ticks still took records.
    ASSERT_TRUE(runTicks(100, 400, [this](std::int32_t t) {
        if (t != 250)
            return;
        std::lock_guard lock(trafficMutex);
        trafficQueue.push_back(record(4736001, 2000.0, report(51.0, 4.0, 99999, 250.0, 5000.0)));
    })) << "the tick waited for RealTraffic";

    EXPECT_FALSE(rtConnected.load());
    EXPECT_FALSE(mainWindow.rtLinkUp.load());
    EXPECT_NE(gf_messageLineState().messageText.find("RealTraffic gone? Wait for RealTraffic to re-connect ..."),
              std::string::npos);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(liveAircraft[i].state, AircraftState::removing) << i;
    const std::vector<std::uint32_t> removes = removeCommandsNow();
    EXPECT_NE(std::find(removes.begin(), removes.end(), 201u), removes.end());
    EXPECT_NE(std::find(removes.begin(), removes.end(), 202u), removes.end());
    {
        std::lock_guard lock(trafficMutex);
        EXPECT_TRUE(trafficQueue.empty()) << "the traffic queue is still served";
        EXPECT_TRUE(trafficLinkLost) << "the receiver takes no traffic meanwhile";
    }

    // RealTraffic comes back: the waiter accepts it.
    clients.push_back(lf_connectLoopback(port));
    ASSERT_GE(clients.back(), 0);
    ASSERT_TRUE(testing::waitUntil([] { return rtConnected.load(); }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(5)));
    // The two flags are polled one after the other because the waiter sets them on its own thread.
    // The lost flag below is read without polling, so it must be cleared by the time rtLinkUp is
    // set.
    ASSERT_TRUE(testing::waitUntil([] { return mainWindow.rtLinkUp.load(); }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(5)));
    {
        std::lock_guard lock(trafficMutex);
        EXPECT_FALSE(trafficLinkLost) << "traffic is taken again";
    }
    tickCount = 500;
    gf_trafficTick(); // sends on the new link
    char bytes[256];
    std::string received;
    WSAPOLLFD waiting{static_cast<SOCKET>(clients.back()), POLLIN, 0};
    WSAPoll(&waiting, 1, 10000);
    const ssize_t n = ::recv(clients.back(), bytes, sizeof(bytes), 0);
    // A closed connection gives 0 and an error a negative number. In both cases the text stays
    // empty and the check below fails.
    if (n > 0)
        received.assign(bytes, static_cast<std::size_t>(n));
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(received.rfind("Qs121=", 0), 0u) << received;
}

// No tick runs here. The send itself must notice the loss and do the whole clean-up before it
// returns, so the checks follow at once without polling.
TEST_F(LostLinkTest, ASimulatorTimeSendThatMeetsTheLostLinkTakesTheTrafficAway)
{
    ASSERT_GT(port, 0);
    clients.push_back(lf_connectLoopback(port));
    ASSERT_GE(clients.back(), 0);
    ASSERT_TRUE(waitForClient());
    for (std::uint32_t i = 0; i < 2; ++i)
        addInSim(4735001 + i, 101 + i, {52.3, 4.7 + 0.01 * i}, "KLM" + std::to_string(i));

    // The five-second simulator time meets the broken link before any
    // position send does.
    ::shutdown(clientSocket.load(), SD_SEND);
    gf_sendSimTime(1704722607);

    EXPECT_FALSE(rtConnected.load());
    EXPECT_FALSE(mainWindow.rtLinkUp.load());
    EXPECT_NE(gf_messageLineState().messageText.find("RealTraffic gone? Wait for RealTraffic to re-connect ..."),
              std::string::npos);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(liveAircraft[i].state, AircraftState::removing) << i;
    std::lock_guard lock(trafficMutex);
    EXPECT_TRUE(trafficLinkLost) << "the receiver takes no traffic meanwhile";
}

// No client ever connects, so the ticks must return by themselves while a waiter listens in the
// background. The close then has to end that waiter, or the test would hang in it.
TEST_F(LostLinkTest, AWaiterForRealTrafficEndsWithTheLink)
{
    // Not connected: the tick starts the wait and goes on.
    ASSERT_TRUE(runTicks(100, 300));
    gf_closeRealTrafficLink(); // joins the waiter
    EXPECT_FALSE(rtConnected.load());
    EXPECT_EQ(listenSocket.load(), INVALID_SOCKET);
}

} // namespace
} // namespace twk
