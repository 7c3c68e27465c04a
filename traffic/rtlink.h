#pragma once
// The TCP link to RealTraffic when it runs on this PC: the program plays
// the part of a PSX server. RealTraffic connects to the listening port, the
// program asks for its version and then tells it the user aircraft's
// position every second (and, at the professional level, the simulator's
// UTC time) in PSX's "Qs" line format. One client is served.
#include <winsock2.h>

#include "simlink/userdata.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace twk {

// TCP sockets of the link, INVALID_SOCKET (-1) when none.
extern std::atomic<SOCKET> listenSocket;
extern std::atomic<SOCKET> clientSocket;
// A client is connected.
extern std::atomic<bool> rtConnected;
// RealTraffic's installation was found on this PC (set by the start-up).
extern std::atomic<bool> rtLocal;
// The major number of ARCHIVE_VERSION, shown in the RealTraffic text.
extern std::atomic<int> archiveWeek;
// How long the version reply is waited for and read, from the request on
// (5 s; tests shorten it). A reply is also read no further than a few KB.
extern std::atomic<int> versionReplyMilliseconds;

// Opens the listening socket on the loopback address and the given port
// (PORT_NUMBER; "0" picks a free port). SysErrorException 0..6.
void gf_listenForRealTraffic(const std::string& port);
// The port the listening socket is bound to; 0 when none.
int gf_realTrafficListenPort();

// Accepts one client, waiting until one connects, the listening socket is
// closed or an exit is requested. False when none was accepted.
bool waitForClient();
// One send of the whole text; a failure closes the client socket.
bool sendDataPacket(const std::string& text);
// One receive of at most 8192 bytes; empty on an error or a closed link.
// A timeout below 0 waits until data arrive, the link closes or an exit is
// requested.
std::string receive(int timeoutMilliseconds = -1);

// The start-up connection: waits for RealTraffic, asks for its version and
// reads the reply. A reply that is no JSON (also one cut off at its bounds)
// raises the parser's exception. When an exit ends the wait, the link is
// left as it is for FinalExit to close.
void gf_connectRealTraffic();
// What RealTraffic's version reply says: the version text ("?" when it
// gives none) and whether the level is the professional one.
struct RealTrafficVersion {
    std::string version = "?";
    bool professional = true;
};
// Reads a version reply; throws (the JSON library's exceptions) for a reply
// that is no JSON or a version that is no text. Touches nothing else.
RealTrafficVersion gf_parseRealTrafficVersion(const std::string& reply);
// The reply to the version request, read within its time and size bounds;
// empty when none came.
std::string lf_receiveVersionReply();
// Takes the edition (level) and version from RealTraffic's reply.
void lf_readRealTrafficVersion(const std::string& reply);

// "Qs121=pitch;bank;heading;altitude;speed;lat;lon\r\n" of the user data.
std::string lf_userPositionText(const UserAircraftData& user);
// Sends the user position (every second); on a lost link waits for
// RealTraffic to connect again.
void gf_sendUserPosition();
// The main loop's form: never waits. While the link is down a thread of its
// own waits for RealTraffic to connect again (at most one such thread; the
// close of the link ends it), so the loop goes on serving removals, the
// inbox and the traffic queue meanwhile.
void gf_sendUserPositionNoWait();
// "Qs123={ms}\r\n" with the simulator's UTC time, when connected and > 0.
void gf_sendSimTime(std::int64_t seconds);
// Sends "exit" when connected and closes both sockets.
void gf_closeRealTrafficLink();

} // namespace twk
