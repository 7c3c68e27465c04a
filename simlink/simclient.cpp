// The SimClient thread and the conversation with the simulator: open,
// registration, dispatch, the open message, closing, and the counter of
// failed requests.
#include "simlink/simclient.h"

#include "simlink/objects.h"
#include "simlink/queues.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "simlink/managermessage.h"

#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/timeutil.h"
#include "foundation/status.h"
#include "foundation/text.h"

#include "foundation/messageline.h"
#include "foundation/runstate.h"

#include <fmt/format.h>

#include <cctype>
#include <cstring>
#include <thread>

namespace twk {

HANDLE simConnectHandle = nullptr;
std::atomic<bool> simRunning{false};
std::atomic<float> frameRate{0.0f};
std::atomic<int> requestErrorCount{0};
std::atomic<bool> simConnectDisabled{false};
SimLinkHooks simLinkHooks;

namespace {

// The table every call goes through: the failing one until a load succeeds,
// then the loaded one, which is written before it is published and never
// again while the process runs.
const simconnect::Functions unloadedFunctions{};
simconnect::Functions loadedFunctions;
std::atomic<const simconnect::Functions*> currentFunctions{&unloadedFunctions};

constexpr std::string_view lf_programName = "Tarnwick";

// Set by the dispatch callback, acted on once the dispatch has returned, so
// that the connection is never closed or left while the library is still
// handing out its messages.
bool quitReceived = false;
std::exception_ptr dispatchError;
// Counts frame events from 0 to 29 between two samples of frameRate. Like the two variables above
// it is not atomic, so it belongs to the SimClient thread, and gf_resetSimLink may touch it only
// while that thread is not running.
int frameCounter = 0;

void lf_repaint()
{
    // Calling an empty std::function throws std::bad_function_call, so this and the next three
    // wrappers test the hook first and do nothing when it is unset. The now and sleepUntil hooks
    // are called without such a test and must always be set.
    if (simLinkHooks.repaintStatus)
        simLinkHooks.repaintStatus();
}

void lf_message(const std::string& text, bool log)
{
    if (simLinkHooks.showMessage)
        simLinkHooks.showMessage(text, log);
}

void lf_error(const std::string& text)
{
    if (simLinkHooks.showError)
        simLinkHooks.showError(text);
}

void lf_requestExit(ExitReason reason, int delay)
{
    if (simLinkHooks.requestExit)
        simLinkHooks.requestExit(reason, delay);
}

// The message of a run that waits for the simulator (logged).
void lf_showWaiting()
{
    lf_message(fmt::format("Waiting for MSFS {} ...", MSFS_2020.value ? "2020" : "2024"), true);
    // The wait can last as long as the simulator stays away, so the line is pushed out of the
    // log's buffer at once.
    gf_flushLog();
    lf_repaint();
}

// The flight-load steps: keep the user's stand, then start the run anew.
void lf_flightLoaded()
{
    // This comes before the exit request because the reset of a restart clears userStand in
    // gf_resetSimLink.
    lf_refreshUserStand();
    lf_requestExit(ExitReason::RESTART, 45);
}

void lf_onEvent(const SIMCONNECT_RECV_EVENT& event)
{
    // Ids without a case here are dropped silently. Frame and object events arrive as other
    // message types and take their own branches in lf_handleMessage.
    switch (event.uEventID) {
    case EVT_SIM:
        // The atomic is for the other threads and simRunningShown for the status band; both must
        // change together or the band would contradict the program's state.
        simRunning = event.dwData == 1;
        mainWindow.simRunningShown = event.dwData == 1;
        lf_repaint();
        break;
    case EVT_FLIGHT_LOADED:
        gf_logWarning("Flight loaded");
        lf_flightLoaded();
        break;
    default:
        break;
    }
}

void lf_onFrame(const SIMCONNECT_RECV_EVENT_FRAME& frame)
{
    // Queued commands leave here, on the SimClient thread, at each frame event. Without frame
    // events this path sends nothing, however long the queues are.
    lf_flushCommands();
    // With the counter at 29 this event makes it 30, the rate is taken and counting starts again
    // at 0. At 60 frames a second that is two samples a second.
    if (++frameCounter >= 30) {
        frameCounter = 0;
        frameRate = frame.fFrameRate;
    }
}

// The message must hold at least the struct it is read as.
template <typename T>
const T* lf_as(const SIMCONNECT_RECV* data, DWORD size)
{
    // A message shorter than T yields null, and the callers then skip it without a log line.
    // Reading it anyway would run past the end of the library's buffer.
    if (size < sizeof(T))
        return nullptr;
    return static_cast<const T*>(data);
}

void lf_handleMessage(SIMCONNECT_RECV* data, DWORD size)
{
    // Routes one message by its id to the handler for its struct. A handler may throw:
    // lf_dispatchProc catches the exception and dispatchStep raises it again after the dispatch
    // has returned.
    switch (data->dwID) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
        // SimConnect reports a rejected request later, as a message of its own, so a call that
        // returned S_OK can still end up here.
        if (auto* m = lf_as<SIMCONNECT_RECV_EXCEPTION>(data, size))
            lf_onException(*m);
        break;
    case SIMCONNECT_RECV_ID_OPEN:
        if (auto* m = lf_as<SIMCONNECT_RECV_OPEN>(data, size))
            lf_onOpen(*m);
        break;
    case SIMCONNECT_RECV_ID_QUIT:
        simRunning = false;
        // Only noted here. dispatchStep reads the flag when CallDispatch returns, closes the
        // connection and ends the loop.
        quitReceived = true;
        break;
    case SIMCONNECT_RECV_ID_EVENT:
        if (auto* m = lf_as<SIMCONNECT_RECV_EVENT>(data, size))
            lf_onEvent(*m);
        break;
    case SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE:
        if (auto* m = lf_as<SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE>(data, size)) {
            // Added and removed objects of other types are ignored, so the two handlers below see
            // only ids of aircraftObjectType. This break leaves the whole switch.
            if (m->eObjType != aircraftObjectType)
                break;
            if (m->uEventID == EVT_OBJECT_ADDED)
                lf_onObjectAdded(m->dwData);
            else if (m->uEventID == EVT_OBJECT_REMOVED)
                lf_onObjectRemoved(m->dwData);
        }
        break;
    case SIMCONNECT_RECV_ID_EVENT_FILENAME:
        gf_logWarning("New file loaded");
        // The file name in the message is not read; its arrival alone starts the same restart as
        // EVT_FLIGHT_LOADED.
        lf_flightLoaded();
        break;
    case SIMCONNECT_RECV_ID_EVENT_FRAME:
        if (auto* m = lf_as<SIMCONNECT_RECV_EVENT_FRAME>(data, size))
            lf_onFrame(*m);
        break;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
        // The full size goes along with the struct because the requested values follow the fixed
        // header, and the handler needs to know how far it may read.
        if (auto* m = lf_as<SIMCONNECT_RECV_SIMOBJECT_DATA>(data, size))
            lf_onSimObjectData(*m, size);
        break;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE:
        if (auto* m = lf_as<SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE>(data, size))
            lf_onObjectDataByType(*m, size);
        break;
    // These ids are passed over on purpose; in the default branch each such message would write a
    // log line.
    case 12:
    case 16:
    case 27:
        break;
    default:
        gf_log(fmt::format("! Unknown Dispatch dwID {}", data->dwID));
        break;
    }
}

void lf_addFields(DWORD definition,
                  std::initializer_list<std::tuple<const char*, const char*, SIMCONNECT_DATATYPE>> fields)
{
    // SimConnect returns the values of a definition in the order they were added, so the order of
    // the list is the memory layout the reader of the data must match. An epsilon of 0 asks for no
    // minimum change.
    for (const auto& [variable, unit, type] : fields)
        simConnect().AddToDataDefinition(simConnectHandle, definition, variable, unit, type, 0.0f,
                                         SIMCONNECT_UNUSED);
}

constexpr SIMCONNECT_DATATYPE f64 = SIMCONNECT_DATATYPE_FLOAT64;
constexpr SIMCONNECT_DATATYPE i64 = SIMCONNECT_DATATYPE_INT64;

void lf_addPositionFields(DWORD definition)
{
    // Six doubles, 48 bytes, form the common start of DEF_AI_POSITION and DEF_USER_AIRCRAFT.
    // Angles are mixed: latitude and longitude in degrees, but pitch, bank and heading in radians.
    // A field inserted here shifts everything that follows in both definitions.
    lf_addFields(definition, {{"Plane Latitude", "degree", f64},
                              {"Plane Longitude", "degree", f64},
                              {"Plane Pitch degrees", "radians", f64},
                              {"Plane Bank degrees", "radians", f64},
                              {"Plane Heading degrees true", "radians", f64},
                              {"Plane Altitude", "feet", f64}});
}

const char* lf_simEventName(std::uint32_t id)
{
    // Each id in the mapping list of lf_registerSimDefinitions needs a case here, since the name
    // returned is what ties the id to the simulator's event.
    switch (id) {
    case EVT_BEACON_LIGHTS_SET: return "BEACON_LIGHTS_SET";
    case EVT_NAV_LIGHTS_SET: return "NAV_LIGHTS_SET";
    case EVT_TAXI_LIGHTS_SET: return "TAXI_LIGHTS_SET";
    case EVT_STROBES_SET: return "STROBES_SET";
    case EVT_LANDING_LIGHTS_SET: return "LANDING_LIGHTS_SET";
    case EVT_CABIN_LIGHTS_SET: return "CABIN_LIGHTS_SET";
    case EVT_LOGO_LIGHTS_SET: return "LOGO_LIGHTS_SET";
    case EVT_ALL_LIGHTS_TOGGLE: return "ALL_LIGHTS_TOGGLE";
    case EVT_FREEZE_LATITUDE_LONGITUDE_SET: return "FREEZE_LATITUDE_LONGITUDE_SET";
    case EVT_FREEZE_ALTITUDE_SET: return "FREEZE_ALTITUDE_SET";
    case EVT_FREEZE_ATTITUDE_SET: return "FREEZE_ATTITUDE_SET";
    case EVT_FLAPS_SET: return "FLAPS_SET";
    case EVT_SPOILERS_SET: return "SPOILERS_SET";
    case EVT_GEAR_SET: return "GEAR_SET";
    case EVT_ENGINE_AUTO_START: return "ENGINE_AUTO_START";
    case EVT_ENGINE_AUTO_SHUTDOWN: return "ENGINE_AUTO_SHUTDOWN";
    case EVT_THROTTLE_SET: return "THROTTLE_SET";
    default: return "";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------

void gf_resetSimLinkHooks()
{
    // The lambdas forward to the program's functions at call time. A test that replaces a hook
    // calls this afterwards so that the next test starts from the defaults.
    simLinkHooks.requestExit = [](ExitReason reason, int delay) { gf_requestExit(reason, delay); };
    simLinkHooks.showMessage = [](const std::string& text, bool log) { gf_showMessage(text, log); };
    simLinkHooks.showError = [](const std::string& text) { gf_showError(text); };
    simLinkHooks.repaintStatus = [] { mainWindow.invalidateStatus(); };
    simLinkHooks.now = [] { return std::chrono::steady_clock::now(); };
    simLinkHooks.sleepUntil = gf_systemSleepUntil;
    simLinkHooks.loadSimConnect = [](simconnect::Functions& functions) { return simconnect::load(functions); };
}

// ---------------------------------------------------------------------------
// The SimConnect library
// ---------------------------------------------------------------------------

const simconnect::Functions& simConnect()
{
    // The acquire pairs with the release store in gf_loadSimConnectLibrary: a thread that sees the
    // address of loadedFunctions also sees its entries completely written.
    return *currentFunctions.load(std::memory_order_acquire);
}

simconnect::LoadResult gf_loadSimConnectLibrary()
{
    // Once a table is published, no second load is made and a default LoadResult is returned,
    // which libraryLoaded has to be able to read as loaded.
    if (currentFunctions.load(std::memory_order_acquire) != &unloadedFunctions)
        return {};
    // The load fills a local table, so a library that lacks one function leaves nothing half
    // filled behind and callers keep the failing table.
    simconnect::Functions functions;
    simconnect::LoadResult result =
        simLinkHooks.loadSimConnect ? simLinkHooks.loadSimConnect(functions) : simconnect::load(functions);
    if (result.outcome == simconnect::LoadResult::Outcome::loaded) {
        // The copy has to be finished before the pointer is stored. In the other order a thread
        // could call through an entry that is still empty.
        loadedFunctions = functions;
        currentFunctions.store(&loadedFunctions, std::memory_order_release);
    }
    return result;
}

void gf_forgetSimConnectLibrary()
{
    // Only the pointer goes back. The entries of loadedFunctions stay until the next successful
    // load overwrites them, which is why no thread may be calling through the table then.
    currentFunctions.store(&unloadedFunctions, std::memory_order_release);
}

namespace {

// A path the system gave, for a line of text. Windows file names may hold
// unpaired surrogates, which UTF-8 cannot carry: they become U+FFFD.
std::string lf_pathText(std::u16string_view path)
{
    std::u16string valid;
    valid.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A high surrogate followed by a low one is a valid pair and both units are copied; the
        // ++i steps over the second. So D83D DE00 passes unchanged, while D83D followed by the
        // letter A becomes U+FFFD and then A.
        if (high && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            valid += unit;
            valid += path[++i];
        } else {
            valid += high || low ? u'\uFFFD' : unit;
        }
    }
    return win32::gf_utf8FromWide(valid);
}

} // namespace

std::string gf_simConnectLoadProblem(const simconnect::LoadResult& result)
{
    using Outcome = simconnect::LoadResult::Outcome;
    constexpr std::string_view remedy = "put the simulator SDK's SimConnect.dll beside tarnwick.exe";
    const std::string dll = lf_pathText(simconnect::kDllName);
    // The file as the load knew it: a path, or only the name the DLL search found.
    const std::string file =
        result.file == simconnect::kDllName ? dll + " found through the DLL search" : lf_pathText(result.file);
    switch (result.outcome) {
    case Outcome::loaded:
        break;
    case Outcome::fileMissing:
        // An empty program folder means there is no folder to name, so the text speaks of the DLL
        // search alone.
        if (result.programFolder.empty())
            return fmt::format("{} not found through the DLL search: {}", dll, remedy);
        return fmt::format("{} not found in {} nor through the DLL search: {}", dll,
                           lf_pathText(result.programFolder), remedy);
    case Outcome::fileUnusable:
        return fmt::format("{} cannot be loaded (system error {}): {}", file, result.systemError, remedy);
    case Outcome::functionMissing:
        return fmt::format("{} lacks {}: {}", file, result.function, remedy);
    }
    // Reached for a loaded library: no problem, so the text is empty.
    return {};
}

namespace {
// The hooks hold the program's own functions from the start.
const bool hooksReady = (gf_resetSimLinkHooks(), true);
} // namespace

// ---------------------------------------------------------------------------
// Thread
// ---------------------------------------------------------------------------

void SimClient(std::stop_token stop)
{
    // The count covers the whole life of the thread, including finish, so a reader that sees it
    // fall knows the last refresh of the stand is over. Both step and finish catch what their own
    // work throws, so such a failure does not skip the decrement.
    ++runningThreads;
    SimClientSession session;
    // Every result except ended has set wake_ first, so wakeTime is valid whenever the loop
    // sleeps.
    while (session.step(stop) != SimClientSession::Step::ended)
        simLinkHooks.sleepUntil(session.wakeTime());
    session.finish();
    --runningThreads;
}

SimClientSession::Step SimClientSession::step(const std::stop_token& stop)
{
    // Everything thrown by opening, registering or handling a message ends up here, and any of it
    // ends the session; there is no retry after an exception.
    try {
        return connected_ ? dispatchStep(stop) : openStep(stop);
    } catch (...) {
        handleException(std::current_exception());
        return Step::ended;
    }
}

SimClientSession::Step SimClientSession::openStep(const std::stop_token& stop)
{
    // Waiting for a simulator can be cut short by an exit request as well as by the stop token.
    // Once connected, dispatchStep looks at the stop token alone.
    if (gf_exitRequested() || stop.stop_requested())
        return Step::ended;
    // Once per session, so the retries that follow every second do not repeat the waiting line.
    if (firstPass_) {
        firstPass_ = false;
        // A connection left open by an earlier SimClient of this process is
        // dropped before this one opens its own.
        if (simConnectHandle)
            lf_closeSimConnect(false);
        lf_showWaiting();
    }
    HANDLE handle = nullptr;
    // The order of the tests matters: Open is tried only with a loaded library, and a success code
    // without a handle still counts as a failure.
    if (!libraryLoaded() || simConnect().Open(&handle, simClientName, nullptr, 0, nullptr, 0) != S_OK || !handle) {
        wake_ = simLinkHooks.now() + std::chrono::seconds(1);
        return Step::retryLater;
    }
    {
        // Other threads use the handle under this mutex, so they see either null or the finished
        // connection. The lock is released before the registration, which runs on this thread.
        std::lock_guard lock(simCommandMutex);
        simConnectHandle = handle;
    }
    connected_ = true;
    // Left over from an earlier connection, these would end the new one: a set quitReceived at its
    // first dispatch, a set dispatchError by making lf_dispatchProc ignore its messages.
    quitReceived = false;
    dispatchError = nullptr;
    frameCounter = 0;
    // Has to come before the first dispatch, since requests and events refer to the ids defined
    // here. The first dispatch then follows in the same step, without a sleep.
    lf_registerSimDefinitions();
    // (The 1-ms timer resolution of the Windows build is the default here.)
    return dispatchStep(stop);
}

// Without the library the thread waits as it does for a simulator that is
// not running, trying again at every attempt. What is wrong is shown and
// logged when it is first seen and again only when it changes, not at every
// attempt.
bool SimClientSession::libraryLoaded()
{
    const simconnect::LoadResult result = gf_loadSimConnectLibrary();
    if (result.outcome != simconnect::LoadResult::Outcome::loaded) {
        std::string problem = gf_simConnectLoadProblem(result);
        // The comparison is with the whole text. Ten attempts with the same missing file give one
        // line; if a file then turns up that lacks a function, the text differs and is shown.
        if (problem != loadProblem_) {
            // Logged here rather than by the message line, which drops a
            // message while an error is shown.
            gf_logWarning(problem);
            // Logging is off here because the warning above has already written the text to the
            // log.
            lf_message(problem, false);
            loadProblem_ = std::move(problem);
        }
        return false;
    }
    // The line about the library has had its answer: back to waiting for
    // the simulator.
    if (!loadProblem_.empty()) {
        // Emptied so that the same problem would be reported afresh, and so that the waiting line
        // is restored once and not at each attempt.
        loadProblem_.clear();
        lf_showWaiting();
    }
    return true;
}

SimClientSession::Step SimClientSession::dispatchStep(const std::stop_token& stop)
{
    if (stop.stop_requested())
        return Step::ended;
    // Runs lf_dispatchProc on this thread for the messages that are waiting. The handlers only
    // record a quit or an exception, and the code below acts on it.
    HRESULT result = simConnect().CallDispatch(simConnectHandle, lf_dispatchProc, nullptr);
    if (dispatchError) {
        // Taken out and cleared before it is thrown, because lf_dispatchProc drops messages as
        // long as dispatchError is set. The error is looked at before the quit flag, so a failure
        // in the same batch as a quit is still reported.
        std::exception_ptr error = dispatchError;
        dispatchError = nullptr;
        std::rethrow_exception(error);
    }
    if (quitReceived || result != S_OK) {
        // The simulator has gone: nothing more will come on this
        // connection, so the run ends instead of idling.
        simRunning = false;
        // The session forgets the connection before it is closed. Closing with announce also asks
        // for the end of the run, unless an exit is already in progress.
        connected_ = false;
        lf_closeSimConnect(true);
        return Step::ended;
    }
    // Measured from the end of the dispatch: after a batch that took 5 ms the thread still sleeps
    // 1 ms, so the passes are at least that far apart.
    wake_ = simLinkHooks.now() + std::chrono::milliseconds(1);
    return Step::dispatched;
}

void SimClientSession::handleException(std::exception_ptr error)
{
    // Rethrowing lets the catch clauses sort the stored exception by type. They are tried in
    // order, so UserErrorException has to stand before std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const UserErrorException& e) {
        // What the user must fix; the connection stays open so the status
        // shows which simulator answered. The next run drops it.
        lf_error(e.what());
    } catch (const std::exception& e) {
        lf_error(e.what());
        // An unexpected failure is treated like a lost simulator: the connection is closed with
        // announce, which requests the exit SIM_WAS_CLOSED.
        simRunning = false;
        connected_ = false;
        lf_closeSimConnect(true);
    } catch (...) {
        lf_error(fmt::format("Exception in {}", "SimClient"));
        simRunning = false;
        connected_ = false;
        lf_closeSimConnect(true);
    }
}

void SimClientSession::finish()
{
    // An exception that left the thread function would terminate the process, so a failed refresh
    // is only reported.
    try {
        lf_refreshUserStand();
    } catch (...) {
        gf_reportException("SimClient", std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// Conversation
// ---------------------------------------------------------------------------

void lf_registerSimDefinitions()
{
    HANDLE h = simConnectHandle;
    for (DWORD id : {EVT_SIM, EVT_OBJECT_ADDED, EVT_OBJECT_REMOVED, EVT_FLIGHT_LOADED, EVT_FRAME}) {
        // The names are SimConnect's own system event names. FlightLoaded is the fallback of the
        // chain, so an id added to the list without a branch of its own would subscribe to that
        // event.
        const char* name = id == EVT_SIM              ? "Sim"
                           : id == EVT_OBJECT_ADDED   ? "ObjectAdded"
                           : id == EVT_OBJECT_REMOVED ? "ObjectRemoved"
                           : id == EVT_FRAME          ? "Frame"
                                                      : "FlightLoaded";
        simConnect().SubscribeToSystemEvent(h, id, name);
    }

    lf_addFields(DEF_TITLE, {{"TITLE", nullptr, SIMCONNECT_DATATYPE_STRINGV}});
    lf_addFields(DEF_ATC_MODEL, {{"ATC MODEL", nullptr, SIMCONNECT_DATATYPE_STRING32}});
    lf_addFields(DEF_ON_GROUND, {{"SIM ON GROUND", "Bool", i64}});
    lf_addPositionFields(DEF_AI_POSITION);
    // Two doubles after the six of the position: 8 x 8 = 64 bytes for each answer.
    lf_addFields(DEF_AI_POSITION, {{"Vertical Speed", "feet per second", f64}, {"Airspeed True", "knots", f64}});
    lf_addPositionFields(DEF_USER_AIRCRAFT);
    // Eight doubles and three 64-bit integers, 11 x 8 = 88 bytes. The integers come last, and a
    // reader must not take them for doubles.
    lf_addFields(DEF_USER_AIRCRAFT, {{"Plane Alt Above Ground", "feet", f64},
                                     {"Ground Velocity", "knots", f64},
                                     {"ZULU TIME", "Seconds", i64},
                                     {"ZULU DAY OF YEAR", "Number", i64},
                                     {"ZULU YEAR", "Number", i64}});
    lf_addFields(DEF_STATIC_CG, {{"Static CG to Ground", "feet", f64}, {"Static Pitch", "radians", f64}});
    // Two doubles, one 64-bit integer and a 32-byte string: 8 + 8 + 8 + 32 = 56 bytes after the
    // message header.
    lf_addFields(DEF_BY_TYPE, {{"Plane Alt Above Ground", "feet", f64},
                               {"Ground Altitude", "feet", f64},
                               {"SIM ON GROUND", "Bool", i64},
                               {"ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32}});

    for (DWORD id : {EVT_GEAR_SET, EVT_ENGINE_AUTO_START, EVT_ENGINE_AUTO_SHUTDOWN, EVT_THROTTLE_SET,
                     EVT_FLAPS_SET, EVT_SPOILERS_SET, EVT_NAV_LIGHTS_SET, EVT_BEACON_LIGHTS_SET,
                     EVT_LANDING_LIGHTS_SET, EVT_TAXI_LIGHTS_SET, EVT_STROBES_SET, EVT_LOGO_LIGHTS_SET,
                     EVT_CABIN_LIGHTS_SET, EVT_ALL_LIGHTS_TOGGLE, EVT_FREEZE_LATITUDE_LONGITUDE_SET,
                     EVT_FREEZE_ALTITUDE_SET, EVT_FREEZE_ATTITUDE_SET})
        simConnect().MapClientEventToSimEvent(h, id, lf_simEventName(id));

    // These are simulation variables rather than events, and their values are percentages, so half
    // throttle is 50 and not 0.5.
    lf_addFields(DEF_AI_CONTROLS, {{"SPOILERS HANDLE POSITION", "percent", f64},
                                   {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", f64},
                                   {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", f64}});

    for (DWORD id : {EVT_NAV_LIGHTS_SET, EVT_BEACON_LIGHTS_SET, EVT_LANDING_LIGHTS_SET, EVT_TAXI_LIGHTS_SET,
                     EVT_STROBES_SET, EVT_LOGO_LIGHTS_SET, EVT_CABIN_LIGHTS_SET, EVT_ALL_LIGHTS_TOGGLE,
                     EVT_FLAPS_SET, EVT_SPOILERS_SET, EVT_GEAR_SET, EVT_ENGINE_AUTO_SHUTDOWN, EVT_THROTTLE_SET,
                     EVT_FREEZE_LATITUDE_LONGITUDE_SET, EVT_FREEZE_ALTITUDE_SET, EVT_FREEZE_ATTITUDE_SET})
        simConnect().AddClientEventToNotificationGroup(h, GROUP_AI, id, 1);
    simConnect().SetNotificationGroupPriority(h, GROUP_AI, SIMCONNECT_GROUP_PRIORITY_HIGHEST);
}

void CALLBACK lf_dispatchProc(SIMCONNECT_RECV* data, DWORD size, void* /*context*/)
{
    // After a handler failed, the rest of this batch is not handled: the
    // failure ends the thread as soon as the dispatch returns.
    if (!data || size < sizeof(SIMCONNECT_RECV) || dispatchError)
        return;
    // The caller is the SimConnect library, and a C++ exception must not unwind through its
    // frames. It is stored here and thrown again in dispatchStep.
    try {
        lf_handleMessage(data, size);
    } catch (...) {
        dispatchError = std::current_exception();
    }
}

std::string gf_simulatorDisplayName(std::string_view applicationName)
{
    std::string name;
    for (char c : applicationName) {
        // std::isalnum and std::isspace are undefined for negative values, which a plain char
        // above 127 can have; the cast keeps the argument in 0 to 255.
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::isspace(u))
            name += c;
    }
    // The match is exact and case-sensitive after the filtering. "Kitty-Hawk" loses its hyphen and
    // matches, while "Kitty Hawk" keeps its space and gives an empty name.
    if (name == "KittyHawk")
        return "MSFS 2020";
    if (name == "SunRise")
        return "MSFS 2024";
    return {};
}

void lf_onOpen(const SIMCONNECT_RECV_OPEN& open)
{
    // The length is limited to the array, so a name that fills it without a terminating zero is
    // not read past its end.
    std::string application(open.szApplicationName,
                            strnlen(open.szApplicationName, sizeof open.szApplicationName));
    if (application.empty()) {
        gf_log("! Simulator name empty?");
        return;
    }
    // Set before the simulator is checked, so the band shows a connection even when one of the
    // exceptions below ends the run.
    mainWindow.simConnected = true;
    lf_repaint();

    std::string filtered;
    for (char c : application) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::isspace(u))
            filtered += c;
    }
    // The filtered text is also what the error 77 quotes. Filtering it a second time inside the
    // call changes nothing.
    std::string display = gf_simulatorDisplayName(filtered);
    // The setting and the simulator must agree. With MSFS_2020 on, 2020 passes and 2024 throws;
    // with it off, the reverse. The exception travels through dispatchError to handleException,
    // which shows it and leaves the connection open.
    if (display == "MSFS 2020" && !MSFS_2020.value)
        throw UserErrorException(
            71, fmt::format("MSFS 2020 is running ..., switch Sim or toggle the Community checkbox of {}",
                            lf_programName));
    if (display == "MSFS 2024" && MSFS_2020.value)
        throw UserErrorException(
            71, fmt::format("MSFS 2024 is running ..., switch Sim or toggle the Community checkbox of {}",
                            lf_programName));
    if (display.empty())
        throw UserErrorException(77, "\"" + filtered + "\" not being MSFS 2020 or MSFS 2024 connects ... ? ");

    std::string status = MSFS_2020.value
                             ? fmt::format("{} ({}.{}.{}.{})", display, open.dwApplicationVersionMajor,
                                           open.dwApplicationVersionMinor, open.dwApplicationBuildMajor,
                                           open.dwApplicationBuildMinor)
                             : display;
    gf_log(status + " connected ");
    mainWindow.simStatusText = status;
    lf_repaint();
    lf_message("", true);
}

void lf_closeSimConnect(bool announce)
{
    mainWindow.simConnected = false;
    lf_repaint();
    // Held to the end of the function, so no other thread can use the handle while it is being
    // closed. The exit hook below runs under the lock too and must not wait for simCommandMutex.
    // gf_resetSimLink therefore calls this before it takes the lock itself.
    std::lock_guard lock(simCommandMutex);
    HANDLE h = simConnectHandle;
    if (h) {
        for (DWORD id : {DEF_TITLE, DEF_ATC_MODEL, DEF_ON_GROUND, DEF_AI_POSITION, DEF_USER_AIRCRAFT,
                         DEF_AI_CONTROLS, DEF_BY_TYPE, DEF_STATIC_CG})
            simConnect().ClearDataDefinition(h, id);
        // Walks the ids by number, so a system event is covered only if its id lies between these
        // two.
        for (DWORD id = EVT_SIM; id <= EVT_FLIGHT_LOADED; ++id)
            simConnect().UnsubscribeFromSystemEvent(h, id);
        if (simConnect().Close(h) != S_OK)
            gf_logWarning("SimConnect close failed!");
        // Cleared even when Close reports a failure; the handle is not tried again.
        simConnectHandle = nullptr;
    }
    // An exit already under way keeps its own reason instead of being turned into SIM_WAS_CLOSED.
    if (announce && !exitInProgress) {
        gf_log(fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_utcClockText(),
                           lf_programName));
        lf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
    }
}

void gf_noteRequestError()
{
    // The atomic increment gives every caller its own number, so two failures at the same moment
    // cannot both count as the third. Failures 1 and 2 return below without a message; 3 and each
    // later one disable sending and ask for a restart.
    int count = ++requestErrorCount;
    if (count < 3)
        return;
    lf_message(fmt::format("SimConnect request error {}, see Log.txt", count), true);
    // Set before the restart is requested, so that sending has stopped during the delay until the
    // run ends.
    simConnectDisabled = true;
    lf_requestExit(ExitReason::RESTART, 10);
}

void gf_resetSimLink()
{
    // Comes first, because closing still needs the handle. The variables reset next are not
    // locked, so the SimClient thread must have returned before this is called.
    if (simConnectHandle)
        lf_closeSimConnect(false);
    quitReceived = false;
    dispatchError = nullptr;
    frameCounter = 0;
    pendingCreates.clear();
    justAddedObjects.clear();
    simRunning = false;
    requestErrorCount = 0;
    {
        // The buffers and command queues are emptied in one locked block, so no thread holding the
        // mutex finds some cleared and others still full.
        std::lock_guard lock(simCommandMutex);
        positionBuffers[0].clear();
        positionBuffers[1].clear();
        // Filling and sending must point to different buffers. Setting both restores the starting
        // order, whichever way round the last run left them.
        positionFillBuffer = &positionBuffers[0];
        positionSendBuffer = &positionBuffers[1];
        createCommands.clear();
        removeCommands.clear();
        eventCommands.clear();
    }
    userObjectId = 2;
    {
        // The three mutexes are taken one after another and never nested here, so this function
        // imposes no locking order.
        std::lock_guard lock(userStandMutex);
        userStand.clear();
    }
    userTitle.clear();
    userHalfSpan = 0.0;
    userOnGroundKnown = false;
    secondTick = false;
    {
        std::lock_guard lock(userDataMutex);
        // The three are replaced under one lock, so a reader holding userDataMutex does not see an
        // old position beside fresh aircraft data.
        simUserAircraft = UserAircraftData{};
        lastUserPosition = LatLon{};
        userAircraft = UserAircraftData{};
    }
}

} // namespace twk
