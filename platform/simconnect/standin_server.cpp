// The stand-in simulator's socket side: one thread accepts, one thread per
// client reads requests and answers each with its result. Messages from the
// engine are written as they arise, so a request's immediate answers reach
// the client before the request's result does.
#include "simstandin/server.h"

#include "standin_core.h"
#include "standin_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace simstandin {
namespace {

// Held in a std::list so its address stays fixed: the client's thread and the engine's message
// callback both keep pointing at it until the entry is erased.
struct Client {
  int fd = -1;
  // Replies come from the client's own thread while engine messages may come from another; holding
  // this for a whole frame keeps the two from mixing on the socket.
  std::mutex writeMutex;
  std::thread thread;
  // Set as the last act of serve(), so a reaper that sees it true waits only briefly in join().
  std::atomic<bool> done{false};
};

void reply(Client& c, HRESULT hr) {
  const auto bytes = nlohmann::json::to_cbor(nlohmann::json{{"hr", hr}});
  std::lock_guard lock(c.writeMutex);
  wire::writeFrame(c.fd, wire::kReply, bytes.data(), bytes.size());
}

}  // namespace

struct Server::Impl {
  std::shared_ptr<Core> core;
  int listenFd = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptThread;
  std::mutex clientsMutex;
  std::list<Client> clients;

  // Runs on the client's thread. The first request must be "Open", which fills session; later
  // requests go to the core under that session until a "Close", a bad frame or the end of the
  // link.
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
      const std::string call = request.value("call", "");
      if (!open) {
        if (call != "Open") break;
        Client* self = &c;
        HRESULT hr = core->open(
            request.value("name", ""),
            [self](const uint8_t* d, size_t n) {
              std::lock_guard lock(self->writeMutex);
              wire::writeFrame(self->fd, wire::kMessage, d, n);
              SIMCONNECT_RECV head{};
              // Copying at most the header's size handles a short message: the missing fields stay
              // zero.
              std::memcpy(&head, d, std::min(n, sizeof head));
              // The simulator is gone after QUIT: end the link once it is sent.
              if (head.dwID == SIMCONNECT_RECV_ID_QUIT) ::shutdown(self->fd, SHUT_RDWR);
            },
            session);
        reply(c, hr);
        if (hr != S_OK) break;
        open = true;
        continue;
      }
      HRESULT hr = core->call(session, request);
      reply(c, hr);
      if (call == "Close") break;
    }
    // Reached after a dropped link as well as after "Close". The session must end before the
    // Client goes, because its callback holds a pointer to it.
    if (open) core->close(session);
    ::shutdown(c.fd, SHUT_RDWR);
    c.done = true;
  }

  void acceptLoop() {
    while (!stopping) {
      pollfd p{listenFd, POLLIN, 0};
      // The 100 ms timeout bounds how long stop() waits for this loop to notice the flag.
      int r = ::poll(&p, 1, 100);
      if (r <= 0) continue;
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(clientsMutex);
      // Finished clients are collected only here, so their descriptor and thread stay until the
      // next connection or stop().
      reapLocked();
      auto& c = clients.emplace_back();
      c.fd = fd;
      c.thread = std::thread([this, &c] { serve(c); });
    }
  }

  void reapLocked() {
    for (auto it = clients.begin(); it != clients.end();) {
      if (it->done) {
        it->thread.join();
        ::close(it->fd);
        it = clients.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Server::Server(Engine& engine, uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->core = engine.core();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    // The text is taken before close(), which may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
  // With port 0 the system picks the port, so the bound address is read back for port().
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->listenFd = fd;
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

Server::~Server() { stop(); }

uint16_t Server::port() const { return impl_->port; }

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  // Once the accept thread has ended, no client can be added and nothing polls the listening
  // descriptor, so it can be closed.
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  ::close(impl_->listenFd);
  std::lock_guard lock(impl_->clientsMutex);
  // All links are shut down before the first join, which wakes every blocked read at once;
  // descriptors are closed only after their thread has ended.
  for (auto& c : impl_->clients) ::shutdown(c.fd, SHUT_RDWR);
  for (auto& c : impl_->clients) {
    if (c.thread.joinable()) c.thread.join();
    ::close(c.fd);
  }
  impl_->clients.clear();
}

}  // namespace simstandin
