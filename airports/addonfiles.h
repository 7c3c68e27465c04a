#pragma once
// The parking files that the add-on airport scan makes for each airport
// record of a BGL file: a link file CODE.txt to the airport's archived
// parking file when the archive has one, and a generated CODE.xml from the
// BGL's helipads and parking spots when there is no archived file or it has
// fewer stands. Both go to airports\my_simaddon (the simulator's own
// airports) or airports\my_thirdparty (every other publisher), where the
// lookup finds them.
//
// Runs on the scan's tasks, several at once: each record's data is its
// task's own; the writes of one airport code are serialised, and the one
// written last stays.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "airports/bglreader.h"
#include "airports/parkingfile.h"
#include "airports/publisher.h"

namespace twk {

// Links made and airport files generated since the program started; the
// scan's result is whether it is above 0. Never reset.
inline std::atomic<int> airportFilesMade{0};

// Who published the package of a BGL file: gf_publisherOf. Tests put a
// function of their own here; it is set only while no scan runs.
using PublisherLookup = PublisherInfo (*)(const std::string& sceneryFile);
extern PublisherLookup publisherLookup;

// Whether a decoded airport code may name a file: four characters of 0-9
// and A-Z.
bool gf_isAirportCode(const std::string& code);

// One airport record of a BGL file (its bytes and its decoded code): links
// its archived file, reads its stands and generates its file as needed. A
// BGL layout error (BglFormatError) or a file-system error ends it and goes
// to the caller; a link made before stays.
void lf_readAirportRecord(const BglStream& airport, const std::string& code, const std::filesystem::path& bglFile);

// Fills BGLpath, publisher, manufacturer and creator. When the airport has
// an archived file, writes the link to it, sets archivedCount to its
// num_parkpos and returns true.
bool lf_linkArchived(AirportFileData& data, int& archivedCount, const std::filesystem::path& bglFile);
// Look for the archived file (airports\archive\simaddon, or
// airports\archive\thirdparty\<publisher>) and write the link to it: the
// archived path, or nothing.
std::optional<std::filesystem::path> lf_linkArchivedSimaddon(const AirportFileData& data);
std::optional<std::filesystem::path> lf_linkArchivedThirdParty(const std::string& publisher,
                                                               const AirportFileData& data);

// Gives each group of stands that share an id (the plain id and its letters
// "a" to "f") their final ids: the largest radius the plain id, the others
// the letters from large to small.
void lf_resolveDuplicateIds(AirportFileData& data);

// Writes the generated parking file of the airport (nothing without stands).
void lf_generateAirportFile(AirportFileData& data);

// Cuts the path text to begin at its first "Community"; unchanged without one.
void lf_stripToCommunity(std::string& path);

} // namespace twk
