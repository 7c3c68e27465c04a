// The park airport's parking file at the size of a large airport: 500
// stands with eight archived options each, and its learned file with six
// learned options on every stand (one in six already known), learned sizes
// and cargo flags on a tenth of them and 20 stands added by hand. Measures
// what the loader spends on the stands: the base file read into standList
// and the learned file laid over it.
#include "airports/learnedoverlay.h"
#include "airports/parkingfile.h"

#include "foundation/catalogue.h"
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
constexpr int fileOptionsPerStand = 8;
constexpr int learnedOptionsPerStand = 6;
constexpr int manualStands = 20;

struct Files {
    std::filesystem::path folder;
    std::filesystem::path base;
    std::filesystem::path learned;
};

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

Files lf_writeFiles()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "twk-bench-parking-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    Files files;
    files.folder = pattern;
    airportsFolder = files.folder / "airports";
    std::filesystem::create_directories(airportsFolder / "archive" / "stock");
    std::filesystem::create_directories(airportsFolder / "learned" / "stock");
    files.base = airportsFolder / "archive" / "stock" / "EHAM.xml";
    files.learned = airportsFolder / "learned" / "stock" / "EHAM.xml";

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
        const double lat = 52.29 + 0.0001 * (i % 100);
        const double lon = 4.74 + 0.0001 * (i / 100);
        Stand stand(fmt::format("S{}", i), {}, lat, lon, 0.01 * i, 15.0 + i % 30, i % 17 == 0, i % 5 == 0,
                    i % 97 == 0);
        for (int k = 0; k < fileOptionsPerStand; ++k)
            stand.options.push_back(lf_option(i, k, false));
        base.stands.push_back(stand);

        Stand taught = stand;
        taught.options.clear();
        // The first learned option repeats a known one; the others are new.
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
        Stand stand(fmt::format("M{}", m), {lf_option(m, 1, true)}, 52.28, 4.73 + 0.0002 * m, 0.0, 12.0, false, true,
                    false);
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
    if (!document.save_file(files.base.c_str()) || !gf_writeAirportFile(learned, files.learned, true))
        std::abort();
    return files;
}

void BM_ReadParkingFileWithLearnedOverlay(benchmark::State& state)
{
    const Files files = lf_writeFiles();
    for (auto _ : state) {
        standList.clear();
        pugi::xml_document document;
        if (!document.load_file(files.base.c_str()))
            std::abort();
        lf_readParkPositions(document);
        bool handmadeFile = false;
        lf_readLearned(files.learned, "Schiphol", standList, handmadeFile);
        benchmark::DoNotOptimize(standList.data());
    }
    std::size_t options = 0;
    for (const Stand& stand : standList)
        options += stand.options.size();
    state.counters["stands"] = static_cast<double>(standList.size());
    state.counters["options"] = static_cast<double>(options);
    standList.clear();
    dbaseRecords.clear();
    std::error_code ignored;
    std::filesystem::remove_all(files.folder, ignored);
}
BENCHMARK(BM_ReadParkingFileWithLearnedOverlay)->Unit(benchmark::kMillisecond);

} // namespace
