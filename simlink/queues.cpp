// The command queues and the frame flush that sends them.
#include "simlink/queues.h"

#include "simlink/objects.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"

#include "foundation/log.h"
#include "foundation/timeutil.h"

#include <fmt/format.h>


namespace twk {

std::mutex simCommandMutex;
std::vector<CreateRequest> createCommands;
std::vector<ClientEventCommand> eventCommands;
std::vector<std::uint32_t> removeCommands;
std::vector<AIPositionData> positionBuffers[2];
// The two pointers must name different buffers. Swapping pointers leaves the vectors in place,
// with their reserved capacity.
std::vector<AIPositionData>* positionFillBuffer = &positionBuffers[0];
std::vector<AIPositionData>* positionSendBuffer = &positionBuffers[1];

namespace {

void lf_showLogged(const std::string& text)
{
    if (simLinkHooks.showMessage)
        simLinkHooks.showMessage(text, true);
}

// The release is sent both before and after a flaps command. A failed transmit returns early, so
// the second release is then left out.
void lf_sendEvent(const ClientEventCommand& command)
{
    HANDLE h = simConnectHandle;
    const bool flaps = command.eventId == EVT_FLAPS_SET;
    // The simulator's AI would move the flaps back; it lets go of the object
    // around the command.
    if (flaps)
        simConnect().AIReleaseControl(h, command.objectId, REQ_RELEASE_CONTROL);
    if (simConnect().TransmitClientEvent(h, command.objectId, command.eventId, command.data, GROUP_AI,
                                         SIMCONNECT_EVENT_FLAG_DEFAULT) != S_OK) {
        lf_showLogged(fmt::format("SimConnect TransmitClientEvent: {} fails", command.eventId));
        return;
    }
    if (flaps)
        simConnect().AIReleaseControl(h, command.objectId, REQ_RELEASE_CONTROL);
}

} // namespace

void gf_queueCreate(const CreateRequest& request)
{
    std::lock_guard lock(simCommandMutex);
    createCommands.push_back(request);
}

void gf_queueRemove(std::uint32_t objectId)
{
    std::lock_guard lock(simCommandMutex);
    removeCommands.push_back(objectId);
}

// Does not lock: calling it without simCommandMutex would race with the flush that walks and
// clears this vector.
void gf_queueClientEventLocked(std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data)
{
    eventCommands.push_back({objectId, eventId, data});
}

void gf_queueClientEvent(std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data)
{
    std::lock_guard lock(simCommandMutex);
    gf_queueClientEventLocked(objectId, eventId, data);
}

void gf_queueLights(std::uint32_t objectId, const LightSet& lights)
{
    auto d = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    // One lock spans all seven events, so a flush cannot send half a light set.
    // gf_queueClientEvent() would try to take the same non-recursive mutex again and must not be
    // called here.
    std::lock_guard lock(simCommandMutex);
    gf_queueClientEventLocked(objectId, EVT_NAV_LIGHTS_SET, d(lights.nav));
    gf_queueClientEventLocked(objectId, EVT_BEACON_LIGHTS_SET, d(lights.beacon));
    gf_queueClientEventLocked(objectId, EVT_LANDING_LIGHTS_SET, d(lights.landing));
    gf_queueClientEventLocked(objectId, EVT_TAXI_LIGHTS_SET, d(lights.taxi));
    gf_queueClientEventLocked(objectId, EVT_STROBES_SET, d(lights.strobes));
    gf_queueClientEventLocked(objectId, EVT_LOGO_LIGHTS_SET, d(lights.logo));
    gf_queueClientEventLocked(objectId, EVT_CABIN_LIGHTS_SET, d(lights.cabin));
}

void gf_queueNavLight(std::uint32_t objectId, bool on)
{
    gf_queueClientEvent(objectId, EVT_NAV_LIGHTS_SET, on ? 1 : 0);
}

void gf_queueCabinLight(std::uint32_t objectId, bool on)
{
    gf_queueClientEvent(objectId, EVT_CABIN_LIGHTS_SET, on ? 1 : 0);
}

void gf_queueEngineStart(std::uint32_t objectId)
{
    gf_queueClientEvent(objectId, EVT_ENGINE_AUTO_START, 0);
}

void gf_queueEngineShutdown(std::uint32_t objectId)
{
    gf_queueClientEvent(objectId, EVT_ENGINE_AUTO_SHUTDOWN, 0);
}

void gf_swapPositionBuffersLocked()
{
    // The old send buffer becomes the fill buffer and is emptied. If the flush found the mutex
    // busy since the last swap, those unsent positions are dropped and the newer ones take their
    // place.
    std::swap(positionFillBuffer, positionSendBuffer);
    positionFillBuffer->clear();
}

void gf_clearPositionBuffers()
{
    std::lock_guard lock(simCommandMutex);
    positionBuffers[0].clear();
    positionBuffers[1].clear();
}

void gf_reserveSimLinkQueues(std::size_t entries)
{
    {
        std::lock_guard lock(simCommandMutex);
        positionBuffers[0].reserve(entries);
        positionBuffers[1].reserve(entries);
        createCommands.reserve(entries);
        removeCommands.reserve(entries);
    }
    // These two vectors are not guarded by the mutex, so this call must not overlap with the
    // SimClient thread using them.
    pendingCreates.reserve(entries);
    justAddedObjects.reserve(entries);
}

// Sends positions, then events, creates and removals, so events queued for an object go out before
// its removal in the same flush. The mutex stays held throughout; the transmit helpers must not
// lock it themselves.
bool lf_flushCommands()
{
    std::unique_lock lock(simCommandMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;

    // Queued work is discarded, so the queues do not grow while the link is disabled and nothing
    // stale is sent later. This counts as a completed flush.
    if (simConnectDisabled) {
        positionSendBuffer->clear();
        eventCommands.clear();
        createCommands.clear();
        removeCommands.clear();
        return true;
    }

    HANDLE h = simConnectHandle;
    const std::uint32_t user = userObjectId;
    // Entries with an id up to the user's own are skipped, so a position never moves the user
    // aircraft. The pointer covers the whole struct, but the size passed stops after the eight
    // doubles, 8 x 8 = 64 bytes, leaving objectId out.
    for (AIPositionData& p : *positionSendBuffer) {
        if (p.objectId > user)
            simConnect().SetDataOnSimObject(h, DEF_AI_POSITION, p.objectId, SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0,
                                            aiPositionBlockSize, &p);
    }
    // Emptied after sending, so a frame that comes before the next swap does not repeat old
    // positions.
    positionSendBuffer->clear();

    for (const ClientEventCommand& command : eventCommands)
        lf_sendEvent(command);
    eventCommands.clear();

    for (const CreateRequest& request : createCommands)
        lf_transmitCreate(request);
    createCommands.clear();

    for (std::uint32_t objectId : removeCommands)
        lf_transmitRemove(objectId);
    removeCommands.clear();
    return true;
}

void lf_transmitCreate(const CreateRequest& request)
{
    HANDLE h = simConnectHandle;
    // A string_view need not end in a NUL, and the call takes a C string.
    const std::string title(request.liveryTitle);
    if (simConnect().AICreateNonATCAircraft(h, title.c_str(), request.callsign.c_str(), request.position,
                                            REQ_CREATE) != S_OK) {
        gf_log(fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                           request.id, title, request.callsign));
        gf_noteRequestError();
        // Nothing was sent, so no pending entry is made; one would wait for an answer that cannot
        // come.
        return;
    }
    // Must directly follow the create call, since another request in between would make this the
    // wrong packet. lf_onException() compares the id with the one a create failure names.
    DWORD packetId = 0;
    if (simConnect().GetLastSentPacketID(h, &packetId) != S_OK) {
        gf_logWarning("GetLastSentPacketID");
        // The create itself went out, so it is still recorded. It can be matched by callsign, but
        // a failure report naming its real packet will not find it.
        packetId = 0;
    }
    pendingCreates.push_back({packetId, request.id, request.callsign});
}

void lf_transmitRemove(std::uint32_t objectId)
{
    // Refuses the user's own object and ids below it. This is only logged, whereas a failed call
    // below is also noted as a request error.
    if (objectId <= userObjectId) {
        gf_log(fmt::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcClockText(), objectId));
        return;
    }
    if (simConnect().AIRemoveObject(simConnectHandle, objectId, REQ_REMOVE) != S_OK) {
        gf_log(fmt::format("{}!Simconnect call to remove AI ac from sim failed, id {}?", gf_utcClockText(), objectId));
        gf_noteRequestError();
    }
}

} // namespace twk
