// input\airports_msfs.xml, which a user may replace or edit: read as the
// start-up reads it. A file that cannot be used throws error 87 or 88 and
// leaves no airport behind; one that is read gives a list sorted by code in
// which every code is found again.
#include "fuzzing.h"

#include "airports/airportlist.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    airportsMsfsPath = fuzz::workFolder() / "airports_msfs.xml";
    fuzz::writeFile(airportsMsfsPath, data, size);
    gf_forgetAirports();
    bool some = false;
    try {
        some = gf_readAirports();
    } catch (const UserErrorException& e) {
        const std::string text = e.what();
        fuzz::require(text.rfind("87: ", 0) == 0 || text.rfind("88: ", 0) == 0, "a failure is error 87 or 88");
        fuzz::require(airportList.empty(), "a refused file leaves no airport");
        try {
            gf_readAirports();
        } catch (const UserErrorException&) {
            return 0;
        }
        fuzz::require(false, "a failed read leaves the list unread: the next call fails again");
        return 0;
    }
    fuzz::require(some == !airportList.empty(), "true exactly when the list holds airports");
    fuzz::require(std::is_sorted(airportList.begin(), airportList.end(),
                                 [](const Airport& a, const Airport& b) { return a.code < b.code; }),
                  "the list is sorted by code");
    for (const Airport& airport : airportList) {
        const std::optional<Airport> found = gf_findAirport(airport.code);
        fuzz::require(found && found->code == airport.code, "every code is found");
    }
    fuzz::require(gf_readAirports() == some, "a second call reads nothing and says the same");
    return 0;
}
