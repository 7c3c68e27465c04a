// The livery database at the size of a large installation: 50,000 liveries
// of 2,000 airlines over 300 types. Measures the build of every index from
// the scanned list, the heap the database holds once built, and one match
// per aircraft over a mix of aircraft that stop at every rung of the ladder.
//
//   BM_LiveryDatabaseFirstBuild  the build as the program makes it, once per
//                                start: each measurement in a fresh process
//                                (childrun.h), its heap holding only the
//                                scanned list
//   BM_LiveryDatabaseBuild       the build again in the same process, on the
//                                heap the build before it gave back (a
//                                restart or a rescan)
//   BM_LiveryMatch               one match with the LOG option as shipped
//                                (on): every match writes its line to a log
//                                file in the build folder
#include "liveries/database.h"
#include "liveries/matching.h"
#include "liveries/scanned.h"

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "childrun.h"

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

// The reference data the build weighs: the types spread over the six
// categories (a sixth of them light, in no category list), as in a large
// installation, which has liveries of every category (a category without
// any would have the build switch its option off and save the settings),
// and similar-type groups of five.
void lf_setUpReferenceData()
{
    categoryTypes = {};
    for (int i = 0; i < typeCount; ++i)
        if (i % 6 != static_cast<int>(AircraftCategory::Light))
            categoryTypes[static_cast<std::size_t>(i % 6)].insert(lf_typeCode(i));
    similarTypeGroups.clear();
    for (int i = 0; i + 5 <= typeCount; i += 5) {
        std::vector<std::string> group;
        for (int j = i; j < i + 5; ++j)
            group.push_back(lf_typeCode(j));
        similarTypeGroups.push_back(group);
    }
    gf_setSimilarLiverySource({gf_typeHasLivery, gf_liveryExists, gf_liveryAirlines, gf_liveryTypesOf});
    LOG.value = LOG.defaultValue;
}

// Log.txt of a benchmark, in the build folder; removed at the end.
class BenchLog {
public:
    explicit BenchLog(const std::string& name) : path_(std::filesystem::path(TWK_BENCH_DATA_DIR) / name)
    {
        std::filesystem::create_directories(path_.parent_path());
        const std::lock_guard lock(logMutex);
        logFile.open(path_, std::ios::out | std::ios::trunc);
    }
    ~BenchLog()
    {
        gf_closeLog();
        std::error_code error;
        std::filesystem::remove(path_, error);
    }
    BenchLog(const BenchLog&) = delete;
    BenchLog& operator=(const BenchLog&) = delete;

    bool isOpen() const { return gf_logIsOpen(); }
    double megabytes() const
    {
        gf_flushLog();
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        return error ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
    }

private:
    std::filesystem::path path_;
};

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

long lf_minorPageFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long long lf_threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The fresh process's side of BM_LiveryDatabaseFirstBuild: the scanned list
// and the reference data as the start-up has them, then the one build,
// timed. Prints "<nanoseconds> <CPU nanoseconds of the thread> <heap bytes
// the database holds> <minor page faults of the build>".
std::string lf_firstBuildInThisProcess()
{
    lf_setUpReferenceData();
    liveryList = lf_generatedLiveries();
    const BenchLog log("livery-first-build-Log.txt");
    const std::size_t heapBefore = lf_heapInUse();
    const long faultsBefore = lf_minorPageFaults();
    const long long cpuBefore = lf_threadCpuNanoseconds();
    const auto start = std::chrono::steady_clock::now();
    lf_buildLiveryDatabase();
    const auto end = std::chrono::steady_clock::now();
    const long long cpu = lf_threadCpuNanoseconds() - cpuBefore;
    const long faults = lf_minorPageFaults() - faultsBefore;
    const std::size_t heap = lf_heapInUse() - heapBefore;
    return fmt::format("{} {} {} {}", std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count(), cpu,
                       heap, faults);
}
const bool firstBuildRegistered = twk_bench::gf_registerChildStep("livery-first-build", lf_firstBuildInThisProcess);

void BM_LiveryDatabaseFirstBuild(benchmark::State& state)
{
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    double databaseBytes = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        const std::optional<std::string> figures = twk_bench::gf_runInChild("livery-first-build");
        long long nanoseconds = 0;
        long long cpuNanoseconds = 0;
        std::size_t bytes = 0;
        long pageFaults = 0;
        if (!figures
            || std::sscanf(figures->c_str(), "%lld %lld %zu %ld", &nanoseconds, &cpuNanoseconds, &bytes, &pageFaults)
                   != 4) {
            state.SkipWithError("the child process of the build failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(nanoseconds) * 1e-9);
        milliseconds.push_back(static_cast<double>(nanoseconds) * 1e-6);
        cpuMilliseconds.push_back(static_cast<double>(cpuNanoseconds) * 1e-6);
        databaseBytes = static_cast<double>(bytes);
        faults = static_cast<double>(pageFaults);
    }
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(cpuMilliseconds.begin(), cpuMilliseconds.end());
    state.counters["liveries"] = liveryCount;
    state.counters["min_ms"] = milliseconds.front();
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
    state.counters["median_cpu_ms"] = cpuMilliseconds[cpuMilliseconds.size() / 2];
    state.counters["database_MB"] = databaseBytes / (1024.0 * 1024.0);
    state.counters["page_faults"] = faults;
}
BENCHMARK(BM_LiveryDatabaseFirstBuild)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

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
    const BenchLog log("livery-match-Log.txt");
    if (!log.isOpen()) {
        state.SkipWithError("cannot open the log file");
        return;
    }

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
    state.counters["log_MB"] = log.megabytes();
}
BENCHMARK(BM_LiveryMatch)->Unit(benchmark::kMicrosecond);

} // namespace
