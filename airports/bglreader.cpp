#include "airports/bglreader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <fstream>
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

[[noreturn]] void lf_refuse(const std::string& what)
{
    throw BglFormatError(what);
}

uint32_t lf_fromLittleEndian(uint32_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        return (word >> 24) | ((word >> 8) & 0xff00u) | ((word << 8) & 0xff0000u) | (word << 24);
    else
        return word;
}

// Word `at` of a stretch of the file that ends before word `end`; reading
// past the stretch or the file refuses the file.
uint32_t lf_wordAt(const std::vector<uint32_t>& words, std::size_t at, std::size_t end, const char* what)
{
    if (at >= end || at >= words.size())
        lf_refuse(
            fmt::format("{} at byte {} lies beyond its end at byte {}", what, at * 4, std::min(end, words.size()) * 4));
    return words[at];
}

float lf_floatAt(const std::vector<uint32_t>& words, std::size_t at, std::size_t end, const char* what)
{
    return std::bit_cast<float>(lf_wordAt(words, at, end, what));
}

struct RecordHeader {
    uint16_t kind = 0;
    std::size_t lengthInWords = 0;
};

// The header of the record at word `at` inside a parent that ends before
// word `end`: a record smaller than two words, or one that reaches past its
// parent, refuses the file. The walk's step is the size divided by 4.
RecordHeader lf_recordAt(const std::vector<uint32_t>& words, std::size_t at, std::size_t end, const char* what)
{
    const uint32_t first = lf_wordAt(words, at, end, what);
    const uint32_t second = lf_wordAt(words, at + 1, end, what);
    RecordHeader header;
    header.kind = static_cast<uint16_t>(first & 0xffffu);
    const auto size = static_cast<int32_t>((first >> 16) | (second << 16));
    if (size < 8)
        lf_refuse(fmt::format("{} 0x{:X} at byte {} has the size {}", what, header.kind, at * 4, size));
    header.lengthInWords = static_cast<std::size_t>(size / 4);
    if (header.lengthInWords > end - at)
        lf_refuse(fmt::format("{} 0x{:X} at byte {} of {} bytes reaches past its parent's end at byte {}", what,
                              header.kind, at * 4, size, end * 4));
    return header;
}

bool lf_isCorrectPosition(const LatLon& position)
{
    return position.lat >= -90.0 && position.lat <= 90.0 && position.lon >= -180.0 && position.lon <= 180.0
           && gf_isValidPosition(position);
}

// The stretch of words that an airport section's records lie in: from the
// data of its first subsection to the end of the last one's data. Empty for
// a section without subsections.
std::pair<std::size_t, std::size_t> lf_sectionExtent(const std::vector<uint32_t>& words, std::size_t entry)
{
    const uint32_t subsections = words[entry + 2];
    const std::size_t table = words[entry + 3] / 4;
    const uint64_t fileBytes = static_cast<uint64_t>(words.size()) * 4;
    std::size_t start = 0;
    std::size_t end = 0;
    for (uint32_t k = 0; k < subsections; ++k) {
        const std::size_t at = table + 4 * static_cast<std::size_t>(k);
        if (at + 4 > words.size())
            lf_refuse(fmt::format("subsection entry {} of the section at byte {} lies beyond the end of the file", k,
                                  entry * 4));
        const uint64_t offset = words[at + 2];
        const uint64_t size = words[at + 3];
        if (offset + size > fileBytes)
            lf_refuse(fmt::format("the data of subsection {} of the section at byte {} ({} bytes at byte {}) lie "
                                  "beyond the end of the file",
                                  k, entry * 4, size, offset));
        const auto dataEnd = static_cast<std::size_t>((offset + size) / 4);
        if (k == 0) {
            start = static_cast<std::size_t>(offset / 4);
            end = dataEnd;
        } else {
            end = std::max(end, dataEnd);
        }
    }
    return {start, std::max(start, end)};
}

// Reads the record once for nothing but its layout: what it would log goes
// into a buffer that is dropped.
void lf_checkAirportRecord(const std::vector<uint32_t>& words, std::size_t index, std::size_t lengthInWords)
{
    const ScanLogTaskBuffer dropped;
    AirportFileData data;
    AirportRecordState state;
    (void)lf_readAirportAltitude(words, index);
    (void)lf_readAirportSubrecords(words, index, lengthInWords, data, state, fs::path());
}

} // namespace

double lf_bglLongitude(uint32_t raw)
{
    return static_cast<double>(raw) * 360.0 / 805306368.0 - 180.0;
}

double lf_bglLatitude(uint32_t raw)
{
    return 90.0 - static_cast<double>(raw) * 180.0 / 536870912.0;
}

bool lf_hasAirportSection(const fs::path& bglFile)
{
    std::ifstream in(bglFile, std::ios::binary);
    if (!in)
        return false;
    std::array<uint32_t, 14> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), sizeof header))
        return false; // not even a header
    std::error_code error;
    const uintmax_t fileSize = fs::file_size(bglFile, error);
    if (error)
        return false;
    const uint64_t sections = lf_fromLittleEndian(header[5]);
    if (sections == 0 || fileSize <= sections * bgl::sectionEntrySize + bgl::headerSize)
        return false;
    // The table in pieces: the count may be large, the file is larger still.
    std::array<uint32_t, 5 * 64> entries{};
    for (uint64_t done = 0; done < sections;) {
        const auto batch = static_cast<std::size_t>(std::min<uint64_t>(sections - done, 64));
        if (!in.read(reinterpret_cast<char*>(entries.data()), static_cast<std::streamsize>(batch * 20)))
            return false;
        for (std::size_t i = 0; i < batch; ++i)
            if (lf_fromLittleEndian(entries[5 * i]) == bgl::airportSectionType)
                return true;
        done += batch;
    }
    return false;
}

std::optional<std::vector<uint32_t>> lf_readBglWords(const fs::path& bglFile)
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
    std::vector<uint32_t> words(static_cast<std::size_t>(size / 4));
    if (!words.empty()
        && !in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * 4)))
        return std::nullopt; // shorter than it was a moment ago
    if constexpr (std::endian::native == std::endian::big)
        for (uint32_t& word : words)
            word = lf_fromLittleEndian(word);
    return words;
}

std::vector<AirportRecordRef> lf_findAirportRecords(const std::vector<uint32_t>& words)
{
    std::vector<AirportRecordRef> records;
    if (words.size() < 15 || words[1] != bgl::headerSize)
        return records;
    const uint32_t sections = words[5];
    for (uint32_t i = 0; i < sections; ++i) {
        const std::size_t entry = bgl::headerSize / 4 + 5 * static_cast<std::size_t>(i);
        if (entry + 5 > words.size())
            lf_refuse(fmt::format("section entry {} of {} lies beyond the end of the file", i, sections));
        // The subsection entries are ((flags AND 0x10000) OR 0x40000) >> 14
        // bytes long; only the 16-byte kind is read.
        if (words[entry] != bgl::airportSectionType || (words[entry + 1] & bgl::wideSubsectionFlag) != 0)
            continue;
        const auto [start, end] = lf_sectionExtent(words, entry);
        for (std::size_t at = start; at < end;) {
            const RecordHeader record = lf_recordAt(words, at, end, "record");
            if (record.kind == bgl::airportRecord) {
                if (record.lengthInWords < bgl::airportRecordHeaderWords)
                    lf_refuse(fmt::format("airport record at byte {} is shorter than its fields", at * 4));
                auto [code, valid] = lf_decodeIdentifierOrRegionCode(words[at + 10]);
                if (valid) {
                    lf_checkAirportRecord(words, at, record.lengthInWords);
                    records.push_back({at, record.lengthInWords, std::move(code)});
                }
            }
            at += record.lengthInWords;
        }
    }
    return records;
}

void lf_toParkingPositions(const fs::path& bglFile)
{
    const TaskSlotRelease release;
    try {
        const std::optional<std::vector<uint32_t>> words = lf_readBglWords(bglFile);
        if (!words)
            return;
        for (const AirportRecordRef& record : lf_findAirportRecords(*words))
            lf_readAirportRecord(record.index, *words, record.lengthInWords, record.code, bglFile);
    } catch (const std::exception&) {
        gf_scanLog(fmt::format("{}!? Exception in lf_toParkingPositions: {}", warningMarker, bglFile.string()));
        throw;
    }
}

std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(uint32_t word)
{
    uint32_t value = word >> 5;
    // Base-38 digits, least significant first; none at all for a value of 37 or less.
    std::array<uint8_t, 8> digits{};
    std::size_t count = 0;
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
            code.push_back(' ');
            valid = false;
        } else if (digit >= 2 && digit <= 11) {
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

int32_t lf_readAirportAltitude(const std::vector<uint32_t>& words, std::size_t index)
{
    const auto millimetres = static_cast<int32_t>(lf_wordAt(words, index + 5, words.size(), "airport altitude"));
    const double feet = std::round(static_cast<double>(millimetres) * 3.2808399 / 1000.0);
    if (feet < -20.0 || feet > 10000.0)
        return 0;
    return static_cast<int32_t>(feet);
}

bool lf_readAirportSubrecords(const std::vector<uint32_t>& words, std::size_t index, std::size_t lengthInWords,
                              AirportFileData& data, AirportRecordState& state, const fs::path& bglFile)
{
    const std::size_t end = std::min(index + lengthInWords, words.size());
    for (std::size_t at = index + bgl::airportRecordHeaderWords; at < end;) {
        const RecordHeader sub = lf_recordAt(words, at, end, "sub-record");
        if (sub.kind == bgl::helipadRecord) {
            lf_readHelipad(words, at, at + sub.lengthInWords, data, state);
        } else if (sub.kind == bgl::taxiwayParkingRecord) {
            // Only the first parking sub-record of an airport is read.
            bool duplicates = false;
            lf_readTaxiwayParkings(words, at, at + sub.lengthInWords, data, state.usedIds, duplicates, bglFile);
            return duplicates;
        }
        at += sub.lengthInWords;
    }
    return false;
}

void lf_readHelipad(const std::vector<uint32_t>& words, std::size_t index, std::size_t end, AirportFileData& data,
                    AirportRecordState& state)
{
    const float size = lf_floatAt(words, index + 7, end, "helipad size");
    const LatLon position{lf_bglLatitude(lf_wordAt(words, index + 4, end, "helipad latitude")),
                          lf_bglLongitude(lf_wordAt(words, index + 3, end, "helipad longitude"))};
    if (!std::isfinite(size))
        lf_refuse(fmt::format("helipad at byte {} has the size {}", index * 4, size));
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
    data.stands.emplace_back(fmt::format("helipad{}", state.helipadCounter), std::vector<StandOption>{}, position.lat,
                             position.lon, 0.0, static_cast<double>(size) / 2.0, false, false, true);
    ++state.helipadCounter;
}

void lf_readTaxiwayParkings(const std::vector<uint32_t>& words, std::size_t index, std::size_t end,
                            AirportFileData& data, std::set<std::string>& usedIds, bool& duplicates,
                            const fs::path& bglFile)
{
    static constexpr std::array<const char*, 6> letters = {"a", "b", "c", "d", "e", "f"};
    const uint32_t count = lf_wordAt(words, index + 1, end, "parking count") >> 16;
    std::size_t next = index + 2;
    for (uint32_t n = 0; n < count; ++n) {
        const std::size_t at = next;
        const uint32_t bits = lf_wordAt(words, at, end, "parking entry");
        const uint32_t airlineCodes = bits >> 24;
        next = at + bgl::parkingEntryWords + airlineCodes;
        if (next > end)
            lf_refuse(fmt::format("parking entry {} at byte {} reaches past its sub-record's end at byte {}", n, at * 4,
                                  end * 4));
        const float radius = lf_floatAt(words, at + 1, end, "parking radius");
        const float heading = lf_floatAt(words, at + 2, end, "parking heading");
        if (!std::isfinite(radius) || !std::isfinite(heading))
            lf_refuse(fmt::format("parking entry {} at byte {} has the radius {} and the heading {}", n, at * 4, radius,
                                  heading));
        if (radius <= 1.0f || radius >= 200.0f) {
            gf_scanLog(fmt::format("skipped position with radius {:.1F} meters, in {}", static_cast<double>(radius),
                                   bglFile.string()));
            continue;
        }
        const auto nameCode = static_cast<uint8_t>(bits & 0x3fu);
        const uint32_t type = (bits >> 8) & 0xfu;
        const uint32_t number = (bits >> 12) & 0xfffu;
        std::string id = fmt::format("{}{}", lf_parkingNamePrefix(nameCode), number);
        if (type == 0 || type == 12 || type == 13)
            continue; // no place for an aircraft (none, fuel, vehicles)
        const LatLon position{lf_bglLatitude(words[at + 8]), lf_bglLongitude(words[at + 7])};
        if (!lf_isCorrectPosition(position)) {
            gf_scanLog(fmt::format("lat/lon: {}, incorrect (skipped) ", gf_latLonText(position)));
            continue;
        }
        bool suffixed = false;
        if (usedIds.contains(id)) {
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
        usedIds.insert(id);
        const double headingRadians = heading == 0.0f ? twoPi : static_cast<double>(heading) * degToRad;
        const bool ramp = (type >= 1 && type <= 7) || type == 14;
        const bool cargo = type == 5;
        Stand& stand = data.stands.emplace_back(std::move(id), std::vector<StandOption>{}, position.lat, position.lon,
                                                headingRadians, static_cast<double>(radius), cargo, ramp, false);
        stand.suffixed = suffixed;
    }
}

} // namespace twk
