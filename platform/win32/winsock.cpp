// Winsock 2.2 over POSIX sockets: start-up counting, closesocket,
// ioctlsocket and the errno -> WSAE* code mapping (see winsock2.h).
#include <winsock2.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Successful WSAStartup calls not yet matched by WSACleanup. WSACleanup refuses to lower it below
// zero, and no socket call here consults it.
std::atomic<int> lf_startCount{0};

// WSASetLastError's value, valid while errno still holds what it held when
// the value was set (a later failure replaces it, as on Windows).
thread_local int lf_setError = 0;
thread_local int lf_errnoAtSet = 0;
// Needed because lf_setError and lf_errnoAtSet both start at 0, which is also a legal pair of
// stored values.
thread_local bool lf_errorSet = false;

void lf_fail(int code)
{
    WSASetLastError(code);
}

} // namespace

// Several errno values may share one code, so the mapping cannot be reversed. A value with no case
// comes back unchanged, as a plain errno number.
int WSAErrorFromErrno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two constants differ, since equal case labels in one switch do not
    // compile. ENOTSUP below is guarded for the same reason.
    case EAGAIN: return WSAEWOULDBLOCK;
#endif
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
#if EOPNOTSUPP != ENOTSUP
    case ENOTSUP: return WSAEOPNOTSUPP;
#endif
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    // A send on a connection the peer has closed: Windows reports a reset.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return e;
    }
}

int WSAStartup(std::uint16_t versionRequested, LPWSADATA data)
{
    // The major version is in the low byte and the minor in the high one: 0x0202 is 2.2, 0x0002 is
    // 2.0. A request for 0x0302 (2.3) is answered with 2.2, while 2.0 is echoed back.
    const int major = versionRequested & 0xff;
    const int minor = (versionRequested >> 8) & 0xff;
    // Failures here are returned directly and leave both the last error and the start count alone,
    // so a failed start must not be paired with WSACleanup.
    if (data == nullptr)
        return WSAEFAULT;
    std::memset(data, 0, sizeof(*data));
    data->wHighVersion = MAKEWORD(2, 2);
    if (major < 2) {
        data->wVersion = MAKEWORD(2, 2);
        return WSAVERNOTSUPPORTED;
    }
    // Anything from 2.0 on is served as 2.2 at most, as Windows does.
    data->wVersion = (major > 2 || minor > 2) ? MAKEWORD(2, 2) : versionRequested;
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    std::strncpy(data->szDescription, "WinSock 2.0 over POSIX sockets", WSADESCRIPTION_LEN);
    std::strncpy(data->szSystemStatus, "Running", WSASYS_STATUS_LEN);
    lf_startCount.fetch_add(1);
    return 0;
}

int WSACleanup()
{
    int count = lf_startCount.load();
    while (count > 0) {
        // A failed exchange reloads count, and the loop tests it again. If two threads race on a
        // count of 1, one gets 0 and the other sees 0 and fails; a plain decrement would reach -1.
        if (lf_startCount.compare_exchange_weak(count, count - 1))
            return 0;
    }
    lf_fail(WSANOTINITIALISED);
    return SOCKET_ERROR;
}

void WSASetLastError(int error)
{
    lf_setError = error;
    lf_errnoAtSet = errno;
    lf_errorSet = true;
}

int WSAGetLastError()
{
    // An unchanged errno means the stored value still stands. If it was set while errno was 0 and
    // a call then fails with ECONNRESET, the result is WSAECONNRESET.
    if (lf_errorSet && errno == lf_errnoAtSet)
        return lf_setError;
    // Dropped for good, so the old value cannot reappear if errno later returns to the remembered
    // number.
    lf_errorSet = false;
    return WSAErrorFromErrno(errno);
}

int closesocket(SOCKET s)
{
    if (s < 0) {
        errno = EBADF;
        return SOCKET_ERROR;
    }
    // Wakes a thread blocked in accept/recv/recvfrom on this socket; an
    // unconnected socket answers ENOTCONN, which does not matter here.
    const int saved = errno;
    ::shutdown(s, SHUT_RDWR);
    // Without this, ENOTCONN from shutdown could make WSAGetLastError discard a value set earlier,
    // even though the close succeeded.
    errno = saved;
    return ::close(s) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument)
{
    if (argument == nullptr) {
        errno = EFAULT;
        return SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONBIO)) {
        // The ioctl reads an int, while the caller's unsigned long may be wider. Testing against
        // zero first keeps a value such as 0x100000000 from being truncated to 0.
        int value = *argument != 0 ? 1 : 0;
        return ::ioctl(s, FIONBIO, &value) == 0 ? 0 : SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONREAD)) {
        // The ioctl writes only an int, so a local receives it and is then widened to fill the
        // whole result. On failure the caller's value stays untouched.
        int value = 0;
        if (::ioctl(s, FIONREAD, &value) != 0)
            return SOCKET_ERROR;
        *argument = static_cast<unsigned long>(value);
        return 0;
    }
    // Other commands are refused here and never reach the system's ioctl.
    errno = EINVAL;
    return SOCKET_ERROR;
}
