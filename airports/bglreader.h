#pragma once
// Reading the airports of a BGL scenery file: its airport records, their
// helipads and their first taxiway parking sub-record become the stands of
// an AirportFileData (what is done with it is airports/addonfiles.h's).
//
// BGL files come from add-on packages and are outside input: every offset
// and size is checked against the file, its section and the enclosing
// record before it is read, and a file that breaks the layout is refused
// (BglFormatError) rather than read past its end. Each file is read whole,
// once, into 32-bit little-endian words; every further access is by word
// index. Nothing here is shared between the scan's tasks.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "airports/parkingfile.h"
#include "foundation/geometry.h"

namespace twk {

// The layout breaks: an offset or a size points outside the file, its
// section or the enclosing record, or a field is not a finite number.
class BglFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The numbers of the layout.
namespace bgl {
inline constexpr uint32_t headerSize = 0x38;     // bytes; also where the section table starts
inline constexpr uint32_t sectionEntrySize = 20; // bytes
inline constexpr uint32_t airportSectionType = 3;
inline constexpr uint32_t wideSubsectionFlag = 0x10000; // 20-byte subsection entries
inline constexpr uint16_t airportRecord = 0x56;
inline constexpr uint16_t helipadRecord = 0x26;
inline constexpr uint16_t taxiwayParkingRecord = 0xE7;
inline constexpr std::size_t airportRecordHeaderWords = 17; // 68 bytes before the first sub-record
inline constexpr std::size_t parkingEntryWords = 14;        // 56 bytes, then the airline codes
} // namespace bgl

// What one airport record keeps while its sub-records are read.
struct AirportRecordState {
    std::set<std::string> usedIds;        // ids of its parking stands so far
    std::vector<LatLon> helipadPositions; // of its helipads accepted so far
    int helipadCounter = 1;               // the number the next helipad gets
};

// The cheap pre-test of the folder walk: whether the file's section table
// names an airport section (type 3). Headers and flags are not tested here;
// an unreadable or short file has none.
bool lf_hasAirportSection(const std::filesystem::path& bglFile);

// The scan's task body for one BGL file: hands every airport record with a
// valid identifier to lf_readAirportRecord. It gives its task slot back
// (gf_taskDone) once on every way out. A file that cannot be opened, has
// another header size or is too short gives nothing, silently; a file that
// breaks the layout gets the scan-log line "===> !? Exception in
// lf_toParkingPositions: <path>" and its error goes on to the caller. Such a
// file makes nothing at all: its layout is checked before the first of its
// airports is handled. A file-system error of the linking or generating
// goes on to the caller the same way; what was made before it stays.
void lf_toParkingPositions(const std::filesystem::path& bglFile);

// The file read whole into little-endian words (a last, partial word is
// left out); nothing when it cannot be opened or read.
std::optional<std::vector<uint32_t>> lf_readBglWords(const std::filesystem::path& bglFile);

// One airport record: where it starts and its length, both in words, and
// its decoded code.
struct AirportRecordRef {
    std::size_t index = 0;
    std::size_t lengthInWords = 0;
    std::string code;
};
// Every airport record with a valid identifier that the airport sections'
// record walks meet, in walk order. Each walk keeps within its section (the
// data of its subsections). The records found are also read once without
// effect, so that a file that breaks the layout anywhere that is read is
// refused before anything is made of it: BglFormatError then. An empty list
// for a file with another header size or fewer than 15 words.
std::vector<AirportRecordRef> lf_findAirportRecords(const std::vector<uint32_t>& words);

// A packed identifier: the decoded text and whether it is a valid code
// (exactly four characters of 0-9 and A-Z).
std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(uint32_t word);

// The id prefix of a parking name code: "" for 0 and 11, "r", "p", "np", "ep",
// "sep", "sp", "swp", "wp", "nwp", "g" for 1 to 10, and one letter 'A'..'Z'
// for 12 to 37.
std::string lf_parkingNamePrefix(uint8_t nameCode);

// Packed coordinates to degrees.
double lf_bglLongitude(uint32_t raw);
double lf_bglLatitude(uint32_t raw);

// The airport record's altitude in feet, rounded; 0 outside [-20, 10000].
int32_t lf_readAirportAltitude(const std::vector<uint32_t>& words, std::size_t index);

// Walks the sub-records of the airport record at `index` (length in words):
// its helipads, and its first taxiway parking sub-record, which ends the
// walk. True when the parking sub-record reported duplicate ids.
bool lf_readAirportSubrecords(const std::vector<uint32_t>& words, std::size_t index, std::size_t lengthInWords,
                              AirportFileData& data, AirportRecordState& state, const std::filesystem::path& bglFile);

// The helipad sub-record at word `index`, which ends before word `end`:
// appends at most one stand to data.stands.
void lf_readHelipad(const std::vector<uint32_t>& words, std::size_t index, std::size_t end, AirportFileData& data,
                    AirportRecordState& state);

// The taxiway parking sub-record at word `index`, which ends before word
// `end`: appends its stands to data.stands, and sets `duplicates` when an id
// was found taken.
void lf_readTaxiwayParkings(const std::vector<uint32_t>& words, std::size_t index, std::size_t end,
                            AirportFileData& data, std::set<std::string>& usedIds, bool& duplicates,
                            const std::filesystem::path& bglFile);

} // namespace twk
