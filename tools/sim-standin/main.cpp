// sim-standin: plays the flight simulator for the program, over loopback TCP,
// following a scenario file on a real clock.
#include "simstandin/engine.h"
#include "simstandin/packages.h"
#include "simstandin/server.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ends the stepping loop in main, which reads it about once a millisecond.
std::atomic<bool> stopRequested{false};

// Stays set until the stepping loop takes it. The simulator then quits, but this process goes on
// running.
std::atomic<bool> quitRequested{false};

// The handlers just set flags. The engine is called from the main loop, because its work would not
// be allowed inside a signal handler.
void onSignal(int) { stopRequested = true; }
// SIGUSR1 makes the simulator quit now, as if the user closed it.
void onQuitSignal(int) { quitRequested = true; }

const char* kUsage =
    "usage: sim-standin [options]\n"
    "  --scenario FILE        scenario (JSON): simulator, user aircraft timeline,\n"
    "                         installed titles, scripted events\n"
    "  --packages DIR         a package folder of the simulator (Community, Official):\n"
    "                         the title of every [fltsim.N] section of its aircraft.cfg\n"
    "                         files (read recursively) is an installed title too;\n"
    "                         may be given more than once\n"
    "  --list-titles          print the installed titles (title, ATC model, static CG\n"
    "                         height in feet; tab-separated) and exit\n"
    "  --trace FILE           write what happens to AI objects, one JSON object a line\n"
    "  --port N               TCP port on 127.0.0.1 (default 50500, 0 picks a free one)\n"
    "  --app-name NAME        KittyHawk (MSFS 2020) or SunRise (MSFS 2024)\n"
    "  --not-running          refuse every connection (simulator not started)\n"
    "  --frame-rate HZ        frame events per second (default 30)\n"
    "  --user-object-id N     object id of the user aircraft (default 1)\n"
    "  --ground-elevation FT  elevation of the flat terrain, feet\n"
    "  --create-delay MS      ObjectAdded this long after a create (default 0)\n"
    "  --trace-positions MS   trace an object's position at most this often (0: every write)\n"
    "  --duration SEC         stop after this many seconds (default: until SIGINT/SIGTERM)\n"
    "  --help                 this text\n"
    "\nSignals: SIGINT/SIGTERM stop the stand-in; SIGUSR1 makes the simulator quit (QUIT to every client).\n"
    "Prints \"sim-standin listening on 127.0.0.1:PORT\" once it accepts connections.\n";

// The whole text has to be a number: "30" passes, "30fps" and an empty text do not. Range checks
// are left to the callers.
bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario, trace, appName;
  std::vector<std::filesystem::path> packages;
  bool listTitles = false;
  // Empty means "not given", which differs from 0, a valid port or delay. In this way an option
  // that was left out does not overwrite the value from the scenario.
  std::optional<double> port, frameRate, userId, ground, createDelay, tracePositions, duration;
  bool notRunning = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Ends the process when the value is missing, so callers can use the result without a test. It
    // also moves i past the value.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "sim-standin: %s needs a value\n%s", what, kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    // Negative numbers are refused here for all numeric options, so the checks further down look
    // at the remaining limits. v needs no start value, as number writes it before the comparison
    // reads it.
    auto num = [&](std::optional<double>& out) {
      double v;
      const char* t = value(a.c_str());
      if (!number(t, v) || v < 0) {
        std::fprintf(stderr, "sim-standin: %s takes a number, not \"%s\"\n", a.c_str(), t);
        std::exit(2);
      }
      out = v;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--scenario") scenario = value("--scenario");
    else if (a == "--trace") trace = value("--trace");
    else if (a == "--packages") packages.emplace_back(value("--packages"));
    else if (a == "--list-titles") listTitles = true;
    else if (a == "--app-name") appName = value("--app-name");
    else if (a == "--not-running") notRunning = true;
    else if (a == "--port") num(port);
    else if (a == "--frame-rate") num(frameRate);
    else if (a == "--user-object-id") num(userId);
    else if (a == "--ground-elevation") num(ground);
    else if (a == "--create-delay") num(createDelay);
    else if (a == "--trace-positions") num(tracePositions);
    else if (a == "--duration") num(duration);
    else {
      std::fprintf(stderr, "sim-standin: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  // Built in layers: the scenario first, then titles from the packages, then the command line. The
  // order matters, since loading the scenario replaces the whole object.
  simstandin::Config config;
  try {
    if (!scenario.empty()) config = simstandin::loadScenarioFile(scenario);
    if (!packages.empty()) {
      const auto found = simstandin::readPackageTitles(packages);
      const size_t added = simstandin::addInstalledTitles(config, found);
      std::string where;
      for (const auto& p : packages) where += (where.empty() ? "" : ", ") + p.string();
      // Goes to standard error so that the standard output of --list-titles holds nothing but the
      // list.
      std::fprintf(stderr, "sim-standin: %zu titles in the packages of %s, %zu of them new; %zu installed titles\n",
                   found.size(), where.c_str(), added, config.installedTitles.size());
    }
  } catch (const std::exception& e) {
    // Unreadable input gives exit code 1, while wrong options give 2.
    std::fprintf(stderr, "sim-standin: %s\n", e.what());
    return 1;
  }
  // Done before the server exists, so listing the titles opens no port.
  if (listTitles) {
    for (const auto& t : config.installedTitles)
      std::printf("%s\t%s\t%g\n", t.title.c_str(), t.atcModel.c_str(), t.staticCgFt);
    return 0;
  }
  if (!appName.empty()) config.appName = appName;
  if (notRunning) config.running = false;
  if (frameRate) {
    // num lets 0 through, so it is refused here; 1000 itself is allowed.
    if (*frameRate <= 0 || *frameRate > 1000) {
      std::fprintf(stderr, "sim-standin: --frame-rate must be within 0 to 1000\n");
      return 2;
    }
    config.frameRate = *frameRate;
  }
  if (userId) {
    // The test comes before the cast, so 0.5 is refused instead of being cut to 0.
    if (*userId < 1) {
      std::fprintf(stderr, "sim-standin: --user-object-id must be at least 1\n");
      return 2;
    }
    config.userObjectId = static_cast<DWORD>(*userId);
  }
  if (ground) config.groundElevationFt = *ground;
  if (createDelay) config.createDelayMs = static_cast<uint32_t>(*createDelay);
  if (tracePositions) config.tracePositionIntervalMs = static_cast<uint32_t>(*tracePositions);
  if (!trace.empty()) config.tracePath = trace;
  config.keepTraceInMemory = false;
  // The port is cast to 16 bits below, where 70000 would wrap round to 4464.
  if (port && *port > 65535) {
    std::fprintf(stderr, "sim-standin: --port must be within 0 to 65535\n");
    return 2;
  }

  // Installed before the port is announced, so a script may send signals as soon as it reads that
  // line. Unhandled, SIGUSR1 would end the process, and so would SIGPIPE after a client has gone.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGUSR1, onQuitSignal);

  try {
    // The engine is declared before the server that uses it, so the server is destroyed first.
    simstandin::Engine engine(config);
    simstandin::Server server(engine, port ? static_cast<uint16_t>(*port) : 50500);
    // Asks the server for the port instead of printing the option, because with --port 0 the
    // number is known only after binding.
    std::printf("sim-standin listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    // Output to a pipe is buffered, and a script waiting for this line would otherwise not see it.
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Simulated time handed to the engine so far, in microseconds.
    uint64_t engineUs = 0;
    while (!stopRequested) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      const uint64_t target = static_cast<uint64_t>(elapsed);
      // Reading and clearing in one step makes one signal cause one quit.
      if (quitRequested.exchange(false)) engine.injectQuit();
      if (target > engineUs) {
        // Steps by what is missing up to the real time since the start, so long sleeps do not add
        // up. Passes at 1100 and 2300 microseconds give steps of 1100 and 1200.
        engine.stepMicros(target - engineUs);
        engineUs = target;
      }
      // Measured in engine time, so the engine has been stepped over the full duration before the
      // loop ends.
      if (duration && static_cast<double>(engineUs) / 1e6 >= *duration) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Called while the engine still exists, before either object is destroyed.
    server.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sim-standin: %s\n", e.what());
    return 1;
  }
  return 0;
}
