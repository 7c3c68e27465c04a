/*
 * Turns the bytes of one BGL file into airport records and their helipads and parking places into
 * stands. lf_toParkingPositions drives it: it loads the file, follows section table, subsection
 * tables and data stretches down to the records, and hands the airports on once the whole search
 * has succeeded. The bytes are read through BglStream, whose checks end in lf_refuse, so a broken
 * offset or size leaves the search as BglFormatError. The records claimed so far are shared by the
 * walks of one file, while the used ids and helipad positions belong to one airport. Streams and
 * record references are views, so the loaded bytes must stay alive and unmoved until the last
 * airport is handled.
 */
#include "airports/bglreader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "airports/addonfiles.h"
#include "airports/scanlog.h"
#include "foundation/log.h"
#include "foundation/random.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr double twoPi = 6.283185307179586;

// Marked noreturn because callers use the checked value straight after the call, with no return of
// their own.
[[noreturn]] void lf_refuse(const std::string& what)
{
    throw BglFormatError(what);
}

// The packed words can decode far outside the globe: the largest raw longitude gives about 1740
// degrees and the largest raw latitude about -1350, so the ranges are tested before the position
// is used.
bool lf_isCorrectPosition(const LatLon& position)
{
    return position.lat >= -90.0 && position.lat <= 90.0 && position.lon >= -180.0 && position.lon <= 180.0
           && gf_isValidPosition(position);
}

// The subsection tables of the airport sections with 16-byte entries: where
// each starts and how many entries it has.
struct SubsectionTable {
    // Both are 64 bits wide although the file stores 32, so that offset plus count times 16 cannot
    // wrap in the overlap test.
    uint64_t offset = 0;
    uint64_t count = 0;
};

// Collects the matching sections first and then sorts them by offset, which makes repeated and
// overlapping tables neighbours that one pass can settle.
std::vector<SubsectionTable> lf_airportSubsectionTables(std::string_view file)
{
    BglStream header(file);
    header.seek(20, "section count");
    const uint32_t sections = header.u32("section count");
    header.seek(bgl::headerSize, "section table");
    std::vector<SubsectionTable> tables;
    // The count comes unchecked from the file. A count that is too large ends at the first read
    // past the end of the file, so the loop is bounded by the file's size.
    for (uint32_t i = 0; i < sections; ++i) {
        const uint32_t type = header.u32("section type");
        const uint32_t flags = header.u32("section flags");
        const uint32_t count = header.u32("subsection count");
        const uint32_t offset = header.u32("subsection table offset");
        // This fifth word completes the 20-byte section entry; without the skip the next type
        // would be read from the wrong place.
        header.skip(4, "section size");
        // The subsection entries are ((flags AND 0x10000) OR 0x40000) >> 14
        // bytes long; only the 16-byte kind is read.
        if (type == bgl::airportSectionType && (flags & bgl::wideSubsectionFlag) == 0 && count > 0)
            tables.push_back({offset, count});
    }
    // Sections that share a table read it once; tables that overlap in
    // part are no layout a file is written in.
    std::sort(tables.begin(), tables.end(), [](const SubsectionTable& a, const SubsectionTable& b) {
        // With equal offsets the longer table comes first. Tables of 2 and 5 entries at byte 100
        // sort as 5, 2, and the pass below drops the 2, whose entries the longer one contains.
        return a.offset != b.offset ? a.offset < b.offset : a.count > b.count;
    });
    std::vector<SubsectionTable> distinct;
    for (const SubsectionTable& table : tables) {
        if (!distinct.empty()) {
            const SubsectionTable& before = distinct.back();
            if (before.offset == table.offset)
                continue;
            // Tables that merely touch are accepted: 4 entries at byte 256 end at 320, so a next
            // table at 320 passes and one at 304 is refused. Comparing with the last kept table is
            // enough, because those kept are sorted and disjoint.
            if (before.offset + before.count * bgl::subsectionEntrySize > table.offset)
                lf_refuse(fmt::format("the subsection tables at byte {} and at byte {} overlap", before.offset,
                                      table.offset));
        }
        distinct.push_back(table);
    }
    return distinct;
}

// Where the records of every subsection of the tables lie, each stretch
// once: the longest-reaching first, see lf_walkSubsectionData.
std::vector<std::pair<std::size_t, std::size_t>> lf_subsectionData(std::string_view file,
                                                                   const std::vector<SubsectionTable>& tables)
{
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    for (const SubsectionTable& table : tables) {
        // The stretch runs to the end of the file and not to the end of the table; the loop's
        // count sets the table's length, and a count that is too large is refused by the reads.
        BglStream entries(file, table.offset, file.size(), "subsection table");
        for (uint64_t k = 0; k < table.count; ++k) {
            entries.skip(8, "subsection entry");
            const uint32_t offset = entries.u32("subsection data offset");
            const uint32_t size = entries.u32("subsection data size");
            // The sum is made in 64 bits so that a large offset and size cannot wrap back into the
            // file. The stretch is checked here even when it is empty; an empty one is then left
            // out.
            const BglStream data(file, offset, uint64_t{offset} + size, "subsection data");
            if (!data.atEnd())
                stretches.emplace_back(data.begin(), data.end());
        }
    }
    std::sort(stretches.begin(), stretches.end(), [](const auto& a, const auto& b) {
        // Say [100, 400) and [300, 500) share a record at 300. The second is walked first, and the
        // walk from 100 stops on reaching 300. Equal pairs end up side by side, as the unique call
        // below needs.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    stretches.erase(std::unique(stretches.begin(), stretches.end()), stretches.end());
    return stretches;
}

// Reads the record once for nothing but its layout: what it would log goes
// into a buffer that is dropped.
void lf_checkAirportRecord(const BglStream& airport)
{
    const ScanLogTaskBuffer dropped;
    // Both are thrown away after this read, so the real one starts with no used ids, no helipads
    // and the counter at 1. The empty path below matters to nothing but the dropped log texts.
    AirportFileData data;
    AirportRecordState state;
    (void)lf_readAirportAltitude(airport);
    (void)lf_readAirportSubrecords(airport, data, state, fs::path());
}

// The records read so far, each one's first byte to its end: no two may
// overlap.
using ClaimedRecords = std::map<std::size_t, std::size_t>;

// Walks the records of one subsection's data, adding the airports with a
// valid identifier. The stretches are walked from the one that reaches
// furthest on, so a walk that comes to a record already read stops there:
// the walk that read it went on at least as far as this one would.
void lf_walkSubsectionData(BglStream data, ClaimedRecords& claimed, std::vector<AirportRecordRef>& airports)
{
    while (!data.atEnd()) {
        const std::size_t at = data.offset();
        // Finds the nearest claimed record that starts after this byte. As claimed records never
        // overlap, its predecessor is the one record that could cover the byte, and it is the
        // first that a new record could run into.
        const auto after = claimed.upper_bound(at);
        if (after != claimed.begin()) {
            const auto before = std::prev(after);
            if (before->first == at)
                return;
            if (before->second > at)
                lf_refuse(fmt::format("the record at byte {} starts inside the record at byte {}", at, before->first));
        }
        BglRecord record = lf_nextRecord(data, "record");
        if (after != claimed.end() && after->first < record.bytes.end())
            lf_refuse(fmt::format("the record at byte {} reaches into the record at byte {}", at, after->first));
        // Claimed before the kind is looked at, so records other than airports take part in the
        // overlap test and stop later walks too. The hint fits because the new key belongs
        // directly before `after`.
        claimed.emplace_hint(after, at, record.bytes.end());
        if (record.kind != bgl::airportRecord)
            continue;
        BglStream fields = record.bytes;
        // Seeks count from the record's first byte, header included, whatever has been read
        // before. The copy keeps the position of record.bytes untouched.
        fields.seek(40, "airport ident");
        auto [code, valid] = lf_decodeIdentifierOrRegionCode(fields.u32("airport ident"));
        if (!valid)
            continue;
        // Throws for a broken layout while the list is still being built, so the caller gets no
        // list at all rather than the airports before the bad one.
        lf_checkAirportRecord(record.bytes);
        airports.push_back({record.bytes, std::move(code)});
    }
}

} // namespace

BglStream::BglStream(std::string_view file) : file_(file), end_(file.size()) { }

// The name is kept as a pointer for later messages, so it must outlive the stream and those taken
// from it; string literals do.
BglStream::BglStream(std::string_view file, uint64_t begin, uint64_t end, const char* name)
    : file_(file), name_(name)
{
    if (begin > file.size())
        lf_refuse(fmt::format("the file has {} bytes: the {} at byte {} lies beyond the end of the file", file.size(),
                              name, begin));
    if (end < begin || end > file.size())
        lf_refuse(fmt::format("the file has {} bytes: the {} at byte {} of {} bytes reaches past the end of the file",
                              file.size(), name, begin, end - begin));
    // The checks above bound both values by the file's size, so the narrowing to size_t loses
    // nothing.
    begin_ = static_cast<std::size_t>(begin);
    end_ = static_cast<std::size_t>(end);
    at_ = begin_;
}

// The one place where the typed reads and skip are checked. It keeps at_ at or before end_, and
// throws before moving, so a refused read leaves the position as it was.
const char* BglStream::need(std::size_t bytes, const char* what)
{
    // Compares with the bytes left instead of adding to at_, since a huge count could make the sum
    // wrap and pass.
    if (bytes > end_ - at_)
        lf_refuse(fmt::format("reading the {} at byte {} passes the end of the {} at byte {}", what, at_, name_, end_));
    const char* first = file_.data() + at_;
    at_ += bytes;
    return first;
}

// Puts the value together byte by byte, so it works at odd offsets and whatever the machine's byte
// order: the bytes 56 00 give 0x0056.
uint16_t BglStream::u16(const char* what)
{
    const auto* b = reinterpret_cast<const unsigned char*>(need(2, what));
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t BglStream::u32(const char* what)
{
    const auto* b = reinterpret_cast<const unsigned char*>(need(4, what));
    // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

int32_t BglStream::i32(const char* what)
{
    return static_cast<int32_t>(u32(what));
}

// Takes over the bit pattern as it is, so the result may be infinite or not a number. Callers test
// with std::isfinite before they calculate with it.
float BglStream::f32(const char* what)
{
    return std::bit_cast<float>(u32(what));
}

void BglStream::skip(std::size_t bytes, const char* what)
{
    (void)need(bytes, what);
}

void BglStream::seek(std::size_t fromBegin, const char* what)
{
    // Going back to the begin first lets a seek move backwards and measures the distance against
    // the whole stretch. A distance equal to its length is allowed and leaves the stream at its
    // end.
    at_ = begin_;
    skip(fromBegin, what);
}

// The new stretch lies inside this one, so a record's reads cannot leave the record that encloses
// it. Its offsets still count from the start of the file, which keeps messages and comparisons in
// one scale.
BglStream BglStream::take(std::size_t bytes, const char* name)
{
    const std::size_t at = at_;
    if (bytes > end_ - at_)
        lf_refuse(fmt::format("the {} at byte {} of {} bytes reaches past the end of the {} at byte {}", name, at,
                              bytes, name_, end_));
    at_ += bytes;
    return BglStream(file_, at, at + bytes, name);
}

// Reads kind and size, then goes back and takes the whole record, because the size counts the
// header as well. A record of size 6 is thus valid and has no content.
BglRecord lf_nextRecord(BglStream& parent, const char* name)
{
    const std::size_t at = parent.offset();
    BglRecord record;
    record.kind = parent.u16(name);
    const int32_t size = parent.i32(name);
    // Compared as signed numbers so that a negative size is refused too. The minimum of 6 also
    // guarantees that each step moves on, which lets the loops over records end.
    if (size < static_cast<int32_t>(bgl::recordHeaderSize))
        lf_refuse(fmt::format("the {} 0x{:X} at byte {} has the size {}", name, record.kind, at, size));
    // The offset is absolute while seek counts from the stretch's begin, hence the subtraction.
    parent.seek(at - parent.begin(), name);
    record.bytes = parent.take(static_cast<std::size_t>(size), name);
    record.bytes.skip(bgl::recordHeaderSize, name);
    return record;
}

// A full turn is 805306368 units, counted from -180 degrees: raw 0 gives -180 and raw 402653184
// gives 0.
double lf_bglLongitude(uint32_t raw)
{
    return static_cast<double>(raw) * 360.0 / 805306368.0 - 180.0;
}

// Counts downwards from the north pole: raw 0 gives 90 degrees and raw 268435456 gives 0.
double lf_bglLatitude(uint32_t raw)
{
    return 90.0 - static_cast<double>(raw) * 180.0 / 536870912.0;
}

bool lf_hasAirportSection(const fs::path& bglFile)
{
    std::ifstream in(bglFile, std::ios::binary);
    if (!in)
        return false;
    std::string header(bgl::headerSize, '\0');
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size())))
        return false; // not even a header
    std::error_code error;
    const uintmax_t fileSize = fs::file_size(bglFile, error);
    if (error)
        return false;
    BglStream fields(header);
    fields.seek(20, "section count");
    const uint64_t sections = fields.u32("section count");
    // A file that ends with its section table has no room for data. With 2 sections that is 2 * 20
    // + 56 = 96 bytes, so 97 is the least that passes. The count is held in 64 bits so the product
    // cannot wrap.
    if (sections == 0 || fileSize <= sections * bgl::sectionEntrySize + bgl::headerSize)
        return false;
    // The table in pieces: the count may be large, the file is larger still.
    constexpr uint64_t batchEntries = 64;
    std::string entries(batchEntries * bgl::sectionEntrySize, '\0');
    for (uint64_t done = 0; done < sections;) {
        const auto batch = static_cast<std::size_t>(std::min(sections - done, batchEntries));
        // A view of the buffer that the read below fills, cut to this batch: 100 sections are read
        // as 64 and then 36, and leftovers of the first batch are not looked at.
        const std::string_view read(entries.data(), batch * bgl::sectionEntrySize);
        if (!in.read(entries.data(), static_cast<std::streamsize>(read.size())))
            return false;
        BglStream table(read);
        for (std::size_t i = 0; i < batch; ++i) {
            if (table.u32("section type") == bgl::airportSectionType)
                return true;
            table.skip(bgl::sectionEntrySize - 4, "section entry");
        }
        done += batch;
    }
    return false;
}

std::optional<std::string> lf_readBglFile(const fs::path& bglFile)
{
    // The size from the file system: a folder or a file that cannot be
    // opened gives an error here, not a length.
    std::error_code error;
    const uintmax_t size = fs::file_size(bglFile, error);
    if (error)
        return std::nullopt;
    std::ifstream in(bglFile, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // An empty file gives an empty string, not nullopt, and lf_findAirportRecords then finds
    // nothing in it.
    if (!bytes.empty() && !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt; // shorter than it was a moment ago
    return bytes;
}

std::vector<AirportRecordRef> lf_findAirportRecords(std::string_view file)
{
    std::vector<AirportRecordRef> airports;
    if (file.size() < 60)
        return airports;
    BglStream header(file);
    header.seek(4, "header size");
    if (header.u32("header size") != bgl::headerSize)
        return airports;
    // One map for all stretches of the file; with one per stretch, records listed twice would be
    // handled twice and overlaps between stretches would go unnoticed.
    ClaimedRecords claimed;
    for (const auto& [begin, end] : lf_subsectionData(file, lf_airportSubsectionTables(file)))
        lf_walkSubsectionData(BglStream(file, begin, end, "subsection data"), claimed, airports);
    // The stretches were walked by their ends, furthest first, so the airports come out of file
    // order until they are sorted here.
    std::sort(airports.begin(), airports.end(), [](const AirportRecordRef& a, const AirportRecordRef& b) {
        return a.record.begin() < b.record.begin();
    });
    return airports;
}

void lf_toParkingPositions(const fs::path& bglFile)
{
    // Declared outside the try, so it is destroyed after the handler has run: the slot is still
    // held while the scan-log line is written.
    const TaskSlotRelease release;
    try {
        // Owns the bytes that every record in the loop below points into.
        const std::optional<std::string> file = lf_readBglFile(bglFile);
        if (!file)
            return;
        for (const AirportRecordRef& airport : lf_findAirportRecords(*file))
            lf_readAirportRecord(airport.record, airport.code, bglFile);
    } catch (const std::exception&) {
        gf_scanLog(fmt::format("{}!? Exception in lf_toParkingPositions: {}", warningMarker, bglFile.string()));
        throw;
    }
}

// Drops the low 5 bits and reads the rest in base 38. The word 28806368 gives 900199, whose digits
// from the lowest up are 17, 15, 15, 16; read backwards they make "EDDF", which is valid.
std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(uint32_t word)
{
    uint32_t value = word >> 5;
    // Base-38 digits, least significant first; none at all for a value of 37 or less.
    std::array<uint8_t, 8> digits{};
    std::size_t count = 0;
    // A value of 37 or less leaves the text empty and the code invalid. The 27 bits that remain
    // after the shift give at most six digits, so the array of eight cannot overflow.
    if (value > 37) {
        while (value > 37) {
            digits[count++] = static_cast<uint8_t>(value % 38);
            value /= 38;
        }
        digits[count++] = static_cast<uint8_t>(value);
    }
    std::string code;
    code.reserve(count);
    bool valid = count == 4;
    for (std::size_t i = count; i-- > 0;) {
        const uint8_t digit = digits[i];
        if (digit == 0) {
            // A zero digit still adds a character, so the text keeps its length, but no code that
            // contains one is valid.
            code.push_back(' ');
            valid = false;
        } else if (digit >= 2 && digit <= 11) {
            // Digit 2 becomes '0' (48) and 11 becomes '9'; in the branch below, 12 becomes 'A'
            // (65) and 37 becomes 'Z'.
            code.push_back(static_cast<char>(digit + 46));
        } else {
            code.push_back(static_cast<char>(digit + 53));
        }
    }
    return {std::move(code), valid};
}

std::string lf_parkingNamePrefix(uint8_t nameCode)
{
    static constexpr std::array<const char*, 12> prefixes
        = {"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
    if (nameCode < prefixes.size())
        return prefixes[nameCode];
    // A letter from 12 on; the name code has six bits, so nothing above 63 is a name.
    if (nameCode <= 63)
        return std::string(1, static_cast<char>(nameCode + 53));
    return {};
}

// The field holds millimetres: 100000 is 328.08 feet and gives 328. The range is tested after
// rounding and includes both limits. A 0 may mean sea level or a value out of range, and the
// caller cannot tell which.
int32_t lf_readAirportAltitude(BglStream airport)
{
    airport.seek(20, "airport altitude");
    const int32_t millimetres = airport.i32("airport altitude");
    const double feet = std::round(static_cast<double>(millimetres) * 3.2808399 / 1000.0);
    if (feet < -20.0 || feet > 10000.0)
        return 0;
    return static_cast<int32_t>(feet);
}

bool lf_readAirportSubrecords(BglStream airport, AirportFileData& data, AirportRecordState& state,
                              const fs::path& bglFile)
{
    airport.seek(bgl::airportFieldsSize, "airport fields");
    while (!airport.atEnd()) {
        // Kinds other than the two below are stepped over by their size. Helipads count if they
        // stand before the first parking sub-record, as the walk returns there.
        const BglRecord sub = lf_nextRecord(airport, "sub-record");
        if (sub.kind == bgl::helipadRecord) {
            lf_readHelipad(sub.bytes, data, state);
        } else if (sub.kind == bgl::taxiwayParkingRecord) {
            // Only the first parking sub-record of an airport is read.
            bool duplicates = false;
            lf_readTaxiwayParkings(sub.bytes, data, state.usedIds, duplicates, bglFile);
            return duplicates;
        }
    }
    return false;
}

void lf_readHelipad(BglStream helipad, AirportFileData& data, AirportRecordState& state)
{
    helipad.seek(12, "helipad longitude");
    const uint32_t longitude = helipad.u32("helipad longitude");
    const uint32_t latitude = helipad.u32("helipad latitude");
    helipad.skip(8, "helipad altitude and length");
    const float size = helipad.f32("helipad width");
    const LatLon position{lf_bglLatitude(latitude), lf_bglLongitude(longitude)};
    // A size that is not finite refuses the whole file, whereas a bad or repeated position below
    // costs just this helipad.
    if (!std::isfinite(size))
        lf_refuse(fmt::format("the helipad at byte {} has the size {}", helipad.begin(), size));
    if (!lf_isCorrectPosition(position)) {
        gf_scanLog("lat/lon helipad incorrect (skipped): " + gf_latLonText(position));
        return;
    }
    if (std::find(state.helipadPositions.begin(), state.helipadPositions.end(), position)
        != state.helipadPositions.end()) {
        gf_scanLog("double helipad " + data.airport_name + " (skipped) " + gf_latLonText(position));
        return;
    }
    state.helipadPositions.push_back(position);
    // The width is halved into a radius, so 20 becomes 10.0. A helipad gets heading 0.0 and has
    // the last flag set, which parking stands leave false.
    data.stands.emplace_back(fmt::format("helipad{}", state.helipadCounter), std::vector<StandOption>{}, position.lat,
                             position.lon, 0.0, static_cast<double>(size) / 2.0, false, false, true);
    // Counted up for accepted helipads alone, so the ids run helipad1, helipad2 without gaps.
    ++state.helipadCounter;
}

void lf_readTaxiwayParkings(BglStream parking, AirportFileData& data, std::set<std::string>& usedIds,
                            bool& duplicates, const fs::path& bglFile)
{
    static constexpr std::array<const char*, 6> letters = {"a", "b", "c", "d", "e", "f"};
    parking.seek(6, "parking count");
    const uint16_t count = parking.u16("parking count");
    for (uint32_t n = 0; n < count; ++n) {
        const std::size_t at = parking.offset();
        BglStream entry = parking.take(bgl::parkingEntrySize, "parking entry");
        const uint32_t bits = entry.u32("parking bits");
        const float radius = entry.f32("parking radius");
        const float heading = entry.f32("parking heading");
        entry.skip(16, "parking tee offsets");
        const uint32_t longitude = entry.u32("parking longitude");
        const uint32_t latitude = entry.u32("parking latitude");
        // The top byte of the bits counts the 4-byte airline codes behind the entry: 3 codes make
        // it 56 + 12 = 68 bytes long. This must come before any `continue`, or the next entry
        // would be read from the wrong byte.
        parking.skip(4 * static_cast<std::size_t>(bits >> 24), "parking airline codes");
        if (!std::isfinite(radius) || !std::isfinite(heading))
            lf_refuse(fmt::format("parking entry {} at byte {} has the radius {} and the heading {}", n, at, radius,
                                  heading));
        // The limits themselves are skipped too: exactly 1 or 200 metres makes no stand.
        if (radius <= 1.0f || radius >= 200.0f) {
            gf_scanLog(fmt::format("skipped position with radius {:.1F} meters, in {}", static_cast<double>(radius),
                                   bglFile.string()));
            continue;
        }
        // Bits 6 and 7 (the pushback) are no part of the name.
        const auto nameCode = static_cast<uint8_t>(bits & 0x3fu);
        // With the bits 0x0200C20A the name code is 10 ("g"), the type 2 and the number 12, so the
        // id is "g12", and two airline codes follow the entry.
        const uint32_t type = (bits >> 8) & 0xfu;
        const uint32_t number = (bits >> 12) & 0xfffu;
        std::string id = fmt::format("{}{}", lf_parkingNamePrefix(nameCode), number);
        // Entries dropped here or for their position leave before the id is claimed, so they cause
        // no suffix on a later stand.
        if (type == 0 || type == 12 || type == 13)
            continue; // no place for an aircraft (none, fuel, vehicles)
        const LatLon position{lf_bglLatitude(latitude), lf_bglLongitude(longitude)};
        if (!lf_isCorrectPosition(position)) {
            gf_scanLog(fmt::format("lat/lon: {}, incorrect (skipped) ", gf_latLonText(position)));
            continue;
        }
        bool suffixed = false;
        if (usedIds.contains(id)) {
            // Set even if the stand is then dropped for want of a free letter. Repeats of "g12"
            // become "g12a" to "g12f"; an eighth stand of that id is left out.
            duplicates = true;
            const auto free = std::find_if(letters.begin(), letters.end(),
                                           [&](const char* letter) { return !usedIds.contains(id + letter); });
            if (free == letters.end()) {
                gf_scanLog(fmt::format("{}{}Warning more then 6 the same ids {}, in {}", warningMarker, warningMarker,
                                       id, bglFile.string()));
                continue;
            }
            id += *free;
            suffixed = true;
        }
        // Must come before the id is moved into the stand below.
        usedIds.insert(id);
        // A heading of exactly 0 is stored as a full turn, the same direction but not the value
        // 0.0 that helipads carry.
        const double headingRadians = heading == 0.0f ? twoPi : static_cast<double>(heading) * degToRad;
        // Type 5 lies within 1 to 7, so a cargo stand is a ramp as well.
        const bool ramp = (type >= 1 && type <= 7) || type == 14;
        const bool cargo = type == 5;
        Stand& stand = data.stands.emplace_back(std::move(id), std::vector<StandOption>{}, position.lat, position.lon,
                                                headingRadians, static_cast<double>(radius), cargo, ramp, false);
        stand.suffixed = suffixed;
    }
}

} // namespace twk
