// The RealTraffic link of the staged program, run as a real process
// (headless) against the simulator stand-in and the RealTraffic stand-in:
// the position lines carry the simulator's user aircraft, a dropped link is
// noticed and served again when RealTraffic comes back (without a second
// handshake), and the program says "exit" when it ends. Each run has its own
// copy of the program folder, its own application-data folders and ports.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/programrun.h"
#include "support/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twk::testing::countOf;
using twk::testing::readFile;

// Every wait of this file ends as soon as its condition holds, or at this
// deadline, far beyond what a run takes on a busy machine.
constexpr auto deadline = 180s;

bool waitUntil(const std::function<bool()>& done)
{
    return twk::testing::waitUntil(done, deadline);
}

bool waitForText(const fs::path& file, const std::string& text, int times = 1)
{
    return twk::testing::waitForText(file, text, deadline, times);
}

// The lines of the RealTraffic stand-in's log that record a received line,
// without the stand-in's time column.
std::vector<std::string> receivedLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(" recv ");
        if (at != std::string::npos)
            lines.push_back(line.substr(at + 6));
    }
    return lines;
}

class RealTrafficEndToEnd : public twk::testing::ProgramRun {
protected:
    RealTrafficEndToEnd() : ProgramRun("twk-rt-e2e") {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        if (HasFatalFailure())
            return;
        installRealTraffic();
        installLiveries(); // the start-up's livery scan needs some

        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream(root / "config" / "Tarnwick" / "parameters.xml")
            << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << linkPort << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n"
            << "</parameters>\n";
    }

    // The demo simulator with the user aircraft held at one known attitude.
    int startSimulator(const nlohmann::json& userState)
    {
        nlohmann::json scenario = demoScenario();
        scenario["user"]["timeline"] = nlohmann::json::array({userState});
        return ProgramRun::startSimulator(scenario, "300");
    }

    void startRealTraffic(const std::vector<std::string>& extra)
    {
        std::vector<std::string> options = {"--level", "2", "--connect-timeout", "120", "--duration", "300"};
        options.insert(options.end(), extra.begin(), extra.end());
        ProgramRun::startRealTraffic("demo.json", options);
        ASSERT_TRUE(rt->started());
    }

    void startProgram(int simPort) { ProgramRun::startProgram(simPort, program); }

    fs::path rtLog() const { return root / "rt.log"; }
    fs::path programLog() const { return program / "Log.txt"; }
};

TEST_F(RealTrafficEndToEnd, PositionLinesLostLinkReconnectionAndExit)
{
    // Parked at B13, nose slightly up, a little bank, rolling at 3.25 kt; the
    // simulator reports an altitude below sea level, which the user data
    // keep as 0.
    const nlohmann::json user = {{"t", 0},          {"lat", 52.3013},       {"lon", 4.7572},
                                 {"altFt", -3.5},   {"aglFt", 7.5},         {"pitchDeg", -0.7},
                                 {"bankDeg", 0.25}, {"headingDeg", 240},    {"groundSpeedKt", 3.25},
                                 {"trueAirspeedKt", 0}, {"verticalSpeedFpm", 0}, {"onGround", true}};
    // pitch -0.7 deg = -0.0122173 rad -> -1222; bank 0.25 deg = 0.0043633 rad
    // -> 436; heading 240 deg = 4.188790 rad; altitude 0; 3.25 kt -> 3250;
    // 52.3013 deg = 0.912830 rad; 4.7572 deg = 0.083029 rad.
    const std::string expectedPosition = "Qs121=-1222;436;4.188790;0;3250;0.912830;0.083029";

    const int simPort = startSimulator(user);
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    // RealTraffic drops the link 6 s after it first connected and comes back
    // 1 s later.
    startRealTraffic({"--drop-after", "6", "--reconnect-after", "1"});
    startProgram(simPort);

    // The handshake, then the position every second.
    ASSERT_TRUE(waitForText(rtLog(), "recv Qs999=version")) << readFile(programLog());
    ASSERT_TRUE(waitForText(rtLog(), "replied {")) << readFile(rtLog());
    ASSERT_TRUE(waitForText(rtLog(), "recv Qs121=")) << readFile(rtLog());

    // The link drops; the program notices at a send and takes RealTraffic
    // back when it connects again.
    ASSERT_TRUE(waitForText(rtLog(), "dropping the link")) << readFile(rtLog());
    ASSERT_TRUE(waitForText(rtLog(), "connected to 127.0.0.1:", 2)) << readFile(rtLog());
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = readFile(rtLog());
        const std::size_t again = log.rfind("connected to 127.0.0.1:");
        return countOf(log.substr(again), "recv Qs121=") >= 2;
    })) << readFile(rtLog());

    // The end of the run says "exit" to RealTraffic, which then ends too.
    tarnwick->signal(SIGTERM);
    const std::optional<int> status = tarnwick->wait(deadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    ASSERT_TRUE(waitForText(rtLog(), "exit received")) << readFile(rtLog());
    const std::optional<int> rtStatus = rt->wait(deadline);
    ASSERT_TRUE(rtStatus.has_value());
    EXPECT_EQ(*rtStatus, 0);

    const std::string rtText = readFile(rtLog());
    const std::vector<std::string> received = receivedLines(rtText);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), "Qs999=version") << rtText;
    EXPECT_EQ(received.back(), "exit") << rtText;
    EXPECT_EQ(countOf(rtText, "recv Qs999=version"), 1) << "no second handshake after the reconnection";
    int positions = 0;
    for (const std::string& line : received) {
        if (line.rfind("Qs121=", 0) == 0) {
            ++positions;
            EXPECT_EQ(line, expectedPosition);
        } else {
            EXPECT_TRUE(line.rfind("Qs123=", 0) == 0 || line == "Qs999=version" || line == "exit") << line;
        }
    }
    EXPECT_GE(positions, 3);
    EXPECT_GE(countOf(rtText, "recv Qs123="), 1) << "the simulator time at the professional level";
    const std::size_t drop = rtText.find("dropping the link");
    ASSERT_NE(drop, std::string::npos);
    EXPECT_NE(rtText.substr(0, drop).find("recv Qs121="), std::string::npos) << "positions before the drop";

    const std::string log = readFile(programLog());
    const std::size_t connected = log.find("RealTraffic connected");
    const std::size_t failed = log.find("sendDataPacket to RealTraffic failed: ");
    const std::size_t closed = log.find("RealTraffic client socket closed");
    const std::size_t gone = log.find(" RealTraffic gone? Wait for RealTraffic to re-connect ...");
    const std::size_t back = log.find(" RealTraffic re-connected");
    ASSERT_NE(connected, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(closed, std::string::npos) << log;
    ASSERT_NE(gone, std::string::npos) << log;
    ASSERT_NE(back, std::string::npos) << log;
    EXPECT_LT(connected, failed);
    EXPECT_LT(failed, closed);
    EXPECT_LT(closed, gone);
    EXPECT_LT(gone, back);
    EXPECT_EQ(countOf(log, "RealTraffic connected"), 1) << log;
    EXPECT_EQ(log.find("No traffic in this region?"), std::string::npos) << "the played lines reached the reader";
    EXPECT_NE(log.find("Exiting: USER CLOSED SIM"), std::string::npos) << log;
}

TEST_F(RealTrafficEndToEnd, EndlessVersionReplyEndsTheRunAsASystemError)
{
    const nlohmann::json user = {{"t", 0},         {"lat", 52.3013},   {"lon", 4.7572},         {"altFt", 0},
                                 {"aglFt", 7.5},   {"pitchDeg", 0},    {"bankDeg", 0},          {"headingDeg", 240},
                                 {"groundSpeedKt", 0}, {"trueAirspeedKt", 0}, {"verticalSpeedFpm", 0},
                                 {"onGround", true}};
    const int simPort = startSimulator(user);
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    // A RealTraffic that answers the version request with an object that
    // never closes.
    startRealTraffic({"--level", "endless"});
    startProgram(simPort);

    // The handshake fails, and the run ends by itself: nothing here depends
    // on how fast that goes.
    ASSERT_TRUE(waitForText(rtLog(), "replying with an object that never ends")) << readFile(rtLog());
    const std::optional<int> status = tarnwick->wait(deadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << readFile(programLog());
    EXPECT_EQ(*status, 0) << readFile(root / "tarnwick.out");
    const std::string log = readFile(programLog());
    EXPECT_NE(log.find("parse_error"), std::string::npos) << log;
    EXPECT_NE(log.find("Exiting: SYSTEM ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("RealTraffic connected"), std::string::npos) << log;
    EXPECT_NE(readFile(rtLog()).find("replying with an object that never ends"), std::string::npos);
}

} // namespace
