// One static parking calculation at a large park airport: 500 stands in
// rows of ten neighbours, each with the options a year of learning leaves
// (52 weeks of about six visits a day from a pool of 40 aircraft per
// stand, visits of one aircraft on one weekday merged when their
// half-hours meet, a tenth of them soft), at 30 % parking. Measures the
// first calculation, and the renewal once 150 statics stand there. Each
// benchmark sets up the park airport and everything else the calculation
// reads itself: the stand list is shared with the other benchmarks of the
// program, which leave airports of their own in it.
#include "airports/staticinjection.h"
#include "airports/staticplanner.h"

#include "foundation/catalogue.h"
#include "foundation/timeutil.h"
#include "refdata/dbase.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace twk;

constexpr int standCount = 500;
constexpr int weeks = 52;
constexpr int visitsPerDay = 6;
constexpr int aircraftPerStand = 40;
constexpr int rowLength = 10;

void lf_learnVisit(Stand& stand, const std::string& registration, int day, int start, int length, bool soft,
                   int aircraft)
{
    HalfHourSet hours;
    for (int h = start; h < start + length && h < halfHoursPerDay; ++h)
        hours.set(static_cast<std::size_t>(h));
    for (StandOption& o : stand.options)
        if (o.day == day && o.registration == registration && o.soft == soft && (o.hours & hours).any()) {
            o.hours |= hours;
            return;
        }
    StandOption o;
    o.airline = aircraft % 3 == 0 ? "DLH" : "KLM";
    o.type = aircraft % 2 == 0 ? "B738" : "A320";
    o.registration = registration;
    o.csBefore = fmt::format("{}{}", o.airline, 100 + aircraft);
    if (aircraft % 4 == 0)
        o.csAfter = fmt::format("{}{}", o.airline, 500 + aircraft);
    o.hours = hours;
    o.id = static_cast<std::int32_t>(stand.options.size()) + 1;
    o.day = day;
    o.learned = true;
    o.soft = soft;
    stand.options.push_back(o);
}

// The stands with their learned options: made once (a year of learning
// takes a while to replay), kept apart from standList, which the other
// benchmarks of the process fill with airports of their own.
const std::vector<Stand>& lf_learnedAirport()
{
    static const std::vector<Stand> airport = [] {
        std::mt19937 random(20240626);
        std::vector<Stand> stands;
        stands.reserve(standCount);
        for (int n = 1; n <= standCount; ++n) {
            const double lat = 52.30 + 0.0005 * ((n - 1) / rowLength);
            const double lon = 4.76 + 0.0006 * ((n - 1) % rowLength);
            stands.emplace_back(fmt::format("G{}", n), std::vector<StandOption>{}, lat, lon, 0.0, 20.0, false, false,
                                false);
            Stand& stand = stands.back();
            stand.number = n;
            if ((n - 1) % rowLength != 0)
                stand.adjacent.push_back(n - 1);
            if (n % rowLength != 0)
                stand.adjacent.push_back(n + 1);
        }
        std::uniform_int_distribution<int> pick(0, aircraftPerStand - 1);
        std::uniform_int_distribution<int> startOf(0, halfHoursPerDay - 1);
        std::uniform_int_distribution<int> lengthOf(1, 6);
        std::uniform_int_distribution<int> softOne(0, 9);
        for (Stand& stand : stands)
            for (int week = 0; week < weeks; ++week)
                for (int day = 1; day <= 7; ++day)
                    for (int visit = 0; visit < visitsPerDay; ++visit) {
                        const int aircraft = pick(random);
                        lf_learnVisit(stand, fmt::format("PH-{}{:02}", stand.number, aircraft), day,
                                      startOf(random), lengthOf(random), softOne(random) == 0, aircraft);
                    }
        return stands;
    }();
    return airport;
}

// Everything the calculation reads, set anew at the start of each
// benchmark: the learned airport as the park airport, no aircraft in the
// simulator, nothing planned or queued, the settings and the clock.
void lf_setUpAirport()
{
    standList = lf_learnedAirport();
    staticAircraft.clear();
    liveAircraft.clear();
    parkedStatics.clear();
    plannedStatics.clear();
    staticRemovals.clear();
    removalQueue.clear();
    recentLiveCallsigns.clear();
    reservedStandId.clear();
    userOnGround = false;
    halfSpans.clear();
    halfSpans["B738"] = 17.9 / 1852.0;
    halfSpans["A320"] = 17.95 / 1852.0;
    parking_percentage.value = 30;
    RANDOM.value = false;
    nowWeekTime = WeekTime{3, 20}.packed();
    gf_setParkAirportCode("EHAM", "AMS");
}

// What a benchmark of this file leaves: no park airport, as it found it.
void lf_tearDownAirport()
{
    standList.clear();
    staticAircraft.clear();
    parkedStatics.clear();
    plannedStatics.clear();
    staticRemovals.clear();
    removalQueue.clear();
    gf_setParkAirportCode({}, {});
}

std::size_t lf_optionCount()
{
    std::size_t count = 0;
    for (const Stand& stand : standList)
        count += stand.options.size();
    return count;
}

void lf_clearSetAside()
{
    for (Stand& stand : standList)
        for (StandOption& option : stand.options)
            option.setAside = false;
}

void BM_FirstStaticCalculation(benchmark::State& state)
{
    lf_setUpAirport();
    for (auto _ : state) {
        state.PauseTiming();
        lf_clearSetAside();
        state.ResumeTiming();
        lf_firstStaticCalculation();
        benchmark::DoNotOptimize(plannedStatics.data());
    }
    state.counters["stands"] = static_cast<double>(standList.size());
    state.counters["options"] = static_cast<double>(lf_optionCount());
    state.counters["planned"] = static_cast<double>(plannedStatics.size());
    lf_tearDownAirport();
}
BENCHMARK(BM_FirstStaticCalculation)->Unit(benchmark::kMillisecond);

void BM_StaticParkingRenewal(benchmark::State& state)
{
    lf_setUpAirport();
    // The first calculation's aircraft, all in the simulator.
    lf_firstStaticCalculation();
    std::vector<AIAircraft> parked;
    for (std::uint32_t serial = 1; !plannedStatics.empty(); ++serial) {
        const PlannedStatic p = plannedStatics.back();
        plannedStatics.pop_back();
        FlightIdent ident;
        ident.operatorCode = p.airline;
        ident.type = p.type;
        ident.callsign = p.csBefore.empty() ? fmt::format("{}{}*", p.airline, serial) : lf_writeStaticCallsign(p);
        ident.callsignPre = p.csBefore;
        ident.callsignPost = p.csAfter;
        ident.registration = p.registration;
        AircraftInfo info(ident);
        info.hexid = serial;
        const Stand& stand = standList[static_cast<std::size_t>(p.standNumber - 1)];
        parked.emplace_back(info, stand.number, stand.position(), stand.heading, stand.cargo);
        parked.back().state = AircraftState::inSim;
        parked.back().objectId = 100 + serial;
        parked.back().parkedSince = gf_weekTimeBefore(gf_currentWeekTime(), p.fitOffset);
    }
    nowWeekTime = WeekTime{3, 21}.packed(); // 20 minutes later, a half-hour on
    for (auto _ : state) {
        state.PauseTiming();
        staticAircraft = parked;
        removalQueue.clear();
        state.ResumeTiming();
        gf_adjustStaticParking();
        benchmark::DoNotOptimize(plannedStatics.data());
    }
    state.counters["statics"] = static_cast<double>(parked.size());
    state.counters["removals"] = static_cast<double>(staticRemovals.size());
    state.counters["planned"] = static_cast<double>(plannedStatics.size());
    state.counters["options"] = static_cast<double>(lf_optionCount());
    lf_tearDownAirport();
}
BENCHMARK(BM_StaticParkingRenewal)->Unit(benchmark::kMillisecond);

} // namespace
