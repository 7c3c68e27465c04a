/*
 * Turns a JSON description into the bytes of a BGL file, together with a list that names the byte
 * range of each piece written. Text is parsed, handed to a fresh builder, and laid out front to
 * back: header, section table, subsection tables, then subsection data. Tables and record headers
 * go out as zeros first and are patched once the offsets and sizes behind them are known, so the
 * order of the writes fixes the layout. Many counts, sizes and offsets can be overridden in the
 * description; that changes the number stored, not where the bytes go. A description that cannot
 * be used ends in a DescriptionError that gives the place in the JSON.
 */
#include "bglwriter.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace twk::bglwriter {

namespace {

using nlohmann::json;

constexpr uint32_t headerMagic = 0x19920201;
constexpr uint32_t headerMagic2 = 0x08051803;
// The builder fills the header with zeros up to this size, so the section table starts at byte 56.
constexpr uint32_t headerBytes = 0x38;

// The position in the list is the value stored, so the order must stay: PARKING is 1, DOCK is 11.
// The lettered gates follow from 12 and are worked out in nameCodeOf().
const std::array<const char*, 12> nameCodes
    = {"NONE",      "PARKING",    "N_PARKING", "NE_PARKING", "E_PARKING", "SE_PARKING",
       "S_PARKING", "SW_PARKING", "W_PARKING", "NW_PARKING", "GATE",      "DOCK"};
// Here too the index is the stored value, GATE_SMALL being 8. The 16 names fill the 4 bits the
// type has in a parking entry.
const std::array<const char*, 16> parkingTypes
    = {"NONE",           "RAMP_GA",         "RAMP_GA_SMALL", "RAMP_GA_MEDIUM", "RAMP_GA_LARGE", "RAMP_CARGO",
       "RAMP_MIL_CARGO", "RAMP_MIL_COMBAT", "GATE_SMALL",    "GATE_MEDIUM",    "GATE_HEAVY",    "DOCK_GA",
       "FUEL",           "VEHICLES",        "RAMP_GA_EXTRA", "GATE_EXTRA"};

// Being noreturn lets callers such as number() end in a call to it without a return value after
// it.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw DescriptionError(where + ": " + what);
}

// Little-endian bytes appended to a buffer, and patched in place later.
class Bytes {
public:
    std::size_t size() const { return data_.size(); }
    // Keeps the low 8 bits only; u16 and u32 rely on this when they pass shifted values without
    // masking them. So u32(0x19920201) appends 01 02 92 19.
    void u8(uint32_t v) { data_.push_back(static_cast<char>(v & 0xffu)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void zeros(std::size_t n) { data_.append(n, '\0'); }
    void raw(const std::string& bytes) { data_ += bytes; }
    // Aligns the end of the whole buffer, not the length of the current record. A record that
    // starts on a multiple of 4 and is 9 bytes long gets 3 zero bytes.
    void padTo4()
    {
        while (data_.size() % 4 != 0)
            u8(0);
    }
    // Overwrites bytes that are already there and does not grow the buffer, so the place must have
    // been reserved with zeros() or a dummy value before.
    void put32(std::size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data_[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xffu);
    }
    void put16(std::size_t at, uint32_t v)
    {
        data_[at] = static_cast<char>(v & 0xffu);
        data_[at + 1] = static_cast<char>((v >> 8) & 0xffu);
    }
    // Moves the bytes out, so it belongs at the very end, when no more offsets are read from
    // size().
    std::string take() { return std::move(data_); }

private:
    std::string data_;
};

// JSON has no way to write NaN or the infinities as numbers, so these three texts stand for them.
// Callers that round or pack the result have to deal with them.
double number(const json& value, const std::string& where)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    fail(where, "a number is wanted, not " + value.dump());
}

// The fallback is used only when the key is absent; a key that holds null or another wrong type is
// an error.
double numberOr(const json& object, const char* key, double fallback, const std::string& where)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : number(*it, where + "." + key);
}

uint64_t unsignedValue(const json& value, uint64_t limit, const std::string& where)
{
    // nlohmann keeps signed and unsigned integers as separate types. A signed one is accepted when
    // it is not negative, while a number with a fraction part such as 5.0 is a float and is
    // refused.
    if (!value.is_number_integer()
        || (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0))
        fail(where, "an unsigned integer is wanted, not " + value.dump());
    const auto v = value.get<uint64_t>();
    if (v > limit)
        fail(where, value.dump() + " is above " + std::to_string(limit));
    return v;
}

uint64_t unsignedOr(const json& object, const char* key, uint64_t fallback, uint64_t limit, const std::string& where)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : unsignedValue(*it, limit, where + "." + key);
}

// Takes the signed 32-bit range only. A field that should hold all one bits is therefore given as
// -1, not as 4294967295.
int64_t signedOr(const json& object, const char* key, int64_t fallback, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_number_integer())
        fail(where + "." + key, "an integer is wanted, not " + it->dump());
    const auto v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        fail(where + "." + key, "does not fit 32 bits");
    return v;
}

bool boolOr(const json& object, const char* key, bool fallback, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_boolean())
        fail(where + "." + key, "true or false is wanted, not " + it->dump());
    return it->get<bool>();
}

// A number, or one of the names (its index in the list).
template <std::size_t N>
uint64_t named(const json& value, const std::array<const char*, N>& names, uint64_t limit, const std::string& where)
{
    // The limit applies to numbers only; a name gives its index directly. A number may go beyond
    // the list as long as it is within the limit, so values without a name can be written too.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        for (std::size_t i = 0; i < N; ++i)
            if (text == names[i])
                return i;
        fail(where, "no such name: " + text);
    }
    return unsignedValue(value, limit, where);
}

// A raw nameCode wins over name, and with neither the code is 0. The 63 is the largest value of
// the 6 bits the code has in a parking entry.
uint64_t nameCodeOf(const json& spot, const std::string& where)
{
    if (const auto it = spot.find("nameCode"); it != spot.end())
        return unsignedValue(*it, 63, where + ".nameCode");
    const auto it = spot.find("name");
    if (it == spot.end())
        return 0;
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        // One capital letter after GATE_ continues the numbering after DOCK: GATE_A gives 12,
        // GATE_C 14 and GATE_Z 37. Plain GATE is too short to match and is found in the list as
        // 10.
        if (text.size() == 6 && text.starts_with("GATE_") && text[5] >= 'A' && text[5] <= 'Z')
            return 12 + static_cast<uint64_t>(text[5] - 'A');
    }
    return named(*it, nameCodes, 63, where + ".name");
}

// rawLatitude is stored as it is and skips the conversion, and it wins when both are given. With
// neither, the latitude is 0 degrees.
uint32_t latitudeOf(const json& object, const std::string& where)
{
    if (const auto it = object.find("rawLatitude"); it != object.end())
        return static_cast<uint32_t>(unsignedValue(*it, 0xffffffffu, where + ".rawLatitude"));
    const double lat = numberOr(object, "latitude", 0.0, where);
    // Written as a negated range so that NaN, which number() can return, fails the test as well. A
    // latitude above 90 would give a negative packed value.
    if (!(lat <= 90.0 && lat > -7000.0))
        fail(where + ".latitude", "cannot be packed; give rawLatitude");
    return packLatitude(lat);
}

uint32_t longitudeOf(const json& object, const std::string& where)
{
    if (const auto it = object.find("rawLongitude"); it != object.end())
        return static_cast<uint32_t>(unsignedValue(*it, 0xffffffffu, where + ".rawLongitude"));
    const double lon = numberOr(object, "longitude", 0.0, where);
    // As with the latitude, the negation also refuses NaN. A longitude below -180 would pack to a
    // negative value.
    if (!(lon >= -180.0 && lon < 5000.0))
        fail(where + ".longitude", "cannot be packed; give rawLongitude");
    return packLongitude(lon);
}

// Spaces may stand anywhere, even inside a pair, as they are dropped before the digits are paired:
// "0A ff" and "0Af f" both give the bytes 0A FF. An empty text gives no bytes.
std::string hexBytes(const std::string& text, const std::string& where)
{
    std::string bytes;
    std::string digits;
    for (const char c : text)
        if (c != ' ')
            digits.push_back(c);
    if (digits.size() % 2 != 0)
        fail(where, "an odd number of hex digits");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::size_t used = 0;
        int value = 0;
        try {
            value = std::stoi(digits.substr(i, 2), &used, 16);
        } catch (const std::exception&) {
            used = 0;
        }
        // stoi stops quietly at the first character it cannot use, so "1G" gives 1 with used at 1.
        // Only a pair that was read to its end is accepted.
        if (used != 2)
            fail(where, "not hex: " + digits.substr(i, 2));
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Serves for one run: the buffer and the list of pieces start empty and are moved into the image
// at the end. The private methods append at the end of the shared buffer, so the order of their
// calls is the order of the bytes.
class Builder {
public:
    Image run(const json& description)
    {
        if (!description.is_object())
            fail("description", "an object is wanted");
        const auto sectionsIt = description.find("sections");
        const json sections = sectionsIt == description.end() ? json::array() : *sectionsIt;
        if (!sections.is_array())
            fail("sections", "an array is wanted");

        // Header.
        out_.u32(headerMagic);
        // A different headerSize is only stored; the header still takes 56 bytes and the section
        // table still follows right after it.
        out_.u32(static_cast<uint32_t>(unsignedOr(description, "headerSize", headerBytes, 0xffffffffu, "description")));
        out_.u32(0); // file time, low and high
        out_.u32(0);
        out_.u32(headerMagic2);
        out_.u32(static_cast<uint32_t>(
            unsignedOr(description, "sectionCount", sections.size(), 0xffffffffu, "description")));
        // Six 32-bit words are written by now, 24 bytes, so this adds 32 zeros.
        out_.zeros(headerBytes - out_.size()); // the QMID bounds
        piece("header", 0, headerBytes);

        // Section table, filled in once the tables and the data are laid out.
        const std::size_t tableAt = out_.size();
        // Each section has an entry of 20 bytes: type, flags, subsection count, table offset and
        // table size.
        out_.zeros(20 * sections.size());
        piece("section table", tableAt, 20 * sections.size());

        struct Laid {
            std::size_t tableAt = 0;
            std::size_t entrySize = 16;
            std::size_t count = 0;
        };
        std::vector<Laid> laid(sections.size());
        // First pass: reserves the subsection tables and fills in the section entries. All tables
        // come before any data. With two sections of one 16-byte subsection entry each, the
        // section table is at 56, the subsection tables at 96 and 112, and the data starts at 128.
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const json& section = sections[i];
            const std::string where = "sections[" + std::to_string(i) + "]";
            if (!section.is_object())
                fail(where, "an object is wanted");
            const auto flags = static_cast<uint32_t>(unsignedOr(section, "flags", 0, 0xffffffffu, where));
            // This flag bit makes the subsection entries 20 bytes long. Only the first 16 are
            // filled in later, the last 4 stay zero.
            laid[i].entrySize = (flags & 0x10000u) != 0 ? 20 : 16;
            const json subsections = section.value("subsections", json::array());
            if (!subsections.is_array())
                fail(where + ".subsections", "an array is wanted");
            laid[i].count = subsections.size();
            if (const auto shared = section.find("sameSubsectionsAs"); shared != section.end()) {
                // Another section's table, written once for both.
                const uint64_t other = unsignedValue(*shared, i == 0 ? 0 : i - 1, where + ".sameSubsectionsAs");
                // For the first section there is no earlier one, and the limit of 0 above would
                // still let index 0 through, so i is tested here too.
                if (i == 0 || !subsections.empty())
                    fail(where + ".sameSubsectionsAs", "an earlier section's table, and no subsections of its own");
                // Copies the entry size as well as the offset and the count, so the table size
                // stays right even when this section's own flags say otherwise. The data pass
                // finds no subsections here and writes nothing twice.
                laid[i] = laid[other];
            } else {
                laid[i].tableAt = out_.size();
                out_.zeros(laid[i].entrySize * subsections.size());
                piece("subsection table", laid[i].tableAt, laid[i].entrySize * subsections.size());
            }
            const std::size_t entry = tableAt + 20 * i;
            out_.put32(entry, static_cast<uint32_t>(sectionType(section, where)));
            out_.put32(entry + 4, flags);
            out_.put32(entry + 8, static_cast<uint32_t>(
                                      unsignedOr(section, "subsectionCount", laid[i].count, 0xffffffffu, where)));
            out_.put32(entry + 12, static_cast<uint32_t>(unsignedOr(section, "subsectionTableOffset", laid[i].tableAt,
                                                                    0xffffffffu, where)));
            // The size comes from the real layout, so an overridden subsectionCount does not
            // change it.
            out_.put32(entry + 16, static_cast<uint32_t>(laid[i].entrySize * laid[i].count));
        }
        // Second pass: writes the data and patches each subsection's entry. The tables must all be
        // reserved by now, as the offsets in laid are used from here on.
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const json subsections = sections[i].value("subsections", json::array());
            for (const std::size_t k : dataOrder(sections[i], subsections.size(), i)) {
                const json& subsection = subsections[k];
                const std::string where = "sections[" + std::to_string(i) + "].subsections[" + std::to_string(k) + "]";
                if (!subsection.is_object())
                    fail(where, "an object is wanted");
                const json records = subsection.value("records", json::array());
                if (!records.is_array())
                    fail(where + ".records", "an array is wanted");
                // The gap is put before dataAt is taken, so its zeros belong neither to the
                // subsection's offset nor to its size.
                out_.zeros(unsignedOr(subsection, "gap", 0, 0xffff, where));
                const std::size_t dataAt = out_.size();
                for (std::size_t r = 0; r < records.size(); ++r)
                    record(records[r], where + ".records[" + std::to_string(r) + "]");
                piece("subsection data", dataAt, out_.size() - dataAt);
                // The entry is found by the index k in the table, not by the turn in which the
                // data are written. With dataOrder [1, 0] the second subsection's data come first
                // but its entry stays second.
                const std::size_t entry = laid[i].tableAt + laid[i].entrySize * k;
                out_.put32(entry, static_cast<uint32_t>(unsignedOr(subsection, "id", 0, 0xffffffffu, where)));
                // Counts the records at the top level only; those nested in an airport are not
                // included.
                out_.put32(entry + 4, static_cast<uint32_t>(records.size()));
                out_.put32(entry + 8,
                           static_cast<uint32_t>(unsignedOr(subsection, "dataOffset", dataAt, 0xffffffffu, where)));
                out_.put32(entry + 12, static_cast<uint32_t>(unsignedOr(subsection, "dataSize", out_.size() - dataAt,
                                                                        0xffffffffu, where)));
            }
        }
        Image image;
        image.bytes = out_.take();
        image.pieces = std::move(pieces_);
        return image;
    }

private:
    // Pieces may overlap, as a container and its contents are both listed. A record is added when
    // it is finished, so the records and entries inside it come before it in the list.
    void piece(std::string what, std::size_t offset, std::size_t size)
    {
        pieces_.push_back({std::move(what), offset, size});
    }

    // The order the section's subsections' data are written in: "dataOrder",
    // a permutation of their indices, or the table's order.
    static std::vector<std::size_t> dataOrder(const json& section, std::size_t count, std::size_t i)
    {
        const std::string where = "sections[" + std::to_string(i) + "].dataOrder";
        std::vector<std::size_t> order;
        const auto it = section.find("dataOrder");
        if (it == section.end()) {
            for (std::size_t k = 0; k < count; ++k)
                order.push_back(k);
            return order;
        }
        // The length, the range and the check for repeats together prove a permutation: count
        // different indices below count must be all of them. Without this a subsection could be
        // left with an entry of zeros.
        if (!it->is_array() || it->size() != count)
            fail(where, "an array of every subsection's index is wanted");
        std::vector<bool> seen(count);
        for (const json& index : *it) {
            const auto k = static_cast<std::size_t>(unsignedValue(index, count == 0 ? 0 : count - 1, where));
            if (seen[k])
                fail(where, "index " + std::to_string(k) + " twice");
            seen[k] = true;
            order.push_back(k);
        }
        return order;
    }

    static uint64_t sectionType(const json& section, const std::string& where)
    {
        const auto it = section.find("type");
        if (it == section.end())
            fail(where, "no type");
        // Only this one name is known. Another text goes on to unsignedValue() and is refused
        // there.
        if (it->is_string() && it->get<std::string>() == "airport")
            return 3;
        return unsignedValue(*it, 0xffffffffu, where + ".type");
    }

    // The header of a record at the current end; its size is patched in by
    // finish() once the body is written.
    std::size_t start(const json& record, uint32_t kind, const std::string& where)
    {
        const std::size_t at = out_.size();
        out_.u16(static_cast<uint32_t>(unsignedOr(record, "id", kind, 0xffff, where)));
        out_.u32(0);
        return at;
    }

    void finish(const json& record, std::size_t at, std::string what, const std::string& where)
    {
        // The size counts the 6 header bytes and any nested records, so nested ones must be
        // finished first.
        const std::size_t size = out_.size() - at;
        const auto written = signedOr(record, "recordSize", static_cast<int64_t>(size), where);
        const auto bits = static_cast<uint32_t>(static_cast<int32_t>(written));
        // The size field starts 2 bytes into the record, after the id. An override may be
        // negative: -1 is stored as FF FF FF FF.
        out_.put16(at + 2, bits & 0xffffu);
        out_.put16(at + 4, bits >> 16);
        piece(std::move(what), at, size);
    }

    // Picks the layout by kind. The three names have fixed layouts; a number always goes to
    // other(), even when it equals the id of a named kind, so the body then has to be given in
    // full.
    void record(const json& record, const std::string& where)
    {
        if (!record.is_object())
            fail(where, "an object is wanted");
        const auto kindIt = record.find("kind");
        if (kindIt == record.end())
            fail(where, "no kind");
        if (kindIt->is_string()) {
            const std::string kind = kindIt->get<std::string>();
            if (kind == "airport")
                return airport(record, where);
            if (kind == "helipad")
                return helipad(record, where);
            if (kind == "parking")
                return parking(record, where);
            fail(where + ".kind", "no such kind: " + kind);
        }
        other(record, static_cast<uint32_t>(unsignedValue(*kindIt, 0xffff, where + ".kind")), where);
    }

    void airport(const json& record, const std::string& where)
    {
        const json subrecords = record.value("records", json::array());
        if (!subrecords.is_array())
            fail(where + ".records", "an array is wanted");
        uint32_t helipads = 0;
        // Counted before anything is written, because the count stands in the fixed part ahead of
        // the subrecords. Only the text "helipad" counts, not a helipad given as a numbered kind.
        for (const json& sub : subrecords)
            if (sub.is_object() && sub.value("kind", json()) == "helipad")
                ++helipads;
        std::string code;
        uint32_t ident = 0;
        // identWord is stored unpacked and makes ident unnecessary. The code then stays empty, and
        // the piece is listed as plain "record airport".
        if (const auto it = record.find("identWord"); it != record.end()) {
            ident = static_cast<uint32_t>(unsignedValue(*it, 0xffffffffu, where + ".identWord"));
        } else {
            const auto identIt = record.find("ident");
            if (identIt == record.end() || !identIt->is_string())
                fail(where, "no ident");
            code = identIt->get<std::string>();
            ident = packIdent(code);
        }
        const std::string region = record.value("region", std::string());
        // altitudeMm is taken as it is and wins over altitude, which is multiplied by 1000 and
        // rounded: 131.5 becomes 131500.
        const int64_t altitudeMm
            = record.contains("altitudeMm")
                  ? signedOr(record, "altitudeMm", 0, where)
                  : static_cast<int64_t>(std::llround(numberOr(record, "altitude", 0.0, where) * 1000.0));
        if (altitudeMm < std::numeric_limits<int32_t>::min() || altitudeMm > std::numeric_limits<int32_t>::max())
            fail(where + ".altitude", "does not fit 32 bits of millimetres");

        const std::size_t at = start(record, 0x56, where);
        out_.u8(0); // runways, frequencies, starts, approaches, aprons
        out_.u8(0);
        out_.u8(0);
        out_.u8(0);
        out_.u8(0);
        out_.u8(helipads);
        out_.u32(longitudeOf(record, where));
        out_.u32(latitudeOf(record, where));
        out_.u32(static_cast<uint32_t>(static_cast<int32_t>(altitudeMm)));
        out_.zeros(12); // the tower's position and altitude
        out_.f32(0.0f); // magnetic variation
        out_.u32(ident);
        out_.u32(region.empty() ? 0 : packIdent(region));
        // Fills the fixed part up to 68 bytes, counted from the record's start. 48 are written so
        // far, so 20 zeros follow, and the subrecords begin at byte 68.
        out_.zeros(68 - (out_.size() - at));
        // The parameter named record hides the method, hence this->. Subrecords go through the
        // same dispatch, and lie inside the airport because finish() comes after them.
        for (std::size_t s = 0; s < subrecords.size(); ++s)
            this->record(subrecords[s], where + ".records[" + std::to_string(s) + "]");
        finish(record, at, code.empty() ? "record airport" : "record airport " + code, where);
    }

    void helipad(const json& record, const std::string& where)
    {
        // size is the default for both length and width, so a single number gives a square pad and
        // either side can still be set alone.
        const double size = numberOr(record, "size", 20.0, where);
        const auto length = static_cast<float>(numberOr(record, "length", size, where));
        const auto width = static_cast<float>(numberOr(record, "width", size, where));
        const std::size_t at = start(record, 0x26, where);
        out_.u8(0);  // surface
        out_.u8(0);  // type and flags
        out_.u32(0); // colour
        out_.u32(longitudeOf(record, where));
        out_.u32(latitudeOf(record, where));
        out_.u32(static_cast<uint32_t>(
            static_cast<int32_t>(std::llround(numberOr(record, "altitude", 0.0, where) * 1000.0))));
        out_.f32(length);
        out_.f32(width); // the size the reader takes
        out_.f32(static_cast<float>(numberOr(record, "heading", 0.0, where)));
        finish(record, at, "record helipad", where);
    }

    void parking(const json& record, const std::string& where)
    {
        const json spots = record.value("spots", json::array());
        if (!spots.is_array())
            fail(where + ".spots", "an array is wanted");
        const std::size_t at = start(record, 0xE7, where);
        // An overridden count changes only this field; the spots written are still those in the
        // list.
        out_.u16(static_cast<uint32_t>(unsignedOr(record, "count", spots.size(), 0xffff, where)));
        for (std::size_t s = 0; s < spots.size(); ++s)
            spot(spots[s], where + ".spots[" + std::to_string(s) + "]");
        finish(record, at, "record parking", where);
    }

    void spot(const json& spot, const std::string& where)
    {
        if (!spot.is_object())
            fail(where, "an object is wanted");
        const json airlines = spot.value("airlines", json::array());
        // The airline count has 8 bits in the packed word, which is where the 255 comes from.
        if (!airlines.is_array() || airlines.size() > 255)
            fail(where + ".airlines", "an array of at most 255 codes is wanted");
        const uint64_t nameCode = nameCodeOf(spot, where);
        const uint64_t pushback = unsignedOr(spot, "pushback", 0, 3, where);
        const uint64_t type = spot.contains("type") ? named(spot["type"], parkingTypes, 15, where + ".type") : 0;
        const uint64_t number = unsignedOr(spot, "number", 0, 4095, where);
        const uint64_t airlineCount = unsignedOr(spot, "airlineCount", airlines.size(), 255, where);
        const std::size_t at = out_.size();
        // From the low end: 6 bits of name code, 2 of pushback, 4 of type, 12 of number and 8 of
        // airline count. The limits checked above keep the fields from running into each other.
        // GATE_A (12), GATE_SMALL (8), number 5 and two airlines give 0x0200580C.
        out_.u32(static_cast<uint32_t>(nameCode | pushback << 6 | type << 8 | number << 12 | airlineCount << 24));
        out_.f32(static_cast<float>(numberOr(spot, "radius", 20.0, where)));
        out_.f32(static_cast<float>(numberOr(spot, "heading", 0.0, where)));
        out_.zeros(16); // tee offsets
        out_.u32(longitudeOf(spot, where));
        out_.u32(latitudeOf(spot, where));
        // Ends the fixed part of an entry at 56 bytes. The airline codes follow directly, 4 bytes
        // each, so the next spot's start depends on how many this one has.
        out_.zeros(20);
        piece("parking entry", at, out_.size() - at);
        if (airlines.empty())
            return;
        const std::size_t codesAt = out_.size();
        for (const json& airline : airlines) {
            if (!airline.is_string() || airline.get<std::string>().size() > 4)
                fail(where + ".airlines", "codes of at most 4 characters are wanted");
            std::string code = airline.get<std::string>();
            // A shorter code is filled with zero bytes: "BAW" takes 4 bytes, the last one 0.
            code.resize(4, '\0');
            out_.raw(code);
        }
        piece("airline codes", codesAt, out_.size() - codesAt);
    }

    // Writes the body from raw content: first the words, then the bytes. Both may be missing,
    // which leaves just the header and any padding.
    void other(const json& record, uint32_t kind, const std::string& where)
    {
        const std::size_t at = start(record, kind, where);
        if (const auto it = record.find("words"); it != record.end()) {
            if (!it->is_array())
                fail(where + ".words", "an array is wanted");
            for (const json& word : *it)
                out_.u32(static_cast<uint32_t>(unsignedValue(word, 0xffffffffu, where + ".words")));
        }
        if (const auto it = record.find("bytes"); it != record.end()) {
            if (!it->is_string())
                fail(where + ".bytes", "a hex text is wanted");
            out_.raw(hexBytes(it->get<std::string>(), where + ".bytes"));
        }
        // The padding is added before finish(), so it counts in the record's size. Setting pad to
        // false lets the next record start at an unaligned offset.
        if (boolOr(record, "pad", true, where))
            out_.padTo4();
        char name[16];
        std::snprintf(name, sizeof name, "0x%X", kind);
        finish(record, at, std::string("record ") + name, where);
    }

    Bytes out_;
    std::vector<Piece> pieces_;
};

} // namespace

// Reads the code as a number in base 38, with 0-9 as 2 to 11 and A-Z as 12 to 37, and shifts it
// left by 5 bits. KSEA has the digits 22, 30, 16 and 12, which make 1251124, and 40035968 after
// the shift. Five characters are the most allowed and still fit in 32 bits. Lower case is refused,
// not converted.
uint32_t packIdent(const std::string& code)
{
    if (code.empty() || code.size() > 5)
        throw DescriptionError("ident \"" + code + "\": 1 to 5 characters are wanted");
    uint32_t value = 0;
    for (const char c : code) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0') + 2;
        else if (c >= 'A' && c <= 'Z')
            digit = static_cast<uint32_t>(c - 'A') + 12;
        else
            throw DescriptionError("ident \"" + code + "\": only 0-9 and A-Z");
        value = value * 38 + digit;
    }
    return value << 5;
}

// Counts from the north pole southwards: 90 degrees gives 0, the equator 0x10000000 and -90
// degrees 0x20000000. The range is not checked here; latitudeOf() does that for descriptions.
uint32_t packLatitude(double degrees)
{
    return static_cast<uint32_t>(std::llround((90.0 - degrees) * 536870912.0 / 180.0));
}

// Counts eastwards from -180 degrees, which gives 0; longitude 0 gives 0x18000000 and 180 degrees
// 0x30000000. It relies on the caller for the range, as packLatitude() does.
uint32_t packLongitude(double degrees)
{
    return static_cast<uint32_t>(std::llround((degrees + 180.0) * 805306368.0 / 360.0));
}

Image build(const nlohmann::json& description)
{
    return Builder().run(description);
}

Image buildFromText(const std::string& jsonText)
{
    nlohmann::json description;
    // Only the parsing is inside the try, so a DescriptionError from build() keeps its own text.
    try {
        description = nlohmann::json::parse(jsonText);
    } catch (const nlohmann::json::exception& e) {
        throw DescriptionError(std::string("not JSON: ") + e.what());
    }
    return build(description);
}

void writeFile(const std::filesystem::path& description, const std::filesystem::path& bglFile)
{
    std::ifstream in(description, std::ios::binary);
    if (!in)
        throw DescriptionError("cannot read " + description.string());
    std::ostringstream text;
    text << in.rdbuf();
    // The image is complete before the output file is opened, so a bad description leaves an
    // existing file as it was.
    const Image image = buildFromText(text.str());
    if (bglFile.has_parent_path())
        std::filesystem::create_directories(bglFile.parent_path());
    std::ofstream out(bglFile, std::ios::binary | std::ios::trunc);
    out.write(image.bytes.data(), static_cast<std::streamsize>(image.bytes.size()));
    // Closing flushes the last bytes, and a failure then sets the stream's state. The test below
    // comes after it and so covers opening, writing and flushing at once.
    out.close();
    if (!out)
        throw DescriptionError("cannot write " + bglFile.string());
}

} // namespace twk::bglwriter
