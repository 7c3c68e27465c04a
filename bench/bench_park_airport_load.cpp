// The whole load of a park airport at the size of a large airport, as the
// controller runs it: the parking file found in the archive, its 500 stands
// with eight archived options each read, the learned file laid over them
// (six learned options on every stand, one in six already known, learned
// sizes and cargo flags on a tenth of them, 20 stands added by hand), the
// stands numbered and every pair measured for neighbours, the quality
// factors, the parking band and the reserved stand. Stands lie 45 m apart
// in rows 60 m apart, as the gates of a large apron do, so that many touch
// their neighbours.
//
// Beside it, the numbering of the most stands a parking file may hold in
// the two layouts that cost it most: all heaped on one spot (every pair
// touches, so each stand stops at its limit of neighbours) and all on one
// parallel far apart (no pair touches, but no pair lies outside the
// latitude band either).
#include "airports/parkingfile.h"
#include "airports/parkload.h"

#include "foundation/folders.h"
#include "refdata/dbase.h"
#include "traffic/parkstate.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace twk;

constexpr int standCount = 500;
constexpr int standsPerRow = 25;
constexpr int fileOptionsPerStand = 8;
constexpr int learnedOptionsPerStand = 6;
constexpr int manualStands = 20;
// 60 m in degrees of latitude, and 45 m of longitude at 52 degrees north.
constexpr double rowStepDeg = 60.0 / 111195.0;
constexpr double columnStepDeg = 45.0 / 68458.0;

StandOption lf_option(int stand, int k, bool learned)
{
    StandOption o;
    o.registration = fmt::format("PH-{:03}{}", (stand * 7 + k) % 400, static_cast<char>('A' + k));
    o.airline = "KLM";
    o.type = k % 2 == 0 ? "B738" : "E190";
    o.csBefore = fmt::format("KLM{}", 1000 + stand * 10 + k);
    if (k % 3 == 0)
        o.csAfter = fmt::format("KLM{}", 5000 + stand * 10 + k);
    o.day = 1 + k % 7;
    for (int h = 0; h < 6; ++h)
        o.hours.set(static_cast<std::size_t>((stand + k * 5 + h) % 48));
    o.id = k + 1;
    o.learned = learned;
    o.soft = k == 5;
    return o;
}

std::filesystem::path lf_writeAirport()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "twk-bench-parkload-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    const std::filesystem::path root = pattern;
    gf_initFolders(root);
    std::filesystem::create_directories(archiveStockFolder);
    std::filesystem::create_directories(learnedStockFolder);

    // Half the registrations are in the registration table.
    dbaseRecords.clear();
    for (int i = 0; i < 400; i += 2)
        for (char c = 'A'; c < 'A' + 8; ++c)
            dbaseRecords[fmt::format("PH-{:03}{}", i, c)] = DbaseRecord{"KLM", c % 2 == 1 ? "B738" : "E190", "", false};

    AirportFileData base;
    base.code = "EHAM";
    base.airport_name = "Schiphol";
    base.publisher = "stock";
    base.altitude = -11;
    AirportFileData learned = base;
    for (int i = 0; i < standCount; ++i) {
        const double lat = 52.29 + rowStepDeg * (i / standsPerRow);
        const double lon = 4.74 + columnStepDeg * (i % standsPerRow);
        Stand stand(fmt::format("S{}", i), {}, lat, lon, 0.01 * i, 15.0 + i % 20, i % 17 == 0, i % 5 == 0,
                    i % 97 == 0);
        for (int k = 0; k < fileOptionsPerStand; ++k)
            stand.options.push_back(lf_option(i, k, false));
        base.stands.push_back(stand);

        Stand taught = stand;
        taught.options.clear();
        taught.options.push_back(lf_option(i, 0, true));
        for (int k = 1; k < learnedOptionsPerStand; ++k) {
            StandOption o = lf_option(i, k + fileOptionsPerStand, true);
            o.id = fileOptionsPerStand + k;
            taught.options.push_back(o);
        }
        taught.radius_change = i % 10 == 0;
        taught.cargo_change = i % 10 == 5;
        learned.stands.push_back(taught);
    }
    for (int m = 0; m < manualStands; ++m) {
        Stand stand(fmt::format("M{}", m), {lf_option(m, 1, true)}, 52.28, 4.73 + columnStepDeg * m, 0.0, 12.0, false,
                    true, false);
        stand.manual = true;
        learned.stands.push_back(stand);
    }

    // Archived files carry their options in the form of learned files.
    pugi::xml_document document;
    if (!lf_buildAirportDocument(document, base, false))
        std::abort();
    pugi::xml_node parkpos = document.child("parkpositions").child("parkpos");
    for (const Stand& stand : base.stands) {
        for (const StandOption& o : stand.options)
            lf_writeOpt(parkpos, o);
        parkpos = parkpos.next_sibling("parkpos");
    }
    if (!document.save_file((archiveStockFolder / "EHAM.xml").c_str())
        || !gf_writeAirportFile(learned, learnedStockFolder / "EHAM.xml", true))
        std::abort();
    return root;
}

void BM_LoadParkAirportWithLearnedOverlay(benchmark::State& state)
{
    const std::filesystem::path root = lf_writeAirport();
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportList = {{"EHAM", "S7", {52.308601, 4.76389}, 0.0}};
    for (auto _ : state) {
        const std::string result = gf_loadParkAirport();
        if (!result.empty()) {
            state.SkipWithError(result.c_str());
            break;
        }
        benchmark::DoNotOptimize(standList.data());
    }
    std::size_t options = 0;
    std::size_t neighbours = 0;
    for (const Stand& stand : standList) {
        options += stand.options.size();
        neighbours += stand.adjacent.size();
    }
    state.counters["stands"] = static_cast<double>(standList.size());
    state.counters["options"] = static_cast<double>(options);
    state.counters["neighbours"] = static_cast<double>(neighbours);
    standList.clear();
    parkAirportList.clear();
    gf_setParkAirportCode({}, {});
    gf_setReservedStandId({});
    dbaseRecords.clear();
    gf_initFolders();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_LoadParkAirportWithLearnedOverlay)->Unit(benchmark::kMillisecond);

void lf_numberStandsBench(benchmark::State& state, double longitudeStep)
{
    std::vector<Stand> stands;
    for (std::size_t i = 0; i < mostParkPositions; ++i)
        stands.emplace_back(fmt::format("P{}", i), std::vector<StandOption>{}, 52.30,
                            4.75 + longitudeStep * static_cast<double>(i), 0.0, 20.0, false, false, false);
    for (auto _ : state) {
        lf_numberStands(stands);
        benchmark::DoNotOptimize(stands.data());
    }
    std::size_t neighbours = 0;
    for (const Stand& stand : stands)
        neighbours += stand.adjacent.size();
    state.counters["stands"] = static_cast<double>(stands.size());
    state.counters["neighbours"] = static_cast<double>(neighbours);
}

void BM_NumberStandsHeapedOnOneSpot(benchmark::State& state) { lf_numberStandsBench(state, 0.0); }
BENCHMARK(BM_NumberStandsHeapedOnOneSpot)->Unit(benchmark::kMillisecond);

// 0.01 degrees of longitude: some 680 m apart.
void BM_NumberStandsAlongOneParallel(benchmark::State& state) { lf_numberStandsBench(state, 0.01); }
BENCHMARK(BM_NumberStandsAlongOneParallel)->Unit(benchmark::kMillisecond);

} // namespace
