// Throughput of the traffic line parser: one real-world shaped datagram
// split, parsed, filtered and queued per iteration, beside the floor of any
// parser of it, a bare split of the same line into its 44 fields, measured
// in the same run.
#include "traffic/parser.h"

#include "foundation/settings.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string parserBenchLine =
    "RTTFC,4735617,52.400000,4.700000,5000,-800,0,185.0,250.0,KLM1007,E190,PH-EZA,AMS,FRA,1719223200.50,X2,"
    "KL1007,adsb_icao,5025,230,262,0.4,0,-2.5,183.5,185.0,-780,none,A3,1016.0,5000,5000,185,,0.4,-12.5,240,"
    "12,15,17,1,0,0,3141592653";

void BM_ProcessLineQueued(benchmark::State& state)
{
    twk::TrafficReceiver receiver;
    receiver.referencePoint = twk::LatLon{52.308601, 4.76389};
    twk::lateralRangeNm = 40.0;
    twk::gf_setTrafficAccepted(true);
    receiver.datagram = parserBenchLine;
    for (auto _ : state) {
        receiver.onData();
        std::lock_guard lock(twk::trafficMutex);
        if (twk::trafficQueue.size() > 4096)
            twk::trafficQueue.clear();
    }
    twk::gf_setTrafficAccepted(false);
    std::lock_guard lock(twk::trafficMutex);
    twk::trafficQueue.clear();
}
BENCHMARK(BM_ProcessLineQueued);

void BM_ProcessLineOutOfRange(benchmark::State& state)
{
    twk::TrafficReceiver receiver;
    receiver.referencePoint = twk::LatLon{10.0, 10.0};
    twk::lateralRangeNm = 40.0;
    receiver.datagram = parserBenchLine;
    for (auto _ : state)
        receiver.onData();
}
BENCHMARK(BM_ProcessLineOutOfRange);

// The line cut at its commas into views, nothing else: what any parser of a
// comma-separated line must at least do.
void BM_BareFieldSplit(benchmark::State& state)
{
    std::vector<std::string_view> fields;
    fields.reserve(64);
    for (auto _ : state) {
        const std::string_view line = parserBenchLine;
        fields.clear();
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        fields.push_back(line.substr(start));
        benchmark::DoNotOptimize(fields.data());
        benchmark::ClobberMemory();
    }
    if (fields.size() != 44)
        state.SkipWithError("the line does not have 44 fields");
    state.counters["fields"] = static_cast<double>(fields.size());
}
BENCHMARK(BM_BareFieldSplit);

} // namespace
