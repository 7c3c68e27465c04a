// The stand-in simulator: a deterministic engine that plays the simulator's
// side of the SimConnect conversation.
//
// The engine has its own clock. Nothing happens between calls of step(): it
// advances the clock and emits what falls due (frame events, periodic data
// answers, announcements of created and removed objects, scripted events),
// so tests drive it without sleeping. The sim-standin program runs the same
// engine on a real clock and serves it over a loopback socket (server.h).
//
// In-process use (tests): construct an Engine, register it with
// InProcessRegistration, and SimConnect_Open connects to it without a socket.
#pragma once

#include <SimConnect.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simstandin {

// One point of the user aircraft's timeline. Absent fields keep the value of
// the previous keyframe.
struct Keyframe {
  double tSec = 0;  // seconds after the engine's start
  std::optional<double> lat, lon;              // degrees
  std::optional<double> altFt;                 // feet above sea level
  std::optional<double> aglFt;                 // feet above ground; default altitude - ground
  std::optional<double> pitchDeg, bankDeg, headingDeg;
  std::optional<double> groundSpeedKt, trueAirspeedKt;
  std::optional<double> verticalSpeedFpm;
  std::optional<bool> onGround;
  // true: values jump to this keyframe when its time is reached (held
  // before); false: linear interpolation from the previous keyframe.
  bool step = false;
};

// The user aircraft at one instant (canonical units).
struct UserState {
  double lat = 0, lon = 0;
  double altFt = 0, aglFt = 0;
  double pitchDeg = 0, bankDeg = 0, headingDeg = 0;
  double groundSpeedKt = 0, trueAirspeedKt = 0, verticalSpeedFpm = 0;
  bool onGround = true;
};

// A title the simulator can create AI aircraft of.
struct InstalledTitle {
  std::string title;
  std::string atcModel;  // "ATC MODEL" of objects created from it
  std::string atcType;   // "ATC TYPE"
  double staticCgFt = 8.0;
  double staticPitchDeg = 0.0;
};

// Something the scenario does at a given time: "quit", "flightLoaded"
// (file), "sim" (running: bool), "teleport" (lat, lon, altFt), "exception"
// (code, sendId, index), "fail" (call, count), "running" (value: bool).
struct ScriptedEvent {
  double atSec = 0;
  nlohmann::json action;
};

struct Config {
  std::string appName = "KittyHawk";
  std::array<DWORD, 4> appVersion{11, 0, 282174, 999};
  std::array<DWORD, 4> simConnectVersion{11, 0, 62651, 3};
  bool running = true;     // false: every open is refused
  bool simRunning = true;  // the "Sim" event's data
  double frameRate = 30.0; // frame events per second
  DWORD userObjectId = 1;
  DWORD firstAiObjectId = 100;
  double groundElevationFt = 0.0;
  std::string flightFile = "flights/demo.FLT";

  std::string userTitle = "Airbus A320 Neo Asobo";
  std::string userAtcModel = "TT:ATCCOM.AC_MODEL_A20N.0.text";
  std::string userAtcId = "ASXGS";
  std::string userAtcType = "TT:ATCCOM.ATC_NAME AIRBUS.0.text";
  double userStaticCgFt = 8.0;
  double userStaticPitchDeg = 0.0;
  std::vector<Keyframe> timeline;  // empty: parked at 0,0
  int64_t startUnixTime = 1750766400;  // zulu time at engine time 0 (2025-06-24 12:00Z)

  std::vector<InstalledTitle> installedTitles;
  uint32_t createDelayMs = 0;  // ObjectAdded this long after the create
  uint32_t maxObjects = 1000;  // more AI objects give exception 11

  std::vector<ScriptedEvent> script;

  std::string tracePath;                 // empty: no trace file
  bool keepTraceInMemory = true;
  uint32_t tracePositionIntervalMs = 0;  // 0: every position write is traced
};

// Reads a scenario (JSON). Throws std::runtime_error with a readable text on
// a bad file. Relative flight-plan or trace paths are not resolved here.
Config loadScenarioFile(const std::string& path);
Config configFromJson(const nlohmann::json& scenario);

// What the engine keeps of one AI object.
struct AiObject {
  DWORD id = 0;
  std::string title;
  std::string tailNumber;  // comes back as "ATC ID"
  std::string atcModel, atcType;
  DWORD createRequestId = 0;
  // The record is packed (alignment 1); held 8-aligned so that its doubles
  // can be bound to references.
  alignas(8) SIMCONNECT_DATA_INITPOSITION init{};
  bool announced = false;  // ObjectAdded sent
  double staticCgFt = 8.0, staticPitchDeg = 0.0;

  double lat = 0, lon = 0, altFt = 0;
  double pitchDeg = 0, bankDeg = 0, headingDeg = 0;
  double verticalSpeedFps = 0, trueAirspeedKt = 0;

  bool freezeLatLon = false, freezeAltitude = false, freezeAttitude = false;
  bool aiControlReleased = false;
  int releaseCount = 0;
  // Lights in this order: nav, beacon, landing, taxi, strobes, logo, cabin.
  std::array<DWORD, 7> lights{};
  DWORD gear = 1;
  DWORD flaps = 0;     // FLAPS_SET data (0..16383)
  DWORD spoilers = 0;  // SPOILERS_SET data
  DWORD throttle = 0;  // THROTTLE_SET data
  double spoilersHandlePct = 0;
  std::array<double, 4> throttleLeverPct{};
  bool enginesRunning = false;
  std::string flightPlanPath, departure, destination;

  std::vector<uint8_t> lastPositionBlock;  // the last block that set PLANE LATITUDE
  uint64_t positionWrites = 0;
  std::vector<std::pair<std::string, DWORD>> events;  // client events received, in order
};

// What one client set up on its session, for tests to inspect.
struct DatumInfo {
  std::string name;  // as the client spelled it
  std::string unit;
  SIMCONNECT_DATATYPE type = SIMCONNECT_DATATYPE_FLOAT64;
  float epsilon = 0;
  DWORD datumId = SIMCONNECT_UNUSED;
  friend bool operator==(const DatumInfo&, const DatumInfo&) = default;
};

struct GroupMember {
  DWORD event = 0;
  bool maskable = false;
  friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

struct SessionInfo {
  uint64_t id = 0;
  std::string clientName;
  bool open = false;  // false once closed by the client, the simulator's quit or a dropped link
  std::map<DWORD, std::vector<DatumInfo>> definitions;
  std::vector<std::pair<DWORD, std::string>> systemEvents;  // subscribed now, in subscription order
  std::vector<std::pair<DWORD, std::string>> clientEvents;  // mapped, in mapping order
  std::map<DWORD, std::vector<GroupMember>> groups;         // members in the order they were added
  std::map<DWORD, DWORD> groupPriorities;
  // Every call that set up or took down the above, and the Close, in
  // arrival order, each as the request the client sent without its packet
  // id (keys: "call" and the call's arguments).
  std::vector<nlohmann::json> setupCalls;
};

class Core;

class Engine {
 public:
  explicit Engine(Config config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Advances the clock by ms and emits what falls due on the way.
  void step(uint32_t ms);
  void stepMicros(uint64_t us);
  uint64_t nowMs() const;

  // The simulator process: while not running every open is refused.
  void setRunning(bool running);
  bool running() const;

  // Injections, effective at once (messages go to every open session).
  void injectQuit();  // sends QUIT, closes the sessions, stops running
  void injectFlightLoaded(const std::string& file);
  void injectSimRunning(bool running);  // "Sim" event
  // Moves the user aircraft once: from now on the timeline's motion goes on
  // from the new place (its later changes are added to it).
  void teleportUser(double lat, double lon, std::optional<double> altFt = {});
  void injectException(DWORD code, DWORD sendId = 0, DWORD index = SIMCONNECT_UNUSED);
  // The next count calls of that name ("AICreateNonATCAircraft" or
  // "SimConnect_AICreateNonATCAircraft") are refused and do nothing: in
  // process the call returns E_FAIL; over the socket, where calls return
  // before the simulator sees them, the refusal comes back as an EXCEPTION
  // (SIMCONNECT_EXCEPTION_ERROR) naming the call's packet id.
  void failNextCalls(const std::string& call, int count = 1);

  // Inspection.
  std::optional<AiObject> object(DWORD id) const;
  std::vector<DWORD> objectIds() const;  // created AI objects, ascending
  UserState user() const;
  std::vector<nlohmann::json> trace() const;
  size_t sessionCount() const;
  // The open sessions and the last closed ones, oldest first. A closed
  // session shows its state as it was when it closed.
  std::vector<SessionInfo> sessions() const;
  const Config& config() const;

  std::shared_ptr<Core> core() const { return core_; }

 private:
  std::shared_ptr<Core> core_;
};

// While alive, SimConnect_Open connects to this engine instead of the socket.
class InProcessRegistration {
 public:
  explicit InProcessRegistration(Engine& engine);
  ~InProcessRegistration();
  InProcessRegistration(const InProcessRegistration&) = delete;
  InProcessRegistration& operator=(const InProcessRegistration&) = delete;
};

// The engine registered for in-process use, or null.
std::shared_ptr<Core> registeredCore();

}  // namespace simstandin
