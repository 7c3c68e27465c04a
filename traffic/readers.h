#pragma once
// The two UDP streams of RealTraffic: traffic lines on one port, weather on
// another. Each stream is read by a receiver object that its own reader
// thread runs; the common base owns the socket and the receive loop and
// hands every datagram to the receiver's onData. Also the two reader lamps
// of the status band.
#include <winsock2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace twk {

inline constexpr std::size_t udpBufferSize = 16384;
inline constexpr int defaultTrafficPort = 49005;
inline constexpr int defaultWeatherPort = 49004;

// The ports the start of the workers passes to the readers. Tests set them
// (0 = an ephemeral port, see UdpReceiver::boundPort) to run in parallel.
extern std::atomic<int> trafficPort;
extern std::atomic<int> weatherPort;

class UdpReceiver {
public:
    UdpReceiver();
    virtual ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // Handles `datagram`.
    virtual void onData() = 0;
    // Called once after the receive loop has ended.
    virtual void onStopped() {}

    // Starts Winsock 2.2 and creates the UDP socket; SysErrorException 30, 31.
    void open();
    // Binds to the port (loopback only while RealTraffic runs on this PC);
    // SysErrorException 32.
    void bindPort(int port);
    // Receives until stopped (or an exit is requested); then closes the
    // socket and calls onStopped.
    void receiveLoop();
    // The stopper's part: sets stopRequested, wakes a blocked receive and
    // closes the socket (the loop closes it itself when it is running, so
    // the descriptor is never reused under it).
    void stop();
    // Closes the socket when it is still open (after a failed start).
    void closeSocket();
    // The port the socket is bound to; 0 when none.
    int boundPort() const;

    std::string_view datagram; // the current datagram's text
    std::atomic<bool> stopRequested{false};
    std::atomic<std::uint32_t> datagramCount{0};
    std::uint32_t countAtLastTick = 0;
    std::array<char, udpBufferSize> buffer{};
    std::string previousDatagram;
    WSADATA wsaData{};
    std::atomic<SOCKET> sock{INVALID_SOCKET};
    sockaddr_in address{};
    int addressLength = 16;

    // Hands one datagram on as the receive loop does (duplicate test
    // included); the loop and the tests use it.
    void deliver(const char* data, std::size_t length);

private:
    std::mutex socketMutex_; // the close decision between stopper and loop
    bool loopRunning_ = false;
};

class QnhReceiver : public UdpReceiver {
public:
    void onData() override;
    void onStopped() override;

    // hPa; the weather thread's, reset by gf_resetReaders.
    std::atomic<int> lastQnh{0};
};

extern QnhReceiver qnhReceiver;

// The QNH (hPa) the rest of the program uses.
extern std::atomic<int> currentQnh;
// The lamp is known to show 1, so a further datagram needs no repaint.
extern std::atomic<bool> trafficLampLit;
extern std::atomic<bool> weatherLampLit;
// A UDP reader ended with an error; the main loop's 30-s work ends the run.
extern std::atomic<bool> readerFailed;

// Thread bodies, started detached by the start of the workers.
void TrafficReader(int port);
void WeatherReader(int port);

// Stops both readers (weather first): what FinalExit does.
void gf_stopReaders();

// Shows and logs that a reader stopped with an error and sets readerFailed.
void gf_reportReaderStopped(bool traffic, const std::string& error);

// The lamps' once-a-while refresh by the main loop (only while the
// RealTraffic link is up).
void gf_tickReaderLamps();
// Prepares the receivers for the next connection (RealTraffic link, restart).
void gf_resetReaders();

} // namespace twk
