#pragma once
// The few socket calls of the simulator link and of its stand-in, on POSIX
// sockets (Linux) and on Winsock 2.2 (Windows). A socket is kept as an int on
// both: a Winsock SOCKET is a handle value that fits one, and INVALID_SOCKET
// becomes -1.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace simstandin::net {

#ifdef _WIN32
using socklen_t = int;

// Winsock, started once for the life of the process.
inline bool start()
{
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
inline int streamSocket()
{
    if (!start())
        return -1;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return -1;
    // Not inherited by processes this one starts, as SOCK_CLOEXEC on Linux.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(s);
}
inline SOCKET native(int fd) { return static_cast<SOCKET>(fd); }
inline void closeSocket(int fd) { ::closesocket(native(fd)); }
inline void shutdownBoth(int fd) { ::shutdown(native(fd), SD_BOTH); }
inline void shutdownSend(int fd) { ::shutdown(native(fd), SD_SEND); }
inline void setBlocking(int fd, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    ::ioctlsocket(native(fd), FIONBIO, &nonBlocking);
}
inline bool connectPending() { return WSAGetLastError() == WSAEWOULDBLOCK; }
inline bool interrupted() { return WSAGetLastError() == WSAEINTR; }
inline std::string lastErrorText() { return "Winsock error " + std::to_string(WSAGetLastError()); }
// 1 when the socket is ready (readable, or writable with forWrite), 0 after
// the timeout, -1 on an error.
inline int waitReady(int fd, bool forWrite, int timeoutMs)
{
    WSAPOLLFD p{native(fd), static_cast<SHORT>(forWrite ? POLLOUT : POLLIN), 0};
    return ::WSAPoll(&p, 1, timeoutMs);
}
inline int acceptOne(int listenFd)
{
    const SOCKET s = ::accept(native(listenFd), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return -1;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(s);
}
inline long sendSome(int fd, const std::uint8_t* data, std::size_t size)
{
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    return ::send(native(fd), reinterpret_cast<const char*>(data), chunk, 0);
}
inline long receiveSome(int fd, std::uint8_t* data, std::size_t size)
{
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    return ::recv(native(fd), reinterpret_cast<char*>(data), chunk, 0);
}
#else
using ::socklen_t;

inline bool start() { return true; }
inline int streamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline int native(int fd) { return fd; }
inline void closeSocket(int fd) { ::close(fd); }
inline void shutdownBoth(int fd) { ::shutdown(fd, SHUT_RDWR); }
inline void shutdownSend(int fd) { ::shutdown(fd, SHUT_WR); }
inline void setBlocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}
inline bool connectPending() { return errno == EINPROGRESS; }
inline bool interrupted() { return errno == EINTR; }
inline std::string lastErrorText() { return std::strerror(errno); }
inline int waitReady(int fd, bool forWrite, int timeoutMs)
{
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, timeoutMs);
}
inline int acceptOne(int listenFd) { return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC); }
inline long sendSome(int fd, const std::uint8_t* data, std::size_t size)
{
    return ::send(fd, data, size, MSG_NOSIGNAL);
}
inline long receiveSome(int fd, std::uint8_t* data, std::size_t size) { return ::recv(fd, data, size, 0); }
#endif

// An option of the socket that takes an int.
inline void setIntOption(int fd, int level, int name, int value)
{
    ::setsockopt(native(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}
inline int socketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(native(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return -1;
    return error;
}

} // namespace simstandin::net
