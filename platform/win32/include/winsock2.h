// Our own Winsock 2.2 for Linux, over the POSIX sockets.
//
// The calls that Winsock shares with Berkeley sockets (socket, bind, listen,
// accept, connect, recv, recvfrom, send, sendto, setsockopt, getsockopt,
// shutdown, getsockname, select, htons, ...) are the POSIX calls themselves,
// with the same names and meanings. A SOCKET is the POSIX descriptor, so
// INVALID_SOCKET and SOCKET_ERROR are both -1. What Winsock adds is here:
// start-up and clean-up, closesocket, ioctlsocket and WSAGetLastError, which
// gives the WSAE* code that Windows would report for the last failure.
//
// Differences worth knowing:
//   - closesocket shuts the socket down before it closes it, so that a call
//     blocked on it in another thread (accept, recv, recvfrom) returns, as
//     it does on Windows.
//   - send raises SIGPIPE on a broken connection unless it is given
//     MSG_NOSIGNAL; MSG_NOSIGNAL is defined to 0 where the platform lacks it,
//     so portable code always passes it.
//   - setsockopt of TCP_NODELAY needs an int-sized value on Linux (Windows
//     accepts a single byte).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

// shutdown() directions, Winsock names.
#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

#ifndef MAKEWORD
#define MAKEWORD(low, high) \
    ((std::uint16_t)(((std::uint8_t)((low) & 0xff)) | ((std::uint16_t)((std::uint8_t)((high) & 0xff))) << 8))
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    std::uint16_t wVersion;
    std::uint16_t wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// Winsock error codes.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEPROCLIM 10067
#define WSAEUSERS 10068
#define WSAEDQUOT 10069
#define WSAESTALE 10070
#define WSAEREMOTE 10071
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Starts Winsock for the caller: 0 on success, else the error code (a
// version below 2.0 gives WSAVERNOTSUPPORTED). Calls are counted; each
// successful start needs one WSACleanup.
int WSAStartup(std::uint16_t versionRequested, LPWSADATA data);
// Ends one start; SOCKET_ERROR (WSANOTINITIALISED) without a start.
int WSACleanup();
// The Winsock code of the calling thread's last failure.
int WSAGetLastError();
// Sets the code that the next WSAGetLastError of this thread gives.
void WSASetLastError(int error);
// The Winsock code for a POSIX errno value (unknown values pass unchanged).
int WSAErrorFromErrno(int errnoValue);

// Shuts the socket down (waking any call blocked on it) and closes it.
int closesocket(SOCKET s);
// Waits for the sockets' events as POSIX poll does (POLLIN, POLLOUT,
// POLLNVAL ...).
typedef struct pollfd WSAPOLLFD, *LPWSAPOLLFD;
inline int WSAPoll(LPWSAPOLLFD fds, unsigned long count, int timeout) { return ::poll(fds, count, timeout); }
// FIONBIO (non-zero: non-blocking) and FIONREAD.
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
