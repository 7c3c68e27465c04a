// Scenario files of the stand-in simulator (JSON).
//
// {
//   "simulator": { "appName": "KittyHawk", "appVersion": [11,0,282174,999],
//                  "simConnectVersion": [11,0,62651,3], "running": true,
//                  "simRunning": true, "frameRate": 30, "groundElevationFt": -11,
//                  "startZulu": "2025-06-24T12:00:00Z", "flightFile": "...",
//                  "createDelayMs": 0, "maxObjects": 1000, "firstAiObjectId": 100 },
//   "user": { "objectId": 1, "title": "...", "atcModel": "TT:ATCCOM.AC_MODEL_B738.0.text",
//             "atcId": "...", "atcType": "...", "staticCgFt": 8, "staticPitchDeg": 0,
//             "timeline": [ { "t": 0, "lat": .., "lon": .., "altFt": .., "aglFt": ..,
//                             "pitchDeg": .., "bankDeg": .., "headingDeg": ..,
//                             "groundSpeedKt": .., "trueAirspeedKt": .., "verticalSpeedFpm": ..,
//                             "onGround": true, "step": false }, ... ] },
//   "installedTitles": [ "title", { "title": "...", "atcModel": "...", "atcType": "...",
//                                   "staticCgFt": 8, "staticPitchDeg": 0 }, ... ],
//   "events": [ { "at": 60, "type": "teleport", "lat": .., "lon": .. }, ... ],
//   "trace": { "positionIntervalMs": 1000 }
// }
#include "simstandin/engine.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace simstandin {
namespace {

// Counts the days from 1970-01-01 to a Gregorian date. The year is taken to start in March, so a
// leap day comes last and one formula fits the month lengths; January and February belong to the
// year before. 2025-06-24 gives era 5, yoe 25, doy 115 and doe 9246, hence 5 * 146097 + 9246 -
// 719468 = 20263.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Integer division truncates towards zero, so a negative year is shifted by 399 first to round
  // down; this keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For June the month term is 3, and (153 * 3 + 2) / 5 = 92 is the number of days from 1 March to
  // 1 June.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Gives Unix seconds with the fields read as UTC: 2025-06-24T12:00:00Z becomes 20263 * 86400 +
// 43200 = 1750766400.
int64_t parseZulu(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six fields must be present. A second of 60, as in a leap second, passes and gives the same
  // result as second 0 of the next minute.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 || mo < 1 || mo > 12 ||
      d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
    throw std::runtime_error("startZulu must look like 2025-06-24T12:00:00Z, not \"" + text + "\"");
  return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

// Leaves out untouched when the key is absent or null, so a keyframe can tell a value that was not
// given from a real 0. A value of the wrong type throws a JSON exception, which configFromJson
// rewords.
template <typename T>
void opt(const nlohmann::json& j, const char* key, std::optional<T>& out) {
  if (j.contains(key) && !j[key].is_null()) out = j[key].get<T>();
}

// Overwrites the defaults from the front: [11, 1] replaces the first two numbers and keeps the
// last two, entries past the fourth are ignored, and anything but an array keeps all the defaults.
std::array<DWORD, 4> version(const nlohmann::json& j, std::array<DWORD, 4> dflt) {
  if (!j.is_array()) return dflt;
  for (size_t i = 0; i < 4 && i < j.size(); ++i) dflt[i] = j[i].get<DWORD>();
  return dflt;
}

}  // namespace

// Starts from the defaults of Config and replaces only what the scenario names, so an empty object
// is a valid scenario. Bad input ends in a std::runtime_error, never in a partly filled Config.
Config configFromJson(const nlohmann::json& root) {
  Config c;
  // A scenario run traces positions once a second unless it says otherwise.
  c.tracePositionIntervalMs = 1000;
  try {
    const auto sim = root.value("simulator", nlohmann::json::object());
    c.appName = sim.value("appName", c.appName);
    if (sim.contains("appVersion")) c.appVersion = version(sim["appVersion"], c.appVersion);
    if (sim.contains("simConnectVersion")) c.simConnectVersion = version(sim["simConnectVersion"], c.simConnectVersion);
    c.running = sim.value("running", c.running);
    c.simRunning = sim.value("simRunning", c.simRunning);
    c.frameRate = sim.value("frameRate", c.frameRate);
    // 0 is refused and 1000 is still allowed. This is not a JSON exception, so it passes the catch
    // below with its text unchanged.
    if (!(c.frameRate > 0 && c.frameRate <= 1000)) throw std::runtime_error("frameRate must be within 0 to 1000");
    c.groundElevationFt = sim.value("groundElevationFt", c.groundElevationFt);
    if (sim.contains("startZulu")) c.startUnixTime = parseZulu(sim["startZulu"].get<std::string>());
    c.flightFile = sim.value("flightFile", c.flightFile);
    c.createDelayMs = sim.value("createDelayMs", c.createDelayMs);
    c.maxObjects = sim.value("maxObjects", c.maxObjects);
    c.firstAiObjectId = sim.value("firstAiObjectId", c.firstAiObjectId);

    const auto user = root.value("user", nlohmann::json::object());
    c.userObjectId = user.value("objectId", c.userObjectId);
    // Checked after the read, so it covers the default as well as a given id.
    if (c.userObjectId == 0) throw std::runtime_error("user objectId must not be 0");
    c.userTitle = user.value("title", c.userTitle);
    c.userAtcModel = user.value("atcModel", c.userAtcModel);
    c.userAtcId = user.value("atcId", c.userAtcId);
    c.userAtcType = user.value("atcType", c.userAtcType);
    c.userStaticCgFt = user.value("staticCgFt", c.userStaticCgFt);
    c.userStaticPitchDeg = user.value("staticPitchDeg", c.userStaticPitchDeg);
    // Keyframes keep the order of the file; nothing here sorts them or compares their times.
    for (const auto& k : user.value("timeline", nlohmann::json::array())) {
      Keyframe f;
      f.tSec = k.value("t", 0.0);
      opt(k, "lat", f.lat);
      opt(k, "lon", f.lon);
      opt(k, "altFt", f.altFt);
      opt(k, "aglFt", f.aglFt);
      opt(k, "pitchDeg", f.pitchDeg);
      opt(k, "bankDeg", f.bankDeg);
      opt(k, "headingDeg", f.headingDeg);
      opt(k, "groundSpeedKt", f.groundSpeedKt);
      opt(k, "trueAirspeedKt", f.trueAirspeedKt);
      opt(k, "verticalSpeedFpm", f.verticalSpeedFpm);
      opt(k, "onGround", f.onGround);
      f.step = k.value("step", false);
      c.timeline.push_back(f);
    }

    for (const auto& t : root.value("installedTitles", nlohmann::json::array())) {
      InstalledTitle it;
      // A bare string sets the title alone and leaves the other fields at their InstalledTitle
      // defaults.
      if (t.is_string()) {
        it.title = t.get<std::string>();
      } else {
        // The one required key of an entry: at() throws when it is missing, and the scenario is
        // refused.
        it.title = t.at("title").get<std::string>();
        it.atcModel = t.value("atcModel", "");
        it.atcType = t.value("atcType", "");
        it.staticCgFt = t.value("staticCgFt", it.staticCgFt);
        it.staticPitchDeg = t.value("staticPitchDeg", it.staticPitchDeg);
      }
      c.installedTitles.push_back(std::move(it));
    }

    for (const auto& e : root.value("events", nlohmann::json::array())) {
      ScriptedEvent ev;
      ev.atSec = e.value("at", 0.0);
      if (ev.atSec < 0) throw std::runtime_error("event times must not be negative");
      // The whole JSON object is kept, since fields such as lat and lon depend on the event's
      // type; neither the type nor those fields are checked here.
      ev.action = e;
      c.script.push_back(std::move(ev));
    }

    const auto trace = root.value("trace", nlohmann::json::object());
    // Without a trace section this keeps the 1000 ms set at the top.
    c.tracePositionIntervalMs = trace.value("positionIntervalMs", c.tracePositionIntervalMs);
  } catch (const nlohmann::json::exception& e) {
    // Callers need to handle only std::runtime_error, whether a value had the wrong type or broke
    // a range rule.
    throw std::runtime_error(std::string("bad scenario: ") + e.what());
  }
  return c;
}

Config loadScenarioFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read scenario " + path);
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("scenario " + path + " is not valid JSON: " + e.what());
  }
  // Outside the try, so a well-formed file with bad values is not reported as invalid JSON.
  return configFromJson(root);
}

}  // namespace simstandin
