// The traffic manager's tables and its 10-ms tick: what leaves the manager
// for the simulator is paced here (one removal per 10 ticks, one creation
// per 50, two traffic records and one activation per tick, the by-type
// request every 20 ticks, the user position every 100).
#include "traffic/manager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include <SimConnect.h>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "traffic/inbox.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

namespace twk {

std::vector<LiveAircraft> liveAircraft;
std::vector<AIAircraft> staticAircraft;
std::vector<std::uint32_t> activationList;
std::deque<CreateRequest> liveCreateQueue;
std::deque<CreateRequest> staticCreateQueue;
std::deque<std::uint32_t> removalQueue;
std::vector<std::string> ghostCallsigns;
std::set<std::string> noMatchSet;
std::deque<std::uint32_t> arrivalCheckList;
std::unordered_map<std::uint32_t, std::string_view> liveryByHexid;
std::vector<std::pair<std::uint32_t, std::uint32_t>> recentLearned;

std::atomic<int> managerTablesWaiting{0};
TrafficTickCalls trafficTickCalls{&gf_queueRemove,          &gf_queueCreate,
                                  &parking::injectNextStatic, &lf_requestAircraftInRange,
                                  &gf_sendUserPositionNoWait, &gf_requestUserAircraftData};

namespace {

std::mutex lf_tablesMutex;

const std::filesystem::path lf_callsignFile{"Callsign2ObjectId.txt"};

void lf_deleteCallsignFile()
{
    // The throwing forms: a failing file system ends the caller through its
    // catch-all, as the start-up and FinalExit expect.
    if (std::filesystem::exists(lf_callsignFile))
        std::filesystem::remove(lf_callsignFile);
}

bool lf_finite(double value)
{
    return std::isfinite(value);
}

// The object ids the simulator gives the user aircraft and its own objects;
// nothing of ours is ever sent to them.
bool lf_isOwnObjectId(std::uint32_t objectId)
{
    return objectId > std::max<std::uint32_t>(userObjectId.load(), 2);
}

// One position element of an aircraft in the simulator. A value that is not
// a number never reaches the simulator: a bad position or attitude keeps the
// object where it was for this tick, a bad speed is sent as 0.
void lf_appendPosition(const LiveAircraft& a)
{
    if (!lf_isOwnObjectId(a.objectId))
        return;
    if (!lf_finite(a.position.lat) || !lf_finite(a.position.lon) || !lf_finite(a.pitch) || !lf_finite(a.bank)
        || !lf_finite(a.heading) || !lf_finite(a.altitude))
        return;
    AIPositionData data;
    data.latitude = a.position.lat;
    data.longitude = a.position.lon;
    data.pitch = a.pitch;
    data.bank = a.bank;
    data.heading = a.heading;
    data.altitude = a.altitude;
    data.verticalSpeed = lf_finite(a.sentVerticalSpeed) ? a.sentVerticalSpeed : 0.0;
    data.trueAirspeed = lf_finite(a.sentAirspeed) ? a.sentAirspeed : 0.0;
    data.objectId = a.objectId;
    positionFillBuffer->push_back(data);
}

void lf_exchangePositionBuffers()
{
    std::unique_lock lock(simCommandMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (!lf_waitForPositionSwap(frameRate.load())) {
            positionFillBuffer->clear();
            return;
        }
        lock.lock();
    }
    gf_swapPositionBuffersLocked();
}

void lf_creationSlot()
{
    if (!liveCreateQueue.empty()) {
        trafficTickCalls.queueCreate(liveCreateQueue.front());
        liveCreateQueue.pop_front();
        return;
    }
    if (!staticCreateQueue.empty()) {
        trafficTickCalls.queueCreate(staticCreateQueue.front());
        staticCreateQueue.pop_front();
    }
    if (!plannedStatics.empty())
        trafficTickCalls.injectNextStatic();
}

void lf_applyQueuedRecords()
{
    std::lock_guard lock(trafficMutex);
    for (int taken = 0; taken < 2 && !trafficQueue.empty(); ++taken) {
        lf_applyTrafficRecord(trafficQueue.front());
        trafficQueue.pop_front();
    }
}

double lf_finiteOr(double value, double fallback)
{
    return lf_finite(value) ? value : fallback;
}

// The creation request of the aircraft activated last. An aircraft whose
// place is not a number cannot be created: it is dropped instead.
void lf_activateNext()
{
    if (activationList.empty())
        return;
    const std::uint32_t hexid = activationList.back();
    activationList.pop_back();
    LiveAircraft* a = gf_findLiveByHexid(hexid);
    if (a == nullptr)
        return;
    if (!lf_finite(a->position.lat) || !lf_finite(a->position.lon) || !lf_finite(a->altitude)) {
        gf_logWarning(fmt::format("{} not created: its position is not a number", a->summaryText()));
        a->deleteFlag = 1;
        return;
    }
    CreateRequest request;
    request.position.Latitude = a->position.lat;
    request.position.Longitude = a->position.lon;
    request.position.Altitude = a->altitude;
    request.position.Pitch = lf_finiteOr(a->pitch * radToDeg, 0.0);
    request.position.Bank = lf_finiteOr(a->bank * radToDeg, 0.0);
    request.position.Heading = lf_finiteOr(a->heading * radToDeg, 0.0);
    request.position.OnGround = 0;
    request.position.Airspeed = 0;
    request.callsign = a->callsign;
    request.liveryTitle = a->liveryTitle;
    request.id = a->hexid;
    liveCreateQueue.push_back(std::move(request));
}

} // namespace

std::unique_lock<std::mutex> gf_lockManagerTables()
{
    ++managerTablesWaiting;
    std::unique_lock lock(lf_tablesMutex);
    --managerTablesWaiting;
    return lock;
}

void gf_resetTrafficTickCalls()
{
    trafficTickCalls = TrafficTickCalls{&gf_queueRemove,          &gf_queueCreate,
                                        &parking::injectNextStatic, &lf_requestAircraftInRange,
                                        &gf_sendUserPositionNoWait, &gf_requestUserAircraftData};
}

void lf_requestAircraftInRange()
{
    bool failed = false;
    {
        std::lock_guard lock(simCommandMutex);
        failed = simConnect().RequestDataOnSimObjectType(simConnectHandle, REQ_AC_WITHIN_RANGE, DEF_BY_TYPE,
                                                         static_cast<DWORD>(std::max(0, lateralRangeMetres.load())),
                                                         SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT)
            != S_OK;
    }
    if (failed) {
        gf_logWarning("SimConnect request ac within range fails");
        gf_noteRequestError();
    }
}

bool lf_waitForPositionSwap(float rate)
{
    return !(rate <= 50.0f);
}

void gf_trafficTick()
{
    const std::int32_t t = tickCount.load();
    gf_pumpManagerInbox();
    lf_advanceLiveAircraft();
    if (t % 10 == 0) {
        if (!removalQueue.empty()) {
            trafficTickCalls.queueRemove(removalQueue.front());
            removalQueue.pop_front();
        }
        if (t % 50 == 0)
            lf_creationSlot();
    }
    lf_applyQueuedRecords();
    lf_activateNext();
    if (t % 20 == 0 && !simConnectDisabled.load())
        trafficTickCalls.requestAircraftInRange();
    if (t % 100 == 0) {
        trafficTickCalls.sendUserPosition();
        userAircraft = trafficTickCalls.requestUserAircraftData();
    }
    tickCount.store(t + 1);
}

void lf_advanceLiveAircraft()
{
    bool anyDeleted = false;
    // Nothing adds to or takes from the table during the pass: an aircraft
    // to be dropped is only flagged, and the table is compacted after it.
    for (std::size_t i = 0; i < liveAircraft.size(); ++i) {
        LiveAircraft& a = liveAircraft[i];
        if (a.state == AircraftState::inSim) {
            if (!a.stream.empty() && tickCount.load() >= a.stream.front().dueTick) {
                lf_advanceAlongStream(a);
                a.sentVerticalSpeed = a.targetVerticalSpeed / 60.0;
                const bool stationary = a.stream.empty() || a.stream.front().stationary != 0;
                a.sentAirspeed = stationary ? 0.0 : a.targetAirspeed;
            }
            if (a.state == AircraftState::inSim) {
                if (!a.stream.empty() && a.stream.front().stationary == 0)
                    lf_frameStep(a);
                lf_appendPosition(a);
            }
        } else if (a.state == AircraftState::newAircraft) {
            lf_decideToShow(a);
        }
        anyDeleted = anyDeleted || liveAircraft[i].deleteFlag != 0;
    }
    if (anyDeleted)
        std::erase_if(liveAircraft, [](const LiveAircraft& a) { return a.deleteFlag != 0; });
    lf_exchangePositionBuffers();
}

void gf_startTrafficManager()
{
    liveAircraft.reserve(512);
    staticAircraft.reserve(256);
    activationList.reserve(64);
    {
        std::lock_guard lock(inboxMutex);
        managerInbox.reserve(256);
        postCreateList.reserve(128);
    }
    ghostCallsigns.reserve(64);
    standList.reserve(512);
    plannedStatics.reserve(256);
    staticRemovals.reserve(256);
    lf_deleteCallsignFile();
}

void gf_resetTrafficManager()
{
    // The park airport and the figures the parking band shows of it.
    gf_setParkAirportCode(std::string(), std::string());
    parkAirportLoadRequested = false;
    parkAirportPosition = LatLon{};
    parkAirportElevation = 0.0;
    trafficReceiver.clearParkAirport();
    mainWindow.parkAirportName = std::string();
    mainWindow.parkFileOk = false;
    mainWindow.standCount = 0;
    mainWindow.parkedLiveCount = 0;
    mainWindow.parkedStaticCount = 0;
    mainWindow.maxParkCount = 0;
    mainWindow.invalidateParking();

    {
        std::lock_guard lock(inboxMutex);
        managerInbox.clear();
        postCreateList.clear();
    }
    ghostCallsigns.clear();
    plannedStatics.clear();
    liveryByHexid.clear();
    activationList.clear();
    {
        const auto parkTables = gf_lockParkTables();
        parkAirportList.clear();
    }
    removalQueue.clear();
    liveCreateQueue.clear();
    staticCreateQueue.clear();
    staticRemovals.clear();
    staticAircraft.clear();
    {
        std::lock_guard lock(trafficMutex);
        trafficQueue.clear();
    }
    lf_deleteCallsignFile();

    staticParkingActive = false;
    mainWindow.staticSecondPass = false;
    mainWindow.invalidateParameters();

    liveAircraft.clear();
    {
        const auto parkTables = gf_lockParkTables();
        standList.clear();
    }
    currentQnh = 1013;

    mainWindow.parkFilePublisher = std::string();
    mainWindow.parkQualityText = std::string();
    mainWindow.parkFileHandmade = false;
    learnedUpdates = 0;
    mainWindow.learnedUpdatesShown = 0;
    noMatchSet.clear();
    // Hexids of the ended run mean nothing in the next one.
    arrivalCheckList.clear();
    recentLearned.clear();
    // The next run's statics are checked against the user even where the
    // user stood when the last run ended.
    gf_resetUserCollisionChecks();
}

LiveAircraft* gf_findLiveByHexid(std::uint32_t hexid)
{
    const auto found = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [hexid](const LiveAircraft& a) { return a.hexid == hexid; });
    return found == liveAircraft.end() ? nullptr : &*found;
}

LiveAircraft* gf_findLiveByObjectId(std::uint32_t objectId)
{
    if (objectId == 0)
        return nullptr;
    const auto found = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [objectId](const LiveAircraft& a) { return a.objectId == objectId; });
    return found == liveAircraft.end() ? nullptr : &*found;
}

bool gf_staticAircraftEmpty()
{
    return staticAircraft.empty();
}

std::size_t gf_noMatchCount()
{
    return noMatchSet.size();
}

void gf_clearNoMatches()
{
    noMatchSet.clear();
}

void gf_clearLiveryByHexid()
{
    liveryByHexid.clear();
}

void gf_removeEveryLiveAircraft()
{
    // Removals first, in table order; they leave the table as it is.
    for (LiveAircraft& a : liveAircraft)
        if (a.state == AircraftState::inSim)
            gf_removeAIAircraft(a);
    // Dropping a queued creation takes its aircraft out of the table (the
    // last entry moves into its place), so the callsigns are taken first.
    std::vector<std::string> waiting;
    for (const LiveAircraft& a : liveAircraft)
        if (a.state == AircraftState::createRequested)
            waiting.push_back(a.callsign);
    for (const std::string& callsign : waiting) {
        if (gf_dropQueuedLiveCreate(callsign))
            continue;
        // Its request has gone to the simulator link: the object goes as
        // soon as its creation is confirmed.
        for (LiveAircraft& a : liveAircraft)
            if (a.state == AircraftState::createRequested && a.callsign == callsign)
                a.removeAfterCreate = true;
    }
}

void gf_dropLiveTrafficOfLostLink()
{
    gf_removeEveryLiveAircraft();
    for (LiveAircraft& a : liveAircraft)
        if (a.state == AircraftState::recreate)
            a.state = AircraftState::removing; // its object is on its way out, not to be created again
    std::erase_if(liveAircraft, [](const LiveAircraft& a) { return a.state == AircraftState::newAircraft; });
}

void gf_flushRemovalQueue()
{
    while (!removalQueue.empty()) {
        gf_queueRemove(removalQueue.front());
        removalQueue.pop_front();
    }
}

} // namespace twk
