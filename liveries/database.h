#pragma once
// The livery database: the installed liveries indexed for matching. The
// titles are stored once, in airlineTypeLiveries; every other index, the
// aircraft records, the registration tables and the remembered titles of the
// live traffic hold views of those strings. Built on the start-up thread
// before the main loop runs and only read while the run lasts.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "refdata/dbase.h"

namespace twk {

struct StoredTitle {
    std::string title;
    bool cargo = false;
};

using TitleViews = std::vector<std::string_view>;
using TypeTitles = std::unordered_map<std::string, TitleViews>;        // type -> titles
using AirlineTypeTitles = std::unordered_map<std::string, TypeTitles>; // airline -> type -> titles

inline constexpr std::size_t paxIndex = 0;
inline constexpr std::size_t cargoIndex = 1;

// airline -> type -> the liveries, in the order of the scanned list. Owns the titles.
extern std::unordered_map<std::string, std::unordered_map<std::string, std::vector<StoredTitle>>>
    airlineTypeLiveries;
// [0] pax, [1] cargo: airline -> type -> titles; an airline or type is only
// present with at least one title of that kind.
extern std::array<AirlineTypeTitles, 2> airlineTypeTitles;
// [0] pax, [1] cargo: type -> the titles of every airline ("ZZZ" and "PVT" included).
extern std::array<TypeTitles, 2> typeTitles;

// Builds every index from liveryList, anew (an earlier build's indexes and
// the views of its titles held by the live traffic are dropped first), logs
// the counts and the category statistics, and builds the similar types.
void lf_buildLiveryDatabase();

// The stored copy of the title (byte for byte), or an empty view.
std::string_view lf_findTitle(std::string_view title);

// The queries that the similar-type builder weighs.
bool gf_liveryExists(const std::string& airline, const std::string& type);
bool gf_typeHasLivery(const std::string& type);
std::vector<std::string> gf_liveryAirlines();
// The types the airline (the exact key) has liveries of.
std::vector<std::string> gf_liveryTypesOf(const std::string& airline);

// The log line and option switching of one category (0..5), and its sorted
// types in lines of at most 20; fills fallbackTypes for Light, Buzjets and
// Rotorcraft.
void lf_categoryStatistics(AircraftCategory category);
// "  A,B,C" lines of at most 20 types; appends each to `fallback` when given.
void lf_logTypeList(const std::vector<std::string>& types, std::vector<std::string>* fallback);

} // namespace twk
