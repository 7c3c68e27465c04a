// input\airports_msfs_names.xml, read before every add-on airport scan: a
// file that cannot be used adds nothing; one that is read holds, for every
// code of an airport element, the first name given for it.
#include "fuzzing.h"

#include "airports/airportlist.h"
#include "foundation/folders.h"

#include <pugixml.hpp>

#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    inputFolder = fuzz::workFolder();
    const std::filesystem::path path = inputFolder / "airports_msfs_names.xml";
    fuzz::writeFile(path, data, size);
    airportNames.clear();
    const bool some = gf_readAirportNames();
    fuzz::require(some == !airportNames.empty(), "true exactly when names are held");

    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        fuzz::require(airportNames.empty(), "a file that does not load adds nothing");
        return 0;
    }
    std::set<std::string> seen;
    for (pugi::xml_node node : doc.child("AirportNames").children("airport")) {
        const std::string code = node.attribute("ICAO").value();
        if (!seen.insert(code).second)
            continue;
        const auto at = airportNames.find(code);
        fuzz::require(at != airportNames.end() && at->second == node.attribute("name").value(),
                      "the first name of a code stays");
    }
    fuzz::require(seen.size() == airportNames.size(), "one name per code, no other");
    return 0;
}
