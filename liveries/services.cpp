// The livery catalogue as it stands before its database is built: one
// generic livery that every aircraft gets. The scan, the database and the
// matching ladder replace this.
#include "liveries/services.h"

#include <tuple>

#include "app/mainwindow.h"
#include "refdata/similar.h"

#if __has_include("traffic/records.h")
#include "traffic/records.h"
#define TWK_HAVE_TRAFFIC_RECORDS 1
#endif
#if __has_include("traffic/liveries_refused.h")
#include "traffic/liveries_refused.h"
#define TWK_HAVE_REFUSED_LIVERIES 1
#endif

namespace twk {

namespace {
// The default catalogue: a single generic livery (airline "ZZZ" belongs to no
// airline) of a type the simulator ships with.
const LiveryData defaultLivery{"ZZZ", "B738", defaultLiveryTitle, "", 0, false};
const std::string defaultTitleText{defaultLiveryTitle};
} // namespace

std::array<std::vector<std::string>, 3> fallbackTypes;

bool operator<(const LiveryData& a, const LiveryData& b)
{
    return std::tie(a.airline, a.type, a.atcid, a.title) < std::tie(b.airline, b.type, b.atcid, b.title);
}

std::vector<std::string>* gf_fallbackTypesOf(int category)
{
    switch (category) {
    case 0: return &fallbackTypes[0];
    case 1: return &fallbackTypes[1];
    case 5: return &fallbackTypes[2];
    default: return nullptr;
    }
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
#ifdef TWK_HAVE_REFUSED_LIVERIES
    // A title the simulator could not create is never chosen again; choosing
    // it anyway would fail every creation until the run ends on too many
    // refusals.
    for (const std::string_view title : uncreatableTitles)
        if (title == defaultTitleText)
            return true;
#endif
    return false;
}
} // namespace

void gf_matchLivery([[maybe_unused]] AircraftInfo& info)
{
#ifdef TWK_HAVE_TRAFFIC_RECORDS
    if (!lf_defaultTitleRefused())
        info.liveryTitle = defaultTitleText;
#endif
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
