// rt-standin: plays the part of RealTraffic on this PC.
//
// It connects to the program's TCP port (as RealTraffic connects to a PSX
// server), answers the version request with a chosen level, logs every line
// it receives, and plays a scenario of timed traffic lines and weather
// datagrams over UDP, with the traffic timestamps rebased to now.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The defaults in this text are typed by hand. The ones in force are the initialisers in Options,
// so a changed default has to be changed in both places.
constexpr const char* usageText = R"(usage: rt-standin [options]

Plays the part of RealTraffic on this PC: connects to the program's TCP port,
answers its version request, logs every line it receives and plays a scenario
of traffic lines and weather datagrams over UDP.

  --scenario FILE        scenario to play (JSON: {"events": [{"t", "udp", "text"}]})
  --level L              reply to "Qs999=version": 1 (standard), 2 (professional),
                         none (reply without a level), noreply (no reply at all),
                         garbage (a reply that is no JSON), endless (an object
                         that never closes, 512 bytes every 20 ms), trickle (one
                         that never closes, one byte every 100 ms); default 2
  --log FILE             log of what was received and done (default: standard error)
  --host ADDRESS         address of the program (default 127.0.0.1)
  --port N               the program's TCP port (default 10747)
  --traffic-port N       UDP port of the traffic lines (default 49005)
  --weather-port N       UDP port of the weather datagrams (default 49004)
  --loop                 play the scenario again and again (timestamps rebased each time)
  --speed X              play X times faster than the scenario's clock (default 1)
  --no-tcp               do not connect; play the scenario at once
  --connect-timeout S    give up connecting after S seconds (default 0: never)
  --split-reply          send the version reply in two pieces, then a line end
  --version TEXT         the version in the reply (default 10.0.245)
  --drop-after S         close the TCP link S seconds after the first connection ...
  --reconnect-after S    ... and connect again S seconds later (default 1)
  --duration S           end after S seconds (default 0: run until "exit" is received)
  --verbose              log every datagram sent
  --played FILE          write every traffic line sent as {"t": epoch seconds, "line": "..."}
  --help                 this text
)";

// Filled once by parseArguments and then kept as a const copy in main. The player and watchdog
// threads hold references to that copy, which works without a lock because nothing writes to it
// after they start.
struct Options {
    std::string scenario;
    std::string level = "2";
    std::string logPath;
    std::string host = "127.0.0.1";
    int port = 10747;
    int trafficPort = 49005;
    int weatherPort = 49004;
    bool loop = false;
    double speed = 1.0;
    bool noTcp = false;
    double connectTimeout = 0.0;
    bool splitReply = false;
    std::string version = "10.0.245";
    // A negative value means the link is not dropped on purpose. 0 is a real setting: it drops the
    // link on the first pass of the loop in runLink.
    double dropAfter = -1.0;
    double reconnectAfter = 1.0;
    double duration = 0.0;
    bool verbose = false;
    std::string playedPath;
};

// t is in seconds on the scenario's own clock, before --speed is applied. The weather flag picks
// the UDP port and also decides whether the text gets its timestamp rebased.
struct Event {
    double t = 0.0;
    bool weather = false;
    std::string text;
};

// The shared shutdown flag. A signal, the watchdog, a received "exit" and the end of main set it.
// The waiting loops are not woken by it but poll it, in steps of 50 ms at most.
std::atomic<bool> stopAll{false};
// Goes true once and stays true, so a program that reconnects and asks for the version again does
// not start a second player. Assigning to a std::thread that is still joinable would terminate the
// process.
std::atomic<bool> playStarted{false};
// Zero point of the times in the log. It uses the steady clock, so setting the system time during
// a run does not bend them.
const Clock::time_point startTime = Clock::now();

// Guards the log output, which the main, player and watchdog threads share. playedFile needs no
// lock: main opens it before the player starts, and after that the player alone writes to it.
std::mutex logMutex;
std::ofstream logFile;
// One JSON object a line per traffic line sent, for the fidelity report.
std::ofstream playedFile;

void logLine(const std::string& text)
{
    // Taken before the lock, so when two threads log at the same moment the later line in the file
    // can carry the slightly earlier time.
    const double elapsed = std::chrono::duration<double>(Clock::now() - startTime).count();
    std::lock_guard lock(logMutex);
    // Nine characters wide with three decimals, so the columns line up: 1.5 s after the start
    // gives "    1.500".
    const std::string line = fmt::format("{:9.3f} {}\n", elapsed, text);
    if (logFile.is_open()) {
        logFile << line;
        // Flushed line by line so that the log can be followed while the program runs and keeps
        // its last lines if the process is killed.
        logFile.flush();
    } else {
        std::cerr << line;
    }
}

// Does nothing but set the atomic flag, because logging, locking or closing sockets is not allowed
// in a signal handler. The polling loops do the actual stopping.
void onSignal(int)
{
    stopAll = true;
}

// Sleeps up to the given time, in short steps, while nothing asks to stop.
void sleepFor(double seconds)
{
    // A zero or negative time gives a deadline that has already passed, and the loop is skipped.
    // If the deadline passes between the test and the sleep, sleep_for gets a negative time and
    // returns at once.
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopAll.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
}

// Succeeds when the whole text is one number: "12.5" passes, "12.5s" and an empty text fail. The
// value is overwritten on failure too, so callers must look at the result first.
bool parseDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    // strtod reports an overflow through errno but does not clear it, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// An empty result means the help text was printed and main should end with 0. Bad arguments are
// thrown as exceptions, which main turns into exit code 2.
std::optional<Options> parseArguments(int argc, char** argv)
{
    Options options;
    // Takes the loop index by reference and moves it onto the value, so the loop below does not
    // read that value as the next option.
    auto need = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            throw std::runtime_error(fmt::format("{} needs a value", argv[i]));
        return argv[++i];
    };
    auto number = [&](int& i) -> double {
        // Copied before need moves the index; otherwise the error would name the bad value instead
        // of the option.
        const std::string name = argv[i];
        double value = 0.0;
        if (!parseDouble(need(i), value))
            throw std::runtime_error(fmt::format("{} needs a number", name));
        return value;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << usageText;
            return std::nullopt;
        } else if (a == "--scenario") {
            options.scenario = need(i);
        } else if (a == "--level") {
            options.level = need(i);
            // A misspelt level is refused here because versionReply answers a level it does not
            // know with its garbage text.
            if (options.level != "1" && options.level != "2" && options.level != "none"
                && options.level != "noreply" && options.level != "garbage" && options.level != "endless"
                && options.level != "trickle")
                throw std::runtime_error("--level takes 1, 2, none, noreply, garbage, endless or trickle");
        } else if (a == "--log") {
            options.logPath = need(i);
        } else if (a == "--host") {
            options.host = need(i);
        } else if (a == "--port") {
            // Read as a decimal number and cut to a whole one, so 49005.7 means 49005. The two UDP
            // ports are handled alike.
            options.port = static_cast<int>(number(i));
        } else if (a == "--traffic-port") {
            options.trafficPort = static_cast<int>(number(i));
        } else if (a == "--weather-port") {
            options.weatherPort = static_cast<int>(number(i));
        } else if (a == "--loop") {
            options.loop = true;
        } else if (a == "--speed") {
            options.speed = number(i);
            // playScenario divides the event times by this. Zero has no meaning there, and a
            // negative speed would place events before the start of the pass.
            if (options.speed <= 0.0)
                throw std::runtime_error("--speed must be above 0");
        } else if (a == "--no-tcp") {
            options.noTcp = true;
        } else if (a == "--connect-timeout") {
            options.connectTimeout = number(i);
        } else if (a == "--split-reply") {
            options.splitReply = true;
        } else if (a == "--version") {
            options.version = need(i);
        } else if (a == "--drop-after") {
            options.dropAfter = number(i);
        } else if (a == "--reconnect-after") {
            options.reconnectAfter = number(i);
        } else if (a == "--duration") {
            options.duration = number(i);
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--played") {
            options.playedPath = need(i);
        } else {
            throw std::runtime_error(fmt::format("unknown argument {} (see --help)", a));
        }
    }
    return options;
}

// Throws on an unreadable file, malformed JSON, a missing key or a value of the wrong type. main
// calls it before it starts a thread or opens a socket, so a bad scenario ends the run with
// nothing to clean up.
std::vector<Event> loadScenario(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(fmt::format("cannot read the scenario {}", path));
    const nlohmann::json scenario = nlohmann::json::parse(in);
    std::vector<Event> events;
    for (const auto& e : scenario.at("events")) {
        Event event;
        event.t = e.at("t").get<double>();
        const std::string kind = e.at("udp").get<std::string>();
        // The kind is kept as a single flag, so without this test a misspelt "weather" would
        // quietly go to the traffic port.
        if (kind != "traffic" && kind != "weather")
            throw std::runtime_error(fmt::format("event kind {} is neither traffic nor weather", kind));
        event.weather = kind == "weather";
        event.text = e.at("text").get<std::string>();
        events.push_back(std::move(event));
    }
    // playScenario waits for the events in list order, so they must be sorted by time. The stable
    // sort keeps the file's order for equal times: 5, 2, 5 becomes 2, then the first 5, then the
    // second.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
    return events;
}

// Field 14 of a traffic line holds the report's time in seconds after the
// scenario's start; it becomes base + that.
std::string rebaseTimestamp(const std::string& line, double base)
{
    // Skips 14 commas, which leaves start on field 14 counted from zero, the fifteenth value. A
    // line with fewer commas is returned unchanged.
    std::size_t start = 0;
    for (int field = 0; field < 14; ++field) {
        start = line.find(',', start);
        if (start == std::string::npos)
            return line;
        ++start;
    }
    // No further comma means that the timestamp is the last field; then there is no tail to put
    // back.
    const std::size_t end = line.find(',', start);
    const std::string field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    double offset = 0.0;
    if (!parseDouble(field, offset))
        return line; // a deliberately faulty timestamp stays as it is
    // The text before and after the field is kept as it was. With a base of 1700000000 an offset
    // of 12.5 becomes 1700000012.50.
    return line.substr(0, start) + fmt::format("{:.2f}", base + offset)
        + (end == std::string::npos ? std::string() : line.substr(end));
}

// Accepts a dotted IPv4 address and does no name lookup, so "localhost" throws.
sockaddr_in makeAddress(const std::string& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error(fmt::format("{} is no IPv4 address", host));
    return address;
}

// Runs on the player thread in both modes. It holds references to the caller's options and events,
// so main has to join the thread before these go out of scope.
void playScenario(const Options& options, const std::vector<Event>& events)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) {
        logLine(fmt::format("cannot create the UDP socket: {}", std::strerror(errno)));
        return;
    }
    const sockaddr_in traffic = makeAddress(options.host, options.trafficPort);
    const sockaddr_in weather = makeAddress(options.host, options.weatherPort);
    do {
        // The base comes from the system clock because the timestamps are epoch seconds, while the
        // pacing uses the steady clock. Both are read anew for each pass, so a looped scenario
        // does not repeat old times.
        const double base = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        const auto passStart = Clock::now();
        int trafficSent = 0;
        int weatherSent = 0;
        logLine(fmt::format("playing {} events", events.size()));
        for (const Event& event : events) {
            // Counted from the start of the pass and not from the previous event, so small delays
            // do not add up. An event at t 30 with --speed 2 is due 15 s into the pass.
            const auto due = passStart
                + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(event.t / options.speed));
            while (!stopAll.load() && Clock::now() < due)
                std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(20)));
            // The wait above also ends on a stop request. Without this test the pending event
            // would then go out before its time.
            if (stopAll.load())
                break;
            const std::string text = event.weather ? event.text : rebaseTimestamp(event.text, base);
            const sockaddr_in& to = event.weather ? weather : traffic;
            // A failed send is logged and the pass goes on with the next event.
            if (::sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0)
                logLine(fmt::format("sendto failed: {}", std::strerror(errno)));
            else if (options.verbose)
                logLine(fmt::format("sent {} {}", event.weather ? "weather" : "traffic", text));
            if (!event.weather && playedFile.is_open()) {
                // The moment the line went out, not the moment it was due. It is on the same epoch
                // clock as the timestamp inside the line, so the two can be compared.
                const double now =
                    std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                // The indent of -1 keeps the object on one line. By default dump throws on text
                // that is not valid UTF-8; the replace handler writes a replacement character
                // instead.
                playedFile << nlohmann::json{{"t", now}, {"line", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
                playedFile.flush();
            }
            (event.weather ? weatherSent : trafficSent) += 1;
        }
        logLine(fmt::format("played {} traffic lines and {} weather datagrams", trafficSent, weatherSent));
    } while (options.loop && !stopAll.load());
    ::close(s);
}

// Builds the replies that are complete texts; runLink deals with noreply, endless and trickle
// itself. The doubled braces are fmt's way to write one brace, so level 2 gives
// {"version":"10.0.245","level":2}, with the level as a number.
std::string versionReply(const Options& options)
{
    if (options.level == "1" || options.level == "2")
        return fmt::format(R"({{"version":"{}","level":{}}})", options.version, options.level);
    if (options.level == "none")
        return fmt::format(R"({{"version":"{}"}})", options.version);
    return "RealTraffic says hello";
}

// send may take just part of the text, so the loop goes on from the first byte not yet sent. An
// empty text counts as success.
bool sendAll(int s, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // With this flag a link closed at the other end gives an error return instead of a
        // SIGPIPE.
        const ssize_t n = ::send(s, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            // A signal came before a byte was taken, so the same remainder is simply tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Hands an open socket to the caller, who must close it. The result is -1 when a stop was asked
// for, the time ran out or no socket could be created.
int connectWithRetries(const Options& options, double timeoutSeconds)
{
    const sockaddr_in address = makeAddress(options.host, options.port);
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    while (!stopAll.load()) {
        // A new socket for every attempt, because the state of a socket after a failed connect is
        // not defined portably.
        const int s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s < 0)
            return -1;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            // Without this the system may hold back small writes to join them, which would blur
            // the two halves of a split reply and the single bytes of the trickle.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            return s;
        }
        ::close(s);
        // Tested after a failed attempt, so even a tiny limit gets one try. With 0.5 s and
        // attempts that fail at once, the tries come at about 0, 0.2, 0.4 and 0.6 s.
        if (timeoutSeconds > 0.0 && Clock::now() >= until)
            return -1;
        sleepFor(0.2);
    }
    return -1;
}

// The link to the program: returns when "exit" was received, the connect
// attempts gave up or a stop was asked for.
void runLink(const Options& options, const std::vector<Event>& events, std::thread& player)
{
    // These two flags limit the deliberate drop to the first connection and tell it apart from a
    // close by the program, since the pause before the next attempt differs.
    bool firstConnection = true;
    bool dropped = false;
    while (!stopAll.load()) {
        // The time limit starts anew for each connection; it does not cover the whole run.
        const int s = connectWithRetries(options, options.connectTimeout);
        if (s < 0) {
            if (!stopAll.load())
                logLine(fmt::format("no program to connect to at {}:{}", options.host, options.port));
            return;
        }
        logLine(fmt::format("connected to {}:{}", options.host, options.port));
        const auto connectedAt = Clock::now();
        // Bytes of a line whose end has not arrived yet. It is new for each connection, so half a
        // line from a lost link is not joined to the first line of the next.
        std::string pending;
        bool linkOpen = true;
        // An unfinished reply that goes on: its next chunk and when it is due.
        std::optional<Clock::time_point> nextChunk;
        const bool trickle = options.level == "trickle";
        const auto chunkPace = std::chrono::milliseconds(trickle ? 100 : 20);
        // One byte every 100 ms is 10 bytes a second for trickle; 512 bytes every 20 ms is 25600 a
        // second for endless.
        const std::string chunk(trickle ? 1 : 512, 'x');
        while (linkOpen && !stopAll.load()) {
            // Sends at most one chunk a pass. The next due time is counted from the last due time
            // and not from now, so a late pass is made up for by the following ones.
            if (nextChunk && Clock::now() >= *nextChunk) {
                if (!sendAll(s, chunk)) {
                    logLine("link closed by the program");
                    linkOpen = false;
                    break;
                }
                *nextChunk += chunkPace;
            }
            if (firstConnection && !dropped && options.dropAfter >= 0.0
                && std::chrono::duration<double>(Clock::now() - connectedAt).count() >= options.dropAfter) {
                logLine("dropping the link");
                dropped = true;
                break;
            }
            // An upper bound even on a silent link, so that a stop request and the time for the
            // drop are noticed within about 50 ms.
            int waitMs = 50;
            // Wakes in time for the next chunk. An overdue chunk gives a negative wait, which must
            // be raised to 0 because poll takes a negative timeout as "wait for ever".
            if (nextChunk)
                waitMs = static_cast<int>(std::clamp<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(*nextChunk - Clock::now()).count(), 0, 50));
            pollfd waiting{s, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, waitMs);
            // Covers the timeout and also a poll broken off by a signal; the loop condition then
            // sees the stop flag.
            if (ready <= 0)
                continue;
            char bytes[4096];
            const ssize_t n = ::recv(s, bytes, sizeof(bytes), 0);
            // 0 is an orderly close and a negative result an error. Both end this link and lead to
            // a new attempt.
            if (n <= 0) {
                logLine("link closed by the program");
                linkOpen = false;
                break;
            }
            pending.append(bytes, static_cast<std::size_t>(n));
            std::size_t end = 0;
            // One read can bring several lines or part of one. From "Qs999=version\r\nex" the loop
            // handles the request and leaves "ex" in pending for the next read.
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // The comparisons below are exact, so the carriage return has to go for both kinds
                // of line end to match.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                logLine("recv " + line);
                if (line == "Qs999=version") {
                    if (options.level == "noreply") {
                        logLine("version request left unanswered");
                    } else if (options.level == "endless" || options.level == "trickle") {
                        // Opens an object and a string inside it without closing either. The
                        // chunks of x sent later just make that string longer.
                        sendAll(s, "{\"version\":\"");
                        nextChunk = Clock::now() + chunkPace;
                        logLine("replying with an object that never ends");
                    } else {
                        const std::string reply = versionReply(options);
                        if (options.splitReply) {
                            // The default reply has 32 characters, so the first piece is 16 long
                            // and breaks off inside the version text, after {"version":"10.0.
                            const std::size_t half = reply.size() / 2;
                            sendAll(s, reply.substr(0, half));
                            // The pause makes it likely that the program reads the halves
                            // separately. Lines that arrive meanwhile wait in the socket.
                            sleepFor(0.3);
                            sendAll(s, reply.substr(half) + "\r\n");
                        } else {
                            sendAll(s, reply);
                        }
                        logLine("replied " + reply);
                    }
                    // The request starts the scenario, not the reply, so noreply plays it too.
                    // exchange returns the old value, which lets the first request alone through.
                    // With no events, player stays empty.
                    if (!playStarted.exchange(true) && !events.empty())
                        player = std::thread(playScenario, std::cref(options), std::cref(events));
                } else if (line == "exit") {
                    logLine("exit received");
                    ::close(s);
                    // Tells main that this is a normal end, giving exit code 0 and not 3, and
                    // stops the player. The socket is closed just above because this return skips
                    // the close after the loop.
                    stopAll = true;
                    return;
                }
            }
        }
        ::close(s);
        firstConnection = false;
        if (dropped && !stopAll.load()) {
            sleepFor(options.reconnectAfter);
            dropped = false;
            firstConnection = false;
        } else if (!linkOpen) {
            // Keeps the loop from spinning when a program accepts the connection and closes it
            // straight away.
            sleepFor(0.5);
        }
    }
}

} // namespace

// Exit codes: 0 for a normal end or --help, 2 for bad arguments, an unwritable file or a bad
// scenario, 3 when connecting was given up.
int main(int argc, char** argv)
{
    std::optional<Options> parsed;
    try {
        parsed = parseArguments(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "rt-standin: " << error.what() << '\n';
        return 2;
    }
    if (!parsed)
        return 0;
    const Options options = *parsed;
    if (!options.logPath.empty()) {
        logFile.open(options.logPath, std::ios::out | std::ios::trunc);
        if (!logFile) {
            std::cerr << "rt-standin: cannot write " << options.logPath << '\n';
            return 2;
        }
    }
    if (!options.playedPath.empty()) {
        playedFile.open(options.playedPath, std::ios::out | std::ios::trunc);
        if (!playedFile) {
            std::cerr << "rt-standin: cannot write " << options.playedPath << '\n';
            return 2;
        }
    }
    // The empty braces clear the flags, so SA_RESTART is not set and a signal can break off a
    // blocking call instead of letting it resume.
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Event> events;
    try {
        if (!options.scenario.empty())
            events = loadScenario(options.scenario);
    } catch (const std::exception& error) {
        logLine(fmt::format("scenario error: {}", error.what()));
        std::cerr << "rt-standin: " << error.what() << '\n';
        return 2;
    }
    logLine(fmt::format("rt-standin level {}, scenario {} ({} events)", options.level,
                        options.scenario.empty() ? "none" : options.scenario, events.size()));

    std::thread watchdog;
    // sleepFor returns early when something else stops the run. exchange then finds the flag
    // already set, and the message is left out.
    if (options.duration > 0.0) {
        watchdog = std::thread([&options] {
            sleepFor(options.duration);
            if (!stopAll.exchange(true))
                logLine("duration over");
        });
    }

    std::thread player;
    int result = 0;
    if (options.noTcp) {
        playStarted = true;
        player = std::thread(playScenario, std::cref(options), std::cref(events));
        // Waiting for the player still reacts to Ctrl+C, because playScenario polls the stop flag
        // itself.
        if (!options.loop && options.duration <= 0.0) {
            player.join(); // one pass, then done
        } else {
            // With --duration and no --loop, a shorter scenario ends first and the process then
            // stays quiet until the watchdog stops it.
            while (!stopAll.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else {
        runLink(options, events, player);
        // Has to be read before the flag is set below, since an unset flag here is the sign that
        // the connect attempts gave up.
        if (!stopAll.load())
            result = 3; // gave up connecting
    }
    // Set before the joins so that a looping player and a sleeping watchdog come to an end soon.
    // Both must be joined, because destroying a joinable std::thread terminates the process.
    stopAll = true;
    if (player.joinable())
        player.join();
    if (watchdog.joinable())
        watchdog.join();
    logLine("rt-standin ends");
    return result;
}
