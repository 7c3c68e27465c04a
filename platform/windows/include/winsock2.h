// The Windows build's <winsock2.h>: the system's own header. Windows raises
// no signal for a send on a closed connection, so the flag that keeps POSIX
// systems from doing so is none here.
#pragma once

#include_next <winsock2.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif
