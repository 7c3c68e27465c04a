#pragma once
// What the rest of the program asks of the livery catalogue: the start-up's
// scan or read, the fixes, the per-aircraft choice of a livery title, the
// questions of the similar-type builder and the daily matching summary.
#include <string>
#include <vector>

#include "refdata/similar.h" // fallbackTypes, which the database build fills
#include "traffic/records.h"

namespace twk {

// One installed livery of one [fltsim.N] section, per airline code.
// Ordered byte-wise by airline, type, atcid and title.
struct LiveryData {
    std::string airline;
    std::string type;
    std::string title;
    std::string atcid;
    int folderNo = 0; // 1..10, lower preferred; 0 when read from LiveriesScanned.xml
    bool cargo = false;
};
bool operator<(const LiveryData& a, const LiveryData& b);

// The title given to every aircraft while no livery database has been built.
inline constexpr const char* defaultLiveryTitle = "Boeing 737-800 Asobo";

// With scan false reads output\LiveriesScanned.xml, with scan true scans the
// installed liveries (the Community traffic packages when automatic, else
// `folders` in their order, which is their priority when prioritize) and
// writes the reports. Either way it then builds the livery database and
// stores the number of liveries in the main window's liveryCount. Returns
// true; throws UserErrorException 53 when a scan finds no livery.
bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders);

// Reads input\fixes.xml (type fixes, private and government airline codes);
// true only when all three are non-empty. Throws UserErrorException 3 when
// the file cannot be loaded.
bool gf_readFixes();

// Writes the livery matching summary block into Log.txt.
void gf_logMatchingSummary();

// Chooses a livery title for the aircraft and stores it in its liveryTitle
// (a view into the catalogue, valid for the run); left empty when nothing
// matched. Main loop thread only.
void gf_matchLivery(AircraftInfo& info);

// True when the per-airline index holds a livery (pax or cargo) of that type.
bool gf_liveryExists(const std::string& airline, const std::string& type);
// True when any installed livery of that type exists, under any airline.
bool gf_typeHasLivery(const std::string& type);
// The airline codes of the per-airline index (first three characters of each
// key), in the index's iteration order.
std::vector<std::string> gf_liveryAirlines();

} // namespace twk
