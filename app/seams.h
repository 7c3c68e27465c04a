#pragma once
// Calls of the shell into parts of the program that are not here yet: the
// traffic manager and its tables, the flight-plan files, the update checks
// and the option edit boxes. app/seams.cpp gives each the least behaviour
// that keeps a run sound; the real part replaces its definition there.
#include <cstddef>
#include <cstdint>
#include <string>

namespace twk {

// --- traffic manager ----------------------------------------------------------
// One 10-ms tick while a flight runs: inbox, at most two queued records, the
// user position every 100 ticks, tickCount + 1.
void gf_trafficTick();
// Empties the manager's inbox.
void gf_pumpManagerInbox();
void gf_startTrafficManager();
void gf_resetTrafficManager();
void gf_checkArrivalCounterpart();
void gf_removeAllStaticAircraft();
void gf_lookUpCallsignObjectId();
void gf_reportNoMatches();
void gf_clearReservedStand();
void gf_avoidUserCollisionGround();
// Walks the live aircraft with the air collision check until one call
// returns true.
void gf_avoidUserCollisionAirAll();
// The live-versus-static ground check of the live aircraft that moved.
void gf_avoidLiveParkedCollisions();
// Removes the first live aircraft in the simulator with exactly that callsign.
void gf_removeBlockedCallsign(const std::string& callsign);
// gf_removeStaticCounterparts over every live aircraft.
void gf_removeStaticCounterpartsOfAll();
bool gf_staticAircraftEmpty();
std::size_t gf_noMatchCount();
void gf_clearNoMatches();
void gf_clearLiveryByHexid();
// The end of a run: every live aircraft in the simulator is removed, a
// queued creation dropped (or marked to be removed after it).
void gf_removeEveryLiveAircraft();
// Hands every object id of the removal queue to the simulator link.
void gf_flushRemovalQueue();

// --- flight-plan files --------------------------------------------------------
void gf_createFlightPlanFolder();
void gf_removeFlightPlanFolder();

// --- update checks ------------------------------------------------------------
void gf_updateAigRegcodes();
void gf_updateDbase();
void gf_checkProgramVersion(const std::string& installPath);
bool gf_updateArchive();
bool gf_archiveFoldersMissing();

// --- option edit boxes --------------------------------------------------------
// Empties the text of the main window's child with that id.
void gf_clearEditText(std::uint16_t controlId);

} // namespace twk
