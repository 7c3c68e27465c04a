// The RealTraffic link of the staged program, run as a real process
// (headless) against the simulator stand-in and the RealTraffic stand-in:
// the position lines carry the simulator's user aircraft, a dropped link is
// noticed and served again when RealTraffic comes back (without a second
// handshake), and the program says "exit" when it ends. Each run has its own
// copy of the program folder, its own application-data folders and ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every wait of this file ends as soon as its condition holds, or at this
// deadline.
constexpr auto deadline = 60s;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool waitForText(const fs::path& file, const std::string& text, int times = 1)
{
    return waitUntil([&] { return countOf(readFile(file), text) >= times; });
}

// A port that was free a moment ago.
int freePort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A child process with its own environment additions, working folder and
// output file; killed at the end of the test unless it has ended.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& workingFolder, const fs::path& output)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('='))))
                environment.push_back(entry);
        }
        for (const auto& [key, value] : env)
            environment.push_back(key + "=" + value);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) const
    {
        if (pid_ > 0 && !status_)
            ::kill(pid_, number);
    }
    // The exit status once the process has ended (128 + signal when a
    // signal ended it); nothing when it still runs at the deadline.
    std::optional<int> wait()
    {
        waitUntil([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_.has_value();
        });
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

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

class RealTrafficEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "twk-rt-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        program = root / "program";
        fs::copy(TWK_PROGRAM_DIR, program, fs::copy_options::recursive);
        for (const char* sub : {"config", "data", "runtime"})
            fs::create_directories(root / sub);
        // A simulator installation (the Steam layout) and RealTraffic on this PC.
        const fs::path packages = root / "config" / "Microsoft Flight Simulator" / "Packages";
        for (const char* sub : {"Community", "Official"})
            fs::create_directories(packages / sub);
        fs::create_directories(root / "config" / "InsideSystems");
        std::ofstream(root / "config" / "InsideSystems" / "RealTraffic.jar") << "jar";

        linkPort = freePort(SOCK_STREAM);
        trafficPort = freePort(SOCK_DGRAM);
        weatherPort = freePort(SOCK_DGRAM);
        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream(root / "config" / "Tarnwick" / "parameters.xml")
            << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << linkPort << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n"
            << "</parameters>\n";
    }

    void TearDown() override
    {
        if (!HasFailure()) {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        } else {
            std::fprintf(stderr, "kept %s\n", root.c_str());
        }
    }

    // The demo simulator with the user aircraft held at one known attitude.
    int startSimulator(const nlohmann::json& userState)
    {
        nlohmann::json scenario =
            nlohmann::json::parse(readFile(fs::path(TWK_SOURCE_DIR) / "tools/sim-standin/scenarios/demo.json"));
        scenario["user"]["timeline"] = nlohmann::json::array({userState});
        std::ofstream(root / "sim.json") << scenario.dump(2);
        sim.emplace(std::vector<std::string>{std::string(TWK_TOOLS_DIR) + "/sim-standin", "--port", "0", "--scenario",
                                             (root / "sim.json").string(), "--duration", "300"},
                    std::map<std::string, std::string>{}, fs::path(), root / "sim.out");
        if (!sim->started() || !waitForText(root / "sim.out", "listening on 127.0.0.1:"))
            return 0;
        const std::string out = readFile(root / "sim.out");
        return std::atoi(out.c_str() + out.find("127.0.0.1:") + 10);
    }

    void startRealTraffic(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {std::string(TWK_TOOLS_DIR) + "/rt-standin",
                                         "--port", std::to_string(linkPort),
                                         "--traffic-port", std::to_string(trafficPort),
                                         "--weather-port", std::to_string(weatherPort),
                                         "--scenario", std::string(TWK_SOURCE_DIR) + "/tools/rt-standin/scenarios/demo.json",
                                         "--log", rtLog().string(),
                                         "--level", "2",
                                         "--connect-timeout", "120",
                                         "--duration", "300"};
        args.insert(args.end(), extra.begin(), extra.end());
        rt.emplace(args, std::map<std::string, std::string>{}, fs::path(), root / "rt.out");
        ASSERT_TRUE(rt->started());
    }

    void startProgram(int simPort)
    {
        const std::map<std::string, std::string> env = {
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
            {"TWK_HEADLESS", "1"},
            {"TWK_SIM_PORT", std::to_string(simPort)},
            {"TWK_TRAFFIC_PORT", std::to_string(trafficPort)},
            {"TWK_WEATHER_PORT", std::to_string(weatherPort)},
        };
        tarnwick.emplace(std::vector<std::string>{(program / "tarnwick").string()}, env, program,
                         root / "tarnwick.out");
        ASSERT_TRUE(tarnwick->started());
    }

    fs::path rtLog() const { return root / "rt.log"; }
    fs::path programLog() const { return program / "Log.txt"; }

    fs::path root;
    fs::path program;
    int linkPort = 0;
    int trafficPort = 0;
    int weatherPort = 0;
    std::optional<Process> sim;
    std::optional<Process> rt;
    std::optional<Process> tarnwick;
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
    const std::optional<int> status = tarnwick->wait();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    ASSERT_TRUE(waitForText(rtLog(), "exit received")) << readFile(rtLog());
    const std::optional<int> rtStatus = rt->wait();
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

} // namespace
