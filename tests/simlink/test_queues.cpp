// The command queues and the frame flush.
#include "simlink_fixture.h"

#include <fmt/format.h>

#include <algorithm>

namespace twk::test {
namespace {

// Queue operations, without a simulator: what lands in eventCommands.
TEST_F(SimLinkTest, LightsAreQueuedInTheirFixedOrder)
{
    // Neighbouring values differ, so a light that is given the value of the one next to it shows
    // up just as a wrong order does.
    gf_queueLights(500, LightSet{1, 0, 1, 0, 1, 0, 1});
    const std::vector<ClientEventCommand> expected{
        {500, EVT_NAV_LIGHTS_SET, 1},   {500, EVT_BEACON_LIGHTS_SET, 0}, {500, EVT_LANDING_LIGHTS_SET, 1},
        {500, EVT_TAXI_LIGHTS_SET, 0},  {500, EVT_STROBES_SET, 1},       {500, EVT_LOGO_LIGHTS_SET, 0},
        {500, EVT_CABIN_LIGHTS_SET, 1},
    };
    EXPECT_EQ(eventCommands, expected);
}

TEST_F(SimLinkTest, SingleEventQueueOperations)
{
    // A light carries its state as 1 or 0, whereas the engine commands carry 0 because the event
    // itself says what to do.
    gf_queueNavLight(501, true);
    gf_queueCabinLight(501, false);
    gf_queueEngineStart(502);
    gf_queueEngineShutdown(503);
    const std::vector<ClientEventCommand> expected{
        {501, EVT_NAV_LIGHTS_SET, 1},
        {501, EVT_CABIN_LIGHTS_SET, 0},
        {502, EVT_ENGINE_AUTO_START, 0},
        {503, EVT_ENGINE_AUTO_SHUTDOWN, 0},
    };
    EXPECT_EQ(eventCommands, expected);
}

TEST_F(SimLinkTest, DisabledLinkDropsEverythingQueued)
{
    // This entry is a create already sent, not one waiting in a queue. The flush must leave it
    // alone, while NEW1 is dropped without ever becoming pending.
    pendingCreates.push_back({3, 40000, "OLD1"});
    gf_queueCreate(createRequest("NEW1", 40001));
    gf_queueRemove(700);
    gf_queueNavLight(700, true);
    positionSendBuffer->push_back(AIPositionData{});
    simConnectDisabled = true;
    // True means that the queues were dealt with, even though nothing was sent; false is kept for
    // the frame that finds the mutex held.
    EXPECT_TRUE(lf_flushCommands());
    EXPECT_TRUE(createCommands.empty());
    EXPECT_TRUE(removeCommands.empty());
    EXPECT_TRUE(eventCommands.empty());
    EXPECT_TRUE(positionSendBuffer->empty());
    ASSERT_EQ(pendingCreates.size(), 1u);
    EXPECT_EQ(pendingCreates[0].callsign, "OLD1");
}

TEST_F(SimLinkTest, SwapHandsTheFilledBufferToTheFlush)
{
    positionFillBuffer->push_back(AIPositionData{1, 2, 0, 0, 0, 100, 0, 0, 300});
    std::vector<AIPositionData>* filled = positionFillBuffer;
    {
        // The swap does not lock by itself: its caller must hold simCommandMutex, the mutex the
        // flush needs before it touches the send buffer.
        std::lock_guard lock(simCommandMutex);
        gf_swapPositionBuffersLocked();
    }
    // The pointers change places and the data stay where they are, so the buffer that was filled
    // is now the one to send, and the fill side starts empty.
    EXPECT_EQ(positionSendBuffer, filled);
    EXPECT_EQ(positionSendBuffer->size(), 1u);
    EXPECT_TRUE(positionFillBuffer->empty());
}

// --- Against the stand-in simulator --------------------------------------

class FlushTest : public EngineTest {
protected:
    // The base class has to set up first, and every test of this class then starts with an open
    // link.
    void SetUp() override
    {
        EngineTest::SetUp();
        start();
        connect();
    }

    // Creates one aircraft and lets the simulator announce it.
    DWORD createObject(const std::string& callsign, std::uint32_t hexid)
    {
        gf_queueCreate(createRequest(callsign, hexid));
        // Noted before the flush, because the new object is found as the id that was not there
        // before. The create stays in pendingCreates afterwards, as no by-type answer is asked for
        // here.
        const auto before = engine->objectIds();
        lf_flushCommands();
        pump();
        for (DWORD id : engine->objectIds())
            if (std::find(before.begin(), before.end(), id) == before.end())
                return id;
        // ADD_FAILURE does not end the test, so callers that go on to use the id check it against
        // 0 first.
        ADD_FAILURE() << "no object created for " << callsign;
        return 0;
    }

    std::vector<std::string> eventNames(DWORD objectId)
    {
        std::vector<std::string> names;
        for (const auto& [name, data] : engine->object(objectId)->events)
            names.push_back(name);
        return names;
    }
};

TEST_F(FlushTest, BusyMutexSkipsOneFrameAndTheNextSendsEverythingInOrder)
{
    const DWORD a = createObject("AAA1", 20001);
    const DWORD b = createObject("BBB2", 20002);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Both helper creates are still pending; without this the counts below would include them.
    pendingCreates.clear();

    std::unique_lock producer(simCommandMutex);
    createCommands.push_back(createRequest("CCC3", 20003));
    eventCommands.push_back({a, EVT_NAV_LIGHTS_SET, 1});
    removeCommands.push_back(b);

    EXPECT_FALSE(lf_flushCommands()); // the frame finds the mutex held
    producer.unlock();
    // The skipped frame must lose nothing and send nothing: the create is still queued, and
    // neither aircraft has seen an event or a removal.
    EXPECT_EQ(createCommands.size(), 1u);
    EXPECT_TRUE(pendingCreates.empty());
    EXPECT_TRUE(engine->object(a)->events.empty());
    EXPECT_TRUE(engine->object(b).has_value());

    gf_queueNavLight(a, false);
    gf_queueCreate(createRequest("DDD4", 20004));
    gf_queueRemove(a);

    EXPECT_TRUE(lf_flushCommands());
    EXPECT_TRUE(createCommands.empty());
    EXPECT_TRUE(eventCommands.empty());
    EXPECT_TRUE(removeCommands.empty());
    ASSERT_EQ(pendingCreates.size(), 2u);
    EXPECT_EQ(pendingCreates[0].callsign, "CCC3");
    EXPECT_EQ(pendingCreates[1].callsign, "DDD4");
    // Packet ids rise in the order of sending, so the create left over from the skipped frame went
    // out before the one queued after it.
    EXPECT_LT(pendingCreates[0].packetId, pendingCreates[1].packetId);
    EXPECT_FALSE(engine->object(a).has_value()); // events went before the removal
    EXPECT_FALSE(engine->object(b).has_value());

    // Both light events reached a, in queue order, before it was removed.
    std::vector<std::pair<std::string, DWORD>> lights;
    // Object a is gone by now and its own event list with it, so the trace is the place where its
    // events can still be read.
    for (const auto& line : engine->trace())
        if (line["object"] == a && line["event"] == "event")
            lights.emplace_back(line["fields"]["name"].get<std::string>(), line["fields"]["data"].get<DWORD>());
    const std::vector<std::pair<std::string, DWORD>> expected{{"NAV_LIGHTS_SET", 1}, {"NAV_LIGHTS_SET", 0}};
    EXPECT_EQ(lights, expected);
}

// Whatever order they were queued in, one frame sends the positions, then
// the events, then the creates, then the removals.
TEST_F(FlushTest, OneFrameSendsPositionsThenEventsThenCreatesThenRemovals)
{
    const DWORD a = createObject("AAA1", 20001);
    const DWORD b = createObject("BBB2", 20002);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    {
        std::lock_guard lock(simCommandMutex);
        // Filled in exactly the reverse of the order expected below, so that a flush which kept
        // the order of queuing would fail.
        removeCommands.push_back(b);
        createCommands.push_back(createRequest("CCC3", 20003));
        eventCommands.push_back({a, EVT_NAV_LIGHTS_SET, 1});
        positionSendBuffer->push_back({52.4, 4.9, 0, 0, 1.0, 3000, 0, 180, a});
    }
    // The two aircraft made above have left their own lines in the trace; reading from here on
    // leaves just those of this flush.
    const std::size_t before = engine->trace().size();
    EXPECT_TRUE(lf_flushCommands());
    const auto trace = engine->trace();
    std::vector<std::string> sent;
    for (std::size_t i = before; i < trace.size(); ++i)
        sent.push_back(trace[i]["event"]);
    EXPECT_EQ(sent, (std::vector<std::string>{"position", "event", "created", "removed"}));
}

TEST_F(FlushTest, PositionDataGoesOnlyToObjectsAboveTheUser)
{
    const DWORD a = createObject("AAA1", 20001);
    ASSERT_GT(a, userObjectId.load());
    {
        // With the user's position known an unrecognised id would be logged.
        std::lock_guard lock(userDataMutex);
        simUserAircraft.latitude = 52.3;
        simUserAircraft.longitude = 4.76;
    }
    positionSendBuffer->push_back({52.4, 4.9, 0, 0, 1.0, 3000, 0, 180, a});
    // The last field is the object id. The user's own id and 0 are both not above userObjectId, so
    // of three entries one is sent, and the buffer is emptied all the same.
    positionSendBuffer->push_back({52.5, 4.9, 0, 0, 1.0, 3000, 0, 180, userObjectId.load()});
    positionSendBuffer->push_back({52.5, 4.9, 0, 0, 1.0, 3000, 0, 180, 0});
    lf_flushCommands();
    EXPECT_TRUE(positionSendBuffer->empty());
    EXPECT_EQ(engine->object(a)->positionWrites, 1u);
    EXPECT_NEAR(engine->object(a)->lat, 52.4, 1e-9);
    EXPECT_NEAR(engine->object(a)->altFt, 3000, 1e-9);
    // Nothing was sent for the user or object 0: no complaint came back.
    LogCapture log;
    pump();
    EXPECT_EQ(log.text().find("UNRECOGNIZED"), std::string::npos) << log.text();
}

TEST_F(FlushTest, FlapsReleaseControlAroundTheEvent)
{
    const DWORD a = createObject("AAA1", 20001);
    const int before = engine->object(a)->releaseCount;
    gf_queueClientEvent(a, EVT_FLAPS_SET, 8000);
    lf_flushCommands();
    // One release goes before the event and one after it. The count is taken relative to before,
    // which leaves out releases from an earlier time.
    EXPECT_EQ(engine->object(a)->releaseCount, before + 2);
    EXPECT_EQ(engine->object(a)->flaps, 8000u);
}

TEST_F(FlushTest, FailedFlapsEventReleasesOnlyBefore)
{
    const DWORD a = createObject("AAA1", 20001);
    const int before = engine->object(a)->releaseCount;
    // Only the event call fails, and only once. The first release has gone out by then, and the
    // second depends on the event having been sent.
    engine->failNextCalls("TransmitClientEvent", 1);
    gf_queueClientEvent(a, EVT_FLAPS_SET, 8000);
    lf_flushCommands();
    EXPECT_EQ(engine->object(a)->releaseCount, before + 1);
    // The unary plus hands fmt a plain integer, so the text names the event by number: "SimConnect
    // TransmitClientEvent: 217 fails".
    EXPECT_TRUE(messageShown(fmt::format("SimConnect TransmitClientEvent: {} fails", +EVT_FLAPS_SET)));
    EXPECT_EQ(requestErrorCount, 0); // not a counted request error
}

TEST_F(FlushTest, FailedCreateAddsNoPendingAndCounts)
{
    LogCapture log;
    engine->failNextCalls("AICreateNonATCAircraft", 1);
    gf_queueCreate(createRequest("FAIL1", 30001));
    lf_flushCommands();
    // A call that fails outright gets no later answer, so an entry here would wait for nothing. It
    // counts instead towards the three errors that restart the run.
    EXPECT_TRUE(pendingCreates.empty());
    EXPECT_EQ(requestErrorCount, 1);
    EXPECT_TRUE(log.contains(
        "! Simcon call to create ac in sim failed, hexid:30001, liv: \"Test Livery A320\", callsign: FAIL1"));
}

TEST_F(FlushTest, RemovalOfObjectZeroIsLoggedAndNotSent)
{
    LogCapture log;
    // Object 0 is caught before the call: it leaves a line in the log and does not count as a
    // request error.
    gf_queueRemove(0);
    lf_flushCommands();
    EXPECT_TRUE(log.contains("!Simconnect call to remove AI ac with objectId 0"));
    EXPECT_EQ(requestErrorCount, 0);
}

TEST_F(FlushTest, FrameMessageRunsTheFlush)
{
    gf_queueCreate(createRequest("AAA1", 20001));
    // The flush is not called here by the test; it has to be set off by the dispatched frame
    // event.
    pump(40); // at least one frame falls due
    EXPECT_TRUE(createCommands.empty());
    EXPECT_EQ(pendingCreates.size(), 1u);
}

} // namespace
} // namespace twk::test
