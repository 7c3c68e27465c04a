// The staged program as a real process, headless, against the simulator
// stand-in and, when RealTraffic counts as installed, the RealTraffic
// stand-in. Each run has its own copy of the program folder, its own
// application-data folders and its own ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

fs::path makeTemp()
{
    std::string pattern = (fs::temp_directory_path() / "twk-e2e-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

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

// A port that was free a moment ago (the kernel hands out ephemeral ports
// in turn, so a parallel test does not get the same one soon).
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
            wait(5s);
        }
    }
    bool started() const { return pid_ > 0; }
    void signal(int number) const
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }
    // The exit status once the process has ended within the deadline.
    std::optional<int> wait(std::chrono::milliseconds deadline)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end)
                break;
            std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

bool waitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds deadline, int times = 1)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (countOf(readFile(file), text) < times) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct RunSetup {
    bool msfs2020 = true;
    bool realTrafficInstalled = false;
    std::optional<double> quitAfterSeconds; // the simulator quits
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTemp();
        ASSERT_FALSE(root.empty());
        program = root / "program";
        fs::copy(TWK_PROGRAM_DIR, program, fs::copy_options::recursive);
        for (const char* sub : {"config", "data", "runtime"})
            fs::create_directories(root / sub);
        const fs::path packages = root / "config" / "Microsoft Flight Simulator" / "Packages";
        for (const char* sub : {"Community", "Official", "Official2024"})
            fs::create_directories(packages / sub);
        portNumber = freePort(SOCK_STREAM);
        trafficPort = freePort(SOCK_DGRAM);
        weatherPort = freePort(SOCK_DGRAM);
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

    void writeParameters(bool msfs2020)
    {
        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream out(root / "config" / "Tarnwick" / "parameters.xml");
        out << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PROGRAM_VERSION\" value=\"9.0.1\" />\n"
            << "\t<parameter name=\"MSFS_2020\" value=\"" << (msfs2020 ? "true" : "false") << "\" />\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << portNumber << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n"
            << "\t<parameter name=\"BLOCK_CALLSIGN\" value=\"KLM1\" />\n"
            << "</parameters>\n";
    }

    // Starts the simulator stand-in and returns its port (0 when it failed).
    int startSimulator(const RunSetup& setup)
    {
        nlohmann::json scenario =
            nlohmann::json::parse(readFile(fs::path(TWK_SOURCE_DIR) / "tools/sim-standin/scenarios/demo.json"));
        scenario["simulator"]["appName"] = setup.msfs2020 ? "KittyHawk" : "SunRise";
        if (!setup.msfs2020)
            scenario["simulator"].erase("appVersion"); // the stand-in's own 2024 version
        if (setup.quitAfterSeconds)
            scenario["events"] = nlohmann::json::array({{{"at", *setup.quitAfterSeconds}, {"type", "quit"}}});
        std::ofstream(root / "sim.json") << scenario.dump(2);
        sim.emplace(std::vector<std::string>{std::string(TWK_TOOLS_DIR) + "/sim-standin", "--port", "0", "--scenario",
                                             (root / "sim.json").string(), "--duration", "120"},
                    std::map<std::string, std::string>{}, fs::path(), root / "sim.out");
        if (!sim->started() || !waitForText(root / "sim.out", "listening on 127.0.0.1:", 60s))
            return 0;
        const std::string out = readFile(root / "sim.out");
        return std::atoi(out.c_str() + out.find("127.0.0.1:") + 10);
    }

    void startRealTraffic()
    {
        rt.emplace(std::vector<std::string>{std::string(TWK_TOOLS_DIR) + "/rt-standin", "--port",
                                            std::to_string(portNumber), "--traffic-port", std::to_string(trafficPort),
                                            "--weather-port", std::to_string(weatherPort), "--scenario",
                                            std::string(TWK_SOURCE_DIR) + "/tools/rt-standin/scenarios/short.json",
                                            "--log", (root / "rt.log").string(), "--connect-timeout", "60",
                                            "--level", "2", "--duration", "120"},
                   std::map<std::string, std::string>{}, fs::path(), root / "rt.out");
    }

    void startProgram(int simPort, const fs::path& workingFolder)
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
        tarnwick.emplace(std::vector<std::string>{(program / "tarnwick").string()}, env, workingFolder,
                         root / "tarnwick.out");
        ASSERT_TRUE(tarnwick->started());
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

    fs::path root;
    fs::path program;
    int portNumber = 0;
    int trafficPort = 0;
    int weatherPort = 0;
    std::optional<Process> sim;
    std::optional<Process> rt;
    std::optional<Process> tarnwick;
};

TEST_F(EndToEnd, Msfs2020WithRealTrafficEndsCleanlyOnSigterm)
{
    writeParameters(true);
    fs::create_directories(root / "config" / "InsideSystems");
    std::ofstream(root / "config" / "InsideSystems" / "RealTraffic.jar") << "jar";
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
        << "the traffic lines were parsed and queued";

    tarnwick->signal(SIGTERM);
    expectCleanExit("USER CLOSED SIM");
    const std::string text = readFile(log);
    EXPECT_NE(text.find("User closed Tarnwick"), std::string::npos);
    EXPECT_TRUE(waitForText(root / "rt.log", "exit received", 60s)) << readFile(root / "rt.log");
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
