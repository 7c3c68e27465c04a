// Live traffic end to end: the staged program as a real process (headless)
// against the simulator stand-in and the RealTraffic stand-in playing two
// minutes of airborne traffic around the field (tools/rt-standin/scenarios/
// airborne.json). What the stand-in simulator traced is checked against what
// the RealTraffic stand-in played: one AI object per target, created about
// 30 s after the target's first report and flying 30 s behind its reports;
// a target whose reports stop is flown on slower for a while, then removed;
// MAX_LIVE holds the number of objects; a lost link takes every object away;
// and nothing is left in the simulator when the program ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/programrun.h"
#include "support/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using twk::testing::readFile;

// The traffic of the scenario lies up to 15 nm from the user, beyond the 8 nm
// the automatic range gives a user on the ground.
constexpr int rangeNm = 20;
// The target of the scenario whose reports stop in mid-air.
constexpr const char* stoppingCallsign = "KLM1394";

double lf_epochNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The objects of a JSON-lines file; a line being written is not one yet.
std::vector<json> lf_jsonLines(const fs::path& path)
{
    std::vector<json> rows;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        json row = json::parse(line, nullptr, false);
        if (row.is_object())
            rows.push_back(std::move(row));
    }
    return rows;
}

double lf_distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double rad = 0.017453292519943295;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * 6371008.8 * std::asin(std::min(1.0, std::sqrt(h)));
}

// What the stand-in simulator traced, by object.
struct TracedObject {
    std::uint32_t objectId = 0;
    json create;
    std::optional<double> remove;  // the removal request arrived
    std::optional<double> removed; // the object is gone
    struct Position {
        double t, lat, lon;
    };
    std::vector<Position> positions;
};

struct Trace {
    std::map<std::uint32_t, TracedObject> objects;
    std::vector<std::pair<double, int>> changes; // (t, +1 created / -1 removed), in time order
    double lastT = 0.0;

    explicit Trace(const fs::path& file)
    {
        for (const json& row : lf_jsonLines(file)) {
            if (!row.contains("t") || !row.contains("event") || !row.contains("objectId"))
                continue;
            const double t = row["t"].get<double>();
            const std::string event = row["event"].get<std::string>();
            const auto id = row["objectId"].get<std::uint32_t>();
            lastT = std::max(lastT, t);
            if (event == "create") {
                TracedObject& o = objects[id];
                o.objectId = id;
                o.create = row;
                changes.emplace_back(t, 1);
                continue;
            }
            const auto o = objects.find(id);
            if (o == objects.end())
                continue;
            if (event == "position") {
                o->second.positions.push_back({t, row["lat"].get<double>(), row["lon"].get<double>()});
            } else if (event == "remove") {
                o->second.remove = t;
            } else if (event == "removed" && !o->second.removed) {
                o->second.removed = t;
                changes.emplace_back(t, -1);
            }
        }
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    std::optional<double> firstCreate() const
    {
        std::optional<double> first;
        for (const auto& [id, o] : objects)
            if (!first || o.create["t"].get<double>() < *first)
                first = o.create["t"].get<double>();
        return first;
    }
    // The most objects that existed at once.
    int mostAtOnce() const
    {
        int now = 0;
        int most = 0;
        for (const auto& [t, change] : changes)
            most = std::max(most, now += change);
        return most;
    }
    std::vector<std::uint32_t> left() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& [id, o] : objects)
            if (!o.removed)
                ids.push_back(id);
        return ids;
    }
    const TracedObject* byCallsign(const std::string& callsign) const
    {
        for (const auto& [id, o] : objects)
            if (o.create.value("callsign", "") == callsign)
                return &o;
        return nullptr;
    }
};

std::string lf_ids(const std::vector<std::uint32_t>& ids)
{
    std::string text;
    for (const std::uint32_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

class LiveEndToEnd : public twk::testing::ProgramRun {
protected:
    LiveEndToEnd() : ProgramRun("twk-live-e2e") {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        if (HasFatalFailure())
            return;
        installRealTraffic();
        installLiveries();
    }

    void writeParameters(const std::map<std::string, std::string>& extra = {})
    {
        std::map<std::string, std::string> values = {
            {"PROGRAM_VERSION", "9.0.1"},
            {"LOG", "true"},
            {"MSFS_2020", "true"},
            {"PORT_NUMBER", std::to_string(linkPort)},
            {"SCAN_AIRPORTS", "false"},
            {"AUTO_RANGE", "false"},
            {"LATERAL_RANGE", std::to_string(rangeNm)},
        };
        for (const auto& [name, value] : extra)
            values[name] = value;
        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream out(root / "config" / "Tarnwick" / "parameters.xml");
        out << "<?xml version=\"1.0\"?>\n<parameters>\n";
        for (const auto& [name, value] : values)
            out << "\t<parameter name=\"" << name << "\" value=\"" << value << "\" />\n";
        out << "</parameters>\n";
    }

    // The simulator stand-in with the user parked at B13, RealTraffic
    // playing the airborne scenario (with `rtOptions`), and the program.
    void startRun(const std::vector<std::string>& rtOptions = {})
    {
        const int simPort = startSimulator(demoScenario(), "420");
        ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
        std::vector<std::string> options = {"--connect-timeout", "90",  "--level",  "2", "--duration", "420",
                                            "--played",          played().string()};
        options.insert(options.end(), rtOptions.begin(), rtOptions.end());
        startRealTraffic("airborne.json", options);
        ASSERT_TRUE(rt->started());
        startProgram(simPort, program);
        ASSERT_TRUE(twk::testing::waitForText(rtLog(), "replied {", 120s)) << readFile(rtLog());
    }

    // Ends the program as the user does and waits until it has gone and the
    // simulator stand-in has taken away every object it was told to remove.
    void endProgram()
    {
        tarnwick->signal(SIGTERM);
        const auto status = tarnwick->wait(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(twk::testing::waitForText(rtLog(), "exit received", 30s)) << readFile(rtLog());
        // The stand-in's trace catches up with the removals sent at the end.
        twk::testing::waitUntil(
            [&] {
                const Trace t(trace());
                return std::all_of(t.objects.begin(), t.objects.end(),
                                   [](const auto& o) { return !o.second.remove || o.second.removed; });
            },
            20s);
    }

    void expectNothingLeft()
    {
        const Trace t(trace());
        EXPECT_TRUE(t.left().empty()) << "AI objects left in the simulator: " << lf_ids(t.left());
    }

    fs::path trace() const { return root / "sim-trace.jsonl"; }
    fs::path played() const { return root / "rt-played.jsonl"; }
    fs::path rtLog() const { return root / "rt.log"; }
    fs::path programLog() const { return program / "Log.txt"; }
};

TEST_F(LiveEndToEnd, AirborneTargetsBecomeObjectsThatFollowTheirReports)
{
    writeParameters();
    startRun();
    if (HasFatalFailure())
        return;

    // The run lasts until the stopped target's object has been flown on and
    // removed, and the scenario has been played to its end.
    const bool ended = twk::testing::waitUntil(
        [&] {
            const Trace t(trace());
            const TracedObject* stopped = t.byCallsign(stoppingCallsign);
            return stopped != nullptr && stopped->removed
                && twk::testing::countOf(readFile(rtLog()), "played ") > 0;
        },
        330s, 500ms);
    EXPECT_TRUE(ended) << "the stopped target's object was not removed: " << readFile(trace()).size()
                       << " bytes of trace";
    const double stopAt = lf_epochNow();
    endProgram();
    if (HasFatalFailure())
        return;
    expectNothingLeft();

    const json figures = fidelity();
    ASSERT_TRUE(figures.is_object());
    std::printf("fidelity:\n%s", readFile(root / "fidelity.txt").c_str());

    // Every target is within range: each became exactly one AI object with
    // its callsign and a livery title, about 30 s after its first report.
    std::map<std::string, json> objects;
    for (const json& o : figures["objects"])
        objects[std::to_string(o["objectId"].get<std::uint32_t>())] = o;
    ASSERT_EQ(figures["targets"].size(), 10u) << figures.dump(1);
    for (const json& target : figures["targets"]) {
        const std::string callsign = target["callsigns"].empty() ? "?" : target["callsigns"][0].get<std::string>();
        SCOPED_TRACE(callsign);
        ASSERT_EQ(target["objects"].size(), 1u) << target.dump();
        const json& object = objects[std::to_string(target["objects"][0].get<std::uint32_t>())];
        EXPECT_EQ(object["callsign"], callsign);
        EXPECT_FALSE(object["title"].get<std::string>().empty());
        const double delay = object["creationDelay"].get<double>();
        EXPECT_GE(delay, 25.0);
        EXPECT_LE(delay, 45.0);
    }
    EXPECT_EQ(figures["overall"]["objects"], 10) << "one object per target, none created twice";

    // Each was given a livery of the installed packages, matched once per
    // aircraft, and the matching summary at the exit counts them.
    const std::vector<std::string> liveries = installedLiveryTitles();
    for (const json& o : figures["objects"])
        EXPECT_NE(std::find(liveries.begin(), liveries.end(), o["title"].get<std::string>()), liveries.end())
            << o["title"] << " is not an installed livery";
    const std::string log = readFile(programLog());
    const auto summary = log.find("Matches at step: ");
    ASSERT_NE(summary, std::string::npos) << "no matching summary in Log.txt";
    int matched = 0;
    for (int step = 1; step <= 6; ++step) {
        const std::string line = fmt::format("  {}: ", step);
        const auto at = log.find(line, summary);
        ASSERT_NE(at, std::string::npos) << line;
        matched += std::atoi(log.c_str() + at + line.size());
    }
    EXPECT_EQ(matched, 10) << "one match per aircraft; a remembered title is not matched again";
    EXPECT_EQ(twk::testing::countOf(log, "could not be created by your Sim!"), 0);

    // In the air the picture follows the reports 30 s behind them.
    const json& air = figures["overall"]["air"];
    ASSERT_GT(air["count"].get<int>(), 500);
    EXPECT_LE(air["median"].get<double>(), 150.0);
    EXPECT_LE(air["p95"].get<double>(), 300.0);

    // The target whose reports stopped in mid-air: its object flew on past
    // its last report, slowing down, and was removed while the program ran.
    const Trace t(trace());
    const TracedObject* stopped = t.byCallsign(stoppingCallsign);
    ASSERT_NE(stopped, nullptr);
    const json* target = nullptr;
    for (const json& candidate : figures["targets"])
        if (!candidate["callsigns"].empty() && candidate["callsigns"][0] == stoppingCallsign)
            target = &candidate;
    ASSERT_NE(target, nullptr);
    const double lastReport = (*target)["lastReport"].get<double>();
    ASSERT_TRUE(stopped->remove.has_value());
    ASSERT_TRUE(stopped->removed.has_value());
    EXPECT_LE(*stopped->remove, *stopped->removed);
    EXPECT_GT(*stopped->remove, lastReport + 30.0) << "flown on past its last report";
    EXPECT_LT(*stopped->removed, stopAt) << "removed before the program ended";
    // Its speed over the last 20 s against its speed 30 s after its last
    // report, when it reached that report's position.
    const auto speedOver = [&](double from, double to) {
        double metres = 0.0;
        const TracedObject::Position* last = nullptr;
        double first = 0.0;
        for (const auto& p : stopped->positions) {
            if (p.t < from || p.t > to)
                continue;
            if (last != nullptr)
                metres += lf_distanceMetres(last->lat, last->lon, p.lat, p.lon);
            else
                first = p.t;
            last = &p;
        }
        return last != nullptr && last->t > first ? metres / (last->t - first) : 0.0;
    };
    const double reported = speedOver(lastReport + 20.0, lastReport + 30.0);
    const double atTheEnd = speedOver(*stopped->remove - 20.0, *stopped->remove);
    std::printf("%s: %.0f m/s at its last report, %.0f m/s over its last 20 s, removed %.1f s after its last "
                "report\n",
                stoppingCallsign, reported, atTheEnd, *stopped->removed - lastReport);
    EXPECT_GT(reported, 80.0) << "m/s on approach";
    EXPECT_LT(atTheEnd, 0.9 * reported) << "slowed";
    EXPECT_GT(atTheEnd, 0.4 * reported) << "still flying";
}

TEST_F(LiveEndToEnd, MaxLiveHoldsTheNumberOfObjects)
{
    constexpr int maxLive = 6;
    writeParameters({{"MAX_LIVE", std::to_string(maxLive)}});
    startRun();
    if (HasFatalFailure())
        return;

    // Once every target has fallen due (the last first report comes 40 s
    // into the scenario), a minute after the first object was created.
    const bool ran = twk::testing::waitUntil(
        [&] {
            const Trace t(trace());
            const auto first = t.firstCreate();
            return first && t.lastT >= *first + 60.0;
        },
        300s, 500ms);
    EXPECT_TRUE(ran) << readFile(trace()).size() << " bytes of trace";
    endProgram();
    if (HasFatalFailure())
        return;
    expectNothingLeft();

    const Trace t(trace());
    std::set<std::string> targets;
    for (const json& row : lf_jsonLines(played())) {
        const std::string line = row.value("line", "");
        const std::size_t a = line.find(',');
        targets.insert(line.substr(a + 1, line.find(',', a + 1) - a - 1));
    }
    ASSERT_GT(targets.size(), static_cast<std::size_t>(maxLive)) << "more targets than MAX_LIVE";
    std::printf("%zu targets, %zu objects created, at most %d at once\n", targets.size(), t.objects.size(),
                t.mostAtOnce());
    EXPECT_EQ(t.mostAtOnce(), maxLive) << "never more than MAX_LIVE objects at once, and MAX_LIVE reached";
}

TEST_F(LiveEndToEnd, LostLinkTakesTheTrafficAwayUntilRealTrafficIsBack)
{
    writeParameters();
    // RealTraffic drops the link a minute after it connected, goes on
    // sending traffic, and connects again 15 s later.
    startRun({"--drop-after", "60", "--reconnect-after", "15"});
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(twk::testing::waitForText(rtLog(), "dropping the link", 150s)) << readFile(rtLog());
    const double dropped = lf_epochNow();
    ASSERT_TRUE(twk::testing::waitForText(programLog(), "RealTraffic gone?", 30s)) << readFile(programLog());
    const double noticed = lf_epochNow();
    {
        const Trace t(trace());
        int before = 0;
        for (const auto& [id, o] : t.objects)
            before += o.create["t"].get<double>() < dropped ? 1 : 0;
        EXPECT_GE(before, 3) << "AI objects in the simulator when the link drops";
    }

    // Every AI object leaves the simulator while the program waits for
    // RealTraffic, and none comes while it waits.
    EXPECT_TRUE(twk::testing::waitUntil([&] { return Trace(trace()).left().empty(); }, 30s))
        << "left: " << lf_ids(Trace(trace()).left());
    ASSERT_TRUE(twk::testing::waitForText(programLog(), "RealTraffic re-connected", 60s)) << readFile(programLog());
    const double back = lf_epochNow();
    {
        const Trace t(trace());
        for (const auto& [id, o] : t.objects) {
            const double created = o.create["t"].get<double>();
            EXPECT_FALSE(created > noticed && created < back)
                << "object " << id << " created while the link was lost";
        }
    }

    // The program went on: once RealTraffic is back, its traffic is shown
    // again.
    const bool shown = twk::testing::waitUntil(
        [&] {
            const Trace t(trace());
            return std::any_of(t.objects.begin(), t.objects.end(),
                               [&](const std::pair<const std::uint32_t, TracedObject>& o) {
                                   return o.second.create["t"].get<double>() > back;
                               });
        },
        90s, 500ms);
    EXPECT_TRUE(shown) << "no AI object after RealTraffic came back";
    endProgram();
    if (HasFatalFailure())
        return;
    expectNothingLeft();
}

} // namespace
