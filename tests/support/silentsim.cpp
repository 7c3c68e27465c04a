/*
 * Plays a loopback server that completes one client's open and then holds the connection without
 * reading. The constructor sets up the listening socket and starts a worker thread, which accepts
 * the client, sends its two frames and sleeps. The destructor sets the ending flag under the
 * mutex, wakes the worker, joins it and only then closes the sockets.
 */
#include "support/silentsim.h"

#include "platform/simstandin/standin_wire.h"

#include <SimConnect.h>

#include <nlohmann/json.hpp>

#include "platform/simstandin/standin_net.h"

#include <cstdio>
#include <vector>

namespace twk::testing {

namespace net = simstandin::net;

SilentSimulator::SilentSimulator(std::string applicationName) : applicationName_(std::move(applicationName))
{
    listenFd_ = net::streamSocket();
    // Inherited by the accepted socket: the client's writes stall early.
    net::setIntOption(listenFd_, SOL_SOCKET, SO_RCVBUF, 4096);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure port_ stays 0 and no thread starts, which is why the destructor asks whether the
    // thread is joinable.
    if (::bind(net::native(listenFd_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(net::native(listenFd_), 4) != 0)
        return;
    // The address was bound with port 0, so the kernel chose the port and it has to be read back.
    net::socklen_t length = sizeof address;
    ::getsockname(net::native(listenFd_), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SilentSimulator::~SilentSimulator()
{
    {
        std::lock_guard lock(endMutex_);
        ending_ = true;
    }
    endChanged_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // The worker sets clientFd_ without a lock; the join above puts that write before this read. A
    // descriptor still at -1 is skipped.
    for (int fd : {clientFd_, listenFd_})
        if (fd >= 0)
            net::closeSocket(fd);
}

void SilentSimulator::serve()
{
    // Waits for the client in steps, so that an end before it came is seen.
    for (;;) {
        {
            std::lock_guard lock(endMutex_);
            if (ending_)
                return;
        }
        const int ready = net::waitReady(listenFd_, false, 20);
        if (ready < 0)
            return;
        if (ready > 0)
            break;
    }
    clientFd_ = net::acceptOne(listenFd_);
    if (clientFd_ < 0)
        return;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> request;
    if (simstandin::wire::readFrame(clientFd_, kind, request)) {
        const auto reply = nlohmann::json::to_cbor(nlohmann::json{{"hr", S_OK}});
        SIMCONNECT_RECV_OPEN open{};
        open.dwSize = sizeof open;
        open.dwID = SIMCONNECT_RECV_ID_OPEN;
        std::snprintf(open.szApplicationName, sizeof open.szApplicationName, "%s", applicationName_.c_str());
        open.dwApplicationVersionMajor = 11;
        simstandin::wire::writeFrame(clientFd_, simstandin::wire::kMessage, reinterpret_cast<const std::uint8_t*>(&open),
                                     sizeof open);
        simstandin::wire::writeFrame(clientFd_, simstandin::wire::kReply, reply.data(), reply.size());
        // Set after both frames have been written, so a test that sees it true does not get ahead
        // of the answer. If the request could not be read it stays false, and the thread still
        // waits for the end below.
        opened_ = true;
    }
    // From here on nothing is read: wait for the end.
    std::unique_lock lock(endMutex_);
    // The predicate is tested before sleeping, so an end announced earlier is not missed.
    endChanged_.wait(lock, [this] { return ending_; });
}

} // namespace twk::testing
