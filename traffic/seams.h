#pragma once
// Calls into the live aircraft manager, which is not here yet: the tick, the
// inbox pump and the walks of the live and static aircraft tables.
// traffic/seams.cpp gives each the least behaviour that keeps a run sound;
// the manager replaces its definition there.
#include <cstddef>
#include <string>

namespace twk {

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

} // namespace twk
