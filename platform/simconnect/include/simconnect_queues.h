// What our SimConnect client library holds for one connection, for tests and
// benchmarks. Not part of the simulator's library: the program never needs it.
//
// Both queues of a connection are bounded, so that a simulator that stops
// reading, or a program that stops dispatching, cannot make the library grow:
//   - received messages wait for SimConnect_CallDispatch up to
//     kMaxReceivedBytes (each message counted with kMessageOverhead); beyond
//     that the oldest are dropped;
//   - requests that calls have queued wait for the socket up to
//     kMaxUnsentBytes; beyond that calls fail with E_FAIL.
#pragma once

#include <SimConnect.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simconnect {

inline constexpr size_t kMaxReceivedBytes = 1u << 20;
inline constexpr size_t kMessageOverhead = 64;
inline constexpr size_t kMaxUnsentBytes = 8u << 20;

struct QueueState {
  size_t receivedMessages = 0;   // waiting for SimConnect_CallDispatch
  size_t receivedBytes = 0;      // the same, as counted against kMaxReceivedBytes
  uint64_t droppedMessages = 0;  // dropped for want of room, never handed over
  size_t unsentBytes = 0;        // queued by calls, not yet written to the socket
};

// The state of an open handle; empty for an unknown one.
std::optional<QueueState> queueState(HANDLE hSimConnect);

// The host system's form of a path the program gives the library: under
// Wine the Unix path of a Windows one (the stand-in simulator is a program of
// the host). Empty elsewhere, and where Wine knows no such path.
std::string hostPathOf(std::string_view path);

}  // namespace simconnect
