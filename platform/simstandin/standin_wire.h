// Framing of the loopback link between the client library and the
// sim-standin program: [u32 length][u8 kind][payload], little-endian.
// Requests and replies carry CBOR; messages carry the SIMCONNECT_RECV bytes.
//
// Calls are one-way: the client writes a request and goes on; only the Open
// request is answered by a reply (whether the simulator took the
// connection). Whatever a request causes, a refusal included, comes back as
// messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simstandin::wire {

enum Kind : uint8_t { kRequest = 1, kReply = 2, kMessage = 3 };

constexpr size_t kMaxFrame = 16u << 20;
constexpr size_t kFrameHeader = 5;  // length and kind

// Appends one frame to out; false (nothing appended) when it is too large.
bool appendFrame(std::vector<uint8_t>& out, Kind kind, const uint8_t* data, size_t size);
// Writes all bytes; false when the peer is gone.
bool writeAll(int fd, const uint8_t* data, size_t size);
// Writes the whole frame; false when the peer is gone.
bool writeFrame(int fd, Kind kind, const uint8_t* data, size_t size);
// Reads one frame; false at end of stream, on an error or a frame too large.
bool readFrame(int fd, uint8_t& kind, std::vector<uint8_t>& payload);

}  // namespace simstandin::wire
