// The RealTraffic link: the line formats, the version reply, and the whole
// conversation over loopback with the rt-standin program.
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

#include "foundation/status.h"
#include "foundation/runstate.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "support/logcapture.h"
#include "support/process.h"
#include "support/testing.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

template <class Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    return testing::waitUntil(done, limit, std::chrono::milliseconds(10));
}

TEST(UserPositionTextTest, ExactFormat)
{
    UserAircraftData user;
    user.pitch = 0.0123;
    user.bank = -0.5;
    user.heading = 4.18879;
    user.altitude = 35000.0;
    user.groundVelocity = 12.5;
    user.latitude = 50.0;
    user.longitude = 4.76389;
    // Pitch and bank are scaled by 100000 (0.0123 gives 1230), altitude and ground speed by 1000.
    // Heading is passed on in radians, while latitude and longitude are turned from degrees into
    // radians: 50 degrees gives 0.872665.
    EXPECT_EQ(lf_userPositionText(user), "Qs121=1230;-50000;4.188790;35000000;12500;0.872665;0.083146\r\n");
    user.groundVelocity = 0.3;
    user.pitch = -0.000004;
    // The scaled pitch is -0.4, which must come out as a plain 0 without a minus sign.
    EXPECT_EQ(lf_userPositionText(user), "Qs121=0;-50000;4.188790;35000000;300;0.872665;0.083146\r\n");
    user.groundVelocity = 0.1 * 3; // 0.30000000000000004
    // The speed is not rounded to a whole number: the digits of the double are printed as they
    // are, while 0.3 gives a clean 300.
    EXPECT_EQ(lf_userPositionText(user),
              "Qs121=0;-50000;4.188790;35000000;300.00000000000006;0.872665;0.083146\r\n");
}

TEST(VersionReplyTest, LevelTable)
{
    archiveWeek = 27;
    struct Case {
        const char* reply;
        bool professional;
        const char* text;
    };
    // Level 2 or no level at all means professional; 1 and 3 both mean standard. A version that is
    // absent or empty shows as a question mark, and a line end after the JSON does no harm.
    const Case cases[] = {
        {R"({"version":"10.0.245","level":1})", false, "RT stnd edition: 10.0.245, archive: week 27"},
        {R"({"version":"10.0.245","level":2})", true, "RT prof edition: 10.0.245, archive: week 27"},
        {R"({"version":"10.0.245"})", true, "RT prof edition: 10.0.245, archive: week 27"},
        {R"({"level":2})", true, "RT prof edition: ?, archive: week 27"},
        {R"({"version":"","level":3})", false, "RT stnd edition: ?, archive: week 27"},
        {"{\"version\":\"9.1\",\"level\":2}\r\n", true, "RT prof edition: 9.1, archive: week 27"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Starts from the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        rtProfessional = !c.professional;
        lf_readRealTrafficVersion(c.reply);
        EXPECT_EQ(rtProfessional.load(), c.professional);
        EXPECT_EQ(mainWindow.realTrafficText.get(), c.text);
    }
    rtProfessional = true;
    lf_readRealTrafficVersion("");
    EXPECT_FALSE(rtProfessional.load()) << "no reply counts as the standard level";
    // An empty reply is accepted, but text that is no JSON raises, and so does a version given as
    // a number instead of a string.
    EXPECT_ANY_THROW(lf_readRealTrafficVersion("RealTraffic says hello"));
    EXPECT_ANY_THROW(lf_readRealTrafficVersion(R"({"version":10})"));
}

// --- loopback with rt-standin ------------------------------------------------------

std::string standinPath()
{
    return std::string(TWK_TOOLS_DIR) + "/rt-standin";
}

// The stand-in as a child process; stopped with SIGTERM when the test has
// not seen it end.
class StandIn {
public:
    explicit StandIn(std::vector<std::string> arguments) : process_(withProgram(std::move(arguments)))
    {
        process_.setStopSignal(SIGTERM);
    }
    bool running() const { return process_.started(); }
    // The exit status, or -1 when it has not ended in time.
    int waitExit(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return process_.wait(limit).value_or(-1);
    }

private:
    static std::vector<std::string> withProgram(std::vector<std::string> arguments)
    {
        // The program path goes in front because a child's first argument is the program itself.
        arguments.insert(arguments.begin(), standinPath());
        return arguments;
    }

    testing::Process process_;
};

using testing::countOf;
using testing::readFile;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testing::makeTempFolder("twk-rtlink");
        ASSERT_FALSE(dir.empty());
        log.open(dir / "Log.txt");
        // Individual tests shorten or stretch this wait, so it is set again here and in TearDown.
        versionReplyMilliseconds = 5000;
        mainWindow.rtLinkUp = false;
        rtLocal = true;
        rtConnected = false;
        // A test may end its wait by an exit request; left set, the flag would also end the waits
        // of the next test.
        exitInProgress = false;
        exitReason = ExitReason::NOT_YET_SET;
        archiveWeek = 12;
        // Port 0 lets the system choose a free one, so the real number can be asked for only after
        // this call. The clients are given that number.
        gf_listenForRealTraffic("0");
        port = gf_realTrafficListenPort();
        ASSERT_GT(port, 0);
        userAircraft = UserAircraftData{};
        userAircraft.latitude = 52.3013;
        userAircraft.longitude = 4.7572;
        userAircraft.heading = 240.0 * degToRad;
        userAircraft.altitude = -3.5;
    }
    void TearDown() override
    {
        // The link goes first, while the log it may write to is still open and the folder still
        // exists.
        gf_closeRealTrafficLink();
        log.close();
        versionReplyMilliseconds = 5000;
        exitInProgress = false;
        rtLocal = false;
        // With an error code, a folder that cannot be removed does not raise out of the teardown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // The level is handed on as text because it also selects faulty behaviour: tests pass "none",
    // "garbage", "noreply", "endless" and "trickle" as well as numbers.
    std::vector<std::string> arguments(const std::string& level)
    {
        return {"--port", std::to_string(port), "--level", level, "--log", (dir / "rt.log").string(),
                "--connect-timeout", "20", "--duration", "60"};
    }

    fs::path dir;
    int port = 0;
    testing::LogCapture log;
};

TEST_F(LinkTest, ListenerIsOnLoopbackOnly)
{
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    ASSERT_EQ(::getsockname(listenSocket.load(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST_F(LinkTest, WholeConversationWithTheStandIn)
{
    ASSERT_TRUE(fs::exists(standinPath())) << standinPath();
    // The readers, on ephemeral ports.
    gf_resetReaders();
    lateralRangeNm = 40.0;
    trafficReceiver.referencePoint = LatLon{52.308601, 4.76389};
    trafficReceiver.clearParkAirport();
    {
        // The reader threads share this queue, so it is touched under the mutex, and it is emptied
        // before they start so that the count below holds this test's records alone.
        std::lock_guard lock(trafficMutex);
        trafficQueue.clear();
        trafficAccepted = true;
    }
    std::thread weather(WeatherReader, 0);
    std::thread traffic(TrafficReader, 0);
    ASSERT_TRUE(waitFor([] { return qnhReceiver.boundPort() > 0 && trafficReceiver.boundPort() > 0; }));

    std::vector<std::string> args = arguments("2");
    for (const std::string& a :
         {std::string("--scenario"), std::string(TWK_SOURCE_DIR) + "/tools/rt-standin/scenarios/short.json",
          std::string("--speed"), std::string("10"), std::string("--traffic-port"),
          std::to_string(trafficReceiver.boundPort()), std::string("--weather-port"),
          std::to_string(qnhReceiver.boundPort()), std::string("--drop-after"), std::string("3"),
          std::string("--reconnect-after"), std::string("0.5")})
        args.push_back(a);
    StandIn standIn(args);
    ASSERT_TRUE(standIn.running());

    // The handshake.
    gf_connectRealTraffic();
    ASSERT_TRUE(rtConnected.load());
    EXPECT_TRUE(mainWindow.rtLinkUp.load());
    EXPECT_TRUE(rtProfessional.load());
    EXPECT_EQ(mainWindow.realTrafficText.get(), "RT prof edition: 10.0.245, archive: week 12");

    gf_sendUserPosition();
    gf_sendSimTime(1719223200);

    // Records from the played scenario: three airborne targets; the far one
    // and the faulty lines never arrive.
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(trafficMutex);
        return trafficQueue.size() >= 9;
    }));
    {
        std::lock_guard lock(trafficMutex);
        for (const TrafficRecord& r : trafficQueue) {
            EXPECT_TRUE(r.hexid == 4735001 || r.hexid == 4735002 || r.hexid == 4735003) << r.hexid;
            // 1.7e9 seconds lies in November 2023, so a timestamp kept as a small scenario time
            // would fail.
            EXPECT_GT(r.timestamp, 1.7e9) << "rebased to now";
        }
    }
    // 29.92 inHg times 33.8639 is about 1013.2 hPa, which is stored as 1013.
    EXPECT_TRUE(waitFor([] { return currentQnh.load() == 1013; })) << "2992 inHg x 100 after 1016 hPa";

    // The stand-in drops the link: a position send finds it lost...
    ASSERT_TRUE(waitFor([] {
        // The loss shows only when sending, and a send just after the drop may still succeed
        // because the system accepts the bytes, so sending is repeated. The flag is read after
        // each send, which ends the loop before a send that would wait for a new client.
        gf_sendUserPosition();
        return !rtConnected.load();
    }));
    EXPECT_FALSE(mainWindow.rtLinkUp.load());
    // ... and the next one waits until RealTraffic is back.
    gf_sendUserPosition();
    EXPECT_TRUE(rtConnected.load());
    EXPECT_TRUE(mainWindow.rtLinkUp.load());
    gf_sendUserPosition();

    ASSERT_TRUE(waitFor([&] { return countOf(readFile(dir / "rt.log"), "recv Qs121=") >= 2; }));
    gf_closeRealTrafficLink();
    EXPECT_EQ(standIn.waitExit(), 0) << "the stand-in ends at \"exit\"";

    const std::string log = readFile(dir / "rt.log");
    // There were two connections but one version request: coming back after a drop does not repeat
    // the handshake.
    EXPECT_EQ(countOf(log, "recv Qs999=version"), 1) << log;
    // These are the values from SetUp: 240 degrees is 4.188790 rad, -3.5 times 1000 is -3500, and
    // 52.3013 and 4.7572 degrees are 0.912830 and 0.083029 rad.
    EXPECT_NE(log.find("recv Qs121=0;0;4.188790;-3500;0;0.912830;0.083029"), std::string::npos) << log;
    // Time is given in seconds and sent in milliseconds, hence the three added zeros.
    EXPECT_NE(log.find("recv Qs123=1719223200000"), std::string::npos) << log;
    EXPECT_EQ(countOf(log, "connected to 127.0.0.1"), 2) << log;
    EXPECT_NE(log.find("dropping the link"), std::string::npos) << log;
    EXPECT_NE(log.find("recv exit"), std::string::npos) << log;

    // The stop has to come before the joins, which would otherwise wait for readers that keep
    // running.
    gf_stopReaders();
    weather.join();
    traffic.join();
    EXPECT_EQ(mainWindow.readerLamps.traffic.load(), lampStopped);
    gf_setTrafficAccepted(false);
    gf_resetReaders();
}

TEST_F(LinkTest, SplitReplyWithLineEndStillParses)
{
    std::vector<std::string> args = arguments("1");
    args.push_back("--split-reply");
    StandIn standIn(args);
    // Set against the expected result, since level 1 must turn it off.
    rtProfessional = true;
    gf_connectRealTraffic();
    EXPECT_TRUE(rtConnected.load());
    EXPECT_FALSE(rtProfessional.load());
    EXPECT_EQ(mainWindow.realTrafficText.get(), "RT stnd edition: 10.0.245, archive: week 12");
}

TEST_F(LinkTest, ReplyWithoutLevelIsProfessional)
{
    StandIn standIn(arguments("none"));
    rtProfessional = false;
    gf_connectRealTraffic();
    EXPECT_TRUE(rtProfessional.load());
}

TEST_F(LinkTest, GarbageReplyRaises)
{
    StandIn standIn(arguments("garbage"));
    EXPECT_ANY_THROW(gf_connectRealTraffic());
}

TEST_F(LinkTest, UnansweredRequestEndsAtAnExitRequest)
{
    versionReplyMilliseconds = 600000; // only the exit can end the wait
    StandIn standIn(arguments("noreply"));
    std::thread exiter([] {
        // The exit is requested once the client is connected, so that it ends the wait for the
        // reply and not the wait for a client.
        waitFor([] { return rtConnected.load(); });
        exitInProgress = true;
    });
    rtProfessional = true;
    gf_connectRealTraffic();
    exiter.join();
    EXPECT_FALSE(rtProfessional.load()) << "no version received";
    EXPECT_FALSE(mainWindow.rtLinkUp.load());
    const std::string logged = log.take();
    // An exit during the wait is neither a connection nor a missing version, so neither message
    // may be logged.
    EXPECT_EQ(logged.find("RealTraffic connected"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("No RealTraffic version received?"), std::string::npos) << logged;
}

TEST_F(LinkTest, UnansweredRequestCountsAsTheStandardLevelAfterItsTime)
{
    versionReplyMilliseconds = 300;
    StandIn standIn(arguments("noreply"));
    rtProfessional = true;
    gf_connectRealTraffic();
    EXPECT_FALSE(rtProfessional.load());
    // Running out of time, unlike an exit, keeps the link: the silent client counts as connected
    // at the standard level.
    EXPECT_TRUE(rtConnected.load());
    EXPECT_TRUE(mainWindow.rtLinkUp.load());
    const std::string logged = log.take();
    EXPECT_NE(logged.find("No RealTraffic version received?"), std::string::npos) << logged;
    EXPECT_NE(logged.find("RealTraffic connected"), std::string::npos) << logged;
}

// Ends the wait of a test by an exit request should the code under test
// never end it by itself; `fired` then tells that it had to.
class ExitWatchdog {
public:
    explicit ExitWatchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              // The wait returns false only when the time has run out and finish() has not been
              // called.
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  fired = true;
                  exitInProgress = true;
              }
          })
    {
    }
    ~ExitWatchdog() { finish(); }
    // May be called twice, by the test and then by the destructor: the second call finds nothing
    // to join. After it returns, the thread has ended and `fired` no longer changes.
    void finish()
    {
        {
            // Set under the mutex so that the change cannot fall between the thread's check and
            // its sleep, where the notification would be lost.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    std::atomic<bool> fired{false};

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Has to stay the last member: members are built in order of declaration, and the thread uses
    // the others as soon as it starts.
    std::thread thread_;
};

TEST_F(LinkTest, EndlessReplyIsCutOffAtItsSizeAndReadsAsNoJson)
{
    versionReplyMilliseconds = 600000; // only the size can end the reading
    StandIn standIn(arguments("endless"));
    ASSERT_TRUE(waitForClient());
    // The request is sent by hand, because gf_connectRealTraffic would not hand out the raw reply
    // that is measured here.
    ASSERT_TRUE(sendDataPacket("Qs999=version\r\n"));
    ExitWatchdog watchdog(std::chrono::seconds(30));
    const std::string reply = lf_receiveVersionReply();
    watchdog.finish();
    EXPECT_FALSE(watchdog.fired.load()) << "the reading did not end by itself";
    EXPECT_GE(reply.size(), 4096u);
    // Reading goes on until at least 4096 bytes are there, and the last piece may overshoot; the
    // test allows 8192 more, 12288 in all.
    EXPECT_LE(reply.size(), 4096u + 8192u);
    EXPECT_EQ(reply.rfind("{\"version\":\"xxx", 0), 0u) << reply.substr(0, 40);
    EXPECT_ANY_THROW(lf_readRealTrafficVersion(reply));
}

TEST_F(LinkTest, TricklingReplyEndsAtItsTimeAsAReplyThatIsNoJson)
{
    // The limit has to cover the whole reply. If each arriving piece started it anew, the trickle
    // would keep the reading alive until the watchdog steps in.
    versionReplyMilliseconds = 300;
    StandIn standIn(arguments("trickle"));
    ExitWatchdog watchdog(std::chrono::seconds(30));
    // A part of a reply is parsed and raises, whereas no reply at all would count as the standard
    // level.
    EXPECT_ANY_THROW(gf_connectRealTraffic());
    watchdog.finish();
    EXPECT_FALSE(watchdog.fired.load()) << "the reading did not end by itself";
    EXPECT_FALSE(mainWindow.rtLinkUp.load());
    EXPECT_EQ(log.take().find("RealTraffic connected"), std::string::npos);
}

TEST_F(LinkTest, PositionSendWaitsUntilTheLinkIsClosed)
{
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        gf_sendUserPosition(); // not connected: waits for a client
        returned = true;
    });
    // Gives the sender time to reach its wait; a send that returned without a client would show in
    // the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned.load());
    // The close must come before the join, since it is what releases the waiting sender.
    gf_closeRealTrafficLink();
    sender.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(listenSocket.load(), INVALID_SOCKET);
}

TEST_F(LinkTest, SimTimeOnlyAboveZeroAndExitBeforeTheClose)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A link that is never closed then ends the reading below after 60 seconds instead of blocking
    // the test for good.
    timeval limit{60, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system completes the connection for a listening socket, so this returns before
    // waitForClient has accepted it.
    ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(waitForClient());
    gf_sendSimTime(0);
    gf_sendSimTime(-5);
    gf_sendSimTime(1719223200);
    gf_closeRealTrafficLink();
    EXPECT_FALSE(rtConnected.load());
    std::string received;
    char bytes[256];
    // Reads until the other side closes, which gives 0; a timeout gives -1 and ends the loop too.
    for (ssize_t n; (n = ::recv(s, bytes, sizeof(bytes), 0)) > 0;)
        received.append(bytes, static_cast<std::size_t>(n));
    ::close(s);
    // The times 0 and -5 leave no trace, and "exit" comes last.
    EXPECT_EQ(received, "Qs123=1719223200000\r\nexit\r\n") << "then the link closed";
}

class SimTimeTest : public LinkTest {};

// A client sits at the socket: while the link is not up no time goes to it,
// and with the link up no time goes without one above zero. All it reads
// before the link closes is the closing "exit".
TEST_F(SimTimeTest, NothingWithoutALinkOrATime)
{
    gf_sendSimTime(1719223200); // no client, no link: nothing to send to
    const int s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    timeval limit{60, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(waitForClient());
    // The socket stays open and just the flag is cleared, so a time sent on the strength of the
    // socket alone would reach the client.
    rtConnected = false; // the link counts as down
    gf_sendSimTime(1719223200);
    // Set again so that the times 0 and -1 are refused for their value and not for a missing link.
    rtConnected = true;
    gf_sendSimTime(0);
    gf_sendSimTime(-1);
    gf_closeRealTrafficLink();
    std::string received;
    char bytes[256];
    for (ssize_t n; (n = ::recv(s, bytes, sizeof(bytes), 0)) > 0;)
        received.append(bytes, static_cast<std::size_t>(n));
    ::close(s);
    EXPECT_EQ(received, "exit\r\n");
}

TEST_F(LinkTest, SendToAVanishedClientDoesNotRaiseSigpipe)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(waitForClient());
    ::close(s);
    // Without MSG_NOSIGNAL the second or third send would kill the process.
    bool lost = false;
    // The first sends may still be accepted by the system before the reset arrives, so up to 50
    // are tried, 5 ms apart, about a quarter of a second in all.
    for (int i = 0; i < 50 && !lost; ++i) {
        lost = !sendDataPacket("Qs121=0;0;0;0;0;0;0\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(rtConnected.load());
    // The failed send itself clears both the flag and the socket, without a separate close.
    EXPECT_EQ(clientSocket.load(), INVALID_SOCKET);
}

} // namespace
} // namespace twk
