// A live aircraft whose object the simulator has created and identified, and
// the touchdown of a flying one.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/timeutil.h"
#include "simlink/flightplan.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "traffic/manager.h"

namespace twk {

namespace {

// The DEF_AI_CONTROLS block: spoilers handle and both throttle levers, in
// percent.
struct AIControls {
    // SetDataOnSimObject takes this struct as raw bytes, so the order, type and number of the
    // fields must match the definition registered under DEF_AI_CONTROLS.
    double spoilersHandle = 0.0;
    double throttle1 = 0.0;
    double throttle2 = 0.0;
};

// Both ways a plan can fail, the file not written or the simulator call refused, end here.
// Clearing the flag matters for an aircraft whose flag was still set from before.
void lf_flightPlanFailed(LiveAircraft& aircraft)
{
    gf_showMessage(aircraft.identText() + " creating a flight plan failed !", true);
    aircraft.flightPlanAttached = 0;
}

} // namespace

// Takes over the new object id first, because the flight plan and the data request below both use
// it. An aircraft on the ground is also given its gear and ground state here.
void liveAIAdded(LiveAircraft& aircraft, const ManagerMessage& message)
{
    // With a user object id of 1, ids up to 2 are refused and 3 is accepted. A refused message
    // leaves the aircraft unchanged.
    if (!gf_isCommandableObject(message.objectId)) {
        gf_logWarning(fmt::format("{} objectId in liveAIAdded {}", aircraft.callsign, message.objectId));
        return;
    }
    aircraft.objectId = message.objectId;
    // A height that is NaN or infinite is dropped and the previous one stays.
    if (std::isfinite(message.b))
        aircraft.agl = message.b;

    // The first report decides; with no reports the aircraft is handled as airborne.
    const bool onGround = !aircraft.stream.empty() && aircraft.stream.front().airborne == 0;
    if (onGround) {
        aircraft.onGround = 1;
        aircraft.setGear(true);
        aircraft.altStep = 0.0;
        if (aircraft.phase == FlightPhase::parked) {
            aircraft.parkedSince = gf_weekTime();
            // Read before recreated is cleared below, so an aircraft that was only created again
            // is not logged as parking a second time.
            if (LOG.value && aircraft.recreated == 0)
                gf_log(fmt::format("{:8}: {:8} parks {}", gf_standText(aircraft.standNumber), aircraft.callsign,
                                   gf_nowClockText()));
            // The stand is the live aircraft's now: no static aircraft is
            // planned for it any more.
            const std::int32_t stand = aircraft.standNumber;
            if (stand != 0)
                std::erase_if(plannedStatics, [stand](const PlannedStatic& planned) { return planned.standNumber == stand; });
        }
        aircraft.recreated = 0;
        aircraft.rotateCountdown = 1;
    }

    lf_setAIFlightPlan(aircraft);

    bool requested = false;
    {
        std::lock_guard lock(simCommandMutex);
        // S_OK only says that the request was sent; the data itself arrives later as a message.
        requested = simConnect().RequestDataOnSimObject(simConnectHandle, REQ_STATIC_CG, DEF_STATIC_CG,
                                                        aircraft.objectId, SIMCONNECT_PERIOD_ONCE,
                                                        SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT, 0, 0, 0) == S_OK;
    }
    if (!requested) {
        gf_logWarning("SimConnect request StaticCG fails");
        gf_noteRequestError();
    }
}

// Does nothing unless both ends of the route are known, and leaves flightPlanAttached as it was in
// that case.
void lf_setAIFlightPlan(LiveAircraft& aircraft)
{
    if (aircraft.origin.empty() || aircraft.destination.empty())
        return;
    const std::filesystem::path path = flightPlanFolder / gf_flightPlanFileName(aircraft.objectId);
    if (!gf_writeFlightPlan(path, aircraft.category, aircraft.origin, aircraft.destination)) {
        lf_flightPlanFailed(aircraft);
        return;
    }
    // Without this setting, writing the file is enough for the plan to count as attached, and no
    // simulator call is made.
    if (!MSFS_2020.value) {
        aircraft.flightPlanAttached = 1;
        return;
    }
    bool attached = false;
    {
        std::lock_guard lock(simCommandMutex);
        // The temporary string lives until the whole call has returned, so the pointer stays valid
        // for its duration.
        attached = simConnect().AISetAircraftFlightPlan(simConnectHandle, aircraft.objectId, path.string().c_str(),
                                                        REQ_FLIGHT_PLAN) == S_OK;
    }
    if (!attached) {
        lf_flightPlanFailed(aircraft);
        return;
    }
    aircraft.flightPlanAttached = 1;
}

// An aircraft being removed or on its take-off roll is ignored. One that was flaring or landing
// gets the full touchdown handling; any other is merely put on the ground.
void lf_landed(LiveAircraft& aircraft)
{
    if (aircraft.state == AircraftState::removing || aircraft.phase == FlightPhase::takeOffRoll)
        return;
    if (aircraft.flareStage != 0 || aircraft.landing != 0) {
        aircraft.settlingPitch = 1;
        // From here on synthesizeReport slows the aircraft down step by step if its reports stop
        // during the roll-out.
        aircraft.readyForTakeOff = 1;
        aircraft.landingHeading = aircraft.heading;
        aircraft.landing = 0;
        aircraft.learnPending = 1;
        gf_log(fmt::format("          {:8} landed {}", aircraft.callsign, gf_nowClockText()));
        aircraft.setSpoilers(true);
        // This call bypasses the event queue, so it needs its own object id check and the mutex;
        // setSpoilers checks the id itself.
        if (aircraft.category != AircraftCategory::Light && gf_isCommandableObject(aircraft.objectId)) {
            AIControls controls;
            controls.spoilersHandle = 100.0;
            controls.throttle1 = aircraft.reverseThrust ? -100.0 : 100.0;
            controls.throttle2 = controls.throttle1;
            std::lock_guard lock(simCommandMutex);
            simConnect().SetDataOnSimObject(simConnectHandle, DEF_AI_CONTROLS, aircraft.objectId,
                                            SIMCONNECT_DATA_SET_FLAG_DEFAULT, 0, sizeof controls, &controls);
        }
        // The nose comes down to the standing attitude over the derotation.
        const double ticks = aircraft.derotateTicks > 0 ? aircraft.derotateTicks : 1;
        // With a pitch of 6, a standing pitch of 0 and 30 ticks, the step is -0.2 per tick. The
        // fallback to 1 above keeps the division valid when no derotation time is set.
        aircraft.pitchStep = (aircraft.staticPitch - aircraft.pitch) / ticks;
        aircraft.bankStep = (0.0 - aircraft.bank) / ticks;
        arrivalCheckList.push_back(aircraft.hexid);
    }
    aircraft.onGround = 1;
    aircraft.altStep = 0.0;
    aircraft.rotateCountdown = 1;
}

} // namespace twk
