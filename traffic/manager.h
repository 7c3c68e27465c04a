#pragma once
// The live aircraft manager: its tables and queues, the 10-ms tick and every
// operation on live and static AI aircraft. Everything here runs on the main
// loop thread unless a lock is named; the tick count is the time base of
// every due tick (one tick = 10 ms, 3000 ticks = 30 s).
#include <cstdint>
#include <deque>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "simlink/managermessage.h"
#include "simlink/queues.h"
#include "simlink/userdata.h"
#include "traffic/live.h"
#include "traffic/parkstate.h"
#include "traffic/records.h"

namespace twk {

// --- tables and queues (traffic/manager.cpp) ------------------------------------

extern std::vector<LiveAircraft> liveAircraft;   // in creation order
extern std::vector<AIAircraft> staticAircraft;   // ids at most 10000
extern std::vector<std::uint32_t> activationList; // hexids, taken from the back
extern std::deque<CreateRequest> liveCreateQueue;
extern std::deque<CreateRequest> staticCreateQueue;
extern std::deque<std::uint32_t> removalQueue;    // object ids
extern std::vector<std::string> ghostCallsigns;
extern std::set<std::string> noMatchSet;
extern std::deque<std::uint32_t> arrivalCheckList; // hexids
extern std::unordered_map<std::uint32_t, std::string_view> liveryByHexid;
extern std::vector<std::pair<std::uint32_t, std::uint32_t>> recentLearned; // hexid, half-hour

// Reserves the tables and deletes Callsign2ObjectId.txt (start of the workers).
void gf_startTrafficManager();
// Empties every table and the park airport (every exit and restart).
void gf_resetTrafficManager();
// One tick, mainLoop thread only.
void gf_trafficTick();
void lf_advanceLiveAircraft();
// The first live aircraft with that hexid / object id, or nullptr.
LiveAircraft* gf_findLiveByHexid(std::uint32_t hexid);
LiveAircraft* gf_findLiveByObjectId(std::uint32_t objectId);

// What the shell asks of the tables.
bool gf_staticAircraftEmpty();
std::size_t gf_noMatchCount();
void gf_clearNoMatches();
void gf_clearLiveryByHexid();
// The end of a run: every live aircraft in the simulator is removed, a
// queued creation dropped (or marked to be removed after it).
void gf_removeEveryLiveAircraft();
// A lost RealTraffic link: every live aircraft goes as at the end of a run,
// and so do those that would otherwise still appear from what the link fed:
// one waiting to be shown, and one whose object is being replaced under a
// new identity.
void gf_dropLiveTrafficOfLostLink();
// Hands every object id of the removal queue to the simulator link.
void gf_flushRemovalQueue();

// The tables belong to the main loop, which holds this lock for each of its
// steps. Any other thread that walks them (the end of a run) takes it for
// its walk, so a walk falls between two steps and never into one.
std::unique_lock<std::mutex> gf_lockManagerTables();
// Threads waiting in gf_lockManagerTables for a step to end.
extern std::atomic<int> managerTablesWaiting;

// What the tick hands on outside the manager, in slot order. The defaults
// are the program's own functions; tests replace entries to see the slots.
struct TrafficTickCalls {
    void (*queueRemove)(std::uint32_t objectId);
    void (*queueCreate)(const CreateRequest& request);
    void (*injectNextStatic)();
    void (*requestAircraftInRange)();
    void (*sendUserPosition)();
    UserAircraftData (*requestUserAircraftData)();
};
extern TrafficTickCalls trafficTickCalls;
void gf_resetTrafficTickCalls();
// The by-type request for every aircraft within the lateral range; a
// failure is warned about and counted as a request error.
void lf_requestAircraftInRange();
// Whether a tick whose position buffer swap finds the flush busy waits for
// it: only above 50 frames per second (and at an unknown rate); at lower
// rates the tick's positions are dropped instead.
bool lf_waitForPositionSwap(float frameRate);

// --- new live aircraft and the decision to show (traffic/newlive.cpp) ----------

void lf_applyTrafficRecord(const TrafficRecord& record);
void lf_newLiveFromRecord(TrafficRecord& record);
bool gf_isOffAirportRecord(const TrafficRecord& record);
void lf_decideToShow(LiveAircraft& aircraft);
void lf_activateLive(LiveAircraft& aircraft);
void lf_removeGhostOf(const std::string& callsign);
bool lf_liveCallsignExists(const std::string& callsign);
// The livery matching lives above the manager; it registers itself at the
// process start. Without one no aircraft gets a title.
using LiveryMatcher = void (*)(AircraftInfo& info);
void gf_setLiveryMatcher(LiveryMatcher matcher);

// --- commands and removal (traffic/commands.cpp) --------------------------------

// The one way an aircraft leaves the simulator: frees its stand, marks it
// removing and queues the removal of its object.
void gf_removeAIAircraft(AIAircraft& aircraft);
// Drops every queued static creation with that callsign and its table entry.
bool lf_dropQueuedStaticCreate(const std::string& callsign);
// Removes the first live aircraft in the simulator with exactly that callsign.
void gf_removeBlockedCallsign(const std::string& callsign);
// The object id the callsign look-up line shows; 0 when none.
extern std::uint32_t callsignLookupObjectId;
// Whether an object id is an AI object that may get commands: above the
// user's object id, and above 2 while that is not known yet. The commands
// and the post-create steps send nothing to any other id.
bool gf_isCommandableObject(std::uint32_t objectId);

// --- inbox and post-create steps (traffic/inboxpump.cpp) ------------------------

struct ParkedTime {
    std::uint32_t hexid = 0;
    std::int64_t seconds = 0;
};
// Copies of liveCreated and staticCreated messages; aux counts the steps
// done, -1 marks a finished entry. Under inboxMutex.
extern std::vector<ManagerMessage> postCreateList;
void gf_pumpManagerInbox();
void lf_handleManagerMessage(const ManagerMessage& message);
void lf_objectRemoved(std::uint32_t objectId);
void lf_postCreateStep(ManagerMessage& entry);
bool lf_finishStaticCreate(ManagerMessage& entry, AIAircraft& aircraft);
void lf_collectParkedTimes(std::vector<ParkedTime>& list);
// The PC clock (gf_pcTime, so the injectable clock) in 100-ns units: the
// unit of LiveAircraft::stoppedSince.
std::int64_t gf_pcClock100ns();

// --- created aircraft and landings (traffic/created.cpp) -----------------------

void liveAIAdded(LiveAircraft& aircraft, const ManagerMessage& message);
void lf_setAIFlightPlan(LiveAircraft& aircraft);
void lf_landed(LiveAircraft& aircraft);

// --- motion (traffic/motion.cpp, traffic/frame.cpp, traffic/ground.cpp) ---------

void lf_advanceAlongStream(LiveAircraft& aircraft);
void lf_startSegment(LiveAircraft& aircraft);
// Puts an aircraft that comes into the simulator while it rolls on the ground
// where the replay has it now, so the time its object took to be created is
// not carried along the whole taxi.
void lf_joinReplayOnGround(LiveAircraft& aircraft);
bool lf_allAirborneAhead(const LiveAircraft& aircraft);
bool lf_fastEnoughAhead(const LiveAircraft& aircraft);
void lf_frameStep(LiveAircraft& aircraft);
void lf_insertMidpoint(LiveAircraft& aircraft);
void lf_startPushBack(LiveAircraft& aircraft);
void lf_startPullOut(LiveAircraft& aircraft);

// --- taking a stand (traffic/stand.cpp) -----------------------------------------

// The stand branch of the activation, for a waiting aircraft whose front
// report is on the ground within 5 nm of a park airport with stands.
enum class StandActivation {
    parked,  // phase parked at a stand
    taxi,    // phase taxi
    skipped, // the front report was dropped; the aircraft keeps waiting
    deleted, // deleteFlag set
};
StandActivation lf_activateAtStand(LiveAircraft& aircraft);
void lf_makePlaceForLive(const LiveAircraft& aircraft, const Stand& stand);
// The hexid's entry of recentLearned takes the half-hour (appended when the
// hexid has none).
void gf_recordRecentLearned(std::uint32_t hexid, const WeekTime& when);

// --- collisions with the user (traffic/collision.cpp) ---------------------------

bool gf_avoidUserCollisionAir(LiveAircraft& aircraft);
void gf_avoidUserCollisionGround();
// Walks the live aircraft with the air collision check until one call
// returns true.
void gf_avoidUserCollisionAirAll();
// Forgets where the static aircraft were last checked (the manager's reset).
void gf_resetUserCollisionChecks();

// --- parked live aircraft, counterparts and removals (traffic/parked.cpp) --------

struct LiveArrivalProbe {
    std::string callsign; // without its last character
    LiveAircraft* aircraft = nullptr;
    bool onGround = false;
    bool matches(const AIAircraft& parked) const;
};
void gf_checkArrivalCounterpart();
bool gf_dropQueuedLiveCreate(const std::string& callsign);
void gf_removeAllStaticAircraft();
void gf_clearReservedStand();
int gf_countLiveParked(bool updateDisplay);
void gf_collectLiveStayers();
void lf_enforceMaxPark(int extra);
void gf_removeLiveParked(int count);
bool gf_removeFarthestLive(double floorNm);
void gf_applyMaxLive();
void gf_lookUpCallsignObjectId();
void gf_reportNoMatches();
// The live-versus-static ground check of the live aircraft that moved.
void gf_avoidLiveParkedCollisions();
// gf_removeStaticCounterparts over every live aircraft.
void gf_removeStaticCounterpartsOfAll();

} // namespace twk
