// The livery database at the size of a large installation: 50,000 liveries
// of 2,000 airlines over 300 types. Measures the build of every index from
// the scanned list, the heap the database holds once built, and one match
// per aircraft over a mix of aircraft that stop at every rung of the ladder.
#include "liveries/database.h"
#include "liveries/matching.h"
#include "liveries/scanned.h"

#include "foundation/catalogue.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <malloc.h>

#include <cstddef>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace twk;

constexpr int liveryCount = 50000;
constexpr int airlineCount = 2000;
constexpr int typeCount = 300;
constexpr int typesPerAirline = 8;

std::string lf_airlineCode(int i)
{
    return {static_cast<char>('A' + i / 676 % 26), static_cast<char>('A' + i / 26 % 26),
            static_cast<char>('A' + i % 26)};
}

std::string lf_typeCode(int i)
{
    return fmt::format("T{:03}", i);
}

// The reference data the build weighs: categories spread over the types and
// similar-type groups of five.
void lf_setUpReferenceData()
{
    categoryTypes = {};
    for (int i = 0; i < typeCount; ++i)
        categoryTypes[static_cast<std::size_t>(1 + i % 5)].insert(lf_typeCode(i));
    similarTypeGroups.clear();
    for (int i = 0; i + 5 <= typeCount; i += 5) {
        std::vector<std::string> group;
        for (int j = i; j < i + 5; ++j)
            group.push_back(lf_typeCode(j));
        similarTypeGroups.push_back(group);
    }
    gf_setSimilarLiverySource({gf_typeHasLivery, gf_liveryExists, gf_liveryAirlines, gf_liveryTypesOf});
    LOG.value = false;
}

std::list<LiveryData> lf_generatedLiveries()
{
    std::mt19937 engine(42);
    std::list<LiveryData> list;
    for (int i = 0; i < liveryCount; ++i) {
        const int airline = i % airlineCount;
        const int type = (airline * 7 + static_cast<int>(engine() % typesPerAirline) * 37) % typeCount;
        list.push_back({airline == 0 ? "ZZZ" : lf_airlineCode(airline), lf_typeCode(type),
                        fmt::format("{} {} livery number {}", lf_airlineCode(airline), lf_typeCode(type), i),
                        i % 3 == 0 ? fmt::format("N{}", i) : "", 1 + i % 10, i % 11 == 0});
    }
    list.sort();
    return list;
}

std::size_t lf_heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_LiveryDatabaseBuild(benchmark::State& state)
{
    lf_setUpReferenceData();
    const std::list<LiveryData> generated = lf_generatedLiveries();
    double databaseBytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        liveryList.clear();
        lf_buildLiveryDatabase(); // empties the database of the round before
        const std::size_t before = lf_heapInUse();
        liveryList = generated;
        state.ResumeTiming();
        lf_buildLiveryDatabase();
        state.PauseTiming();
        liveryList.clear();
        databaseBytes = static_cast<double>(lf_heapInUse() - before);
        state.ResumeTiming();
    }
    state.counters["liveries"] = liveryCount;
    state.counters["database_MB"] = databaseBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_LiveryDatabaseBuild)->Unit(benchmark::kMillisecond);

void BM_LiveryMatch(benchmark::State& state)
{
    lf_setUpReferenceData();
    liveryList = lf_generatedLiveries();
    lf_buildLiveryDatabase();
    liveryList.clear();
    MATCHING_DEPTH.value = 4;
    RANDOM.value = true;

    // Aircraft of known airlines and types, of known airlines with other
    // types (substitutes), of unknown airlines (generic or nothing).
    std::mt19937 engine(7);
    std::vector<AircraftInfo> fleet(4096);
    for (AircraftInfo& info : fleet) {
        const int airline = static_cast<int>(engine() % (airlineCount + 200));
        info.operatorCode = lf_airlineCode(airline);
        info.type = lf_typeCode(static_cast<int>(engine() % typeCount));
        info.registration = fmt::format("N{}", engine() % 100000);
        info.category = gf_aircraftCategory(info.type);
        info.cargo = engine() % 8 == 0;
    }
    std::size_t next = 0;
    std::int64_t matched = 0;
    for (auto _ : state) {
        AircraftInfo& info = fleet[next++ & (fleet.size() - 1)];
        info.liveryTitle = {};
        gf_matchLivery(info);
        matched += info.liveryTitle.empty() ? 0 : 1;
    }
    state.counters["matched_share"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LiveryMatch)->Unit(benchmark::kMicrosecond);

} // namespace
