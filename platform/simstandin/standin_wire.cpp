/*
 * Moves length-prefixed frames over a stream socket, which may split or join them at will. Senders
 * build a frame in memory and write it in a loop; the reader takes the fixed header first, then
 * exactly the payload it announces.
 */
#include "standin_wire.h"

#include "standin_net.h"

namespace simstandin::wire {
namespace {

bool readAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    long r = net::receiveSome(fd, p, n);
    // An interrupted call moved no bytes and is simply repeated; 0 means the peer closed, which
    // fails even halfway through a frame.
    if (r < 0 && net::interrupted()) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    long w = net::sendSome(fd, p, n);
    if (w < 0 && net::interrupted()) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool appendFrame(std::vector<uint8_t>& out, Kind kind, const uint8_t* data, size_t size) {
  // The length counts the kind byte too: a 3-byte payload has length 4 and takes 8 bytes in all.
  if (size + 1 > kMaxFrame) return false;
  const uint32_t len = static_cast<uint32_t>(size + 1);
  const uint8_t head[5] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
                           static_cast<uint8_t>(len >> 24), kind};
  out.insert(out.end(), head, head + sizeof head);
  if (size) out.insert(out.end(), data, data + size);
  return true;
}

bool writeFrame(int fd, Kind kind, const uint8_t* data, size_t size) {
  std::vector<uint8_t> buf;
  buf.reserve(kFrameHeader + size);
  return appendFrame(buf, kind, data, size) && writeAll(fd, buf.data(), buf.size());
}

bool readFrame(int fd, uint8_t& kind, std::vector<uint8_t>& payload) {
  uint8_t head[5];
  if (!readAll(fd, head, sizeof head)) return false;
  const uint32_t len = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  // Checked before the resize, so a bad length cannot underflow len - 1 or force a huge
  // allocation.
  if (len == 0 || len > kMaxFrame) return false;
  kind = head[4];
  payload.resize(len - 1);
  return payload.empty() || readAll(fd, payload.data(), payload.size());
}

}  // namespace simstandin::wire
