// The staged program as a real process, headless, against the simulator
// stand-in and, when RealTraffic counts as installed, the RealTraffic
// stand-in. Each run has its own copy of the program folder, its own
// application-data folders and its own ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/programrun.h"
#include "support/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twk::testing::readFile;
using twk::testing::waitForText;

sockaddr_in lf_loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

struct RunSetup {
    bool msfs2020 = true;
    bool realTrafficInstalled = false;
    std::optional<double> quitAfterSeconds; // the simulator quits
};

class EndToEnd : public twk::testing::ProgramRun {
protected:
    EndToEnd() : ProgramRun("twk-e2e") {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        if (HasFatalFailure())
            return;
        // The 2024 simulator's own packages folder beside the 2020 ones.
        fs::create_directories(root / "config" / "Microsoft Flight Simulator" / "Packages" / "Official2024");
        // A simulator without any livery stops the start-up's livery scan.
        installLiveries();
    }

    // With `log` the per-aircraft lines are on: the records the traffic
    // manager is handed are named in Log.txt. With `scanAirports` the
    // start-up scans the simulator's packages for add-on airports.
    void writeParameters(bool msfs2020, bool log = false, bool scanAirports = false,
                         const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream out(root / "config" / "Tarnwick" / "parameters.xml");
        out << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PROGRAM_VERSION\" value=\"9.0.1\" />\n"
            << "\t<parameter name=\"LOG\" value=\"" << (log ? "true" : "false") << "\" />\n"
            << "\t<parameter name=\"MSFS_2020\" value=\"" << (msfs2020 ? "true" : "false") << "\" />\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << linkPort << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"" << (scanAirports ? "true" : "false") << "\" />\n"
            << "\t<parameter name=\"BLOCK_CALLSIGN\" value=\"KLM1\" />\n";
        for (const auto& [name, value] : more)
            out << "\t<parameter name=\"" << name << "\" value=\"" << value << "\" />\n";
        out << "</parameters>\n";
    }

    // Starts the simulator stand-in and returns its port (0 when it failed).
    int startSimulator(const RunSetup& setup)
    {
        nlohmann::json scenario = demoScenario();
        scenario["simulator"]["appName"] = setup.msfs2020 ? "KittyHawk" : "SunRise";
        if (!setup.msfs2020)
            scenario["simulator"].erase("appVersion"); // the stand-in's own 2024 version
        if (setup.quitAfterSeconds)
            scenario["events"] = nlohmann::json::array({{{"at", *setup.quitAfterSeconds}, {"type", "quit"}}});
        return ProgramRun::startSimulator(scenario, "120");
    }

    void startRealTraffic()
    {
        ProgramRun::startRealTraffic("short.json", {"--connect-timeout", "60", "--level", "2", "--duration", "120"});
    }

    void expectCleanExit(const char* reasonText)
    {
        const auto status = tarnwick->wait(30s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 0);
        const std::string log = readFile(program / "Log.txt");
        EXPECT_NE(log.find(std::string("Exiting: ") + reasonText), std::string::npos) << log;
        const std::string parameters = readFile(root / "config" / "Tarnwick" / "parameters.xml");
        EXPECT_NE(parameters.find("name=\"BLOCK_CALLSIGN\" value=\"\""), std::string::npos) << parameters;
        EXPECT_NE(parameters.find("MAIN_WINDOW_X"), std::string::npos);
    }
};

TEST_F(EndToEnd, Msfs2020WithRealTrafficEndsCleanlyOnSigterm)
{
    writeParameters(true, true, true);
    installRealTraffic();
    const int simPort = startSimulator({true, true, std::nullopt});
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startRealTraffic();
    startProgram(simPort, program);
    const fs::path log = program / "Log.txt";

    ASSERT_TRUE(waitForText(log, "MSFS 2020 (", 90s)) << readFile(log);
    EXPECT_TRUE(waitForText(log, "RealTraffic detected at this PC", 60s));
    ASSERT_TRUE(waitForText(root / "rt.log", "recv Qs999=version", 90s)) << readFile(root / "rt.log");
    EXPECT_TRUE(waitForText(root / "rt.log", "replied ", 90s));
    // The user position goes to RealTraffic once a second.
    ASSERT_TRUE(waitForText(root / "rt.log", "recv Qs121=", 90s, 4)) << readFile(root / "rt.log");
    EXPECT_TRUE(waitForText(log, "Traffic Reader connected", 60s));
    EXPECT_TRUE(waitForText(root / "rt.log", "played ", 60s));
    EXPECT_EQ(readFile(log).find("No traffic in this region?"), std::string::npos)
        << "a first traffic line reached the reader within 15 s";

    // The lines played while the main loop ran were parsed, filtered and
    // queued, and the traffic manager took them from the queue: with the
    // user on the ground the automatic range is 8 nm, so of the airborne
    // targets only the one 7.6 nm away becomes an AI aircraft, 30 s behind
    // its reports; the faulty lines never do.
    const fs::path trace = root / "sim-trace.jsonl";
    ASSERT_TRUE(waitForText(trace, "\"callsign\":\"TRA6001\"", 90s)) << readFile(trace);
    tarnwick->signal(SIGTERM);
    expectCleanExit("USER CLOSED SIM");
    const std::string text = readFile(log);
    EXPECT_NE(text.find("User closed Tarnwick"), std::string::npos);
    std::vector<nlohmann::json> creates;
    std::set<std::uint32_t> gone;
    std::istringstream lines(readFile(trace));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "create")
            creates.push_back(event);
        else if (event["event"] == "removed")
            gone.insert(event["objectId"].get<std::uint32_t>());
    }
    ASSERT_EQ(creates.size(), 1u) << readFile(trace);
    EXPECT_EQ(creates[0]["callsign"], "TRA6001");
    // A livery of the demo's packages, which the start-up scanned: one of
    // Transavia's two 737-800 liveries.
    EXPECT_EQ(creates[0]["title"].get<std::string>().rfind("Tarnwick Traffic 737-800 Transavia", 0), 0u)
        << creates[0]["title"];
    EXPECT_NEAR(creates[0]["altFt"].get<double>(), 15000, 100);
    EXPECT_EQ(gone.count(creates[0]["objectId"].get<std::uint32_t>()), 1u) << "no AI object is left at the end";
    EXPECT_TRUE(waitForText(root / "rt.log", "exit received", 60s)) << readFile(root / "rt.log");

    // The start-up's airport scan found the demo's add-on heliport in
    // Community and generated its parking file from the helipad of its BGL.
    EXPECT_NE(text.find("Airports scan successful"), std::string::npos) << text;
    const std::string scanLog = readFile(program / "output" / "info" / "AirportsScanLog.txt");
    EXPECT_NE(scanLog.find("Generated EHHA.xml: 1 position, of which 1 helipad"), std::string::npos) << scanLog;
    const std::string generated = readFile(program / "airports" / "my_thirdparty" / "EHHA.xml");
    EXPECT_NE(generated.find("<parameter name=\"airport_name\" value=\"Amsterdam Heliport\" />"), std::string::npos)
        << generated;
    EXPECT_NE(generated.find("<parkpos id=\"helipad1\" latitude=\"52.414625\" longitude=\"4.804802\""),
              std::string::npos)
        << generated;
    EXPECT_NE(readFile(root / "config" / "Tarnwick" / "parameters.xml").find("name=\"SCAN_AIRPORTS\" value=\"false\""),
              std::string::npos);
}

// Closing the program while its add-on airport scan still has many files to
// read: the scan reads no further file, and the program ends once the scan
// has ended, with nothing left reading the tables it takes down.
TEST_F(EndToEnd, ClosingInTheMiddleOfTheAirportScanEndsCleanly)
{
    writeParameters(true, false, true);
    // Copies of the heliport's scenery file, each taking half a second more
    // to read: more than the scan's tasks can read before FinalExit stops
    // waiting for the threads of the run.
    const fs::path scenery =
        packages / "Community" / "tarnwick-airport-ehha-amsterdam-heliport" / "scenery" / "tarnwick" / "EHHA";
    const unsigned files = 32 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < files; ++i)
        fs::copy_file(scenery / "EHHA-airport.bgl", scenery / ("EHHA-airport-" + std::to_string(i) + ".bgl"));
    const int simPort = startSimulator({true, false, std::nullopt});
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgram(simPort, program, {{"TWK_TEST_AIRPORT_FILE_DELAY_MS", "500"}});

    // The scan is under way once its first file has given a parking file.
    const fs::path generated = program / "airports" / "my_thirdparty" / "EHHA.xml";
    ASSERT_TRUE(twk::testing::waitUntil([&] { return fs::exists(generated); }, 120s)) << readFile(program / "Log.txt");
    tarnwick->signal(SIGTERM);
    const auto status = tarnwick->wait(120s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    const std::string output = readFile(root / "tarnwick.out");
    EXPECT_EQ(*status, 0) << output;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error"})
        EXPECT_EQ(output.find(report), std::string::npos) << output;

    // The scan had ended, and written its log, when the program did.
    const std::string log = readFile(program / "Log.txt");
    const std::size_t exiting = log.find("Exiting: USER CLOSED SIM");
    const std::size_t scanEnd = log.find("airports scan ends");
    ASSERT_NE(exiting, std::string::npos) << log;
    ASSERT_NE(scanEnd, std::string::npos) << "the program ended in the middle of its scan: " << log;
    EXPECT_LT(exiting, scanEnd);
    const fs::path scanLogPath = program / "output" / "info" / "AirportsScanLog.txt";
    ASSERT_TRUE(fs::exists(scanLogPath));
    EXPECT_LT(twk::testing::countOf(readFile(scanLogPath), "Generated EHHA.xml"), static_cast<int>(files))
        << "the scan read no file after the exit request";
    EXPECT_NE(log.find("airports scan stopped, the run is ending"), std::string::npos) << log;
    EXPECT_NE(readFile(root / "config" / "Tarnwick" / "parameters.xml").find("name=\"SCAN_AIRPORTS\" value=\"true\""),
              std::string::npos)
        << "the next start scans again";
}

// RealTraffic runs on this PC, but the user flies with Aerowinx PSX: no
// link to RealTraffic is served, and the readers take its datagrams.
TEST_F(EndToEnd, WithAerowinxNoRealTrafficLinkIsServed)
{
    writeParameters(true, false, false, {{"AEROWINX", "true"}});
    installRealTraffic();
    const int simPort = startSimulator({true, false, std::nullopt});
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgram(simPort, program);
    const fs::path log = program / "Log.txt";
    ASSERT_TRUE(waitForText(log, "Traffic Reader connected", 120s)) << readFile(log);
    EXPECT_TRUE(waitForText(log, "RealTraffic detected at this PC", 60s));
    // Nothing listens on the link's port.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    const sockaddr_in to = lf_loopback(linkPort);
    const int connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    const int error = errno;
    ::close(probe);
    EXPECT_NE(connected, 0) << "the link's port is served";
    EXPECT_EQ(error, ECONNREFUSED);
    tarnwick->signal(SIGTERM);
    expectCleanExit("USER CLOSED SIM");
    EXPECT_EQ(readFile(log).find("Waiting for RealTraffic to connect"), std::string::npos);
}

// A reader whose port is taken fails at once: the start of the workers shows
// "Reader error" and ends the run as a system error, before the main loop.
TEST_F(EndToEnd, AReaderThatFailsAtOnceEndsTheRunWithReaderError)
{
    writeParameters(true, false, false, {{"AEROWINX", "true"}});
    installRealTraffic(); // the readers listen on the loopback address
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    const sockaddr_in at = lf_loopback(weatherPort);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof(at)), 0) << "the weather port is taken";
    const int simPort = startSimulator({true, false, std::nullopt});
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgram(simPort, program);
    const auto status = tarnwick->wait(120s);
    ::close(holder);
    ASSERT_TRUE(status.has_value()) << "the run did not end by itself";
    EXPECT_EQ(*status, 0);
    const std::string log = readFile(program / "Log.txt");
    const std::size_t failed = log.find("The WeatherReader has stopped with an error: ");
    const std::size_t shown = log.find("Error Reader error");
    const std::size_t exiting = log.find("Exiting: SYSTEM ERROR");
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(shown, std::string::npos) << log;
    ASSERT_NE(exiting, std::string::npos) << log;
    EXPECT_LT(failed, shown);
    EXPECT_LT(shown, exiting);
    EXPECT_EQ(log.find("No traffic in this region?"), std::string::npos) << "the start did not go on: " << log;
    EXPECT_EQ(log.find("1001: RT error"), std::string::npos) << log;
}

TEST_F(EndToEnd, Msfs2024EndsCleanlyWhenTheSimulatorQuits)
{
    writeParameters(false);
    const int simPort = startSimulator({false, false, std::nullopt});
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgram(simPort, program);
    const fs::path log = program / "Log.txt";
    // "Waiting for MSFS 2024 ..." comes first; this is the connection itself.
    ASSERT_TRUE(waitForText(log, "MSFS 2024 connected", 90s)) << readFile(log);
    EXPECT_TRUE(waitForText(log, "RealTraffic not detected at this PC", 60s));
    EXPECT_TRUE(waitForText(log, "SimConnect: User aircraft title", 60s));
    // The simulator quits once the program has its user aircraft.
    sim->signal(SIGUSR1);
    expectCleanExit("SIM WAS CLOSED");
}

TEST_F(EndToEnd, StartedOutsideItsFolderShowsCode41)
{
    writeParameters(true);
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    startProgram(1, elsewhere);
    ASSERT_TRUE(waitForText(elsewhere / "Log.txt", "Error 41: Tarnwick must be run from the Tarnwick folder!", 60s))
        << readFile(elsewhere / "Log.txt");
    tarnwick->signal(SIGTERM);
    const auto status = tarnwick->wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_NE(readFile(elsewhere / "Log.txt").find("Exiting: USER CLOSED SIM"), std::string::npos);
}

} // namespace
