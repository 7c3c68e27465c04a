#pragma once
// A simulator that takes one connection, answers its open as the stand-in
// does (the open succeeds, then the OPEN message with the given application
// name) and from then on never reads: what a hung simulator looks like to
// the client library. Its socket buffers are kept small, so a client fills
// them soon. The thread and the sockets end with the object.
#include <atomic>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace twk::testing {

class SilentSimulator {
public:
    explicit SilentSimulator(std::string applicationName = "KittyHawk");
    ~SilentSimulator();
    SilentSimulator(const SilentSimulator&) = delete;
    SilentSimulator& operator=(const SilentSimulator&) = delete;

    int port() const { return port_; }
    // A client's open has been answered.
    bool opened() const { return opened_; }

private:
    void serve();

    std::string applicationName_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int port_ = 0;
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool ending_ = false;
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

} // namespace twk::testing
