// The weather receiver's QNH rules, the reader lamps and the UDP receive
// loop over loopback (ephemeral ports).
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

#include "foundation/status.h"
#include "foundation/exceptions.h"
#include "foundation/messageline.h"
#include "foundation/runstate.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/logcapture.h"
#include "support/testing.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

// Runs the weather receiver without a socket or thread. Two values matter: lastQnh, the receiver's
// memory of the last report, and currentQnh, the value the program works with; the tests set them
// apart to see which one a rule looks at.
class QnhTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        receiver.lastQnh = 1013;
        currentQnh = 1013;
    }
    // Returns the value the program works with after the datagram, which is the old one if the
    // report was ignored.
    int feed(const std::string& text)
    {
        storage = text;
        receiver.datagram = storage;
        receiver.onData();
        return currentQnh.load();
    }
    QnhReceiver receiver;
    std::string storage;
};

TEST_F(QnhTest, Table)
{
    struct Case {
        const char* datagram;
        int before;
        int expected;
    };
    // Starting from 1000 separates the two kinds of bad input: a value that is present but is no
    // number falls back to 1013, while a missing, null, empty or strange one leaves 1000 alone.
    // The first row converts as 2992 x 0.3387 = 1013.4, rounded to 1013.
    const Case cases[] = {
        {R"({"QNH": 2992})", 1000, 1013},          // inches of mercury x 100
        {R"({"QNH": "1009"})", 1000, 1009},        // numeric text
        {R"({"QNH": " 1009 hPa"})", 1000, 1009},   // leading blanks, trailing text
        {R"({"QNH": 1013.6})", 1000, 1014},        // rounded
        {R"({"QNH": 1008})", 1000, 1008},
        {R"({"QNH": 920})", 1000, 1000},           // strange: ignored
        {R"({"QNH": 1081})", 1000, 1000},          // 1081 x 0.3387 = 366: strange
        {R"({"QNH": true})", 1000, 1013},          // no number: 1013
        {R"({"QNH": "high"})", 1000, 1013},        // invalid text: 1013
        {R"({"QNH": "99999999999"})", 1000, 1013}, // out of range: 1013
        {R"({"QNH": null})", 1000, 1000},          // no QNH
        {R"({"QNH": ""})", 1000, 1000},
        {R"({"ICAO": "EHAM"})", 1000, 1000},
        {"not json", 1000, 1000},                  // logged, nothing changes
        {"[1013]", 1000, 1000},                    // no object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagram);
        // Both values are reset for each row, since an accepted report of the row before would
        // otherwise carry over.
        receiver.lastQnh = c.before;
        currentQnh = c.before;
        EXPECT_EQ(feed(c.datagram), c.expected);
    }
}

TEST_F(QnhTest, NumbersBeyondAnyPressureAreRefusedAsRead)
{
    const fs::path folder = testing::makeTempFolder("twk-qnh");
    // Without a folder the log would land in the working directory, and the removal at the end
    // would get an empty path.
    ASSERT_FALSE(folder.empty());
    testing::LogCapture log;
    log.open(folder / "Log.txt");
    struct Case {
        const char* datagram;
        const char* logged; // the value in "? Strange QNH {} found in {}"
    };
    // The first four cannot be held in a 32-bit or 64-bit integer, so they must be refused and
    // logged before any rounding to one; 920.4 takes the ordinary path and is logged as 920.
    const Case cases[] = {
        {R"({"QNH": 1e300})", "1e+300"},  // beyond single precision
        {R"({"QNH": -1e300})", "-1e+300"},
        {R"({"QNH": 3e38})", "3e+38"},    // a float, but no long integer
        {R"({"QNH": 1e19})", "1e+19"},
        {R"({"QNH": 920.4})", "920"},     // an ordinary strange value stays rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagram);
        receiver.lastQnh = 1000;
        currentQnh = 1000;
        EXPECT_EQ(feed(c.datagram), 1000);
        // The comparison is exact, so each row must log one line and nothing else, with the
        // datagram quoted unchanged.
        EXPECT_EQ(log.take(), fmt::format("? Strange QNH {} found in {}\n", c.logged, c.datagram));
    }
    // Closed before the folder is removed, as Windows refuses to delete a file that is held open.
    log.close();
    fs::remove_all(folder);
}

TEST_F(QnhTest, ShownValueAndIdleLampFollowAChange)
{
    // Set to idle first, so that the receiving lamp below can be credited to this datagram.
    mainWindow.readerLamps.weather = lampIdle;
    feed(R"({"QNH": 1020})");
    EXPECT_EQ(mainWindow.qnhShown.load(), 1020);
    EXPECT_EQ(mainWindow.readerLamps.weather.load(), lampReceiving);
}

TEST_F(QnhTest, ValueOf1013IsTakenEvenWhenItIsTheLastOne)
{
    // After a reset of the readers the last value is 1013 again, while the
    // program still works with the value before: a reported 1013 reaches it.
    receiver.lastQnh = 1013;
    currentQnh = 1020;
    mainWindow.qnhShown = 1020;
    mainWindow.readerLamps.weather = lampIdle;
    EXPECT_EQ(feed(R"({"QNH": 1013})"), 1013);
    EXPECT_EQ(mainWindow.qnhShown.load(), 1013);
    EXPECT_EQ(mainWindow.readerLamps.weather.load(), lampReceiving);

    // Any other value that repeats the last one changes nothing.
    receiver.lastQnh = 1020;
    currentQnh = 1005;
    mainWindow.readerLamps.weather = lampIdle;
    EXPECT_EQ(feed(R"({"QNH": 1020})"), 1005);
    EXPECT_EQ(mainWindow.readerLamps.weather.load(), lampIdle);
}

TEST(ReaderLampsTest, IdleAfterATickWithoutDatagrams)
{
    // The lamps follow the datagram counters only while the link is up, as the last part of this
    // test shows.
    mainWindow.rtLinkUp = true;
    gf_resetReaders();
    // Makes the counter equal to the one of the last tick, which is how a tick sees that nothing
    // has arrived.
    trafficReceiver.countAtLastTick = trafficReceiver.datagramCount.load();
    mainWindow.readerLamps.traffic = lampReceiving;
    gf_tickReaderLamps();
    EXPECT_EQ(mainWindow.readerLamps.traffic.load(), lampIdle);
    gf_tickReaderLamps();
    EXPECT_EQ(mainWindow.readerLamps.traffic.load(), lampIdle);
    trafficReceiver.datagramCount.fetch_add(1);
    gf_tickReaderLamps();
    EXPECT_EQ(mainWindow.readerLamps.traffic.load(), lampReceiving);
    mainWindow.rtLinkUp = false;
    // A new datagram is counted while the link is down; with the link up, the next tick would turn
    // the lamp to receiving.
    trafficReceiver.datagramCount.fetch_add(1);
    mainWindow.readerLamps.traffic = lampIdle;
    gf_tickReaderLamps();
    EXPECT_EQ(mainWindow.readerLamps.traffic.load(), lampIdle) << "lamps stand still while the link is down";
}

// A receiver that counts what reaches onData.
class CountingReceiver : public UdpReceiver {
public:
    // Runs on the thread of the receive loop. The counter goes up before the text is stored, so a
    // test that has seen the count may read last only after joining that thread.
    void onData() override { ++received; last = std::string(datagram); }
    void onStopped() override { stopped = true; }
    // Atomic because the test thread polls it while the loop is running.
    std::atomic<int> received{0};
    std::string last;
    std::atomic<bool> stopped{false};
};

// Sends from a fresh socket to the loopback address, which reaches a receiver bound to loopback as
// well as one bound to every interface.
void sendTo(int port, const std::string& text)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    ::close(s);
}

// Polls every 5 ms until the condition holds or the limit has passed. The condition is tested
// before the clock, so one that already holds returns true at once, and the steady clock keeps
// changes of the system time out of the limit.
template <class Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(UdpReceiverTest, ReceivesAndStopsAtOnce)
{
    // Switches the repeat filter off; otherwise the second of the two identical datagrams would be
    // dropped and the count would not reach 2.
    rtLocal = true;
    CountingReceiver receiver;
    receiver.open();
    // Port 0 lets the system pick a free port, so tests do not collide with running programs;
    // boundPort then tells which one it was.
    receiver.bindPort(0);
    const int port = receiver.boundPort();
    ASSERT_GT(port, 0);
    std::thread loop([&] { receiver.receiveLoop(); });
    sendTo(port, "hello");
    sendTo(port, "hello");
    ASSERT_TRUE(waitFor([&] { return receiver.received.load() == 2; }));
    const auto before = std::chrono::steady_clock::now();
    receiver.stop();
    loop.join();
    // The time covers both stop and the join, so stop has to wake a loop that is waiting for data.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(receiver.stopped.load());
    EXPECT_EQ(receiver.sock.load(), INVALID_SOCKET);
    rtLocal = false;
}

TEST(UdpReceiverTest, StopBeforeTheLoopClosesTheSocket)
{
    CountingReceiver receiver;
    receiver.open();
    receiver.stop();
    EXPECT_EQ(receiver.sock.load(), INVALID_SOCKET);
    // Even with its socket already closed the loop still calls onStopped, so cleanup placed there
    // is not skipped.
    receiver.receiveLoop(); // returns at once
    EXPECT_TRUE(receiver.stopped.load());
}

TEST(UdpReceiverTest, ExitRequestEndsTheLoop)
{
    CountingReceiver receiver;
    receiver.open();
    receiver.bindPort(0);
    std::thread loop([&] { receiver.receiveLoop(); });
    // Nobody calls stop and no datagram is sent, so the join returns only if the loop looks at
    // this flag while it is idle.
    exitInProgress = true;
    loop.join();
    // The flag is global; left set, it would end the loops of later tests too.
    exitInProgress = false;
    EXPECT_TRUE(receiver.stopped.load());
}

TEST(UdpReceiverTest, OversizedDatagramIsDropped)
{
    CountingReceiver receiver;
    receiver.open();
    receiver.bindPort(0);
    const int port = receiver.boundPort();
    std::thread loop([&] { receiver.receiveLoop(); });
    // Ten bytes more than the receive buffer holds. The small datagram behind it proves that the
    // loop goes on after the drop.
    sendTo(port, std::string(udpBufferSize + 10, 'x'));
    sendTo(port, "small");
    ASSERT_TRUE(waitFor([&] { return receiver.received.load() == 1; }));
    receiver.stop();
    loop.join();
    EXPECT_EQ(receiver.last, "small");
}

TEST(UdpReceiverTest, BindsToLoopbackOnlyWhileRealTrafficIsOnThisPc)
{
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local);
        // Set before open and bindPort, since it decides the address that the socket is bound to.
        rtLocal = local;
        CountingReceiver receiver;
        receiver.open();
        receiver.bindPort(0);
        sockaddr_in bound{};
        socklen_t length = sizeof(bound);
        ASSERT_EQ(::getsockname(receiver.sock.load(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
        // The address is stored in network byte order, while the INADDR constants are in host
        // order, hence the conversion.
        EXPECT_EQ(ntohl(bound.sin_addr.s_addr), local ? INADDR_LOOPBACK : INADDR_ANY);
        receiver.stop();
    }
    rtLocal = false;
}

TEST(UdpReceiverTest, BindFailureIsError32)
{
    CountingReceiver first;
    first.open();
    // Takes a port chosen by the system and keeps it, so that the second bind to the same number
    // must fail.
    first.bindPort(0);
    CountingReceiver second;
    second.open();
    try {
        second.bindPort(first.boundPort());
        FAIL() << "the port is taken";
    } catch (const SysErrorException& error) {
        // 10048 is the Winsock code for an address already in use. Searching for the text, not
        // comparing it whole, leaves room for words around it.
        EXPECT_NE(std::string(error.what()).find("sys error 32: bind to stream socket failed with error: 10048"),
                  std::string::npos)
            << error.what();
    }
    first.stop();
    second.stop();
}

TEST(ReaderThreadTest, WeatherReaderRunsOnAnEphemeralPortAndStops)
{
    rtLocal = true;
    gf_resetReaders();
    currentQnh = 1013;
    // Other threads may be counted already, so the test compares with this value instead of zero.
    const int before = runningThreads.load();
    std::thread reader(WeatherReader, 0);
    // The reader binds on its own thread; before that there is no port to send to.
    ASSERT_TRUE(waitFor([] { return qnhReceiver.boundPort() > 0; }));
    sendTo(qnhReceiver.boundPort(), R"({"QNH": 1002})");
    ASSERT_TRUE(waitFor([] { return currentQnh.load() == 1002; }));
    EXPECT_EQ(mainWindow.readerLamps.weather.load(), lampReceiving);
    gf_stopReaders();
    reader.join();
    EXPECT_EQ(runningThreads.load(), before);
    // The receiver is a global object, so it is made ready again for the next test that starts a
    // reader.
    gf_resetReaders();
    rtLocal = false;
}

TEST(ReaderThreadTest, ReaderThatCannotBindReportsItsFailure)
{
    rtLocal = true;
    for (const bool traffic : {false, true}) {
        SCOPED_TRACE(traffic ? "traffic" : "weather");
        // The failure flag and the message line are cleared too, so that the traffic pass cannot
        // succeed on what the weather pass left behind.
        gf_resetReaders();
        readerFailed = false;
        gf_resetMessageLine();
        // Another program holds the port.
        CountingReceiver holder;
        holder.open();
        holder.bindPort(0);
        const int before = runningThreads.load();
        std::thread reader(traffic ? TrafficReader : WeatherReader, holder.boundPort());
        reader.join(); // it fails at once
        EXPECT_TRUE(readerFailed.load()) << "the run learns of the failure";
        const std::string shown = gf_messageLineState().messageText;
        // A search backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the reader's own text.
        EXPECT_EQ(shown.rfind(traffic ? "The TrafficReader  has stopped with an error: "
                                      : "The WeatherReader has stopped with an error: ",
                              0),
                  0u)
            << shown;
        EXPECT_NE(shown.find("10048"), std::string::npos) << shown;
        // A reader that fails must take itself off the count just like one that was stopped.
        EXPECT_EQ(runningThreads.load(), before);
        holder.stop();
    }
    readerFailed = false;
    gf_resetMessageLine();
    gf_resetReaders();
    rtLocal = false;
}

} // namespace
} // namespace twk
