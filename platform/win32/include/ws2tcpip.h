// Our own ws2tcpip.h: getaddrinfo, freeaddrinfo, inet_pton and inet_ntop are
// the POSIX calls; the Winsock basics are in winsock2.h.
#pragma once

#include <winsock2.h>

#include <netdb.h>
#include <arpa/inet.h>

typedef struct addrinfo ADDRINFOA, *PADDRINFOA;
