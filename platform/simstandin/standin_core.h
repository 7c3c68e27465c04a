// Inside of the stand-in simulator engine, shared by the engine, the client
// library's transports and the socket server. Not part of the public headers.
#pragma once

#include "simstandin/engine.h"

#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace simstandin {

// The EXCEPTION message the simulator sends for an error found after a call.
SIMCONNECT_RECV_EXCEPTION exceptionMessage(DWORD code, DWORD sendId, DWORD index);

// Receives the bytes of one message (a SIMCONNECT_RECV struct) for a session.
// Called with the engine's lock held: it must not call back into the engine.
using Sink = std::function<void(const uint8_t* data, size_t size)>;

struct Datum {
  std::string key;  // upper case, no index
  int index = 0;    // ":N" suffix, 0 when none
  std::string unit;
  SIMCONNECT_DATATYPE type = SIMCONNECT_DATATYPE_FLOAT64;
  DatumInfo info;   // as the client sent it
};

struct Subscription {
  DWORD event = 0;
  std::string key;   // upper case
  std::string name;  // as the client spelled it
};

struct Periodic {
  DWORD request = 0, define = 0, object = 0;
  SIMCONNECT_PERIOD period = SIMCONNECT_PERIOD_ONCE;
  DWORD flags = 0, interval = 0, limit = 0;
  uint64_t nextDueUs = 0;
  uint64_t periodsSeen = 0;
  uint64_t sent = 0;
  std::vector<uint8_t> lastBlock;
};

struct Session {
  uint64_t id = 0;
  std::string name;
  Sink sink;
  bool closed = false;
  std::map<DWORD, std::vector<Datum>> defs;
  std::vector<Subscription> systemEvents;     // in subscription order
  std::map<DWORD, std::string> clientEvents;  // client event id -> upper-case sim event
  std::vector<std::pair<DWORD, std::string>> clientEventOrder;  // as mapped, names as sent
  std::map<DWORD, std::vector<GroupMember>> groups;
  std::map<DWORD, DWORD> groupPriority;
  std::vector<nlohmann::json> setupCalls;
  std::vector<Periodic> periodic;
};

class Core {
 public:
  explicit Core(Config config);

  // Transports.
  HRESULT open(const std::string& clientName, Sink sink, uint64_t& sessionId);
  HRESULT call(uint64_t sessionId, const nlohmann::json& request);
  void close(uint64_t sessionId);
  // The session is open and the simulator still talks on it.
  bool sessionOpen(uint64_t sessionId) const;
  // The engine object is gone: every later call fails.
  void shutdown();

  void step(uint64_t us);
  uint64_t nowUs() const;
  void setRunning(bool running);
  bool running() const;
  void injectQuit();
  void injectFlightLoaded(const std::string& file);
  void injectSimRunning(bool running);
  void teleportUser(double lat, double lon, std::optional<double> altFt);
  void injectException(DWORD code, DWORD sendId, DWORD index);
  void failNextCalls(const std::string& call, int count);

  std::optional<AiObject> object(DWORD id) const;
  std::vector<DWORD> objectIds() const;
  UserState user() const;
  std::vector<nlohmann::json> trace() const;
  size_t sessionCount() const;
  std::vector<SessionInfo> sessions() const;
  const Config& config() const { return config_; }

 private:
  struct Pending {
    uint64_t dueUs = 0;
    uint64_t session = 0;
    DWORD object = 0;
    DWORD request = 0;
  };

  // All below run with mutex_ held.
  HRESULT dispatchCall(Session& s, const std::string& call, const nlohmann::json& r, DWORD packet);
  void processDue(uint64_t t);
  void runScript(const nlohmann::json& action);
  void frame();
  void answer(Session& s, Periodic& p, bool byType = false);
  void sendDataMessage(Session& s, DWORD id, DWORD request, DWORD object, DWORD define,
                       const std::vector<uint8_t>& block, DWORD count, DWORD entry, DWORD outOf);
  void sendException(Session& s, DWORD code, DWORD sendId, DWORD index);
  void sendEvent(Session& s, DWORD eventId, DWORD data);
  void broadcastSystemEvent(const std::string& name, DWORD data);
  void sendObjectEvent(const std::string& name, DWORD objectId);
  void sendFileName(Session& s, DWORD eventId, const std::string& file);
  void sendQuit(Session& s);
  void deliver(Session& s, const void* data, size_t size);
  void announce(const Pending& p);
  void removeObject(DWORD id, const char* why);
  bool isUser(DWORD id) const { return id == SIMCONNECT_OBJECT_ID_USER || id == config_.userObjectId; }
  bool objectKnown(DWORD id) const;
  std::vector<uint8_t> buildBlock(const std::vector<Datum>& def, DWORD object) const;
  void applyBlock(AiObject& o, const std::vector<Datum>& def, const uint8_t* data, size_t size);
  void applyClientEvent(AiObject& o, const std::string& name, DWORD data);
  // The timeline alone, then with the teleports applied.
  UserState timelineAt(uint64_t us) const;
  UserState userAt(uint64_t us) const;
  SessionInfo infoOf(const Session& s) const;
  void retire(const Session& s);
  // The engine's own record of what happened (kept in memory for tests).
  void traceLine(DWORD object, const std::string& event, nlohmann::json fields);
  // One line of the trace file, in the form a person reads: "t" (UTC epoch
  // seconds), "event" and "objectId" first, then the event's values.
  void traceReadable(DWORD object, const std::string& event, nlohmann::json values);
  bool aiOnGround(const AiObject& o) const;
  bool tracing() const { return traceFile_.is_open() || config_.keepTraceInMemory; }

  Config config_;
  mutable std::mutex mutex_;
  bool alive_ = true;
  bool running_ = true;
  bool simRunning_ = true;
  uint64_t now_ = 0;
  uint64_t framePeriodUs_ = 33333;
  uint64_t nextFrameUs_ = 0;
  uint64_t frameCount_ = 0;
  size_t nextScript_ = 0;
  uint64_t nextSession_ = 1;
  DWORD nextObject_ = 100;
  std::map<uint64_t, Session> sessions_;
  std::map<DWORD, AiObject> objects_;
  std::map<DWORD, uint64_t> owner_;  // object -> creating session
  std::map<DWORD, uint64_t> lastPositionTraceUs_;
  std::vector<Pending> pending_;
  std::map<std::string, int> failures_;
  // The last teleport: where the user was put and the timeline's state at
  // that moment; the timeline's later changes are added to the place.
  struct Teleport {
    UserState place, timeline;
  };
  std::optional<Teleport> teleport_;
  std::deque<SessionInfo> closedSessions_;
  std::vector<nlohmann::json> trace_;
  std::ofstream traceFile_;
};

}  // namespace simstandin
