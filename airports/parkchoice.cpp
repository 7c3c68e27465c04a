/*
 * Chooses the park airport from the user's position, has it loaded, and drops it with its parked
 * aircraft once it is out of sight or another listed one is at least as near.
 * gf_controlParkAirport drives it all, and an empty parkAirportCode decides whether it searches or
 * checks. A search sets the code and raises parkAirportLoadRequested, and a later call does the
 * loading. Dropping empties the code again, so a change of airport takes several calls: remove,
 * search, load.
 */
#include "airports/parkchoice.h"

#include <optional>

#include <fmt/format.h>

#include "airports/airportlist.h"
#include "airports/learnedsave.h"
#include "airports/lookup.h"
#include "airports/parkairports.h"
#include "airports/parkload.h"
#include "airports/services.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "simlink/userdata.h"
#include "traffic/live.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"
#include "traffic/parser.h"

namespace twk {

namespace {

// On the ground the park airport is the nearest airport within this many nm.
constexpr double groundSearchNm = 5.0;

// Returns a copy, so callers can use the entry after the lock is released, even if the simulator
// link's thread changes the list meanwhile.
std::optional<ParkAirport> lf_firstParkAirport()
{
    const auto tables = gf_lockParkTables();
    if (parkAirportList.empty())
        return std::nullopt;
    return parkAirportList.front();
}

std::string lf_parkAirportText() { return gf_airportDisplayText(parkAirportCode, parkAirportIata); }

} // namespace

// An unknown code returns false before anything is changed, so the previous park airport stays
// whole.
bool lf_setParkAirport(const std::string& code)
{
    const std::optional<Airport> airport = gf_findAirport(code);
    if (!airport)
        return false;
    gf_setParkAirportCode(airport->code, airport->iata);
    parkAirportPosition = {airport->lat, airport->lon};
    parkAirportElevation = airport->alt;
    // Ground reports are taken from now on around the chosen airport; its
    // elevation for them follows with the parking file.
    trafficReceiver.setParkAirportPosition(parkAirportPosition);
    gf_log("The park airport is " + lf_parkAirportText());
    return true;
}

// The controls locked here are released by gf_controlParkAirport once no load is pending and the
// plan is empty.
void lf_startStaticCalculation(bool showStatus)
{
    gf_lockParkingControls();
    trafficReceiver.clearSeenCallsigns();
    trafficReceiver.collectCallsigns = true;
    if (showStatus)
        gf_showMessage("Calculating static parked aircraft ...", false);
}

void lf_searchParkAirport(const LatLon& position, bool showStatus)
{
    if (userOnGround.load()) {
        const Airport* best = nullptr;
        // The start value only has to exceed groundSearchNm. With airports at 3.2, 1.1 and 4.0 nm
        // in list order, 3.2 is taken, 1.1 replaces it and 4.0 is passed over; on a tie the
        // earlier one stays.
        double bestDistance = 100.0;
        for (const Airport& airport : airportList) {
            const double distance = gf_distanceNm(position, {airport.lat, airport.lon});
            if (distance <= groundSearchNm && distance < bestDistance) {
                best = &airport;
                bestDistance = distance;
            }
        }
        if (best == nullptr) {
            gf_showMessage("User aircraft on the ground, no airport in sight", true);
            return;
        }
        const std::string code = best->code;
        // Returning here leaves parkAirportCode as it was, so the next call searches again.
        if (!gf_airportFileExists(code)) {
            gf_showMessage("User aircraft on the ground at " + code + ", no airport file found", true);
            return;
        }
        gf_log("User aircraft on the ground at " + code);
        lf_setParkAirport(code);
        parkAirportLoadRequested = true;
        lf_startStaticCalculation(showStatus);
        return;
    }

    const std::optional<ParkAirport> first = lf_firstParkAirport();
    if (!first)
        return;
    const double distance = gf_distanceNm(position, first->position);
    // lf_setParkAirport changes the park airport, so it must stay last in the condition, run only
    // when range and height both fit. Both limits are inclusive, matching the strict comparisons
    // in lf_checkParkAirportInSight: an airport exactly at the limit is taken and then kept.
    if (distance <= AIRPORT_RANGE.value && userAircraft.altitudeAboveGround <= AIRPORT_HEIGHT.value
        && lf_setParkAirport(first->code)) {
        parkAirportLoadRequested = true;
        // The lock empties the message line: the news of the airport comes
        // after it, so that it stays to be read.
        lf_startStaticCalculation(false);
        gf_showMessage(fmt::format("{} in sight at {:.1F} nm", first->code, distance), true);
    }
}

void lf_checkParkAirportInSight(const LatLon& position)
{
    // On the ground a park airport is kept however far the user taxis.
    if (userOnGround.load())
        return;
    const double parkDistance = gf_distanceNm(position, parkAirportPosition);
    if (parkDistance > AIRPORT_RANGE.value || userAircraft.altitudeAboveGround > AIRPORT_HEIGHT.value) {
        gf_log(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_nowClockText(),
                           lf_parkAirportText(), parkDistance));
        lf_removeAllParked();
        return;
    }
    const std::optional<ParkAirport> first = lf_firstParkAirport();
    if (!first || first->code == parkAirportCode)
        return;
    const double firstDistance = gf_distanceNm(position, first->position);
    // On equal distances the list's first entry wins. With both in range, 8.5 nm against 12.0 nm
    // removes the current airport; the nearer one is only chosen by the next search.
    if (firstDistance <= AIRPORT_RANGE.value && firstDistance <= parkDistance) {
        gf_log(fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                           gf_nowClockText(), first->code, firstDistance, lf_parkAirportText()));
        lf_removeAllParked();
    }
}

void lf_clearParkAirport()
{
    gf_unloadParkAirport();
    gf_setParkAirportCode({}, {});
    gf_setReservedStandId({});
    parkAirportPosition = {};
    parkAirportElevation = 0.0;
    trafficReceiver.clearParkAirport();
    // exchange hands back the old count while zeroing it, so a count that was already 0 asks for
    // no redraw here.
    if (mainWindow.learnedUpdatesShown.exchange(0) != 0)
        mainWindow.invalidateParking();
    staticRemovals.clear();
    plannedStatics.clear();
    {
        const auto tables = gf_lockParkTables();
        standList.clear();
    }
    mainWindow.parkFileOk = false;
    mainWindow.parkAirportName.clear();
    mainWindow.parkFilePublisher.clear();
    mainWindow.parkFileHandmade = false;
    mainWindow.reservedStandFound = false;
    mainWindow.invalidateParking();
}

void lf_removeAllParked()
{
    plannedStatics.clear();
    gf_removeAllStaticAircraft();
    for (LiveAircraft& aircraft : liveAircraft) {
        if (aircraft.phase != FlightPhase::parked)
            continue;
        // An aircraft whose creation can no longer be dropped from the queue cannot be removed
        // yet, so it is flagged to go once it exists.
        if (aircraft.state == AircraftState::inSim)
            gf_removeAIAircraft(aircraft);
        else if (aircraft.state == AircraftState::createRequested && !gf_dropQueuedLiveCreate(aircraft.callsign))
            aircraft.removeAfterCreate = true;
    }
    // Aircraft in the simulator in any phase lose their stand data, because it refers to the stand
    // list that lf_clearParkAirport empties next.
    for (LiveAircraft& aircraft : liveAircraft) {
        if (aircraft.state != AircraftState::inSim)
            continue;
        aircraft.standPosition = {};
        aircraft.standHeading = 0.0;
        aircraft.standNumber = 0;
        aircraft.standCargo = false;
    }
    lf_clearParkAirport();
    if (MAX_LIVE.value != userMaxLive.load()) {
        MAX_LIVE.value = userMaxLive.load();
        gf_applyMaxLive();
    }
}

void gf_controlParkAirport(bool showStatus)
{
    // A chosen airport holds the controls from its choice through its first
    // calculation: its plan is still empty only because it is not loaded yet.
    if (staticParkingActive.load() && plannedStatics.empty() && !parkAirportLoadRequested) {
        gf_unlockParkingControls();
        gf_clearMessage();
        gf_countParkedStatic(true);
        gf_countLiveParked(true);
    }

    if (parkAirportLoadRequested) {
        gf_clearMessage();
        // Lowered before loading, so a failed load is not repeated by itself. A non-empty text
        // means failure, and clearing the airport then lets the next call search afresh.
        parkAirportLoadRequested = false;
        const std::string text = gf_loadParkAirport();
        if (!text.empty()) {
            gf_showMessage(text, true);
            lf_clearParkAirport();
        } else {
            lf_firstStaticCalculation();
        }
        return;
    }

    const LatLon position{userAircraft.latitude, userAircraft.longitude};
    if (!gf_isValidPosition(position))
        return;
    // Sorts only if the user has moved since the last sort; both branches below look at nothing
    // but the front entry of the list.
    gf_sortParkAirports(false);
    if (!parkAirportCode.empty())
        lf_checkParkAirportInSight(position);
    else
        lf_searchParkAirport(position, showStatus);
}

} // namespace twk
