#pragma once
// The airport parking file <ICAO>.xml: its stands and airport parameters.
// Archived, generated and learned files share one format: the meta header,
// <parameters> and <parkpositions>, side by side at the top level. The
// writer serves the add-on scan (generated files) and the learned-file save
// (learned mode); the reader of the stands serves the park airport's loader
// and the learned-file overlay.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "foundation/text.h"
#include "traffic/parkstate.h"

namespace twk {

// The content of one parking file, as the writer takes it.
struct AirportFileData {
    std::string code;         // ICAO; not written
    std::string airport_name; // may be empty
    std::string BGLpath;      // the scenery file it was read from
    std::string publisher;    // "stock", "simaddon", a publisher's name or "unknown"
    std::string manufacturer; // from the package's manifest; may be empty
    std::string creator;      // from the package's manifest; may be empty
    int32_t RT_traffic_week = 0; // not written
    int32_t Qf_real = -1;     // 0..100, -1 when none
    int32_t Qf_soft = -1;
    int32_t altitude = 0;     // feet
    std::vector<Stand> stands; // in writing order
};

// The parameter keys of a parking file.
namespace parkingKeys {
inline constexpr const char* airportName = "airport_name";
inline constexpr const char* publisher = "publisher";
inline constexpr const char* handmade = "handmade";
inline constexpr const char* altitude = "altitude";
inline constexpr const char* numParkpos = "num_parkpos";
inline constexpr const char* qfReal = "Qf_real";
inline constexpr const char* qfSoft = "Qf_soft";
inline constexpr const char* bglPath = "BGLpath";
inline constexpr const char* manufacturer = "manufacturer";
inline constexpr const char* creator = "creator";
inline constexpr const char* rtTrafficWeek = "RT_traffic_week";
inline constexpr const char* maxFitWeek = "MAX_FIT_WEEK"; // what older learned files hold for MAX_FIT
} // namespace parkingKeys

// --- writing ------------------------------------------------------------------

// The whole document: meta header, parameters, one parkpos per stand (with
// its options in learned mode). False when an element cannot be added.
bool lf_buildAirportDocument(pugi::xml_document& document, const AirportFileData& data, bool learned);
// Writes the file whole, beside the target first and then over it; true
// when it was written. learned: the learned-file save; else a generated file.
bool gf_writeAirportFile(const AirportFileData& data, const std::filesystem::path& path, bool learned,
                         WriteDurability durability = WriteDurability::flushed);
// Appends <parameters>; false when it cannot be appended. The handmade
// parameters follow the global `handmade`, in learned mode only.
bool lf_writeAirportParameters(pugi::xml_document& document, const AirportFileData& data, bool learned);
// Appends one parkpos in its full, learned or bare form and, in learned
// mode, an opt per option in use.
void lf_writeParkPos(pugi::xml_node parkpositions, const Stand& stand, const AirportFileData& data, bool learned);
// Appends one opt; nothing for an option not in use (id 0).
void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option);

// --- reading --------------------------------------------------------------------

// What one airport may hold. A real airport has a few hundred stands and
// none wider than an apron; a file beyond these limits describes no
// airport, and a stand beyond them no stand.
inline constexpr std::size_t mostParkPositions = 10000;
inline constexpr double largestStandRadiusMetres = 500.0;

// Whether a stand's numbers describe one: a position on the globe, a
// heading of at most one turn either way, and a radius of 0 to 500 m.
bool gf_hasUsableNumbers(const Stand& stand);

// The number of parkpos elements of the first top-level <parkpositions>.
std::size_t lf_countParkPositions(const pugi::xml_document& document);

// Appends a Stand per parkpos of the first top-level <parkpositions> to
// standList (or to `stands`), numbering nothing. A repeated stand id throws
// UserErrorException 94, more than mostParkPositions parkpos throw
// std::length_error, and then nothing is appended at all.
void lf_readParkPositions(const pugi::xml_document& document);
void lf_readParkPositions(const pugi::xml_document& document, std::vector<Stand>& stands);

// The opt's airl and type attributes, each empty when absent.
std::pair<std::string, std::string> lf_readOptAirlineType(pugi::xml_node opt);
// cs split at its first ':' into callsign and coupled callsign; a further
// ':' leaves the coupled callsign empty.
std::pair<std::string, std::string> lf_splitOptCallsign(std::string_view cs);
// A callsign of a towing vehicle, which the parking file's reader drops.
bool lf_isTowingCallsign(std::string_view callsign);
// One opt by the reading rules: airline and type from the registration
// table when it knows the registration (its operator code first), else from
// airl and type; soft, day and hh as written.
StandOption lf_readOpt(pugi::xml_node opt, int32_t id, bool learned);

// --- names from file contents -------------------------------------------------

// Whether a text that a parking file gives (a publisher) may name a folder
// of its own: one plain name, never a path, a drive, "." or "..", nor a
// name the file system would alter or refuse.
bool gf_isPlainFolderName(std::string_view name);
// Whether the path lies inside the folder (compared as absolute paths with
// "." and ".." resolved); the folder itself does not count.
bool gf_liesInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace twk
