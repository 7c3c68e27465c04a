// output\LiveriesScanned.xml, which a user may edit or bring from another
// installation: read as the start-up reads it, built into the livery
// database, written back and read again. A file that cannot be used throws
// and leaves no record behind; one that is read gives the same records again
// after its own writing, and every index views a stored title.
#include "fuzzing.h"

#include "foundation/folders.h"
#include "liveries/database.h"
#include "liveries/scanned.h"

#include <exception>
#include <list>
#include <string>
#include <tuple>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    liveriesScannedPath = fuzz::workFolder() / "LiveriesScanned.xml";
    fuzz::writeFile(liveriesScannedPath, data, size);
    try {
        lf_readLiveriesScanned();
    } catch (const std::exception&) {
        fuzz::require(liveryList.empty(), "a refused file leaves no records");
        return 0;
    }
    fuzz::require(!liveryList.empty(), "a read file holds records");
    const std::list<LiveryData> read = liveryList;

    lf_writeLiveriesScanned();
    lf_readLiveriesScanned();
    fuzz::require(liveryList.size() == read.size(), "written and read again: as many records");
    auto again = liveryList.begin();
    for (const LiveryData& livery : read) {
        fuzz::require(std::tie(livery.airline, livery.type, livery.title, livery.atcid, livery.cargo)
                          == std::tie(again->airline, again->type, again->title, again->atcid, again->cargo),
                      "written and read again: the same records");
        ++again;
    }

    liveryList.sort();
    lf_buildLiveryDatabase();
    liveryList.clear();
    for (const auto& kind : typeTitles)
        for (const auto& [type, titles] : kind)
            for (const std::string_view title : titles)
                fuzz::require(lf_findTitle(title) == title, "the type index views stored titles");
    return 0;
}
