// Throughput of the traffic line parser: one real-world shaped datagram
// split, parsed, filtered and queued per iteration.
#include "traffic/parser.h"

#include "foundation/settings.h"

#include <benchmark/benchmark.h>

#include <string>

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

} // namespace
