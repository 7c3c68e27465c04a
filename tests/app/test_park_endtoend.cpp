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
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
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

} // namespace
