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

// The start-up's livery step. With scan: deletes the previous scan's
// reports and LiveriesScanned.xml, walks the folders (the non-empty lfolder
// settings given in folders, or with automatic the traffic packages of the
// simulator's Community folder, or that folder itself when it holds none),
// corrects the records from the registration table, keeps with prioritize
// only the lowest folder per airline and type, writes the reports, sorts and
// de-duplicates the records and writes LiveriesScanned.xml. Without scan it
// reads that file. Either way it then builds the livery database and empties
// liveryList. A stop request (gf_exitRequested) ends a scan after a folder
// with nothing written and no database.
// Returns true; throws UserErrorException 53 when a scan finds no livery,
// and passes on the errors of the read (51, 52, 53), of the Community
// listing and of the database build.
bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders);

} // namespace twk
