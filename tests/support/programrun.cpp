#include "support/programrun.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "support/testing.h"

namespace twk::testing {

using namespace std::chrono_literals;

namespace {

// The staged program folder as the build leaves it: a demo run from it
// leaves its log, its output and what it learned there, which must not
// reach a test's run.
void lf_copyStagedProgram(const fs::path& staged, const fs::path& to)
{
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(staged)) {
        const std::string name = entry.path().filename().string();
        // rfind() from position 0 can match just at the start: Log.txt is skipped, while MyLog.txt
        // would be copied.
        if (name == "output" || name.rfind("Log", 0) == 0)
            continue;
        if (name == "airports") {
            fs::create_directories(to / name);
            // Of this folder just these two entries are taken. Each is checked first because
            // fs::copy throws when its source does not exist.
            for (const char* shipped : {"archive", "my_park_airports.txt"})
                if (fs::exists(entry.path() / shipped))
                    fs::copy(entry.path() / shipped, to / name / shipped, fs::copy_options::recursive);
            continue;
        }
        fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
    // This runs after the loop so that the list from the source tree wins over the staged one;
    // without overwrite_existing the copy would throw on the file already there.
    const fs::path shippedList = fs::path(TWK_SOURCE_DIR) / "data" / "airports" / "my_park_airports.txt";
    if (fs::exists(shippedList))
        fs::copy_file(shippedList, to / "airports" / "my_park_airports.txt", fs::copy_options::overwrite_existing);
}

} // namespace

void ProgramRun::SetUp()
{
    root = makeTempFolder(stem_);
    // A failed assertion leaves SetUp() here, before paths are built on an empty root.
    ASSERT_FALSE(root.empty());
    program = root / "program";
    lf_copyStagedProgram(staged_, program);
    for (const char* sub : {"config", "data", "runtime"})
        fs::create_directories(root / sub);
    packages = root / "config" / "Microsoft Flight Simulator" / "Packages";
    for (const char* sub : {"Community", "Official"})
        fs::create_directories(packages / sub);
    // The link port is picked for a stream socket, the other two for datagram sockets, because TCP
    // and UDP port numbers are taken separately.
    linkPort = freePort(SOCK_STREAM);
    trafficPort = freePort(SOCK_DGRAM);
    weatherPort = freePort(SOCK_DGRAM);
}

void ProgramRun::TearDown()
{
    // A failed test keeps its folder, with the logs and outputs in it, and prints where it is.
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    } else {
        std::fprintf(stderr, "kept %s\n", root.c_str());
    }
}

nlohmann::json ProgramRun::fidelity() const
{
    const std::string python = TWK_PYTHON;
    if (python.empty()) {
        // ADD_FAILURE records the failure and goes on; the ASSERT macros cannot be used in a
        // function that returns a value. The caller gets a null JSON value.
        ADD_FAILURE() << "no python3 to compute the fidelity figures with";
        return {};
    }
    Process tool({python, std::string(TWK_SOURCE_DIR) + "/tools/fidelity/fidelity.py", root.string(), "--out",
                  (root / "fidelity.txt").string(), "--json", (root / "fidelity.json").string()},
                 {}, fs::path(), root / "fidelity.out");
    const auto status = tool.wait(std::chrono::seconds(120));
    // No status means the tool still ran after 120 seconds; the Process destructor then kills and
    // reaps it on return.
    if (!status || *status != 0) {
        ADD_FAILURE() << "the fidelity report failed: " << readFile(root / "fidelity.out");
        return {};
    }
    return nlohmann::json::parse(readFile(root / "fidelity.json"));
}

nlohmann::json ProgramRun::demoScenario()
{
    return nlohmann::json::parse(readFile(fs::path(TWK_SOURCE_DIR) / "tools/sim-standin/scenarios/demo.json"));
}

int ProgramRun::startSimulator(const nlohmann::json& scenario, const std::string& durationSeconds)
{
    // The stream is a temporary, closed at the end of this statement, so the scenario is complete
    // before the child starts.
    std::ofstream(root / "sim.json") << scenario.dump(2);
    sim.emplace(std::vector<std::string>{std::string(TWK_TOOLS_DIR) + "/sim-standin", "--port", "0", "--scenario",
                                         (root / "sim.json").string(), "--duration", durationSeconds, "--trace",
                                         (root / "sim-trace.jsonl").string(), "--packages",
                                         (packages / "Community").string(), "--packages",
                                         (packages / "Official").string()},
                std::map<std::string, std::string>{}, fs::path(), root / "sim.out");
    if (!sim->started() || !waitForText(root / "sim.out", "listening on 127.0.0.1:", 60s))
        return 0;
    const std::string out = readFile(root / "sim.out");
    return std::atoi(out.c_str() + out.find("127.0.0.1:") + 10);
}

void ProgramRun::installRealTraffic() const
{
    fs::create_directories(root / "config" / "InsideSystems");
    std::ofstream(root / "config" / "InsideSystems" / "RealTraffic.jar") << "jar";
}

void ProgramRun::installLiveries() const
{
    const fs::path demo = fs::path(TWK_SOURCE_DIR) / "data" / "demo";
    // SetUp() has already made both target folders, so the demo files are merged into them, and a
    // second call replaces files instead of throwing.
    for (const char* sub : {"Community", "Official"})
        fs::copy(demo / sub, packages / sub, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<std::string> ProgramRun::installedLiveryTitles()
{
    std::vector<std::string> titles;
    const std::string text = readFile(fs::path(TWK_SOURCE_DIR) / "data" / "demo" / "LiveriesScanned.xml");
    const std::string key = " title=\"";
    // The leading space in the key keeps an attribute like subtitle=" from matching. For
    // title="A320" the key covers 8 characters, begin lands on the A, and the next quote 4 further
    // on ends the title. Titles come in file order, duplicates included, with XML escapes left as
    // they are.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto begin = at + key.size();
        titles.push_back(text.substr(begin, text.find('"', begin) - begin));
    }
    return titles;
}

void ProgramRun::startRealTraffic(const std::string& scenarioFile, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {std::string(TWK_TOOLS_DIR) + "/rt-standin",
                                     "--port", std::to_string(linkPort),
                                     "--traffic-port", std::to_string(trafficPort),
                                     "--weather-port", std::to_string(weatherPort),
                                     "--scenario", std::string(TWK_SOURCE_DIR) + "/tools/rt-standin/scenarios/" + scenarioFile,
                                     "--log", (root / "rt.log").string()};
    // The caller's options follow the fixed arguments. Unlike startSimulator(), this does not wait
    // for the child to be ready.
    args.insert(args.end(), options.begin(), options.end());
    rt.emplace(args, std::map<std::string, std::string>{}, fs::path(), root / "rt.out");
}

void ProgramRun::startProgram(int simPort, const fs::path& workingFolder,
                              const std::map<std::string, std::string>& extra,
                              const std::vector<std::string>& command)
{
    // The XDG folders lead into root, so the run finds the packages made by SetUp() and not the
    // user's own configuration.
    std::map<std::string, std::string> env = {
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_RUNTIME_DIR", (root / "runtime").string()},
        {"TWK_HEADLESS", "1"},
        {"TWK_SIM_PORT", std::to_string(simPort)},
        {"TWK_TRAFFIC_PORT", std::to_string(trafficPort)},
        {"TWK_WEATHER_PORT", std::to_string(weatherPort)},
    };
    // Applied last, so an entry in extra replaces a default of the same name, for example another
    // TWK_SIM_PORT.
    for (const auto& [name, value] : extra)
        env[name] = value;
    tarnwick.emplace(command.empty() ? std::vector<std::string>{(program / "tarnwick").string()} : command, env,
                     workingFolder, root / "tarnwick.out");
    // This shows that the spawn succeeded, not that the program is ready. On failure the assertion
    // leaves just this function, and the calling test goes on unless it checks.
    ASSERT_TRUE(tarnwick->started());
}

} // namespace twk::testing
