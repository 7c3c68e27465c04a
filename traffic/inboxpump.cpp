// The manager's side of the inbox: every message the simulator link posted
// is handled on the main loop's thread, and every freshly identified object
// is brought into service over 200 steps (its lights flashed twice, then its
// state, engines, lights, throttle and flaps set).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/timeutil.h"
#include "simlink/flightplan.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "traffic/inbox.h"
#include "traffic/liveries_refused.h"
#include "traffic/manager.h"

namespace twk {

std::vector<ManagerMessage> postCreateList;

namespace {

namespace fs = std::filesystem;

// aux of a finished entry: -1.
constexpr std::uint32_t entryFinished = static_cast<std::uint32_t>(-1);
// Steps from the identification to the service: 2 s of 10-ms ticks.
constexpr std::uint32_t postCreateSteps = 200;
// Ids above this are live hexids, the others static ids.
constexpr std::uint32_t highestStaticId = 10000;

// The messages being handled; kept so that its room is reused every tick.
std::vector<ManagerMessage> handling;

bool lf_isFinished(const ManagerMessage& entry)
{
    return static_cast<std::int32_t>(entry.aux) < 0;
}

LiveAircraft* lf_liveByHexid(std::uint32_t hexid)
{
    for (LiveAircraft& aircraft : liveAircraft)
        if (aircraft.hexid == hexid)
            return &aircraft;
    return nullptr;
}

LiveAircraft* lf_liveByObjectId(std::uint32_t objectId)
{
    if (objectId == 0)
        return nullptr;
    for (LiveAircraft& aircraft : liveAircraft)
        if (aircraft.objectId == objectId)
            return &aircraft;
    return nullptr;
}

AIAircraft* lf_staticById(std::uint32_t id)
{
    for (AIAircraft& aircraft : staticAircraft)
        if (aircraft.hexid == id)
            return &aircraft;
    return nullptr;
}

// The last entry takes the place of the one taken out.
template <typename Table, typename Entry>
void lf_eraseUnordered(Table& table, Entry* entry)
{
    const auto index = static_cast<std::size_t>(entry - table.data());
    if (index + 1 != table.size())
        table[index] = std::move(table.back());
    table.pop_back();
}

// An aircraft that leaves its table without having been removed by the
// program (the simulator refused or removed it) gives its stand back.
void lf_freeStandOf(const AIAircraft& aircraft)
{
    if (aircraft.standNumber == 0 || aircraft.state == AircraftState::removing)
        return;
    const auto stand = gf_findStandByNumber(aircraft.standNumber);
    if (stand != standList.end())
        stand->occupied = false;
}

// A created object that no aircraft of the tables stands for would stay in
// the simulator for good: it is removed again.
void lf_removeUnownedObject(std::uint32_t objectId, std::uint32_t id)
{
    if (!gf_isCommandableObject(objectId))
        return;
    gf_logWarning(fmt::format("object {} created for id {} belongs to no aircraft, removed", objectId, id));
    removalQueue.push_back(objectId);
}

bool lf_frontOnGround(const LiveAircraft& aircraft)
{
    return aircraft.stream.empty() ? aircraft.onGround != 0 : aircraft.stream.front().airborne == 0;
}

void lf_deleteFlightPlanOf(std::uint32_t objectId)
{
    const fs::path path = flightPlanFolder / gf_flightPlanFileName(objectId);
    std::error_code error;
    fs::remove(path, error);
    if (error)
        gf_logWarning(fmt::format("flight plan \"{}\" cannot be deleted: {}", path.string(), error.message()));
}

// Sent at once rather than queued: the toggles mark the steps of the
// creation, not a state to keep.
void lf_allLightsToggle(std::uint32_t objectId)
{
    std::lock_guard lock(simCommandMutex);
    if (simConnect().TransmitClientEvent(simConnectHandle, objectId, EVT_ALL_LIGHTS_TOGGLE, 0, GROUP_AI,
                                         SIMCONNECT_EVENT_FLAG_DEFAULT) != S_OK)
        gf_logWarning("SimConnect gf_allLightsToggle fails");
}

void lf_putLiveInService(LiveAircraft& aircraft)
{
    aircraft.state = AircraftState::inSim;
    lf_joinReplayOnGround(aircraft);
    const std::uint32_t objectId = aircraft.objectId;
    LightSet lights;
    if (!lf_frontOnGround(aircraft)) {
        gf_queueEngineStart(objectId);
        aircraft.setSpoilers(false);
        const bool low = aircraft.altitude <= 10000.0;
        lights.nav = 1;
        lights.beacon = 1;
        lights.landing = low ? 1 : 0;
        lights.taxi = 0;
        lights.strobes = 1;
        lights.logo = low ? 1 : 0;
        lights.cabin = aircraft.agl >= 2000.0 ? 1 : 0;
        gf_queueLights(objectId, lights);
        return;
    }
    aircraft.setSpoilers(false);
    const bool parked = aircraft.phase == FlightPhase::parked;
    const bool taxi = aircraft.phase == FlightPhase::taxi;
    if (parked) {
        gf_queueEngineShutdown(objectId);
        lights.nav = NAV_LIGHTS_WHILE_PARKED.value ? 1 : 0;
    } else {
        gf_queueEngineStart(objectId);
        lights.nav = 1;
    }
    lights.beacon = parked ? 0 : 1;
    lights.landing = 0;
    lights.taxi = taxi ? 1 : 0;
    lights.strobes = 0;
    lights.logo = 1;
    lights.cabin = 1;
    gf_queueLights(objectId, lights);
    aircraft.setThrottle(aircraft.category == AircraftCategory::Rotorcraft ? 4 : 0);
    aircraft.setFlaps(taxi ? 1 : 0);
}

void lf_liveStep(ManagerMessage& entry)
{
    LiveAircraft* aircraft = lf_liveByHexid(entry.id);
    if (aircraft == nullptr) {
        // The aircraft was deleted while its object was being set up.
        lf_removeUnownedObject(entry.objectId, entry.id);
        entry.aux = entryFinished;
        return;
    }
    // The steps end with the object: removed, or no longer the aircraft's.
    if (aircraft->objectId != entry.objectId || aircraft->state == AircraftState::removing) {
        entry.aux = entryFinished;
        return;
    }
    // Marked to be removed once created (also while its steps run): it goes
    // at once rather than after being put in service.
    if (aircraft->removeAfterCreate) {
        gf_removeAIAircraft(*aircraft);
        entry.aux = entryFinished;
        return;
    }
    if (entry.aux < postCreateSteps) {
        ++entry.aux;
        if (entry.aux == 50 || entry.aux == 100)
            lf_allLightsToggle(entry.objectId);
        return;
    }
    lf_putLiveInService(*aircraft);
    entry.aux = entryFinished;
}

void lf_staticStep(ManagerMessage& entry)
{
    AIAircraft* aircraft = lf_staticById(entry.id);
    if (aircraft != nullptr && aircraft->removeAfterCreate && aircraft->objectId == 0) {
        // Removed while its creation was under way: it goes at once.
        aircraft->objectId = entry.objectId;
        gf_removeAIAircraft(*aircraft);
        entry.aux = entryFinished;
        return;
    }
    if (entry.aux < postCreateSteps) {
        ++entry.aux;
        return;
    }
    for (AIAircraft& candidate : staticAircraft)
        if (lf_finishStaticCreate(entry, candidate))
            return;
    lf_removeUnownedObject(entry.objectId, entry.id);
    entry.aux = entryFinished;
}

void lf_onLiveCreated(const ManagerMessage& message)
{
    LiveAircraft* aircraft = lf_liveByHexid(message.id);
    if (aircraft == nullptr) {
        lf_removeUnownedObject(message.objectId, message.id);
        return;
    }
    if (aircraft->objectId != 0 && aircraft->objectId != message.objectId) {
        // A second object for an aircraft that has one.
        lf_removeUnownedObject(message.objectId, message.id);
        return;
    }
    if (aircraft->removeAfterCreate) {
        if (gf_isCommandableObject(message.objectId)) {
            aircraft->objectId = message.objectId;
            gf_removeAIAircraft(*aircraft);
        }
        return;
    }
    liveAIAdded(*aircraft, message);
    // A refused object id starts no steps: it never gets commands.
    if (aircraft->objectId != message.objectId || !gf_isCommandableObject(message.objectId))
        return;
    ManagerMessage entry = message;
    entry.aux = 0;
    postCreateList.push_back(entry);
}

void lf_onStaticCreated(const ManagerMessage& message)
{
    if (!gf_isCommandableObject(message.objectId)) {
        gf_logWarning(fmt::format("static {} objectId in staticCreated {}", message.id, message.objectId));
        return;
    }
    ManagerMessage entry = message;
    entry.aux = 0;
    postCreateList.push_back(entry);
}

void lf_onObjectData(const ManagerMessage& message)
{
    LiveAircraft* aircraft = lf_liveByObjectId(message.objectId);
    if (aircraft == nullptr)
        return;
    if (message.id == 1 && aircraft->onGround == 0 && aircraft->rotateCountdown <= 1)
        lf_landed(*aircraft);
    // A broken answer must not reach the positions sent to the simulator.
    if (std::isfinite(message.b))
        aircraft->agl = message.b;
    if ((aircraft->onGround != 0 || aircraft->flareStage >= 2) && std::isfinite(message.a))
        aircraft->altitude = aircraft->staticCg + message.a;
}

void lf_onStaticCg(const ManagerMessage& message)
{
    LiveAircraft* aircraft = lf_liveByObjectId(message.objectId);
    if (aircraft == nullptr)
        return;
    if (message.a >= 1.0 && message.a <= 35.0)
        aircraft->staticCg = message.a;
    else
        gf_logWarning(fmt::format("{}: static CG {:.1F}ft wrong?", aircraft->summaryText(), message.a));
    constexpr double lowestPitch = -0.017453292519943295;  // -1 degree
    constexpr double highestPitch = 0.04363323129985824;   // 2.5 degrees
    constexpr double standingPitch = 0.012217304763960306; // 0.7 degree
    const double pitch = message.b;
    aircraft->staticPitch =
        (!std::isfinite(pitch) || pitch <= lowestPitch || pitch > highestPitch) ? standingPitch : pitch;
}

void lf_onCreateFailed(const ManagerMessage& message)
{
    if (message.id > highestStaticId) {
        LiveAircraft* aircraft = lf_liveByHexid(message.id);
        if (aircraft == nullptr)
            return;
        gf_noteUncreatableLivery(*aircraft);
        lf_freeStandOf(*aircraft);
        lf_eraseUnordered(liveAircraft, aircraft);
        return;
    }
    AIAircraft* aircraft = lf_staticById(message.id);
    if (aircraft == nullptr)
        return;
    gf_noteUncreatableLivery(*aircraft);
    lf_freeStandOf(*aircraft);
    lf_eraseUnordered(staticAircraft, aircraft);
}

} // namespace

std::int64_t gf_pcClock100ns()
{
    return gf_pcTime() * 10000000;
}

void gf_pumpManagerInbox()
{
    std::lock_guard lock(inboxMutex);
    // Taken out first: a handler that throws (too many refused liveries)
    // leaves no message behind to be handled twice.
    handling.clear();
    handling.swap(managerInbox);
    for (const ManagerMessage& message : handling)
        lf_handleManagerMessage(message);
    handling.clear();

    for (ManagerMessage& entry : postCreateList)
        lf_postCreateStep(entry);
    std::erase_if(postCreateList, lf_isFinished);
}

void lf_handleManagerMessage(const ManagerMessage& message)
{
    switch (message.kind) {
    case ManagerMessageKind::liveCreated: lf_onLiveCreated(message); break;
    case ManagerMessageKind::staticCreated: lf_onStaticCreated(message); break;
    case ManagerMessageKind::objectRemoved: lf_objectRemoved(message.objectId); break;
    case ManagerMessageKind::objectData: lf_onObjectData(message); break;
    case ManagerMessageKind::staticCG: lf_onStaticCg(message); break;
    case ManagerMessageKind::createFailed: lf_onCreateFailed(message); break;
    default: break;
    }
}

void lf_objectRemoved(std::uint32_t objectId)
{
    if (objectId == 0)
        return;
    // Its post-create steps end with it. A static aircraft learns its object
    // id only at the end of the steps, so one still in them is found by its
    // entry and leaves the table with the object.
    for (ManagerMessage& entry : postCreateList) {
        if (entry.objectId != objectId || lf_isFinished(entry))
            continue;
        entry.aux = entryFinished;
        if (entry.kind != ManagerMessageKind::staticCreated)
            continue;
        if (AIAircraft* aircraft = lf_staticById(entry.id); aircraft != nullptr && aircraft->objectId == 0) {
            lf_freeStandOf(*aircraft);
            lf_eraseUnordered(staticAircraft, aircraft);
        }
    }

    if (LiveAircraft* aircraft = lf_liveByObjectId(objectId)) {
        if (aircraft->state == AircraftState::recreate) {
            aircraft->state = AircraftState::newAircraft;
            aircraft->recreated = 1;
            aircraft->throttleIndex = 5;
            aircraft->flapsIndex = 4;
            aircraft->objectId = 0;
            return;
        }
        if (aircraft->flightPlanAttached != 0)
            lf_deleteFlightPlanOf(objectId);
        lf_freeStandOf(*aircraft);
        lf_eraseUnordered(liveAircraft, aircraft);
        return;
    }
    for (AIAircraft& aircraft : staticAircraft) {
        if (aircraft.objectId == objectId) {
            lf_freeStandOf(aircraft);
            lf_eraseUnordered(staticAircraft, &aircraft);
            return;
        }
    }
}

void lf_postCreateStep(ManagerMessage& entry)
{
    if (lf_isFinished(entry))
        return;
    if (entry.kind == ManagerMessageKind::staticCreated)
        lf_staticStep(entry);
    else
        lf_liveStep(entry);
}

bool lf_finishStaticCreate(ManagerMessage& entry, AIAircraft& aircraft)
{
    if (aircraft.hexid != entry.id)
        return false;
    aircraft.state = AircraftState::inSim;
    aircraft.objectId = entry.objectId;
    aircraft.setParkedCommands();
    entry.aux = entryFinished;
    if (LOG.value)
        gf_log(fmt::format("{:8}: {:8} parked {}", gf_standText(aircraft.standNumber), aircraft.callsign,
                           gf_nowClockText()));
    if (aircraft.removeAfterCreate)
        gf_removeAIAircraft(aircraft);
    return true;
}

void lf_collectParkedTimes(std::vector<ParkedTime>& list)
{
    const std::int64_t now = gf_pcClock100ns();
    for (const LiveAircraft& aircraft : liveAircraft)
        if (aircraft.state == AircraftState::inSim && aircraft.phase == FlightPhase::parked)
            list.push_back({aircraft.hexid, (now - aircraft.stoppedSince) / 10000000});
    std::stable_sort(list.begin(), list.end(),
                     [](const ParkedTime& a, const ParkedTime& b) { return a.seconds > b.seconds; });
}

} // namespace twk
