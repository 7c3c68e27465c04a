// The park airport end to end at the demo airport: the staged program as a
// real process (headless) against the simulator stand-in, which parks the
// user at EHAM stand B13, and the RealTraffic stand-in playing the demo
// scenario (tools/rt-standin/scenarios/demo.json), whose traffic stands,
// pushes back and taxies at EHAM. The park airport is chosen around the
// user, loaded from the shipped parking file (airports/archive/stock/
// EHAM.xml, with input/airports_msfs.xml) and shown in the log; the user's
// stand becomes the reserved stand in my_park_airports.txt; ground reports
// within the gate reach the traffic manager and become AI objects on the
// ground; and when the program ends nothing is left in the simulator.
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
    // (below 100 ft) within 5 nm of EHAM, by callsign; and the ids of those
    // not removed.
    struct GroundObjects {
        std::map<std::string, json> created;
        std::set<std::uint32_t> left;
    };
    GroundObjects groundObjects() const
    {
        GroundObjects objects;
        std::set<std::uint32_t> all;
        for (const json& row : lf_jsonLines(trace())) {
            const std::string event = row.value("event", "");
            if (!row.contains("objectId"))
                continue;
            const auto id = row["objectId"].get<std::uint32_t>();
            if (event == "create") {
                all.insert(id);
                if (row["altFt"].get<double>() < 100.0
                    && lf_distanceNm(row["lat"].get<double>(), row["lon"].get<double>(), ehamLat, ehamLon) <= 5.0)
                    objects.created.emplace(row.value("callsign", ""), row);
            } else if (event == "removed") {
                all.erase(id);
            }
        }
        objects.left = all;
        return objects;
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
    const bool groundTraffic = twk::testing::waitUntil(
        [&] { return groundObjects().created.size() >= 2; }, 240s, 1s);
    EXPECT_TRUE(groundTraffic) << readFile(trace()).size() << " bytes of trace";
    const GroundObjects seen = groundObjects();
    std::string callsigns;
    for (const auto& [callsign, row] : seen.created)
        callsigns += callsign + " ";
    std::printf("on the ground at EHAM: %s\n", callsigns.c_str());
    for (const auto& [callsign, row] : seen.created)
        EXPECT_FALSE(row.value("title", "").empty()) << callsign;
    // The scenario's ground traffic, and not what the gate must keep out.
    for (const char* dropped : {"SCHIPHOL VEH", "TOW 01"})
        EXPECT_EQ(seen.created.count(dropped), 0u) << dropped;

    // The program ends as the user ends it; nothing is left in the
    // simulator, and with nothing learned no learned file is written.
    tarnwick->signal(SIGTERM);
    const auto status = tarnwick->wait(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(waitForText(rtLog(), "exit received", 30s)) << readFile(rtLog());
    EXPECT_TRUE(twk::testing::waitUntil(
        [&] {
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
            return open.empty();
        },
        20s))
        << "AI objects left in the simulator";
    EXPECT_FALSE(fs::exists(program / "airports" / "learned" / "stock" / "EHAM.xml"));
}

} // namespace
