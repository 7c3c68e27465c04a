// The park airport's parking file as the loader takes it, from the archive:
// its parameters, its stands, the learned file beside it (the same bytes,
// every other input) and what the loader makes of them.
//
// The load gives a text or succeeds, and raises nothing but the user's
// errors of a file without altitude and of a repeated stand id. Once it has
// loaded, the stands are numbered 1..n in order, every position, heading
// and radius is a number a stand can have, no airport holds more stands
// than any airport may, every neighbour number is another stand's, no stand
// has more neighbours than its limit and the relation is symmetric, and the
// band counts the stands loaded.
#include "fuzzing.h"

#include "airports/parkingfile.h"
#include "airports/parkload.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/status.h"
#include "refdata/dbase.h"
#include "traffic/parkstate.h"

#include <algorithm>
#include <string>

namespace {

using namespace twk;

void checkStands()
{
    for (std::size_t i = 0; i < standList.size(); ++i) {
        const Stand& stand = standList[i];
        fuzz::require(stand.number == static_cast<std::int32_t>(i + 1), "stands are numbered 1..n in order");
        fuzz::require(gf_hasUsableNumbers(stand), "every stand loaded has numbers a stand can have");
        fuzz::require(stand.adjacent.size() <= mostNeighbours, "a stand's neighbours are bounded");
        for (const std::int32_t n : stand.adjacent) {
            fuzz::require(n >= 1 && n <= static_cast<std::int32_t>(standList.size()) && n != stand.number,
                          "a neighbour is another stand");
            const Stand& other = standList[static_cast<std::size_t>(n - 1)];
            fuzz::require(std::find(other.adjacent.begin(), other.adjacent.end(), stand.number)
                              != other.adjacent.end(),
                          "neighbours are neighbours both ways");
        }
    }
    fuzz::require(standList.size() <= mostParkPositions, "no more stands than any airport holds");
    fuzz::require(mainWindow.standCount == static_cast<std::int32_t>(standList.size()),
                  "the band counts the stands loaded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = [] {
        gf_initFolders(fuzz::workFolder() / "program");
        std::filesystem::create_directories(archiveStockFolder);
        std::filesystem::create_directories(learnedStockFolder);
        dbaseRecords["PH-BXA"] = DbaseRecord{"KLM", "B738", "", false};
        gf_setParkAirportCode("EHAM", "AMS");
        parkAirportPosition = {52.308601, 4.76389};
        return true;
    }();
    (void)prepared;
    static unsigned runs = 0;

    fuzz::writeFile(archiveStockFolder / "EHAM.xml", data, size);
    const std::filesystem::path learned = learnedStockFolder / "EHAM.xml";
    std::error_code ignored;
    if (++runs % 2 == 0)
        fuzz::writeFile(learned, data, size);
    else
        std::filesystem::remove(learned, ignored);

    try {
        const std::string result = gf_loadParkAirport();
        if (result.empty() || result == "no stands found")
            checkStands();
    } catch (const UserErrorException& e) {
        const std::string text = e.what();
        fuzz::require(text.starts_with("65: ") || text.starts_with("94: "), "only the user's errors of the file");
    }
    parkAirportLoaded = false;
    return 0;
}
