#pragma once
// Command queues of the simulator link. Other threads never talk to the
// simulator while it draws a frame: they append commands here and the
// SimClient thread sends all of them when the frame event arrives.
//
// simCommandMutex guards every queue below and every SimConnect request made
// outside the SimClient thread. It may be taken while inboxMutex is held,
// never the reverse. The frame flush only try-locks it: a busy mutex skips
// that frame and the next frame sends everything, in queue order.
#include <SimConnect.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// One AI aircraft to create. id is the live aircraft's hexid (above 10000)
// or a static aircraft's id (at most 10000); the callsign goes to the
// simulator as tail number and comes back as the object's ATC ID.
struct CreateRequest {
    SIMCONNECT_DATA_INITPOSITION position{};
    std::string callsign;
    std::string_view liveryTitle; // a view into the livery database, which outlives every request
    std::uint32_t id = 0;
};

struct ClientEventCommand {
    std::uint32_t objectId = 0;
    std::uint32_t eventId = 0; // a client event, EVT_...
    std::uint32_t data = 0;

    friend bool operator==(const ClientEventCommand&, const ClientEventCommand&) = default;
};

// The DEF_AI_POSITION block followed by the object it belongs to. Only the
// first 64 bytes go to the simulator.
struct AIPositionData {
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
    double pitch = 0.0;     // radians
    double bank = 0.0;      // radians
    double heading = 0.0;   // radians, true
    double altitude = 0.0;  // feet
    double verticalSpeed = 0.0; // feet per second
    double trueAirspeed = 0.0;  // knots
    std::uint32_t objectId = 0;
};
inline constexpr std::uint32_t aiPositionBlockSize = 64;
static_assert(offsetof(AIPositionData, objectId) == aiPositionBlockSize);

// Light switches, 0 off, 1 on.
struct LightSet {
    std::int32_t nav = 0;
    std::int32_t beacon = 0;
    std::int32_t landing = 0;
    std::int32_t taxi = 0;
    std::int32_t strobes = 0;
    std::int32_t logo = 0;
    std::int32_t cabin = 0;
};

extern std::mutex simCommandMutex;
extern std::vector<CreateRequest> createCommands;
extern std::vector<ClientEventCommand> eventCommands;
extern std::vector<std::uint32_t> removeCommands;

// The traffic manager fills *positionFillBuffer during a tick; at the end of
// the tick it exchanges the pointers under simCommandMutex
// (gf_swapPositionBuffersLocked). The flush sends *positionSendBuffer once
// and empties it.
extern std::vector<AIPositionData> positionBuffers[2];
extern std::vector<AIPositionData>* positionFillBuffer;
extern std::vector<AIPositionData>* positionSendBuffer;

// Queue operations: each takes simCommandMutex, appends and releases it.
void gf_queueCreate(const CreateRequest& request);
void gf_queueRemove(std::uint32_t objectId);
void gf_queueLights(std::uint32_t objectId, const LightSet& lights);
void gf_queueNavLight(std::uint32_t objectId, bool on);
void gf_queueCabinLight(std::uint32_t objectId, bool on);
void gf_queueEngineStart(std::uint32_t objectId);
void gf_queueEngineShutdown(std::uint32_t objectId);
// Any client event (spoilers, flaps, throttle ...).
void gf_queueClientEvent(std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data);
// The same, for a caller that already holds simCommandMutex.
void gf_queueClientEventLocked(std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data);

// Caller holds simCommandMutex: exchanges the two position buffers and
// empties the new fill buffer.
void gf_swapPositionBuffersLocked();
// Empties both position buffers under simCommandMutex (flight not running).
void gf_clearPositionBuffers();
// Reserves room in the position buffers and the command and identification
// vectors (the start of the workers).
void gf_reserveSimLinkQueues(std::size_t entries = 256);

// The frame flush, on the SimClient thread. Returns false when the mutex was
// busy and nothing was done this frame.
bool lf_flushCommands();
void lf_transmitCreate(const CreateRequest& request);
void lf_transmitRemove(std::uint32_t objectId);

} // namespace twk
