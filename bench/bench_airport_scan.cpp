// The add-on airport scan of a tree of 5,000 BGL files in the layout of
// the simulator's packages, against a plain read of the bytes the scan
// reads of the same files by the same number of threads.
//
// The tree (made once by the BGL writer into the build folder, before any
// timing) holds 500 airport packages, half of them the simulator's own
// (Official/OneStore/microsoft-airport-...) and half add-ons in Community
// with a manifest.json. Each package has ten BGL files as such packages
// have them: one airport file (an airport record at a real airport's place
// with 20 to 200 parking spots, a helipad at every fifth, and records of
// other kinds around them) and nine scenery files without an airport
// section (object placements and model libraries), beside a few files of
// other kinds. The airports are those of data/reference/airports.csv; the
// spots are laid out around the airport's reference point.
//
//   BM_AirportScanWalk/N     the folder walk with its file tasks, maxTasks =
//                            N: every airport file read and its parking file
//                            generated into the program folder, which lies
//                            on the build folder's disk; the writer forces
//                            each file to the disk before it renames it
//   BM_AirportScanWalkRam/N  the same with the program folder in memory
//                            (/dev/shm), so that what the scan costs beyond
//                            the disk's flushes shows
//   BM_AirportTreePlainRead/N the same walk of the tree, and of each BGL file
//                            the scan looks at what it reads: the header
//                            and the section table, and the whole file
//                            when the table names an airport section,
//                            read by one of N reader threads
//   BM_AirportScanFull       the whole scan at 8 tasks: the walk, the scan
//                            log file and the offline-learning step
//
// Every run starts on a warm cache: the tree is read once before the first.
// Between runs the generated files are removed, as the start-up does
// before each scan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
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
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "airports/addonfiles.h"
#include "airports/airportscan.h"
#include "airports/bglreader.h"
#include "airports/scanlog.h"
#include "bglwriter.h"
#include "csvreader.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/random.h"

namespace {

using namespace twk;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int packages = 500;
constexpr int bglFilesPerPackage = 10;
constexpr int treeFiles = packages * bglFilesPerPackage;

struct ReferenceAirport {
    std::string code;
    std::string name;
    double lat = 0.0;
    double lon = 0.0;
};

// The first large and medium airports of the reference table that have an
// ICAO code of four letters.
std::vector<ReferenceAirport> lf_referenceAirports(std::size_t count)
{
    std::ifstream in(fs::path(TWK_SOURCE_DIR) / "data" / "reference" / "airports.csv");
    std::vector<ReferenceAirport> airports;
    csvreader::Reader table(in);
    std::vector<std::string> f;
    table.next(f); // header
    while (airports.size() < count && table.next(f)) {
        if (f.size() < 8 || (f[1] != "large_airport" && f[1] != "medium_airport") || f[7].size() != 4
            || !std::all_of(f[7].begin(), f[7].end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            continue;
        airports.push_back({f[7], f[2], std::stod(f[3]), std::stod(f[4])});
    }
    return airports;
}

std::string lf_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A record of another kind (runways, aprons, lights as far as the reader is
// concerned) of about `bytes`.
json lf_filler(int kind, std::size_t bytes)
{
    return {{"kind", kind}, {"bytes", std::string(2 * std::max<std::size_t>(bytes, 4), 'a')}};
}

json lf_airportDescription(const ReferenceAirport& airport, int index)
{
    json subrecords = json::array();
    subrecords.push_back(lf_filler(0xCE, 2000 + 97 * static_cast<std::size_t>(index % 50))); // runways
    if (index % 5 == 0)
        subrecords.push_back({{"kind", "helipad"},
                              {"latitude", airport.lat + 0.004},
                              {"longitude", airport.lon - 0.004},
                              {"size", 22.0}});
    json spots = json::array();
    const int count = 20 + (index * 37) % 181;
    for (int s = 0; s < count; ++s) {
        const int row = s / 20;
        const int column = s % 20;
        spots.push_back({{"name", s % 3 == 0 ? "PARKING" : "GATE"},
                         {"number", s + 1},
                         {"type", s % 7 == 0 ? "RAMP_CARGO" : (s % 3 == 0 ? "RAMP_GA_LARGE" : "GATE_HEAVY")},
                         {"radius", 12.0 + static_cast<double>((s * 13) % 30)},
                         {"heading", static_cast<double>((s * 45) % 360)},
                         {"latitude", airport.lat + 0.0006 * row},
                         {"longitude", airport.lon + 0.0008 * column},
                         {"airlines", s % 4 == 0 ? json::array({"KLM", "DLH"}) : json::array()}});
    }
    subrecords.push_back({{"kind", "parking"}, {"spots", std::move(spots)}});
    subrecords.push_back(lf_filler(0xD3, 6000 + 211 * static_cast<std::size_t>(index % 90))); // taxiways, aprons
    const json record = {{"kind", "airport"},      {"ident", airport.code},   {"latitude", airport.lat},
                         {"longitude", airport.lon}, {"altitude", 10.0},        {"records", std::move(subrecords)}};
    return {{"sections", json::array({{{"type", "airport"},
                                       {"subsections", json::array({{{"records", json::array({record})}}})}}})}};
}

// A scenery file of another section type: object placements (0x25) or a
// model library (0x2B) of about `bytes`.
json lf_sceneryDescription(int sectionType, std::size_t bytes)
{
    json records = json::array();
    for (std::size_t done = 0; done < bytes; done += 4096)
        records.push_back(lf_filler(sectionType == 0x25 ? 0x0B : 0x2B, std::min<std::size_t>(4000, bytes - done)));
    return {{"sections", json::array({{{"type", sectionType}, {"subsections", json::array({{{"records", records}}})}}})}};
}

void lf_write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

void lf_makeTree(const fs::path& tree)
{
    const std::vector<ReferenceAirport> airports = lf_referenceAirports(packages);
    if (airports.size() != static_cast<std::size_t>(packages)) {
        std::fprintf(stderr, "the reference table has too few airports\n");
        std::abort();
    }
    for (int p = 0; p < packages; ++p) {
        const ReferenceAirport& airport = airports[static_cast<std::size_t>(p)];
        const std::string code = lf_lower(airport.code);
        const bool simulator = p % 2 == 0;
        const fs::path package = simulator ? tree / "Official" / "OneStore" / ("microsoft-airport-" + code)
                                           : tree / "Community" / ("sceneries" + std::to_string(p % 17) + "-" + code);
        lf_write(package / "manifest.json",
                 json({{"content_type", "SCENERY"},
                       {"title", airport.name},
                       {"manufacturer", simulator ? "Microsoft" : "Sceneries " + std::to_string(p % 17)},
                       {"creator", simulator ? "Asobo Studio" : "Scenery maker " + std::to_string(p)},
                       {"package_version", "1.0.0"}})
                     .dump(2));
        lf_write(package / "layout.json", "{\"content\": []}\n");
        const fs::path scenery = package / "scenery" / (simulator ? "microsoft" : "world") / airport.code;
        lf_write(scenery / (airport.code + ".bgl"), bglwriter::build(lf_airportDescription(airport, p)).bytes);
        for (int k = 0; k < 6; ++k)
            lf_write(package / "scenery" / "world" / "scenery" / ("objects" + std::to_string(k) + ".bgl"),
                     bglwriter::build(lf_sceneryDescription(0x25, 2000 + 1500 * static_cast<std::size_t>((p + k) % 9)))
                         .bytes);
        for (int k = 0; k < 3; ++k)
            lf_write(package / "scenery" / "world" / "model" / ("modelLib" + std::to_string(k) + ".bgl"),
                     bglwriter::build(lf_sceneryDescription(0x2B, 8000 + 6000 * static_cast<std::size_t>((p + k) % 11)))
                         .bytes);
        lf_write(package / "scenery" / "world" / "texture" / "texture.cfg", "[fltsim]\nfallback.1=..\n");
    }
    lf_write(tree / "done", "");
}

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

const fs::path& lf_tree()
{
    static const fs::path tree = [] {
        const fs::path folder = fs::path(TWK_BENCH_DATA_DIR) / ("airport-tree-" + std::to_string(treeFiles));
        if (!fs::exists(folder / "done")) {
            fs::remove_all(folder);
            std::fprintf(stderr, "making the airport tree in %s\n", folder.c_str());
            lf_makeTree(folder);
        }
        std::size_t bytes = 0;
        std::size_t bgl = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) {
                bytes += lf_readWhole(entry.path()).size();
                bgl += entry.path().extension() == ".bgl" ? 1 : 0;
            }
        std::fprintf(stderr, "airport tree: %zu BGL files, %zu bytes\n", bgl, bytes);
        return folder;
    }();
    return tree;
}

// The program folder of the scan's files: on the build folder's disk, or in
// memory.
void lf_useProgramFolder(bool inMemory)
{
    const fs::path folder = inMemory ? fs::path("/dev/shm") / "twk-bench-airport-scan"
                                     : fs::path(TWK_BENCH_DATA_DIR) / "airport-scan-program";
    gf_initFolders(folder);
    for (const fs::path* sub : {&infoReportFolder, &mySimaddonFolder, &myThirdpartyFolder})
        fs::create_directories(*sub);
}

// What the start-up does before a scan: the generated files of the last go.
void lf_removeGeneratedFiles()
{
    for (const fs::path* folder : {&mySimaddonFolder, &myThirdpartyFolder}) {
        for (const auto& entry : fs::directory_iterator(*folder))
            fs::remove(entry.path());
    }
    gf_clearScanLog();
}

void lf_scanWalk(benchmark::State& state, bool inMemory)
{
    const fs::path& tree = lf_tree();
    if (inMemory && !fs::is_directory("/dev/shm")) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    lf_useProgramFolder(inMemory);
    gf_resetTaskThrottle(static_cast<unsigned>(state.range(0)));
    lf_removeGeneratedFiles();
    std::size_t lines = 0;
    std::size_t files = 0;
    for (auto _ : state) {
        lf_scanFolder(tree);
        state.PauseTiming();
        lines = gf_scanLogLines().size();
        files = static_cast<std::size_t>(std::distance(fs::directory_iterator(mySimaddonFolder), fs::directory_iterator()))
            + static_cast<std::size_t>(std::distance(fs::directory_iterator(myThirdpartyFolder), fs::directory_iterator()));
        lf_removeGeneratedFiles();
        state.ResumeTiming();
    }
    state.counters["log_lines"] = static_cast<double>(lines);
    state.counters["files_made"] = static_cast<double>(files);
    state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(treeFiles) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    if (inMemory)
        fs::remove_all(fs::path("/dev/shm") / "twk-bench-airport-scan");
}

void BM_AirportScanWalk(benchmark::State& state)
{
    lf_scanWalk(state, false);
}
BENCHMARK(BM_AirportScanWalk)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AirportScanWalkRam(benchmark::State& state)
{
    lf_scanWalk(state, true);
}
BENCHMARK(BM_AirportScanWalkRam)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the scan reads of one BGL file, as plain reads: the header and the
// section table, which tell whether the file has an airport section, and
// then the whole file when it has one. The number of bytes read.
std::size_t lf_readWhatTheScanReads(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint32_t, 14> header{};
    if (error || !in.read(reinterpret_cast<char*>(header.data()), sizeof header))
        return 0;
    const std::size_t entries =
        std::min<std::size_t>(header[5], static_cast<std::size_t>((size - sizeof header) / bgl::sectionEntrySize));
    std::vector<std::uint32_t> table(entries * bgl::sectionEntrySize / 4);
    if (!in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size() * 4)))
        return sizeof header;
    std::size_t bytes = sizeof header + table.size() * 4;
    for (std::size_t i = 0; i < entries; ++i)
        if (table[i * bgl::sectionEntrySize / 4] == bgl::airportSectionType)
            return bytes + lf_readWhole(path).size();
    return bytes;
}

// The same walk, passing over the folders and files the scan passes over;
// what the scan reads of each BGL file read by one of the reader threads,
// which take the paths in batches, so that handing them over costs next to
// nothing: the cheapest way for that many threads to read those bytes.
void BM_AirportTreePlainRead(benchmark::State& state)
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
                        read[static_cast<std::size_t>(t)] += lf_readWhatTheScanReads(path);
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
        const fs::recursive_directory_iterator end;
        for (fs::recursive_directory_iterator it(tree); it != end; ++it) {
            const fs::directory_entry& entry = *it;
            if (lf_isExcludedPath(entry.path().native())) {
                it.disable_recursion_pending();
                continue;
            }
            if (!lf_isBglFile(entry.path().extension().string()) || lf_isSkippedBglPath(entry.path().native())
                || !entry.is_regular_file())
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
BENCHMARK(BM_AirportTreePlainRead)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AirportScanFull(benchmark::State& state)
{
    const fs::path& tree = lf_tree();
    lf_useProgramFolder(false);
    gf_resetTaskThrottle(8);
    lf_removeGeneratedFiles();
    for (auto _ : state) {
        std::vector<std::string> folders = {tree.string()};
        benchmark::DoNotOptimize(gf_scanAirports(false, folders));
        state.PauseTiming();
        lf_removeGeneratedFiles();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AirportScanFull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
