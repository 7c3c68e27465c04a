// The airports list the program folder ships (input\airports_msfs.xml, as
// the build stages it), read whole as the start-up reads it: loading,
// converting every airport's numbers and sorting by code.
#include "airports/airportlist.h"

#include "foundation/folders.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace twk;

void BM_ReadShippedAirportsList(benchmark::State& state)
{
    const std::filesystem::path saved = airportsMsfsPath;
    airportsMsfsPath = std::filesystem::path(TWK_PROGRAM_DIR) / "input" / "airports_msfs.xml";
    if (!std::filesystem::exists(airportsMsfsPath)) {
        state.SkipWithError("the staged airports list is missing");
        return;
    }
    for (auto _ : state) {
        gf_forgetAirports();
        benchmark::DoNotOptimize(gf_readAirports());
    }
    state.counters["airports"] = static_cast<double>(airportList.size());
    gf_forgetAirports();
    airportsMsfsPath = saved;
}
BENCHMARK(BM_ReadShippedAirportsList)->Unit(benchmark::kMillisecond);

} // namespace
