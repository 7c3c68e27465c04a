// The stand look-ups of the live aircraft at a large park airport: 500
// stands 60 m apart with eight options each. Measures the stand under the
// user (asked on every answer about the user aircraft: mostly for the same
// position, now and then for a new one), the nearest stand of an aircraft on
// the ground, the scored search of soft learning, and one arrival and
// departure learned.
#include "airports/standlearning.h"
#include "airports/standsearch.h"

#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "refdata/dbase.h"
#include "simlink/userdata.h"
#include "traffic/live.h"
#include "traffic/parkstate.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using namespace twk;

constexpr int standCount = 500;
constexpr int optionsPerStand = 8;
const LatLon origin{52.30, 4.76};

// Stand i sits in row i / 25, column i % 25; the integer divisions come before the scaling.
// Dividing by 0.3048 turns metres into feet, and the bearings are in radians, 0 for north and pi/2
// for east. Index 260 gives row 10, column 10: 600 m north and 600 m east of the origin.
LatLon lf_standPosition(int i)
{
    // Rows of 25 stands, 60 m apart.
    const LatLon row = gf_destinationPoint(origin, 0.0, (i / 25) * 60.0 / 0.3048);
    return gf_destinationPoint(row, 1.5707963267948966, (i % 25) * 60.0 / 0.3048);
}

// Rebuilds the shared stand list from nothing, so that a benchmark meets neither the stands nor
// the learned options an earlier one left. The lock is held until the return.
void lf_fillStands()
{
    const auto tables = gf_lockParkTables();
    standList.clear();
    for (int i = 0; i < standCount; ++i) {
        const LatLon at = lf_standPosition(i);
        Stand stand(fmt::format("S{}", i + 1), {}, at.lat, at.lon, 0.0, i % 5 == 0 ? 32.0 : 19.0, i % 20 == 0,
                    i % 7 == 0, false);
        for (int k = 0; k < optionsPerStand; ++k) {
            StandOption o;
            o.airline = k % 2 == 0 ? "KLM" : "TRA";
            o.type = k % 3 == 0 ? "B77W" : "B738";
            o.registration = fmt::format("PH-{:03}{}", (i * 7 + k) % 400, static_cast<char>('A' + k));
            o.csBefore = fmt::format("{}{}", o.airline, 1000 + i * 10 + k);
            o.day = 1 + k % 7;
            // Six half-hours in a row, wrapping at midnight: stand 40 with option 1 starts at 45
            // and sets 45, 46, 47, 0, 1 and 2.
            for (int h = 0; h < 6; ++h)
                o.hours.set(static_cast<std::size_t>((i + k * 5 + h) % 48));
            o.id = k + 1;
            o.learned = true;
            stand.options.push_back(o);
        }
        // Numbers start at 1, so stand number n lies at index n - 1.
        stand.number = i + 1;
        standList.push_back(std::move(stand));
    }
    // Half spans in metres over 1852 give nautical miles; lf_airliner repeats the B738 value.
    halfSpans["B738"] = 17.9 / 1852.0;
    halfSpans["B77W"] = 32.4 / 1852.0;
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportPosition = origin;
    userOnGround = true;
}

// Airline and type occur among the learned options, but no option has this callsign or
// registration.
LiveAircraft lf_airliner()
{
    LiveAircraft a;
    a.callsign = "KLM9999";
    a.operatorCode = "KLM";
    a.type = "B738";
    a.registration = "PH-BXZ";
    a.hexid = 0x484fff;
    a.category = AircraftCategory::Large;
    a.halfSpan = 17.9 / 1852.0;
    return a;
}

void BM_StandUnderTheUserSamePosition(benchmark::State& state)
{
    lf_fillStands();
    const LatLon user = lf_standPosition(260);
    for (auto _ : state)
        benchmark::DoNotOptimize(gf_nearestStandName(user));
}
BENCHMARK(BM_StandUnderTheUserSamePosition);

void BM_StandUnderTheUserNewPosition(benchmark::State& state)
{
    lf_fillStands();
    LatLon user = lf_standPosition(260);
    for (auto _ : state) {
        // Less than a centimetre east, enough that no look-up repeats the position before it.
        user.lon += 1e-7;
        benchmark::DoNotOptimize(gf_nearestStandName(user));
    }
}
BENCHMARK(BM_StandUnderTheUserNewPosition);

void BM_NearestStandOfAnAircraftOnTheGround(benchmark::State& state)
{
    lf_fillStands();
    LiveAircraft a = lf_airliner();
    const LatLon at = lf_standPosition(301);
    for (auto _ : state)
        benchmark::DoNotOptimize(gf_findStandForAircraft(at, a, standSearch55mNm, true));
}
BENCHMARK(BM_NearestStandOfAnAircraftOnTheGround);

// Day 3 belongs to option 2 of each stand, a KLM B738 like the aircraft searched for. Its hours
// start at i + 10, so half-hour 20 is covered where i % 48 is 5 to 10.
void BM_FreeStandForSoftLearning(benchmark::State& state)
{
    lf_fillStands();
    const LiveAircraft a = lf_airliner();
    for (auto _ : state)
        benchmark::DoNotOptimize(lf_searchFreeStand(WeekTime{3, 20}, a, true));
}
BENCHMARK(BM_FreeStandForSoftLearning);

void BM_ArrivalAndDepartureLearned(benchmark::State& state)
{
    lf_fillStands();
    LiveAircraft a = lf_airliner();
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed reset: options appended by the last round are cut off again, or the stand would
        // grow with the iteration count. Index 400 is the stand that the calls below name as 401.
        standList[400].options.resize(optionsPerStand);
        standList[400].realLearned.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(gf_addRealOption(401, a, false, WeekTime{3, 20}, false));
        benchmark::DoNotOptimize(gf_addRealOption(401, a, true, WeekTime{3, 24}, true));
    }
}
BENCHMARK(BM_ArrivalAndDepartureLearned);

} // namespace
