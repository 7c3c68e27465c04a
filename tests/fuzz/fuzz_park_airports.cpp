// airports\my_park_airports.txt, which the user edits by hand: read as the
// start-up reads it, then the user's stand recorded and the file read again.
// The list holds each known airport once, nearest first, and the mark shows
// the result; recording a stand keeps every line, so the file read again
// lists the same airports.
#include "fuzzing.h"

#include "airports/parkairports.h"
#include "airports/services.h"
#include "foundation/folders.h"
#include "foundation/status.h"
#include "simlink/userdata.h"
#include "traffic/parkstate.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace twk;
using fuzz::require;

bool lf_anyStandS1OrA1(const std::string&, const std::string& standId)
{
    return standId == "S1" || standId == "A1";
}

std::multiset<std::string> lf_codes()
{
    std::multiset<std::string> codes;
    for (const ParkAirport& entry : parkAirportList)
        codes.insert(entry.code);
    return codes;
}

void lf_checkList()
{
    std::set<std::string> seen;
    double previous = -1.0;
    for (const ParkAirport& entry : parkAirportList) {
        require(gf_findAirport(entry.code).has_value(), "only known airports are listed");
        require(seen.insert(entry.code).second, "an airport is listed once");
        require(entry.distance >= previous, "nearest first");
        previous = entry.distance;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    parkAirportsListPath = fuzz::workFolder() / "my_park_airports.txt";
    myThirdpartyFolder = fuzz::workFolder() / "my_thirdparty"; // none
    if (airportList.empty())
        airportList = {{"EDDF", "FRA", 50.033333, 8.570556, 364.0f},
                       {"EDDM", "MUC", 48.353802, 11.7861, 1487.0f},
                       {"EHAM", "AMS", 52.308601, 4.76389, -11.0f},
                       {"E", "", 52.0, 4.0, 0.0f}};
    parkStandCheck = &lf_anyStandS1OrA1;
    userAircraft.latitude = 51.0;
    userAircraft.longitude = 6.0;
    fuzz::writeFile(parkAirportsListPath, data, size);

    const bool success = gf_readParkAirports(false);
    require(mainWindow.parkAirportsListOk.load() == success, "the mark shows the result");
    lf_checkList();
    if (parkAirportList.empty())
        return 0;

    const std::multiset<std::string> before = lf_codes();
    parkAirportList.front().stand = "S1";
    gf_saveUserStand();
    gf_readParkAirports(false);
    lf_checkList();
    require(lf_codes() == before, "recording a stand keeps every airport of the file");
    return 0;
}
