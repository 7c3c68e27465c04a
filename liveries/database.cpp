// The livery database build and its queries.
#include "liveries/database.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <windows.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/status.h"
#include "liveries/regcodes.h"
#include "liveries/scanned.h"
#include "refdata/similar.h"
#include "traffic/manager.h"

namespace twk {

// The store comes first and the lookup tables are built from it. Because those tables hold views,
// no title may be moved, edited or freed once indexing has begun. Adding further airlines or types
// to the maps would be harmless, since a rehash leaves the elements of an unordered_map where they
// are.
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<StoredTitle>>> airlineTypeLiveries;
std::array<AirlineTypeTitles, 2> airlineTypeTitles;
std::array<TypeTitles, 2> typeTitles;

namespace {

using TypeLiveries = std::unordered_map<std::string, std::vector<StoredTitle>>;

// Every stored title by its text: the registration codes bind thousands of
// titles to their stored copies, too many for a search of the whole store
// each. Where a title is stored twice, the first in the store's own order
// is the one given.
std::unordered_map<std::string_view, std::string_view> storedTitles;

// Key and value are views of the same stored string. A lookup with any equal text therefore
// returns a view that outlives the caller's own buffer.
void lf_indexStoredTitles()
{
    storedTitles.clear();
    storedTitles.reserve(liveryList.size());
    for (const auto& [airline, types] : airlineTypeLiveries)
        for (const auto& [type, titles] : types)
            for (const StoredTitle& stored : titles)
                storedTitles.try_emplace(stored.title, stored.title);
}

// Every index anew: a build in the same process (a restart, a rescan) must
// not leave views of an earlier build's titles behind. The titles remembered
// per hexid are views of the store too, so they go with it.
void lf_clearLiveryDatabase()
{
    regcodeTitles.clear();
    specialTitles.clear();
    for (auto& map : airlineTypeTitles)
        map.clear();
    for (auto& map : typeTitles)
        map.clear();
    // The keys are views into airlineTypeLiveries, so this map is emptied before the strings
    // behind them are destroyed.
    storedTitles.clear();
    airlineTypeLiveries.clear();
    gf_clearLiveryByHexid();
}

// A title buffer stored under its type; the stored vector is trimmed to its
// length here, before any view of its titles is taken.
void lf_storeTitles(TypeLiveries& types, const std::string& type, std::vector<StoredTitle>& buffer)
{
    // Nothing is pending at the very first record, or on the second call for a record that changes
    // both type and airline.
    if (buffer.empty())
        return;
    buffer.shrink_to_fit();
    for (StoredTitle& stored : buffer)
        stored.title.shrink_to_fit();
    // A type that is already present keeps its first list, and the new buffer is dropped by the
    // reset below. The records of one type must therefore stand together within their airline.
    types.try_emplace(type, std::move(buffer));
    // The move may have taken the buffer's memory, so it is put back into a known state and given
    // fresh capacity for the next group.
    buffer = {};
    buffer.reserve(128);
}

void lf_storeAirline(const std::string& airline, TypeLiveries& types)
{
    if (types.empty())
        return;
    // As with types, only the first group of an airline is kept, so the list has to be grouped by
    // airline.
    airlineTypeLiveries.try_emplace(airline, std::move(types));
    types = {};
}

// Walks the list once and files a group whenever type or airline changes. With BAW/A320, BAW/A320,
// DLH/A320, the third record leaves the type alone but changes the airline: two titles go under
// A320, that map goes under BAW, and the third title starts a new buffer.
void lf_buildAirlineTypeLiveries()
{
    std::string airline;
    std::string type;
    std::vector<StoredTitle> buffer;
    buffer.reserve(128);
    TypeLiveries types;
    // The titles are copied: the registration binding after this step still
    // reads each record's title.
    for (const LiveryData& livery : liveryList) {
        if (livery.type != type) {
            // Filed before type is overwritten, because the buffered titles belong to the previous
            // type.
            lf_storeTitles(types, type, buffer);
            type = livery.type;
        }
        if (livery.airline != airline) {
            // Needed when two airlines meet on the same type, where the type test above did not
            // fire.
            lf_storeTitles(types, type, buffer);
            lf_storeAirline(airline, types);
            airline = livery.airline;
        }
        buffer.push_back({livery.title, livery.cargo});
    }
    // No later record follows the last group to trigger its filing, so it is done here.
    lf_storeTitles(types, type, buffer);
    lf_storeAirline(airline, types);
}

void lf_buildAirlineTypeTitles()
{
    for (const auto& [airline, types] : airlineTypeLiveries) {
        std::array<TypeTitles, 2> perAirline;
        for (const auto& [type, titles] : types) {
            // Each type is split into a pax and a cargo list first, and only lists with titles are
            // moved on. Queries can thus take the presence of a key as proof of a livery.
            std::array<TitleViews, 2> split;
            for (const StoredTitle& stored : titles)
                split[stored.cargo ? cargoIndex : paxIndex].emplace_back(stored.title);
            for (std::size_t kind : {paxIndex, cargoIndex})
                if (!split[kind].empty())
                    perAirline[kind].try_emplace(type, std::move(split[kind]));
        }
        for (std::size_t kind : {paxIndex, cargoIndex})
            if (!perAirline[kind].empty())
                airlineTypeTitles[kind].try_emplace(airline, std::move(perAirline[kind]));
    }
}

// The store is grouped by airline, so one type is scattered over many maps. Flattening and sorting
// by type brings its titles together. The sort is not stable, so the order of titles within a type
// is not to be relied on.
void lf_buildTypeTitles()
{
    struct Entry {
        std::string_view type;
        std::string_view title;
        bool cargo;
    };
    std::vector<Entry> entries;
    // Only a starting size: storedTitles counts a repeated title once, while every copy gets an
    // entry here.
    entries.reserve(storedTitles.size());
    for (const auto& [airline, types] : airlineTypeLiveries)
        for (const auto& [type, titles] : types)
            for (const StoredTitle& stored : titles)
                entries.push_back({type, stored.title, stored.cargo});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.type < b.type; });

    std::array<TitleViews, 2> buffers;
    for (auto& buffer : buffers)
        buffer.reserve(15000);
    auto store = [&](std::string_view type) {
        for (std::size_t kind : {cargoIndex, paxIndex}) {
            if (buffers[kind].empty())
                continue;
            // The buffer is copied, not moved, so it keeps its large reserve for the next type.
            typeTitles[kind].try_emplace(std::string(type), buffers[kind]);
            buffers[kind].clear();
        }
    };
    // Starts empty, so the first store call normally finds both buffers empty and adds nothing.
    std::string_view current;
    for (const Entry& entry : entries) {
        if (entry.type != current) {
            store(current);
            current = entry.type;
        }
        buffers[entry.cargo ? cargoIndex : paxIndex].push_back(entry.title);
    }
    store(current);
}

void lf_findGenericLiveries()
{
    // "ZZZ" is the code lf_parseIcaoAirline gives for an empty airline value.
    const auto generic = airlineTypeLiveries.find("ZZZ");
    if (generic == airlineTypeLiveries.end()) {
        gf_log("No generic liveries");
        return;
    }
    std::vector<std::string> types;
    for (const auto& entry : generic->second)
        types.push_back(entry.first);
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    gf_log(fmt::format("{} model{} have a generic livery", types.size(), types.size() == 1 ? "" : "s"));
    lf_logTypeList(types, nullptr);
}

struct CategoryOption {
    CheckBoxParameter* option;
    // Holds one {} that is filled with the option's key, hence the runtime format string at the
    // point of use.
    const char* message;
};

// The option of a category that may have no livery installed at all.
std::optional<CategoryOption> lf_categoryOption(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Rotorcraft:
        return CategoryOption{&HELICOPTERS, "{} temporary switched off because you do not have Helicopters installed"};
    case AircraftCategory::HighPerf:
        return CategoryOption{&HIGH_PERF_AIRCRAFT,
                              "{} temporary switched off because you do not have High Perf aircraft installed"};
    case AircraftCategory::Light:
        return CategoryOption{&LIGHT_AIRCRAFT,
                              "{} temporary switched off because you do not have light aircraft installed"};
    default:
        return std::nullopt;
    }
}

} // namespace

// Each type is written with a trailing comma, which is removed when its line is logged. 45 types
// give lines of 20, 20 and 5; 40 types give two lines, and the zero count then prevents an empty
// third.
void lf_logTypeList(const std::vector<std::string>& types, std::vector<std::string>* fallback)
{
    std::string line = "  ";
    int count = 0;
    for (const std::string& type : types) {
        line += type;
        line += ',';
        if (fallback != nullptr)
            fallback->push_back(type);
        if (++count == 20) {
            line.pop_back();
            gf_log(line);
            line = "  ";
            count = 0;
        }
    }
    if (count > 0) {
        line.pop_back();
        gf_log(line);
    }
}

void lf_categoryStatistics(AircraftCategory category)
{
    // Repeating a type once per title makes the vector's size the livery count. An A320 with three
    // pax titles and one cargo title counts as 3 and 1, yet is listed once after the duplicates
    // are removed below.
    std::array<std::vector<std::string_view>, 2> pairTypes; // one entry per {type, title} pair
    for (std::size_t kind : {paxIndex, cargoIndex})
        for (const auto& [type, titles] : typeTitles[kind])
            if (gf_aircraftCategory(type) == category)
                pairTypes[kind].insert(pairTypes[kind].end(), titles.size(), type);

    const std::string_view name = gf_categoryName(category);
    if (pairTypes[paxIndex].empty() && pairTypes[cargoIndex].empty()) {
        gf_log(fmt::format("Category {}: No livery found", name));
        if (const auto option = lf_categoryOption(category)) {
            // The option is changed and saved only if it is on, but its check box is disabled in
            // either case.
            if (option->option->value.load()) {
                option->option->setChecked(false);
                option->option->save();
                gf_log(fmt::format(fmt::runtime(option->message), option->option->key));
            }
            // Without a livery of the category its aircraft cannot be shown,
            // so the user cannot switch it on for this run.
            if (option->option->hwnd != nullptr)
                EnableWindow(option->option->hwnd, FALSE);
        }
        return;
    }
    const std::size_t pax = pairTypes[paxIndex].size();
    const std::size_t cargo = pairTypes[cargoIndex].size();
    std::string line = fmt::format("Category {}: {} pax liverie{}", name, pax, pax == 1 ? "" : "s");
    if (cargo > 0)
        line += fmt::format(" and {} cargo liverie{}", cargo, cargo > 1 ? "s" : "");
    gf_log(line);

    std::vector<std::string> types;
    for (const auto& kind : pairTypes)
        types.insert(types.end(), kind.begin(), kind.end());
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    lf_logTypeList(types, gf_fallbackTypesOf(static_cast<int>(category)));
}

// The order matters: the title index needs the finished store, and the per-type titles must exist
// before the similar types and the statistics, which query them.
void lf_buildLiveryDatabase()
{
    gf_log("\nProcessing scanned liveries");
    mainWindow.liveryCount.store(static_cast<std::int64_t>(liveryList.size()));
    mainWindow.invalidateStatus();
    lf_clearLiveryDatabase();
    lf_buildAirlineTypeLiveries();
    lf_indexStoredTitles();
    lf_buildAirlineTypeTitles();
    lf_collectInlineRegcodes();
    lf_processOfflineRegcodes();
    gf_log(fmt::format("{} registration codes", regcodeTitles.size()));
    lf_buildTypeTitles();
    gf_log(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models",
                       airlineTypeLiveries.size(), typeTitles[paxIndex].size(), typeTitles[cargoIndex].size()));
    gf_buildSimilarTypes();
    lf_findGenericLiveries();
    // lf_logTypeList only appends, so without this a second build would list the fallback types
    // twice.
    for (auto& types : fallbackTypes) {
        types.clear();
        types.reserve(32);
    }
    for (int category = 0; category <= 5; ++category)
        lf_categoryStatistics(static_cast<AircraftCategory>(category));
   
}

std::string_view lf_findTitle(std::string_view title)
{
    const auto found = storedTitles.find(title);
    return found == storedTitles.end() ? std::string_view() : found->second;
}

bool gf_liveryExists(const std::string& airline, const std::string& type)
{
    // find is used rather than operator[], which would insert an empty entry for an unknown
    // airline.
    const auto found = airlineTypeLiveries.find(airline);
    return found != airlineTypeLiveries.end() && found->second.contains(type);
}

bool gf_typeHasLivery(const std::string& type)
{
    return typeTitles[paxIndex].contains(type) || typeTitles[cargoIndex].contains(type);
}

// An unknown airline gives an empty list. The types come in hash order, so a caller that needs an
// order must sort.
std::vector<std::string> gf_liveryTypesOf(const std::string& airline)
{
    std::vector<std::string> types;
    if (const auto found = airlineTypeLiveries.find(airline); found != airlineTypeLiveries.end())
        for (const auto& entry : found->second)
            types.push_back(entry.first);
    return types;
}

std::vector<std::string> gf_liveryAirlines()
{
    std::vector<std::string> airlines;
    airlines.reserve(airlineTypeLiveries.size());
    // Longer keys are cut to three characters, so a code can occur twice and need not be an exact
    // key for gf_liveryTypesOf.
    for (const auto& entry : airlineTypeLiveries)
        airlines.push_back(entry.first.substr(0, 3));
    return airlines;
}

} // namespace twk
