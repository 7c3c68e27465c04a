// The commands an AI aircraft gets (throttle, flaps, gear, spoilers, the
// parked set-up) and the one way it leaves the simulator. Commands are only
// appended to the simulator link's event queue; the next frame sends them.
#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/status.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"

namespace twk {

std::uint32_t callsignLookupObjectId = 0;

namespace {

// Values on the simulator's 0..16383 control scale. Index 5 of the throttle
// means "not set" and sends nothing; index 4 of the flaps commands flaps up
// like 0 but differs from it, so the first flaps command is always sent.
constexpr std::array<std::uint32_t, 5> throttleTable{0, 4914, 8191, 11468, 16383};
constexpr std::array<std::uint32_t, 5> flapsTable{0, 3072, 10240, 16383, 0};
constexpr std::int32_t throttleNotSet = 5;

bool lf_isRotorcraft(const AIAircraft& aircraft)
{
    return aircraft.category == AircraftCategory::Rotorcraft;
}

// The live aircraft of the table that is this very record, or nullptr.
LiveAircraft* lf_liveEntryOf(const AIAircraft& aircraft)
{
    for (LiveAircraft& live : liveAircraft)
        if (static_cast<const AIAircraft*>(&live) == &aircraft)
            return &live;
    return nullptr;
}

// The index of this very record in staticAircraft, or -1.
std::ptrdiff_t lf_staticIndexOf(const AIAircraft& aircraft)
{
    for (std::size_t i = 0; i < staticAircraft.size(); ++i)
        if (&staticAircraft[i] == &aircraft)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

template <typename Queue>
bool lf_dropRequestsFor(Queue& queue, std::uint32_t id)
{
    return std::erase_if(queue, [id](const CreateRequest& request) { return request.id == id; }) != 0;
}

// A request the creation slot has handed over but the frame has not sent yet.
bool lf_dropUnsentCreate(std::uint32_t id)
{
    std::lock_guard lock(simCommandMutex);
    return lf_dropRequestsFor(createCommands, id);
}

// The last entry takes the place of the one taken out.
template <typename Table>
void lf_eraseUnordered(Table& table, std::size_t index)
{
    if (index + 1 != table.size())
        table[index] = std::move(table.back());
    table.pop_back();
}

// An aircraft taken out before the simulator confirmed its object: a
// creation still waiting in the manager's queues is cancelled and the
// aircraft leaves its table; one that has already gone to the simulator
// link is removed as soon as the simulator reports it created.
void lf_cancelUnconfirmedCreate(AIAircraft& aircraft, AircraftState before)
{
    if (LiveAircraft* live = lf_liveEntryOf(aircraft)) {
        const auto listed = activationList.size();
        std::erase(activationList, live->hexid);
        const bool dropped = activationList.size() != listed || lf_dropRequestsFor(liveCreateQueue, live->hexid) ||
                             lf_dropUnsentCreate(live->hexid);
        if (!dropped && (before == AircraftState::createRequested || live->removeAfterCreate)) {
            live->removeAfterCreate = true;
            return;
        }
        // Taken out of the table at the end of the tick's pass, so that no
        // caller walking the table loses its place.
        live->deleteFlag = 1;
        return;
    }
    const std::ptrdiff_t index = lf_staticIndexOf(aircraft);
    if (index < 0)
        return;
    const bool dropped =
        lf_dropRequestsFor(staticCreateQueue, aircraft.hexid) || lf_dropUnsentCreate(aircraft.hexid);
    if (!dropped && (before == AircraftState::createRequested || aircraft.removeAfterCreate)) {
        aircraft.removeAfterCreate = true;
        return;
    }
    // As lf_dropQueuedStaticCreate does: the last entry takes its place.
    lf_eraseUnordered(staticAircraft, static_cast<std::size_t>(index));
}

} // namespace

bool gf_isCommandableObject(std::uint32_t objectId)
{
    return objectId > std::max<std::uint32_t>(userObjectId.load(), 2);
}

void AIAircraft::setThrottle(std::int32_t index)
{
    if (index < 0 || index > throttleNotSet)
        throw std::out_of_range(fmt::format("throttle index {}", index));
    if (index == throttleIndex)
        return;
    if (index != throttleNotSet) {
        // An object not (yet) the simulator's keeps its index: the command is
        // sent once it is.
        if (!gf_isCommandableObject(objectId))
            return;
        gf_queueClientEvent(objectId, EVT_THROTTLE_SET, throttleTable.at(static_cast<std::size_t>(index)));
    }
    throttleIndex = index;
}

void AIAircraft::setFlaps(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(flapsTable.size()))
        throw std::out_of_range(fmt::format("flaps index {}", index));
    if (index == flapsIndex || lf_isRotorcraft(*this) || !gf_isCommandableObject(objectId))
        return;
    gf_queueClientEvent(objectId, EVT_FLAPS_SET, flapsTable.at(static_cast<std::size_t>(index)));
    flapsIndex = index;
}

void AIAircraft::setGear(bool down)
{
    if (lf_isRotorcraft(*this) || !gf_isCommandableObject(objectId))
        return;
    gf_queueClientEvent(objectId, EVT_GEAR_SET, down ? 1 : 0);
}

void AIAircraft::setSpoilers(bool on)
{
    if (lf_isRotorcraft(*this) || !gf_isCommandableObject(objectId))
        return;
    gf_queueClientEvent(objectId, EVT_SPOILERS_SET, on ? 16383 : 0);
}

void AIAircraft::setParkedCommands()
{
    setThrottle(0);
    setFlaps(0);
    if (!gf_isCommandableObject(objectId))
        return;
    gf_queueEngineShutdown(objectId);
    LightSet lights;
    lights.nav = NAV_LIGHTS_WHILE_PARKED.value ? 1 : 0;
    lights.logo = 1;
    bool cabin = !standCargo;
    if (cabin && RANDOM.value)
        cabin = randomEngine() % 10 <= 8;
    lights.cabin = cabin ? 1 : 0;
    gf_queueLights(objectId, lights);
}

void gf_removeAIAircraft(AIAircraft& aircraft)
{
    if (aircraft.standNumber != 0) {
        const auto stand = gf_findStandByNumber(aircraft.standNumber);
        if (stand != standList.end())
            stand->occupied = false;
    }
    const AircraftState before = aircraft.state;
    aircraft.state = AircraftState::removing;

    // Object id 0 never stands in the look-up line: an aircraft never created
    // leaves the user's look-up alone.
    if (aircraft.objectId != 0 && callsignLookupObjectId == aircraft.objectId) {
        callsignLookupObjectId = 0;
        mainWindow.callsignLookupText.clear();
        mainWindow.invalidateParameters();
        if (!CALLSIGN_2_OBJECTID.value.empty()) {
            CALLSIGN_2_OBJECTID.value = std::string();
            CALLSIGN_2_OBJECTID.showValue();
        }
    }

    if (aircraft.objectId != 0) {
        removalQueue.push_back(aircraft.objectId);
        return;
    }
    gf_logWarning(fmt::format("removing act {} with objectId=0 ?", aircraft.summaryText()));
    lf_cancelUnconfirmedCreate(aircraft, before);
}

bool lf_dropQueuedStaticCreate(const std::string& callsign)
{
    bool dropped = false;
    for (auto request = staticCreateQueue.begin(); request != staticCreateQueue.end();) {
        if (request->callsign != callsign) {
            ++request;
            continue;
        }
        const std::uint32_t id = request->id;
        request = staticCreateQueue.erase(request);
        dropped = true;
        const auto entry = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                                        [id](const AIAircraft& aircraft) { return aircraft.hexid == id; });
        if (entry != staticAircraft.end())
            lf_eraseUnordered(staticAircraft, static_cast<std::size_t>(entry - staticAircraft.begin()));
    }
    return dropped;
}

void gf_removeBlockedCallsign(const std::string& callsign)
{
    if (callsign.empty())
        return;
    for (LiveAircraft& aircraft : liveAircraft) {
        if (aircraft.callsign == callsign && aircraft.state == AircraftState::inSim) {
            gf_removeAIAircraft(aircraft);
            return;
        }
    }
}

} // namespace twk
