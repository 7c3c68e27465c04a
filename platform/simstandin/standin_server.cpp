// The stand-in simulator's socket side: one thread accepts; per client one
// thread reads and carries out its requests and one thread writes its
// messages. The engine only ever appends to a client's outgoing queue while
// it holds its lock; the writing happens on the client's writer thread, so a
// client that stops reading holds up nobody but itself, and once its queue
// passes the limit it is dropped.
#include "simstandin/server.h"

#include "standin_core.h"
#include "standin_wire.h"

#include "standin_net.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace simstandin {
namespace {

struct Outgoing {
  std::vector<uint8_t> frame;
  bool endsLink = false;  // the simulator is gone once this is written (QUIT)
};

struct Client {
  int fd = -1;
  std::thread reader, writer;
  std::atomic<bool> done{false};  // both threads have ended

  std::mutex outMutex;
  std::condition_variable outReady;
  std::deque<Outgoing> out;
  size_t queuedBytes = 0;    // in out
  size_t inflightBytes = 0;  // taken by the writer, being written
  bool ending = false;       // nothing more is queued; the writer ends once out is empty
};

}  // namespace

struct Server::Impl {
  std::shared_ptr<Core> core;
  size_t maxQueuedBytes = kDefaultMaxQueuedBytes;
  int listenFd = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<size_t> droppedClients{0};
  std::thread acceptThread;
  mutable std::mutex clientsMutex;
  std::list<Client> clients;

  // Appends one frame for the client; never blocks and never writes, so the
  // engine may call it with its lock held.
  void queue(Client& c, wire::Kind kind, const uint8_t* data, size_t size, bool endsLink = false) {
    Outgoing o;
    o.endsLink = endsLink;
    if (!wire::appendFrame(o.frame, kind, data, size)) return;
    std::lock_guard lock(c.outMutex);
    if (c.ending) return;
    if (c.queuedBytes + c.inflightBytes + o.frame.size() > maxQueuedBytes) {
      // The client no longer reads: drop it. Its reader ends at the
      // shutdown and closes its session, outside the engine's lock.
      c.ending = true;
      c.out.clear();
      c.queuedBytes = 0;
      net::shutdownBoth(c.fd);
      ++droppedClients;
      c.outReady.notify_all();
      return;
    }
    c.queuedBytes += o.frame.size();
    const bool wasEmpty = c.out.empty();
    c.out.push_back(std::move(o));
    if (wasEmpty) c.outReady.notify_all();
  }

  void reply(Client& c, HRESULT hr) {
    const auto bytes = nlohmann::json::to_cbor(nlohmann::json{{"hr", hr}});
    queue(c, wire::kReply, bytes.data(), bytes.size());
  }

  // A request the simulator refused comes back as an exception naming its
  // packet, as every other error found after a call does.
  void refused(Client& c, DWORD packet) {
    const auto m = exceptionMessage(SIMCONNECT_EXCEPTION_ERROR, packet, SIMCONNECT_RECV_EXCEPTION::UNKNOWN_INDEX);
    queue(c, wire::kMessage, reinterpret_cast<const uint8_t*>(&m), sizeof m);
  }

  void writeLoop(Client& c) {
    std::vector<uint8_t> bytes;
    for (;;) {
      std::deque<Outgoing> batch;
      {
        std::unique_lock lock(c.outMutex);
        c.outReady.wait(lock, [&] { return !c.out.empty() || c.ending; });
        if (c.out.empty()) break;
        batch.swap(c.out);
        c.inflightBytes = c.queuedBytes;
        c.queuedBytes = 0;
      }
      bytes.clear();
      bool endsLink = false;
      for (auto& o : batch) {
        bytes.insert(bytes.end(), o.frame.begin(), o.frame.end());
        if (o.endsLink) {
          endsLink = true;
          break;
        }
      }
      const bool written = wire::writeAll(c.fd, bytes.data(), bytes.size());
      {
        std::lock_guard lock(c.outMutex);
        c.inflightBytes = 0;
        if (!written || endsLink) {
          c.ending = true;
          c.out.clear();
          c.queuedBytes = 0;
        }
      }
      if (!written || endsLink) break;
    }
    // Nothing more will be written: the client reads the end of the link.
    net::shutdownBoth(c.fd);
  }

  void serve(Client& c) {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    uint64_t session = 0;
    bool open = false;
    while (wire::readFrame(c.fd, kind, payload)) {
      if (kind != wire::kRequest) break;
      nlohmann::json request;
      try {
        request = nlohmann::json::from_cbor(payload);
      } catch (const nlohmann::json::exception&) {
        break;  // not one of ours: drop the peer
      }
      if (!request.is_object()) break;
      const std::string call = request.value("call", "");
      if (!open) {
        if (call != "Open") break;
        Client* self = &c;
        HRESULT hr = core->open(
            request.value("name", ""),
            [this, self](const uint8_t* d, size_t n) {
              SIMCONNECT_RECV head{};
              std::memcpy(&head, d, std::min(n, sizeof head));
              queue(*self, wire::kMessage, d, n, head.dwID == SIMCONNECT_RECV_ID_QUIT);
            },
            session);
        reply(c, hr);
        if (hr != S_OK) break;
        open = true;
        continue;
      }
      HRESULT hr = core->call(session, request);
      if (call == "Close") break;
      if (hr != S_OK) {
        const auto packet = request.find("packet");
        refused(c, packet != request.end() && packet->is_number_unsigned() ? packet->get<DWORD>() : 0);
      }
    }
    // After the close the engine no longer calls this client's sink.
    if (open) core->close(session);
    {
      std::lock_guard lock(c.outMutex);
      c.ending = true;
      c.outReady.notify_all();
    }
    if (c.writer.joinable()) c.writer.join();
    net::shutdownBoth(c.fd);
    c.done = true;
  }

  void acceptLoop() {
    while (!stopping) {
      int r = net::waitReady(listenFd, false, 100);
      if (r <= 0) continue;
      int fd = net::acceptOne(listenFd);
      if (fd < 0) continue;
      net::setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
      std::lock_guard lock(clientsMutex);
      reapLocked();
      auto& c = clients.emplace_back();
      c.fd = fd;
      c.writer = std::thread([this, &c] { writeLoop(c); });
      c.reader = std::thread([this, &c] { serve(c); });
    }
  }

  void reapLocked() {
    for (auto it = clients.begin(); it != clients.end();) {
      if (it->done) {
        it->reader.join();
        net::closeSocket(it->fd);
        it = clients.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Server::Server(Engine& engine, uint16_t port, size_t maxQueuedBytes) : impl_(std::make_unique<Impl>()) {
  impl_->core = engine.core();
  impl_->maxQueuedBytes = maxQueuedBytes;
  int fd = net::streamSocket();
  if (fd < 0) throw std::runtime_error("socket: " + net::lastErrorText());
#ifndef _WIN32
  // On Windows this option would let another socket take the port away.
  net::setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(net::native(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(net::native(fd), 16) != 0) {
    std::string why = net::lastErrorText();
    net::closeSocket(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  net::socklen_t len = sizeof addr;
  ::getsockname(net::native(fd), reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->listenFd = fd;
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

Server::~Server() { stop(); }

uint16_t Server::port() const { return impl_->port; }

Server::Stats Server::stats() const {
  Stats s;
  std::lock_guard lock(impl_->clientsMutex);
  for (auto& c : impl_->clients) {
    if (c.done) continue;
    ++s.clients;
    std::lock_guard out(c.outMutex);
    const size_t bytes = c.queuedBytes + c.inflightBytes;
    s.queuedBytes += bytes;
    s.largestQueue = std::max(s.largestQueue, bytes);
  }
  s.droppedClients = impl_->droppedClients;
  return s;
}

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  net::closeSocket(impl_->listenFd);
  std::lock_guard lock(impl_->clientsMutex);
  for (auto& c : impl_->clients) net::shutdownBoth(c.fd);
  for (auto& c : impl_->clients) {
    if (c.reader.joinable()) c.reader.join();
    net::closeSocket(c.fd);
  }
  impl_->clients.clear();
}

}  // namespace simstandin
