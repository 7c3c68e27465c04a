#pragma once
// bgl-writer: builds BGL scenery files from a readable JSON description, so
// that every BGL file the tests, the fuzz seeds and the demo use is made from
// a source one can read and change. The layout is the one the program's
// reader takes: the file header, the section table, each section's
// subsection table and its subsections' records; airport records with their
// altitude and packed ICAO ident, helipad sub-records and taxiway parking
// sub-records (name code, number, type, radius, heading, position, airline
// codes). Fields the reader does not take are written as zeros, or as the
// description gives them.
//
// The description (every key but "sections" may be left out):
//
//   { "headerSize": 56,           the header's size field (0x38)
//     "sectionCount": 1,          the count at byte 20 (the sections given)
//     "sections": [ {
//       "type": "airport" | 3,    section type
//       "flags": 0,               bit 0x10000: 20-byte subsection entries
//       "subsectionCount": 1,     override of the count written
//       "subsectionTableOffset":  override of the table's byte offset
//       "sameSubsectionsAs": 0,   no table of its own: the one of that
//                                 earlier section (offset, count and size)
//       "dataOrder": [1, 0],      the order the subsections' data are laid
//                                 out in (the table keeps its order)
//       "subsections": [ {
//         "gap": 0,               zero bytes written before its records
//         "dataOffset", "dataSize": overrides of where its records lie
//         "records": [ record, ... ] } ] } ] }
//
//   record, by "kind":
//     "airport": "ident": "EHAM" (or "identWord": the packed word),
//                "region": "EH", "altitude": metres (or "altitudeMm"),
//                "latitude", "longitude" (its own position), "records": [...]
//     "helipad": "latitude", "longitude", "size" (metres: length and
//                width), "length", "width" (each instead of the size),
//                "heading", "altitude" (metres)
//     "parking": "spots": [ spot, ... ], "count": override of the entries' count
//     a number:  a record of that kind: "words": [u32...] and/or "bytes":
//                "hex" after its header, padded to a multiple of 4 bytes
//                unless "pad": false
//   every record: "recordSize" (override of its size field), "id" (override
//   of the kind number written)
//
//   spot: "name": "GATE_C" (or "nameCode": 14), "number": 12,
//         "type": "GATE_HEAVY" (or a number), "radius", "heading" (degrees),
//         "latitude", "longitude", "airlines": ["KLM", ...],
//         "airlineCount": override of the count in the bit field, "pushback"
//   Positions may be given packed instead: "rawLatitude", "rawLongitude".
//   Float fields take "NaN", "Infinity" and "-Infinity" as strings.
//
// Names: name codes NONE, PARKING, N_PARKING, NE_PARKING, E_PARKING,
// SE_PARKING, S_PARKING, SW_PARKING, W_PARKING, NW_PARKING, GATE, DOCK,
// GATE_A..GATE_Z (0..37); types NONE, RAMP_GA, RAMP_GA_SMALL,
// RAMP_GA_MEDIUM, RAMP_GA_LARGE, RAMP_CARGO, RAMP_MIL_CARGO,
// RAMP_MIL_COMBAT, GATE_SMALL, GATE_MEDIUM, GATE_HEAVY, DOCK_GA, FUEL,
// VEHICLES, RAMP_GA_EXTRA, GATE_EXTRA (0..15).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace twk::bglwriter {

// A description that cannot be built: what and where.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One piece of the file as written: "header", "section table",
// "subsection table", "subsection data", "record airport EHAM", "record helipad",
// "record parking", "parking entry", "airline codes", "record 0x19", ...
struct Piece {
    std::string what;
    std::size_t offset = 0; // bytes from the start of the file
    std::size_t size = 0;   // bytes
};

struct Image {
    std::string bytes;
    std::vector<Piece> pieces; // as laid out, a record after the pieces it holds
};

Image build(const nlohmann::json& description);
// The same from JSON text; a parse error is a DescriptionError.
Image buildFromText(const std::string& jsonText);
// Builds the description read from a file and writes the BGL file.
void writeFile(const std::filesystem::path& description, const std::filesystem::path& bglFile);

// Packed values as the file holds them.
uint32_t packIdent(const std::string& code); // 0-9 and A-Z only
uint32_t packLatitude(double degrees);
uint32_t packLongitude(double degrees);

} // namespace twk::bglwriter
