// The BGL writer that builds the tests' scenery files: the layout of the
// file's tables and records at their byte offsets, and descriptions it
// refuses with the place of the fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "bgl_fixture.h"
#include "support/testing.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::airportRecord;
using testing::bglWith;
using testing::helipadRecord;
using testing::json;
using testing::parkingRecord;
using testing::spot;

// Checks the bytes the BGL writer produces by rereading them at offsets worked out by hand. The
// small readers here assemble little-endian numbers themselves, so the expectations don't rest on
// the writer's own packing of integers, and their at() calls throw when a file is too short. The
// tests make a JSON description with the fixture's helpers, pass it to bglwriter::build or
// buildFromText, and walk the image from the header through the tables to the nested records.
// Others look at the list of pieces, at refused descriptions and at the file written to disk.
uint32_t lf_u32(const std::string& bytes, std::size_t at)
{
    uint32_t v = 0;
    // Starts at the highest byte, so the bytes 38 00 00 00 give 0x38. The cast to unsigned char
    // keeps a byte of 0x80 or above from being sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

uint32_t lf_u16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes.at(at))
           | static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
}

float lf_f32(const std::string& bytes, std::size_t at)
{
    const uint32_t v = lf_u32(bytes, at);
    float f = 0;
    // Copies the bit pattern instead of converting the number: 0x41C00000 becomes 24.0, not about
    // 1.1 billion.
    std::memcpy(&f, &v, 4);
    return f;
}

// One airport with a helipad and one parking spot gives a file whose offsets can be added up:
// header 56, section entry 20, subsection entry 16 and 176 bytes of records, 268 in all.
TEST(BglWriter, TablesAndRecordsLieWhereTheReaderLooks)
{
    json gate = spot(12, testing::d4Lat, testing::d4Lon, 34.0, 1.5, "GATE_C", "GATE_HEAVY");
    gate["airlines"] = json::array({"KLM", "DAL"});
    gate["pushback"] = 2;
    const bglwriter::Image image = bglwriter::build(bglWith(json::array({airportRecord(
        "EHAM",
        json::array({helipadRecord(testing::a14Lat, testing::a14Lon, 24.0), parkingRecord(json::array({gate}))}),
        -3.35)})));
    const std::string& b = image.bytes;
    EXPECT_EQ(lf_u32(b, 4), 0x38u);
    EXPECT_EQ(lf_u32(b, 20), 1u); // sections
    // The section entry: type, flags, subsections, their table, its size.
    EXPECT_EQ(lf_u32(b, 56), 3u);
    EXPECT_EQ(lf_u32(b, 60), 0u);
    EXPECT_EQ(lf_u32(b, 64), 1u);
    // 76 is the 56 of the header plus one section entry of 20 bytes. The 16 bytes of the single
    // subsection entry then put the data at 92.
    EXPECT_EQ(lf_u32(b, 68), 76u);
    EXPECT_EQ(lf_u32(b, 72), 16u);
    // The subsection entry: records, data offset and size.
    EXPECT_EQ(lf_u32(b, 80), 1u);
    EXPECT_EQ(lf_u32(b, 84), 92u);
    EXPECT_EQ(lf_u32(b, 88), b.size() - 92);
    // The airport record.
    const std::size_t airport = 92;
    EXPECT_EQ(lf_u16(b, airport), 0x56u);
    // The size of a record includes the records nested in it: 68 fixed bytes, 36 of helipad and 72
    // of parking make 176. With one record in the subsection this equals the subsection's data
    // size.
    EXPECT_EQ(lf_u32(b, airport + 2), b.size() - 92);
    // The altitude is stored in whole millimetres and can be negative, so -3.35 m is read back
    // through a signed cast.
    EXPECT_EQ(static_cast<int32_t>(lf_u32(b, airport + 20)), -3350);
    EXPECT_EQ(lf_u32(b, airport + 40), bglwriter::packIdent("EHAM"));
    // The helipad.
    const std::size_t helipad = airport + 68;
    EXPECT_EQ(lf_u16(b, helipad), 0x26u);
    EXPECT_EQ(lf_u32(b, helipad + 2), 36u);
    EXPECT_EQ(lf_u32(b, helipad + 12), bglwriter::packLongitude(testing::a14Lon));
    EXPECT_EQ(lf_u32(b, helipad + 16), bglwriter::packLatitude(testing::a14Lat));
    EXPECT_EQ(lf_f32(b, helipad + 28), 24.0f);
    // The parking sub-record and its entry.
    const std::size_t parking = helipad + 36;
    EXPECT_EQ(lf_u16(b, parking), 0xE7u);
    // 8 bytes of record head, 56 of fixed entry and 4 for each of the two airline codes.
    EXPECT_EQ(lf_u32(b, parking + 2), 8u + 56 + 8);
    EXPECT_EQ(lf_u16(b, parking + 6), 1u);
    const std::size_t entry = parking + 8;
    // Five fields share this word: the name in the low 6 bits, pushback from bit 6, the type from
    // bit 8, the number from bit 12 and the count of airlines from bit 24. The number thus has 12
    // bits, which is why 4096 is refused further down.
    EXPECT_EQ(lf_u32(b, entry), 14u | 2u << 6 | 10u << 8 | 12u << 12 | 2u << 24);
    EXPECT_EQ(lf_f32(b, entry + 4), 34.0f);
    EXPECT_EQ(lf_f32(b, entry + 8), 1.5f);
    EXPECT_EQ(lf_u32(b, entry + 28), bglwriter::packLongitude(testing::d4Lon));
    EXPECT_EQ(lf_u32(b, entry + 32), bglwriter::packLatitude(testing::d4Lat));
    // The length is given because the text holds NUL bytes; without it the expected string would
    // end after KLM.
    EXPECT_EQ(b.substr(entry + 56, 8), std::string("KLM\0DAL\0", 8));
    EXPECT_EQ(entry + 64, b.size());
}

// Nested pieces stand before the record that holds them, and the data block around them all comes
// last. Ranges therefore overlap, and the only demand on them is to end within the file.
TEST(BglWriter, PiecesNameWhatWasLaidOut)
{
    const bglwriter::Image image = bglwriter::build(
        bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(testing::gates(2))}))})));
    std::vector<std::string> names;
    for (const bglwriter::Piece& piece : image.pieces) {
        names.push_back(piece.what);
        EXPECT_LE(piece.offset + piece.size, image.bytes.size()) << piece.what;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"header", "section table", "subsection table", "parking entry",
                                               "parking entry", "record parking", "record airport EHAM",
                                               "subsection data"}));
}

TEST(BglWriter, LayoutsOfRealAndHostileFiles)
{
    json helipad = helipadRecord(testing::a14Lat, testing::a14Lon, 24.0);
    helipad["length"] = 60.0;
    // Nine bytes behind a record head of 6 make 15. Without padding the next record starts at an
    // odd offset.
    const json name = {{"kind", 0x19}, {"bytes", "53 63 68 69 70 68 6f 6c 20"}, {"pad", false}};
    const json subsections
        = json::array({{{"records", json::array({airportRecord("EHAM", json::array({name, helipad}))})}},
                       {{"gap", 3}, {"records", json::array({airportRecord("EDDF", json::array())})}}});
    const json file = {{"sections", json::array({{{"type", "airport"},
                                                  {"dataOrder", json::array({1, 0})},
                                                  {"subsections", subsections}},
                                                 {{"type", "airport"}, {"sameSubsectionsAs", 0}}})}};
    const bglwriter::Image image = bglwriter::build(file);
    const std::string& b = image.bytes;
    // Both section entries name the one table of two entries.
    const std::size_t table = 56 + 2 * 20;
    for (const std::size_t entry : {56u, 76u}) {
        EXPECT_EQ(lf_u32(b, entry + 8), 2u);
        EXPECT_EQ(lf_u32(b, entry + 12), table);
        EXPECT_EQ(lf_u32(b, entry + 16), 32u);
    }
    // The second subsection's data come first, after the gap.
    const std::size_t eddf = table + 32 + 3;
    EXPECT_EQ(lf_u32(b, table + 16 + 8), eddf);
    EXPECT_EQ(lf_u32(b, table + 16 + 12), 68u);
    EXPECT_EQ(lf_u16(b, eddf), 0x56u);
    const std::size_t eham = eddf + 68;
    EXPECT_EQ(lf_u32(b, table + 8), eham);
    EXPECT_EQ(lf_u32(b, table + 12), b.size() - eham);
    // A name of 15 bytes, and the helipad right behind it.
    EXPECT_EQ(lf_u32(b, eham + 68 + 2), 15u);
    const std::size_t heli = eham + 68 + 15;
    EXPECT_EQ(lf_u16(b, heli), 0x26u);
    EXPECT_EQ(lf_f32(b, heli + 24), 60.0f); // length
    EXPECT_EQ(lf_f32(b, heli + 28), 24.0f); // width
    EXPECT_EQ(heli + 36, b.size());
}

TEST(BglWriter, FaultyDescriptionsNameTheirPlace)
{
    // A section may share the subsections of an earlier one only, so section 1 can name 0 but not
    // itself, and section 0 can name none. dataOrder must hold each index once, so [0, 0] and [0]
    // both fail for two subsections.
    const struct {
        std::string text;
        std::string where;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"sections": 3})", "sections"},
        {R"({"sections": [{"subsections": []}]})", "sections[0]: no type"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"ident": "EHAM"}]}]}]})",
         "sections[0].subsections[0].records[0]: no kind"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": "runway"}]}]}]})",
         "no such kind: runway"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": "airport", "ident": "eham"}]}]}]})",
         "only 0-9 and A-Z"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": "helipad", "latitude": 95}]}]}]})",
         "records[0].latitude: cannot be packed"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": "parking", "spots": [{"number": 4096}]}]}]}]})",
         "spots[0].number: 4096 is above 4095"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": "parking", "spots": [{"type": "JETWAY"}]}]}]}]})",
         "spots[0].type: no such name: JETWAY"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": 25, "bytes": "4g"}]}]}]})",
         "records[0].bytes: not hex"},
        {R"({"sections": [{"type": "airport", "subsections": [{"records": [{"kind": 25, "pad": 0}]}]}]})",
         "records[0].pad: true or false is wanted"},
        {R"({"sections": [{"type": "airport", "sameSubsectionsAs": 0}]})", "sections[0].sameSubsectionsAs"},
        {R"({"sections": [{"type": 3}, {"type": 3, "sameSubsectionsAs": 1}]})",
         "sections[1].sameSubsectionsAs: 1 is above 0"},
        {R"({"sections": [{"type": 3}, {"type": 3, "sameSubsectionsAs": 0, "subsections": [{}]}]})",
         "no subsections of its own"},
        {R"({"sections": [{"type": 3, "dataOrder": [0, 0], "subsections": [{}, {}]}]})",
         "sections[0].dataOrder: index 0 twice"},
        {R"({"sections": [{"type": 3, "dataOrder": [0], "subsections": [{}, {}]}]})",
         "sections[0].dataOrder: an array of every subsection's index"},
    };
    for (const auto& c : cases) {
        try {
            // If the build succeeds, the next line records a failure and the loop goes on with the
            // other cases. An exception of another type isn't caught here and fails the whole
            // test.
            bglwriter::buildFromText(c.text);
            ADD_FAILURE() << "built: " << c.text;
        } catch (const bglwriter::DescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

TEST(BglWriter, WritesTheFileOfADescription)
{
    const fs::path folder = testing::makeTempFolder("bglwriter");
    // With an empty path the files below would land in the working directory, so the test stops
    // here.
    ASSERT_FALSE(folder.empty());
    const std::string text = bglWith(json::array({airportRecord("EDDF", json::array())})).dump(2);
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before writeFile opens it.
        std::ofstream(folder / "EDDF.bgl.json") << text;
    }
    bglwriter::writeFile(folder / "EDDF.bgl.json", folder / "scenery" / "EDDF.bgl");
    EXPECT_EQ(testing::readFile(folder / "scenery" / "EDDF.bgl"), bglwriter::buildFromText(text).bytes);
    // A source that is missing is reported with the same exception type as a faulty description.
    EXPECT_THROW(bglwriter::writeFile(folder / "missing.json", folder / "x.bgl"), bglwriter::DescriptionError);
    fs::remove_all(folder);
}

} // namespace
} // namespace twk
