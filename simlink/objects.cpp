// Identification of new AI objects and the handlers of the simulator's
// object and exception messages.
#include "simlink/objects.h"

#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "simlink/managermessage.h"

#include "foundation/exceptions.h"
#include "foundation/log.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstring>

namespace twk {

// Filled by lf_transmitCreate(); an entry leaves when an answer carries its callsign or an
// exception names its packet.
std::vector<PendingCreate> pendingCreates;
// Objects still waiting for their first by-type answer; an entry leaves on that answer or on
// removal of the object.
std::vector<std::uint32_t> justAddedObjects;

namespace {

constexpr std::string_view lf_programName = "Tarnwick";
constexpr std::uint32_t maxStaticId = 10000;
constexpr double knownObjectMaxAgl = 2500.0; // feet

// Removes in constant time by moving the last element into the gap: taking index 0 from 7, 8, 9
// leaves 9, 8. The index must be below the size, and a loop that continues must look at the same
// index again.
template <typename V>
void lf_takeOut(V& vector, std::size_t index)
{
    vector[index] = std::move(vector.back());
    vector.pop_back();
}

} // namespace

std::pair<const char*, std::size_t> lf_dataBlock(const SIMCONNECT_RECV_SIMOBJECT_DATA& message,
                                                 std::size_t size)
{
    const auto* start = reinterpret_cast<const char*>(&message);
    const auto* data = reinterpret_cast<const char*>(&message.dwData);
    // The offset covers the fixed header fields ahead of the data. A message no longer than that
    // yields length 0, since the unsigned subtraction would otherwise wrap to a huge length.
    const auto offset = static_cast<std::size_t>(data - start);
    return {data, size > offset ? size - offset : 0};
}

std::string lf_blockText(const char* field, std::size_t size)
{
    // Bounded because a field filled to its last byte has no NUL.
    return std::string(field, strnlen(field, size));
}

void lf_onObjectAdded(std::uint32_t objectId)
{
    if (objectId > userObjectId)
        justAddedObjects.push_back(objectId);
}

// Drops all entries with this id. The index steps back after a removal because another entry now
// fills the slot; at 0 it wraps and the loop's increment brings it back to 0. The manager is told
// even if the object was not waiting.
void lf_onObjectRemoved(std::uint32_t objectId)
{
    // An object removed before its first by-type answer (one of someone
    // else's, or one that never came within range) is never answered.
    for (std::size_t i = 0; i < justAddedObjects.size(); ++i)
        if (justAddedObjects[i] == objectId)
            lf_takeOut(justAddedObjects, i--);
    gf_postManagerMessage({objectId, 0, 0, ManagerMessageKind::objectRemoved, 0.0, 0.0});
}

void lf_onObjectDataByType(const SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE& message, std::size_t size)
{
    if (message.dwRequestID != REQ_AC_WITHIN_RANGE)
        return;
    ByTypeData block;
    if (!lf_readBlock(message, size, block))
        return;
    lf_onByTypeAnswer(message.dwObjectID, block);
}

// The first answer of a just-added object identifies it and ends there; later answers fall through
// to the ground contact report. An object therefore never causes both messages from one answer.
void lf_onByTypeAnswer(std::uint32_t objectId, const ByTypeData& block)
{
    if (objectId <= userObjectId)
        return;
    const std::string atcId = lf_blockText(block.atcId, sizeof block.atcId);

    for (std::size_t i = 0; i < justAddedObjects.size(); ++i) {
        if (justAddedObjects[i] != objectId)
            continue;
        // Taken out before the callsign is looked up, so an object of unknown origin is warned
        // about once and afterwards handled like a known one.
        lf_takeOut(justAddedObjects, i);
        const std::uint32_t id = lf_takePendingCreate(atcId);
        if (id == 0) {
            gf_logWarning(lf_formatUnknownObject(atcId, objectId));
            return;
        }
        // Done before posting, so the freeze events are already queued ahead of any event the
        // manager queues in response to the message.
        lf_freezeNewObject(objectId);
        // The id alone tells the two kinds apart: 10000 is still static, 10001 is live.
        const bool isStatic = id <= maxStaticId;
        gf_postManagerMessage({objectId, id, 0,
                               isStatic ? ManagerMessageKind::staticCreated : ManagerMessageKind::liveCreated,
                               0.0, isStatic ? 0.0 : block.altitudeAboveGround});
        return;
    }

    // An object already known (or not ours): its ground contact for the
    // manager, unless it is high up or a static aircraft ('*' callsign).
    if (block.altitudeAboveGround > knownObjectMaxAgl)
        return;
    if (!atcId.empty() && atcId.back() == '*')
        return;
    gf_postManagerMessage({objectId, block.onGround != 0 ? 1u : 0u, 0, ManagerMessageKind::objectData,
                           block.groundAltitude, block.altitudeAboveGround});
}

void lf_onStaticCg(std::uint32_t objectId, const StaticCgData& block)
{
    gf_postManagerMessage(
        {objectId, 0, 0, ManagerMessageKind::staticCG, block.staticCgToGround, block.staticPitch});
}

// Compares the callsign exactly. If two pending creates share one, the first answer takes the
// first match and the next answer takes the other, so each entry is used once.
std::uint32_t lf_takePendingCreate(std::string_view callsign)
{
    for (std::size_t i = 0; i < pendingCreates.size(); ++i) {
        if (pendingCreates[i].callsign == callsign) {
            const std::uint32_t id = pendingCreates[i].id;
            lf_takeOut(pendingCreates, i);
            return id;
        }
    }
    return 0;
}

void lf_freezeNewObject(std::uint32_t objectId)
{
    // From now on the program alone moves the object, through DEF_AI_POSITION.
    std::lock_guard lock(simCommandMutex);
    simConnect().AIReleaseControl(simConnectHandle, objectId, REQ_RELEASE_CONTROL);
    // The mutex is already held and is not recursive, so the Locked variant is required. The
    // release above goes out at once, while these events wait for the next flush.
    gf_queueClientEventLocked(objectId, EVT_FREEZE_LATITUDE_LONGITUDE_SET, 1);
    gf_queueClientEventLocked(objectId, EVT_FREEZE_ALTITUDE_SET, 1);
    gf_queueClientEventLocked(objectId, EVT_FREEZE_ATTITUDE_SET, 1);
}

std::string lf_formatUnknownObject(std::string_view callsign, std::uint32_t objectId)
{
    return fmt::format("just created, but not by {}, oid: {}, callsign \"{}\" unknown", lf_programName, objectId,
                       callsign);
}

void lf_onException(const SIMCONNECT_RECV_EXCEPTION& exception)
{
    switch (exception.dwException) {
    case SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID: {
        // Reported only while the user aircraft's position is known; otherwise the exception
        // passes without a log line.
        const UserAircraftData user = gf_userAircraftSnapshot();
        if (gf_isPositionKnown(user.latitude, user.longitude))
            gf_logWarning("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
        break;
    }
    case SIMCONNECT_EXCEPTION_VERSION_MISMATCH:
        // Leaves the handler as an exception, unlike the other cases, which log, show or post and
        // return.
        throw UserErrorException(95, fmt::format("Simconnect Version Mismatch, dwindex: {} ", exception.dwIndex));
    case SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS:
        if (simLinkHooks.showMessage)
            simLinkHooks.showMessage("SimConnect: too many objects (max 1000)", true);
        break;
    case 19:
        gf_log("SIMCON EXCEP 19");
        break;
    case SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED:
        // The exception carries no callsign, so the create is found by the packet id noted when it
        // was sent. Removing the entry keeps a later object with the same callsign from being
        // matched to the failed create.
        for (std::size_t i = 0; i < pendingCreates.size(); ++i) {
            if (pendingCreates[i].packetId != exception.dwSendID)
                continue;
            const std::uint32_t id = pendingCreates[i].id;
            lf_takeOut(pendingCreates, i);
            // The object id is 0 because no object came into being; the manager has to go by id.
            if (id != 0)
                gf_postManagerMessage({0, id, 0, ManagerMessageKind::createFailed, 0.0, 0.0});
            // Ends the search loop only, which also avoids using the index after the removal.
            break;
        }
        break;
    case SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED:
        gf_logWarning("Simconnect Exception: load flight plan failed");
        break;
    case 24:
        gf_log("SIMCON EXCEP 24");
        break;
    default:
        gf_logWarning(fmt::format("SIMCON EXCEP {}", exception.dwException));
        break;
    }
}

} // namespace twk
