// The stand-in simulator: scenario files, the user aircraft's timeline,
// scripted events, the trace file, and the sim-standin program over its socket.
#include <SimConnect.h>
#include <simconnect_queues.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/simstandin/standin_wire.h"
#include "simstandin/engine.h"
#include "simstandin/packages.h"
#include "simstandin/server.h"
#include "support/silentsim.h"
#include "support/testing.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the
// environment as it stands at that moment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// A folder for one test, named after the test and the process id so that parallel runs do not
// meet. Two of them in the same test would share the path, and the second would empty the first.
struct TempDir {
  fs::path path;
  TempDir() {
    // Null outside a running test, so a TempDir must not be made at namespace scope.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = fs::temp_directory_path() /
           ("twk_h5_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    // The overload with an error code does not throw on a file it cannot remove, which matters in
    // a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Keeps a copy of each message handed to `proc`, in order of arrival, so that a test can look at
// it after the dispatch has returned.
struct Recorder {
  std::vector<Bytes> messages;
  // Static because the dispatch takes a plain function pointer; the recorder itself comes back
  // through `ctx`, so callers must pass its address there.
  static void CALLBACK proc(SIMCONNECT_RECV* p, DWORD size, void* ctx) {
    auto* b = reinterpret_cast<uint8_t*>(p);
    static_cast<Recorder*>(ctx)->messages.emplace_back(b, b + size);
  }
  size_t count(DWORD id) const {
    size_t n = 0;
    for (auto& m : messages) n += reinterpret_cast<const SIMCONNECT_RECV*>(m.data())->dwID == id;
    return n;
  }
  // Points into `messages`: clearing the list or dispatching again may leave the pointer dangling.
  // Null when no message has that id.
  const Bytes* first(DWORD id) const {
    for (auto& m : messages)
      if (reinterpret_cast<const SIMCONNECT_RECV*>(m.data())->dwID == id) return &m;
    return nullptr;
  }
  // Over the socket answers come after the call has returned: dispatches
  // until `count` messages of that id have arrived, or 10 s have passed.
  bool dispatchUntil(HANDLE h, DWORD id, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (this->count(id) < count && std::chrono::steady_clock::now() < deadline) {
      // One dispatch may hand over several messages, of other ids too, and all are recorded. The
      // count can therefore end above the wanted one; tests that need an exact number check it
      // afterwards.
      SimConnect_CallDispatch(h, &Recorder::proc, this);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return this->count(id) >= count;
  }
};

// Copies a message into a typed value, which avoids reading a struct from a byte buffer that may
// not be aligned for it. A message shorter than T leaves the remaining fields zero, and a longer
// one is cut.
template <typename T>
T as(const Bytes& b) {
  T v{};
  std::memcpy(&v, b.data(), std::min(sizeof v, b.size()));
  return v;
}

// A line that is not JSON throws and so fails the test. A file that cannot be opened gives an
// empty list.
std::vector<json> readLines(const fs::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

// ---------------------------------------------------------------------------
// Scenario and timeline
// ---------------------------------------------------------------------------

TEST(StandinTimeline, InterpolatesStepsAndWrapsHeadings) {
  // A keyframe may leave values out, which then carry over: the one at 20 s sets just the
  // latitude, so longitude 9, altitude 3000 and heading 10 stay. Headings turn the short way, so
  // halfway from 350 to 10 is 0 and not 180.
  json scenario = {{"user",
                    {{"timeline",
                      {{{"t", 0}, {"lat", 50.0}, {"lon", 8.0}, {"altFt", 1000}, {"headingDeg", 350}, {"onGround", false}},
                       {{"t", 10}, {"lat", 51.0}, {"lon", 9.0}, {"altFt", 3000}, {"headingDeg", 10}},
                       {{"t", 20}, {"lat", 52.0}, {"step", true}},
                       {{"t", 30}, {"altFt", -5}, {"aglFt", 0}, {"onGround", true}}}}}}};
  simstandin::Engine engine(simstandin::configFromJson(scenario));
  struct Case {
    uint32_t atMs;
    double lat, lon, alt, heading;
    bool onGround;
  };
  const Case cases[] = {
      {0, 50.0, 8.0, 1000, 350, false},
      {5000, 50.5, 8.5, 2000, 0, false},     // halfway, across north
      {10000, 51.0, 9.0, 3000, 10, false},
      {19999, 51.0, 9.0, 3000, 10, false},   // a step keyframe holds the previous values
      {20000, 52.0, 9.0, 3000, 10, false},
      {40000, 52.0, 9.0, -5, 10, true},      // after the last keyframe: the last values
  };
  uint32_t now = 0;
  for (const auto& c : cases) {
    // The engine takes elapsed milliseconds, not a point in time. The times in the table must not
    // fall, or the unsigned difference would wrap to a huge step.
    engine.step(c.atMs - now);
    now = c.atMs;
    auto u = engine.user();
    EXPECT_NEAR(u.lat, c.lat, 1e-9) << c.atMs;
    EXPECT_NEAR(u.lon, c.lon, 1e-9) << c.atMs;
    EXPECT_NEAR(u.altFt, c.alt, 1e-9) << c.atMs;
    // Brings the heading into 0 to 360 before comparing, as 360 and 0 are the same direction: 360
    // becomes 0, and -10 becomes 350.
    EXPECT_NEAR(std::fmod(u.headingDeg + 360, 360), c.heading, 1e-9) << c.atMs;
    EXPECT_EQ(u.onGround, c.onGround) << c.atMs;
  }
  // Only the last keyframe gives a height above ground, so this shows that its value was taken
  // over.
  EXPECT_DOUBLE_EQ(engine.user().aglFt, 0);
}

// A teleport puts the user somewhere once; the timeline's motion then goes on
// from the new place instead of holding the user there.
TEST(StandinTimeline, TeleportMovesTheUserOnceAndTheTimelineGoesOnFromThere) {
  // The timeline moves 0.1 degrees and 200 ft a second. After the teleport to 40, -74 at 5 s,
  // another 2.5 s add 0.25 degrees and 500 ft: 40.25, -73.75 and 2500 ft at 7.5 s.
  json scenario = {{"user",
                    {{"timeline",
                      {{{"t", 0}, {"lat", 50.0}, {"lon", 8.0}, {"altFt", 1000}, {"onGround", false}},
                       {{"t", 10}, {"lat", 51.0}, {"lon", 9.0}, {"altFt", 3000}}}}}}};
  simstandin::Engine engine(simstandin::configFromJson(scenario));
  struct Case {
    uint32_t atMs;
    std::optional<std::array<double, 3>> teleport;  // lat, lon, altitude (NaN: kept)
    double lat, lon, alt;
  };
  // Marks an altitude the teleport leaves alone. It is turned into nullopt before the call, so the
  // engine is not handed a NaN.
  const double kept = std::nan("");
  const Case cases[] = {
      {5000, std::nullopt, 50.5, 8.5, 2000},
      {5000, std::array<double, 3>{40.0, -74.0, kept}, 40.0, -74.0, 2000},  // moved at once
      {7500, std::nullopt, 40.25, -73.75, 2500},                             // and moving on from there
      {10000, std::nullopt, 40.5, -73.5, 3000},
      {10000, std::array<double, 3>{10.0, 20.0, 500.0}, 10.0, 20.0, 500},
      {20000, std::nullopt, 10.0, 20.0, 500},  // the timeline has ended: the user stays
  };
  uint32_t now = 0;
  for (const auto& c : cases) {
    // Two rows with the same time give a step of 0, so the second row shows the teleport at work
    // without any time passing.
    engine.step(c.atMs - now);
    now = c.atMs;
    if (c.teleport) {
      const auto& [lat, lon, alt] = *c.teleport;
      engine.teleportUser(lat, lon, std::isnan(alt) ? std::nullopt : std::optional<double>(alt));
    }
    auto u = engine.user();
    EXPECT_NEAR(u.lat, c.lat, 1e-9) << c.atMs;
    EXPECT_NEAR(u.lon, c.lon, 1e-9) << c.atMs;
    EXPECT_NEAR(u.altFt, c.alt, 1e-9) << c.atMs;
  }
}

TEST(StandinScenario, BadFilesAreRejectedWithAReadableText) {
  TempDir dir;
  // Each text is paired with words the error must contain, so that whoever wrote the scenario
  // learns which key is wrong.
  const std::pair<const char*, const char*> cases[] = {
      {"{ not json", "not valid JSON"},
      {R"({"simulator": {"startZulu": "yesterday"}})", "startZulu"},
      {R"({"simulator": {"frameRate": 0}})", "frameRate"},
      {R"({"user": {"objectId": 0}})", "objectId"},
      {R"({"installedTitles": [{"atcModel": "x"}]})", "bad scenario"},
  };
  for (const auto& [text, why] : cases) {
    auto p = dir.path / "s.json";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // file is loaded. Each case overwrites the one before.
    std::ofstream(p) << text;
    try {
      simstandin::loadScenarioFile(p.string());
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::runtime_error& e) {
      // Another type of exception is not caught here and fails the test: callers can rely on
      // runtime_error for bad content as well as for a missing file.
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(simstandin::loadScenarioFile((dir.path / "missing.json").string()), std::runtime_error);
}

TEST(StandinScenario, DemoScenarioParksTheUserAtASchipholStand) {
  auto c = simstandin::loadScenarioFile(TWK_SOURCE_DIR "/tools/sim-standin/scenarios/demo.json");
  EXPECT_EQ(c.appName, "KittyHawk");
  EXPECT_DOUBLE_EQ(c.groundElevationFt, -11);
  simstandin::Engine engine(c);
  auto u = engine.user();
  // Stand B13 of EHAM, from the shared stand list.
  std::ifstream stands(TWK_REFERENCE_DATA_DIR "/stands_EHAM.csv");
  std::string line;
  bool found = false;
  while (std::getline(stands, line)) {
    // Searching backwards from position 0 can match at the start of the line alone. The comma
    // keeps a longer stand name such as B131 from matching.
    if (line.rfind("B13,", 0) != 0) continue;
    double lat = 0, lon = 0, hdg = 0;
    // Stops unless all three numbers were read; otherwise the comparison would run against the
    // zeros set above.
    ASSERT_EQ(std::sscanf(line.c_str(), "B13,gate,%lf,%lf,%lf", &lat, &lon, &hdg), 3);
    EXPECT_DOUBLE_EQ(u.lat, lat);
    EXPECT_DOUBLE_EQ(u.lon, lon);
    EXPECT_DOUBLE_EQ(u.headingDeg, hdg);
    found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(u.onGround);
  // The model text carries the ICAO type just before ".0.text".
  auto at = c.userAtcModel.find(".0.text");
  ASSERT_NE(at, std::string::npos);
  // With fewer than four characters in front, `at - 4` would wrap around and substr would throw.
  ASSERT_GE(at, 4u);
  EXPECT_EQ(c.userAtcModel.substr(at - 4, 4), "B738");
  std::vector<std::string> titles;
  for (auto& t : c.installedTitles) titles.push_back(t.title);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Airbus A320 Neo Asobo"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Boeing 737-800 Asobo"), titles.end());
  // The user's own title has to be among the installed ones too.
  EXPECT_NE(std::find(titles.begin(), titles.end(), c.userTitle), titles.end());
}

// ---------------------------------------------------------------------------
// Scripted events and the trace
// ---------------------------------------------------------------------------

TEST(StandinScript, EventsFireAtTheirTimes) {
  // The steps below add up to the event times: 1999 + 1 reaches the teleport at 2.0 s, 1000 more
  // the failure at 3.0 s, 1 + 1499 the exception at 4.5 s, and 1499 + 1 the quit at 6.0 s.
  // Changing one step shifts all later checks.
  json scenario = {{"installedTitles", {"Boeing 737-800 Asobo"}},
                   {"events",
                    {{{"at", 2.0}, {"type", "teleport"}, {"lat", 40.0}, {"lon", -74.0}},
                     {{"at", 3.0}, {"type", "fail"}, {"call", "AIRemoveObject"}},
                     {{"at", 4.5}, {"type", "exception"}, {"code", 11}},
                     {{"at", 6.0}, {"type", "quit"}}}}};
  simstandin::Engine engine(simstandin::configFromJson(scenario));
  // Lets the SimConnect calls of this process reach the engine without a socket. Declared after
  // the engine, so it is destroyed first.
  simstandin::InProcessRegistration reg(engine);
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  Recorder rec;
  engine.step(1999);
  // The user must not start at latitude 40, or the teleport could not be told from standing still.
  EXPECT_NE(engine.user().lat, 40.0);
  engine.step(1);
  EXPECT_DOUBLE_EQ(engine.user().lat, 40.0);

  engine.step(1000);
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  SIMCONNECT_DATA_INITPOSITION init{40, -74, 0, 0, 0, 0, 1, 0};
  SimConnect_AICreateNonATCAircraft(h, "Boeing 737-800 Asobo", "N1", init, 104);
  // The new aircraft is looked up after a step, with 1 ms counted into the times of the later
  // events.
  engine.step(1);
  ASSERT_EQ(engine.objectIds().size(), 1u);
  // The scripted failure uses up one call: the first removal is refused and leaves the object in
  // place, so the same call then succeeds.
  EXPECT_NE(SimConnect_AIRemoveObject(h, engine.objectIds()[0], 105), S_OK);
  EXPECT_EQ(SimConnect_AIRemoveObject(h, engine.objectIds()[0], 105), S_OK);

  engine.step(1499);
  SimConnect_CallDispatch(h, &Recorder::proc, &rec);
  // Exactly one, from the script. The refused removal above was reported by its return value and
  // must not add an exception as well.
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_EXCEPTION), 1u);
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_QUIT), 0u);
  engine.step(1499);
  SimConnect_CallDispatch(h, &Recorder::proc, &rec);
  // 5999 ms have passed here, one short of the quit.
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_QUIT), 0u);
  engine.step(1);
  SimConnect_CallDispatch(h, &Recorder::proc, &rec);
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_QUIT), 1u);
  EXPECT_FALSE(engine.running());
  SimConnect_Close(h);
}

TEST(StandinTrace, EveryAiObjectEventIsAJsonLine) {
  TempDir dir;
  auto c = simstandin::configFromJson({{"installedTitles", {"Airbus A320 Neo Asobo"}}});
  c.tracePath = (dir.path / "trace.jsonl").string();
  c.tracePositionIntervalMs = 1000;
  simstandin::Engine engine(c);
  simstandin::InProcessRegistration reg(engine);
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  SimConnect_AddToDataDefinition(h, 402, "Plane Latitude", "degree", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 402, "Plane Longitude", "degree", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_MapClientEventToSimEvent(h, 210, "LANDING_LIGHTS_SET");
  SIMCONNECT_DATA_INITPOSITION init{1, 2, 0, 0, 0, 0, 1, 0};
  SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Neo Asobo", "TR1", init, 104);
  // No such title is installed, so this one ends as `createFailed` and leaves TR1 as the single
  // object.
  SimConnect_AICreateNonATCAircraft(h, "Unknown Livery", "TR2", init, 104);
  engine.step(1);
  // `at` throws when no object was created, where `[0]` on an empty list would be undefined.
  const DWORD id = engine.objectIds().at(0);
  for (int i = 0; i < 30; ++i) {  // 30 writes in 1.5 s: traced at 0 and 1 s only
    double pos[2] = {1 + i * 0.001, 2};
    SimConnect_SetDataOnSimObject(h, 402, id, 0, 0, sizeof pos, pos);
    engine.step(50);
  }
  SimConnect_TransmitClientEvent(h, id, 210, 1, 301, 0);
  SimConnect_AIRemoveObject(h, id, 105);
  SimConnect_Close(h);

  // The file is for people: one object a line with the UTC time, the event
  // and the object first, then the event's values.
  auto lines = readLines(dir.path / "trace.jsonl");
  std::vector<std::string> events;
  for (auto& l : lines) {
    // Asserted before the values are read, because `[]` on a missing key would insert a null and
    // the conversion after it would throw.
    ASSERT_TRUE(l.contains("t") && l.contains("event") && l.contains("objectId")) << l;
    // A time counted from the engine's start would be close to 0 and fail here.
    EXPECT_GT(l["t"].get<double>(), 1.6e9) << "UTC epoch seconds";
    events.push_back(l["event"]);
  }
  // `createFailed` stands before `added` because both create calls were made before the step that
  // brought the first aircraft in. `state` is the landing light event.
  const std::vector<std::string> expected = {"create", "createFailed", "added", "position",
                                             "position", "state", "remove", "removed"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(lines[0]["callsign"], "TR1");
  EXPECT_EQ(lines[0]["title"], "Airbus A320 Neo Asobo");
  for (const char* key : {"lat", "lon", "altFt", "headingDeg", "onGround", "flightPlan"})
    EXPECT_TRUE(lines[0].contains(key)) << key;
  EXPECT_EQ(lines[1]["title"], "Unknown Livery");
  EXPECT_EQ(lines[3]["objectId"], id);
  for (const char* key : {"lat", "lon", "altFt", "headingDeg", "pitchDeg", "bankDeg", "onGround"})
    EXPECT_TRUE(lines[3].contains(key)) << key;
  // The write with i = 20 falls at 20 * 50 = 1000 ms and carries latitude 1 + 20 * 0.001 = 1.02.
  // The writes between it and the first are less than the 1000 ms interval apart from a traced
  // one.
  EXPECT_DOUBLE_EQ(lines[4]["lat"].get<double>(), 1.02) << "the write at 1 s";
  EXPECT_EQ(lines[5]["lights"], (nlohmann::json{{"landing", 1}})) << "only what changed";
  // The engine's own record keeps every step for the tests.
  std::vector<std::string> recorded;
  // The record in memory has names of its own: `created` where the file says `create`, and `event`
  // where it says `state`. The request to remove has no entry here, just the removal.
  for (const auto& l : engine.trace())
    recorded.push_back(l["event"]);
  EXPECT_EQ(recorded, (std::vector<std::string>{"created", "createFailed", "added", "position", "position",
                                                "event", "removed"}));
}

// ---------------------------------------------------------------------------
// Package folders: the titles of their aircraft.cfg files
// ---------------------------------------------------------------------------

void writeText(const fs::path& path, const std::string& text) {
  // Makes the missing parent folders, so tests can name a deep package path directly.
  fs::create_directories(path.parent_path());
  // Binary mode writes the bytes as given, whatever the platform does with line ends in text mode.
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps the order of the liveries, which the tests compare along with the titles.
std::vector<std::string> titlesOf(const simstandin::AircraftCfg& cfg) {
  std::vector<std::string> titles;
  for (const auto& l : cfg.liveries) titles.push_back(l.title);
  return titles;
}

// Good for ASCII alone, where each character is one byte beside a zero byte. "A" becomes FF FE 41
// 00 in little endian and FE FF 00 41 in big endian.
std::string utf16(const std::string& ascii, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    // Appended as single characters, since a zero byte inside a C string would end it.
    bytes += littleEndian ? c : '\0';
    bytes += littleEndian ? '\0' : c;
  }
  return bytes;
}

TEST(StandinPackages, AircraftCfgGivesOneTitlePerFltsimSection) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> titles;
  };
  const std::string two = "[FLTSIM.0]\r\ntitle = \"A\"\r\n[fltsim.1]\r\ntitle=B\r\n";
  // A section runs from one header to the next, and even a header without its closing bracket ends
  // it. In "[fltsim.0]\n[fltsim.1\ntitle=B" the title therefore belongs to no section and is
  // dropped. A commented-out header opens nothing, and a repeated one adds to its section, whose
  // first title stands.
  const Case cases[] = {
      {"either letter case, quoted or not, CR LF", two, {"A", "B"}},
      {"the file's order, not the numbers'", "[fltsim.1]\ntitle=B\n[fltsim.0]\ntitle=A\n", {"B", "A"}},
      {"comments outside quotes end the value",
       "[fltsim.0]\ntitle = \"A; with B\" ; comment\n[fltsim.1]\n  TITLE=C // note\n", {"A; with B", "C"}},
      {"blanks at the ends are dropped", "[fltsim.0]\ntitle = \"  A  \"\n", {"A"}},
      {"the first title of a section counts", "[fltsim.0]\ntitle=A\ntitle=B\n", {"A"}},
      {"a section given twice is one section", "[fltsim.0]\ntitle=A\n[fltsim.0]\ntitle=B\n", {"A"}},
      {"an empty or missing title gives none", "[fltsim.0]\ntitle=\"\"\n[fltsim.1]\nmodel=x\n[fltsim.2]\ntitle=C\n",
       {"C"}},
      {"only [fltsim.N] sections hold liveries",
       "title=X\n[GENERAL]\ntitle=Y\n[fltsim.x]\ntitle=Z\n[fltsim.]\ntitle=W\n;[fltsim.3]\n[fltsim.0]\ntitle=A\n",
       {"A"}},
      {"a broken header ends the section", "[fltsim.0]\n[fltsim.1\ntitle=B\n", {}},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBF[fltsim.0]\ntitle=A\n", {"A"}},
      {"UTF-16, little endian", utf16(two, true), {"A", "B"}},
      {"UTF-16, big endian", utf16(two, false), {"A", "B"}},
      {"no text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(titlesOf(simstandin::readAircraftCfg(c.text)), c.titles) << c.why;
}

TEST(StandinPackages, AircraftCfgKeepsTheModelTypeAndBaseContainer) {
  const auto cfg = simstandin::readAircraftCfg(
      "[VARIATION]\nbase_container = \"..\\Asobo_A320_NEO\"\n"
      "[General]\nATC_MODEL = \"TT:ATCCOM.AC_MODEL_A20N.0.text\"\natc_type = \"AIRBUS\"\n"
      "icao_type_designator = \" a20n \"\n"
      "[fltsim.0]\ntitle = A\n[fltsim.1]\ntitle = B\natc_model = \"B-model\"\natc_type = \"B-type\"\n");
  // The last folder name of the path is kept, with either kind of slash and with or without one at
  // the end: "../Base/" gives "Base".
  EXPECT_EQ(cfg.baseContainer, "Asobo_A320_NEO");
  EXPECT_EQ(cfg.atcModel, "TT:ATCCOM.AC_MODEL_A20N.0.text");
  EXPECT_EQ(cfg.atcType, "AIRBUS");
  // Quotes and outer blanks go, but the letter case stays as written.
  EXPECT_EQ(cfg.icaoType, "a20n");
  ASSERT_EQ(cfg.liveries.size(), 2u);
  // A livery holds just what its own section says. The file's general values stay in `cfg` and are
  // not copied in at this stage, so an empty text means "not given here".
  EXPECT_EQ(cfg.liveries[0].atcModel, "");
  EXPECT_EQ(cfg.liveries[1].atcModel, "B-model");
  EXPECT_EQ(cfg.liveries[1].atcType, "B-type");
  EXPECT_EQ(simstandin::readAircraftCfg("[variation]\nbase_container=../Base/\n").baseContainer, "Base");
}

TEST(StandinPackages, FlightModelGivesTheRestingHeightAndPitch) {
  struct Case {
    const char* text;
    std::optional<double> cg, pitch;
  };
  // The number must make up the whole value once a comment is cut off: "7.5ft" counts as absent,
  // not as 7.5. So do an empty value, nan and inf, while a negative height is accepted. The same
  // key in another section is ignored.
  const Case cases[] = {
      {"[CONTACT_POINTS]\nstatic_pitch = 0.40 ; degrees\nstatic_cg_height = 7.50 ; feet\n", 7.5, 0.4},
      {"[contact_points]\nSTATIC_CG_HEIGHT=-2\n", -2.0, std::nullopt},
      {"[contact_points]\nstatic_cg_height = 7.5ft\nstatic_pitch = nan\n", std::nullopt, std::nullopt},
      {"[contact_points]\nstatic_cg_height = \nstatic_pitch = inf\n", std::nullopt, std::nullopt},
      {"[GENERAL]\nstatic_cg_height = 7.5\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = simstandin::readFlightModelCfg(c.text);
    // Compares two optionals, so nullopt matches nullopt alone and a value of 0 in place of a
    // missing one would fail.
    EXPECT_EQ(read.staticCgFt, c.cg) << c.text;
    EXPECT_EQ(read.staticPitchDeg, c.pitch) << c.text;
  }
}

TEST(StandinPackages, PackageFoldersGiveTheirTitlesWithWhatTheBaseModelSays) {
  TempDir dir;
  const fs::path official = dir.path / "Official", community = dir.path / "Community";
  // The base model lies in another root than the liveries that name it, and they write it as
  // "base_b738". The lookup must thus span all given roots and ignore letter case.
  const fs::path base = official / "Steam" / "base-pkg" / "SimObjects" / "Airplanes" / "Base_B738";
  writeText(base / "aircraft.cfg",
            "[GENERAL]\natc_model = \"TT:ATCCOM.AC_MODEL_B738.0.text\"\natc_type = \"BOEING\"\n"
            "[FLTSIM.0]\ntitle = \"Base 737\"\n");
  writeText(base / "flight_model.cfg", "[CONTACT_POINTS]\nstatic_cg_height = 7.5\nstatic_pitch = 0.4\n");
  const fs::path airplanes = community / "traffic-pkg" / "SimObjects" / "Airplanes";
  // A livery folder of the base model: everything from the base.
  writeText(airplanes / "Livery_B738" / "aircraft.cfg",
            "[VARIATION]\nbase_container = \"..\\base_b738\"\n"
            "[fltsim.0]\ntitle = \"Livery 737 KLM\"\n[fltsim.1]\ntitle = \"Livery 737 own model\"\natc_model = \"Own\"\n");
  // A model of its own with a type designator only, and a file name in capitals.
  writeText(airplanes / "Own_A320" / "AIRCRAFT.CFG", "[GENERAL]\nicao_type_designator = a320\n[fltsim.0]\ntitle = A320 Own\n");
  // Gives a height but no pitch, so the pitch must come out as the default.
  writeText(airplanes / "Own_A320" / "Flight_Model.cfg", "[CONTACT_POINTS]\nstatic_cg_height = 7.2\n");
  // Nothing to go by, a base that is not installed, and a title that another package has already.
  writeText(airplanes / "Bare" / "aircraft.cfg",
            "[VARIATION]\nbase_container = ..\\Missing\n[fltsim.0]\ntitle = Bare\n[fltsim.1]\ntitle = BASE 737\n");
  // Must not be read: a match on the start of the file name would add the title "Backup".
  writeText(airplanes / "Bare" / "aircraft.cfg.bak", "[fltsim.0]\ntitle = Backup\n");

  const auto titles = simstandin::readPackageTitles({community, official});
  std::vector<std::string> names;
  for (const auto& t : titles) names.push_back(t.title);
  // The Community folder is given first, so its "BASE 737" takes the title and the official "Base
  // 737", equal but for letter case, is dropped. The liveries then follow the order of their
  // folders: Bare, Livery_B738, Own_A320.
  EXPECT_EQ(names, (std::vector<std::string>{"Bare", "BASE 737", "Livery 737 KLM", "Livery 737 own model", "A320 Own"}));
  auto find = [&](const std::string& title) {
    // The title must be in the list, as the end iterator cannot be dereferenced. Returns a copy.
    return *std::find_if(titles.begin(), titles.end(), [&](const auto& t) { return t.title == title; });
  };
  // Comparing with a fresh object ties the checks to whatever the defaults are, without repeating
  // their numbers.
  const simstandin::InstalledTitle defaults;
  EXPECT_EQ(find("Bare").atcModel, "");
  EXPECT_EQ(find("Bare").staticCgFt, defaults.staticCgFt);
  EXPECT_EQ(find("Bare").staticPitchDeg, defaults.staticPitchDeg);
  EXPECT_EQ(find("Livery 737 KLM").atcModel, "TT:ATCCOM.AC_MODEL_B738.0.text");
  EXPECT_EQ(find("Livery 737 KLM").atcType, "BOEING");
  EXPECT_EQ(find("Livery 737 KLM").staticCgFt, 7.5);
  EXPECT_EQ(find("Livery 737 KLM").staticPitchDeg, 0.4);
  // A model named in the livery's own section wins over the base, yet the resting height is still
  // taken from the base. The fallback works value by value.
  EXPECT_EQ(find("Livery 737 own model").atcModel, "Own");
  EXPECT_EQ(find("Livery 737 own model").staticCgFt, 7.5);
  // Without a model text one is built from the type designator, with a320 put into capitals.
  EXPECT_EQ(find("A320 Own").atcModel, "TT:ATCCOM.AC_MODEL_A320.0.text");
  EXPECT_EQ(find("A320 Own").staticCgFt, 7.2);
  EXPECT_EQ(find("A320 Own").staticPitchDeg, defaults.staticPitchDeg);

  // The Official folder alone: its own title, now not taken by another package.
  const auto alone = simstandin::readPackageTitles({official});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].title, "Base 737");
  EXPECT_THROW(simstandin::readPackageTitles({dir.path / "nowhere"}), std::runtime_error);
}

// A names B as its base and B names A, and neither gives a model or a height. The search has to
// stop after going round, and both titles are still listed, with default values.
TEST(StandinPackages, BaseContainersThatFormALoopEndTheSearch) {
  TempDir dir;
  writeText(dir.path / "A" / "aircraft.cfg", "[variation]\nbase_container=..\\B\n[fltsim.0]\ntitle=A\n");
  writeText(dir.path / "B" / "aircraft.cfg", "[variation]\nbase_container=..\\A\n[fltsim.0]\ntitle=B\n");
  const auto titles = simstandin::readPackageTitles({dir.path});
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].atcModel, "");
  EXPECT_EQ(titles[0].staticCgFt, simstandin::InstalledTitle{}.staticCgFt);
}

TEST(StandinPackages, PackageTitlesJoinTheScenarioTitlesWhichKeepTheirValues) {
  auto c = simstandin::configFromJson({{"installedTitles", {{{"title", "Boeing 737-800 Asobo"}, {"staticCgFt", 7.5}}}}});
  simstandin::InstalledTitle same, fresh, again;
  same.title = "BOEING 737-800 ASOBO";
  same.staticCgFt = 1;
  fresh.title = "Livery";
  again.title = "livery";
  // One of three is added. `same` differs from the scenario's title in letter case alone, so it is
  // skipped and the scenario's 7.5 is not replaced by 1; `again` is skipped because `fresh` has
  // just taken that title.
  EXPECT_EQ(simstandin::addInstalledTitles(c, {same, fresh, again}), 1u);
  ASSERT_EQ(c.installedTitles.size(), 2u);
  EXPECT_EQ(c.installedTitles[0].title, "Boeing 737-800 Asobo");
  EXPECT_EQ(c.installedTitles[0].staticCgFt, 7.5);
  EXPECT_EQ(c.installedTitles[1].title, "Livery");
}

// The program asks the simulator for the titles it has found in the
// Community folder; the demo's simulator has every one of them.
TEST(StandinPackages, TheDemoPackagesHoldEveryTitleOfTheDemoLiveryList) {
  const fs::path demo = fs::path(TWK_SOURCE_DIR) / "data" / "demo";
  // An exact comparison, stricter than the package reader, for which letter case makes no
  // difference.
  std::set<std::string> installed;
  for (const auto& t : simstandin::readPackageTitles({demo / "Community", demo / "Official"})) {
    installed.insert(t.title);
    EXPECT_FALSE(t.atcModel.empty()) << t.title;
    // A height equal to the default would mean that no flight model was found for the title.
    EXPECT_NE(t.staticCgFt, simstandin::InstalledTitle{}.staticCgFt) << t.title << " has a flight model";
  }
  std::ifstream in(demo / "LiveriesScanned.xml");
  std::string line;
  // Must match the whole line, including the leading tab. The title is taken as it stands in the
  // file, so XML entities are not decoded. The raw string needs its own delimiter because the
  // pattern contains a closing bracket followed by a quote.
  const std::regex liv(R"re(^\t<liv .* title="([^"]*)" atcid="[^"]*" />$)re");
  size_t liveries = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, liv)) continue;
    ++liveries;
    EXPECT_TRUE(installed.count(m[1].str())) << m[1].str();
  }
  // If the file's layout changed, no line would match and the loop would pass without checking
  // anything.
  EXPECT_GT(liveries, 20u);
}

// ---------------------------------------------------------------------------
// The program over its socket
// ---------------------------------------------------------------------------

std::string programPath() {
  // The program sits at tools/sim-standin, or inside that folder while the
  // tool's own build directory takes the name.
  fs::path p = fs::path(TWK_TOOLS_DIR) / "sim-standin";
  if (fs::is_directory(p)) p /= "sim-standin";
  return p.string();
}

// Runs sim-standin as a child with its standard output on a pipe. Read the output first, with
// port() or rest(), and ask for the exit code after that. The destructor ends and collects a child
// that is still running.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    EXPECT_TRUE(fs::is_regular_file(programPath())) << programPath() << " is missing: build sim-standin first";
    int out[2];
    // Both ends close by themselves when a child is started, so neither this child nor a later one
    // keeps a stray copy. The duplicate made on descriptor 1 does not inherit the flag and stays
    // open.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string path = programPath();
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change between here and the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Returns an error number on failure and leaves the process id unspecified, hence the reset to
    // -1.
    if (posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // The parent's write end has been closed by now. While it was open, rest() would wait forever,
    // since a pipe ends only when its last writer is gone.
    out_ = ::fdopen(out[0], "r");
  }
  ~Program() {
    // The test for a positive id matters: kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    // Closed after the child has been collected, so that it cannot be hit by a broken pipe while
    // it is still writing.
    if (out_) std::fclose(out_);
  }
  // The first line of output: the listening address.
  int port() {
    char line[256] = {};
    // Blocks until the child has printed a line or ended. Since the tests pass port 0, this line
    // is where the port really chosen is found.
    if (!out_ || !std::fgets(line, sizeof line, out_)) return -1;
    unsigned p = 0;
    if (std::sscanf(line, "sim-standin listening on 127.0.0.1:%u", &p) != 1) return -1;
    return static_cast<int>(p);
  }
  // Waits without a time limit, so it is meant for a child that ends by itself. Read the output
  // beforehand, as a child facing a full pipe would not get to its end. Gives -1 for a child ended
  // by a signal.
  int exitCode() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The id may be reused once the child is collected; this keeps the destructor and signal()
    // away from it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }
  // Returns when the child closes its output, normally by ending. Calling it on a program that
  // keeps listening would hang.
  std::string rest() {
    std::string s;
    char buf[512];
    while (out_ && std::fgets(buf, sizeof buf, out_)) s += buf;
    return s;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// Points the SimConnect calls of this process at a port for as long as it lives, so it has to
// exist before SimConnect_Open. It changes the environment of the whole process.
class PortEnv {
 public:
  explicit PortEnv(int port) {
    // Copied at once, because setenv may invalidate the pointer. A variable that was unset stays
    // distinct from an empty one, so the destructor can restore either.
    if (const char* old = std::getenv("TWK_SIM_PORT")) old_ = old;
    ::setenv("TWK_SIM_PORT", std::to_string(port).c_str(), 1);
  }
  ~PortEnv() {
    if (old_) ::setenv("TWK_SIM_PORT", old_->c_str(), 1);
    else ::unsetenv("TWK_SIM_PORT");
  }

 private:
  std::optional<std::string> old_;
};

TEST(StandinProgram, HelpListsTheOptions) {
  Program p({"--help"});
  const std::string text = p.rest();
  EXPECT_EQ(p.exitCode(), 0);
  for (const char* opt : {"--scenario", "--trace", "--port", "--app-name", "--not-running", "--frame-rate", "--packages",
                          "--list-titles"})
    EXPECT_NE(text.find(opt), std::string::npos) << opt;
}

TEST(StandinProgram, PackageTitlesAreInstalledTitles) {
  TempDir dir;
  writeText(dir.path / "Community" / "pkg" / "SimObjects" / "Airplanes" / "X" / "aircraft.cfg",
            "[GENERAL]\nicao_type_designator = B738\n[fltsim.0]\ntitle = \"Package Livery\"\n");
  const auto scenario = dir.path / "s.json";
  std::ofstream(scenario) << json{{"installedTitles", {"Boeing 737-800 Asobo"}}};
  Program p({"--scenario", scenario.string(), "--packages", (dir.path / "Community").string(), "--list-titles"});
  // Scenario titles come first, then those of the packages. The title given by name alone has an
  // empty model column, while the other has the text built from its designator.
  EXPECT_EQ(p.rest(), "Boeing 737-800 Asobo\t\t8\nPackage Livery\tTT:ATCCOM.AC_MODEL_B738.0.text\t8\n");
  EXPECT_EQ(p.exitCode(), 0);
  Program missing({"--packages", (dir.path / "nowhere").string(), "--list-titles"});
  // Nothing on standard output, so a caller reading the list cannot take an error text for a
  // title; the exit code tells the failure.
  EXPECT_EQ(missing.rest(), "");
  EXPECT_EQ(missing.exitCode(), 1);
}

TEST(StandinProgram, NotRunningRefusesTheOpen) {
  Program p({"--port", "0", "--not-running"});
  // The program does listen and print its port even with --not-running, so the open below is
  // turned down by the program itself and not by a closed port.
  int port = p.port();
  ASSERT_GT(port, 0);
  PortEnv env(port);
  HANDLE h = nullptr;
  EXPECT_NE(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  EXPECT_EQ(h, nullptr);
}

TEST(StandinProgram, SocketRoundTripWithTheRealProgram) {
  TempDir dir;
  auto scenario = dir.path / "s.json";
  std::ofstream(scenario) << json{{"simulator", {{"groundElevationFt", -11}}},
                                  {"user", {{"objectId", 3}, {"timeline", {{{"t", 0}, {"lat", 52.3}, {"lon", 4.76}}}}}},
                                  {"installedTitles", {"Boeing 737-800 Asobo"}}}
                                  .dump();
  auto trace = dir.path / "trace.jsonl";
  Program p({"--port", "0", "--scenario", scenario.string(), "--trace", trace.string(), "--app-name", "SunRise",
             "--trace-positions", "0"});
  int port = p.port();
  ASSERT_GT(port, 0);
  PortEnv env(port);
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);

  // The open message is there once the open has returned.
  Recorder rec;
  SimConnect_CallDispatch(h, &Recorder::proc, &rec);
  ASSERT_NE(rec.first(SIMCONNECT_RECV_ID_OPEN), nullptr);
  EXPECT_STREQ(as<SIMCONNECT_RECV_OPEN>(*rec.first(SIMCONNECT_RECV_ID_OPEN)).szApplicationName, "SunRise");

  // The order of these two calls fixes the layout of the answer: 8 bytes of height, then the
  // 32-byte ATC ID. The check further down relies on that offset.
  SimConnect_AddToDataDefinition(h, 404, "Plane Alt Above Ground", "feet", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 404, "ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32);
  SimConnect_AddToDataDefinition(h, 402, "Plane Latitude", "degree", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_AddToDataDefinition(h, 402, "Plane Longitude", "degree", SIMCONNECT_DATATYPE_FLOAT64);
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  SimConnect_SubscribeToSystemEvent(h, 203, "ObjectRemoved");
  SIMCONNECT_DATA_INITPOSITION init{52.301, 4.761, 0, 0, 0, 0, 1, 0};
  // S_OK means just that the request was sent. The refusal of the unknown title comes back later,
  // as an exception.
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Nope", "X1", init, 104), S_OK);
  DWORD badPacket = 0;
  // Must directly follow the bad create, since the next request gets a packet id of its own.
  SimConnect_GetLastSentPacketID(h, &badPacket);
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Boeing 737-800 Asobo", "PH-ABC", init, 104), S_OK);

  // The program runs on a real clock: ObjectAdded follows within a frame.
  rec.messages.clear();
  ASSERT_TRUE(rec.dispatchUntil(h, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE, 1));
  // The bad create was sent before the good one, so its exception has arrived by the time the
  // aircraft is reported.
  ASSERT_NE(rec.first(SIMCONNECT_RECV_ID_EXCEPTION), nullptr);
  auto ex = as<SIMCONNECT_RECV_EXCEPTION>(*rec.first(SIMCONNECT_RECV_ID_EXCEPTION));
  EXPECT_EQ(ex.dwException, 22u);
  EXPECT_EQ(ex.dwSendID, badPacket);
  ASSERT_NE(rec.first(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE), nullptr);
  const DWORD id = as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(*rec.first(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE)).dwData;
  // The scenario gives the user object id 3, and a new aircraft must not take it.
  EXPECT_GT(id, 3u);

  double pos[2] = {52.302, 4.762};
  ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 402, id, 0, 0, sizeof pos, pos), S_OK);
  rec.messages.clear();
  ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(h, 101, 404, 10000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT), S_OK);
  // Two answers are due: the user's aircraft and the new one, both close together and inside the
  // radius asked for.
  ASSERT_TRUE(rec.dispatchUntil(h, SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE, 2));
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE), 2u);
  std::string atcId;
  for (auto& m : rec.messages) {
    auto head = as<SIMCONNECT_RECV_SIMOBJECT_DATA>(m);
    // The data starts at the last DWORD of the struct, so its offset is the struct's size less one
    // DWORD; 8 more bytes skip the height and reach the ATC ID.
    if (head.dwID == SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE && head.dwObjectID == id)
      atcId = reinterpret_cast<const char*>(m.data() + sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) - sizeof(DWORD) + 8);
  }
  EXPECT_EQ(atcId, "PH-ABC");

  rec.messages.clear();
  ASSERT_EQ(SimConnect_AIRemoveObject(h, id, 105), S_OK);
  ASSERT_TRUE(rec.dispatchUntil(h, SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE, 1));
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE), 1u);
  // Adding and removing share one message id. The event id from the subscription tells them apart:
  // 202 for added, 203 for removed.
  EXPECT_EQ(as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(rec.messages[0]).uEventID, 203u);
  EXPECT_EQ(SimConnect_Close(h), S_OK);

  std::vector<std::string> events;
  // Filtering by object id leaves out the failed create. The program is still running at this
  // point, so it must write its lines as they happen.
  for (auto& l : readLines(trace))
    if (l["objectId"] == id) events.push_back(l["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"create", "added", "position", "remove", "removed"}));
}

// The link over the socket ends as the simulator does: after a QUIT, and
// also when the program dies without one. Either way the dispatch fails once
// the last messages have been handed over.
TEST(StandinProgram, DispatchFailsOnceTheProgramHasGone) {
  // SIGUSR1 makes the program send its QUIT, while SIGKILL cannot be caught and cuts the link
  // without a message.
  struct Case {
    int signal;
    bool quitSent;
  };
  for (const Case c : {Case{SIGUSR1, true}, Case{SIGKILL, false}}) {
    Program p({"--port", "0"});
    int port = p.port();
    ASSERT_GT(port, 0);
    PortEnv env(port);
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
    Recorder rec;
    // Shows that the link works before the signal, so a later failure is due to the program's end.
    ASSERT_EQ(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK);
    p.signal(c.signal);
    HRESULT hr = S_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
      hr = SimConnect_CallDispatch(h, &Recorder::proc, &rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(hr, S_OK) << "signal " << c.signal;
    // Checked after the dispatch has failed: a QUIT still waiting must have been delivered before
    // the failure was reported.
    EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_QUIT), c.quitSent ? 1u : 0u) << "signal " << c.signal;
    // The handle must still be closed, and closing it succeeds with nobody at the other end.
    EXPECT_EQ(SimConnect_Close(h), S_OK);
  }
}

// ---------------------------------------------------------------------------
// Peers that misbehave
// ---------------------------------------------------------------------------

simstandin::Config socketConfig() {
  auto c = simstandin::configFromJson({{"installedTitles", {"Boeing 737-800 Asobo"}}});
  // The tests using this configuration look at sessions, objects and messages but not at
  // engine.trace(), so the record need not grow during long runs.
  c.keepTraceInMemory = false;
  return c;
}

// A client of the stand-in that speaks the link by hand, with a small
// receive buffer, and reads only when told to.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, because the receive window is settled with the connection. A small
    // buffer makes the server's data back up soon after this client stops reading.
    const int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool send(const json& request) {
    const auto bytes = json::to_cbor(request);
    // True once the frame is written to the socket, which says nothing about whether the server
    // accepted the request.
    return connected_ && simstandin::wire::writeFrame(fd_, simstandin::wire::kRequest, bytes.data(), bytes.size());
  }
  // Reads up to the reply of the open.
  std::optional<HRESULT> reply() {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    // Frames of other kinds that arrive before the reply are read and thrown away. A reply without
    // `hr` counts as E_FAIL, and a closed link gives nullopt.
    while (simstandin::wire::readFrame(fd_, kind, payload))
      if (kind == simstandin::wire::kReply) return json::from_cbor(payload).value("hr", static_cast<HRESULT>(E_FAIL));
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Gives a copy taken at the moment of the call, so a waiting test has to ask again each time. A
// session that has ended is still found, with `open` false.
std::optional<simstandin::SessionInfo> sessionOf(const simstandin::Engine& engine, const std::string& client) {
  for (auto& s : engine.sessions())
    if (s.clientName == client) return s;
  return std::nullopt;
}

// One client that stops reading while the simulator sends it 4 KB a frame:
// the engine never waits for it, the other client keeps getting its frames,
// its queue never passes the limit, and once it would, it is dropped.
TEST(StandinServer, AClientThatStopsReadingIsDroppedWithoutHoldingUpTheOthers) {
  constexpr size_t limit = 256 * 1024;
  simstandin::Engine engine(socketConfig());
  simstandin::Server server(engine, 0, limit);
  RawClient stuck(server.port());
  ASSERT_TRUE(stuck.send({{"call", "Open"}, {"name", "Stuck"}}));
  ASSERT_EQ(stuck.reply(), S_OK);
  // Sixteen titles of 256 bytes make 4096 bytes a frame, or 122,880 at 30 frames a second. The
  // queue limit of 262,144 bytes is thus passed after a little more than two simulated seconds,
  // once the socket buffers are full as well.
  for (int i = 0; i < 16; ++i)
    stuck.send({{"call", "AddToDataDefinition"}, {"def", 1}, {"name", "TITLE"}, {"type", SIMCONNECT_DATATYPE_STRING256}});
  stuck.send({{"call", "RequestDataOnSimObject"},
              {"req", 1},
              {"def", 1},
              {"object", SIMCONNECT_OBJECT_ID_USER},
              {"period", SIMCONNECT_PERIOD_VISUAL_FRAME}});

  PortEnv env(server.port());
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  SimConnect_SubscribeToSystemEvent(h, 204, "Frame");
  // Neither client is told when its setup has been handled. Stepping earlier could run frames
  // before the subscription exists, and the frame count below would come out short.
  ASSERT_TRUE(twk::testing::waitUntil(
      [&] {
        auto stuckSession = sessionOf(engine, "Stuck");
        auto other = sessionOf(engine, "Tarnwick");
        return stuckSession && stuckSession->setupCalls.size() == 16 && other && other->systemEvents.size() == 1;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(1)));

  Recorder rec;
  size_t largest = 0;
  size_t frames = 0;
  // The 120 seconds are an upper bound for the case that the client is not dropped; the loop
  // normally ends at the drop.
  for (int second = 0; second < 120 && server.stats().droppedClients == 0; ++second) {
    engine.step(1000);
    frames += 30;
    largest = std::max(largest, server.stats().largestQueue);
    // The recorder is not cleared, so `frames` is a running total. Waiting here after each second
    // also keeps this client's own queue from growing.
    ASSERT_TRUE(rec.dispatchUntil(h, SIMCONNECT_RECV_ID_EVENT_FRAME, frames)) << "second " << second;
  }
  EXPECT_EQ(server.stats().droppedClients, 1u);
  EXPECT_LE(largest, limit);
  // The client count may fall a moment after the drop has been counted, hence the wait.
  EXPECT_TRUE(twk::testing::waitUntil([&] { return server.stats().clients == 1; }, std::chrono::seconds(10),
                                      std::chrono::milliseconds(1)));
  ASSERT_TRUE(sessionOf(engine, "Stuck"));
  EXPECT_FALSE(sessionOf(engine, "Stuck")->open);

  engine.step(1000);
  // The remaining client gets the full 30 frames of another second after the drop.
  EXPECT_TRUE(rec.dispatchUntil(h, SIMCONNECT_RECV_ID_EVENT_FRAME, frames + 30));
  EXPECT_EQ(SimConnect_Close(h), S_OK);
}

// Over the socket a call has returned before the simulator sees it, so a
// request the simulator refuses is reported the way its other errors are.
TEST(StandinServer, ARefusedRequestComesBackAsAnExceptionNamingItsPacket) {
  simstandin::Engine engine(socketConfig());
  simstandin::Server server(engine, 0);
  PortEnv env(server.port());
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  // Set directly on the engine, before the call that is to be refused.
  engine.failNextCalls("AIReleaseControl");
  ASSERT_EQ(SimConnect_AIReleaseControl(h, 123, 103), S_OK);
  DWORD packet = 0;
  // Read before any further request, which would replace the packet id the exception has to name.
  ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &packet), S_OK);
  Recorder rec;
  ASSERT_TRUE(rec.dispatchUntil(h, SIMCONNECT_RECV_ID_EXCEPTION, 1));
  auto e = as<SIMCONNECT_RECV_EXCEPTION>(*rec.first(SIMCONNECT_RECV_ID_EXCEPTION));
  EXPECT_EQ(e.dwException, static_cast<DWORD>(SIMCONNECT_EXCEPTION_ERROR));
  EXPECT_EQ(e.dwSendID, packet);
  EXPECT_EQ(SimConnect_Close(h), S_OK);
}

// A Windows program under Wine names its flight plans by Windows paths,
// which the stand-in on the host cannot open; the host path its client adds
// is read instead. The path as given comes first, and a plan found under
// neither is refused as before.
TEST(StandinServer, AFlightPlanIsReadFromItsHostPathWhenItsOwnPathIsNotThere) {
  TempDir dir;
  const fs::path plan = dir.path / "100.pln";
  writeText(plan, "<FlightPlan.FlightPlan>\r\n<DepartureID>EDDF</DepartureID>\r\n"
                  "<DestinationID>KJFK</DestinationID>\r\n</FlightPlan.FlightPlan>\r\n");
  // Written without line breaks, unlike the plan above with its CR LF, so both layouts have to be
  // readable. The airports differ so that the result shows which file was read.
  writeText(dir.path / "own.pln", "<FlightPlan.FlightPlan><DepartureID>EHAM</DepartureID>"
                                  "<DestinationID>LFPG</DestinationID></FlightPlan.FlightPlan>");
  simstandin::Engine engine(socketConfig());
  simstandin::Server server(engine, 0);
  RawClient client(server.port());
  ASSERT_TRUE(client.send({{"call", "Open"}, {"name", "Wine"}}));
  ASSERT_EQ(client.reply(), S_OK);
  // One aircraft for each case: a plan found by its host path, one found by its own path, and one
  // found by neither.
  for (DWORD req = 1; req <= 3; ++req)
    client.send({{"call", "AICreateNonATCAircraft"},
                 {"title", "Boeing 737-800 Asobo"},
                 {"tail", "PH-TWK"},
                 {"init", {{"lat", 52.3}, {"lon", 4.76}, {"alt", 3000.0}, {"heading", 90.0}}},
                 {"req", req}});
  // The requests are handled while this test goes on, so the ids can be taken only after all three
  // objects exist.
  ASSERT_TRUE(twk::testing::waitUntil([&] { return engine.objectIds().size() == 3; }, std::chrono::seconds(10),
                                      std::chrono::milliseconds(1)));
  const std::vector<DWORD> ids = engine.objectIds();
  const std::string windowsPath = "C:\\users\\wine\\AppData\\Roaming\\Tarnwick\\100.pln";
  // In the order sent: once the last is read, so are the others.
  client.send({{"call", "AISetAircraftFlightPlan"}, {"object", ids[2]}, {"path", windowsPath},
               {"hostPath", (dir.path / "missing.pln").string()}, {"req", 9}});
  // The Windows path does not exist on this host, so the plan comes from `hostPath` and gives EDDF
  // to KJFK.
  client.send({{"call", "AISetAircraftFlightPlan"}, {"object", ids[0]}, {"path", windowsPath},
               {"hostPath", plan.string()}, {"req", 7}});
  // Both paths exist here. Reading the host path first would give EDDF instead of EHAM.
  client.send({{"call", "AISetAircraftFlightPlan"}, {"object", ids[1]}, {"path", (dir.path / "own.pln").string()},
               {"hostPath", plan.string()}, {"req", 8}});
  // Waits for the request sent last, which shows that the refused one, sent first, has been dealt
  // with and its empty departure is final.
  ASSERT_TRUE(twk::testing::waitUntil([&] { return !engine.object(ids[1])->departure.empty(); },
                                      std::chrono::seconds(10), std::chrono::milliseconds(1)));
  EXPECT_EQ(engine.object(ids[0])->departure, "EDDF");
  EXPECT_EQ(engine.object(ids[0])->destination, "KJFK");
  EXPECT_EQ(engine.object(ids[0])->flightPlanPath, windowsPath) << "kept as the program named it";
  EXPECT_EQ(engine.object(ids[1])->departure, "EHAM") << "the path as given comes first";
  EXPECT_EQ(engine.object(ids[2])->departure, "");
}

// A simulator that takes the connection and then never reads: every call
// still returns at once, the requests waiting for the socket stop at their
// limit and further calls are refused, the dispatch goes on, and the close
// ends within its own bounded wait.
TEST(SimConnectOverTheSocket, ASimulatorThatStopsReadingBlocksNoCall) {
  twk::testing::SilentSimulator simulator;
  ASSERT_GT(simulator.port(), 0);
  PortEnv env(simulator.port());
  HANDLE h = nullptr;
  ASSERT_EQ(SimConnect_Open(&h, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
  // 64 bytes a call, so the waiting requests add up fast.
  double block[8] = {52.3, 4.76, 0, 0, 1.0, 3000, 0, 250};
  HRESULT hr = S_OK;
  size_t accepted = 0;
  // The upper bound ends the loop if no call is ever refused; the check after it then fails
  // instead of the test hanging.
  while (hr == S_OK && accepted < 1'000'000) {
    hr = SimConnect_SetDataOnSimObject(h, 402, 100, 0, 0, sizeof block, block);
    accepted += hr == S_OK;
  }
  EXPECT_NE(hr, S_OK) << "the requests waiting for the socket have a limit";
  // The limit must leave room for a long burst, so that a short stall does not cost requests.
  EXPECT_GT(accepted, 10'000u);
  auto state = simconnect::queueState(h);
  ASSERT_TRUE(state);
  EXPECT_LE(state->unsentBytes, simconnect::kMaxUnsentBytes);
  // Nothing drains the queue while the simulator does not read, so the refusal must last beyond a
  // single call.
  EXPECT_NE(SimConnect_SetDataOnSimObject(h, 402, 100, 0, 0, sizeof block, block), S_OK) << "and stay refused";

  Recorder rec;
  // A full queue of outgoing requests must not stop the incoming side: the open message is still
  // handed over.
  EXPECT_EQ(SimConnect_CallDispatch(h, &Recorder::proc, &rec), S_OK);
  EXPECT_EQ(rec.count(SIMCONNECT_RECV_ID_OPEN), 1u);
  EXPECT_EQ(SimConnect_Close(h), S_OK);
  // A closed handle has no queue state any more, so the entry went with the close.
  EXPECT_FALSE(simconnect::queueState(h));
}

}  // namespace
