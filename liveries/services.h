#pragma once
// What the start-up asks of the livery catalogue: the scan or the read of
// the installed liveries, which builds the livery database, and the fixes
// (liveries/fixes.h).
#include <string>
#include <vector>

#include "liveries/database.h"
#include "liveries/fixes.h"
#include "liveries/matching.h"
#include "liveries/scanned.h"

namespace twk {

// The stock title of the simulator: the catalogue when no liveries are known.
inline constexpr const char* defaultLiveryTitle = "Boeing 737-800 Asobo";

// Reads output\LiveriesScanned.xml when it is there; with no such file the
// catalogue is the simulator's stock livery (written to that file when a
// scan was asked for, as a scan would). Then builds the livery database,
// which sets the main window's liveryCount, and empties liveryList.
// Returns true; throws the reader's UserErrorException 51, 52 or 53.
bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders);

} // namespace twk
