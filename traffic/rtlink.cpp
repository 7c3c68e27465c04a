// The RealTraffic TCP link: listening, the handshake, the position and time
// lines, the lost link and its reconnection, and the close at exit.
#include "traffic/rtlink.h"

#include <ws2tcpip.h>

#include "foundation/status.h"
#include "foundation/messageline.h"
#include "foundation/runstate.h"
#include "traffic/manager.h"
#include "traffic/parser.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "traffic/readers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace twk {

std::atomic<SOCKET> listenSocket{INVALID_SOCKET};
std::atomic<SOCKET> clientSocket{INVALID_SOCKET};
std::atomic<bool> rtConnected{false};
std::atomic<bool> rtLocal{false};
std::atomic<int> archiveWeek{0};
std::atomic<int> versionReplyMilliseconds{5000};

namespace {

constexpr std::size_t lf_receiveLimit = 8192;
// One step of a blocking wait; between steps the close and exit flags are
// looked at, so every wait ends soon after either is set.
constexpr int lf_waitStepMilliseconds = 100;
// A version reply is read on only while it is shorter than this.
constexpr std::size_t lf_replyLimit = 4096;

// The sockets are used by the start-up and main loop threads and closed by
// FinalExit. A socket is closed only once no other thread is inside a call
// on it, so its descriptor can never be reused under a running call.
std::mutex lf_linkMutex;
std::condition_variable lf_linkIdle;
int lf_usersInside = 0;
bool lf_closing = false;
bool lf_winsockStarted = false;

class SocketUse {
public:
    explicit SocketUse(const std::atomic<SOCKET>& which)
    {
        std::lock_guard lock(lf_linkMutex);
        const SOCKET s = which.load();
        if (lf_closing || s == INVALID_SOCKET)
            return;
        socket_ = s;
        ++lf_usersInside;
    }
    ~SocketUse()
    {
        if (socket_ == INVALID_SOCKET)
            return;
        std::lock_guard lock(lf_linkMutex);
        --lf_usersInside;
        lf_linkIdle.notify_all();
    }
    SocketUse(const SocketUse&) = delete;
    SocketUse& operator=(const SocketUse&) = delete;

    bool ok() const { return socket_ != INVALID_SOCKET; }
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

bool lf_closingOrExit()
{
    {
        std::lock_guard lock(lf_linkMutex);
        if (lf_closing)
            return true;
    }
    return gf_exitRequested();
}

// Waits until the socket is readable. False when the wait ended otherwise
// (closing, exit, a timeout, or an error on the socket).
bool lf_waitReadable(SOCKET s, int timeoutMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (!lf_closingOrExit()) {
        int step = lf_waitStepMilliseconds;
        if (timeoutMilliseconds >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            if (spent >= timeoutMilliseconds)
                return false;
            step = static_cast<int>(std::min<long long>(step, timeoutMilliseconds - spent));
        }
        WSAPOLLFD waiting{s, POLLIN, 0};
        const int ready = WSAPoll(&waiting, 1, step);
        if (ready < 0 && WSAGetLastError() != WSAEINTR)
            return false;
        if (ready > 0) {
            if ((waiting.revents & POLLNVAL) != 0)
                return false;
            return true; // readable, hung up or in error: the next call tells which
        }
    }
    return false;
}

// Closes the chosen sockets once no call is inside them any more; the
// shutdown wakes the calls that wait on them.
void lf_closeSockets(bool closeListen, bool closeClient)
{
    std::unique_lock lock(lf_linkMutex);
    lf_closing = true;
    const SOCKET l = closeListen ? listenSocket.load() : INVALID_SOCKET;
    const SOCKET c = closeClient ? clientSocket.load() : INVALID_SOCKET;
    if (l != INVALID_SOCKET)
        ::shutdown(l, SD_BOTH);
    if (c != INVALID_SOCKET)
        ::shutdown(c, SD_BOTH);
    lf_linkIdle.wait_for(lock, std::chrono::seconds(5), [] { return lf_usersInside == 0; });
    if (l != INVALID_SOCKET) {
        closesocket(l);
        listenSocket = INVALID_SOCKET;
    }
    if (c != INVALID_SOCKET) {
        closesocket(c);
        clientSocket = INVALID_SOCKET;
    }
    lf_closing = false;
}

// Ends Winsock after a failed listen: releases what is held.
[[noreturn]] void lf_failListen(int code, const std::string& message, addrinfo* addresses)
{
    if (addresses != nullptr)
        ::freeaddrinfo(addresses);
    const SOCKET s = listenSocket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
    lf_winsockStarted = false;
    throw SysErrorException(code, message);
}

// A reply that opened a JSON object and has not closed it yet.
bool lf_isUnfinishedObject(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool opened = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
            opened = true;
        } else if (c == '}' || c == ']') {
            --depth;
            if (depth <= 0)
                return false;
        }
    }
    return opened && depth > 0;
}

} // namespace

void gf_listenForRealTraffic(const std::string& port)
{
    WSADATA data{};
    const int started = WSAStartup(MAKEWORD(2, 2), &data);
    if (started != 0)
        throw SysErrorException(0, fmt::format("WSAStartup failed with error {}", started));
    lf_winsockStarted = true;

    // The link serves RealTraffic on this PC only: the listener is bound to
    // the loopback address, so no other machine can take the one client
    // slot or read the user's position.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const int resolved = ::getaddrinfo("127.0.0.1", port.c_str(), &hints, &addresses);
    if (resolved != 0) {
        WSACleanup();
        lf_winsockStarted = false;
        throw SysErrorException(1, fmt::format("getaddrinfo failed with error {}", resolved));
    }

    const SOCKET s = ::socket(addresses->ai_family, addresses->ai_socktype, addresses->ai_protocol);
    if (s == INVALID_SOCKET)
        lf_failListen(2, "socket failed with error " + gf_wsaErrorText(WSAGetLastError()), addresses);
    listenSocket = s;

    unsigned long blocking = 0;
    if (ioctlsocket(s, FIONBIO, &blocking) == SOCKET_ERROR)
        lf_failListen(3, "ioctlsocket failed with error " + gf_wsaErrorText(WSAGetLastError()), addresses);

    const int reuse = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse)) == SOCKET_ERROR)
        lf_failListen(4, "setsockopt(SO_REUSEADDR) failed", addresses);

    if (::bind(s, addresses->ai_addr, addresses->ai_addrlen) == SOCKET_ERROR)
        lf_failListen(5,
                      "Bind failed at port " + port + " with error " + gf_wsaErrorText(WSAGetLastError()),
                      addresses);

    ::freeaddrinfo(addresses);
    if (::listen(s, SOMAXCONN) == SOCKET_ERROR)
        lf_failListen(6, "listen failed with error " + gf_wsaErrorText(WSAGetLastError()), nullptr);
}

int gf_realTrafficListenPort()
{
    const SOCKET s = listenSocket.load();
    if (s == INVALID_SOCKET)
        return 0;
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

bool waitForClient()
{
    if (rtConnected.load())
        return false;
    SOCKET accepted = INVALID_SOCKET;
    {
        SocketUse use(listenSocket);
        if (!use.ok())
            return false;
        if (!lf_waitReadable(use.get(), -1))
            return false;
        accepted = ::accept(use.get(), nullptr, nullptr);
        if (accepted == INVALID_SOCKET)
            return false;
    }
    try {
        const int noDelay = 1;
        if (::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                         sizeof(noDelay)) == SOCKET_ERROR)
            throw SysErrorException(7, fmt::format("{} setsockopt failed with error {}", gf_utcClockText(),
                                                   gf_wsaErrorText(WSAGetLastError())));
    } catch (const SysErrorException& error) {
        gf_log(fmt::format("waitForClient interrupted: {}", error.what()));
        closesocket(accepted);
        return false;
    }
    {
        std::lock_guard lock(lf_linkMutex);
        if (lf_closing) {
            closesocket(accepted);
            return false;
        }
        clientSocket = accepted;
    }
    rtConnected = true;
    return true;
}

bool sendDataPacket(const std::string& text)
{
    int error = 0;
    {
        SocketUse use(clientSocket);
        if (!use.ok())
            return false;
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t result = ::send(use.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (result == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEINTR)
                    continue;
                error = WSAGetLastError();
                break;
            }
            sent += static_cast<std::size_t>(result);
        }
        if (error == 0)
            return true;
    }
    gf_log(fmt::format("sendDataPacket to RealTraffic failed: {}", gf_wsaErrorText(error)));
    rtConnected = false;
    lf_closeSockets(false, true);
    gf_log("RealTraffic client socket closed");
    return false;
}

std::string receive(int timeoutMilliseconds)
{
    SocketUse use(clientSocket);
    if (!use.ok())
        return {};
    if (!lf_waitReadable(use.get(), timeoutMilliseconds))
        return {};
    char bytes[lf_receiveLimit];
    const ssize_t received = ::recv(use.get(), bytes, sizeof(bytes), 0);
    if (received == SOCKET_ERROR) {
        gf_log(fmt::format("receive: {}", gf_wsaErrorText(WSAGetLastError())));
        return {};
    }
    if (received == 0)
        return {};
    std::size_t length = static_cast<std::size_t>(received);
    if (const void* zero = std::memchr(bytes, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    return std::string(bytes, length);
}

RealTrafficVersion gf_parseRealTrafficVersion(const std::string& reply)
{
    const nlohmann::json answer = nlohmann::json::parse(reply);
    RealTrafficVersion result;
    if (answer.is_object()) {
        const auto v = answer.find("version");
        if (v != answer.end() && !v->is_null()) {
            std::string text = v->get<std::string>(); // a version that is no text throws
            if (!text.empty())
                result.version = std::move(text);
        }
        const auto level = answer.find("level");
        if (level != answer.end() && !level->is_null()
            && !(level->is_string() && level->get_ref<const std::string&>().empty()))
            result.professional = *level == 2;
    }
    return result;
}

void lf_readRealTrafficVersion(const std::string& reply)
{
    if (reply.empty()) {
        gf_showMessage("No RealTraffic version received?", true);
        rtProfessional = false;
        return;
    }
    const RealTrafficVersion read = gf_parseRealTrafficVersion(reply);
    rtProfessional = read.professional;
    mainWindow.realTrafficText =
        fmt::format("RT{} edition: {}, archive: week {}", read.professional ? " prof" : " stnd", read.version,
                    archiveWeek.load());
    mainWindow.invalidateStatus();
}

void gf_connectRealTraffic()
{
    if (!rtLocal.load())
        return;
    gf_showMessage(fmt::format("Waiting for RealTraffic to connect to {} ...", programName), true);
    gf_resetReaders();
    if (waitForClient()) {
        gf_setTrafficLinkLost(false);
        sendDataPacket("Qs999=version\r\n");
        const std::string reply = lf_receiveVersionReply();
        if (gf_exitRequested()) {
            // The run ends: the link is not taken into use.
            rtProfessional = false;
        } else {
            lf_readRealTrafficVersion(reply);
            mainWindow.rtLinkUp = true;
            mainWindow.invalidateStatus();
            gf_log("RealTraffic connected");
        }
    }
    gf_clearMessage();
}

std::string lf_receiveVersionReply()
{
    // A reply may come in parts: read on while its object is unfinished, but
    // only so far and so long. What a peer sends beyond either bound is cut
    // off, and the unfinished object then reads as a reply that is no JSON.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(versionReplyMilliseconds.load());
    const auto left = [&deadline] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                 - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(rest.count(), 0));
    };
    std::string reply = receive(left());
    while (reply.size() < lf_replyLimit && lf_isUnfinishedObject(reply) && left() > 0) {
        const std::string more = receive(left());
        if (more.empty())
            break;
        reply += more;
    }
    return reply;
}

std::string lf_userPositionText(const UserAircraftData& user)
{
    return fmt::format("Qs121={};{};{:.6f};{};{};{:.6f};{:.6f}\r\n", std::llround(user.pitch * 100000.0),
                       std::llround(user.bank * 100000.0), user.heading, std::llround(user.altitude * 1000.0),
                       user.groundVelocity * 1000.0, user.latitude * degToRad, user.longitude * degToRad);
}

namespace {

// The wait for RealTraffic's return that the main loop hands off.
// A waiter still blocked when the process ends is left to the end of the
// process rather than ending it with std::terminate.
struct WaiterThread : std::thread {
    using std::thread::operator=;
    ~WaiterThread()
    {
        if (joinable())
            detach();
    }
};
std::mutex lf_waiterMutex;
WaiterThread lf_waiter;
std::atomic<bool> lf_waiterRunning{false};

// Blocks until RealTraffic connects again or the link is closed.
void lf_awaitReconnect()
{
    if (waitForClient()) {
        gf_setTrafficLinkLost(false);
        mainWindow.rtLinkUp = true;
        mainWindow.invalidateStatus();
        gf_showMessage(fmt::format("{} RealTraffic re-connected", gf_utcClockText()), true);
        gf_clearMessage();
    }
}

void lf_startReconnectWaiter()
{
    std::lock_guard lock(lf_waiterMutex);
    if (lf_waiterRunning.load())
        return;
    if (lf_waiter.joinable())
        lf_waiter.join(); // the last one has ended
    lf_waiterRunning = true;
    lf_waiter = std::thread([] {
        lf_awaitReconnect();
        lf_waiterRunning = false;
    });
}

void lf_joinReconnectWaiter()
{
    std::lock_guard lock(lf_waiterMutex);
    if (lf_waiter.joinable())
        lf_waiter.join();
}

bool lf_reconnectAllowed()
{
    return exitReason.load() == ExitReason::NOT_YET_SET && !gf_exitRequested();
}

} // namespace

namespace {

// The link broke under a periodic send (main loop thread).
void lf_linkLost()
{
    mainWindow.rtLinkUp = false;
    mainWindow.invalidateStatus();
    // The live aircraft go with the link that feeds them (those in the
    // simulator removed, queued creations dropped, those not shown yet
    // forgotten), and no traffic is taken until RealTraffic is back; the
    // static ones stay.
    gf_setTrafficLinkLost(true);
    gf_dropLiveTrafficOfLostLink();
    gf_resetReaders();
    gf_showMessage(fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", gf_utcClockText()),
                   true);
}

} // namespace

void gf_sendUserPositionNoWait()
{
    if (!rtLocal.load())
        return;
    const UserAircraftData user = userAircraft;
    if (!gf_isPositionKnown(user.latitude, user.longitude))
        return;
    if (rtConnected.load())
        gf_sendUserPosition();
    else if (lf_reconnectAllowed())
        lf_startReconnectWaiter();
}

void gf_sendUserPosition()
{
    if (!rtLocal.load())
        return;
    const UserAircraftData user = userAircraft;
    if (!gf_isPositionKnown(user.latitude, user.longitude))
        return;
    if (rtConnected.load()) {
        if (!sendDataPacket(lf_userPositionText(user)))
            lf_linkLost();
    } else if (lf_reconnectAllowed()) {
        lf_awaitReconnect();
    }
}

void gf_sendSimTime(std::int64_t seconds)
{
    // Whichever of the two periodic sends meets the lost link first takes
    // the live traffic away with it.
    if (rtConnected.load() && seconds > 0 && !sendDataPacket(fmt::format("Qs123={}\r\n", seconds * 1000)))
        lf_linkLost();
}

void gf_closeRealTrafficLink()
{
    if (rtConnected.load())
        sendDataPacket("exit\r\n");
    lf_closeSockets(true, true);
    lf_joinReconnectWaiter();
    gf_setTrafficLinkLost(false); // closed, not lost
    if (lf_winsockStarted) {
        WSACleanup();
        lf_winsockStarted = false;
    }
    rtConnected = false;
}

} // namespace twk
