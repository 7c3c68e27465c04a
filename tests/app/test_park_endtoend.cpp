// The park airport end to end at the demo airport: the staged program as a
// real process (headless) against the simulator stand-in, which parks the
// user at EHAM stand B13, and the RealTraffic stand-in playing the demo
// scenario (tools/rt-standin/scenarios/demo.json), whose traffic stands,
// pushes back and taxies at EHAM. The park airport is chosen around the
// user, loaded from the shipped parking file (airports/archive/stock/
// EHAM.xml, with input/airports_msfs.xml) and shown in the log; the user's
// stand becomes the reserved stand in my_park_airports.txt; ground reports
// within the gate reach the traffic manager and become AI objects on the
// ground; and when the program ends nothing is left in the simulator and
// the learned file holds what the run learned.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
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
using twk::testing::waitForText;

// The airport reference point of EHAM in the shipped airports list.
constexpr double ehamLat = 52.308601;
constexpr double ehamLon = 4.76389;

double lf_distanceNm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double rad = 0.017453292519943295;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * 3440.065 * std::asin(std::min(1.0, std::sqrt(h)));
}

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

class ParkEndToEnd : public twk::testing::ProgramRun {
protected:
    ParkEndToEnd() : ProgramRun("twk-park-e2e") {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        if (HasFatalFailure())
            return;
        installRealTraffic();
        installLiveries();
    }

    void writeParameters()
    {
        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream out(root / "config" / "Tarnwick" / "parameters.xml");
        out << "<?xml version=\"1.0\"?>\n<parameters>\n";
        for (const auto& [name, value] : std::map<std::string, std::string>{{"PROGRAM_VERSION", "9.0.1"},
                                                                            {"LOG", "true"},
                                                                            {"MSFS_2020", "true"},
                                                                            {"PORT_NUMBER", std::to_string(linkPort)},
                                                                            {"SCAN_AIRPORTS", "false"}})
            out << "\t<parameter name=\"" << name << "\" value=\"" << value << "\" />\n";
        out << "</parameters>\n";
    }

    // The objects the stand-in simulator was asked to create on the ground
    // (below 100 ft) within 5 nm of EHAM, by callsign.
    std::map<std::string, json> groundObjects() const
    {
        std::map<std::string, json> created;
        for (const json& row : lf_jsonLines(trace()))
            if (row.value("event", "") == "create" && row["altFt"].get<double>() < 100.0
                && lf_distanceNm(row["lat"].get<double>(), row["lon"].get<double>(), ehamLat, ehamLon) <= 5.0)
                created.emplace(row.value("callsign", ""), row);
        return created;
    }
    // The objects created and not yet removed.
    std::set<std::uint32_t> objectsLeft() const
    {
        std::set<std::uint32_t> open;
        for (const json& row : lf_jsonLines(trace())) {
            if (!row.contains("objectId"))
                continue;
            const std::string event = row.value("event", "");
            if (event == "create")
                open.insert(row["objectId"].get<std::uint32_t>());
            else if (event == "removed")
                open.erase(row["objectId"].get<std::uint32_t>());
        }
        return open;
    }

    // The callsigns of the demo scenario's traffic lines.
    static std::set<std::string> scenarioCallsigns()
    {
        std::set<std::string> callsigns;
        const json scenario =
            json::parse(readFile(fs::path(TWK_SOURCE_DIR) / "tools" / "rt-standin" / "scenarios" / "demo.json"));
        for (const json& event : scenario["events"]) {
            const std::string text = event.value("text", "");
            std::vector<std::string> fields;
            std::istringstream in(text);
            for (std::string field; std::getline(in, field, ',');)
                fields.push_back(field);
            if (fields.size() > 9 && fields[0] == "RTTFC")
                callsigns.insert(fields[9]);
        }
        return callsigns;
    }

    fs::path trace() const { return root / "sim-trace.jsonl"; }
    fs::path rtLog() const { return root / "rt.log"; }
    fs::path programLog() const { return program / "Log.txt"; }

    struct ShippedStand {
        std::string id;
        double lat = 0.0, lon = 0.0, radiusMetres = 0.0;
        bool cargo = false;
    };
    // The stands of the shipped EHAM parking file.
    std::vector<ShippedStand> shippedStands() const
    {
        std::vector<ShippedStand> stands;
        const std::string text = readFile(program / "airports" / "archive" / "stock" / "EHAM.xml");
        const std::regex parkpos("<parkpos id=\"([^\"]+)\" latitude=\"([^\"]+)\" longitude=\"([^\"]+)\" "
                                 "heading=\"[^\"]+\" radius=\"([^\"]+)\" cargo=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), parkpos); it != std::sregex_iterator(); ++it)
            stands.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                              (*it)[5] == "true"});
        return stands;
    }
    const ShippedStand* standNear(const std::vector<ShippedStand>& stands, double lat, double lon,
                                  double metres) const
    {
        for (const ShippedStand& stand : stands)
            if (lf_distanceNm(lat, lon, stand.lat, stand.lon) * 1852.0 <= metres)
                return &stand;
        return nullptr;
    }

    // A learned file for EHAM as a year of visits leaves it: `learnedStands`
    // stands, not the user's (B13) nor the one the scenario's parked aircraft
    // holds (D8), were taken every day at every half-hour, by an aircraft of an airline
    // and type the demo's liveries have, chosen by the stand's size. D14,
    // where the scenario's arrival parks, was held by a KLM 737-800; D16 by
    // the arrival itself, under its callsign.
    static constexpr int learnedStands = 50;
    void writeLearnedEham(const std::vector<ShippedStand>& stands) const
    {
        std::string hours;
        for (int h = 0; h < 48; ++h)
            hours += (h ? "," : "") + std::to_string(h);
        const std::string meta = readFile(program / "airports" / "archive" / "stock" / "EHAM.xml")
                                     .substr(0, readFile(program / "airports" / "archive" / "stock" / "EHAM.xml")
                                                    .find("<parameters>"));
        std::string out = meta + "<parameters>\n\t<parameter name=\"airport_name\" value=\"Amsterdam Airport Schiphol\" />\n"
                                 "\t<parameter name=\"publisher\" value=\"stock\" />\n</parameters>\n"
                                 "<parkpositions>\n";
        int n = 0;
        for (const ShippedStand& stand : stands) {
            const bool arrivalStand = stand.id == "D14" || stand.id == "D16";
            if (stand.id == "B13" || stand.id == "D8" || (!arrivalStand && n >= learnedStands - 2))
                continue;
            std::string airline, type, registration, callsign;
            if (stand.id == "D14")
                airline = "KLM", type = "B738", registration = "PH-BXD";
            else if (stand.id == "D16")
                airline = "TRA", type = "B738", registration = "PH-HSW", callsign = "TRA5412";
            else if (stand.cargo)
                airline = "MPH", type = "B744";
            else if (stand.radiusMetres >= 35.0)
                airline = n % 2 ? "CPA" : "KLM", type = "B77W";
            else if (stand.radiusMetres >= 24.0)
                std::tie(airline, type) = std::vector<std::pair<std::string, std::string>>{
                    {"KLM", "B738"}, {"EZY", "A320"}, {"BAW", "A320"}, {"DLH", "A20N"}, {"SAS", "A20N"}}[n % 5];
            else
                airline = "KLC", type = "E190";
            ++n;
            out += fmt::format("\t<parkpos id=\"{}\">\n", stand.id);
            for (int day = 1; day <= 7; ++day)
                out += fmt::format("\t\t<opt reg=\"{}\" airl=\"{}\" type=\"{}\" day=\"{}\" hh=\"{}\"{} />\n",
                                   registration, airline, type, day, hours,
                                   callsign.empty() ? "" : " cs=\"" + callsign + "\"");
            out += "\t</parkpos>\n";
        }
        out += "</parkpositions>\n";
        const fs::path learned = program / "airports" / "learned" / "stock" / "EHAM.xml";
        fs::create_directories(learned.parent_path());
        std::ofstream(learned, std::ios::binary) << out;
    }

    // One AI object of the trace: its creation, its positions, its removal.
    struct TracedObject {
        std::string callsign, title;
        double created = 0.0, lat = 0.0, lon = 0.0;
        std::optional<double> removed;
        std::vector<std::array<double, 3>> positions; // time, latitude, longitude
    };
    std::map<std::uint32_t, TracedObject> tracedObjects() const
    {
        std::map<std::uint32_t, TracedObject> objects;
        for (const json& row : lf_jsonLines(trace())) {
            if (!row.contains("objectId") || !row.contains("t"))
                continue;
            const auto id = row["objectId"].get<std::uint32_t>();
            const std::string event = row.value("event", "");
            const double t = row["t"].get<double>();
            if (event == "create") {
                TracedObject& o = objects[id];
                o.callsign = row.value("callsign", "");
                o.title = row.value("title", "");
                o.created = t;
                o.lat = row["lat"].get<double>();
                o.lon = row["lon"].get<double>();
            } else if (event == "position" && objects.count(id) && row.contains("lat")) {
                objects[id].positions.push_back({t, row["lat"].get<double>(), row["lon"].get<double>()});
            } else if (event == "removed" && objects.count(id)) {
                objects[id].removed = t;
            }
        }
        return objects;
    }
    static bool isStatic(const TracedObject& o) { return !o.callsign.empty() && o.callsign.back() == '*'; }
};

TEST_F(ParkEndToEnd, ParkAirportAtTheDemoAirportLoadsAndLetsGroundTrafficIn)
{
    writeParameters();
    const int simPort = startSimulator(demoScenario(), "400");
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startRealTraffic("demo.json", {"--connect-timeout", "90", "--level", "2", "--duration", "400"});
    ASSERT_TRUE(rt->started());
    startProgram(simPort, program);

    // Chosen around the user and loaded from the shipped parking file.
    ASSERT_TRUE(waitForText(programLog(), "The park airport is EHAM (AMS)", 150s)) << readFile(programLog());
    const fs::path parkingFile = fs::path("airports") / "archive" / "stock" / "EHAM.xml";
    ASSERT_TRUE(waitForText(programLog(),
                            fmt::format("Airport file read from \"{}\" for Amsterdam Airport Schiphol",
                                        parkingFile.string()),
                            60s))
        << readFile(programLog());
    {
        const std::string log = readFile(programLog());
        const std::string detail(10, ' ');
        for (const std::string& line : {detail + "publisher               : stock",
                                        detail + "altitude                : -11 ft",
                                        detail + "num_parkpos             : 199",
                                        detail + "parking_percentage      : 30%"})
            EXPECT_NE(log.find(line), std::string::npos) << line;
        EXPECT_EQ(log.find("found but refused to load"), std::string::npos);
        EXPECT_EQ(log.find("left out"), std::string::npos) << "every shipped stand is usable";
    }
    // The user stands at B13: the park airports list keeps it as the
    // reserved stand.
    EXPECT_TRUE(twk::testing::waitUntil(
        [&] { return readFile(program / "airports" / "my_park_airports.txt") == "EHAM,B13\n"; }, 30s))
        << readFile(program / "airports" / "my_park_airports.txt");

    // Ground reports within the gate reach the traffic manager: the demo's
    // ground traffic at EHAM becomes AI objects on the ground.
    const bool groundTraffic =
        twk::testing::waitUntil([&] { return groundObjects().size() >= 2; }, 240s, 1s);
    EXPECT_TRUE(groundTraffic) << readFile(trace()).size() << " bytes of trace";
    const std::map<std::string, json> seen = groundObjects();
    std::string callsigns;
    for (const auto& [callsign, row] : seen) {
        callsigns += callsign + " ";
        EXPECT_FALSE(row.value("title", "").empty()) << callsign;
    }
    std::printf("on the ground at EHAM: %s\n", callsigns.c_str());
    // The scenario's ground traffic, and not what the gate must keep out.
    for (const char* dropped : {"SCHIPHOL VEH", "TOW 01"})
        EXPECT_EQ(seen.count(dropped), 0u) << dropped;

    // The program ends as the user ends it; nothing is left in the
    // simulator, and the learned file holds what the run learned.
    tarnwick->signal(SIGTERM);
    const auto status = tarnwick->wait(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(waitForText(rtLog(), "exit received", 30s)) << readFile(rtLog());
    EXPECT_TRUE(twk::testing::waitUntil([&] { return objectsLeft().empty(); }, 20s))
        << objectsLeft().size() << " AI objects left in the simulator";
    const fs::path learned = program / "airports" / "learned" / "stock" / "EHAM.xml";
    ASSERT_TRUE(fs::exists(learned)) << "the aircraft parked at EHAM taught its stands";
    EXPECT_NE(readFile(programLog()).find(fmt::format("\"{}\" saved with ",
                                                      (fs::path("airports") / "learned" / "stock" / "EHAM.xml").string())),
              std::string::npos);
    const std::string file = readFile(learned);
    EXPECT_NE(file.find("<parameter name=\"publisher\" value=\"stock\" />"), std::string::npos) << file;
    // Every option learned is one of the scenario's aircraft.
    const std::set<std::string> played = scenarioCallsigns();
    std::size_t options = 0;
    for (std::size_t at = file.find("<opt "); at != std::string::npos; at = file.find("<opt ", at + 1)) {
        ++options;
        const std::size_t cs = file.find(" cs=\"", at);
        ASSERT_NE(cs, std::string::npos) << file;
        const std::string callsign = file.substr(cs + 5, file.find('"', cs + 5) - cs - 5);
        EXPECT_EQ(played.count(callsign.substr(0, callsign.find(':'))), 1u) << callsign;
    }
    EXPECT_GT(options, 0u) << file;
}

TEST_F(ParkEndToEnd, StaticAircraftFillAShareOfTheStandsAndMakeWayForTheArrival)
{
    writeParameters();
    const std::vector<ShippedStand> stands = shippedStands();
    ASSERT_EQ(stands.size(), 199u);
    writeLearnedEham(stands);
    const ShippedStand* d14 = nullptr;
    for (const ShippedStand& stand : stands)
        if (stand.id == "D14")
            d14 = &stand;
    ASSERT_NE(d14, nullptr);

    const int simPort = startSimulator(demoScenario(), "300");
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startRealTraffic("park.json", {"--connect-timeout", "90", "--level", "2", "--duration", "300", "--played",
                                   (root / "rt-played.jsonl").string()});
    ASSERT_TRUE(rt->started());
    startProgram(simPort, program);

    const fs::path parkingFile = fs::path("airports") / "archive" / "stock" / "EHAM.xml";
    ASSERT_TRUE(waitForText(programLog(),
                            fmt::format("Airport file read from \"{}\" for Amsterdam Airport Schiphol",
                                        parkingFile.string()),
                            150s))
        << readFile(programLog());
    // The parking percentage asks for 30% of the 199 stands: more than were
    // learned, so the calculation plans the learned stands, all but those
    // whose neighbour's aircraft would touch it or the user's.
    const std::regex plannedLine("\n(\\d+) positions \\((\\d+)% vs wanted 30%");
    std::smatch match;
    std::string log;
    ASSERT_TRUE(twk::testing::waitUntil(
        [&] {
            log = readFile(programLog());
            return std::regex_search(log, match, plannedLine);
        },
        30s))
        << log;
    const int planned = std::stoi(match[1]);
    EXPECT_GE(planned, learnedStands * 3 / 4) << log;
    EXPECT_LE(planned, learnedStands) << log;

    // Within a minute every planned static stands in the simulator: on a
    // stand of the airport, one to a stand, with a livery of the installed
    // packages and a callsign ending in "*".
    const bool allThere = twk::testing::waitUntil(
        [&] {
            int count = 0;
            for (const auto& [id, o] : tracedObjects())
                count += isStatic(o) ? 1 : 0;
            return count >= planned;
        },
        60s, 500ms);
    EXPECT_TRUE(allThere) << readFile(programLog());
    const std::vector<std::string> liveries = installedLiveryTitles();
    std::set<std::string> used;
    for (const auto& [id, o] : tracedObjects()) {
        if (!isStatic(o))
            continue;
        SCOPED_TRACE(o.callsign);
        EXPECT_NE(std::find(liveries.begin(), liveries.end(), o.title), liveries.end()) << o.title;
        const ShippedStand* stand = standNear(stands, o.lat, o.lon, 1.0);
        ASSERT_NE(stand, nullptr) << o.lat << "," << o.lon << " is no stand";
        EXPECT_TRUE(used.insert(stand->id).second) << "two statics at " << stand->id;
        EXPECT_NE(stand->id, "B13") << "the user's stand stays free";
    }

    // The arrival taxies in to D14: the static standing there is removed
    // before the arrival stops on the stand, and the arrival parks on it.
    const auto within = [&](const std::array<double, 3>& p, double metres) {
        return lf_distanceNm(p[1], p[2], d14->lat, d14->lon) * 1852.0 <= metres;
    };
    const auto arrivalParked = [&] {
        for (const auto& [id, o] : tracedObjects())
            if (o.callsign == "TRA5412" && !o.positions.empty() && within(o.positions.back(), 3.0))
                return true;
        return false;
    };
    EXPECT_TRUE(twk::testing::waitUntil(arrivalParked, 240s, 1s)) << readFile(programLog());
    const auto objects = tracedObjects();
    const TracedObject* arrival = nullptr;
    const TracedObject* atD14 = nullptr;
    for (const auto& [id, o] : objects) {
        if (o.callsign == "TRA5412")
            arrival = &o;
        if (isStatic(o) && lf_distanceNm(o.lat, o.lon, d14->lat, d14->lon) * 1852.0 <= 1.0)
            atD14 = &o;
    }
    ASSERT_NE(arrival, nullptr);
    ASSERT_NE(atD14, nullptr) << "a static stood at D14";
    ASSERT_TRUE(atD14->removed.has_value()) << "the static at D14 made way";
    for (const auto& p : arrival->positions)
        if (within(p, 3.0)) {
            EXPECT_LE(*atD14->removed, p[0]) << "removed before the arrival stopped on D14";
            break;
        }
    const std::string madePlace = fmt::format("D14     : {:8} PH-BXD makes place for TRA5412 PH-HSW", atD14->callsign);
    // The arrival's own static (D16, under its callsign) never stands in the
    // simulator beside it for long once the arrival is on the ground.
    for (const auto& [id, o] : objects)
        if (o.callsign == "TRA5412*") {
            ASSERT_TRUE(o.removed.has_value()) << "the arrival's static counterpart was removed";
            EXPECT_LE(*o.removed, arrival->created + 10.0);
        }

    tarnwick->signal(SIGTERM);
    const auto status = tarnwick->wait(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(twk::testing::waitUntil([&] { return objectsLeft().empty(); }, 20s))
        << objectsLeft().size() << " AI objects left in the simulator";
    EXPECT_NE(readFile(programLog()).find(madePlace), std::string::npos) << madePlace;

    // On the ground the live aircraft follow their reports of 30 s before
    // closely, and the parked one stands on its stand.
    const json figures = fidelity();
    ASSERT_TRUE(figures.is_object());
    std::printf("fidelity:\n%s", readFile(root / "fidelity.txt").c_str());
    const json& ground = figures["overall"]["ground"];
    ASSERT_GT(ground["count"].get<int>(), 0) << figures.dump(1);
    EXPECT_LE(ground["median"].get<double>(), 15.0);
    EXPECT_LE(ground["p95"].get<double>(), 30.0);
    for (const json& o : figures["objects"])
        if (o["callsign"] == "KLM1393") {
            ASSERT_GT(o["ground"]["count"].get<int>(), 0);
            EXPECT_LE(o["ground"]["max"].get<double>(), 15.0) << "parked within 15 m of D8";
        }
}

} // namespace
