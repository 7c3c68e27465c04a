// Remembering the liveries that the simulator could not create.
#include "traffic/liveries_refused.h"

#include "foundation/messageline.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"

#include <algorithm>

#include <fmt/format.h>

namespace twk {

// Each failure feeds two records: the distinct titles, whose number decides when the run ends, and
// the type/operator lines, which only feed the listing.
std::vector<std::string> uncreatableTitles;
std::list<std::string> uncreatableLiveries;

void gf_noteUncreatableLivery(const AircraftInfo& aircraft)
{
    gf_showMessage(fmt::format("{} \"{}\" could not be created by your Sim!", aircraft.callsign,
                               aircraft.liveryTitle),
                   true);
    if (std::find(uncreatableTitles.begin(), uncreatableTitles.end(), aircraft.liveryTitle)
        == uncreatableTitles.end())
        uncreatableTitles.emplace_back(aircraft.liveryTitle);
    // Added for a repeated title too, so equal lines pile up here until the next listing merges
    // them.
    uncreatableLiveries.push_front(aircraft.type + " " + aircraft.operatorCode);
    // Checked after both records are updated, so the livery that reaches the limit is listed too.
    // With 19 titles a repeat passes and a new one throws; from 20 on, even a repeat throws.
    if (uncreatableTitles.size() >= uncreatableLimit) {
        const std::string text =
            fmt::format("there are too many liveries that could not be created by {}!", "MSFS");
        gf_log(fmt::format("\n{}Error 81, {}\n", warningMarker, text));
        throw UserErrorException(81, fmt::format("{}, see Log.txt", text));
    }
}

std::vector<std::string> gf_listUncreatableLiveries()
{
    // unique() drops only adjacent equal lines, so the sort must come first; it also gives up the
    // newest-first order.
    uncreatableLiveries.sort();
    uncreatableLiveries.unique();
    std::vector<std::string> lines;
    lines.reserve(uncreatableLiveries.size());
    for (const std::string& line : uncreatableLiveries)
        lines.push_back("  " + line);
    return lines;
}

} // namespace twk
