// The livery catalogue as it stands before its database is built: one
// generic livery that every aircraft gets. The scan, the database and the
// matching ladder replace this.
#include "liveries/services.h"

#include <tuple>

#include "foundation/status.h"
#include "refdata/similar.h"

#include "traffic/liveries_refused.h"
#include "traffic/records.h"

namespace twk {

namespace {
// The default catalogue: a single generic livery (airline "ZZZ" belongs to no
// airline) of a type the simulator ships with.
const LiveryData defaultLivery{"ZZZ", "B738", defaultLiveryTitle, "", 0, false};
const std::string defaultTitleText{defaultLiveryTitle};
} // namespace

bool operator<(const LiveryData& a, const LiveryData& b)
{
    return std::tie(a.airline, a.type, a.atcid, a.title) < std::tie(b.airline, b.type, b.atcid, b.title);
}

bool gf_scanOrReadLiveries(bool, bool, bool, std::vector<std::string>&)
{
    // The similar types are weighed against the catalogue as it now stands,
    // before the category lists are filled; the generic livery belongs to no
    // fallback category, so those lists stay empty.
    gf_buildSimilarTypes();
    for (auto& types : fallbackTypes) {
        types.clear();
        types.reserve(32);
    }
    mainWindow.liveryCount.store(1);
    mainWindow.invalidateStatus();
    return true;
}

bool gf_readFixes()
{
    return false; // no fixes are known yet
}

void gf_logMatchingSummary() {}

namespace {
bool lf_defaultTitleRefused()
{
    // A title the simulator could not create is never chosen again; choosing
    // it anyway would fail every creation until the run ends on too many
    // refusals.
    for (const std::string_view title : uncreatableTitles)
        if (title == defaultTitleText)
            return true;
    return false;
}
} // namespace

void gf_matchLivery(AircraftInfo& info)
{
    if (!lf_defaultTitleRefused())
        info.liveryTitle = defaultTitleText;
}

bool gf_liveryExists(const std::string& airline, const std::string& type)
{
    return airline == defaultLivery.airline && type == defaultLivery.type;
}

bool gf_typeHasLivery(const std::string& type)
{
    return type == defaultLivery.type;
}

std::vector<std::string> gf_liveryAirlines()
{
    return {defaultLivery.airline.substr(0, 3)};
}

} // namespace twk
