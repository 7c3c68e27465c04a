#pragma once
// Stand occupancy learning: whenever a live aircraft is seen at a stand of
// the park airport, the stand gets an option for that aircraft and weekday,
// or the half-hour is added to the one it has. Real options come from
// aircraft parked at a stand, soft ones from aircraft seen near the airport
// without one (the choice of their stand is the stand search's). When the
// same aircraft is learned again at the same stand within a few half-hours,
// the half-hours between are filled in, so that an option covers the whole
// time the aircraft stood there. Every change counts in learnedUpdates, which
// makes the unload save the learned file and which the parking band shows.
//
// Main loop thread only: the live aircraft manager and the soft learning
// call it; standList and the learning maps are not locked.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/timeutil.h"
#include "traffic/live.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"

namespace twk {

// Per live aircraft, the half-hour of its last learning at any stand, real
// or soft: the live aircraft manager's table of recent learning. Lives for
// the whole process.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>>& lastLearnedSlots = recentLearned;

// One more learned change; the parking band is repainted when the count it
// shows differs.
void gf_countLearnedUpdate();

// Learns that the aircraft stands at the stand with that number at when: a
// new real option for its registration and weekday, or when's half-hour set
// in the learned one it has. With fill, the half-hours since the aircraft
// was last learned at this stand (at most five back) are filled in; with
// forget, the stand forgets where it last learned the aircraft. True when an
// option was added or a half-hour newly set. Nothing is learned without a
// stand list, a registration or a callsign, for an unknown stand number, or
// into an option that was not learned; an error is logged and gives false.
bool gf_addRealOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget);

// The soft counterpart, for an aircraft that was never seen at a stand: it
// needs neither registration nor callsign, and knows no forget.
bool lf_addSoftOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when);

// Fills the count - 1 half-hours before when into the option with that id
// of the stand with that number, then when itself (which records a new
// callsign of the aircraft in the option). The first half-hour that cannot
// be set ends the filling before when.
void lf_fillHalfHoursBack(WeekTime when, const LiveAircraft& aircraft, std::int32_t count, std::int32_t standNumber,
                          std::int32_t optionId);
// The same across midnight: the half-hours of the previous day go into the
// old option with its callsigns as they are; with switchAtMidnight those of
// the new day go into the new option, which already holds when, with the
// aircraft's callsign.
void lf_fillHalfHoursBack(WeekTime when, const LiveAircraft& aircraft, bool switchAtMidnight,
                          std::int32_t newOptionId, std::int32_t count, std::int32_t standNumber,
                          std::int32_t oldOptionId);

// False, and nothing changed, when the aircraft was learned less than three
// half-hours before when (any weekday) and force is false; otherwise its
// entry of lastLearnedSlots takes when's half-hour (appended when missing).
bool lf_recentlyLearned(WeekTime when, std::uint32_t hexid, bool force);

// The user's stand as the simulator link's refresh records it, on its own
// thread: the stand it found under the user aircraft becomes the user's
// stand at the park airport (gf_keepUserStand) only when it is still the
// stand under the user among the stands of now, all within one hold of the
// tables' guard. So a stand found just before the park airport was cleared
// or replaced is never recorded for the next one: it is saved whole, or not
// at all.
void gf_keepStandUnderUser(const std::string& standId);

} // namespace twk
