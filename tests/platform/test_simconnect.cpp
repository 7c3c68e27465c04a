// The SimConnect client library against an in-process stand-in engine.
#include <SimConnect.h>
#include <simconnect_queues.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "simstandin/engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps what a dispatch hands over so that a test can look at it afterwards. Several dispatches
// may add to the same record, and messages a test has not taken stay in it until they are taken or
// cleared.
struct Recorder {
  std::vector<Bytes> messages;
  // Static because the library takes a plain function pointer; the recorder itself travels as the
  // context pointer. The bytes are copied since a SimConnect message belongs to the library and is
  // valid only during the callback.
  static void CALLBACK proc(SIMCONNECT_RECV* p, DWORD size, void* ctx) {
    auto* self = static_cast<Recorder*>(ctx);
    auto* b = reinterpret_cast<uint8_t*>(p);
    EXPECT_EQ(p->dwSize, size);
    self->messages.emplace_back(b, b + size);
  }
  // Splits the record in one pass: messages of the asked kind are returned, the rest stay in their
  // order of arrival. A second take of the same kind therefore finds only what later dispatches
  // brought, which the tests rely on when they count messages phase by phase.
  std::vector<Bytes> take(DWORD id) {
    std::vector<Bytes> out, rest;
    for (auto& m : messages) (reinterpret_cast<SIMCONNECT_RECV*>(m.data())->dwID == id ? out : rest).push_back(m);
    messages.swap(rest);
    return out;
  }
};

template <typename T>
T as(const Bytes& b) {
  // The smaller of the two sizes is copied into a zeroed value, so a message shorter than the
  // struct leaves the remaining members zero, and a longer one, such as a data message with a
  // large block, gives just its head. Copying also avoids reading the bytes at a wrong alignment.
  T v{};
  std::memcpy(&v, b.data(), std::min(sizeof v, b.size()));
  return v;
}

// The data block of a SIMOBJECT_DATA message.
Bytes blockOf(const Bytes& m) {
  // The struct ends in one DWORD that marks where the data begins, so that DWORD is taken off the
  // head size. The message must be at least as long as this head, which is not checked here.
  const size_t head = sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) - sizeof(DWORD);
  return Bytes(m.begin() + static_cast<long>(head), m.end());
}

// Reads a value at a byte offset that the test works out from the order and sizes of the defined
// fields. There is no bounds check, so the block must reach offset plus the size of T. The memcpy
// allows offsets that are not aligned for T.
template <typename T>
T field(const Bytes& block, size_t offset) {
  T v{};
  std::memcpy(&v, block.data() + offset, sizeof v);
  return v;
}

simstandin::Config baseConfig() {
  simstandin::Config c;
  c.groundElevationFt = -11;
  c.userObjectId = 7;
  // The fourth value is the height above ground at which an aircraft created on the ground rests;
  // the by-type test expects 7.2 ft for this title.
  c.installedTitles = {{"Airbus A320 Neo Asobo", "TT:ATCCOM.AC_MODEL_A20N.0.text", "", 7.2, 0},
                       {"Boeing 737-800 Asobo", "TT:ATCCOM.AC_MODEL_B738.0.text", "", 7.5, 0}};
  simstandin::Keyframe k;
  k.lat = 52.3013;
  k.lon = 4.7572;
  k.altFt = -3.5;
  k.headingDeg = 240;
  k.onGround = true;
  // With a single keyframe the user aircraft stays where it is, so the position tests get the same
  // values however far the clock is stepped.
  c.timeline = {k};
  c.startUnixTime = 1735689600 + 3600;  // 2025-01-01 01:00:00Z
  return c;
}

// Gives each test its own engine and one open client whose first message has already been dropped.
// The engine does nothing until a test steps or injects something, and messages reach the record
// only through a dispatch, so the usual order is call, step, dispatch, take.
class SimConnectTest : public ::testing::Test {
 protected:
  explicit SimConnectTest(simstandin::Config c = baseConfig()) : engine(std::move(c)), reg(engine) {}
  void SetUp() override {
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
    // Opening queues the OPEN message. It is fetched and thrown away here so that tests which
    // count the whole record, not just one kind, begin at zero.
    dispatch();
    rec.messages.clear();
  }
  void TearDown() override {
    // A test that closes the client itself must set h to null, because a second close of the same
    // handle is refused.
    if (h) SimConnect_Close(h);
  }
  // The fatal assertion ends only this helper and not the calling test, so a test goes on after a
  // failed dispatch and its later checks then find nothing in the record.
  void dispatch() { ASSERT_EQ(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK); }
  // Must be called directly after the call in question, as a further request gets a packet id of
  // its own. Exceptions carry this id, which is how a test ties a failure to the call that caused
  // it.
  DWORD lastPacket() {
    DWORD p = 0;
    EXPECT_EQ(SimConnect_GetLastSentPacketID(h, &p), S_OK);
    return p;
  }
  // Definition 404 packs to 56 bytes: height above ground at 0, ground altitude at 8, the
  // on-ground flag at 16 and the 32-byte tail number at 24. The offsets in the by-type tests
  // follow from this order, so a field added in the middle would shift them.
  void defineByType() {
    SimConnect_AddToDataDefinition(h, 404, "Plane Alt Above Ground", "feet", SIMCONNECT_DATATYPE_FLOAT64);
    SimConnect_AddToDataDefinition(h, 404, "Ground Altitude", "feet", SIMCONNECT_DATATYPE_FLOAT64);
    SimConnect_AddToDataDefinition(h, 404, "SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64);
    SimConnect_AddToDataDefinition(h, 404, "ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32);
  }
  // Creates one aircraft and returns the id ObjectAdded announced.
  DWORD create(const char* title, const char* tail, double lat, double lon) {
    // In the air at 500 ft, heading 90 degrees, 140 knots. The test must have subscribed to
    // ObjectAdded beforehand, otherwise no announcement arrives, the count below fails and the
    // returned id is 0.
    SIMCONNECT_DATA_INITPOSITION init{lat, lon, 500, 0, 0, 90, 0, 140};
    EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, title, tail, init, 104), S_OK);
    // The announcement does not come with the create call itself; the clock has to move first, and
    // one millisecond is enough.
    engine.step(1);
    dispatch();
    auto added = rec.take(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
    EXPECT_EQ(added.size(), 1u);
    return added.empty() ? 0 : as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(added[0]).dwData;
  }

  // The order of these members matters: the registration refers to the engine, so it is built
  // after it and destroyed before it.
  simstandin::Engine engine;
  simstandin::InProcessRegistration reg;
  HANDLE h = nullptr;
  Recorder rec;
};

TEST(SimConnectOpen, RefusedWhileTheSimulatorIsNotRunningAndAcceptedOnceItRuns) {
  auto c = baseConfig();
  c.running = false;
  simstandin::Engine engine(c);
  simstandin::InProcessRegistration reg(engine);
  // Starts as a non-null value so that the check below proves the refused open wrote null, rather
  // than merely leaving the handle untouched.
  HANDLE h = reinterpret_cast<HANDLE>(0x1);
  EXPECT_NE(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(engine.sessionCount(), 0u);

  // The same engine and registration are used on, so a client that was refused can succeed by
  // simply trying again.
  engine.setRunning(true);
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  EXPECT_EQ(engine.sessionCount(), 1u);
  EXPECT_EQ(SimConnect_Close(h), S_OK);
  EXPECT_EQ(engine.sessionCount(), 0u);
  // A closed handle is refused, not used.
  EXPECT_NE(SimConnect_CallDispatch(h, &Recorder::proc, nullptr), S_OK);
  EXPECT_NE(SimConnect_Close(h), S_OK);
}

TEST(SimConnectOpen, AnswersWithTheConfiguredApplicationNameAndVersions) {
  struct Case {
    const char* name;
    std::array<DWORD, 4> version;
  };
  // Two different sets of values show that the answer comes from the configuration and is not
  // fixed in the library. The engine is built inside the loop, so the first one and its
  // registration are gone before the second appears.
  for (const Case& tc : {Case{"KittyHawk", {11, 0, 282174, 999}}, Case{"SunRise", {12, 1, 4, 17}}}) {
    auto c = baseConfig();
    c.appName = tc.name;
    c.appVersion = tc.version;
    simstandin::Engine engine(c);
    simstandin::InProcessRegistration reg(engine);
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
    Recorder rec;
    ASSERT_EQ(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK);
    auto open = rec.take(SIMCONNECT_RECV_ID_OPEN);
    ASSERT_EQ(open.size(), 1u) << tc.name;
    auto m = as<SIMCONNECT_RECV_OPEN>(open[0]);
    EXPECT_STREQ(m.szApplicationName, tc.name);
    EXPECT_EQ(m.dwApplicationVersionMajor, tc.version[0]);
    EXPECT_EQ(m.dwApplicationVersionMinor, tc.version[1]);
    EXPECT_EQ(m.dwApplicationBuildMajor, tc.version[2]);
    EXPECT_EQ(m.dwApplicationBuildMinor, tc.version[3]);
    SimConnect_Close(h);
  }
}

TEST_F(SimConnectTest, UserBlockIsPackedInDefinitionOrderWithTheDefinedTypes) {
  const char* names[] = {"Plane Latitude", "Plane Longitude", "Plane Pitch degrees", "Plane Bank degrees",
                         "Plane Heading degrees true", "Plane Altitude", "Plane Alt Above Ground",
                         "Ground Velocity"};
  const char* units[] = {"degree", "degree", "radians", "radians", "radians", "feet", "feet", "knots"};
  for (int i = 0; i < 8; ++i) SimConnect_AddToDataDefinition(h, 403, names[i], units[i], SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 403, "ZULU TIME", "Seconds", SIMCONNECT_DATATYPE_INT64);
  SimConnect_AddToDataDefinition(h, 403, "ZULU DAY OF YEAR", "Number", SIMCONNECT_DATATYPE_INT64);
  SimConnect_AddToDataDefinition(h, 403, "ZULU YEAR", "Number", SIMCONNECT_DATATYPE_INT64);
  // The clock starts one hour after midnight, so 90 seconds later the time of day is 3600 + 90 =
  // 3690 seconds, the value expected at offset 64.
  engine.step(90'000);  // 01:01:30Z
  dispatch();
  rec.messages.clear();
  ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 109, 403, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE), S_OK);
  dispatch();
  auto data = rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
  ASSERT_EQ(data.size(), 1u);
  auto head = as<SIMCONNECT_RECV_SIMOBJECT_DATA>(data[0]);
  EXPECT_EQ(head.dwRequestID, 109u);
  EXPECT_EQ(head.dwObjectID, 7u);  // the real id, not 0
  EXPECT_EQ(head.dwDefineID, 403u);
  EXPECT_EQ(head.dwDefineCount, 11u);
  Bytes b = blockOf(data[0]);
  // Eight doubles and three 64-bit integers make 88 bytes without padding. The size is asserted
  // before any field is read because field does not check its offset.
  ASSERT_EQ(b.size(), 8u * 8 + 3 * 8);
  EXPECT_DOUBLE_EQ(field<double>(b, 0), 52.3013);
  EXPECT_DOUBLE_EQ(field<double>(b, 8), 4.7572);
  // The engine holds the heading in degrees and the definition asks for radians. A tolerance is
  // used because the conversion may round; the heading is the fifth double, hence offset 32.
  EXPECT_NEAR(field<double>(b, 32), 240.0 * M_PI / 180.0, 1e-12);
  EXPECT_DOUBLE_EQ(field<double>(b, 40), -3.5);
  EXPECT_DOUBLE_EQ(field<double>(b, 48), 7.5);  // altitude over the flat terrain at -11 ft
  EXPECT_EQ(field<int64_t>(b, 64), 3690);
  EXPECT_EQ(field<int64_t>(b, 72), 1);
  EXPECT_EQ(field<int64_t>(b, 80), 2025);
}

TEST_F(SimConnectTest, TextAndNarrowFieldsArePackedAsDefined) {
  SimConnect_AddToDataDefinition(h, 500, "TITLE", nullptr, SIMCONNECT_DATATYPE_STRINGV);
  SimConnect_AddToDataDefinition(h, 500, "ATC MODEL", nullptr, SIMCONNECT_DATATYPE_STRING32);
  SimConnect_AddToDataDefinition(h, 500, "ATC MODEL", nullptr, SIMCONNECT_DATATYPE_STRING8);
  SimConnect_AddToDataDefinition(h, 500, "SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT32);
  SimConnect_AddToDataDefinition(h, 500, "Plane Altitude", "meters", SIMCONNECT_DATATYPE_FLOAT32);
  SimConnect_RequestDataOnSimObject(h, 1, 500, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE);
  dispatch();
  auto data = rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
  ASSERT_EQ(data.size(), 1u);
  Bytes b = blockOf(data[0]);
  const std::string title = engine.config().userTitle;
  // The title has variable length and comes first, so the offsets of the later fields depend on it
  // and are counted on from its end instead of being written as constants.
  ASSERT_STREQ(reinterpret_cast<const char*>(b.data()), title.c_str());
  // A title of 21 characters takes 22 bytes with its NUL; (22 + 3) / 4 * 4 gives 24, where the
  // next field starts.
  size_t pos = (title.size() + 1 + 3) / 4 * 4;  // NUL-terminated, padded to 4
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + pos), "TT:ATCCOM.AC_MODEL_A20N.0.text");
  // A fixed string takes its full width however short the text is: the model name has 30
  // characters and still fills 32 bytes.
  pos += 32;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + pos)), "TT:ATCC");  // cut to 7 + NUL
  pos += 8;
  EXPECT_EQ(field<int32_t>(b, pos), 1);
  // The 4-byte float follows the 4-byte integer directly, and the block ends right after it, so
  // narrow fields are not widened to 8 bytes. The expected value is -3.5 ft in metres, about
  // -1.0668.
  EXPECT_FLOAT_EQ(field<float>(b, pos + 4), static_cast<float>(-3.5 * 0.3048));
  EXPECT_EQ(b.size(), pos + 8);
}

TEST_F(SimConnectTest, FramesSecondAnswersAndSimEventFollowTheEngineClock) {
  SimConnect_SubscribeToSystemEvent(h, 201, "Sim");
  SimConnect_SubscribeToSystemEvent(h, 204, "Frame");
  SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64);
  SimConnect_RequestDataOnSimObject(h, 108, 409, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SECOND);
  dispatch();
  auto sim = rec.take(SIMCONNECT_RECV_ID_EVENT);
  ASSERT_EQ(sim.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT>(sim[0]).uEventID, 201u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT>(sim[0]).dwData, 1u);
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(), 1u);  // the first answer at once

  // Stops one millisecond short of the first full second, so the next per-second answer is not yet
  // due.
  engine.step(999);
  dispatch();
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(), 0u);
  auto frames = rec.take(SIMCONNECT_RECV_ID_EVENT_FRAME);
  EXPECT_EQ(frames.size(), 29u);  // 30 per second; the 30th falls at 999.99 ms
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT_FRAME>(frames[0]).uEventID, 204u);
  EXPECT_FLOAT_EQ(as<SIMCONNECT_RECV_EVENT_FRAME>(frames[0]).fFrameRate, 30.0f);

  engine.step(1999);  // to 2.998 s: answers at 1 s and 2 s
  dispatch();
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(), 2u);
  // Frames lie 33.333 ms apart, so 89 of them fall within the first 2998 ms; 29 were taken before,
  // which leaves 60.
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_EVENT_FRAME).size(), 60u);

  // The Sim event carries the state as its data: 1 on subscribing while the simulator runs, 0 once
  // it is stopped.
  engine.injectSimRunning(false);
  dispatch();
  sim = rec.take(SIMCONNECT_RECV_ID_EVENT);
  ASSERT_EQ(sim.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT>(sim[0]).dwData, 0u);

  // PERIOD_NEVER cancels.
  SimConnect_RequestDataOnSimObject(h, 108, 409, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_NEVER);
  // The clock goes from 2.998 s to 5.998 s, past the answers that would have been due at 3, 4 and
  // 5 s. The cancelling call names the same request id, 108, as the one that started them.
  engine.step(3000);
  dispatch();
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(), 0u);
}

TEST_F(SimConnectTest, ChangedFlagSuppressesRepeatedBlocks) {
  SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64);
  SimConnect_RequestDataOnSimObject(h, 108, 409, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SECOND,
                                    SIMCONNECT_DATA_REQUEST_FLAG_CHANGED);
  // The user aircraft stays on the ground, so the value does not change: the first answer is sent,
  // and those due at the following seconds are held back as repeats.
  engine.step(5000);
  dispatch();
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size(), 1u);
}

TEST_F(SimConnectTest, CreatedAircraftIsAnnouncedThenAnsweredByType) {
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  defineByType();
  SIMCONNECT_DATA_INITPOSITION init{52.3020, 4.7580, 0, 0, 0, 240, 1, 0};
  // The title is given in lower case on purpose; it still finds the installed aircraft. The
  // altitude of 0 does not count either, since the aircraft is created on the ground and takes its
  // height from there.
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "airbus a320 neo asobo", "KLM1234", init, 104), S_OK);
  dispatch();
  EXPECT_TRUE(rec.take(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).empty()) << "announced later, not at once";

  engine.step(1);
  dispatch();
  // ObjectAdded comes before the assigned id, so a client that receives the announcement cannot
  // yet know it is its own. The two are matched by the object id, and the assigned id names the
  // create request, 104.
  ASSERT_EQ(rec.messages.size(), 2u);
  ASSERT_EQ(reinterpret_cast<SIMCONNECT_RECV*>(rec.messages[0].data())->dwID,
            static_cast<DWORD>(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE));
  auto added = as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(rec.messages[0]);
  auto assigned = as<SIMCONNECT_RECV_ASSIGNED_OBJECT_ID>(rec.messages[1]);
  rec.messages.clear();
  EXPECT_EQ(added.uEventID, 202u);
  EXPECT_EQ(added.eObjType, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
  EXPECT_GT(added.dwData, 7u);
  EXPECT_EQ(assigned.dwID, static_cast<DWORD>(SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID));
  EXPECT_EQ(assigned.dwRequestID, 104u);
  EXPECT_EQ(assigned.dwObjectID, added.dwData);

  ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(h, 101, 404, 20000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT), S_OK);
  dispatch();
  auto answers = rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
  // A query by type includes the user aircraft, which comes first here. Entry numbers count from
  // 1, so the created aircraft is entry 2 of 2.
  ASSERT_EQ(answers.size(), 2u);
  auto userHead = as<SIMCONNECT_RECV_SIMOBJECT_DATA>(answers[0]);
  auto aiHead = as<SIMCONNECT_RECV_SIMOBJECT_DATA>(answers[1]);
  EXPECT_EQ(userHead.dwObjectID, 7u);
  EXPECT_EQ(aiHead.dwObjectID, added.dwData);
  EXPECT_EQ(aiHead.dwRequestID, 101u);
  EXPECT_EQ(aiHead.dwentrynumber, 2u);
  EXPECT_EQ(aiHead.dwoutof, 2u);
  Bytes b = blockOf(answers[1]);
  EXPECT_DOUBLE_EQ(field<double>(b, 0), 7.2);   // created on the ground: at its static CG height
  EXPECT_DOUBLE_EQ(field<double>(b, 8), -11.0);
  EXPECT_EQ(field<int64_t>(b, 16), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 24), "KLM1234");
  EXPECT_EQ(b.size(), 24u + 32u);
}

TEST_F(SimConnectTest, ByTypeAnswerLeavesOutAircraftBeyondTheRadius) {
  defineByType();
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  DWORD near = create("Boeing 737-800 Asobo", "NEAR", 52.31, 4.7572);   // ~970 m
  DWORD far = create("Boeing 737-800 Asobo", "FAR", 52.40, 4.7572);     // ~11 km
  ASSERT_NE(near, far);
  // The radius of 5000 m lies between the two distances. Two answers are right even so: the user
  // aircraft and the near one.
  SimConnect_RequestDataOnSimObjectType(h, 101, 404, 5000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
  dispatch();
  auto answers = rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(as<SIMCONNECT_RECV_SIMOBJECT_DATA>(answers[1]).dwObjectID, near);
  // 500 ft over terrain at -11 ft.
  EXPECT_DOUBLE_EQ(field<double>(blockOf(answers[1]), 0), 511.0);
  EXPECT_EQ(field<int64_t>(blockOf(answers[1]), 16), 0);
}

TEST_F(SimConnectTest, UnknownTitleFailsWithException22NamingThatCreatesPacket) {
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  SIMCONNECT_DATA_INITPOSITION init{52.3, 4.75, 0, 0, 0, 0, 1, 0};
  // Both creates return S_OK, because an unknown title is not reported by the call but later by an
  // exception. The packet id is the link back, so it is read after each create before the next one
  // replaces it.
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Neo Asobo", "OK1", init, 104), S_OK);
  const DWORD goodPacket = lastPacket();
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Fokker 100 Nowhere", "BAD1", init, 104), S_OK);
  const DWORD badPacket = lastPacket();
  EXPECT_NE(goodPacket, badPacket);
  engine.step(10);
  dispatch();
  auto ex = rec.take(SIMCONNECT_RECV_ID_EXCEPTION);
  ASSERT_EQ(ex.size(), 1u);
  auto e = as<SIMCONNECT_RECV_EXCEPTION>(ex[0]);
  EXPECT_EQ(e.dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED));
  EXPECT_EQ(e.dwSendID, badPacket);
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE).size(), 1u);  // only the good one
  // The list of object ids leaves out the user aircraft, so one entry means just the aircraft that
  // was created.
  EXPECT_EQ(engine.objectIds().size(), 1u);
}

TEST_F(SimConnectTest, RemovedObjectIsReportedAndThenUnknown) {
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  SimConnect_SubscribeToSystemEvent(h, 203, "ObjectRemoved");
  SimConnect_MapClientEventToSimEvent(h, 222, "THROTTLE_SET");
  DWORD id = create("Boeing 737-800 Asobo", "RM1", 52.3, 4.75);
  // Unlike a creation, a removal is announced at the next dispatch without a step of the clock.
  ASSERT_EQ(SimConnect_AIRemoveObject(h, id, 105), S_OK);
  dispatch();
  auto removed = rec.take(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(removed[0]).uEventID, 203u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(removed[0]).dwData, id);
  EXPECT_FALSE(engine.object(id));

  // An event to an object that no longer exists is answered by an exception naming this packet, so
  // its id is fetched before anything else is sent.
  SimConnect_TransmitClientEvent(h, id, 222, 100, 301, 0);
  const DWORD packet = lastPacket();
  dispatch();
  auto ex = rec.take(SIMCONNECT_RECV_ID_EXCEPTION);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EXCEPTION>(ex[0]).dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID));
  EXPECT_EQ(as<SIMCONNECT_RECV_EXCEPTION>(ex[0]).dwSendID, packet);
}

TEST_F(SimConnectTest, AiObjectKeepsPositionEventsAndFlightPlan) {
  const char* names[] = {"Plane Latitude", "Plane Longitude", "Plane Pitch degrees", "Plane Bank degrees",
                         "Plane Heading degrees true", "Plane Altitude", "Vertical Speed", "Airspeed True"};
  const char* units[] = {"degree", "degree", "radians", "radians", "radians", "feet", "feet per second", "knots"};
  for (int i = 0; i < 8; ++i) SimConnect_AddToDataDefinition(h, 402, names[i], units[i], SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 401, "SPOILERS HANDLE POSITION", "percent", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 401, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 401, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", SIMCONNECT_DATATYPE_FLOAT64);
  struct Ev {
    DWORD id;
    const char* name;
  };
  const Ev evs[] = {{206, "BEACON_LIGHTS_SET"}, {207, "NAV_LIGHTS_SET"}, {214, "FREEZE_LATITUDE_LONGITUDE_SET"},
                    {215, "FREEZE_ALTITUDE_SET"}, {216, "FREEZE_ATTITUDE_SET"}, {217, "FLAPS_SET"},
                    {219, "GEAR_SET"}, {220, "ENGINE_AUTO_START"}, {222, "THROTTLE_SET"}};
  for (auto& e : evs) ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h, e.id, e.name), S_OK);
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  DWORD id = create("Airbus A320 Neo Asobo", "POS1", 52.3, 4.75);

  // The values stand in the order and units of definition 402, angles in radians: pi / 2 is a
  // heading of 90 degrees. The array is sent as raw bytes, so its 64 bytes must match the
  // definition field for field.
  double pos[8] = {52.31, 4.76, 0.05, -0.1, M_PI / 2, 1200, 10, 150};
  ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 402, id, 0, 0, sizeof pos, pos), S_OK);
  // The two throttle levers get different values so that the check on the second one, 81, would
  // notice if both were filled from the first.
  double controls[3] = {50, 80, 81};
  ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 401, id, 0, 0, sizeof controls, controls), S_OK);
  for (DWORD e : {214u, 215u, 216u}) SimConnect_TransmitClientEvent(h, id, e, 1, 301, 0);
  SimConnect_TransmitClientEvent(h, id, 207, 1, 301, 0);
  SimConnect_TransmitClientEvent(h, id, 217, 8191, 301, 0);
  SimConnect_TransmitClientEvent(h, id, 219, 0, 301, 0);
  SimConnect_TransmitClientEvent(h, id, 220, 0, 301, 0);
  SimConnect_AIReleaseControl(h, id, 103);

  // Process and object id are part of the folder name, so test runs going on at the same time do
  // not use or delete each other's plans.
  auto dir = std::filesystem::temp_directory_path() /
             ("twk_h5_plan_" + std::to_string(::getpid()) + "_" + std::to_string(id));
  std::filesystem::create_directories(dir);
  auto plan = dir / (std::to_string(id) + ".pln");
  // The stream is a temporary that closes at the end of the statement, so the plan is completely
  // on disk before the library is given its path.
  std::ofstream(plan) << "<FlightPlan.FlightPlan>\r\n<DepartureID>EDDF</DepartureID>\r\n"
                         "<DestinationID>KJFK</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n";
  ASSERT_EQ(SimConnect_AISetAircraftFlightPlan(h, id, plan.string().c_str(), 110), S_OK);
  SimConnect_AISetAircraftFlightPlan(h, id, (dir / "missing.pln").string().c_str(), 110);
  const DWORD missingPacket = lastPacket();
  dispatch();
  std::filesystem::remove_all(dir);

  auto o = engine.object(id);
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(o->lat, 52.31);
  EXPECT_NEAR(o->headingDeg, 90.0, 1e-9);
  EXPECT_NEAR(o->bankDeg, -0.1 * 180 / M_PI, 1e-9);
  EXPECT_DOUBLE_EQ(o->altFt, 1200);
  EXPECT_EQ(o->lastPositionBlock.size(), sizeof pos);
  // The block is kept exactly as it was sent, so it can be compared byte for byte, while the
  // decoded angles above have gone through a conversion and need a tolerance.
  EXPECT_EQ(std::memcmp(o->lastPositionBlock.data(), pos, sizeof pos), 0);
  EXPECT_DOUBLE_EQ(o->spoilersHandlePct, 50);
  EXPECT_DOUBLE_EQ(o->throttleLeverPct[1], 81);
  EXPECT_TRUE(o->freezeLatLon && o->freezeAltitude && o->freezeAttitude);
  EXPECT_EQ(o->lights[0], 1u);
  EXPECT_EQ(o->flaps, 8191u);
  EXPECT_EQ(o->gear, 0u);
  // ENGINE_AUTO_START was sent with data 0, so it is the event itself and not its value that
  // starts the engines.
  EXPECT_TRUE(o->enginesRunning);
  EXPECT_TRUE(o->aiControlReleased);
  EXPECT_EQ(o->departure, "EDDF");
  EXPECT_EQ(o->destination, "KJFK");

  // One exception in the whole sequence means that the other calls were accepted; the one that
  // failed is the plan whose file does not exist.
  auto ex = rec.take(SIMCONNECT_RECV_ID_EXCEPTION);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EXCEPTION>(ex[0]).dwException,
            static_cast<DWORD>(SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED));
  EXPECT_EQ(as<SIMCONNECT_RECV_EXCEPTION>(ex[0]).dwSendID, missingPacket);

  // The position can be read back through a definition with other units.
  SimConnect_AddToDataDefinition(h, 600, "PLANE HEADING DEGREES TRUE", "degrees", SIMCONNECT_DATATYPE_FLOAT64);
  // The altitude was written in feet and is read in metres: 1200 * 0.3048 = 365.76. The heading
  // likewise went in as radians and comes back as degrees, so the units belong to each definition
  // and not to the object.
  SimConnect_AddToDataDefinition(h, 600, "Plane Altitude", "meters", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_RequestDataOnSimObject(h, 9, 600, id, SIMCONNECT_PERIOD_ONCE);
  dispatch();
  auto data = rec.take(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_NEAR(field<double>(blockOf(data[0]), 0), 90.0, 1e-9);
  EXPECT_NEAR(field<double>(blockOf(data[0]), 8), 1200 * 0.3048, 1e-9);
}

TEST_F(SimConnectTest, WrongUnitSizeIsASizeMismatch) {
  SimConnect_AddToDataDefinition(h, 402, "Plane Latitude", "degree", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 402, "Plane Longitude", "degree", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  DWORD id = create("Airbus A320 Neo Asobo", "SZ1", 52.3, 4.75);
  double pos[2] = {1, 2};
  // Two doubles are defined, 16 bytes, but 8 are passed. The block is refused as a whole: the
  // latitude stays 52.3 and does not become 1, although the bytes for it were there.
  SimConnect_SetDataOnSimObject(h, 402, id, 0, 0, 8, pos);
  dispatch();
  auto ex = rec.take(SIMCONNECT_RECV_ID_EXCEPTION);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EXCEPTION>(ex[0]).dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_SIZE_MISMATCH));
  EXPECT_DOUBLE_EQ(engine.object(id)->lat, 52.3);
}

TEST_F(SimConnectTest, QuitEndsTheConversationAndTheSimulator) {
  engine.injectQuit();
  dispatch();
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_QUIT).size(), 1u);
  // Once QUIT has been handed over, the dispatch tells that the link is over.
  EXPECT_NE(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_NE(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), S_OK);
  HANDLE other = nullptr;
  EXPECT_NE(SimConnect_Open(&other, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  // The handle still has to be closed after a quit, and that close succeeds even though other
  // calls on it fail. It is then set to null so that TearDown does not close it again.
  EXPECT_EQ(SimConnect_Close(h), S_OK);
  h = nullptr;
}

TEST_F(SimConnectTest, InjectedCallFailureReturnsAnErrorOnceAndDoesNothing) {
  // Without a count the injection covers one call: the first create fails and leaves no object,
  // the second with the same title and position succeeds.
  engine.failNextCalls("SimConnect_AICreateNonATCAircraft");
  SIMCONNECT_DATA_INITPOSITION init{52.3, 4.75, 0, 0, 0, 0, 1, 0};
  EXPECT_NE(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Neo Asobo", "F1", init, 104), S_OK);
  EXPECT_TRUE(engine.objectIds().empty());
  EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Neo Asobo", "F2", init, 104), S_OK);
  // The object exists in the engine as soon as the call returns; only its announcement waits for
  // the clock.
  EXPECT_EQ(engine.objectIds().size(), 1u);
}

TEST_F(SimConnectTest, FlightLoadedTeleportAndExceptionInjections) {
  SimConnect_SubscribeToSystemEvent(h, 205, "FlightLoaded");
  engine.injectFlightLoaded("flights/other.FLT");
  // The last argument comes back as dwIndex, which the check below uses to see that the injected
  // values reach the client.
  engine.injectException(SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 0, 3);
  dispatch();
  auto file = rec.take(SIMCONNECT_RECV_ID_EVENT_FILENAME);
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT_FILENAME>(file[0]).uEventID, 205u);
  EXPECT_STREQ(as<SIMCONNECT_RECV_EVENT_FILENAME>(file[0]).szFileName, "flights/other.FLT");
  auto ex = rec.take(SIMCONNECT_RECV_ID_EXCEPTION);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EXCEPTION>(ex[0]).dwIndex, 3u);

  engine.teleportUser(50.0379, 8.5622);
  EXPECT_DOUBLE_EQ(engine.user().lat, 50.0379);
  EXPECT_DOUBLE_EQ(engine.user().lon, 8.5622);
}

TEST_F(SimConnectTest, SessionShowsWhatTheClientSetUpAndKeepsItsStateAtTheClose) {
  // Events are subscribed and mapped here with the higher id first, so the comparisons below show
  // that the session lists them in the order of the calls and not sorted by id.
  SimConnect_SubscribeToSystemEvent(h, 204, "Frame");
  SimConnect_SubscribeToSystemEvent(h, 201, "Sim");
  SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64, 0.5f, 3);
  SimConnect_AddToDataDefinition(h, 407, "TITLE", nullptr, SIMCONNECT_DATATYPE_STRINGV);
  SimConnect_MapClientEventToSimEvent(h, 219, "GEAR_SET");
  SimConnect_MapClientEventToSimEvent(h, 207, "NAV_LIGHTS_SET");
  SimConnect_AddClientEventToNotificationGroup(h, 301, 207, 1);
  SimConnect_AddClientEventToNotificationGroup(h, 301, 219, 0);
  SimConnect_SetNotificationGroupPriority(h, 301, SIMCONNECT_GROUP_PRIORITY_HIGHEST);
  SimConnect_RequestDataOnSimObject(h, 108, 409, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE);

  auto sessions = engine.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // A reference into the local list of sessions. It must not be used after that list is assigned
  // anew further down.
  const simstandin::SessionInfo& s = sessions[0];
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.clientName, "Tarnwick");
  using Named = std::vector<std::pair<DWORD, std::string>>;
  EXPECT_EQ(s.systemEvents, (Named{{204, "Frame"}, {201, "Sim"}}));
  ASSERT_EQ(s.definitions.size(), 2u);
  EXPECT_EQ(s.definitions.at(409),
            (std::vector<simstandin::DatumInfo>{{"SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64, 0.5f, 3}}));
  // A datum added without the optional arguments shows their defaults, an epsilon of 0 and the
  // unused datum id, and a null unit appears as empty text.
  EXPECT_EQ(s.definitions.at(407), (std::vector<simstandin::DatumInfo>{
                                       {"TITLE", "", SIMCONNECT_DATATYPE_STRINGV, 0.0f, SIMCONNECT_UNUSED}}));
  EXPECT_EQ(s.clientEvents, (Named{{219, "GEAR_SET"}, {207, "NAV_LIGHTS_SET"}}));
  EXPECT_EQ(s.groups.at(301), (std::vector<simstandin::GroupMember>{{207, true}, {219, false}}));
  EXPECT_EQ(s.groupPriorities, (std::map<DWORD, DWORD>{{301, SIMCONNECT_GROUP_PRIORITY_HIGHEST}}));
  ASSERT_EQ(s.setupCalls.size(), 9u) << "the data request is not a setup call";
  EXPECT_EQ(s.setupCalls[0], (nlohmann::json{{"call", "SubscribeToSystemEvent"}, {"event", 204}, {"name", "Frame"}}));

  SimConnect_ClearDataDefinition(h, 409);
  SimConnect_UnsubscribeFromSystemEvent(h, 204);
  SimConnect_Close(h);
  h = nullptr;
  sessions = engine.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(sessions[0].open);
  EXPECT_EQ(sessions[0].definitions.count(409), 0u);
  EXPECT_EQ(sessions[0].definitions.count(407), 1u);
  EXPECT_EQ(sessions[0].systemEvents, (Named{{201, "Sim"}}));
  // The nine earlier calls are followed by clear, unsubscribe and close at indexes 9, 10 and 11.
  // The log and the remaining set-up can still be read after the session has closed.
  ASSERT_EQ(sessions[0].setupCalls.size(), 12u);
  EXPECT_EQ(sessions[0].setupCalls[9], (nlohmann::json{{"call", "ClearDataDefinition"}, {"def", 409}}));
  EXPECT_EQ(sessions[0].setupCalls[11], (nlohmann::json{{"call", "Close"}}));
}

// Nobody dispatches for twenty simulated minutes: the received messages
// stop at their limit, the oldest give way, and what is kept is handed over.
TEST_F(SimConnectTest, UndispatchedMessagesStayWithinTheirLimit) {
  // What one queued frame counts against the limit: the message itself and a fixed overhead per
  // message. Since nothing but frames is queued here, byte totals can be turned into message
  // counts.
  const size_t frameCost = sizeof(SIMCONNECT_RECV_EVENT_FRAME) + simconnect::kMessageOverhead;
  SimConnect_SubscribeToSystemEvent(h, 204, "Frame");
  // One minute at 30 frames a second gives 1800 messages, still below the limit, so none is
  // dropped yet.
  engine.step(60'000);
  auto minute = simconnect::queueState(h);
  ASSERT_TRUE(minute);
  EXPECT_EQ(minute->receivedMessages, 1800u);
  EXPECT_EQ(minute->receivedBytes, 1800u * frameCost);
  EXPECT_EQ(minute->droppedMessages, 0u);

  engine.step(10 * 60'000);
  auto tenMinutes = *simconnect::queueState(h);
  EXPECT_GT(tenMinutes.droppedMessages, 0u);
  EXPECT_LE(tenMinutes.receivedBytes, simconnect::kMaxReceivedBytes);
  engine.step(10 * 60'000);
  auto twentyMinutes = *simconnect::queueState(h);
  EXPECT_EQ(twentyMinutes.receivedBytes, tenMinutes.receivedBytes) << "no growth";
  // The division drops the remainder: the queue holds as many whole frames as fit. This works
  // because SetUp has already fetched the OPEN message, which would cost a different number of
  // bytes.
  EXPECT_EQ(twentyMinutes.receivedMessages, simconnect::kMaxReceivedBytes / frameCost);
  // Once the queue is full, every new frame pushes out one old frame of the same size, so ten
  // minutes add 600 * 30 = 18000 to the dropped count.
  EXPECT_EQ(twentyMinutes.droppedMessages, tenMinutes.droppedMessages + 18000u);

  dispatch();
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_EVENT_FRAME).size(), twentyMinutes.receivedMessages);
  EXPECT_EQ(simconnect::queueState(h)->receivedBytes, 0u);
  EXPECT_FALSE(simconnect::queueState(reinterpret_cast<HANDLE>(0x1)));
}

// The callback may call the library, even from the message that started it.
TEST_F(SimConnectTest, CallbackMayCallTheLibraryWithoutDeadlock) {
  // The callback must be a plain function, so the lambda cannot capture; the handle and the
  // counter reach it through this context.
  struct Ctx {
    HANDLE h;
    int data = 0;
  } ctx{h};
  SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT64);
  SimConnect_SubscribeToSystemEvent(h, 201, "Sim");
  auto proc = [](SIMCONNECT_RECV* p, DWORD, void* c) {
    auto* x = static_cast<Ctx*>(c);
    if (p->dwID == SIMCONNECT_RECV_ID_EVENT) {
      // Calls back into the library on the handle being dispatched. If the dispatch held a
      // non-recursive lock while running the callback, this call would hang.
      EXPECT_EQ(SimConnect_RequestDataOnSimObject(x->h, 108, 409, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE),
                S_OK);
    }
    if (p->dwID == SIMCONNECT_RECV_ID_SIMOBJECT_DATA) ++x->data;
  };
  ASSERT_EQ(SimConnect_CallDispatch(h, proc, &ctx), S_OK);
  EXPECT_EQ(ctx.data, 0);  // arrived during the callback: handed over by the next dispatch
  ASSERT_EQ(SimConnect_CallDispatch(h, proc, &ctx), S_OK);
  EXPECT_EQ(ctx.data, 1);
}

TEST_F(SimConnectTest, ClosingAClientRemovesItsAircraftForTheOthers) {
  HANDLE other = nullptr;
  ASSERT_EQ(SimConnect_Open(&other, "Watcher", nullptr, 0, nullptr, 0), S_OK);
  // The second client asks for removals only, so the creation below does not reach it and exactly
  // one add-or-remove message is expected.
  SimConnect_SubscribeToSystemEvent(other, 203, "ObjectRemoved");
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  DWORD id = create("Airbus A320 Neo Asobo", "GONE", 52.3, 4.75);
  SimConnect_Close(h);
  h = nullptr;
  Recorder watcher;
  SimConnect_CallDispatch(other, &Recorder::proc, &watcher);
  auto removed = watcher.take(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(removed[0]).dwData, id);
  EXPECT_TRUE(engine.objectIds().empty());
  // TearDown knows only the fixture's own handle, so the second client is closed here.
  SimConnect_Close(other);
}

// The host's form of a path: under Wine the Unix path of a Windows one, for a
// stand-in simulator that runs on the host; nothing on Linux itself or on
// Windows.
TEST(SimConnectHostPath, WineGivesTheUnixPathOfAWindowsOne) {
#ifdef _WIN32
  // Wine's ntdll exports this function and that of Windows does not, which makes it the usual way
  // to tell the two apart at run time.
  const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
  const bool underWine = false;
#endif
  if (!underWine) {
    EXPECT_EQ(simconnect::hostPathOf("C:\\users\\x\\Tarnwick\\100.pln"), "");
    EXPECT_EQ(simconnect::hostPathOf("/tmp/100.pln"), "");
    return;
  }
  // Drive Z: is the host's root; C: lies in the Wine prefix. The file itself
  // need not be there yet, its folder must.
  EXPECT_EQ(simconnect::hostPathOf("Z:\\tmp\\100.pln"), "/tmp/100.pln");
  const std::string onC = simconnect::hostPathOf("C:\\windows\\100.pln");
  const std::string tail = "/windows/100.pln";
  // Guards the subtraction below, which would wrap around for a result shorter than the tail. The
  // part before the tail depends on where the prefix lies, so only the leading slash and the tail
  // are checked.
  ASSERT_GT(onC.size(), tail.size()) << onC;
  EXPECT_EQ(onC.front(), '/') << onC;
  EXPECT_EQ(onC.substr(onC.size() - tail.size()), tail) << onC;
  EXPECT_EQ(simconnect::hostPathOf("C:\\no such folder\\100.pln"), "");
  EXPECT_EQ(simconnect::hostPathOf(""), "");
}

TEST(SimConnectEngineLifetime, CallsFailSafelyAfterTheEngineIsGone) {
  HANDLE h = nullptr;
  {
    simstandin::Engine engine(baseConfig());
    simstandin::InProcessRegistration reg(engine);
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  }
  // The block above has ended both the registration and the engine while the handle was still
  // open. Calls on it return an error, but the close still succeeds so that the client can give
  // the handle back.
  EXPECT_NE(SimConnect_SubscribeToSystemEvent(h, 201, "Sim"), S_OK);
  EXPECT_EQ(SimConnect_Close(h), S_OK);
}

TEST(SimConnectEngineLifetime, MessagesSentBeforeTheEndAreHandedOverBeforeTheDispatchFails) {
  HANDLE h = nullptr;
  Recorder rec;
  {
    simstandin::Engine engine(baseConfig());
    simstandin::InProcessRegistration reg(engine);
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  }
  // The OPEN message was queued before the engine ended and is still delivered with S_OK. The loss
  // of the engine shows only at the next dispatch, when nothing is left to hand over, so a client
  // does not miss its last messages.
  EXPECT_EQ(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK);
  EXPECT_EQ(rec.take(SIMCONNECT_RECV_ID_OPEN).size(), 1u);
  EXPECT_NE(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK);  // gone without a QUIT
  EXPECT_EQ(SimConnect_Close(h), S_OK);
}

}  // namespace
