// The UDP receive loop, the two reader threads, the weather receiver and
// the reader lamps.
#include "traffic/readers.h"

#include "foundation/status.h"
#include "foundation/messageline.h"
#include "foundation/runstate.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/timeutil.h"
#include "traffic/parser.h"
#include "traffic/rtlink.h"
#include <ws2tcpip.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace twk {

// Runs the UDP side of both feeds and decodes the weather one. A reader thread opens and binds its
// receiver's socket, then stays in receiveLoop, which hands datagrams through deliver to the
// receiver's onData until a stop, a program exit or a dead socket ends it. Another thread may call
// stop meanwhile; socketMutex_ and loopRunning_ settle which side closes the socket, so it is
// closed once. The lamp tick compares datagram counters that deliver raises. After a stop,
// gf_resetReaders must clear the stop flags before a loop can run again.
std::atomic<int> trafficPort{defaultTrafficPort};
std::atomic<int> weatherPort{defaultWeatherPort};

QnhReceiver qnhReceiver;
std::atomic<int> currentQnh{1013};
std::atomic<bool> trafficLampLit{true};
std::atomic<bool> weatherLampLit{true};
std::atomic<bool> readerFailed{false};

namespace {

// How long one wait for a datagram lasts before the stop and exit flags are
// looked at again (a stop also wakes the wait at once).
constexpr int lf_pollMilliseconds = 200;
// Far above any QNH, in hPa or in hundredths of an inch of mercury.
constexpr double lf_largestQnhReading = 1.0e9;

} // namespace

// --- UdpReceiver ------------------------------------------------------------

UdpReceiver::UdpReceiver() = default;

UdpReceiver::~UdpReceiver()
{
    const SOCKET s = sock.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
}

void UdpReceiver::open()
{
    const int result = WSAStartup(MAKEWORD(2, 2), &wsaData);
    if (result != 0)
        throw SysErrorException(30, fmt::format("WSA startup error: {}", result));
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        throw SysErrorException(31, fmt::format("failed to create the socket with error: {}",
                                                gf_wsaErrorText(WSAGetLastError())));
    std::lock_guard lock(socketMutex_);
    const SOCKET old = sock.exchange(s);
    if (old != INVALID_SOCKET)
        closesocket(old);
}

void UdpReceiver::bindPort(int port)
{
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    // In local mode only datagrams sent from this PC are received, otherwise those arriving on any
    // interface.
    address.sin_addr.s_addr = htonl(rtLocal.load() ? INADDR_LOOPBACK : INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    addressLength = static_cast<int>(sizeof(address));
    if (::bind(sock.load(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR)
        throw SysErrorException(32, fmt::format("bind to stream socket failed with error: {}",
                                                gf_wsaErrorText(WSAGetLastError())));
}

// Asks the system for the port, which gives the real number even when bindPort was passed 0 and
// the system chose one. Returns 0 when there is no socket.
int UdpReceiver::boundPort() const
{
    const SOCKET s = sock.load();
    if (s == INVALID_SOCKET)
        return 0;
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

void UdpReceiver::deliver(const char* data, std::size_t length)
{
    // The text ends at its first zero byte.
    const void* zero = std::memchr(data, '\0', length);
    if (zero != nullptr)
        length = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
    datagram = std::string_view(data, length);
    // Counted before the repeat check, so a feed that keeps sending the same text still shows as
    // receiving.
    datagramCount.fetch_add(1);
    if (rtLocal.load()) {
        onData();
    } else if (datagram != previousDatagram) {
        // A copy is needed because datagram is a view into the buffer that the next receive
        // overwrites. Only the immediately preceding text is compared: A, A, B, A delivers A, B,
        // A.
        previousDatagram.assign(datagram);
        onData();
    }
}

void UdpReceiver::receiveLoop()
{
    {
        // Decided under the lock so that stop() either comes first, and the loop body never runs,
        // or finds loopRunning_ set and leaves the closing to this thread.
        std::lock_guard lock(socketMutex_);
        loopRunning_ = !stopRequested.load();
    }
    while (loopRunning_ && !stopRequested.load() && !gf_exitRequested()) {
        const SOCKET s = sock.load();
        if (s == INVALID_SOCKET)
            break;
        WSAPOLLFD waiting{s, POLLIN, 0};
        const int ready = WSAPoll(&waiting, 1, lf_pollMilliseconds);
        if (ready <= 0 || stopRequested.load())
            continue;
        if ((waiting.revents & POLLNVAL) != 0)
            break;
        const ssize_t received = ::recvfrom(s, buffer.data(), buffer.size(), 0, nullptr, nullptr);
        if (received < 1)
            continue;
        // A full buffer is taken as a cut-off datagram, so the longest accepted one is a byte
        // shorter than the buffer.
        if (static_cast<std::size_t>(received) >= buffer.size()) {
            gf_log(fmt::format("buffer overrun: {} bytes", received));
            continue;
        }
        deliver(buffer.data(), static_cast<std::size_t>(received));
    }
    {
        // Closing the socket and clearing loopRunning_ under one lock means that a later stop() or
        // closeSocket() finds nothing to close.
        std::lock_guard lock(socketMutex_);
        const SOCKET s = sock.exchange(INVALID_SOCKET);
        if (s != INVALID_SOCKET)
            closesocket(s);
        loopRunning_ = false;
    }
    onStopped();
}

// The flag is set before the wake-up so that the loop, once woken, sees it and ends. It stays set,
// even with no socket open, until gf_resetReaders clears it; a loop started before then ends at
// once.
void UdpReceiver::stop()
{
    std::lock_guard lock(socketMutex_);
    stopRequested = true;
    const SOCKET s = sock.load();
    if (s == INVALID_SOCKET)
        return;
    if (loopRunning_) {
        // Wakes the loop, which closes the socket itself.
        ::shutdown(s, SD_BOTH);
    } else {
        sock = INVALID_SOCKET;
        closesocket(s);
    }
}

// Covers a failure between open and the loop, such as a refused bind. After a finished loop the
// socket is already gone and this does nothing.
void UdpReceiver::closeSocket()
{
    std::lock_guard lock(socketMutex_);
    if (loopRunning_)
        return;
    const SOCKET s = sock.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
}

// --- reader threads -----------------------------------------------------------

namespace {

void lf_runReader(UdpReceiver& receiver, int port, bool traffic)
{
    const char* name = traffic ? "Traffic Reader" : "QNH Reader";
    runningThreads.fetch_add(1);
    // An exception leaving a thread function would end the program, so it is caught and reported
    // here. Both paths then reach the fetch_sub below, which keeps runningThreads balanced.
    try {
        receiver.open();
        receiver.bindPort(port);
        if (traffic) {
            mainWindow.readerLamps.traffic = lampReceiving;
            mainWindow.invalidateStatus();
        }
        mainWindow.readerLamps.weather = lampReceiving;
        mainWindow.invalidateStatus();
        gf_logIndented(fmt::format("{} connected", name));
        receiver.receiveLoop();
        receiver.closeSocket();
        WSACleanup();
    } catch (const std::exception& error) {
        receiver.closeSocket();
        gf_logIndented(fmt::format("{} disconnected", name));
        gf_reportReaderStopped(traffic, error.what());
    }
    runningThreads.fetch_sub(1);
}

} // namespace

void TrafficReader(int port)
{
    lf_runReader(trafficReceiver, port, true);
}

void WeatherReader(int port)
{
    lf_runReader(qnhReceiver, port, false);
}

void gf_stopReaders()
{
    qnhReceiver.stop();
    trafficReceiver.stop();
}

void gf_reportReaderStopped(bool traffic, const std::string& error)
{
    gf_showMessage(fmt::format("The {} has stopped with an error: {}",
                               traffic ? "TrafficReader " : "WeatherReader", error),
                   true);
    readerFailed = true;
}

// --- weather ------------------------------------------------------------------

void QnhReceiver::onData()
{
    using nlohmann::json;
    try {
        const json weather = json::parse(datagram);
        if (weather.is_object()) {
            const auto found = weather.find("QNH");
            if (found == weather.end() || found->is_null()
                || (found->is_string() && found->get_ref<const std::string&>().empty())) {
                gf_log(fmt::format("no QNH {}", datagram));
                return;
            }
        }
        const json& value = weather.at("QNH"); // a datagram that is no object throws here
        long long qnh = 1013;
        if (value.is_number_integer()) {
            qnh = value.get<long long>();
        } else if (value.is_number_float()) {
            // Only a reading that can be a pressure in either unit is narrowed
            // and rounded: beyond that neither step has a defined result.
            const double reading = value.get<double>();
            // Written as a negated test so that NaN, for which <= is false, is refused as well.
            if (!(std::fabs(reading) <= lf_largestQnhReading)) {
                gf_log(fmt::format("? Strange QNH {} found in {}", reading, datagram));
                return;
            }
            qnh = std::lround(static_cast<float>(reading));
        } else if (value.is_string()) {
            try {
                // stoi reads the leading digits, so "1013.6" gives 1013. Text without a number, or
                // one too large for int, falls back to 1013, which then passes the checks below
                // like a real reading.
                qnh = std::stoi(value.get_ref<const std::string&>());
            } catch (const std::invalid_argument& error) {
                gf_logWarning(fmt::format("QNH string invalid arg: {}", error.what()));
                qnh = 1013;
            } catch (const std::out_of_range& error) {
                gf_logWarning(fmt::format("QNH string out of range: {}", error.what()));
                qnh = 1013;
            }
        } else {
            gf_log(fmt::format("no QNH {}", datagram));
            qnh = 1013;
        }
        // Above 1080 the value is in hundredths of an inch of mercury.
        if (qnh > 1080)
            qnh = std::llround(static_cast<double>(qnh) * 0.33865307);
        // 2992 was converted above to 1013 and passes; 3200 becomes 1084 and is refused. A refused
        // reading leaves the current QNH as it was.
        if (qnh < 930 || qnh > 1080) {
            gf_log(fmt::format("? Strange QNH {} found in {}", qnh, datagram));
            return;
        }
        const int hPa = static_cast<int>(qnh);
        // 1013 goes through even when unchanged, because lastQnh is reset to that value: without
        // the exception a first real reading of 1013 would not be taken as new.
        if (hPa != lastQnh || hPa == 1013) {
            lastQnh = hPa;
            currentQnh = hPa;
            mainWindow.qnhShown = hPa;
            int32_t idle = lampIdle;
            // Only an idle lamp is switched on; one in another state is left alone. The local
            // variable is needed because a failed exchange writes the actual state into it.
            mainWindow.readerLamps.weather.compare_exchange_strong(idle, lampReceiving);
            mainWindow.invalidateStatus();
        }
    } catch (const std::exception& error) {
        gf_log(fmt::format("Exception {}, in {}", error.what(), datagram));
    }
}

void QnhReceiver::onStopped()
{
    gf_log("QNH Reader has stopped");
}

// --- lamps --------------------------------------------------------------------

namespace {

// A tick with no new datagram turns the lamp idle. Counters are compared for inequality, so
// wrapping past the largest value does no harm: going from 40 to 43 counts as receiving, staying
// at 43 as idle.
void lf_tickLamp(UdpReceiver& receiver, std::atomic<int32_t>& lamp, std::atomic<bool>& lit)
{
    const std::uint32_t count = receiver.datagramCount.load();
    const bool changed = count != receiver.countAtLastTick;
    receiver.countAtLastTick = count;
    if (!changed) {
        lamp = lampIdle;
        mainWindow.invalidateStatus();
        lit = false;
    } else if (!lit.load()) {
        lit = true;
        lamp = lampReceiving;
        mainWindow.invalidateStatus();
    }
}

} // namespace

void gf_tickReaderLamps()
{
    if (!mainWindow.rtLinkUp.load())
        return;
    lf_tickLamp(qnhReceiver, mainWindow.readerLamps.weather, weatherLampLit);
    lf_tickLamp(trafficReceiver, mainWindow.readerLamps.traffic, trafficLampLit);
}

void gf_resetReaders()
{
    // The program clock falls back to the PC clock until a new line arrives.
    // (The working record itself belongs to the reader thread and is reset
    // at its next line.)
    latestTrafficTimestamp.store(0.0);
    trafficReceiver.clearSeenCallsigns();
    trafficReceiver.stopRequested = false;
    qnhReceiver.stopRequested = false;
    // The counter and its remembered value go to 0 together; clearing only one could make the next
    // tick look like new data.
    qnhReceiver.datagramCount = 0;
    qnhReceiver.countAtLastTick = 0;
    trafficLampLit = true;
    weatherLampLit = true;
    qnhReceiver.lastQnh = 1013;
}

} // namespace twk
