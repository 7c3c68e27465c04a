// The stand-in simulator engine: sessions, data definitions, AI objects and
// the clock that emits frames and periodic answers.
#include "standin_core.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace simstandin {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Goes into dwVersion of each message built in this file, so all of them report the same version
// to the client.
constexpr DWORD kRecvVersion = 6;

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char holds for bytes above 127.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "Plane  latitude" -> "PLANE LATITUDE"; "GENERAL ENG THROTTLE LEVER POSITION:2" -> key + index 2.
std::pair<std::string, int> normaliseVar(const std::string& name) {
  std::string s = name;
  int index = 0;
  auto colon = s.rfind(':');
  if (colon != std::string::npos) {
    try {
      // stoi throws when no number follows the colon or when it is too large; the index is then 0,
      // the same as for a name with no suffix. The part after the last colon is cut off in either
      // case.
      index = std::stoi(s.substr(colon + 1));
    } catch (...) {
      index = 0;
    }
    s = s.substr(0, colon);
  }
  std::string out;
  bool space = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return {out, index};
}

// The kind of quantity a variable holds. It selects the unit conversions in toUnit; Plain and Text
// values pass through unconverted.
enum class Dim { Angle, Length, Speed, VSpeed, Percent, Plain, Text };

// Names a data definition may use without an exception, with the kind that steers their
// conversion. Keys must be in the form normaliseVar gives: upper case, single blanks, no index. A
// new variable needs an entry here and a branch in buildBlock, and one in applyBlock if clients
// may write it.
const std::map<std::string, Dim>& knownVars() {
  static const std::map<std::string, Dim> vars = {
      {"PLANE LATITUDE", Dim::Angle},
      {"PLANE LONGITUDE", Dim::Angle},
      {"PLANE PITCH DEGREES", Dim::Angle},
      {"PLANE BANK DEGREES", Dim::Angle},
      {"PLANE HEADING DEGREES TRUE", Dim::Angle},
      {"PLANE HEADING DEGREES MAGNETIC", Dim::Angle},
      {"PLANE ALTITUDE", Dim::Length},
      {"PLANE ALT ABOVE GROUND", Dim::Length},
      {"GROUND ALTITUDE", Dim::Length},
      {"STATIC CG TO GROUND", Dim::Length},
      {"STATIC PITCH", Dim::Angle},
      {"VERTICAL SPEED", Dim::VSpeed},
      {"AIRSPEED TRUE", Dim::Speed},
      {"AIRSPEED INDICATED", Dim::Speed},
      {"GROUND VELOCITY", Dim::Speed},
      {"SIM ON GROUND", Dim::Plain},
      {"ZULU TIME", Dim::Plain},
      {"ZULU DAY OF YEAR", Dim::Plain},
      {"ZULU YEAR", Dim::Plain},
      {"SPOILERS HANDLE POSITION", Dim::Percent},
      {"GENERAL ENG THROTTLE LEVER POSITION", Dim::Percent},
      {"GENERAL ENG COMBUSTION", Dim::Plain},
      {"LIGHT NAV", Dim::Plain},
      {"LIGHT BEACON", Dim::Plain},
      {"LIGHT LANDING", Dim::Plain},
      {"LIGHT TAXI", Dim::Plain},
      {"LIGHT STROBE", Dim::Plain},
      {"LIGHT LOGO", Dim::Plain},
      {"LIGHT CABIN", Dim::Plain},
      {"GEAR HANDLE POSITION", Dim::Plain},
      {"TITLE", Dim::Text},
      {"ATC MODEL", Dim::Text},
      {"ATC ID", Dim::Text},
      {"ATC TYPE", Dim::Text},
  };
  return vars;
}

// Upper-case names that SubscribeToSystemEvent accepts; another name is answered with
// NAME_UNRECOGNIZED. The broadcast functions compare with these same spellings.
const std::set<std::string>& knownSystemEvents() {
  static const std::set<std::string> names = {"SIM",    "SIMSTART",    "SIMSTOP",       "FRAME",
                                              "1SEC",   "4SEC",        "6HZ",           "PAUSE",
                                              "OBJECTADDED", "OBJECTREMOVED", "FLIGHTLOADED",
                                              "AIRCRAFTLOADED", "CRASHED"};
  return names;
}

// Upper-case names that MapClientEventToSimEvent accepts. Being listed only allows the mapping;
// what an event does to an object is decided in applyClientEvent.
const std::set<std::string>& knownSimEvents() {
  static const std::set<std::string> names = {
      "BEACON_LIGHTS_SET", "NAV_LIGHTS_SET",     "TAXI_LIGHTS_SET",
      "STROBES_SET",       "LANDING_LIGHTS_SET", "CABIN_LIGHTS_SET",
      "LOGO_LIGHTS_SET",   "ALL_LIGHTS_TOGGLE",  "FREEZE_LATITUDE_LONGITUDE_SET",
      "FREEZE_ALTITUDE_SET", "FREEZE_ATTITUDE_SET", "FLAPS_SET",
      "SPOILERS_SET",      "GEAR_SET",           "ENGINE_AUTO_START",
      "ENGINE_AUTO_SHUTDOWN", "THROTTLE_SET",    "GEAR_UP",
      "GEAR_DOWN",         "PARKING_BRAKES",     "TOGGLE_NAV_LIGHTS",
      "STROBES_TOGGLE",    "LANDING_LIGHTS_TOGGLE", "FREEZE_LATITUDE_LONGITUDE_TOGGLE",
  };
  return names;
}

// Canonical (degrees, feet, knots, feet per second, percent) to the unit asked for.
double toUnit(Dim dim, double v, const std::string& unitRaw) {
  const std::string u = upper(unitRaw);
  switch (dim) {
    case Dim::Angle:
      // A prefix test, so "Radian" and "Radians" both match.
      if (u.rfind("RADIAN", 0) == 0) return v * kPi / 180.0;
      return v;
    case Dim::Length:
      if (u == "METER" || u == "METERS" || u == "METRE" || u == "METRES" || u == "M") return v * 0.3048;
      return v;
    case Dim::Speed:
      if (u == "METERS PER SECOND" || u == "M/S") return v * 0.514444;
      if (u == "FEET PER SECOND" || u == "FEET/SECOND") return v * 1.687810;
      if (u == "KILOMETERS PER HOUR" || u == "KPH") return v * 1.852;
      return v;
    case Dim::VSpeed:
      if (u == "FEET PER MINUTE" || u == "FEET/MINUTE" || u == "FPM") return v * 60.0;
      if (u == "METERS PER SECOND" || u == "M/S") return v * 0.3048;
      return v;
    case Dim::Percent:
      if (u == "PERCENT OVER 100" || u == "POSITION") return v / 100.0;
      return v;
    default:
      return v;
  }
}

// Inverts toUnit by asking what one canonical unit is worth and dividing by it. For 100 "meters",
// one foot is worth 0.3048, so the result is 328.08 feet. This holds only while toUnit stays a
// plain multiplication.
double fromUnit(Dim dim, double v, const std::string& unit) {
  double one = toUnit(dim, 1.0, unit);
  return one == 0.0 ? v : v / one;
}

// Returns 0 for types that are not fixed-size strings. getValue takes the 0 as a failure, so a
// wrong type cannot be read as an empty string.
size_t fixedStringSize(SIMCONNECT_DATATYPE t) {
  switch (t) {
    case SIMCONNECT_DATATYPE_STRING8: return 8;
    case SIMCONNECT_DATATYPE_STRING32: return 32;
    case SIMCONNECT_DATATYPE_STRING64: return 64;
    case SIMCONNECT_DATATYPE_STRING128: return 128;
    case SIMCONNECT_DATATYPE_STRING256: return 256;
    case SIMCONNECT_DATATYPE_STRING260: return 260;
    default: return 0;
  }
}

// One value on its way between an object and a data block. isText tells which member counts: text
// when true, num otherwise.
struct Value {
  bool isText = false;
  double num = 0;
  std::string text;
};

// Appends the raw bytes of v in the host's byte order, without padding, so fields lie back to back
// and may be unaligned. Readers have to copy them out, as getValue does with memcpy.
template <typename T>
void put(std::vector<uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Appends one field in the type the client asked for. A mismatch gives a neutral value and keeps
// the layout: text asked for as a number becomes 0, a number asked for as a string becomes an
// empty string. Integers are rounded, halves away from zero, so 2.5 becomes 3.
void putValue(std::vector<uint8_t>& out, SIMCONNECT_DATATYPE type, const Value& v) {
  double num = v.isText ? 0.0 : v.num;
  switch (type) {
    case SIMCONNECT_DATATYPE_INT32: put<int32_t>(out, static_cast<int32_t>(std::llround(num))); return;
    case SIMCONNECT_DATATYPE_INT64: put<int64_t>(out, static_cast<int64_t>(std::llround(num))); return;
    case SIMCONNECT_DATATYPE_FLOAT32: put<float>(out, static_cast<float>(num)); return;
    case SIMCONNECT_DATATYPE_FLOAT64: put<double>(out, num); return;
    // Variable strings are ended by a zero and then padded until the whole block is a multiple of
    // four bytes long. At the start of a block "ABC" takes 4 bytes and "ABCD" takes 8. getValue
    // skips the same padding, so the two must change together.
    case SIMCONNECT_DATATYPE_STRINGV: {
      std::string s = v.isText ? v.text : std::string();
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
      while (out.size() % 4 != 0) out.push_back(0);
      return;
    }
    default: {
      // Expects one of the fixed string types; validType and the cases above leave no other. With
      // a size of 0 the n - 1 below would wrap round.
      size_t n = fixedStringSize(type);
      std::string s = v.isText ? v.text : std::string();
      // Cuts the text one byte short of the field, so the zero fill from the resize below still
      // leaves a terminator. In a STRING8 field "ABCDEFGHIJ" is stored as "ABCDEFG" and a zero.
      if (s.size() > n - 1) s.resize(n - 1);
      size_t start = out.size();
      out.resize(start + n, 0);
      std::memcpy(out.data() + start, s.data(), s.size());
      return;
    }
  }
}

// Reads one field; returns false when the block is too short.
bool getValue(const uint8_t* data, size_t size, size_t& pos, SIMCONNECT_DATATYPE type, Value& v) {
  auto need = [&](size_t n) { return pos + n <= size; };
  auto take = [&](auto& x) {
    std::memcpy(&x, data + pos, sizeof x);
    pos += sizeof x;
  };
  switch (type) {
    case SIMCONNECT_DATATYPE_INT32: {
      int32_t x;
      if (!need(4)) return false;
      take(x);
      v.num = x;
      return true;
    }
    case SIMCONNECT_DATATYPE_INT64: {
      int64_t x;
      if (!need(8)) return false;
      take(x);
      v.num = static_cast<double>(x);
      return true;
    }
    case SIMCONNECT_DATATYPE_FLOAT32: {
      float x;
      if (!need(4)) return false;
      take(x);
      v.num = x;
      return true;
    }
    case SIMCONNECT_DATATYPE_FLOAT64: {
      double x;
      if (!need(8)) return false;
      take(x);
      v.num = x;
      return true;
    }
    case SIMCONNECT_DATATYPE_STRINGV: {
      v.isText = true;
      size_t end = pos;
      while (end < size && data[end] != 0) ++end;
      // No terminator before the end of the block means the string was cut off, which counts as a
      // block that is too short.
      if (end >= size) return false;
      v.text.assign(reinterpret_cast<const char*>(data + pos), end - pos);
      pos = end + 1;
      while (pos % 4 != 0 && pos < size) ++pos;
      return true;
    }
    default: {
      size_t n = fixedStringSize(type);
      if (n == 0 || !need(n)) return false;
      v.isText = true;
      const char* p = reinterpret_cast<const char*>(data + pos);
      // strnlen stops at the field's end, so a string that fills all n bytes without a terminator
      // is taken whole and the read does not run on.
      v.text.assign(p, strnlen(p, n));
      pos += n;
      return true;
    }
  }
}

// A range test that relies on the SDK listing these types one after another, from INT32 through
// the fixed strings to STRINGV.
bool validType(DWORD t) { return t >= SIMCONNECT_DATATYPE_INT32 && t <= SIMCONNECT_DATATYPE_STRINGV; }

double lerp(double a, double b, double f) { return a + (b - a) * f; }
// Turns the short way round. From 350 to 10, d is fmod(200, 360) - 180 = 20, so halfway is 360,
// which folds to 0. From 10 to 350, d is -20, and three quarters of the way gives -5, returned as
// 355. Adding 540 keeps the fmod argument positive for headings within 0 to 360.
double lerpHeading(double a, double b, double f) {
  double d = std::fmod(b - a + 540.0, 360.0) - 180.0;
  double h = std::fmod(a + d * f, 360.0);
  return h < 0 ? h + 360.0 : h;
}

// Great-circle distance by the haversine formula on a sphere, altitude left out. One degree of
// latitude comes to about 111,195 metres.
double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
  const double r = 6371008.8;
  double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180;
  double dp = p2 - p1, dl = (lon2 - lon1) * kPi / 180;
  double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push the root a hair above 1 for points on opposite sides of the globe, and asin
  // would then return NaN; the min prevents that.
  return 2 * r * std::asin(std::min(1.0, std::sqrt(a)));
}

// Civil date of a day count since 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Shifts the count to start at 1 March of year 0, so that a leap day falls at the end of a
  // computed year and needs no special case. Day 0 becomes 719468: era 4, day 135080 of the era,
  // year 369 of the era, day 306 of that year, month slot 10, which comes out as 1 January 1970.
  z += 719468;
  // Division in C++ truncates toward zero, so negative counts are shifted first to get the floor.
  // An era is the 400-year cycle of 146097 days after which the calendar repeats.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they need one added to reach
  // the civil year.
  if (m <= 2) ++y;
}

// m must lie in 1 to 12, as it indexes the table of days before each month. The leap day counts
// from March on: 1 March 2024 is 59 + 1 + 1 = 61.
int dayOfYear(int64_t y, unsigned m, unsigned d) {
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return cum[m - 1] + static_cast<int>(d) + (leap && m > 2 ? 1 : 0);
}

// Lets calls be named with or without the prefix: "SimConnect_Close" and "Close" are the same.
// Both incoming calls and the names of scripted failures pass through here, so they meet under one
// spelling.
std::string stripCallPrefix(std::string call) {
  const std::string prefix = "SimConnect_";
  if (call.rfind(prefix, 0) == 0) call = call.substr(prefix.size());
  return call;
}

// A plain text search, not an XML parser: it returns the content of the first <tag> written
// without attributes, with blanks and entities left as they are. A missing opening or closing tag
// gives an empty string.
std::string xmlElement(const std::string& text, const std::string& tag) {
  auto open = "<" + tag + ">";
  auto a = text.find(open);
  if (a == std::string::npos) return {};
  a += open.size();
  auto b = text.find("</" + tag + ">", a);
  if (b == std::string::npos) return {};
  return text.substr(a, b - a);
}

// A missing key and a value that is not a number both give the default, so a malformed request
// reaches the ordinary id checks in dispatchCall and does not throw here.
DWORD u32(const nlohmann::json& r, const char* key, DWORD dflt = 0) {
  auto it = r.find(key);
  if (it == r.end() || !it->is_number()) return dflt;
  return it->get<DWORD>();
}
std::string str(const nlohmann::json& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

// ---------------------------------------------------------------------------
// Core
// ---------------------------------------------------------------------------
Core::Core(Config config) : config_(std::move(config)) {
  running_ = config_.running;
  simRunning_ = config_.simRunning;
  // A rate of 30 gives round(33333.33) = 33333 microseconds. A rate of zero or below keeps the
  // default period.
  if (config_.frameRate > 0) framePeriodUs_ = static_cast<uint64_t>(std::llround(1e6 / config_.frameRate));
  // A very high rate rounds to 0. The frame time would then stop advancing and the loop in step
  // would not end.
  if (framePeriodUs_ == 0) framePeriodUs_ = 1;
  nextFrameUs_ = framePeriodUs_;
  // Starts above the user's id as well, so an AI object cannot share it: with the user at 500 and
  // a first id of 100, the first object gets 501.
  nextObject_ = std::max<DWORD>(config_.firstAiObjectId, config_.userObjectId + 1);
  // The stable sort keeps entries with the same time in the order they were configured, so actions
  // due together run as listed, and among keyframes at the same time the later one has the last
  // word.
  std::stable_sort(config_.script.begin(), config_.script.end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.atSec < b.atSec; });
  std::stable_sort(config_.timeline.begin(), config_.timeline.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.tSec < b.tSec; });
  if (!config_.tracePath.empty()) {
    traceFile_.open(config_.tracePath, std::ios::out | std::ios::trunc);
    // A trace path that cannot be written ends construction with an exception, so a run does not
    // go on without the file it was asked to write.
    if (!traceFile_) throw std::runtime_error("cannot write trace file " + config_.tracePath);
  }
}

// Opens a session and sends its OPEN message before returning, so that message comes ahead of any
// other on the sink. Fails once the engine is gone or while the simulator is set as not running;
// sessionId is then left untouched.
HRESULT Core::open(const std::string& clientName, Sink sink, uint64_t& sessionId) {
  std::lock_guard lock(mutex_);
  if (!alive_ || !running_) return E_FAIL;
  Session s;
  s.id = nextSession_++;
  s.name = clientName;
  s.sink = std::move(sink);
  // After this s has been moved from. Use ref, which stays valid because map elements do not move
  // when others are added or removed.
  auto& ref = sessions_[s.id] = std::move(s);
  sessionId = ref.id;

  SIMCONNECT_RECV_OPEN m{};
  m.dwSize = sizeof m;
  m.dwVersion = kRecvVersion;
  m.dwID = SIMCONNECT_RECV_ID_OPEN;
  std::snprintf(m.szApplicationName, sizeof m.szApplicationName, "%s", config_.appName.c_str());
  m.dwApplicationVersionMajor = config_.appVersion[0];
  m.dwApplicationVersionMinor = config_.appVersion[1];
  m.dwApplicationBuildMajor = config_.appVersion[2];
  m.dwApplicationBuildMinor = config_.appVersion[3];
  m.dwSimConnectVersionMajor = config_.simConnectVersion[0];
  m.dwSimConnectVersionMinor = config_.simConnectVersion[1];
  m.dwSimConnectBuildMajor = config_.simConnectVersion[2];
  m.dwSimConnectBuildMinor = config_.simConnectVersion[3];
  deliver(ref, &m, sizeof m);
  return S_OK;
}

void Core::close(uint64_t sessionId) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  // Takes the snapshot for sessions() while the session still exists. The session is erased before
  // its objects are removed, so the leaving client gets no OBJECTREMOVED for them while other
  // subscribers do.
  retire(it->second);
  sessions_.erase(it);
  // A client's AI objects leave the simulator with it.
  std::vector<DWORD> owned;
  // Ids are collected first because removeObject erases from owner_, which would invalidate the
  // iterator of this loop.
  for (auto& [obj, owner] : owner_)
    if (owner == sessionId) owned.push_back(obj);
  for (DWORD id : owned) removeObject(id, "clientClosed");
}

bool Core::sessionOpen(uint64_t sessionId) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionId);
  return alive_ && it != sessions_.end() && !it->second.closed;
}

// The Core can outlive its Engine, since others may hold a shared pointer to it. Clearing alive_
// makes open and call return E_FAIL and turns step into a no-op; dropping the sessions also
// releases their sinks.
void Core::shutdown() {
  std::lock_guard lock(mutex_);
  alive_ = false;
  sessions_.clear();
}

// The one place where messages leave the engine. A session marked closed receives nothing more, so
// the callers can loop over all sessions without testing for that themselves.
void Core::deliver(Session& s, const void* data, size_t size) {
  if (s.closed || !s.sink) return;
  s.sink(static_cast<const uint8_t*>(data), size);
}

// sendId carries the packet number of the call at fault, which lets a client match this late
// report to the call that caused it.
SIMCONNECT_RECV_EXCEPTION exceptionMessage(DWORD code, DWORD sendId, DWORD index) {
  SIMCONNECT_RECV_EXCEPTION m{};
  m.dwSize = sizeof m;
  m.dwVersion = kRecvVersion;
  m.dwID = SIMCONNECT_RECV_ID_EXCEPTION;
  m.dwException = code;
  m.dwSendID = sendId;
  m.dwIndex = index;
  return m;
}

void Core::sendException(Session& s, DWORD code, DWORD sendId, DWORD index) {
  const SIMCONNECT_RECV_EXCEPTION m = exceptionMessage(code, sendId, index);
  deliver(s, &m, sizeof m);
}

void Core::sendEvent(Session& s, DWORD eventId, DWORD data) {
  SIMCONNECT_RECV_EVENT m{};
  m.dwSize = sizeof m;
  m.dwVersion = kRecvVersion;
  m.dwID = SIMCONNECT_RECV_ID_EVENT;
  m.uGroupID = SIMCONNECT_RECV_EVENT::UNKNOWN_GROUP;
  m.uEventID = eventId;
  m.dwData = data;
  deliver(s, &m, sizeof m);
}

// name must be upper case, because it is compared with the stored key and not with the client's
// spelling. A session that subscribed to one event under two ids gets it twice, in subscription
// order.
void Core::broadcastSystemEvent(const std::string& name, DWORD data) {
  for (auto& [id, s] : sessions_)
    for (const auto& sub : s.systemEvents)
      if (sub.key == name) sendEvent(s, sub.event, data);
}

void Core::sendObjectEvent(const std::string& name, DWORD objectId) {
  for (auto& [id, s] : sessions_)
    for (const auto& sub : s.systemEvents)
      if (sub.key == name) {
        SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE m{};
        m.dwSize = sizeof m;
        m.dwVersion = kRecvVersion;
        m.dwID = SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE;
        m.uGroupID = SIMCONNECT_RECV_EVENT::UNKNOWN_GROUP;
        m.uEventID = sub.event;
        m.dwData = objectId;
        m.eObjType = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
        deliver(s, &m, sizeof m);
      }
}

void Core::sendFileName(Session& s, DWORD eventId, const std::string& file) {
  SIMCONNECT_RECV_EVENT_FILENAME m{};
  m.dwSize = sizeof m;
  m.dwVersion = kRecvVersion;
  m.dwID = SIMCONNECT_RECV_ID_EVENT_FILENAME;
  m.uGroupID = SIMCONNECT_RECV_EVENT::UNKNOWN_GROUP;
  m.uEventID = eventId;
  std::snprintf(m.szFileName, sizeof m.szFileName, "%s", file.c_str());
  deliver(s, &m, sizeof m);
}

void Core::sendQuit(Session& s) {
  SIMCONNECT_RECV_QUIT m{};
  m.dwSize = sizeof m;
  m.dwVersion = kRecvVersion;
  m.dwID = SIMCONNECT_RECV_ID_QUIT;
  deliver(s, &m, sizeof m);
}

// Sends the SDK's fixed header with the value block in place of its last member, a DWORD that only
// marks where data begins. The header is the struct size less that DWORD, so one FLOAT64 gives 40
// + 8 = 48 bytes.
void Core::sendDataMessage(Session& s, DWORD id, DWORD request, DWORD object, DWORD define,
                           const std::vector<uint8_t>& block, DWORD count, DWORD entry, DWORD outOf) {
  SIMCONNECT_RECV_SIMOBJECT_DATA head{};
  const size_t headerSize = sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) - sizeof(DWORD);
  std::vector<uint8_t> bytes(headerSize + std::max<size_t>(block.size(), sizeof(DWORD)), 0);
  head.dwSize = static_cast<DWORD>(headerSize + block.size());
  // A message is at least as long as the struct, so a client that copies the whole struct does not
  // read past the end. The extra bytes are zero.
  if (head.dwSize < sizeof head) head.dwSize = sizeof head;
  head.dwVersion = kRecvVersion;
  head.dwID = id;
  head.dwRequestID = request;
  head.dwObjectID = object;
  head.dwDefineID = define;
  head.dwFlags = 0;
  head.dwentrynumber = entry;
  head.dwoutof = outOf;
  head.dwDefineCount = count;
  std::memcpy(bytes.data(), &head, headerSize);
  if (!block.empty()) std::memcpy(bytes.data() + headerSize, block.data(), block.size());
  bytes.resize(head.dwSize);
  deliver(s, bytes.data(), bytes.size());
}

// An AI object counts as known only after announce has run. Until its creation delay is over,
// requests, data and events for its id are refused as unrecognised.
bool Core::objectKnown(DWORD id) const {
  if (isUser(id)) return true;
  auto it = objects_.find(id);
  return it != objects_.end() && it->second.announced;
}

// Without a teleport this is the plain timeline. Otherwise position and heights are the place of
// the teleport plus the timeline's change since then: put at 5000 feet when the timeline said
// 1000, the user is at 5200 once the timeline reaches 1200. Attitude, speeds and the ground flag
// still come from the timeline.
UserState Core::userAt(uint64_t us) const {
  UserState u = timelineAt(us);
  if (!teleport_) return u;
  // The place the user was put, moved on by what the timeline did since.
  const UserState& from = teleport_->timeline;
  const UserState& place = teleport_->place;
  const double altMoved = u.altFt - from.altFt;
  u.lat = std::clamp(place.lat + (u.lat - from.lat), -90.0, 90.0);
  u.lon = place.lon + (u.lon - from.lon);
  // Brings the sum back into -180 to 180: 179.9 plus a movement of 0.3 gives 180.2, which becomes
  // -179.8.
  if (u.lon > 180.0 || u.lon < -180.0) u.lon = std::remainder(u.lon, 360.0);
  u.aglFt = place.aglFt + (u.aglFt - from.aglFt);
  u.altFt = place.altFt + altMoved;
  return u;
}

// State at a moment, worked out afresh from the keyframes, so it depends on the time alone and not
// on earlier calls. Before the first keyframe the first one holds, after the last one the last
// holds, and a field a keyframe leaves out keeps its earlier value.
UserState Core::timelineAt(uint64_t us) const {
  UserState u;
  // Default height with the aircraft standing on its wheels, used until a keyframe gives an
  // altitude.
  u.altFt = config_.groundElevationFt + config_.userStaticCgFt;
  const auto& tl = config_.timeline;
  auto apply = [](UserState& st, const Keyframe& k) {
    if (k.lat) st.lat = *k.lat;
    if (k.lon) st.lon = *k.lon;
    if (k.altFt) st.altFt = *k.altFt;
    if (k.pitchDeg) st.pitchDeg = *k.pitchDeg;
    if (k.bankDeg) st.bankDeg = *k.bankDeg;
    if (k.headingDeg) st.headingDeg = *k.headingDeg;
    if (k.groundSpeedKt) st.groundSpeedKt = *k.groundSpeedKt;
    if (k.trueAirspeedKt) st.trueAirspeedKt = *k.trueAirspeedKt;
    if (k.verticalSpeedFpm) st.verticalSpeedFpm = *k.verticalSpeedFpm;
    if (k.onGround) st.onGround = *k.onGround;
  };
  const double t = static_cast<double>(us) / 1e6;
  if (!tl.empty()) {
    // Resolve keyframes with carried-forward fields, then interpolate.
    UserState prev = u;
    // Height above ground is tracked apart from the other fields because it may be unset. While no
    // keyframe has given one, it is derived from the altitude and the ground elevation.
    std::optional<double> prevAgl;
    apply(prev, tl[0]);
    prevAgl = tl[0].aglFt;
    if (t <= tl[0].tSec) {
      u = prev;
      u.aglFt = prevAgl ? *prevAgl : u.altFt - config_.groundElevationFt;
    } else {
      u = prev;
      std::optional<double> agl = prevAgl;
      bool done = false;
      for (size_t i = 1; i < tl.size(); ++i) {
        UserState next = prev;
        apply(next, tl[i]);
        std::optional<double> nextAgl = tl[i].aglFt ? tl[i].aglFt : prevAgl;
        if (t < tl[i].tSec) {
          // A step keyframe does not blend: the earlier state holds up to its time and the new one
          // applies from that time on.
          if (tl[i].step) {
            u = prev;
            agl = prevAgl;
          } else {
            // The divisor is above zero here: t is at or past the previous keyframe and before
            // this one, even when several keyframes share a time. With keyframes at 10 and 20
            // seconds, t = 15 gives 0.5.
            double f = (t - tl[i - 1].tSec) / (tl[i].tSec - tl[i - 1].tSec);
            // Starting from prev leaves onGround at its earlier value until the next keyframe is
            // reached, as a flag cannot be blended.
            u = prev;
            u.lat = lerp(prev.lat, next.lat, f);
            u.lon = lerp(prev.lon, next.lon, f);
            u.altFt = lerp(prev.altFt, next.altFt, f);
            u.pitchDeg = lerp(prev.pitchDeg, next.pitchDeg, f);
            u.bankDeg = lerp(prev.bankDeg, next.bankDeg, f);
            u.headingDeg = lerpHeading(prev.headingDeg, next.headingDeg, f);
            u.groundSpeedKt = lerp(prev.groundSpeedKt, next.groundSpeedKt, f);
            u.trueAirspeedKt = lerp(prev.trueAirspeedKt, next.trueAirspeedKt, f);
            u.verticalSpeedFpm = lerp(prev.verticalSpeedFpm, next.verticalSpeedFpm, f);
            // Blending needs a height on both sides. If just the coming keyframe has one, the
            // height is derived from the blended altitude until that keyframe is reached.
            if (prevAgl && nextAgl) agl = lerp(*prevAgl, *nextAgl, f);
            else agl.reset();
          }
          done = true;
          break;
        }
        prev = next;
        prevAgl = nextAgl;
      }
      if (!done) {
        u = prev;
        agl = prevAgl;
      }
      u.aglFt = agl ? *agl : u.altFt - config_.groundElevationFt;
    }
  } else {
    u.aglFt = u.altFt - config_.groundElevationFt;
  }
  return u;
}

// Writes the values of a definition one after another in the order they were added, which is the
// layout the client reads. A variable with no branch for this kind of object still takes up its
// field, as zero or as an empty string. Works for the user and for AI objects, also before these
// are announced.
std::vector<uint8_t> Core::buildBlock(const std::vector<Datum>& def, DWORD object) const {
  std::vector<uint8_t> out;
  const bool user = isUser(object);
  const AiObject* o = nullptr;
  if (!user) {
    auto it = objects_.find(object);
    if (it != objects_.end()) o = &it->second;
  }
  UserState u = userAt(now_);
  // Simulated date and time: the configured start plus whole elapsed seconds of the engine's own
  // clock, not of the wall clock.
  const int64_t unix = config_.startUnixTime + static_cast<int64_t>(now_ / 1000000);
  for (const auto& d : def) {
    Value v;
    auto known = knownVars().find(d.key);
    Dim dim = known == knownVars().end() ? Dim::Plain : known->second;
    const std::string& k = d.key;
    // Runs a canonical value through the unit the client asked for. Flags, lights and times are
    // put into v.num directly and so ignore the unit.
    auto num = [&](double x) { v.num = toUnit(dim, x, d.unit); };
    auto text = [&](const std::string& s) {
      v.isText = true;
      v.text = s;
    };
    const double ground = config_.groundElevationFt;
    if (k == "ZULU TIME") {
      // Seconds since midnight. The second modulo keeps the result positive for times before 1970:
      // -1 becomes 86399.
      v.num = static_cast<double>(((unix % 86400) + 86400) % 86400);
    } else if (k == "ZULU DAY OF YEAR" || k == "ZULU YEAR") {
      // Rounds down for negative times too, so one second before 1970 belongs to day -1 and not to
      // day 0.
      int64_t days = unix >= 0 ? unix / 86400 : (unix - 86399) / 86400;
      int64_t y;
      unsigned m, dd;
      civilFromDays(days, y, m, dd);
      v.num = k == "ZULU YEAR" ? static_cast<double>(y) : dayOfYear(y, m, dd);
    } else if (k == "GROUND ALTITUDE") {
      num(ground);
    } else if (user) {
      if (k == "PLANE LATITUDE") num(u.lat);
      else if (k == "PLANE LONGITUDE") num(u.lon);
      else if (k == "PLANE PITCH DEGREES") num(u.pitchDeg);
      else if (k == "PLANE BANK DEGREES") num(u.bankDeg);
      else if (k == "PLANE HEADING DEGREES TRUE" || k == "PLANE HEADING DEGREES MAGNETIC") num(u.headingDeg);
      else if (k == "PLANE ALTITUDE") num(u.altFt);
      else if (k == "PLANE ALT ABOVE GROUND") num(u.aglFt);
      else if (k == "VERTICAL SPEED") num(u.verticalSpeedFpm / 60.0);
      else if (k == "AIRSPEED TRUE" || k == "AIRSPEED INDICATED") num(u.trueAirspeedKt);
      else if (k == "GROUND VELOCITY") num(u.groundSpeedKt);
      else if (k == "SIM ON GROUND") v.num = u.onGround ? 1 : 0;
      else if (k == "STATIC CG TO GROUND") num(config_.userStaticCgFt);
      else if (k == "STATIC PITCH") num(config_.userStaticPitchDeg);
      else if (k == "TITLE") text(config_.userTitle);
      else if (k == "ATC MODEL") text(config_.userAtcModel);
      else if (k == "ATC ID") text(config_.userAtcId);
      else if (k == "ATC TYPE") text(config_.userAtcType);
      else if (dim == Dim::Text) text("");
    } else if (o) {
      // Height above the configured elevation, which is the same everywhere. An object counts as
      // on the ground up to one foot above its standing height: with a static height of 10 feet,
      // 10.8 is on the ground and 11.5 is not. aiOnGround applies the same rule for the trace.
      const double agl = o->altFt - ground;
      if (k == "PLANE LATITUDE") num(o->lat);
      else if (k == "PLANE LONGITUDE") num(o->lon);
      else if (k == "PLANE PITCH DEGREES") num(o->pitchDeg);
      else if (k == "PLANE BANK DEGREES") num(o->bankDeg);
      else if (k == "PLANE HEADING DEGREES TRUE" || k == "PLANE HEADING DEGREES MAGNETIC") num(o->headingDeg);
      else if (k == "PLANE ALTITUDE") num(o->altFt);
      else if (k == "PLANE ALT ABOVE GROUND") num(agl);
      else if (k == "VERTICAL SPEED") num(o->verticalSpeedFps);
      else if (k == "AIRSPEED TRUE" || k == "AIRSPEED INDICATED" || k == "GROUND VELOCITY") num(o->trueAirspeedKt);
      else if (k == "SIM ON GROUND") v.num = agl <= o->staticCgFt + 1.0 ? 1 : 0;
      else if (k == "STATIC CG TO GROUND") num(o->staticCgFt);
      else if (k == "STATIC PITCH") num(o->staticPitchDeg);
      else if (k == "SPOILERS HANDLE POSITION") num(o->spoilersHandlePct);
      else if (k == "GENERAL ENG THROTTLE LEVER POSITION") {
        // The levers are numbered 1 to 4 and other indexes go to the nearest one: a name without
        // an index reads lever 1, ":7" reads lever 4. applyBlock clamps in the same way, so a
        // write and a read of one name meet the same lever.
        int i = std::clamp(d.index, 1, 4);
        num(o->throttleLeverPct[i - 1]);
      } else if (k == "GENERAL ENG COMBUSTION") v.num = o->enginesRunning ? 1 : 0;
      else if (k == "LIGHT NAV") v.num = o->lights[0];
      else if (k == "LIGHT BEACON") v.num = o->lights[1];
      else if (k == "LIGHT LANDING") v.num = o->lights[2];
      else if (k == "LIGHT TAXI") v.num = o->lights[3];
      else if (k == "LIGHT STROBE") v.num = o->lights[4];
      else if (k == "LIGHT LOGO") v.num = o->lights[5];
      else if (k == "LIGHT CABIN") v.num = o->lights[6];
      else if (k == "GEAR HANDLE POSITION") v.num = o->gear;
      else if (k == "TITLE") text(o->title);
      else if (k == "ATC MODEL") text(o->atcModel);
      else if (k == "ATC ID") text(o->tailNumber);
      else if (k == "ATC TYPE") text(o->atcType);
      else if (dim == Dim::Text) text("");
    }
    putValue(out, d.type, v);
  }
  return out;
}

// The way back from buildBlock: walks the client's block in definition order and stores each value
// in canonical units. A field without a branch is read, to reach the next one, but changes nothing
// on the object. If the block ends early, the fields already stored stay.
void Core::applyBlock(AiObject& o, const std::vector<Datum>& def, const uint8_t* data, size_t size) {
  size_t pos = 0;
  nlohmann::json fields = nlohmann::json::object();
  const bool traced = tracing();
  bool position = false;
  for (const auto& d : def) {
    Value v;
    if (!getValue(data, size, pos, d.type, v)) break;
    auto known = knownVars().find(d.key);
    Dim dim = known == knownVars().end() ? Dim::Plain : known->second;
    double x = v.isText ? 0.0 : fromUnit(dim, v.num, d.unit);
    const std::string& k = d.key;
    // Latitude alone marks the block as a position write. That decides whether the raw bytes are
    // kept and the write counted, and whether it is traced as "position" or "data".
    if (k == "PLANE LATITUDE") o.lat = x, position = true;
    else if (k == "PLANE LONGITUDE") o.lon = x;
    else if (k == "PLANE PITCH DEGREES") o.pitchDeg = x;
    else if (k == "PLANE BANK DEGREES") o.bankDeg = x;
    else if (k == "PLANE HEADING DEGREES TRUE") o.headingDeg = x;
    else if (k == "PLANE ALTITUDE") o.altFt = x;
    else if (k == "VERTICAL SPEED") o.verticalSpeedFps = x;
    else if (k == "AIRSPEED TRUE") o.trueAirspeedKt = x;
    else if (k == "SPOILERS HANDLE POSITION") o.spoilersHandlePct = x;
    else if (k == "GENERAL ENG THROTTLE LEVER POSITION") o.throttleLeverPct[std::clamp(d.index, 1, 4) - 1] = x;
    if (!traced) continue;
    std::string name = d.index ? k + ":" + std::to_string(d.index) : k;
    if (v.isText) fields[name] = v.text;
    else fields[name] = x;
  }
  if (position) {
    o.lastPositionBlock.assign(data, data + size);
    ++o.positionWrites;
    uint64_t interval = static_cast<uint64_t>(config_.tracePositionIntervalMs) * 1000;
    auto last = lastPositionTraceUs_.find(o.id);
    // Thins out position lines per object: the first write is traced, later ones once the interval
    // has passed. With 1000 ms, writes at 0, 400 and 1000 ms give lines for the first and the
    // last. An interval of 0 traces every write; the object itself is updated in any case.
    if (interval == 0 || last == lastPositionTraceUs_.end() || now_ - last->second >= interval) {
      lastPositionTraceUs_[o.id] = now_;
      traceLine(o.id, "position", fields);
      traceReadable(o.id, "position",
                    {{"lat", o.lat}, {"lon", o.lon}, {"altFt", o.altFt}, {"headingDeg", o.headingDeg},
                     {"pitchDeg", o.pitchDeg}, {"bankDeg", o.bankDeg}, {"onGround", aiOnGround(o)}});
    }
  } else {
    traceLine(o.id, "data", fields);
  }
}

// Logs the event on the object first, so names without a branch below are recorded too. The name
// must be the upper-case one that the session's mapping stored.
void Core::applyClientEvent(AiObject& o, const std::string& name, DWORD data) {
  o.events.emplace_back(name, data);
  const auto stateOf = [](const AiObject& a) {
    return nlohmann::json{{"freezeLatLon", a.freezeLatLon}, {"freezeAltitude", a.freezeAltitude},
                          {"freezeAttitude", a.freezeAttitude},
                          {"lights", {{"nav", a.lights[0]}, {"beacon", a.lights[1]}, {"landing", a.lights[2]},
                                      {"taxi", a.lights[3]}, {"strobes", a.lights[4]}, {"logo", a.lights[5]},
                                      {"cabin", a.lights[6]}}},
                          {"gear", a.gear}, {"flaps", a.flaps}, {"spoilers", a.spoilers},
                          {"throttle", a.throttle}, {"engines", a.enginesRunning}};
  };
  // The snapshot is taken before the change, and only when a trace file is open, since building
  // JSON for each event is otherwise wasted.
  const nlohmann::json before = traceFile_.is_open() ? stateOf(o) : nlohmann::json();
  // Event name to slot in o.lights. buildBlock and stateOf read the slots by the same numbers, so
  // all three have to agree.
  static const std::map<std::string, int> lightIndex = {
      {"NAV_LIGHTS_SET", 0}, {"BEACON_LIGHTS_SET", 1}, {"LANDING_LIGHTS_SET", 2}, {"TAXI_LIGHTS_SET", 3},
      {"STROBES_SET", 4},    {"LOGO_LIGHTS_SET", 5},   {"CABIN_LIGHTS_SET", 6}};
  auto li = lightIndex.find(name);
  // Data other than zero counts as on and is stored as 1, so reading the light back gives 0 or 1
  // and not the number sent.
  if (li != lightIndex.end()) o.lights[li->second] = data ? 1 : 0;
  else if (name == "ALL_LIGHTS_TOGGLE")
    for (auto& l : o.lights) l = l ? 0 : 1;
  else if (name == "FREEZE_LATITUDE_LONGITUDE_SET") o.freezeLatLon = data != 0;
  else if (name == "FREEZE_ALTITUDE_SET") o.freezeAltitude = data != 0;
  else if (name == "FREEZE_ATTITUDE_SET") o.freezeAttitude = data != 0;
  else if (name == "FLAPS_SET") o.flaps = data;
  else if (name == "SPOILERS_SET") o.spoilers = data;
  else if (name == "GEAR_SET") o.gear = data;
  else if (name == "GEAR_UP") o.gear = 0;
  else if (name == "GEAR_DOWN") o.gear = 1;
  else if (name == "ENGINE_AUTO_START") o.enginesRunning = true;
  else if (name == "ENGINE_AUTO_SHUTDOWN") o.enginesRunning = false;
  else if (name == "THROTTLE_SET") o.throttle = data;
  traceLine(o.id, "event", {{"name", name}, {"data", data}});
  if (traceFile_.is_open()) {
    const nlohmann::json after = stateOf(o);
    nlohmann::json changed = nlohmann::json::object();
    for (auto& [key, value] : after.items()) {
      // Both snapshots come from stateOf and have the same keys, which the lookup in the constant
      // "before" needs. Just the differences are written: switching the nav light on gives lights
      // with nav 1 alone, and sending the same event again writes no line.
      if (value == before[key]) continue;
      if (value.is_object()) {
        nlohmann::json lights = nlohmann::json::object();
        for (auto& [light, on] : value.items())
          if (on != before[key][light]) lights[light] = on;
        changed[key] = lights;
      } else {
        changed[key] = value;
      }
    }
    if (!changed.empty()) traceReadable(o.id, "state", changed);
  }
}

// "t" is simulated time in milliseconds here, so runs can be compared; the trace file uses the
// wall clock.
void Core::traceLine(DWORD object, const std::string& event, nlohmann::json fields) {
  if (!config_.keepTraceInMemory) return;
  trace_.push_back({{"t", now_ / 1000}, {"object", object}, {"event", event}, {"fields", std::move(fields)}});
}

void Core::traceReadable(DWORD object, const std::string& event, nlohmann::json values) {
  if (!traceFile_.is_open()) return;
  const double epoch =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // An ordered object keeps keys as inserted, which puts t, event and objectId at the front of the
  // line. The plain json type would sort them by name.
  nlohmann::ordered_json line;
  line["t"] = std::round(epoch * 1000.0) / 1000.0;
  line["event"] = event;
  line["objectId"] = object;
  for (auto& [key, value] : values.items()) line[key] = value;
  // Titles and tail numbers come from the client as bytes: a line stays
  // valid JSON whatever they hold.
  traceFile_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // Flushed per line, so a reader can follow the file during a run and a crash loses no lines
  // already written.
  traceFile_.flush();
}

bool Core::aiOnGround(const AiObject& o) const {
  return o.altFt - config_.groundElevationFt <= o.staticCgFt + 1.0;
}

// Shared by an explicit removal and by a client leaving. Clears every table keyed by the object,
// and any reference to the object held by the caller is dead afterwards.
void Core::removeObject(DWORD id, const char* why) {
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  // Read before the erase, because the last line needs it: an object removed before its
  // announcement was never reported as added, so no OBJECTREMOVED goes out for it.
  bool announced = it->second.announced;
  objects_.erase(it);
  owner_.erase(id);
  lastPositionTraceUs_.erase(id);
  // Drops an announcement still waiting, so that the creating client gets no id for an object that
  // no longer exists.
  std::erase_if(pending_, [&](const Pending& p) { return p.object == id; });
  traceLine(id, "removed", {{"reason", why}});
  traceReadable(id, "removed", {{"reason", why}});
  if (announced) sendObjectEvent("OBJECTREMOVED", id);
}

// Second half of AICreateNonATCAircraft, run by processDue once the delay is over. From here on
// objectKnown accepts the id. Subscribers hear OBJECTADDED first, then the creating session gets
// the id matched to its request number.
void Core::announce(const Pending& p) {
  auto it = objects_.find(p.object);
  if (it == objects_.end()) return;
  it->second.announced = true;
  traceLine(p.object, "added", nlohmann::json::object());
  traceReadable(p.object, "added", nlohmann::json::object());
  sendObjectEvent("OBJECTADDED", p.object);
  auto s = sessions_.find(p.session);
  if (s != sessions_.end()) {
    SIMCONNECT_RECV_ASSIGNED_OBJECT_ID m{};
    m.dwSize = sizeof m;
    m.dwVersion = kRecvVersion;
    m.dwID = SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID;
    m.dwRequestID = p.request;
    m.dwObjectID = p.object;
    deliver(s->second, &m, sizeof m);
  }
}

// Sends one answer for a request, both at once from the call and later from the clock, and counts
// it in p.sent, which the limits go by.
void Core::answer(Session& s, Periodic& p, bool) {
  auto def = s.defs.find(p.define);
  // The definition may have been cleared since the request was made. The request then stays silent
  // without an exception and answers again if the client rebuilds the definition.
  if (def == s.defs.end()) return;
  auto block = buildBlock(def->second, p.object);
  // With the CHANGED flag, a block equal byte for byte to the last one sent is skipped and not
  // counted. The first answer goes out regardless, as there is nothing to compare with.
  if ((p.flags & SIMCONNECT_DATA_REQUEST_FLAG_CHANGED) && p.sent > 0 && block == p.lastBlock) return;
  // The client may have asked with the alias for the user; the answer carries the configured id,
  // the same one that RequestDataOnSimObjectType reports.
  DWORD object = isUser(p.object) ? config_.userObjectId : p.object;
  sendDataMessage(s, SIMCONNECT_RECV_ID_SIMOBJECT_DATA, p.request, object, p.define, block,
                  static_cast<DWORD>(def->second.size()), 1, 1);
  p.lastBlock = std::move(block);
  ++p.sent;
}

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------
HRESULT Core::call(uint64_t sessionId, const nlohmann::json& request) {
  std::lock_guard lock(mutex_);
  if (!alive_) return E_FAIL;
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end() || it->second.closed) return E_FAIL;
  const std::string callName = stripCallPrefix(str(request, "call"));
  // Scripted failures are counted per call name across all sessions. They are taken before
  // dispatch, so a failed call has no effect and does not appear in setupCalls.
  auto f = failures_.find(callName);
  if (f != failures_.end() && f->second > 0) {
    if (--f->second == 0) failures_.erase(f);
    return E_FAIL;
  }
  return dispatchCall(it->second, callName, request, u32(request, "packet"));
}

namespace {

// The calls that set up or take down what a session holds.
bool isSetupCall(const std::string& c) {
  static const std::set<std::string> calls = {
      "SubscribeToSystemEvent",           "UnsubscribeFromSystemEvent",    "AddToDataDefinition",
      "ClearDataDefinition",              "MapClientEventToSimEvent",      "AddClientEventToNotificationGroup",
      "SetNotificationGroupPriority",     "Close"};
  return calls.count(c) != 0;
}

// Enough for any real conversation; a client that keeps redefining cannot
// make the record grow without end.
constexpr size_t kMaxSetupCalls = 4096;
// Snapshots of closed sessions that retire keeps; the oldest is dropped when a seventeenth
// arrives.
constexpr size_t kClosedSessionsKept = 16;

}  // namespace

HRESULT Core::dispatchCall(Session& s, const std::string& c, const nlohmann::json& r, DWORD packet) {
  // Recorded before any check, so calls that are then refused with an exception appear as well.
  // The packet number is removed and the name stored without its prefix, which makes the record
  // independent of how many other calls came between.
  if (isSetupCall(c) && s.setupCalls.size() < kMaxSetupCalls) {
    nlohmann::json call = r;
    call.erase("packet");
    call["call"] = c;
    s.setupCalls.push_back(std::move(call));
  }
  if (c == "SubscribeToSystemEvent") {
    DWORD ev = u32(r, "event");
    std::string name = upper(str(r, "name"));
    if (!knownSystemEvents().count(name)) {
      // The last argument is the position of the wrong parameter in the SDK call, not counting the
      // handle: here 2, the event name after the event id. The other exceptions in this function
      // count the same way.
      sendException(s, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, packet, 2);
      return S_OK;
    }
    auto same = std::find_if(s.systemEvents.begin(), s.systemEvents.end(),
                             [&](const Subscription& sub) { return sub.event == ev; });
    // Subscribing again with a known id replaces the entry in place, so an id has one subscription
    // and keeps its turn in the order of delivery.
    if (same != s.systemEvents.end()) *same = Subscription{ev, name, str(r, "name")};
    else s.systemEvents.push_back(Subscription{ev, name, str(r, "name")});
    // A new SIM subscriber is told the current state at once; otherwise it would learn it only at
    // the next change.
    if (name == "SIM") sendEvent(s, ev, simRunning_ ? 1 : 0);
    return S_OK;
  }
  if (c == "UnsubscribeFromSystemEvent") {
    const DWORD ev = u32(r, "event");
    std::erase_if(s.systemEvents, [&](const Subscription& sub) { return sub.event == ev; });
    return S_OK;
  }
  if (c == "AddToDataDefinition") {
    DWORD type = u32(r, "type", SIMCONNECT_DATATYPE_FLOAT64);
    auto [key, index] = normaliseVar(str(r, "name"));
    if (!validType(type)) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 4);
      return S_OK;
    }
    // An unknown variable still takes its place in the block (as zero), so
    // that the layout the client expects stays intact.
    if (!knownVars().count(key)) sendException(s, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, packet, 2);
    const auto epsilon = r.find("epsilon");
    DatumInfo info{str(r, "name"), str(r, "unit"), static_cast<SIMCONNECT_DATATYPE>(type),
                   epsilon != r.end() && epsilon->is_number() ? epsilon->get<float>() : 0.0f,
                   u32(r, "datum", SIMCONNECT_UNUSED)};
    // Braces evaluate from left to right, so unit and type are copied out of info before the last
    // member moves it away. Keep the move last. Adding to an existing id appends, and the order of
    // adding is the layout of the block.
    s.defs[u32(r, "def")].push_back(Datum{key, index, info.unit, info.type, std::move(info)});
    return S_OK;
  }
  if (c == "ClearDataDefinition") {
    if (!s.defs.erase(u32(r, "def"))) sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 1);
    return S_OK;
  }
  if (c == "MapClientEventToSimEvent") {
    std::string name = upper(str(r, "name"));
    if (!knownSimEvents().count(name)) {
      sendException(s, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, packet, 2);
      return S_OK;
    }
    const DWORD ev = u32(r, "event");
    // Mapping an id again takes it out of its old place and adds it at the end of the order,
    // unlike a repeated subscription, which keeps its place.
    if (s.clientEvents.count(ev))
      std::erase_if(s.clientEventOrder, [&](const auto& mapped) { return mapped.first == ev; });
    s.clientEvents[ev] = name;
    s.clientEventOrder.emplace_back(ev, str(r, "name"));
    return S_OK;
  }
  if (c == "AddClientEventToNotificationGroup") {
    const DWORD ev = u32(r, "event");
    const auto maskable = r.find("maskable");
    const bool isMaskable = maskable != r.end() && maskable->is_boolean() && maskable->get<bool>();
    // The lookup creates the group if it is new. Adding an event twice updates its flag and makes
    // no second member.
    auto& members = s.groups[u32(r, "group")];
    auto same = std::find_if(members.begin(), members.end(), [&](const GroupMember& m) { return m.event == ev; });
    if (same != members.end()) same->maskable = isMaskable;
    else members.push_back(GroupMember{ev, isMaskable});
    return S_OK;
  }
  if (c == "SetNotificationGroupPriority") {
    s.groupPriority[u32(r, "group")] = u32(r, "priority");
    return S_OK;
  }
  if (c == "RequestDataOnSimObject") {
    Periodic p;
    p.request = u32(r, "req");
    p.define = u32(r, "def");
    p.object = u32(r, "object");
    p.period = static_cast<SIMCONNECT_PERIOD>(u32(r, "period"));
    p.flags = u32(r, "flags");
    p.interval = u32(r, "interval");
    p.limit = u32(r, "limit");
    // A request id names one running request. The old one goes before the new one is checked, so
    // PERIOD_NEVER serves as a cancel, and a new request that is refused also ends the old one.
    std::erase_if(s.periodic, [&](const Periodic& q) { return q.request == p.request; });
    if (p.period == SIMCONNECT_PERIOD_NEVER) return S_OK;
    if (!s.defs.count(p.define)) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 2);
      return S_OK;
    }
    if (!objectKnown(p.object)) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 3);
      return S_OK;
    }
    if (p.period > SIMCONNECT_PERIOD_SECOND) {
      sendException(s, SIMCONNECT_EXCEPTION_ERROR, packet, 4);
      return S_OK;
    }
    // The first answer goes out within the call and counts towards the limit: with a limit of 3,
    // two more follow from the clock. With ONCE, or a limit of 1 that is now used up, nothing is
    // stored.
    answer(s, p);
    if (p.period != SIMCONNECT_PERIOD_ONCE && (p.limit == 0 || p.sent < p.limit)) {
      p.nextDueUs = now_ + 1000000;
      s.periodic.push_back(std::move(p));
    }
    return S_OK;
  }
  if (c == "RequestDataOnSimObjectType") {
    DWORD req = u32(r, "req"), define = u32(r, "def"), radius = u32(r, "radius");
    DWORD type = u32(r, "type");
    auto def = s.defs.find(define);
    if (def == s.defs.end()) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 2);
      return S_OK;
    }
    // The user comes first and is not measured against the radius. The aircraft and all-objects
    // types add announced AI objects within that many metres, the user type leaves the user alone,
    // and other types clear the list, so no message is sent at all.
    std::vector<DWORD> found{config_.userObjectId};
    if (type == SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT || type == SIMCONNECT_SIMOBJECT_TYPE_ALL) {
      UserState u = userAt(now_);
      for (auto& [id, o] : objects_)
        if (o.announced && distanceMetres(u.lat, u.lon, o.lat, o.lon) <= radius) found.push_back(id);
    } else if (type != SIMCONNECT_SIMOBJECT_TYPE_USER) {
      found.clear();
    }
    DWORD entry = 0;
    // Messages are numbered from 1 and carry the total, so the client can tell the last: for the
    // user and two AI aircraft they are 1, 2 and 3 of 3.
    for (DWORD id : found)
      sendDataMessage(s, SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE, req, id, define, buildBlock(def->second, id),
                      static_cast<DWORD>(def->second.size()), ++entry, static_cast<DWORD>(found.size()));
    return S_OK;
  }
  if (c == "SetDataOnSimObject") {
    DWORD define = u32(r, "def"), object = u32(r, "object"), unit = u32(r, "unitSize");
    auto def = s.defs.find(define);
    if (def == s.defs.end()) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 1);
      return S_OK;
    }
    if (!objectKnown(object)) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 2);
      return S_OK;
    }
    std::vector<uint8_t> data;
    auto d = r.find("data");
    // Data in another form than binary counts as empty, which the size check below refuses unless
    // the stated size is 0 too.
    if (d != r.end() && d->is_binary()) data = d->get_binary();
    // The block size the definition describes (strings of fixed size only).
    size_t expected = 0;
    bool variable = false;
    for (const auto& f : def->second) {
      if (f.type == SIMCONNECT_DATATYPE_STRINGV) variable = true;
      else if (f.type == SIMCONNECT_DATATYPE_INT32 || f.type == SIMCONNECT_DATATYPE_FLOAT32) expected += 4;
      else if (f.type == SIMCONNECT_DATATYPE_INT64 || f.type == SIMCONNECT_DATATYPE_FLOAT64) expected += 8;
      else expected += fixedStringSize(f.type);
    }
    // Without variable strings the size must match exactly: three FLOAT64 and one INT32 need 28.
    // With a STRINGV the length is not known beforehand, so only the data actually received is
    // checked, and applyBlock stops at a field that does not fit.
    if ((!variable && unit != expected) || data.size() < unit) {
      sendException(s, SIMCONNECT_EXCEPTION_SIZE_MISMATCH, packet, 5);
      return S_OK;
    }
    if (isUser(object)) return S_OK;  // the user's aircraft follows the scenario
    applyBlock(objects_.at(object), def->second, data.data(), unit);
    return S_OK;
  }
  if (c == "TransmitClientEvent") {
    DWORD object = u32(r, "object"), ev = u32(r, "event");
    auto mapped = s.clientEvents.find(ev);
    if (mapped == s.clientEvents.end()) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 2);
      return S_OK;
    }
    if (!objectKnown(object)) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 1);
      return S_OK;
    }
    // Events for the user's aircraft are accepted without effect. For another object at() finds
    // the entry, because objectKnown has just confirmed it.
    if (!isUser(object)) applyClientEvent(objects_.at(object), mapped->second, u32(r, "data"));
    return S_OK;
  }
  if (c == "AICreateNonATCAircraft") {
    const std::string title = str(r, "title"), tail = str(r, "tail");
    const InstalledTitle* installed = nullptr;
    // Titles are compared without regard to case, and if several match, the last one configured is
    // used. The object takes the configured spelling, not the client's.
    for (const auto& t : config_.installedTitles)
      if (upper(t.title) == upper(title)) installed = &t;
    if (!installed) {
      traceLine(0, "createFailed", {{"title", title}, {"tail", tail}, {"packet", packet}});
      traceReadable(0, "createFailed", {{"title", title}, {"callsign", tail}});
      sendException(s, SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED, packet, 1);
      return S_OK;
    }
    // Objects still waiting for their announcement count towards the limit too.
    if (objects_.size() >= config_.maxObjects) {
      sendException(s, SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS, packet, 1);
      return S_OK;
    }
    AiObject o;
    // Ids count upwards and are not handed out again after a removal, so a late request for a
    // removed object cannot reach a newer one.
    o.id = nextObject_++;
    o.title = installed->title;
    o.tailNumber = tail;
    o.atcModel = installed->atcModel;
    o.atcType = installed->atcType;
    o.staticCgFt = installed->staticCgFt;
    o.staticPitchDeg = installed->staticPitchDeg;
    o.createRequestId = u32(r, "req");
    // value() returns a temporary; binding it to a const reference keeps it alive to the end of
    // the block. A field missing from the start position is 0.
    const auto& ip = r.value("init", nlohmann::json::object());
    o.init.Latitude = ip.value("lat", 0.0);
    o.init.Longitude = ip.value("lon", 0.0);
    o.init.Altitude = ip.value("alt", 0.0);
    o.init.Pitch = ip.value("pitch", 0.0);
    o.init.Bank = ip.value("bank", 0.0);
    o.init.Heading = ip.value("heading", 0.0);
    o.init.OnGround = ip.value("onGround", 0u);
    o.init.Airspeed = ip.value("airspeed", 0u);
    o.lat = o.init.Latitude;
    o.lon = o.init.Longitude;
    // An object created on the ground stands on the configured elevation whatever altitude the
    // client gave: 500 feet of ground and a static height of 10 give 510. The client's own figure
    // stays in o.init.
    o.altFt = o.init.OnGround ? config_.groundElevationFt + o.staticCgFt : o.init.Altitude;
    o.pitchDeg = o.init.Pitch;
    o.bankDeg = o.init.Bank;
    o.headingDeg = o.init.Heading;
    o.trueAirspeedKt = o.init.Airspeed;
    // Copied now because o is moved into the map below, while the id is still needed for the owner
    // and the announcement.
    const DWORD id = o.id;
    traceLine(id, "created",
              {{"title", o.title}, {"tail", tail}, {"lat", o.lat}, {"lon", o.lon}, {"alt", o.init.Altitude},
               {"heading", o.headingDeg}, {"onGround", o.init.OnGround}, {"airspeed", o.init.Airspeed},
               {"packet", packet}, {"request", o.createRequestId}});
    traceReadable(id, "create",
                  {{"title", o.title}, {"callsign", tail}, {"lat", o.lat}, {"lon", o.lon}, {"altFt", o.altFt},
                   {"headingDeg", o.headingDeg}, {"onGround", o.init.OnGround != 0}, {"flightPlan", nullptr}});
    objects_[id] = std::move(o);
    owner_[id] = s.id;
    // The client learns the id only when announce runs. Even with a delay of 0 that is the next
    // step, not this call.
    pending_.push_back(Pending{now_ + static_cast<uint64_t>(config_.createDelayMs) * 1000, s.id, id, u32(r, "req")});
    return S_OK;
  }
  if (c == "AIRemoveObject" || c == "AIReleaseControl" || c == "AISetAircraftFlightPlan") {
    DWORD object = u32(r, "object");
    if (isUser(object)) {
      sendException(s, SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE, packet, 1);
      return S_OK;
    }
    // Looks in the table directly and not through objectKnown, so an object can also be removed,
    // released or given a flight plan while its announcement is still waiting.
    auto it = objects_.find(object);
    if (it == objects_.end()) {
      sendException(s, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, packet, 1);
      return S_OK;
    }
    AiObject& o = it->second;
    if (c == "AIRemoveObject") {
      traceReadable(object, "remove", nlohmann::json::object());
      // o refers to freed memory after this line; the branch must not touch it again.
      removeObject(object, "removeRequest");
    } else if (c == "AIReleaseControl") {
      o.aiControlReleased = true;
      ++o.releaseCount;
      traceLine(object, "releaseControl", {{"request", u32(r, "req")}});
      traceReadable(object, "state", {{"aiControlReleased", true}});
    } else {
      std::string path = str(r, "path");
      // The file as the program named it, with or without its extension;
      // else as the host names it (a Windows program under Wine gives that
      // too, for a stand-in that runs on the host).
      std::error_code ec;
      std::string file;
      for (const std::string& candidate : {path, str(r, "hostPath")}) {
        if (candidate.empty()) continue;
        // Tried in the order path, path with ".pln", hostPath, hostPath with ".pln"; the first
        // regular file wins. The error code overload keeps an odd or unreachable name from
        // throwing.
        for (const std::string& name : {candidate, candidate + ".pln"})
          if (file.empty() && std::filesystem::is_regular_file(name, ec)) file = name;
      }
      std::ifstream in(file, std::ios::binary);
      // A plan without a path is refused even if the host path led to a file. The object's earlier
      // plan is left as it was.
      if (path.empty() || file.empty() || !in) {
        traceLine(object, "flightPlanFailed", {{"path", path}});
        sendException(s, SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, packet, 2);
        return S_OK;
      }
      std::stringstream text;
      text << in.rdbuf();
      o.flightPlanPath = path;
      o.departure = xmlElement(text.str(), "DepartureID");
      o.destination = xmlElement(text.str(), "DestinationID");
      traceLine(object, "flightPlan", {{"path", path}, {"departure", o.departure}, {"destination", o.destination}});
      traceReadable(object, "state",
                    {{"flightPlan", {{"departure", o.departure}, {"destination", o.destination}}}});
    }
    return S_OK;
  }
  if (c == "RequestSystemState") {
    std::string state = upper(str(r, "state"));
    SIMCONNECT_RECV_SYSTEM_STATE m{};
    m.dwSize = sizeof m;
    m.dwVersion = kRecvVersion;
    m.dwID = SIMCONNECT_RECV_ID_SYSTEM_STATE;
    m.dwRequestID = u32(r, "req");
    if (state == "SIM") m.dwInteger = simRunning_ ? 1 : 0;
    else if (state == "FLIGHTLOADED") std::snprintf(m.szString, sizeof m.szString, "%s", config_.flightFile.c_str());
    else if (state == "AIRCRAFTLOADED") std::snprintf(m.szString, sizeof m.szString, "%s", config_.userTitle.c_str());
    else {
      sendException(s, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, packet, 2);
      return S_OK;
    }
    deliver(s, &m, sizeof m);
    return S_OK;
  }
  // Here the call is only recorded. The session itself is taken down by Core::close, which the
  // transport has to call.
  if (c == "Close") return S_OK;
  // A call name not handled above fails outright, with no exception message.
  return E_FAIL;
}

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------
void Core::step(uint64_t us) {
  std::lock_guard lock(mutex_);
  if (!alive_) return;
  const uint64_t target = now_ + us;
  // Handles what is due at the present moment, such as script entries at time 0 or objects created
  // without delay, so even a step of 0 delivers them.
  processDue(now_);
  for (;;) {
    uint64_t next = nextFrameUs_;
    if (nextScript_ < config_.script.size())
      next = std::min<uint64_t>(next, static_cast<uint64_t>(std::llround(config_.script[nextScript_].atSec * 1e6)));
    for (const auto& p : pending_) next = std::min(next, p.dueUs);
    for (const auto& [id, s] : sessions_)
      for (const auto& p : s.periodic)
        if (p.period == SIMCONNECT_PERIOD_SECOND) next = std::min(next, p.nextDueUs);
    // Something due exactly at the target still runs. The loop ends because processDue moves each
    // due item forward or removes it.
    if (next > target) break;
    now_ = std::max(now_, next);
    processDue(now_);
  }
  now_ = target;
}

// Order within one moment: script, announcements, frame, then once-a-second requests. A teleport
// due at the time of a frame therefore already shows in the data sent for that frame.
void Core::processDue(uint64_t t) {
  while (nextScript_ < config_.script.size() &&
         static_cast<uint64_t>(std::llround(config_.script[nextScript_].atSec * 1e6)) <= t)
    runScript(config_.script[nextScript_++].action);
  std::vector<Pending> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->dueUs <= t) {
      due.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& p : due) announce(p);
  if (nextFrameUs_ <= t) {
    // Adds to the planned time and not to the current one, so frames do not drift.
    nextFrameUs_ += framePeriodUs_;
    frame();
  }
  for (auto& [id, s] : sessions_) {
    for (auto& p : s.periodic) {
      if (p.period != SIMCONNECT_PERIOD_SECOND || p.nextDueUs > t) continue;
      // Keeps the rhythm set by the request: asked at 1.2 seconds, it falls due at 2.2, 3.2 and so
      // on. It advances even when no answer is sent; otherwise step would find the same moment
      // again and again.
      p.nextDueUs += 1000000;
      ++p.periodsSeen;
      // interval is the number of periods left out between answers. With 2, periods 1 and 2 are
      // skipped and period 3 answers, then 6 and 9. frame counts in the same way.
      if (p.interval && p.periodsSeen % (p.interval + 1) != 0) continue;
      // A request for an object that is gone stays in the list and sends nothing.
      if (objectKnown(p.object)) answer(s, p);
    }
    std::erase_if(s.periodic, [](const Periodic& p) { return p.limit && p.sent >= p.limit; });
  }
}

// One frame: each session gets its FRAME events first, then the answers of its per-frame requests.
// Visual and simulation frames are treated alike, as both happen once per call.
void Core::frame() {
  ++frameCount_;
  for (auto& [id, s] : sessions_) {
    for (const auto& sub : s.systemEvents) {
      if (sub.key != "FRAME") continue;
      SIMCONNECT_RECV_EVENT_FRAME m{};
      m.dwSize = sizeof m;
      m.dwVersion = kRecvVersion;
      m.dwID = SIMCONNECT_RECV_ID_EVENT_FRAME;
      m.uGroupID = SIMCONNECT_RECV_EVENT::UNKNOWN_GROUP;
      m.uEventID = sub.event;
      m.fFrameRate = static_cast<float>(config_.frameRate);
      m.fSimSpeed = 1.0f;
      deliver(s, &m, sizeof m);
    }
    for (auto& p : s.periodic) {
      if (p.period != SIMCONNECT_PERIOD_VISUAL_FRAME && p.period != SIMCONNECT_PERIOD_SIM_FRAME) continue;
      ++p.periodsSeen;
      if (p.interval && p.periodsSeen % (p.interval + 1) != 0) continue;
      if (objectKnown(p.object)) answer(s, p);
    }
    std::erase_if(s.periodic, [](const Periodic& p) { return p.limit && p.sent >= p.limit; });
  }
  // "1sec" on every frame that crosses a whole second.
  const uint64_t nowSec = now_ / 1000000, prevSec = (now_ - std::min(now_, framePeriodUs_)) / 1000000;
  if (nowSec != prevSec) broadcastSystemEvent("1SEC", 0);
}

// Carries out one action, from the configured script or from the inject functions, which build the
// same JSON, so both routes behave alike. Needs the lock held. An unknown type does nothing.
void Core::runScript(const nlohmann::json& a) {
  const std::string type = a.value("type", "");
  if (type == "quit") {
    for (auto& [id, s] : sessions_) {
      // The message has to go before the flag is set, since deliver drops everything for a closed
      // session. The sessions and their objects stay in the tables until the clients close.
      sendQuit(s);
      s.closed = true;
    }
    running_ = false;
  } else if (type == "flightLoaded") {
    std::string file = a.value("file", config_.flightFile);
    for (auto& [id, s] : sessions_)
      for (const auto& sub : s.systemEvents)
        if (sub.key == "FLIGHTLOADED") sendFileName(s, sub.event, file);
  } else if (type == "sim") {
    simRunning_ = a.value("running", true);
    broadcastSystemEvent("SIM", simRunning_ ? 1 : 0);
    broadcastSystemEvent(simRunning_ ? "SIMSTART" : "SIMSTOP", 0);
  } else if (type == "teleport") {
    // Starts from where the user is now, earlier teleports included, so a coordinate the action
    // leaves out stays as it is.
    UserState place = userAt(now_);
    place.lat = std::clamp(a.value("lat", place.lat), -90.0, 90.0);
    place.lon = a.value("lon", place.lon);
    if (a.contains("altFt")) {
      const double alt = a.value("altFt", place.altFt);
      // Height above ground shifts by the same amount as the altitude: going from 1000 to 1500
      // feet turns 200 above ground into 700. This must run before altFt is overwritten.
      place.aglFt += alt - place.altFt;
      place.altFt = alt;
    }
    // The reference is the bare timeline, not the teleported state. userAt subtracts it from the
    // timeline later on, so an earlier teleport must not be mixed in.
    teleport_ = Teleport{place, timelineAt(now_)};
  } else if (type == "exception") {
    for (auto& [id, s] : sessions_)
      sendException(s, a.value("code", 1u), a.value("sendId", 0u),
                    a.value("index", SIMCONNECT_RECV_EXCEPTION::UNKNOWN_INDEX));
  } else if (type == "fail") {
    // Adds to failures still outstanding for that call, so two requests for 2 failures make the
    // next 4 calls fail.
    failures_[stripCallPrefix(a.value("call", ""))] += a.value("count", 1);
  } else if (type == "running") {
    running_ = a.value("value", true);
  }
}

uint64_t Core::nowUs() const {
  std::lock_guard lock(mutex_);
  return now_;
}
void Core::setRunning(bool running) {
  std::lock_guard lock(mutex_);
  running_ = running;
}
bool Core::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}
void Core::injectQuit() {
  // This and the functions below take the lock because runScript expects it held. The mutex is not
  // recursive, so code that already runs under it must call runScript directly and not these.
  std::lock_guard lock(mutex_);
  runScript({{"type", "quit"}});
}
void Core::injectFlightLoaded(const std::string& file) {
  std::lock_guard lock(mutex_);
  runScript({{"type", "flightLoaded"}, {"file", file}});
}
void Core::injectSimRunning(bool running) {
  std::lock_guard lock(mutex_);
  runScript({{"type", "sim"}, {"running", running}});
}
void Core::teleportUser(double lat, double lon, std::optional<double> altFt) {
  std::lock_guard lock(mutex_);
  nlohmann::json a = {{"type", "teleport"}, {"lat", lat}, {"lon", lon}};
  // The key is left out when no altitude was given; runScript then keeps the present altitude and
  // height above ground.
  if (altFt) a["altFt"] = *altFt;
  runScript(a);
}
void Core::injectException(DWORD code, DWORD sendId, DWORD index) {
  std::lock_guard lock(mutex_);
  runScript({{"type", "exception"}, {"code", code}, {"sendId", sendId}, {"index", index}});
}
void Core::failNextCalls(const std::string& call, int count) {
  std::lock_guard lock(mutex_);
  runScript({{"type", "fail"}, {"call", call}, {"count", count}});
}
std::optional<AiObject> Core::object(DWORD id) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(id);
  if (it == objects_.end()) return std::nullopt;
  return it->second;
}
// In ascending order, and including objects whose announcement is still to come.
std::vector<DWORD> Core::objectIds() const {
  std::lock_guard lock(mutex_);
  std::vector<DWORD> ids;
  for (auto& [id, o] : objects_) ids.push_back(id);
  return ids;
}
UserState Core::user() const {
  std::lock_guard lock(mutex_);
  return userAt(now_);
}
std::vector<nlohmann::json> Core::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}
// Copies a session into the public form, with names as the client spelled them. Needs the lock
// held. A session that was sent a quit is shown as not open although it is still in the table.
SessionInfo Core::infoOf(const Session& s) const {
  SessionInfo info;
  info.id = s.id;
  info.clientName = s.name;
  info.open = alive_ && !s.closed;
  for (const auto& [id, fields] : s.defs)
    for (const auto& f : fields) info.definitions[id].push_back(f.info);
  for (const auto& sub : s.systemEvents) info.systemEvents.emplace_back(sub.event, sub.name);
  info.clientEvents = s.clientEventOrder;
  info.groups = s.groups;
  info.groupPriorities = s.groupPriority;
  info.setupCalls = s.setupCalls;
  return info;
}

void Core::retire(const Session& s) {
  SessionInfo info = infoOf(s);
  // Set by hand because infoOf still sees a live session when the client closes of its own accord.
  info.open = false;
  closedSessions_.push_back(std::move(info));
  while (closedSessions_.size() > kClosedSessionsKept) closedSessions_.pop_front();
}

std::vector<SessionInfo> Core::sessions() const {
  std::lock_guard lock(mutex_);
  std::vector<SessionInfo> all(closedSessions_.begin(), closedSessions_.end());
  for (const auto& [id, s] : sessions_) all.push_back(infoOf(s));
  // Closed sessions were added in the order they ended, so sorting by id restores the order in
  // which all of them were opened.
  std::sort(all.begin(), all.end(), [](const SessionInfo& a, const SessionInfo& b) { return a.id < b.id; });
  return all;
}

size_t Core::sessionCount() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& [id, s] : sessions_) n += s.closed ? 0 : 1;
  return n;
}

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------
Engine::Engine(Config config) : core_(std::make_shared<Core>(std::move(config))) {}
// Transports may still hold the shared Core, so it is told to refuse further calls and is freed
// when the last holder lets go.
Engine::~Engine() { core_->shutdown(); }
// Widened before multiplying: in 32 bits the product would overflow above 4,294,967 ms, a little
// over 71 minutes.
void Engine::step(uint32_t ms) { core_->step(static_cast<uint64_t>(ms) * 1000); }
void Engine::stepMicros(uint64_t us) { core_->step(us); }
uint64_t Engine::nowMs() const { return core_->nowUs() / 1000; }
void Engine::setRunning(bool running) { core_->setRunning(running); }
bool Engine::running() const { return core_->running(); }
void Engine::injectQuit() { core_->injectQuit(); }
void Engine::injectFlightLoaded(const std::string& file) { core_->injectFlightLoaded(file); }
void Engine::injectSimRunning(bool running) { core_->injectSimRunning(running); }
void Engine::teleportUser(double lat, double lon, std::optional<double> altFt) { core_->teleportUser(lat, lon, altFt); }
void Engine::injectException(DWORD code, DWORD sendId, DWORD index) { core_->injectException(code, sendId, index); }
void Engine::failNextCalls(const std::string& call, int count) { core_->failNextCalls(call, count); }
std::optional<AiObject> Engine::object(DWORD id) const { return core_->object(id); }
std::vector<DWORD> Engine::objectIds() const { return core_->objectIds(); }
UserState Engine::user() const { return core_->user(); }
std::vector<nlohmann::json> Engine::trace() const { return core_->trace(); }
size_t Engine::sessionCount() const { return core_->sessionCount(); }
std::vector<SessionInfo> Engine::sessions() const { return core_->sessions(); }
// Returned by reference and without the lock, which works because the configuration does not
// change after construction. The reference must not be used beyond the life of the engine.
const Config& Engine::config() const { return core_->config(); }

namespace {
// Guards the list below, which engines and clients on different threads may use at the same time.
std::mutex registryMutex;
// The newest live registration wins; an inner one ending uncovers the outer.
std::vector<std::pair<const InProcessRegistration*, std::weak_ptr<Core>>> registrations;
}  // namespace

InProcessRegistration::InProcessRegistration(Engine& engine) {
  std::lock_guard lock(registryMutex);
  // Stored as a weak pointer, so a registration does not keep the engine's Core alive.
  registrations.emplace_back(this, engine.core());
}
InProcessRegistration::~InProcessRegistration() {
  std::lock_guard lock(registryMutex);
  // Found by address and not by position, so registrations may end in any order.
  std::erase_if(registrations, [this](const auto& r) { return r.first == this; });
}
// Gives the Core of the newest registration, or null when there is none or when that Core has
// already been destroyed. The shared pointer keeps the Core in existence for the caller, though
// its calls fail once the Engine is gone.
std::shared_ptr<Core> registeredCore() {
  std::lock_guard lock(registryMutex);
  return registrations.empty() ? nullptr : registrations.back().second.lock();
}

}  // namespace simstandin
