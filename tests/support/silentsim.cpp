#include "support/silentsim.h"

#include "platform/simconnect/standin_wire.h"

#include <SimConnect.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace twk::testing {

SilentSimulator::SilentSimulator(std::string applicationName) : applicationName_(std::move(applicationName))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Inherited by the accepted socket: the client's writes stall early.
    const int small = 4096;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 4) != 0)
        return;
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0)
        return;
    thread_ = std::thread([this] { serve(); });
}

SilentSimulator::~SilentSimulator()
{
    if (wakeFds_[1] >= 0)
        (void)!::write(wakeFds_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (int fd : {clientFd_, listenFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
}

void SilentSimulator::serve()
{
    pollfd waitAccept[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(waitAccept, 2, -1) <= 0 || (waitAccept[1].revents & POLLIN))
        return;
    clientFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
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
        opened_ = true;
    }
    // From here on nothing is read: wait for the end.
    pollfd waitEnd{wakeFds_[0], POLLIN, 0};
    ::poll(&waitEnd, 1, -1);
}

} // namespace twk::testing
