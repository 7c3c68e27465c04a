// Serves a stand-in engine to SimConnect clients over loopback TCP.
#pragma once

#include "simstandin/engine.h"

#include <cstdint>
#include <memory>

namespace simstandin {

class Server {
 public:
  // Listens on 127.0.0.1:port (0 picks a free port). Throws
  // std::runtime_error when the port cannot be bound.
  Server(Engine& engine, uint16_t port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const;
  // Stops accepting, closes every connection and waits for their threads.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace simstandin
