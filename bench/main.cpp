// The benchmark program. "twk_bench --child NAME" is the fresh process of
// one measurement of a once-per-start step (childrun.h); any other command
// line runs the benchmarks.
#include <benchmark/benchmark.h>

#include <string_view>

#include "childrun.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--child")
        return twk_bench::gf_runChildStep(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
