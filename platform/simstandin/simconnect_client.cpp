// The client side of SimConnect: every call becomes a request to the
// stand-in simulator, either to an engine registered in this process or over
// a loopback TCP socket to the sim-standin program (port from TWK_SIM_PORT).
// As with the simulator's own library, a call queues its request and returns
// at once; what the simulator makes of it, a refusal included, arrives later
// as messages. Received messages wait in a queue until
// SimConnect_CallDispatch hands them to the callback on the caller's thread.
#include <SimConnect.h>
#include <simconnect_queues.h>

#include "simstandin/engine.h"
#include "standin_core.h"
#include "standin_wire.h"

#include "standin_net.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

using nlohmann::json;
using Message = std::vector<uint8_t>;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kDefaultPort = 50500;
constexpr auto kConnectTimeout = std::chrono::seconds(2);
constexpr auto kOpenTimeout = std::chrono::seconds(5);
// How long a close waits for the queued requests to go out and the
// simulator to end the session.
constexpr auto kCloseLinger = std::chrono::seconds(1);
// The writer gathers a burst of requests for this long, or this many bytes,
// before it writes them.
constexpr auto kCoalesce = std::chrono::microseconds(200);
constexpr size_t kCoalesceBytes = 64u << 10;

// Writes a request as a CBOR map (of indefinite length, so that a call need
// not count its arguments) from the start of a buffer that the caller
// reuses: a call allocates nothing once the buffer has grown.
class Cbor {
 public:
  explicit Cbor(Bytes& out) : out_(out) {}

  const uint8_t* data() const { return out_.data(); }
  size_t size() const { return used_; }

  Cbor& begin() {
    *grow(1) = 0xBF;
    return *this;
  }
  void end() { *grow(1) = 0xFF; }
  Cbor& text(std::string_view key, std::string_view value) {
    string(key);
    string(value);
    return *this;
  }
  Cbor& uint(std::string_view key, uint64_t value) {
    string(key);
    head(0, value);
    return *this;
  }
  Cbor& real(std::string_view key, double value) {
    string(key);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t* p = grow(9);
    *p++ = 0xFB;
    for (int shift = 56; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(bits >> shift);
    return *this;
  }
  Cbor& real32(std::string_view key, float value) {
    string(key);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t* p = grow(5);
    *p++ = 0xFA;
    for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(bits >> shift);
    return *this;
  }
  Cbor& flag(std::string_view key, bool value) {
    string(key);
    *grow(1) = value ? 0xF5 : 0xF4;
    return *this;
  }
  Cbor& bytes(std::string_view key, const uint8_t* data, size_t size) {
    string(key);
    head(2, size);
    if (size) std::memcpy(grow(size), data, size);
    return *this;
  }
  // A nested map: its fields follow, closed by end().
  Cbor& map(std::string_view key) {
    string(key);
    return begin();
  }

 private:
  // Room for n more bytes after those used.
  uint8_t* grow(size_t n) {
    if (used_ + n > out_.size()) out_.resize(std::max(2 * out_.size(), used_ + n + 256));
    uint8_t* p = out_.data() + used_;
    used_ += n;
    return p;
  }
  void head(uint8_t major, uint64_t v) {
    const uint8_t m = static_cast<uint8_t>(major << 5);
    if (v < 24) {
      *grow(1) = static_cast<uint8_t>(m | v);
      return;
    }
    const int bytes = v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFFu ? 4 : 8;
    uint8_t* p = grow(1 + static_cast<size_t>(bytes));
    *p++ = static_cast<uint8_t>(m | (bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27));
    for (int i = bytes - 1; i >= 0; --i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void string(std::string_view s) {
    head(3, s.size());
    if (!s.empty()) std::memcpy(grow(s.size()), s.data(), s.size());
  }

  Bytes& out_;
  size_t used_ = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Queues one encoded request; E_FAIL when the link is gone or cannot take
  // more.
  virtual HRESULT submit(const uint8_t* request, size_t size) = 0;
  virtual void close() = 0;
  // False once the simulator's side of the link has gone (it quit, crashed
  // or closed the session): nothing more will arrive.
  virtual bool alive() const = 0;
  virtual size_t unsentBytes() const { return 0; }

  // Encodes a request: its call name and packet id, then what fill adds.
  template <class Fill>
  HRESULT call(std::string_view name, Fill&& fill) {
    thread_local Bytes scratch;
    const DWORD packet = ++packetCounter_;
    lastPacket_.store(packet);
    Cbor request(scratch);
    request.begin().text("call", name).uint("packet", packet);
    fill(request);
    request.end();
    return submit(request.data(), request.size());
  }

  // Keeps a received message for the next dispatch. A full queue gives up
  // its oldest messages: nobody has dispatched for minutes.
  void push(const uint8_t* data, size_t size) {
    if (size < sizeof(SIMCONNECT_RECV)) return;
    const size_t cost = size + simconnect::kMessageOverhead;
    std::lock_guard lock(inboxMutex_);
    if (cost > simconnect::kMaxReceivedBytes) {
      ++dropped_;
      return;
    }
    while (!inbox_.empty() && inboxBytes_ + cost > simconnect::kMaxReceivedBytes) {
      inboxBytes_ -= inbox_.front().size() + simconnect::kMessageOverhead;
      inbox_.pop_front();
      ++dropped_;
    }
    inbox_.emplace_back(data, data + size);
    inboxBytes_ += cost;
  }

  std::deque<Message> takeAll() {
    std::lock_guard lock(inboxMutex_);
    std::deque<Message> out;
    out.swap(inbox_);
    inboxBytes_ = 0;
    return out;
  }

  simconnect::QueueState queueState() const {
    simconnect::QueueState s;
    {
      std::lock_guard lock(inboxMutex_);
      s.receivedMessages = inbox_.size();
      s.receivedBytes = inboxBytes_;
      s.droppedMessages = dropped_;
    }
    s.unsentBytes = unsentBytes();
    return s;
  }

  DWORD lastPacket() const { return lastPacket_.load(); }

 private:
  mutable std::mutex inboxMutex_;
  std::deque<Message> inbox_;
  size_t inboxBytes_ = 0;
  uint64_t dropped_ = 0;
  std::atomic<DWORD> packetCounter_{0};
  std::atomic<DWORD> lastPacket_{0};
};

// The engine runs in this process: a request is carried out within the
// call, and a refusal of the engine's failure injection is the call's result.
class InProcessConnection : public Connection {
 public:
  explicit InProcessConnection(std::shared_ptr<simstandin::Core> core) : core_(std::move(core)) {}
  // The engine's sink points at this object: end the session first.
  ~InProcessConnection() override { close(); }

  HRESULT open(const std::string& name) {
    return core_->open(name, [this](const uint8_t* d, size_t n) { push(d, n); }, session_);
  }
  HRESULT submit(const uint8_t* request, size_t size) override {
    json r;
    try {
      r = json::from_cbor(request, request + size);
    } catch (const json::exception&) {
      return E_INVALIDARG;
    }
    return core_->call(session_, r);
  }
  void close() override { core_->close(session_); }
  bool alive() const override { return core_->sessionOpen(session_); }

 private:
  std::shared_ptr<simstandin::Core> core_;
  uint64_t session_ = 0;
};

// The sim-standin program over loopback. Calls append their framed request
// to a buffer that a writer thread puts on the socket; a reader thread keeps
// the received messages. Neither a simulator that stops reading nor one that
// stops answering can block a caller: the buffer is bounded and every wait
// is.
class SocketConnection : public Connection {
 public:
  ~SocketConnection() override { close(); }

  HRESULT open(uint16_t port, const std::string& name) {
    fd_ = simstandin::net::streamSocket();
    if (fd_ < 0) return E_FAIL;
    simstandin::net::setIntOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
    if (!connectWithin(port, kConnectTimeout)) return E_FAIL;
    reader_ = std::thread([this] { readLoop(); });
    const auto bytes = json::to_cbor(json{{"call", "Open"}, {"name", name}});
    if (!simstandin::wire::writeFrame(fd_, simstandin::wire::kRequest, bytes.data(), bytes.size())) return E_FAIL;
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kOpenTimeout, [this] { return reply_.has_value() || dead_; })) return E_FAIL;
    if (!reply_ || *reply_ != S_OK) return E_FAIL;
    writer_ = std::thread([this] { writeLoop(); });
    return S_OK;
  }

  HRESULT submit(const uint8_t* request, size_t size) override {
    bool wake = false;
    {
      auto lock = lockBriefly();
      if (dead_ || closing_) return E_FAIL;
      const size_t framed = simstandin::wire::kFrameHeader + size;
      if (out_.size() + inflight_ + framed > simconnect::kMaxUnsentBytes) return E_FAIL;
      if (!simstandin::wire::appendFrame(out_, simstandin::wire::kRequest, request, size)) return E_INVALIDARG;
      // Only a waiting writer needs the wake-up; a busy one takes the whole
      // buffer when it comes back.
      wake = std::exchange(writerWaiting_, false) || (coalescing_ && out_.size() >= kCoalesceBytes);
    }
    if (wake) outReady_.notify_one();
    return S_OK;
  }

  void close() override {
    std::lock_guard closeLock(closeMutex_);
    if (fd_ < 0) return;
    const auto deadline = Clock::now() + kCloseLinger;
    {
      std::unique_lock lock(mutex_);
      closing_ = true;
      outReady_.notify_all();
      // What was queued goes out, the Close among it, then the simulator
      // ends the session and its side of the link.
      if (writer_.joinable()) changed_.wait_until(lock, deadline, [this] { return writerDone_ || dead_; });
      changed_.wait_until(lock, deadline, [this] { return dead_; });
    }
    simstandin::net::shutdownBoth(fd_);
#ifdef _WIN32
    // A shutdown does not always wake a send that a simulator which stopped
    // reading holds up in the writer; closing the socket cancels it.
    simstandin::net::closeSocket(fd_);
#endif
    if (writer_.joinable()) writer_.join();
    if (reader_.joinable()) reader_.join();
#ifndef _WIN32
    simstandin::net::closeSocket(fd_);
#endif
    fd_ = -1;
  }

  bool alive() const override {
    std::lock_guard lock(mutex_);
    return !dead_;
  }

  size_t unsentBytes() const override {
    std::lock_guard lock(mutex_);
    return out_.size() + inflight_;
  }

 private:
  // The writer holds the lock for a few instructions at a time. A caller
  // that finds it taken spins for a moment instead of going to sleep: under
  // load, waking up again can cost the caller a millisecond while it holds
  // the program's command lock.
  std::unique_lock<std::mutex> lockBriefly() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    for (int i = 0; i < 1000 && !lock.owns_lock(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      lock.try_lock();
    }
    if (!lock.owns_lock()) lock.lock();
    return lock;
  }

  bool connectWithin(uint16_t port, std::chrono::milliseconds limit) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    simstandin::net::setBlocking(fd_, false);
    int r = ::connect(simstandin::net::native(fd_), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r != 0 && simstandin::net::connectPending() &&
        simstandin::net::waitReady(fd_, true, static_cast<int>(limit.count())) == 1 &&
        simstandin::net::socketError(fd_) == 0)
      r = 0;
    simstandin::net::setBlocking(fd_, true);
    return r == 0;
  }

  void readLoop() {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    while (simstandin::wire::readFrame(fd_, kind, payload)) {
      if (kind == simstandin::wire::kMessage) {
        push(payload.data(), payload.size());
      } else if (kind == simstandin::wire::kReply) {
        HRESULT hr = E_FAIL;
        try {
          hr = json::from_cbor(payload).value("hr", static_cast<HRESULT>(E_FAIL));
        } catch (const json::exception&) {
        }
        std::lock_guard lock(mutex_);
        reply_ = hr;
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    dead_ = true;
    changed_.notify_all();
    outReady_.notify_all();
  }

  void writeLoop() {
    Bytes batch;
    for (;;) {
      {
        // Spins for the lock too: a writer asleep on it would cost the caller
        // that holds it a wake-up call when it lets go.
        auto lock = lockBriefly();
        inflight_ = 0;
        if (out_.empty() && !closing_ && !dead_) {
          writerWaiting_ = true;
          outReady_.wait(lock, [this] { return !out_.empty() || closing_ || dead_; });
          writerWaiting_ = false;
          // Requests come in bursts (a frame's flush): let the burst end
          // before taking it, rather than competing with the caller for
          // the buffer while it is still writing.
          if (!closing_ && !dead_) {
            coalescing_ = true;
            outReady_.wait_for(lock, kCoalesce,
                               [this] { return out_.size() >= kCoalesceBytes || closing_ || dead_; });
            coalescing_ = false;
          }
        }
        if (out_.empty() || dead_) break;
        // The emptied buffer goes back to the callers with its capacity.
        batch.clear();
        batch.swap(out_);
        inflight_ = batch.size();
      }
      if (!simstandin::wire::writeAll(fd_, batch.data(), batch.size())) {
        std::lock_guard lock(mutex_);
        inflight_ = 0;
        dead_ = true;
        simstandin::net::shutdownBoth(fd_);
        break;
      }
    }
    std::lock_guard lock(mutex_);
    // Everything queued is out: the simulator reads to the end and closes.
    if (!dead_) simstandin::net::shutdownSend(fd_);
    writerDone_ = true;
    changed_.notify_all();
  }

  int fd_ = -1;
  std::thread reader_, writer_;
  std::mutex closeMutex_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;   // reply, end of the writer, end of the link
  std::condition_variable outReady_;  // a request for the writer, or the close
  Bytes out_;                         // framed requests not yet taken by the writer
  size_t inflight_ = 0;               // bytes the writer is putting on the socket
  bool writerWaiting_ = false;
  bool coalescing_ = false;
  bool closing_ = false;
  bool writerDone_ = false;
  bool dead_ = false;
  std::optional<HRESULT> reply_;
};

std::mutex handlesMutex;
std::map<HANDLE, std::shared_ptr<Connection>> handles;

std::shared_ptr<Connection> find(HANDLE h) {
  std::lock_guard lock(handlesMutex);
  auto it = handles.find(h);
  return it == handles.end() ? nullptr : it->second;
}

uint16_t portFromEnvironment() {
  const char* text = std::getenv("TWK_SIM_PORT");
  if (!text || !*text) return kDefaultPort;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v <= 0 || v > 65535) return kDefaultPort;
  return static_cast<uint16_t>(v);
}

std::string_view text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

template <class Fill>
HRESULT request(HANDLE h, std::string_view call, Fill&& fill) {
  auto c = find(h);
  if (!c) return E_INVALIDARG;
  return c->call(call, std::forward<Fill>(fill));
}

}  // namespace

namespace simconnect {

std::string hostPathOf(std::string_view path) {
#ifdef _WIN32
  // Wine's kernel32 names the host path of a Windows one; Windows itself has
  // no such function.
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  static const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName == nullptr || path.empty() || path.size() > 32767) return {};
  const int size = static_cast<int>(path.size());
  const int wideSize = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
  if (wideSize <= 0) return {};
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), wideSize);
  char* host = unixFileName(wide.c_str());
  if (host == nullptr) return {};
  std::string result(host);
  HeapFree(GetProcessHeap(), 0, host);
  return result;
#else
  (void)path;
  return {};
#endif
}

std::optional<QueueState> queueState(HANDLE hSimConnect) {
  auto c = find(hSimConnect);
  if (!c) return std::nullopt;
  return c->queueState();
}

}  // namespace simconnect

HRESULT SIMCONNECT_CALL SimConnect_Open(HANDLE* phSimConnect, LPCSTR szName, HWND, DWORD, HANDLE, DWORD) {
  if (!phSimConnect) return E_INVALIDARG;
  *phSimConnect = nullptr;
  std::shared_ptr<Connection> conn;
  const std::string name(text(szName));
  if (auto core = simstandin::registeredCore()) {
    auto c = std::make_shared<InProcessConnection>(core);
    if (c->open(name) != S_OK) return E_FAIL;
    conn = c;
  } else {
    auto c = std::make_shared<SocketConnection>();
    if (c->open(portFromEnvironment(), name) != S_OK) return E_FAIL;
    conn = c;
  }
  HANDLE h = conn.get();
  {
    std::lock_guard lock(handlesMutex);
    handles[h] = std::move(conn);
  }
  *phSimConnect = h;
  return S_OK;
}

HRESULT SIMCONNECT_CALL SimConnect_Close(HANDLE hSimConnect) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard lock(handlesMutex);
    auto it = handles.find(hSimConnect);
    if (it == handles.end()) return E_INVALIDARG;
    c = std::move(it->second);
    handles.erase(it);
  }
  c->call("Close", [](Cbor&) {});
  c->close();
  return S_OK;
}

HRESULT SIMCONNECT_CALL SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext) {
  auto c = find(hSimConnect);
  if (!c) return E_INVALIDARG;
  if (!pfcnDispatch) return E_INVALIDARG;
  // A link whose simulator has gone fails the dispatch once every message it
  // delivered before going has been handed over, so the caller learns that
  // the simulator is gone even when it left without a QUIT. Asked before
  // the queue is taken: whatever arrived before the end is then in it.
  const bool gone = !c->alive();
  // Taken out under the queue's lock, handed over without it: the callback
  // may call back into the library.
  auto messages = c->takeAll();
  if (messages.empty() && gone) return E_FAIL;
  for (auto& m : messages)
    pfcnDispatch(reinterpret_cast<SIMCONNECT_RECV*>(m.data()), static_cast<DWORD>(m.size()), pContext);
  return S_OK;
}

HRESULT SIMCONNECT_CALL SimConnect_SubscribeToSystemEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                          const char* name) {
  return request(h, "SubscribeToSystemEvent", [&](Cbor& r) { r.uint("event", EventID).text("name", text(name)); });
}

HRESULT SIMCONNECT_CALL SimConnect_UnsubscribeFromSystemEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID) {
  return request(h, "UnsubscribeFromSystemEvent", [&](Cbor& r) { r.uint("event", EventID); });
}

HRESULT SIMCONNECT_CALL SimConnect_AddToDataDefinition(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                       const char* DatumName, const char* UnitsName,
                                                       SIMCONNECT_DATATYPE DatumType, float fEpsilon, DWORD DatumID) {
  return request(h, "AddToDataDefinition", [&](Cbor& r) {
    r.uint("def", DefineID)
        .text("name", text(DatumName))
        .text("unit", text(UnitsName))
        .uint("type", DatumType)
        .real32("epsilon", fEpsilon)
        .uint("datum", DatumID);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_ClearDataDefinition(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID) {
  return request(h, "ClearDataDefinition", [&](Cbor& r) { r.uint("def", DefineID); });
}

HRESULT SIMCONNECT_CALL SimConnect_MapClientEventToSimEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                            const char* EventName) {
  return request(h, "MapClientEventToSimEvent",
                 [&](Cbor& r) { r.uint("event", EventID).text("name", text(EventName)); });
}

HRESULT SIMCONNECT_CALL SimConnect_AddClientEventToNotificationGroup(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                                     SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                                     BOOL bMaskable) {
  return request(h, "AddClientEventToNotificationGroup", [&](Cbor& r) {
    r.uint("group", GroupID).uint("event", EventID).flag("maskable", bMaskable != 0);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_SetNotificationGroupPriority(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                                DWORD uPriority) {
  return request(h, "SetNotificationGroupPriority",
                 [&](Cbor& r) { r.uint("group", GroupID).uint("priority", uPriority); });
}

HRESULT SIMCONNECT_CALL SimConnect_RequestDataOnSimObject(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                          SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                          SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_PERIOD Period,
                                                          SIMCONNECT_DATA_REQUEST_FLAG Flags, DWORD origin,
                                                          DWORD interval, DWORD limit) {
  return request(h, "RequestDataOnSimObject", [&](Cbor& r) {
    r.uint("req", RequestID)
        .uint("def", DefineID)
        .uint("object", ObjectID)
        .uint("period", Period)
        .uint("flags", Flags)
        .uint("origin", origin)
        .uint("interval", interval)
        .uint("limit", limit);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_RequestDataOnSimObjectType(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                              SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                              DWORD dwRadiusMeters, SIMCONNECT_SIMOBJECT_TYPE type) {
  return request(h, "RequestDataOnSimObjectType", [&](Cbor& r) {
    r.uint("req", RequestID).uint("def", DefineID).uint("radius", dwRadiusMeters).uint("type", type);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_SetDataOnSimObject(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                      SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_SET_FLAG Flags,
                                                      DWORD ArrayCount, DWORD cbUnitSize, void* pDataSet) {
  const size_t size = static_cast<size_t>(cbUnitSize) * (ArrayCount == 0 ? 1 : ArrayCount);
  if (size > simstandin::wire::kMaxFrame / 2) return E_INVALIDARG;
  if (size > 0 && !pDataSet) return E_INVALIDARG;
  return request(h, "SetDataOnSimObject", [&](Cbor& r) {
    r.uint("def", DefineID)
        .uint("object", ObjectID)
        .uint("flags", Flags)
        .uint("count", ArrayCount)
        .uint("unitSize", cbUnitSize)
        .bytes("data", static_cast<const uint8_t*>(pDataSet), size);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_TransmitClientEvent(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID,
                                                       SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData,
                                                       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                       SIMCONNECT_EVENT_FLAG Flags) {
  return request(h, "TransmitClientEvent", [&](Cbor& r) {
    r.uint("object", ObjectID).uint("event", EventID).uint("data", dwData).uint("group", GroupID).uint("flags", Flags);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_AICreateNonATCAircraft(HANDLE h, const char* szContainerTitle,
                                                          const char* szTailNumber,
                                                          SIMCONNECT_DATA_INITPOSITION InitPos,
                                                          SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, "AICreateNonATCAircraft", [&](Cbor& r) {
    r.text("title", text(szContainerTitle)).text("tail", text(szTailNumber));
    r.map("init")
        .real("lat", InitPos.Latitude)
        .real("lon", InitPos.Longitude)
        .real("alt", InitPos.Altitude)
        .real("pitch", InitPos.Pitch)
        .real("bank", InitPos.Bank)
        .real("heading", InitPos.Heading)
        .uint("onGround", InitPos.OnGround)
        .uint("airspeed", InitPos.Airspeed)
        .end();
    r.uint("req", RequestID);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_AIRemoveObject(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID,
                                                  SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, "AIRemoveObject", [&](Cbor& r) { r.uint("object", ObjectID).uint("req", RequestID); });
}

HRESULT SIMCONNECT_CALL SimConnect_AIReleaseControl(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID,
                                                    SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, "AIReleaseControl", [&](Cbor& r) { r.uint("object", ObjectID).uint("req", RequestID); });
}

// A Windows program under Wine talks to a stand-in simulator of the host
// system, which opens the host's paths: the request carries the host's form
// of the flight plan's path beside the path as given.
HRESULT SIMCONNECT_CALL SimConnect_AISetAircraftFlightPlan(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID,
                                                           const char* szFlightPlanPath,
                                                           SIMCONNECT_DATA_REQUEST_ID RequestID) {
  const std::string hostPath = simconnect::hostPathOf(text(szFlightPlanPath));
  return request(h, "AISetAircraftFlightPlan", [&](Cbor& r) {
    r.uint("object", ObjectID).text("path", text(szFlightPlanPath));
    if (!hostPath.empty()) r.text("hostPath", hostPath);
    r.uint("req", RequestID);
  });
}

HRESULT SIMCONNECT_CALL SimConnect_GetLastSentPacketID(HANDLE h, DWORD* pdwError) {
  if (!pdwError) return E_INVALIDARG;
  auto c = find(h);
  if (!c) return E_INVALIDARG;
  *pdwError = c->lastPacket();
  return S_OK;
}

HRESULT SIMCONNECT_CALL SimConnect_RequestSystemState(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                      const char* szState) {
  return request(h, "RequestSystemState",
                 [&](Cbor& r) { r.uint("req", RequestID).text("state", text(szState)); });
}
