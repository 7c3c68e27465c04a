#pragma once
// Reading the airports of a BGL scenery file: its airport records, their
// helipads and their first taxiway parking sub-record become the stands of
// an AirportFileData (what is done with it is airports/addonfiles.h's).
//
// BGL files come from add-on packages and are outside input. Each file is
// read whole, once, into memory; every further read goes through a
// BglStream, which knows the stretch of the file it may read (the file, a
// table, a subsection's data, a record) and refuses the file
// (BglFormatError) at the first read that would pass its end. Records lie
// at any byte offset and have any size that holds their header, as the
// simulator's own files have them. Every record of the airport sections is
// read once, however many sections or subsections list it; records that
// overlap one another, and subsection tables that overlap in part, refuse
// the file. Nothing here is shared between the scan's tasks.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/parkingfile.h"
#include "foundation/geometry.h"

namespace twk {

// The layout breaks: an offset or a size points outside the file, its
// table or the enclosing record, records overlap, or a field is not a
// finite number.
class BglFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A checked reader of one stretch of a BGL file, the bytes [begin, end) of
// the file's image, read little-endian from a position that starts at
// begin. Each read names what it reads; one that would pass the end of the
// stretch throws BglFormatError, naming what, where and the end. A stream
// is a view: the image must outlive it.
class BglStream {
public:
    BglStream() = default;
    // The whole file.
    explicit BglStream(std::string_view file);
    // The bytes [begin, end) of the file, named for the messages ("subsection
    // data", ...); a stretch that does not lie inside the file refuses it.
    BglStream(std::string_view file, uint64_t begin, uint64_t end, const char* name);

    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }
    // The byte offset of the next read, from the start of the file.
    std::size_t offset() const { return at_; }
    bool atEnd() const { return at_ == end_; }

    uint16_t u16(const char* what);
    uint32_t u32(const char* what);
    int32_t i32(const char* what);
    float f32(const char* what);
    void skip(std::size_t bytes, const char* what);
    // Moves to the byte `fromBegin` bytes after the stretch's begin.
    void seek(std::size_t fromBegin, const char* what);
    // The next `bytes` bytes as a stretch of their own, which this one
    // steps over.
    BglStream take(std::size_t bytes, const char* name);

private:
    // Where the next n bytes start; past the end, the file is refused.
    const char* need(std::size_t bytes, const char* what);

    std::string_view file_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t at_ = 0;
    const char* name_ = "file";
};

// A record: its kind and its bytes from its header on, read from just
// after the header.
struct BglRecord {
    uint16_t kind = 0;
    BglStream bytes;
};
// The record at the stream's position, which the stream then steps over. A
// size that does not hold the header, or that reaches past the stream's
// end, refuses the file.
BglRecord lf_nextRecord(BglStream& parent, const char* name);

// The numbers of the layout.
namespace bgl {
inline constexpr uint32_t headerSize = 0x38;     // bytes; also where the section table starts
inline constexpr uint32_t sectionEntrySize = 20; // bytes
inline constexpr uint32_t airportSectionType = 3;
inline constexpr uint32_t wideSubsectionFlag = 0x10000; // 20-byte subsection entries
inline constexpr uint16_t airportRecord = 0x56;
inline constexpr uint16_t helipadRecord = 0x26;
inline constexpr uint16_t taxiwayParkingRecord = 0xE7;
inline constexpr std::size_t recordHeaderSize = 6;     // bytes: kind and size
inline constexpr std::size_t subsectionEntrySize = 16; // bytes
inline constexpr std::size_t airportFieldsSize = 68;   // bytes before the first sub-record
inline constexpr std::size_t parkingEntrySize = 56;    // bytes, then the airline codes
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

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> lf_readBglFile(const std::filesystem::path& bglFile);

// One airport record: its bytes and its decoded code.
struct AirportRecordRef {
    BglStream record;
    std::string code;
};
// Every airport record with a valid identifier in the data of the airport
// sections' subsections, in file order, each once. Each subsection's data
// are walked record by record; a record that another section or subsection
// lists as well is read once, and records that overlap one another refuse
// the file, as do subsection tables that overlap in part. The records found
// are also read once without effect, so that a file that breaks the layout
// anywhere that is read is refused before anything is made of it:
// BglFormatError then. An empty list for a file with another header size
// or shorter than 60 bytes.
std::vector<AirportRecordRef> lf_findAirportRecords(std::string_view file);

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
int32_t lf_readAirportAltitude(BglStream airport);

// Walks the sub-records of the airport record: its helipads, and its first
// taxiway parking sub-record, which ends the walk. True when the parking
// sub-record reported duplicate ids.
bool lf_readAirportSubrecords(BglStream airport, AirportFileData& data, AirportRecordState& state,
                              const std::filesystem::path& bglFile);

// The helipad sub-record: appends at most one stand to data.stands.
void lf_readHelipad(BglStream helipad, AirportFileData& data, AirportRecordState& state);

// The taxiway parking sub-record: appends its stands to data.stands, and
// sets `duplicates` when an id was found taken.
void lf_readTaxiwayParkings(BglStream parking, AirportFileData& data, std::set<std::string>& usedIds,
                            bool& duplicates, const std::filesystem::path& bglFile);

} // namespace twk
