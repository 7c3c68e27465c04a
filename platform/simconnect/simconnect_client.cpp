// The client side of SimConnect: every call becomes a request to the
// stand-in simulator, either to an engine registered in this process or over
// a loopback TCP socket to the sim-standin program (port from TWK_SIM_PORT).
// Received messages wait in a queue until SimConnect_CallDispatch hands them
// to the callback on the caller's thread.
#include <SimConnect.h>

#include "simstandin/engine.h"
#include "standin_core.h"
#include "standin_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
#include <thread>

namespace {

using nlohmann::json;
using Message = std::vector<uint8_t>;

// Used when TWK_SIM_PORT is unset, empty or not a valid port number.
constexpr uint16_t kDefaultPort = 50500;
// The longest a calling thread blocks on one socket request, Open and Close included. A link that
// overruns it counts as dead from then on.
constexpr auto kReplyTimeout = std::chrono::seconds(10);

// One client's link to a simulator. The base class numbers requests and holds the inbox; a
// subclass supplies the transport and calls push for each message that arrives. The inbox has its
// own mutex, because push may run on another thread than the one that dispatches.
class Connection {
 public:
  virtual ~Connection() = default;
  // Sends one request and returns the simulator's result for it.
  virtual HRESULT send(const json& request) = 0;
  // Ends the link. SimConnect_Close calls it and the subclass destructor calls it again, so an
  // implementation must bear repeated calls.
  virtual void close() = 0;
  // False once the simulator's side of the link has gone (it quit, crashed
  // or closed the session): nothing more will arrive.
  virtual bool alive() const = 0;

  // Stamps the request with the next packet number, starting at 1, and sends it. The number is
  // stored before sending, so a request that fails still counts as the last one sent. Both open
  // methods go around this function, so the Open request uses no number.
  HRESULT call(json request) {
    const DWORD packet = ++packetCounter_;
    lastPacket_.store(packet);
    request["packet"] = packet;
    return send(request);
  }

  void push(const uint8_t* data, size_t size) {
    // Dispatch later casts the bytes to SIMCONNECT_RECV, so anything shorter than that header is
    // dropped here rather than read past its end.
    if (size < sizeof(SIMCONNECT_RECV)) return;
    std::lock_guard lock(inboxMutex_);
    inbox_.emplace_back(data, data + size);
  }

  // Empties the inbox with a swap, so the lock is held only briefly and the messages keep their
  // order of arrival.
  std::deque<Message> takeAll() {
    std::lock_guard lock(inboxMutex_);
    std::deque<Message> out;
    out.swap(inbox_);
    return out;
  }

  DWORD lastPacket() const { return lastPacket_.load(); }

 private:
  std::mutex inboxMutex_;
  std::deque<Message> inbox_;
  std::atomic<DWORD> packetCounter_{0};
  std::atomic<DWORD> lastPacket_{0};
};

// Link to an engine in the same process. Requests are direct calls into the core, and the shared
// pointer keeps the core alive for as long as the connection exists.
class InProcessConnection : public Connection {
 public:
  explicit InProcessConnection(std::shared_ptr<simstandin::Core> core) : core_(std::move(core)) {}
  // The engine's sink points at this object: end the session first.
  ~InProcessConnection() override { close(); }

  HRESULT open(const std::string& name) {
    // The sink captures this, so the object must stay at its address and outlive the session.
    // session_ is what send, close and alive later pass back to the core.
    return core_->open(name, [this](const uint8_t* d, size_t n) { push(d, n); }, session_);
  }
  HRESULT send(const json& request) override { return core_->call(session_, request); }
  void close() override { core_->close(session_); }
  bool alive() const override { return core_->sessionOpen(session_); }

 private:
  std::shared_ptr<simstandin::Core> core_;
  uint64_t session_ = 0;
};

// Link over TCP. A reader thread takes in every frame, queues messages and passes replies to the
// thread waiting in send. Requests go one at a time, since a reply carries nothing here that ties
// it to a particular request.
class SocketConnection : public Connection {
 public:
  // Joins the reader even when open failed halfway: destroying a std::thread that is still
  // joinable would terminate the program.
  ~SocketConnection() override { close(); }

  HRESULT open(uint16_t port, const std::string& name) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return E_FAIL;
    // Turns off Nagle's algorithm. Each call waits for its reply, so a small request held back for
    // batching would delay the caller directly.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return E_FAIL;
    }
    // The reader must run before Open is sent, because the reply to Open arrives through it.
    reader_ = std::thread([this] { readLoop(); });
    return send(json{{"call", "Open"}, {"name", name}});
  }

  HRESULT send(const json& request) override {
    // Held for the whole exchange, so a second caller waits until the first has its reply and
    // cannot take or reset it. The lock order is sendMutex_ first, then replyMutex_.
    std::lock_guard sendLock(sendMutex_);
    std::unique_lock lock(replyMutex_);
    if (dead_ || fd_ < 0) return E_FAIL;
    // Cleared before the write, not after: the reply may arrive before this thread starts to wait,
    // and the predicate below then finds it at once.
    reply_.reset();
    const auto bytes = json::to_cbor(request);
    // Released during the write so that the reader can go on storing replies and alive() does not
    // block behind a slow socket.
    lock.unlock();
    if (!simstandin::wire::writeFrame(fd_, simstandin::wire::kRequest, bytes.data(), bytes.size())) return E_FAIL;
    lock.lock();
    if (!replied_.wait_for(lock, kReplyTimeout, [this] { return reply_.has_value() || dead_; })) {
      // After a timeout the link is given up. If it stayed in use, the late reply could be taken
      // for the answer to the next request.
      dead_ = true;
      return E_FAIL;
    }
    // A reply that came in just before the link ended still counts; without one, the end of the
    // link is a failure.
    return reply_ ? *reply_ : E_FAIL;
  }

  void close() override {
    std::lock_guard lock(closeMutex_);
    // The order matters. Shutdown wakes the reader from its blocking read, the join waits until it
    // has left, and only then is the descriptor closed, so the reader cannot touch a number the
    // system has reused. Setting fd_ to -1 makes a second close do nothing.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool alive() const override {
    std::lock_guard lock(replyMutex_);
    return !dead_;
  }

 private:
  // Runs on the reader thread until readFrame fails, which is also how close() stops it. Frames of
  // any other kind are skipped.
  void readLoop() {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    while (simstandin::wire::readFrame(fd_, kind, payload)) {
      if (kind == simstandin::wire::kMessage) {
        push(payload.data(), payload.size());
      } else if (kind == simstandin::wire::kReply) {
        // Stays E_FAIL when the reply cannot be decoded or has no usable "hr". The waiting caller
        // is still woken, and fails at once instead of running into the timeout.
        HRESULT hr = E_FAIL;
        try {
          hr = json::from_cbor(payload).value("hr", static_cast<HRESULT>(E_FAIL));
        } catch (const json::exception&) {
        }
        std::lock_guard lock(replyMutex_);
        reply_ = hr;
        replied_.notify_all();
      }
    }
    // Wakes a caller still waiting for a reply, so that it fails now rather than after ten
    // seconds.
    std::lock_guard lock(replyMutex_);
    dead_ = true;
    replied_.notify_all();
  }

  int fd_ = -1;
  std::thread reader_;
  std::mutex sendMutex_, closeMutex_;
  // Guards reply_ and dead_, which the reader and the callers share. Mutable because alive() is
  // const.
  mutable std::mutex replyMutex_;
  std::condition_variable replied_;
  std::optional<HRESULT> reply_;
  bool dead_ = false;
};

// Guards the map only. It is not held while a request runs, so a slow simulator on one handle does
// not block calls on another.
std::mutex handlesMutex;
std::map<HANDLE, std::shared_ptr<Connection>> handles;

// Returns a shared owner, so a connection stays valid for a call in progress even if another
// thread closes its handle meanwhile. Null for a handle that is unknown or already closed.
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
  // The whole text must be a number from 1 to 65535. "50600" is taken; "80x" stops at the x, and
  // "0" and "70000" are out of range, so all three give the default.
  if (*end != '\0' || v <= 0 || v > 65535) return kDefaultPort;
  return static_cast<uint16_t>(v);
}

// Optional strings may be null, and building a std::string from null is undefined, so null is sent
// as an empty string.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// The common path of the calls below: E_INVALIDARG for an unknown handle, otherwise whatever the
// connection returns, which is E_FAIL when a socket link is dead.
HRESULT request(HANDLE h, json r) {
  auto c = find(h);
  if (!c) return E_INVALIDARG;
  return c->call(std::move(r));
}

}  // namespace

HRESULT SimConnect_Open(HANDLE* phSimConnect, LPCSTR szName, HWND, DWORD, HANDLE, DWORD) {
  if (!phSimConnect) return E_INVALIDARG;
  *phSimConnect = nullptr;
  std::shared_ptr<Connection> conn;
  // An engine registered in this process takes precedence; the socket and TWK_SIM_PORT are used
  // only when there is none.
  if (auto core = simstandin::registeredCore()) {
    auto c = std::make_shared<InProcessConnection>(core);
    if (c->open(text(szName)) != S_OK) return E_FAIL;
    conn = c;
  } else {
    auto c = std::make_shared<SocketConnection>();
    if (c->open(portFromEnvironment(), text(szName)) != S_OK) return E_FAIL;
    conn = c;
  }
  // The handle is the connection's address. It is read before the move below, which leaves conn
  // null.
  HANDLE h = conn.get();
  {
    std::lock_guard lock(handlesMutex);
    handles[h] = std::move(conn);
  }
  *phSimConnect = h;
  return S_OK;
}

HRESULT SimConnect_Close(HANDLE hSimConnect) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard lock(handlesMutex);
    auto it = handles.find(hSimConnect);
    if (it == handles.end()) return E_INVALIDARG;
    // Taken out of the map under the lock, so of two threads closing the same handle only one gets
    // the connection and the other gets E_INVALIDARG.
    c = std::move(it->second);
    handles.erase(it);
  }
  // The result is ignored: the handle is already gone, and closing succeeds even when the
  // simulator no longer answers.
  c->call(json{{"call", "Close"}});
  c->close();
  return S_OK;
}

// Does not wait for messages: with an empty queue and a live link it returns S_OK without calling
// back. Messages that arrive during the callbacks wait for the next call.
HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext) {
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
  // The batch and c are local, so a callback may even close this handle; the remaining messages
  // are still handed over. The pointers it receives are valid only until this function returns.
  for (auto& m : messages)
    pfcnDispatch(reinterpret_cast<SIMCONNECT_RECV*>(m.data()), static_cast<DWORD>(m.size()), pContext);
  return S_OK;
}

// As in the calls below, the braces become a JSON object because each inner pair starts with a
// string. One element of another shape would turn the whole list into an array.
HRESULT SimConnect_SubscribeToSystemEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* name) {
  return request(h, {{"call", "SubscribeToSystemEvent"}, {"event", EventID}, {"name", text(name)}});
}

HRESULT SimConnect_UnsubscribeFromSystemEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID) {
  return request(h, {{"call", "UnsubscribeFromSystemEvent"}, {"event", EventID}});
}

HRESULT SimConnect_AddToDataDefinition(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID, const char* DatumName,
                                       const char* UnitsName, SIMCONNECT_DATATYPE DatumType, float fEpsilon,
                                       DWORD DatumID) {
  return request(h, {{"call", "AddToDataDefinition"},
                     {"def", DefineID},
                     {"name", text(DatumName)},
                     {"unit", text(UnitsName)},
                     {"type", static_cast<DWORD>(DatumType)},
                     {"epsilon", fEpsilon},
                     {"datum", DatumID}});
}

HRESULT SimConnect_ClearDataDefinition(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID) {
  return request(h, {{"call", "ClearDataDefinition"}, {"def", DefineID}});
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE h, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* EventName) {
  return request(h, {{"call", "MapClientEventToSimEvent"}, {"event", EventID}, {"name", text(EventName)}});
}

// bMaskable goes out as a JSON boolean, so any nonzero value counts as true.
HRESULT SimConnect_AddClientEventToNotificationGroup(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                     SIMCONNECT_CLIENT_EVENT_ID EventID, BOOL bMaskable) {
  return request(h, {{"call", "AddClientEventToNotificationGroup"},
                     {"group", GroupID},
                     {"event", EventID},
                     {"maskable", bMaskable != 0}});
}

HRESULT SimConnect_SetNotificationGroupPriority(HANDLE h, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD uPriority) {
  return request(h, {{"call", "SetNotificationGroupPriority"}, {"group", GroupID}, {"priority", uPriority}});
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID,
                                          SIMCONNECT_PERIOD Period, SIMCONNECT_DATA_REQUEST_FLAG Flags, DWORD origin,
                                          DWORD interval, DWORD limit) {
  return request(h, {{"call", "RequestDataOnSimObject"},
                     {"req", RequestID},
                     {"def", DefineID},
                     {"object", ObjectID},
                     {"period", static_cast<DWORD>(Period)},
                     {"flags", Flags},
                     {"origin", origin},
                     {"interval", interval},
                     {"limit", limit}});
}

HRESULT SimConnect_RequestDataOnSimObjectType(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                              SIMCONNECT_DATA_DEFINITION_ID DefineID, DWORD dwRadiusMeters,
                                              SIMCONNECT_SIMOBJECT_TYPE type) {
  return request(h, {{"call", "RequestDataOnSimObjectType"},
                     {"req", RequestID},
                     {"def", DefineID},
                     {"radius", dwRadiusMeters},
                     {"type", static_cast<DWORD>(type)}});
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE h, SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID,
                                      SIMCONNECT_DATA_SET_FLAG Flags, DWORD ArrayCount, DWORD cbUnitSize,
                                      void* pDataSet) {
  // A count of 0 means one element: unit size 8 with count 0 copies 8 bytes, though "count" is
  // still sent as 0. Widening first matters where size_t has 64 bits: 65536 times 65536 would wrap
  // to 0 in a DWORD and slip past the limit below.
  const size_t size = static_cast<size_t>(cbUnitSize) * (ArrayCount == 0 ? 1 : ArrayCount);
  // Half a frame leaves ample room for the other fields and the CBOR encoding around the data.
  if (size > simstandin::wire::kMaxFrame / 2) return E_INVALIDARG;
  if (size > 0 && !pDataSet) return E_INVALIDARG;
  const auto* p = static_cast<const uint8_t*>(pDataSet);
  // Copies the caller's block, so the request does not refer to that memory. A null pointer gets
  // here only with size 0 and gives an empty block.
  std::vector<uint8_t> block(p, p + size);
  return request(h, {{"call", "SetDataOnSimObject"},
                     {"def", DefineID},
                     {"object", ObjectID},
                     {"flags", Flags},
                     {"count", ArrayCount},
                     {"unitSize", cbUnitSize},
                     {"data", json::binary(std::move(block))}});
}

HRESULT SimConnect_TransmitClientEvent(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                       DWORD dwData, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                       SIMCONNECT_EVENT_FLAG Flags) {
  return request(h, {{"call", "TransmitClientEvent"},
                     {"object", ObjectID},
                     {"event", EventID},
                     {"data", dwData},
                     {"group", GroupID},
                     {"flags", Flags}});
}

// The position is spelled out field by field in a nested object, so the request does not depend on
// the structure's memory layout.
HRESULT SimConnect_AICreateNonATCAircraft(HANDLE h, const char* szContainerTitle, const char* szTailNumber,
                                          SIMCONNECT_DATA_INITPOSITION InitPos, SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, {{"call", "AICreateNonATCAircraft"},
                     {"title", text(szContainerTitle)},
                     {"tail", text(szTailNumber)},
                     {"init",
                      {{"lat", InitPos.Latitude},
                       {"lon", InitPos.Longitude},
                       {"alt", InitPos.Altitude},
                       {"pitch", InitPos.Pitch},
                       {"bank", InitPos.Bank},
                       {"heading", InitPos.Heading},
                       {"onGround", InitPos.OnGround},
                       {"airspeed", InitPos.Airspeed}}},
                     {"req", RequestID}});
}

HRESULT SimConnect_AIRemoveObject(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, {{"call", "AIRemoveObject"}, {"object", ObjectID}, {"req", RequestID}});
}

HRESULT SimConnect_AIReleaseControl(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, {{"call", "AIReleaseControl"}, {"object", ObjectID}, {"req", RequestID}});
}

// Sends the path as text; the file itself is not opened here.
HRESULT SimConnect_AISetAircraftFlightPlan(HANDLE h, SIMCONNECT_OBJECT_ID ObjectID, const char* szFlightPlanPath,
                                           SIMCONNECT_DATA_REQUEST_ID RequestID) {
  return request(h, {{"call", "AISetAircraftFlightPlan"},
                     {"object", ObjectID},
                     {"path", text(szFlightPlanPath)},
                     {"req", RequestID}});
}

// Answers from the connection's own counter without a request, so it works on a dead link too. It
// gives 0 until the first call after Open, then the number of the latest request, failed ones
// included.
HRESULT SimConnect_GetLastSentPacketID(HANDLE h, DWORD* pdwError) {
  if (!pdwError) return E_INVALIDARG;
  auto c = find(h);
  if (!c) return E_INVALIDARG;
  *pdwError = c->lastPacket();
  return S_OK;
}

// Not in TWK_SIMCONNECT_FUNCTIONS, so the loader's table has no entry for it.
HRESULT SimConnect_RequestSystemState(HANDLE h, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szState) {
  return request(h, {{"call", "RequestSystemState"}, {"req", RequestID}, {"state", text(szState)}});
}
