// Identification of created objects and the exception handlers.
#include "simlink_fixture.h"

#include <simstandin/server.h>

#include "support/testing.h"

#include <cstring>

namespace twk::test {
namespace {

// Builds a by-type answer by hand. snprintf keeps one byte of atcId for the NUL, so a field filled
// to its last byte cannot be made here; FullLengthAtcIdIsReadWithoutItsTerminator overwrites the
// field afterwards for that.
ByTypeData byType(double agl, double ground, bool onGround, const char* atcId)
{
    ByTypeData d;
    d.altitudeAboveGround = agl;
    d.groundAltitude = ground;
    d.onGround = onGround ? 1 : 0;
    std::snprintf(d.atcId, sizeof d.atcId, "%s", atcId);
    return d;
}

// Lets a test call lf_onException without a simulator. sendId is the packet the complaint is
// about, the same number a PendingCreate keeps as its packetId; 0 will do for exceptions that are
// not about a create.
SIMCONNECT_RECV_EXCEPTION exceptionMessage(DWORD code, DWORD sendId = 0, DWORD index = 0)
{
    SIMCONNECT_RECV_EXCEPTION m{};
    m.dwSize = sizeof m;
    m.dwID = SIMCONNECT_RECV_ID_EXCEPTION;
    m.dwException = code;
    m.dwSendID = sendId;
    m.dwIndex = index;
    return m;
}

// --- The full road of one creation, against the stand-in simulator --------

TEST_F(EngineTest, CreatedObjectIsIdentifiedFrozenAndReported)
{
    start();
    connect();
    gf_queueCreate(createRequest("KLM1234", 4840000));
    pump(40); // the frame sends the create
    // The entry appears when the create is sent, not when the object exists. Nothing may reach the
    // manager yet, because the simulator has given no object id.
    ASSERT_EQ(pendingCreates.size(), 1u);
    ASSERT_TRUE(takeInbox().empty());

    pump(1); // ObjectAdded
    // The announcement alone does not tell whose object it is, so the id waits in justAddedObjects
    // until a by-type answer brings a callsign to compare with pendingCreates.
    ASSERT_EQ(justAddedObjects.size(), 1u);
    const DWORD objectId = justAddedObjects[0];

    requestByType();
    pump(1); // the by-type answers: the user aircraft and the new object
    EXPECT_TRUE(justAddedObjects.empty());
    EXPECT_TRUE(pendingCreates.empty());
    EXPECT_TRUE(engine->object(objectId)->aiControlReleased);
    EXPECT_FALSE(engine->object(objectId)->freezeLatLon); // the freeze waits for the frame
    // The handler queues these commands and does not send them itself, so they show up here while
    // the engine's object is still unfrozen. The vector comparison checks their order too.
    const std::vector<ClientEventCommand> freeze{{objectId, EVT_FREEZE_LATITUDE_LONGITUDE_SET, 1},
                                                 {objectId, EVT_FREEZE_ALTITUDE_SET, 1},
                                                 {objectId, EVT_FREEZE_ATTITUDE_SET, 1}};
    EXPECT_EQ(eventCommands, freeze);

    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].kind, ManagerMessageKind::liveCreated);
    EXPECT_EQ(inbox[0].objectId, objectId);
    // The number given to createRequest comes back next to the simulator's object id; this pair is
    // how the manager ties the new object to its aircraft.
    EXPECT_EQ(inbox[0].id, 4840000u);
    EXPECT_EQ(inbox[0].aux, 0u);

    pump(40); // next frame
    EXPECT_TRUE(eventCommands.empty());
    const auto object = engine->object(objectId);
    EXPECT_TRUE(object->freezeLatLon);
    EXPECT_TRUE(object->freezeAltitude);
    EXPECT_TRUE(object->freezeAttitude);

    // Later by-type answers treat it as a known object.
    requestByType();
    pump(1);
    const std::vector<ManagerMessage> later = takeInbox();
    // One message and not two: the freeze and the liveCreated report belong to the first answer,
    // and takeInbox has already emptied the inbox of that one.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].kind, ManagerMessageKind::objectData);
    EXPECT_EQ(later[0].objectId, objectId);
    // In an objectData message id holds the on-ground flag, whereas in liveCreated the same field
    // held 4840000. A reader has to look at kind before it uses id.
    EXPECT_EQ(later[0].id, 1u); // on the ground
}

TEST_F(EngineTest, RefusedTitleReportsCreateFailedByPacketId)
{
    start();
    connect();
    gf_queueCreate(createRequest("OK1", 30001));
    gf_queueCreate(createRequest("BAD1", 30002, "Not Installed Livery"));
    gf_queueCreate(createRequest("OK2", 30003));
    // Flushed by hand so that all three creates are pending before anything is dispatched. The
    // refusal must then find the middle entry, not just the first or the last.
    ASSERT_TRUE(lf_flushCommands());
    ASSERT_EQ(pendingCreates.size(), 3u);
    pump(1);
    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_EQ(inbox.size(), 1u);
    // No object came into being, so objectId is 0 and the aircraft is named by its own number,
    // 30002.
    EXPECT_EQ(inbox[0], (ManagerMessage{0, 30002, 0, ManagerMessageKind::createFailed, 0.0, 0.0}));
    // The accepted two stay pending although the simulator has taken them; it takes a by-type
    // answer with their callsign to remove them.
    ASSERT_EQ(pendingCreates.size(), 2u);
    for (const PendingCreate& p : pendingCreates)
        EXPECT_NE(p.callsign, "BAD1");
}

// Over the socket the refusal comes back after the flush, by packet id.
TEST_F(EngineTest, RefusedTitleOverTheSocketReportsCreateFailedByPacketId)
{
    simstandin::Engine served(defaultConfig()); // not registered: the link goes over the socket
    simstandin::Server server(served, 0);
    // The port must be set before the first step, because that step opens the connection.
    SimPortEnv env(server.port());
    ASSERT_EQ(session.step(stop.get_token()), SimClientSession::Step::dispatched);
    gf_queueCreate(createRequest("OK1", 30001));
    gf_queueCreate(createRequest("BAD1", 30002, "Not Installed Livery"));
    ASSERT_TRUE(lf_flushCommands());
    ASSERT_EQ(pendingCreates.size(), 2u);
    std::vector<ManagerMessage> inbox;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            // Each poll dispatches as well as looks: without the step here the refusal would never
            // be handled. takeInbox empties the inbox, so whatever a poll finds is gathered in the
            // local vector.
            session.step(stop.get_token());
            for (const ManagerMessage& m : takeInbox())
                inbox.push_back(m);
            return !inbox.empty();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1)));
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0], (ManagerMessage{0, 30002, 0, ManagerMessageKind::createFailed, 0.0, 0.0}));
    ASSERT_EQ(pendingCreates.size(), 1u);
    EXPECT_EQ(pendingCreates[0].callsign, "OK1");
    // server and served are locals and are gone by the time the fixture's TearDown runs, so
    // leaving the close to TearDown would be too late.
    gf_resetSimLink(); // closes while the stand-in still runs
}

TEST_F(EngineTest, RemovedObjectIsReported)
{
    start();
    connect();
    gf_queueCreate(createRequest("KLM1", 20001));
    // One pump sends the create and the next brings the announcement; the removal below needs the
    // same two steps.
    pump(40);
    pump(1);
    ASSERT_EQ(justAddedObjects.size(), 1u);
    const DWORD objectId = justAddedObjects[0];
    gf_queueRemove(objectId);
    pump(40);
    pump(1);
    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_FALSE(inbox.empty());
    EXPECT_EQ(inbox.back(), (ManagerMessage{objectId, 0, 0, ManagerMessageKind::objectRemoved, 0.0, 0.0}));
}

// --- Handlers fed directly ---------------------------------------------------

TEST_F(SimLinkTest, ExceptionTwentyTwoMatchesThePacketId)
{
    // An entry is packet id, aircraft number, callsign. Exception 13 takes out the last one and
    // reports its number 5, and exception 99 changes nothing, which leaves two entries and one
    // message.
    pendingCreates = {{11, 20011, "AAA"}, {12, 20012, "BBB"}, {13, 5, "CCC*"}};
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 13));
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, 99)); // matches nothing
    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0], (ManagerMessage{0, 5, 0, ManagerMessageKind::createFailed, 0.0, 0.0}));
    ASSERT_EQ(pendingCreates.size(), 2u);
}

// An id counts as a created object only if it is greater than userObjectId: with the user at 50,
// both 50 and 49 are passed over.
TEST_F(SimLinkTest, AddedObjectAtOrBelowTheUserIsNeverIdentified)
{
    userObjectId = 50;
    pendingCreates = {{1, 20001, "AAA"}};
    lf_onObjectAdded(50);
    lf_onObjectAdded(49);
    EXPECT_TRUE(justAddedObjects.empty());
    // The callsign fits the pending create on purpose, so the id alone keeps the user's own
    // aircraft from being taken for the new one and frozen.
    lf_onByTypeAnswer(50, byType(0, 10, true, "AAA"));
    EXPECT_TRUE(takeInbox().empty());
    EXPECT_EQ(pendingCreates.size(), 1u);
}

// Objects that come and go without a by-type answer (someone else's, or
// ours out of range) leave the list with their removal, so it does not grow
// over a run; an object still waiting for its answer keeps its place.
TEST_F(SimLinkTest, ARemovedObjectLeavesTheJustAddedList)
{
    for (std::uint32_t id = 100; id < 1100; ++id) {
        lf_onObjectAdded(id);
        lf_onObjectRemoved(id);
    }
    lf_onObjectAdded(2000);
    lf_onObjectAdded(2001);
    lf_onObjectRemoved(2000);
    EXPECT_EQ(justAddedObjects, std::vector<std::uint32_t>{2001});
    // The loop removes 1000 objects and object 2000 makes one more. The handler reports a removal
    // whether or not the object was ever identified.
    EXPECT_EQ(takeInbox().size(), 1001u) << "every removal is still reported";

    pendingCreates = {{1, 20001, "KLM1"}};
    // Identification still works for the object that stayed: removing 2000 must not have disturbed
    // the entry for 2001.
    lf_onByTypeAnswer(2001, byType(0, 10, true, "KLM1"));
    EXPECT_TRUE(justAddedObjects.empty());
    EXPECT_EQ(takeInbox().back().kind, ManagerMessageKind::liveCreated);
}

TEST_F(SimLinkTest, StaticAircraftIsReportedWithoutAltitude)
{
    pendingCreates = {{1, 10000, "KLM1*"}};
    lf_onObjectAdded(200);
    // The star at the end of the callsign makes this a static aircraft. The height of 3.5 in the
    // answer is dropped, and the message carries 0.0 in its place.
    lf_onByTypeAnswer(200, byType(3.5, 10, true, "KLM1*"));
    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0], (ManagerMessage{200, 10000, 0, ManagerMessageKind::staticCreated, 0.0, 0.0}));
}

TEST_F(SimLinkTest, LiveAircraftIsReportedWithItsHeightAboveGround)
{
    pendingCreates = {{1, 10001, "KLM1"}};
    lf_onObjectAdded(200);
    // The same road without the star: the height above ground, 1200.5, goes into the last field.
    // The ground altitude of 10 is not passed on in a liveCreated message.
    lf_onByTypeAnswer(200, byType(1200.5, 10, false, "KLM1"));
    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0], (ManagerMessage{200, 10001, 0, ManagerMessageKind::liveCreated, 0.0, 1200.5}));
}

// lf_takePendingCreate removes the first entry whose callsign is equal and returns its aircraft
// number, or 0 when none is left. The first call gives 20001 and the next fitting one 20002; DLH12
// is not taken for DLH1, since the whole callsign must be the same.
TEST_F(SimLinkTest, TwoCreatesWithOneCallsignTakeTheFirstEntry)
{
    pendingCreates = {{1, 20001, "DLH1"}, {2, 20002, "DLH1"}, {3, 20003, "DLH12"}};
    EXPECT_EQ(lf_takePendingCreate("DLH1"), 20001u);
    EXPECT_EQ(lf_takePendingCreate("dlh1"), 0u); // case counts
    EXPECT_EQ(lf_takePendingCreate("DLH1"), 20002u);
    EXPECT_EQ(lf_takePendingCreate("DLH1"), 0u);
    EXPECT_EQ(lf_takePendingCreate("DLH12"), 20003u);
}

TEST_F(SimLinkTest, ObjectNotCreatedByUsIsLoggedAndLeftAlone)
{
    LogCapture log;
    lf_onObjectAdded(300);
    // Object 300 is new but its callsign is not pending. It leaves the just-added list without a
    // message and without freeze commands, so somebody else's aircraft keeps moving as it did.
    lf_onByTypeAnswer(300, byType(0, 10, true, "OTHER1"));
    EXPECT_TRUE(takeInbox().empty());
    EXPECT_TRUE(eventCommands.empty());
    EXPECT_TRUE(justAddedObjects.empty());
    EXPECT_TRUE(log.contains("just created, but not by Tarnwick, oid: 300, callsign \"OTHER1\" unknown"));
    // From then on it is a known object.
    lf_onByTypeAnswer(300, byType(0, 10, true, "OTHER1"));
    EXPECT_EQ(takeInbox().size(), 1u);
}

// A known object's answer is posted when it is at most 2500 feet above ground and its callsign
// does not end in a star.
struct KnownObjectCase {
    const char* name;
    double agl;
    const char* atcId;
    bool onGround;
    bool posts;
};

class KnownObjectTest : public SimLinkTest, public ::testing::WithParamInterface<KnownObjectCase> {};

TEST_P(KnownObjectTest, ByTypeAnswerForAKnownObject)
{
    const KnownObjectCase& c = GetParam();
    // Object 400 was never put on the just-added list, so the answer goes straight down the path
    // for known objects.
    lf_onByTypeAnswer(400, byType(c.agl, 123.0, c.onGround, c.atcId));
    const std::vector<ManagerMessage> inbox = takeInbox();
    if (!c.posts) {
        EXPECT_TRUE(inbox.empty());
        return;
    }
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0],
              (ManagerMessage{400, c.onGround ? 1u : 0u, 0, ManagerMessageKind::objectData, 123.0, c.agl}));
}

// The cases sit on the edges of the rule: 2500 itself still posts, a star counts only as the last
// character, and an empty callsign must get through the look at its last character.
INSTANTIATE_TEST_SUITE_P(Cases, KnownObjectTest,
                         ::testing::Values(KnownObjectCase{"high", 2600.0, "KLM1", false, false},
                                           KnownObjectCase{"limit", 2500.0, "KLM1", false, true},
                                           KnownObjectCase{"onGround", 0.0, "KLM1", true, true},
                                           KnownObjectCase{"static", 0.0, "KLM1*", true, false},
                                           KnownObjectCase{"starInside", 0.0, "K*LM", true, true},
                                           KnownObjectCase{"noAtcId", 0.0, "", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimLinkTest, FullLengthAtcIdIsReadWithoutItsTerminator)
{
    ByTypeData d = byType(0, 0, true, "");
    std::memset(d.atcId, 'A', sizeof d.atcId); // 32 letters, no NUL
    // An unmatched callsign would only be logged, so the single message at the end shows that
    // exactly these 32 letters were read and nothing behind them.
    pendingCreates = {{1, 20001, std::string(32, 'A')}};
    lf_onObjectAdded(200);
    lf_onByTypeAnswer(200, d);
    EXPECT_EQ(takeInbox().size(), 1u);
}

TEST_F(SimLinkTest, StaticCgAnswerIsPosted)
{
    // Nothing has to be pending or just added for this answer; the two values go into the message
    // in the order in which they came.
    lf_onStaticCg(250, StaticCgData{7.5, 0.01});
    const std::vector<ManagerMessage> inbox = takeInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0], (ManagerMessage{250, 0, 0, ManagerMessageKind::staticCG, 7.5, 0.01}));
}

TEST_F(SimLinkTest, UnrecognisedIdIsSilentUntilTheUserPositionIsKnown)
{
    LogCapture log;
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID));
    EXPECT_EQ(log.text().find("UNRECOGNIZED"), std::string::npos);
    {
        std::lock_guard lock(userDataMutex);
        simUserAircraft.latitude = 0.0009;
        simUserAircraft.longitude = 0.05; // still "not known": bounds included
    }
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID));
    EXPECT_EQ(log.text().find("UNRECOGNIZED"), std::string::npos);
    {
        std::lock_guard lock(userDataMutex);
        // Longitude stays at 0.05. One coordinate away from zero is enough for the position to
        // count as known, and from then on the exception is logged.
        simUserAircraft.latitude = 52.0;
    }
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID));
    EXPECT_TRUE(log.contains("===> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID"));
}

TEST_F(SimLinkTest, OtherExceptionsAreLoggedOrShown)
{
    LogCapture log;
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS));
    // This one is put before the user as a message; the exceptions that follow are looked for in
    // the log.
    EXPECT_TRUE(messageShown("SimConnect: too many objects (max 1000)"));
    lf_onException(exceptionMessage(19));
    lf_onException(exceptionMessage(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED));
    lf_onException(exceptionMessage(24));
    lf_onException(exceptionMessage(2));
    const std::string text = log.text();
    EXPECT_NE(text.find("SIMCON EXCEP 19"), std::string::npos);
    EXPECT_NE(text.find("Simconnect Exception: load flight plan failed"), std::string::npos);
    EXPECT_NE(text.find("SIMCON EXCEP 24"), std::string::npos);
    EXPECT_NE(text.find("===> SIMCON EXCEP 2"), std::string::npos);
}

} // namespace
} // namespace twk::test
