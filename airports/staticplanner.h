#pragma once
// The static parking planner: which stands of the park airport get a static
// aircraft, and which aircraft. It works from the occupancy learned per
// stand alone. A stand is filled with an aircraft that stood there at the
// current half-hour; when that gives too few stands, with one that stood
// there a half-hour earlier, then two, up to MAX_FIT half-hours back (the
// fit). Real options go first; soft ones fill the rest when PARK_SOFT or
// PARK_FAKE allows. The outcome is plannedStatics, which the injection
// creates one aircraft at a time, the smallest fit first.
//
// Everything here runs on the main loop thread. The figures it shows (the
// wanted count, the soft marker, the average parked time) are the parking
// band's values in mainWindow: maxParkCount, staticSecondPass and
// staticAverageFit.
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/timeutil.h"
#include "traffic/parkstate.h"
#include "traffic/records.h"

namespace twk {

// The callsigns the live feed showed within range during the collecting
// window before the calculation: an option with one of them is not planned,
// since that aircraft is flying today.
extern std::set<std::string> recentLiveCallsigns;
// The fit offsets at which the last real and the last soft search stopped;
// a real search sets the soft one to -1. The renewal reads both.
extern std::int32_t realFitReached;
extern std::int32_t softFitReached;

enum class OptionKind { real, soft };

// The wanted number of parked aircraft (live ones at stands included), also
// stored as the shown "max park".
int gf_wantedStaticCount();
// Logs the time slot and returns the current week time, the "now" of the
// whole calculation.
WeekTime lf_logTimeSlot();
// The user's reserved stand and the stand under the user aircraft are never planned.
void lf_reserveUserStands();
// One pass at one fit offset: found entries go to current; accumulated holds
// what earlier passes of the same calculation found.
void lf_searchStands(WeekTime now, OptionKind kind, std::int32_t offset, std::vector<PlannedStatic>& current,
                     const std::vector<PlannedStatic>& accumulated);
// Passes at offsets 0, 1, ... MAX_FIT until wanted stands are taken; true then.
bool lf_fitSearch(WeekTime now, OptionKind kind, int wanted, std::vector<PlannedStatic>& current,
                  std::vector<PlannedStatic>& accumulated);
// The real search, then the soft one, appended to plannedStatics. have counts
// the parked aircraft that already count towards wanted (the live stayers of
// a renewal).
void lf_selectStands(WeekTime now, int wanted, int have);
// The first calculation after the park airport's file was loaded.
void lf_firstStaticCalculation();
// Takes over the callsigns the traffic reader collected and stops collecting.
void lf_resetAdjustmentSets();

// The week time the given number of half-hours before now, across the week
// (Monday's previous day is Sunday).
WeekTime gf_weekTimeBefore(WeekTime now, std::int32_t halfHours);
// Whether the option's aircraft is still at the stand in the half-hour after
// now: its bit at now + 1, or at 23:30 an option in use of the next weekday
// on the same stand with its airline and type and half-hour 0.
bool lf_heldNextHalfHour(const Stand& stand, const StandOption& option, WeekTime now);

// Half-hours an aircraft parked since `since` has stood until now; 0 when
// `since` does not lie at or before now (a Sunday counts before a Monday, a
// Monday after a Sunday).
std::int32_t gf_parkedHalfHours(WeekTime since, WeekTime now);
// The counting predicate over AI aircraft: true for one in the simulator or
// being removed; with withTime it adds that aircraft's parked half-hours
// until now to sum.
inline auto gf_countParkedHalfHours(std::int64_t& sum, WeekTime now, bool withTime)
{
    return [&sum, now, withTime](const AIAircraft& aircraft) {
        if (aircraft.state != AircraftState::inSim && aircraft.state != AircraftState::removing)
            return false;
        if (withTime)
            sum += gf_parkedHalfHours(aircraft.parkedSince, now);
        return true;
    };
}
// The static aircraft in the simulator or being removed; with updateDisplay
// (and WEEK off) refreshes their shown average parked time.
int gf_countParkedStatic(bool updateDisplay);

// A shown figure of the parking band; repainted when it changed.
void lf_showParkingFigure(std::atomic<float>& figure, float value);
void lf_showSoftPositionsUsed(bool used);

} // namespace twk
