// Serves a stand-in engine to SimConnect clients over loopback TCP.
#pragma once

#include "simstandin/engine.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace simstandin {

class Server {
 public:
  // Messages for one client waiting to be written beyond this many bytes
  // mean that the client has stopped reading: it is dropped, as a simulator
  // drops a client that no longer takes its messages.
  static constexpr size_t kDefaultMaxQueuedBytes = 8u << 20;

  // Listens on 127.0.0.1:port (0 picks a free port). Throws
  // std::runtime_error when the port cannot be bound.
  Server(Engine& engine, uint16_t port, size_t maxQueuedBytes = kDefaultMaxQueuedBytes);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const;
  // Stops accepting, closes every connection and waits for their threads.
  void stop();

  struct Stats {
    size_t clients = 0;      // connections being served
    size_t queuedBytes = 0;  // messages not yet written, all clients together
    size_t largestQueue = 0; // the same, for the client with the most
    size_t droppedClients = 0;
  };
  Stats stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace simstandin
