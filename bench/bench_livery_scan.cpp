// The livery scan of a Community folder of 30,000 aircraft.cfg files in the
// layout of real traffic packages (made once by tools/livery-tree/make_tree.py
// into the build folder, before any timing), against a plain read of the
// same files' bytes by the same number of threads.
//
//   BM_LiveryScanWalk/N   the folder walk with its file tasks, maxTasks = N
//   BM_PlainRead/N        the same walk of the tree, every aircraft.cfg read
//                         whole by one of N reader threads
//   BM_LiveryScanFull     the whole scan at 8 tasks: the walk, the reports,
//                         LiveriesScanned.xml and the livery database
//
// Every run starts on a warm cache: the tree is read once before the first.
// The ratio of a walk to the plain read of the same N is what the scan
// costs beyond the reading itself; N = 1 against N = 8 is the speed-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/random.h"
#include "liveries/database.h"
#include "liveries/fixes.h"
#include "liveries/reports.h"
#include "liveries/scanned.h"
#include "liveries/services.h"
#include "liveries/walker.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"

// The heap peak of what the calling thread allocates between the two calls
// (bench/heap_counter.cpp).
void twk_startHeapCount();
std::int64_t twk_heapPeakSinceStart();

namespace {

using namespace twk;
namespace fs = std::filesystem;

constexpr int treeFiles = 30000;

std::string lf_readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(bytes.data(), size);
    }
    return bytes;
}

// The codes of the tree's packages as the reference data and the fixes.
void lf_useTreeCodes(const fs::path& folder)
{
    knownTypes.clear();
    icaoAirlines.clear();
    categoryTypes = {};
    modelFixes.clear();
    pvtFixes.clear();
    govFixes.clear();
    std::istringstream codes(lf_readWhole(folder / "codes.txt"));
    for (std::string kind, code; codes >> kind >> code;) {
        if (kind == "type") {
            knownTypes.insert(code);
            categoryTypes[static_cast<int>(AircraftCategory::Large)].insert(code);
        } else if (kind == "airline") {
            icaoAirlines.insert(code);
        } else if (kind == "pvtfix") {
            pvtFixes.insert(code);
        } else if (kind == "modelfix") {
            std::string correct;
            codes >> correct;
            modelFixes[code] = correct;
        }
    }
    similarTypeGroups.clear();
    gf_setSimilarLiverySource({gf_typeHasLivery, gf_liveryExists, gf_liveryAirlines, gf_liveryTypesOf});
    LOG.value = false;
}

// The tree, made when missing and read once for a warm cache, with its
// codes in use, and a program folder for the whole scan's files.
const fs::path& lf_tree()
{
    static const fs::path tree = [] {
        const fs::path data = TWK_BENCH_DATA_DIR;
        const fs::path folder = data / ("livery-tree-" + std::to_string(treeFiles));
        if (!fs::exists(folder / "codes.txt")) {
            fs::remove_all(folder);
            fs::create_directories(data);
            const std::string command = std::string("\"") + TWK_PYTHON + "\" \"" + TWK_SOURCE_DIR +
                                        "/tools/livery-tree/make_tree.py\" --out \"" + folder.string() +
                                        "\" --files " + std::to_string(treeFiles) + " --seed 1";
            std::fprintf(stderr, "making the livery tree: %s\n", command.c_str());
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "the livery tree could not be made\n");
                std::abort();
            }
        }
        gf_initFolders(data / "program");
        fs::create_directories(infoReportFolder);
        std::size_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                bytes += lf_readWhole(entry.path()).size();
        std::fprintf(stderr, "livery tree: %zu bytes\n", bytes);
        return folder;
    }();
    lf_useTreeCodes(tree);
    return tree;
}

void lf_setTasks(int n)
{
    gf_resetTaskThrottle(static_cast<unsigned>(n));
}

void BM_LiveryScanWalk(benchmark::State& state)
{
    const fs::path& tree = lf_tree();
    lf_setTasks(static_cast<int>(state.range(0)));
    std::size_t records = 0;
    for (auto _ : state) {
        lf_searchLiveriesInFolder(1, tree);
        state.PauseTiming();
        records = liveryList.size();
        liveryList.clear();
        lf_clearScanLists();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(treeFiles) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveryScanWalk)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The task bodies alone, on the benchmark's thread: what a walk costs
// beyond them is the walk itself, the threads and the waiting.
void BM_FileTasksInline(benchmark::State& state)
{
    const fs::path& tree = lf_tree();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        if (lf_isAircraftCfgName(entry.path()) && entry.is_regular_file())
            files.push_back(entry.path());
    std::size_t records = 0;
    for (auto _ : state) {
        records = 0;
        for (const fs::path& file : files) {
            TaskThrottle::activeTasks.fetch_add(1);
            records += lf_searchLiveriesinFile(1, file).size();
        }
        state.PauseTiming();
        lf_clearScanLists();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_FileTasksInline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk; each aircraft.cfg's bytes read by one of the reader threads,
// which take the paths in batches, so that handing them over costs next to
// nothing: the cheapest way for that many threads to read those files.
void BM_PlainRead(benchmark::State& state)
{
    const fs::path& tree = lf_tree();
    const int threads = static_cast<int>(state.range(0));
    constexpr std::size_t batchSize = 64;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::vector<fs::path>> batches;
        bool walked = false;
        std::vector<std::size_t> read(static_cast<std::size_t>(threads), 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < threads; ++t) {
            readers.emplace_back([&, t] {
                for (;;) {
                    std::vector<fs::path> batch;
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        ready.wait(lock, [&] { return walked || !batches.empty(); });
                        if (batches.empty())
                            return;
                        batch = std::move(batches.front());
                        batches.pop_front();
                    }
                    for (const fs::path& path : batch)
                        read[static_cast<std::size_t>(t)] += lf_readWhole(path).size();
                }
            });
        }
        std::vector<fs::path> batch;
        const auto hand = [&] {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                batches.push_back(std::move(batch));
            }
            batch.clear();
            ready.notify_one();
        };
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (!lf_isAircraftCfgName(entry.path()) || !entry.is_regular_file())
                continue;
            batch.push_back(entry.path());
            if (batch.size() == batchSize)
                hand();
        }
        if (!batch.empty())
            hand();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            walked = true;
        }
        ready.notify_all();
        for (std::thread& reader : readers)
            reader.join();
        bytes = 0;
        for (const std::size_t n : read)
            bytes += n;
    }
    state.counters["MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(treeFiles) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One task on an aircraft.cfg of 4 MB (a package with 2,000 liveries of
// 2 KB each): the heap it holds at its peak. Its lines take what they hold
// and a vector entry each; room for one entry per byte of the file would be
// some 128 MB of empty strings.
void BM_FileTaskHeapPeak(benchmark::State& state)
{
    lf_tree(); // the reference data
    const fs::path cfg = fs::path(TWK_BENCH_DATA_DIR) / "large-aircraft.cfg";
    if (!fs::exists(cfg)) {
        std::ofstream out(cfg, std::ios::binary);
        out << "[VERSION]\nmajor = 1\n\n[GENERAL]\nicao_type_designator = \"B738\"\n\n";
        for (int n = 0; out.tellp() < 4 * 1024 * 1024; ++n) {
            out << "[fltsim." << n << "]\ntitle = \"Large package 737-800 livery " << n << "\"\n";
            for (int k = 0; k < 60; ++k)
                out << "ui_note_" << k << " = \"a note that is there for its length\"\n";
            out << "atc_parking_types = \"GATE\"\nicao_airline = \"KLM\"\n\n";
        }
    }
    const double fileMB = static_cast<double>(fs::file_size(cfg)) / (1024.0 * 1024.0);
    std::int64_t peak = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        twk_startHeapCount();
        TaskThrottle::activeTasks.fetch_add(1);
        std::list<LiveryData> result = lf_searchLiveriesinFile(1, cfg);
        peak = twk_heapPeakSinceStart();
        records = result.size();
        state.PauseTiming();
        result.clear();
        lf_clearScanLists();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = fileMB;
    state.counters["heap_peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_FileTaskHeapPeak)->Unit(benchmark::kMillisecond);

void BM_LiveryScanFull(benchmark::State& state)
{
    const fs::path& tree = lf_tree();
    lf_setTasks(8);
    for (auto _ : state) {
        std::vector<std::string> folders = {tree.string()};
        gf_scanOrReadLiveries(true, false, false, folders);
    }
}
BENCHMARK(BM_LiveryScanFull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
