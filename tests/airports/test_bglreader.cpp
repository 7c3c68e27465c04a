// Reading BGL scenery files: the packed identifier, name codes and
// coordinates, the pre-test of the folder walk, every record kind and field
// written by the BGL writer and read back, the rules that skip or rename
// parking spots and helipads, the bounds of the walks, the layouts of real
// files (records at any byte offset, subsections out of order) and of
// hostile ones (sections and subsections that list the same records), and
// files that break the layout, which are refused whole without a read
// outside the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bgl_fixture.h"
#include "foundation/geometry.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::airportRecord;
using testing::BglTest;
using testing::bglWith;
using testing::gates;
using testing::helipadRecord;
using testing::json;
using testing::parkingRecord;
using testing::spot;
using testing::standIds;
using namespace testing; // the fixtures' places

constexpr double twoPi = 6.283185307179586;
// One unit is 360 / 805306368 degrees of longitude, about 4.5e-7, or 180 / 2^29 degrees of
// latitude, about 3.4e-7. The tolerance leaves room for the rounding to whole units when packing.
constexpr double positionTolerance = 1e-6; // a packed unit is below 5e-7 degrees

// --- identifiers, name codes, coordinates ----------------------------------------

TEST(BglIdentifier, RealCodesDecodeAsPacked)
{
    // Packs each code with the writer and unpacks it with the reader. The second half of the pair
    // tells whether the text can be an airport's code. Digits in first, second and last place are
    // covered as well as letters.
    for (const std::string code : {"EHAM", "EDDF", "KJFK", "LSZH", "00AK", "Y9Z0"}) {
        const uint32_t word = bglwriter::packIdent(code);
        EXPECT_EQ(lf_decodeIdentifierOrRegionCode(word), std::make_pair(code, true)) << code;
        // The low five bits are no part of the identifier.
        EXPECT_EQ(lf_decodeIdentifierOrRegionCode(word | 0x1fu), std::make_pair(code, true)) << code;
    }
}

// Worked by hand, so that a mistake shared by packer and reader would show. For EHAM: 16 * 38 + 19
// = 627, 627 * 38 + 12 = 23838, 23838 * 38 + 24 = 905868, and shifted left by five bits 28987776.
// Letters are the digit plus 53 in ASCII: 12 gives 65, 'A', and digit 1 follows the same sum to
// 54, '6'.
TEST(BglIdentifier, DigitsGiveTheirCharacters)
{
    // Base-38 digits, most significant first: 16 'E', 19 'H', 12 'A', 24 'M'.
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode((((16u * 38 + 19) * 38 + 12) * 38 + 24) << 5).first, "EHAM");
    // 2 gives '0', 11 gives '9', 37 gives 'Z', and 1 gives '6'.
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode((((2u * 38 + 11) * 38 + 37) * 38 + 1) << 5),
              std::make_pair(std::string("09Z6"), true));
}

TEST(BglIdentifier, CodesThatNameNoAirportAreInvalid)
{
    // Puts the digits together, most significant first, and leaves the low five bits zero. Five
    // digits still fit into the 27 bits above them, since 38^5 is 79235168 and 2^27 is 134217728.
    const auto word = [](std::vector<uint32_t> digits) {
        uint32_t v = 0;
        for (const uint32_t d : digits)
            v = v * 38 + d;
        return v << 5;
    };
    // The text comes back even when the code is invalid, so a caller has to look at the flag and
    // not just at whether the text is empty.
    const struct {
        uint32_t word;
        std::string text;
    } cases[] = {
        {0, ""},                                  // nothing at all
        {37u << 5, ""},                           // 37 or less: no characters
        {bglwriter::packIdent("EHA"), "EHA"},     // three characters
        {bglwriter::packIdent("EHAMX"), "EHAMX"}, // five characters
        {word({16, 0, 12, 24}), "E AM"},          // a blank inside
        {word({16, 19, 12, 0}), "EHA "},          // a blank at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(lf_decodeIdentifierOrRegionCode(c.word), std::make_pair(c.text, false)) << c.text;
}

TEST(BglNameCode, PrefixesByTable)
{
    // The index is the name code. Codes 0 and 11 both give no prefix, so two spots with the same
    // number can end up with the same id through them.
    const std::vector<std::string> expected = {"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
    for (uint8_t code = 0; code < expected.size(); ++code)
        EXPECT_EQ(lf_parkingNamePrefix(code), expected[code]) << int(code);
    // From 12 on the prefix is one character, the code plus 53 in ASCII: 12 gives 65, 'A', and 38
    // gives 91, '['. No code is refused here.
    EXPECT_EQ(lf_parkingNamePrefix(12), "A");
    EXPECT_EQ(lf_parkingNamePrefix(14), "C");
    EXPECT_EQ(lf_parkingNamePrefix(37), "Z");
    EXPECT_EQ(lf_parkingNamePrefix(38), "["); // the six bits go on past Z
}

TEST(BglCoordinates, PackedValuesToDegrees)
{
    // Longitude grows with the packed value, from -180 at 0 to 180 at 805306368, which is 3 *
    // 2^28. Latitude runs the other way, from 90 at 0 down to -90 at 2^29, so a larger value lies
    // further south.
    EXPECT_DOUBLE_EQ(lf_bglLongitude(0), -180.0);
    EXPECT_DOUBLE_EQ(lf_bglLongitude(805306368u / 2), 0.0);
    EXPECT_DOUBLE_EQ(lf_bglLongitude(805306368u), 180.0);
    EXPECT_DOUBLE_EQ(lf_bglLatitude(0), 90.0);
    EXPECT_DOUBLE_EQ(lf_bglLatitude(1u << 28), 0.0);
    EXPECT_DOUBLE_EQ(lf_bglLatitude(1u << 29), -90.0);
    // Packing rounds to whole units, so a round trip is compared with the tolerance, while the
    // fixed points above come out exactly.
    EXPECT_NEAR(lf_bglLatitude(bglwriter::packLatitude(d4Lat)), d4Lat, positionTolerance);
    EXPECT_NEAR(lf_bglLongitude(bglwriter::packLongitude(-122.38999)), -122.38999, positionTolerance);
}

// --- the pre-test ------------------------------------------------------------------

class BglPreTest : public BglTest { };

TEST_F(BglPreTest, AnAirportSectionAnywhereInTheTable)
{
    // The well-formed file from which the variants below are made, each with one change, so that
    // the change alone explains a different answer.
    const json airport = bglWith(json::array({airportRecord("EHAM", json::array())}));
    EXPECT_TRUE(lf_hasAirportSection(writeBgl("a.bgl", airport)));

    json other = airport;
    other["sections"][0]["type"] = 0x65;
    EXPECT_FALSE(lf_hasAirportSection(writeBgl("b.bgl", other)));

    json second = other;
    // The airport section now stands second, behind one of another type, so the pre-test must look
    // beyond the first entry.
    second["sections"].push_back(airport["sections"][0]);
    EXPECT_TRUE(lf_hasAirportSection(writeBgl("c.bgl", second)));

    // Neither the header size nor the flags count here.
    json header = airport;
    // The pre-test is wider than the reader. A file with this header size or these flags gets a
    // task, but the reader finds no airport in it, as
    // OnlyPlainAirportSectionsOfTheRightHeaderAreWalked shows.
    header["headerSize"] = 0x40;
    EXPECT_TRUE(lf_hasAirportSection(writeBgl("d.bgl", header)));
    json wide = airport;
    wide["sections"][0]["flags"] = 0x10000;
    EXPECT_TRUE(lf_hasAirportSection(writeBgl("e.bgl", wide)));
}

TEST_F(BglPreTest, ShortOrEmptyTablesHaveNone)
{
    // The cuts follow from the layout: a header of 56 bytes and one section entry of 20. With 55
    // bytes the header is not whole; with 76 the table just fits but nothing follows it, which is
    // still refused; 77 is the shortest length accepted.
    const std::string bytes = bglwriter::build(bglWith(json::array({airportRecord("EHAM", json::array())}))).bytes;
    EXPECT_FALSE(lf_hasAirportSection(sceneryFolder() / "missing.bgl"));
    EXPECT_FALSE(lf_hasAirportSection(writeBytes("empty.bgl", "")));
    EXPECT_FALSE(lf_hasAirportSection(writeBytes("header.bgl", bytes.substr(0, 55))));
    // The table must end before the file does: one entry needs more than 76 bytes.
    EXPECT_FALSE(lf_hasAirportSection(writeBytes("table.bgl", bytes.substr(0, 76))));
    EXPECT_TRUE(lf_hasAirportSection(writeBytes("table1.bgl", bytes.substr(0, 77))));

    json none = bglWith(json::array());
    none["sectionCount"] = 0;
    EXPECT_FALSE(lf_hasAirportSection(writeBgl("zero.bgl", none)));
    json many = bglWith(json::array());
    // The largest count 32 bits can hold. Multiplied by 20 bytes per entry in 32 bits it would
    // wrap round, so the length of the table must be worked out in a wider type before it is
    // compared with the file.
    many["sectionCount"] = 0xffffffffu;
    EXPECT_FALSE(lf_hasAirportSection(writeBgl("many.bgl", many)));
}

// --- records and fields --------------------------------------------------------------

TEST_F(BglTest, EveryFieldOfAnAirportReadsAsWritten)
{
    json parking = parkingRecord(json::array(
        {spot(4, d4Lat, d4Lon, 34.0051, 1.29619), spot(8, d8Lat, d8Lon, 29.9595, 183.8, "GATE_D", "RAMP_CARGO")}));
    json helipadSubrecord = helipadRecord(a14Lat, a14Lon, 24.0);
    // A length different from the width of 24, so that reading the wrong one of the two would show
    // in the radius below.
    helipadSubrecord["length"] = 60.0; // the size is the width
    const auto airports = readAirports(
        bglWith(json::array({airportRecord("EHAM", json::array({helipadSubrecord, parking}), -3.35)})));
    ASSERT_EQ(airports.size(), 1u);
    const AirportFileData& eham = airports[0];
    EXPECT_EQ(eham.code, "EHAM");
    // -3.35 m divided by 0.3048 is -10.99 feet, which rounds to -11.
    EXPECT_EQ(eham.altitude, -11); // Schiphol's elevation
    ASSERT_EQ(eham.stands.size(), 3u);

    const Stand& helipad = eham.stands[0];
    EXPECT_EQ(helipad.id, "helipad1");
    EXPECT_NEAR(helipad.latitude, a14Lat, positionTolerance);
    EXPECT_NEAR(helipad.longitude, a14Lon, positionTolerance);
    EXPECT_EQ(helipad.heading, 0.0);
    // A helipad's size is a diameter, so 24 m gives a radius of 12 m. Stands keep their radius in
    // nautical miles, hence the factor in each comparison.
    EXPECT_NEAR(helipad.radius * Stand::metresPerNm, 12.0, 1e-9); // half the size
    EXPECT_TRUE(helipad.heli);
    EXPECT_FALSE(helipad.ramp || helipad.cargo || helipad.suffixed);

    const Stand& d4 = eham.stands[1];
    EXPECT_EQ(d4.id, "g4");
    EXPECT_NEAR(d4.latitude, d4Lat, positionTolerance);
    EXPECT_NEAR(d4.longitude, d4Lon, positionTolerance);
    EXPECT_NEAR(d4.heading, 1.29619 * degToRad, 1e-7);
    // A parking spot's record holds the radius itself, so nothing is halved here. The wider
    // tolerance allows for the single precision of the value in the file.
    EXPECT_NEAR(d4.radius * Stand::metresPerNm, 34.0051, 1e-4);
    EXPECT_FALSE(d4.ramp || d4.cargo || d4.heli || d4.suffixed);

    const Stand& d8 = eham.stands[2];
    EXPECT_EQ(d8.id, "D8"); // GATE_D, name code 15
    EXPECT_NEAR(d8.latitude, d8Lat, positionTolerance);
    EXPECT_NEAR(d8.longitude, d8Lon, positionTolerance);
    EXPECT_NEAR(d8.heading, 183.8 * degToRad, 1e-6);
    EXPECT_NEAR(d8.radius * Stand::metresPerNm, 29.9595, 1e-4);
    // One type sets both flags: a cargo ramp is a ramp too.
    EXPECT_TRUE(d8.ramp && d8.cargo);

    // What the file says nothing about stays at its default, for helipads and parking spots alike.
    for (const Stand& stand : eham.stands) {
        EXPECT_TRUE(stand.options.empty());
        EXPECT_EQ(stand.number, 0);
        EXPECT_FALSE(stand.manual || stand.taken || stand.occupied || stand.reserved || stand.blocked);
    }
}

TEST_F(BglTest, IdsFromNameCodeAndNumber)
{
    json spots = json::array();
    const std::vector<std::pair<int, std::string>> names
        = {{0, "12"},   {1, "r12"}, {2, "p12"},  {3, "np12"}, {9, "nwp12"},
           {10, "g12"}, {11, "12"}, {14, "C12"}, {37, "Z12"}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        json s = spot(12, d4Lat + 0.001 * static_cast<double>(i), d4Lon);
        // The raw code replaces the name, since codes such as 11 are to be tested whatever names
        // the writer knows.
        s.erase("name");
        s["nameCode"] = names[i].first;
        spots.push_back(s);
    }
    // The number has twelve bits, so 4095 is the highest, and it must not spill into the name or
    // lose a digit.
    spots.push_back(spot(4095, d8Lat, d8Lon, 20.0, 90.0, "GATE_C")); // the largest number
    const auto airports
        = readAirports(bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(spots)}))})));
    ASSERT_EQ(airports.size(), 1u);
    // "12" twice: the second one is a duplicate.
    EXPECT_EQ(standIds(airports[0].stands),
              (std::vector<std::string>{"12", "r12", "p12", "np12", "nwp12", "g12", "12a", "C12", "Z12", "C4095"}));
}

TEST_F(BglTest, ThePushbackBitsAreNoPartOfTheName)
{
    json spots = json::array();
    // The pushback value shares a word with the name code and the number. Were it not masked out,
    // GATE with 1 and GATE with 2 would give other prefixes; both must give g.
    const std::vector<std::pair<std::string, int>> names
        = {{"GATE", 1}, {"GATE", 2}, {"GATE_C", 3}, {"NONE", 3}, {"PARKING", 2}};
    for (const auto& [name, pushback] : names) {
        json s = spot(static_cast<int>(spots.size()) + 1, d4Lat + 0.0001 * static_cast<double>(spots.size()), d4Lon,
                      20.0, 90.0, name);
        s["pushback"] = pushback;
        spots.push_back(s);
    }
    const auto airports
        = readAirports(bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(spots)}))})));
    ASSERT_EQ(airports.size(), 1u);
    EXPECT_EQ(standIds(airports[0].stands), (std::vector<std::string>{"g1", "g2", "C3", "4", "r5"}));
}

TEST_F(BglTest, TypesDecideSkipRampAndCargo)
{
    struct Expected {
        bool stand, ramp, cargo;
    };
    // Indexed by the type in the file. Types 0, 12 and 13 give no stand; 1 to 7 and 14 are ramps,
    // of which 5 is for cargo too; 8 to 11 and 15 are neither.
    const Expected byType[16] = {
        {false, false, false}, {true, true, false},   {true, true, false},  {true, true, false},
        {true, true, false},   {true, true, true},    {true, true, false},  {true, true, false},
        {true, false, false},  {true, false, false},  {true, false, false}, {true, false, false},
        {false, false, false}, {false, false, false}, {true, true, false},  {true, false, false},
    };
    json spots = json::array();
    for (int type = 0; type < 16; ++type) {
        // The number is the type plus one, so the id tells which type a stand came from even
        // though some types are missing from the result.
        json s = spot(type + 1, d4Lat + 0.0001 * type, d4Lon);
        s["type"] = type;
        spots.push_back(s);
    }
    const auto airports
        = readAirports(bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(spots)}))})));
    ASSERT_EQ(airports.size(), 1u);
    std::size_t next = 0;
    // Walks the types and the stands side by side: next moves on only for types that give a stand.
    // After type 0 is passed over, type 1 is compared with stand 0, whose id is g2.
    for (int type = 0; type < 16; ++type) {
        if (!byType[type].stand)
            continue;
        ASSERT_LT(next, airports[0].stands.size());
        const Stand& stand = airports[0].stands[next++];
        EXPECT_EQ(stand.id, "g" + std::to_string(type + 1)) << type;
        EXPECT_EQ(stand.ramp, byType[type].ramp) << type;
        EXPECT_EQ(stand.cargo, byType[type].cargo) << type;
        EXPECT_FALSE(stand.heli) << type;
    }
    EXPECT_EQ(next, airports[0].stands.size()); // types 0, 12 and 13 gave none
    EXPECT_TRUE(scanLines().empty());           // and said nothing
}

TEST_F(BglTest, AirlineCodesAreSteppedOver)
{
    json first = spot(1, d4Lat, d4Lon);
    // A spot's length in the file depends on how many airline codes it has. A wrong step over
    // these three would make spots 2 and 3 start at the wrong byte, which their positions,
    // headings and radii below would show.
    first["airlines"] = json::array({"KLM", "DAL", "KLMC"});
    json second = spot(2, d8Lat, d8Lon, 30.0, 45.0);
    second["airlines"] = json::array({"TRA"});
    const json third = spot(3, a14Lat, a14Lon, 40.0, 270.0);
    const auto airports = readAirports(bglWith(
        json::array({airportRecord("EHAM", json::array({parkingRecord(json::array({first, second, third}))}))})));
    ASSERT_EQ(airports.size(), 1u);
    ASSERT_EQ(airports[0].stands.size(), 3u);
    EXPECT_EQ(airports[0].stands[1].id, "g2");
    EXPECT_NEAR(airports[0].stands[1].latitude, d8Lat, positionTolerance);
    EXPECT_NEAR(airports[0].stands[1].heading, 45.0 * degToRad, 1e-9);
    EXPECT_EQ(airports[0].stands[2].id, "g3");
    EXPECT_NEAR(airports[0].stands[2].longitude, a14Lon, positionTolerance);
    EXPECT_NEAR(airports[0].stands[2].radius * Stand::metresPerNm, 40.0, 1e-9);
}

TEST_F(BglTest, HeadingZeroMeansNoneAndIsFullCircle)
{
    const auto airports = readAirports(bglWith(json::array({airportRecord(
        "EHAM",
        json::array({parkingRecord(json::array({spot(1, d4Lat, d4Lon, 20.0, 0.0), spot(2, d8Lat, d8Lon, 20.0, 360.0),
                                                spot(3, a14Lat, a14Lon, 20.0, 180.0)}))}))})));
    ASSERT_EQ(airports[0].stands.size(), 3u);
    // A heading of 0 comes out as a full turn, the same as 360, so for parking spots 0 never
    // appears as a value. Helipads differ: they keep a heading of exactly 0.
    EXPECT_DOUBLE_EQ(airports[0].stands[0].heading, twoPi);
    EXPECT_DOUBLE_EQ(airports[0].stands[1].heading, twoPi);
    EXPECT_DOUBLE_EQ(airports[0].stands[2].heading, twoPi / 2);
}

TEST_F(BglTest, AltitudeInFeetWithinItsRange)
{
    // Metres in the file, whole feet in the result, rounded to the nearest, with 0 for values
    // outside -20 to 10000. 110.9 m is 363.8 feet and gives 364; -6.4 m would be -21 and 3100 m
    // about 10171, so both give 0.
    const std::vector<std::pair<double, int>> cases
        = {{-3.0, -10}, {-3.35, -11}, {110.9, 364}, {-6.096, -20}, {-6.4, 0}, {3048.0, 10000}, {3100.0, 0}, {0.0, 0}};
    json records = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i)
        records.push_back(airportRecord("EHAM", json::array(), cases[i].first));
    const auto airports = readAirports(bglWith(records));
    // The records share one code and still stay apart: reading does not merge airports that have
    // the same code.
    ASSERT_EQ(airports.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(airports[i].altitude, cases[i].second) << cases[i].first << " m";
}

TEST_F(BglTest, RadiusBoundsSkipWithALine)
{
    const auto airports = readAirports(bglWith(json::array({airportRecord(
        "EHAM", json::array({parkingRecord(
                    json::array({spot(1, d4Lat, d4Lon, 1.0), spot(2, d4Lat, d4Lon, 200.0), spot(3, d4Lat, d4Lon, 1.01),
                                 spot(4, d8Lat, d8Lon, 199.9), spot(5, d8Lat, d8Lon, -5.0)}))}))})));
    // Both bounds are exclusive: 1.0 and 200.0 m are skipped, 1.01 and 199.9 m stay. A skipped
    // spot costs no more than its own line in the scan log; the spots after it are read as usual.
    ASSERT_EQ(airports[0].stands.size(), 2u);
    EXPECT_EQ(airports[0].stands[0].id, "g3");
    EXPECT_EQ(airports[0].stands[1].id, "g4");
    EXPECT_EQ(scanLines(), (std::vector<std::string>{"skipped position with radius 1.0 meters, in test.bgl",
                                                     "skipped position with radius 200.0 meters, in test.bgl",
                                                     "skipped position with radius -5.0 meters, in test.bgl"}));
}

TEST_F(BglTest, IncorrectPositionsAreSkippedWithALine)
{
    // The raw value goes past the packing, which starts from degrees. 90 - 4294967295 * 180 / 2^29
    // is about -1350 degrees, as unsigned arithmetic must give it; read as a signed -1 it would
    // pass for a place near the north pole.
    json out = spot(3, 0.0, 0.0);
    out.erase("latitude");
    out["rawLatitude"] = 0xffffffffu; // far below -90
    const auto airports = readAirports(bglWith(json::array({airportRecord(
        "EHAM", json::array({helipadRecord(0.0005, 0.01, 20.0), helipadRecord(-100.0, 4.0, 20.0),
                             parkingRecord(json::array({spot(1, 0.0005, 0.01), spot(2, 52.0, 200.0), out,
                                                        spot(4, 0.0005, -0.01), spot(5, -0.0001, 0.01)}))}))})));
    // Just beside the null-island box is a place like any other.
    ASSERT_EQ(airports[0].stands.size(), 2u);
    // Spots 4 and 5 each differ from spot 1 mainly in a sign, -0.01 for the longitude and -0.0001
    // for the latitude. The box therefore does not extend to these values on the other side of
    // zero.
    EXPECT_EQ(airports[0].stands[0].id, "g4");
    EXPECT_EQ(airports[0].stands[1].id, "g5");
    const std::vector<std::string> lines = scanLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "lat/lon helipad incorrect (skipped): 0.000500,0.010000");
    EXPECT_EQ(lines[1], "lat/lon helipad incorrect (skipped): -100.000000,4.000000");
    EXPECT_EQ(lines[2], "lat/lon: 0.000500,0.010000, incorrect (skipped) ");
    EXPECT_EQ(lines[3], "lat/lon: 52.000000,200.000000, incorrect (skipped) ");
    // Only the start is compared, as the digits of so large a value depend on rounding. The minus
    // sign is the part that matters.
    EXPECT_TRUE(lines[4].starts_with("lat/lon: -")) << lines[4];
}

TEST_F(BglTest, RepeatedIdsGetLettersUpToSix)
{
    json three = json::array();
    json eight = json::array();
    for (int i = 0; i < 8; ++i) {
        // The same number eight times, each at a place and radius of its own, so that the ids
        // alone repeat.
        const json s = spot(5, d4Lat + 0.0001 * i, d4Lon, 20.0 + i);
        if (i < 3)
            three.push_back(s);
        eight.push_back(s);
    }
    const std::string bytes
        = bglwriter::build(bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(three)})),
                                                airportRecord("EDDF", json::array({parkingRecord(eight)}))})))
              .bytes;
    // The two steps of a read, called one by one: first the airport records of the whole file are
    // found, then the sub-records of each are read with a state that the test can look into.
    const std::vector<AirportRecordRef> records = lf_findAirportRecords(bytes);
    ASSERT_EQ(records.size(), 2u);

    AirportFileData eham;
    AirportRecordState ehamState;
    EXPECT_TRUE(lf_readAirportSubrecords(records[0].record, eham, ehamState, "x.bgl"));
    ASSERT_EQ(eham.stands.size(), 3u);
    EXPECT_EQ(eham.stands[0].id, "g5");
    EXPECT_FALSE(eham.stands[0].suffixed);
    EXPECT_EQ(eham.stands[1].id, "g5a");
    EXPECT_TRUE(eham.stands[1].suffixed);
    EXPECT_EQ(eham.stands[2].id, "g5b");
    EXPECT_TRUE(eham.stands[2].suffixed);
    // The ids with letters are noted as used too, so a later spot cannot be given one of them
    // again.
    EXPECT_EQ(ehamState.usedIds, (std::set<std::string>{"g5", "g5a", "g5b"}));

    AirportFileData eddf;
    // A fresh state for each airport, so the letters begin anew and g5 of EHAM does not count
    // against g5 of EDDF.
    AirportRecordState eddfState;
    EXPECT_TRUE(lf_readAirportSubrecords(records[1].record, eddf, eddfState, "x.bgl"));
    // The plain id and the letters a to f make seven stands. The eighth spot finds no letter left,
    // is dropped and leaves the warning below.
    EXPECT_EQ(standIds(eddf.stands), (std::vector<std::string>{"g5", "g5a", "g5b", "g5c", "g5d", "g5e", "g5f"}));
    EXPECT_EQ(scanLines(), std::vector<std::string>{"===> ===> Warning more then 6 the same ids g5, in x.bgl"});
}

TEST_F(BglTest, HelipadsOncePerPlaceAndRecord)
{
    // The second helipad has the place of the first but another size, so the radius of 10 m below,
    // half of 20, proves that the first one is kept.
    const json twice = json::array(
        {helipadRecord(a14Lat, a14Lon, 20.0), helipadRecord(a14Lat, a14Lon, 30.0), helipadRecord(d4Lat, d4Lon, 16.0)});
    const auto airports
        = readAirports(bglWith(json::array({airportRecord("EDDF", twice), airportRecord("EHAM", twice)})));
    ASSERT_EQ(airports.size(), 2u);
    for (const AirportFileData& airport : airports) {
        ASSERT_EQ(airport.stands.size(), 2u) << airport.code;
        EXPECT_EQ(airport.stands[0].id, "helipad1");
        EXPECT_NEAR(airport.stands[0].radius * Stand::metresPerNm, 10.0, 1e-9); // the first one stays
        // The skipped helipad uses up no number, so the next one is helipad2 and not helipad3.
        EXPECT_EQ(airport.stands[1].id, "helipad2");
    }
    // One line per airport. The places already seen belong to the airport's record, so EHAM keeps
    // its own helipads although EDDF has the same ones.
    EXPECT_EQ(scanLines(), (std::vector<std::string>(2, "double helipad  (skipped) 50.047833,8.567750")));
}

TEST_F(BglTest, OnlyTheFirstParkingSubrecordIsRead)
{
    const auto airports = readAirports(bglWith(json::array(
        {airportRecord("EHAM", json::array({helipadRecord(a14Lat, a14Lon, 20.0), parkingRecord(gates(1)),
                                            parkingRecord(gates(3)), helipadRecord(d4Lat, d4Lon, 20.0)}))})));
    // Neither the three gates of the second parking sub-record nor the helipad behind it appear.
    // The walk through an airport's sub-records thus ends at the second parking sub-record at the
    // latest.
    ASSERT_EQ(airports[0].stands.size(), 2u);
    EXPECT_EQ(airports[0].stands[0].id, "helipad1");
    EXPECT_EQ(airports[0].stands[1].id, "g1");
}

TEST_F(BglTest, UnknownRecordKindsAreSteppedOver)
{
    // A name sub-record and a record of another kind between the airports.
    const json name = {{"kind", 0x19}, {"bytes", "53 63 68 69 70 68 6f 6c"}};
    const json other = {{"kind", 0x99}, {"words", json::array({1, 2, 3})}};
    // A record with a kind other than the airport's and long enough to hold many fields. Taken for
    // an airport, or stepped over by a wrong size, it would change the count or lose EDDF behind
    // it.
    const json notAnAirport = {{"kind", 0x57}, {"words", json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}};
    const auto airports = readAirports(bglWith(
        json::array({other, airportRecord("EHAM", json::array({name, parkingRecord(gates(2)), name})), notAnAirport,
                     other, airportRecord("EDDF", json::array({other, helipadRecord(a14Lat, a14Lon, 20.0)}))})));
    ASSERT_EQ(airports.size(), 2u);
    EXPECT_EQ(airports[0].stands.size(), 2u);
    EXPECT_EQ(airports[1].code, "EDDF");
    EXPECT_EQ(airports[1].stands.size(), 1u);
}

TEST_F(BglTest, AirportsWithoutAValidCodeAreLeftOut)
{
    json noCode = airportRecord("EHAM", json::array({parkingRecord(gates(2))}));
    noCode.erase("ident");
    noCode["identWord"] = bglwriter::packIdent("EHA");
    json blank = noCode;
    // The digits 16, 0, 12 and 24, written as a sum: the zero in second place is the blank. The
    // decoder marks such a code as invalid.
    blank["identWord"] = ((16u * 38 * 38 + 12) * 38 + 24) << 5; // E, blank, A, M
    // A wrong code is no fault in the layout: nothing is thrown, both airports are left out with
    // their stands, and the valid one behind them is still read.
    const auto airports = readAirports(bglWith(json::array({noCode, blank, airportRecord("EDDF", json::array())})));
    ASSERT_EQ(airports.size(), 1u);
    EXPECT_EQ(airports[0].code, "EDDF");
}

TEST_F(BglTest, OnlyPlainAirportSectionsOfTheRightHeaderAreWalked)
{
    const json file = bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(gates(1))}))}));
    json header = file;
    header["headerSize"] = 0x40;
    EXPECT_TRUE(readAirports(header).empty());
    json wide = file;
    wide["sections"][0]["flags"] = 0x10000;
    EXPECT_TRUE(readAirports(wide).empty());
    json other = file;
    other["sections"][0]["type"] = 0x65;
    EXPECT_TRUE(readAirports(other).empty());
    json empty = file;
    empty["sections"][0]["subsections"] = json::array();
    EXPECT_TRUE(readAirports(empty).empty());
    // The unchanged file gives its airport, so each empty result above comes from the one change
    // made there.
    EXPECT_EQ(readAirports(file).size(), 1u);
}

TEST_F(BglTest, EverySubsectionAndEverySectionIsWalked)
{
    json file = bglWith(json::array({airportRecord("EHAM", json::array())}));
    file["sections"][0]["subsections"].push_back({{"records", json::array({airportRecord("EDDF", json::array())})}});
    // A section of another type between two airport sections, to show that the walk passes over it
    // instead of ending there.
    file["sections"].push_back({{"type", 0x65}, {"subsections", json::array({{{"records", json::array()}}})}});
    file["sections"].push_back(
        {{"type", "airport"},
         {"subsections", json::array({{{"records", json::array({airportRecord("LSZH", json::array())})}}})}});
    const auto airports = readAirports(file);
    std::vector<std::string> codes;
    for (const AirportFileData& airport : airports)
        codes.push_back(airport.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"EHAM", "EDDF", "LSZH"}));
}

TEST_F(BglTest, TheWalkStaysInsideItsSection)
{
    // The subsection holds only EHAM; EDDF lies behind it in the file.
    json file = bglWith(json::array({airportRecord("EHAM", json::array()), airportRecord("EDDF", json::array())}));
    const bglwriter::Image image = bglwriter::build(file);
    std::size_t ehamSize = 0;
    for (const bglwriter::Piece& piece : image.pieces)
        if (piece.what == "record airport EHAM")
            ehamSize = piece.size;
    ASSERT_GT(ehamSize, 0u);
    // Cut to the size of the first record, the subsection ends exactly on a record boundary, which
    // is allowed. The bytes of EDDF stay in the file but belong to no subsection.
    file["sections"][0]["subsections"][0]["dataSize"] = ehamSize;
    const auto airports = readAirports(file);
    ASSERT_EQ(airports.size(), 1u);
    EXPECT_EQ(airports[0].code, "EHAM");
}

// --- layouts: byte offsets, subsections out of order, shared and overlapping data -----

// The byte offset and size of the n-th piece of that name.
bglwriter::Piece lf_piece(const bglwriter::Image& image, const std::string& what, std::size_t nth = 0)
{
    // The counter goes down only for pieces whose name matches, because && stops before it
    // otherwise. With nth = 1 the first match compares 1 with 0 and leaves 0, and the second match
    // is returned.
    for (const bglwriter::Piece& piece : image.pieces)
        if (piece.what == what && nth-- == 0)
            return piece;
    // Marks the test as failed and returns an empty piece, so the caller goes on with offset and
    // size 0.
    ADD_FAILURE() << "no " << what;
    return {};
}

TEST_F(BglTest, RecordsAtAnyByteOffsetAreRead)
{
    // Names of 1 to 4 bytes after their header give sub-records of 7 to 10
    // bytes; a gap of 1 to 3 bytes puts the subsection's data off the
    // 4-byte grid, and so does a record of an odd size before the airport.
    const auto name = [](const char* hex) { return json{{"kind", 0x19}, {"bytes", hex}, {"pad", false}}; };
    const json helipad = helipadRecord(a14Lat, a14Lon, 20.0);
    const json parking = parkingRecord(gates(2));
    // Lays out one airport with the given sub-records, after the records in before, and moves the
    // start of the data by gap bytes.
    const auto file = [&](json subrecords, int gap, json before) {
        json records = std::move(before);
        records.push_back(airportRecord("EHAM", std::move(subrecords)));
        json description = bglWith(records);
        description["sections"][0]["subsections"][0]["gap"] = gap;
        // A record of 6 to 9 bytes behind the airport ends the file at a
        // multiple of 4 bytes.
        const std::size_t size = bglwriter::build(description).bytes.size() + 6;
        // The record's own header takes 6 bytes, which size already includes, and each byte of
        // content is two hex digits. If size leaves the remainder 1, (4 - 1) % 4 = 3 bytes are
        // added, six digits; with remainder 0 none are.
        description["sections"][0]["subsections"][0]["records"].push_back(
            {{"kind", 0x99}, {"bytes", std::string("000000").substr(0, 2 * ((4 - size % 4) % 4))}, {"pad", false}});
        return description;
    };
    const struct {
        std::string name;
        json description;
    } cases[] = {
        {"a name of 7 bytes before the parking", file(json::array({helipad, name("53"), parking}), 0, json::array())},
        {"a name of 9 bytes before the helipad",
         file(json::array({name("53 63 68"), helipad, parking}), 0, json::array())},
        {"names of 10 and 7 bytes", file(json::array({name("53 63 68 69"), helipad, name("53"), parking}), 0,
                                         json::array())},
        {"data at an odd byte", file(json::array({helipad, parking}), 1, json::array())},
        {"data at byte 2 of a word", file(json::array({helipad, parking}), 2, json::array())},
        {"data at byte 3 of a word, a name of 9", file(json::array({helipad, name("53 63 68"), parking}), 3,
                                                       json::array())},
        {"a record of 7 bytes before the airport",
         file(json::array({helipad, parking}), 0, json::array({{{"kind", 0x99}, {"bytes", "01"}, {"pad", false}}}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gf_clearScanLog();
        const auto airports = readAirports(c.description);
        ASSERT_EQ(airports.size(), 1u);
        // The same three stands whatever the offset. Were a record's start rounded to a multiple
        // of 4, the walk would miss the next header in the shifted cases.
        EXPECT_EQ(standIds(airports[0].stands), (std::vector<std::string>{"helipad1", "g1", "g2"}));
        EXPECT_NEAR(airports[0].stands[2].latitude, d4Lat + 0.0002, positionTolerance);
        EXPECT_TRUE(scanLines().empty());
    }
}

TEST_F(BglTest, EverySubsectionsOwnDataAreRead)
{
    // The table lists EHAM, EDDF, LSZH; their data lie in the order LSZH,
    // EHAM, EDDF.
    json file = {{"sections", json::array({{{"type", "airport"},
                                            {"dataOrder", json::array({2, 0, 1})},
                                            {"subsections", json::array()}}})}};
    for (const char* code : {"EHAM", "EDDF", "LSZH"})
        file["sections"][0]["subsections"].push_back(
            {{"records", json::array({airportRecord(code, json::array({parkingRecord(gates(1))}))})}});
    // The airports come in the order of their data in the file, not in that of the table.
    // dataOrder 2, 0, 1 puts the third subsection's data first, so LSZH leads.
    EXPECT_EQ(codes(readAirports(file)), (std::vector<std::string>{"LSZH", "EHAM", "EDDF"}));
    for (const AirportFileData& airport : readAirports(file))
        EXPECT_EQ(airport.stands.size(), 1u) << airport.code;
}

TEST_F(BglTest, RecordsThatSeveralSectionsListAreReadOnce)
{
    // One subsection of EHAM, EDDF and LSZH, each with a parking spot, and
    // more subsections or sections that list the stretches of its data
    // given by `point` (once the file is laid out, which they do not change).
    json records = json::array();
    for (const char* code : {"EHAM", "EDDF", "LSZH"})
        records.push_back(airportRecord(code, json::array({parkingRecord(gates(1))})));
    struct Places {
        bglwriter::Piece data, eham, eddf, lszh;
    };
    using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;
    // Builds the description once with empty extra subsections to learn where each record lies,
    // then writes those offsets and sizes into the extra entries. The function given may return at
    // most as many stretches as there are extra subsections and sections together.
    const auto file = [&](std::size_t subsections, std::size_t sections,
                          const std::function<Stretches(const Places&)>& point) {
        json description = bglWith(records);
        for (std::size_t i = 0; i < subsections; ++i)
            description["sections"][0]["subsections"].push_back(json::object());
        for (std::size_t i = 0; i < sections; ++i)
            description["sections"].push_back(
                {{"type", "airport"}, {"subsections", json::array({json::object()})}});
        const bglwriter::Image image = bglwriter::build(description);
        const Stretches stretches = point({lf_piece(image, "subsection data"), lf_piece(image, "record airport EHAM"),
                                           lf_piece(image, "record airport EDDF"),
                                           lf_piece(image, "record airport LSZH")});
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            // The first stretches go to the extra subsections of section 0, behind its own one,
            // and the rest to the extra sections, one each. With no extra subsections, stretch 0
            // goes to section 1.
            json& subsection = i < subsections ? description["sections"][0]["subsections"][i + 1]
                                               : description["sections"][i - subsections + 1]["subsections"][0];
            subsection["dataOffset"] = stretches[i].first;
            subsection["dataSize"] = stretches[i].second;
        }
        return description;
    };
    const struct {
        std::string name;
        json description;
    } cases[] = {
        {"sections that share the table", [&] {
             json description = bglWith(records);
             // Five more sections that use the subsection table of the first one itself, where the
             // other cases have entries of their own for the same data.
             for (int i = 0; i < 5; ++i)
                 description["sections"].push_back({{"type", "airport"}, {"sameSubsectionsAs", 0}});
             return description;
         }()},
        {"subsections of the same data", file(2, 0, [](const Places& p) {
             return Stretches{{p.data.offset, p.data.size}, {p.data.offset, p.data.size}};
         })},
        {"a section of its own on the same data",
         file(0, 1, [](const Places& p) { return Stretches{{p.data.offset, p.data.size}}; })},
        {"data that begin at the second record", file(1, 0, [](const Places& p) {
             // From the start of EDDF to the end of the data: the end is offset plus size of the
             // whole, and the start of EDDF is taken from it.
             return Stretches{{p.eddf.offset, p.data.offset + p.data.size - p.eddf.offset}};
         })},
        {"data of the middle record",
         file(1, 0, [](const Places& p) { return Stretches{{p.eddf.offset, p.eddf.size}}; })},
        {"data of the first two records",
         file(0, 1, [](const Places& p) { return Stretches{{p.eham.offset, p.lszh.offset - p.eham.offset}}; })},
        {"nested stretches, shortest first", file(3, 0, [](const Places& p) {
             // The shortest stretch comes first, and each longer one begins before it. Having read
             // the last record must not keep the records in front of it from being found.
             return Stretches{{p.lszh.offset, p.lszh.size},
                              {p.eddf.offset, p.eddf.size + p.lszh.size},
                              {p.data.offset, p.data.size}};
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto airports = readAirports(c.description);
        EXPECT_EQ(codes(airports), (std::vector<std::string>{"EHAM", "EDDF", "LSZH"}));
        // The list of codes shows that no airport comes twice; this shows that no stands were
        // gathered twice into one airport either.
        for (const AirportFileData& airport : airports)
            EXPECT_EQ(airport.stands.size(), 1u) << airport.code;
    }
}

TEST_F(BglTest, AHostileFileOfSharedSectionsIsReadOnce)
{
    // 3,000 airport sections that all list the one subsection of 3,000
    // airports (270 KB): each airport is found once, not once per section.
    constexpr int sections = 3000;
    constexpr int airports = 3000;
    std::vector<std::string> codes;
    json records = json::array();
    for (int i = 0; i < airports; ++i) {
        std::string& code = codes.emplace_back("EAAA");
        // Writes i in base 26 into the last three letters, lowest digit last: 27 gives the digits
        // 0, 1, 1 and so EABB. Three letters allow 17576 codes, so the 3000 used are all
        // different.
        for (std::size_t k = 3, n = static_cast<std::size_t>(i); k > 0; --k, n /= 26)
            code[k] = static_cast<char>('A' + n % 26);
        records.push_back(airportRecord(code, json::array()));
    }
    json file = bglWith(records);
    // 2,999 sections more. Read once per section, the file would give 3,000 * 3,000 = 9,000,000
    // airports, so the work has to follow the size of the data and not the number of lists.
    for (int i = 1; i < sections; ++i)
        file["sections"].push_back({{"type", "airport"}, {"sameSubsectionsAs", 0}});
    const std::string bytes = bglwriter::build(file).bytes;
    std::vector<std::string> found;
    for (const AirportRecordRef& airport : lf_findAirportRecords(bytes))
        found.push_back(airport.code);
    EXPECT_EQ(found, codes);
}

// --- the task body -------------------------------------------------------------------

TEST_F(BglTest, FilesWithNothingToReadEndQuietly)
{
    // Cut to 59 bytes below, one short of the 60 from which a file is judged by its layout. The
    // other cases are a missing file, a header size of 0 and a folder in place of a file.
    const std::string bytes
        = bglwriter::build(bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(gates(2))}))}))).bytes;
    json header = bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(gates(2))}))}));
    header["headerSize"] = 0;
    const int before = TaskThrottle::activeTasks.load();
    for (const fs::path& file : {sceneryFolder() / "missing.bgl", writeBytes("short.bgl", bytes.substr(0, 59)),
                                 writeBgl("header.bgl", header), sceneryFolder()}) {
        runTask(file);
        // Each early way out of the task must give the slot back, or the throttle would have one
        // fewer for the rest of the scan.
        EXPECT_EQ(TaskThrottle::activeTasks.load(), before) << file;
    }
    EXPECT_TRUE(scanLines().empty());
    EXPECT_FALSE(fs::exists(myThirdpartyFolder));
}

// A file that breaks the layout, as one change to a well-formed one.
struct Malformed {
    std::string name;
    json description;
};

json lf_withSubrecords(json subrecords)
{
    // A sound EDDF stands in front of the airport with the fault, so that a reader that works
    // record by record would have something to write before it meets the fault.
    return bglWith(json::array({airportRecord("EDDF", json::array()), airportRecord("EHAM", std::move(subrecords))}));
}

std::vector<Malformed> lf_malformedFiles()
{
    // Each case starts from the same sound file and changes one value, so an exception can be put
    // down to that value. The four helpers below differ in what they reach: a sub-record, a spot,
    // the airport's record or the whole file.
    const json parking = parkingRecord(gates(3));
    const json helipad = helipadRecord(a14Lat, a14Lon, 20.0);
    std::vector<Malformed> cases;
    const auto add = [&](std::string name, json description) {
        cases.push_back({std::move(name), std::move(description)});
    };
    // Position 0 is the helipad and 1 the parking sub-record.
    const auto withSub = [&](std::string name, std::size_t at, const char* key, json value) {
        json subs = json::array({helipad, parking});
        subs[at][key] = std::move(value);
        add(std::move(name), lf_withSubrecords(subs));
    };
    const auto withSpot = [&](std::string name, const char* key, json value) {
        // The fault lies in the second of three gates, with a sound one on either side.
        json spots = gates(3);
        spots[1][key] = std::move(value);
        add(std::move(name), lf_withSubrecords(json::array({helipad, parkingRecord(spots)})));
    };
    const auto withAirport = [&](std::string name, const char* key, json value) {
        json file = lf_withSubrecords(json::array({helipad, parking}));
        // Record 1 is EHAM, as EDDF is record 0.
        file["sections"][0]["subsections"][0]["records"][1][key] = std::move(value);
        add(std::move(name), file);
    };
    const auto withFile = [&](std::string name, const std::function<void(json&)>& change) {
        json file = lf_withSubrecords(json::array({helipad, parking}));
        change(file);
        add(std::move(name), file);
    };

    // A size of zero would leave a walk standing on the same record for ever, 4 is less than a
    // record's own header of 6 bytes, and a negative size would lead backwards.
    withAirport("airport size zero", "recordSize", 0);
    withAirport("airport size 4", "recordSize", 4);
    withAirport("airport size negative", "recordSize", -16);
    withAirport("airport size past the subsection", "recordSize", 1000);
    // Close to the largest signed 32-bit number, so adding a record's offset in that type would
    // overflow. The check has to compare the size with the bytes left.
    withAirport("airport size past the file", "recordSize", 0x7ffffff0);
    withAirport("airport shorter than its fields", "recordSize", 40);
    withSub("helipad size zero", 0, "recordSize", 0);
    withSub("helipad size past the airport", 0, "recordSize", 4000);
    withSub("helipad shorter than its fields", 0, "recordSize", 16);
    withSub("parking size zero", 1, "recordSize", 0);
    withSub("parking size negative", 1, "recordSize", -8);
    withSub("parking size past the airport", 1, "recordSize", 300);
    // Three gates are written, so the fourth would be read from behind the record.
    withSub("parking count past its record", 1, "count", 4);
    withSub("parking count far past its record", 1, "count", 0xffff);
    withSpot("airline count past the record", "airlineCount", 200);
    // Comparisons with NaN are false, so a test that merely skips values below or above a bound
    // would let it through. Numbers that are not finite therefore make the file malformed, unlike
    // a radius out of range, which costs one spot.
    withSub("helipad size NaN", 0, "size", "NaN");
    withSub("helipad size infinite", 0, "size", "Infinity");
    withSpot("parking radius NaN", "radius", "NaN");
    withSpot("parking radius infinite", "radius", "-Infinity");
    withSpot("parking heading NaN", "heading", "NaN");
    withSpot("parking heading infinite", "heading", "Infinity");
    withFile("unknown sub-record past the airport", [](json& file) {
        json& subs = file["sections"][0]["subsections"][0]["records"][1]["records"];
        // Put in front of the helipad: the size of an unknown record is checked too, since
        // stepping over it relies on nothing else.
        subs.insert(subs.begin(), json{{"kind", 0x99}, {"words", json::array({1})}, {"recordSize", 400}});
    });
    withFile("unknown record of size zero", [](json& file) {
        file["sections"][0]["subsections"][0]["records"].push_back(
            {{"kind", 0x99}, {"words", json::array({1})}, {"recordSize", 0}});
    });
    withFile("section count past the file", [](json& file) { file["sectionCount"] = 1000; });
    withFile("subsection table past the file",
             [](json& file) { file["sections"][0]["subsectionTableOffset"] = 100000; });
    withFile("subsection count past the file", [](json& file) { file["sections"][0]["subsectionCount"] = 100000; });
    withFile("subsection data past the file",
             [](json& file) { file["sections"][0]["subsections"][0]["dataSize"] = 100000; });
    // Close to the top of 32 bits, where offset plus size can wrap round to a small number that
    // would seem to lie inside the file.
    withFile("subsection data offset past the file",
             [](json& file) { file["sections"][0]["subsections"][0]["dataOffset"] = 0xfffffff0u; });
    withFile("subsection data that end inside a record",
             [](json& file) { file["sections"][0]["subsections"][0]["dataSize"] = 200; });
    withFile("subsection tables that overlap in part", [](json& file) {
        // The first table lies at byte 96, behind the header and two section entries.
        file["sections"].push_back(
            {{"type", "airport"}, {"subsectionCount", 1}, {"subsectionTableOffset", 104}});
    });
    withFile("subsection data that start inside a record", [](json& file) {
        json& subsections = file["sections"][0]["subsections"];
        subsections.push_back(json::object());
        // Built once to learn where EHAM lies. The sub-records begin 68 bytes into an airport's
        // record, so the second subsection starts on a header, but on one that belongs to the
        // inside of another record.
        const bglwriter::Image image = bglwriter::build(file);
        const bglwriter::Piece eham = lf_piece(image, "record airport EHAM");
        // EHAM's helipad, as a record of its own.
        subsections[1]["dataOffset"] = eham.offset + 68;
        subsections[1]["dataSize"] = eham.size - 68;
    });
    withFile("records that overlap", [](json& file) {
        // The second subsection's data come first: a record of 28 bytes
        // that reaches 16 bytes into EDDF, the first record of the first.
        file["sections"][0]["dataOrder"] = json::array({1, 0});
        // The record is written with 6 bytes of header and 4 of content, padded to 12, and claims
        // 28, hence the 16 bytes it takes from EDDF. Its subsection claims 28 too, so the size
        // fits there and only the overlap is at fault.
        file["sections"][0]["subsections"].push_back(
            {{"records", json::array({{{"kind", 0x99}, {"words", json::array({1})}, {"recordSize", 28}}})},
             {"dataSize", 28}});
    });
    return cases;
}

TEST_F(BglTest, MalformedFilesAreRefusedWhole)
{
    // A fixed answer in place of the real lookup, so the result does not depend on what is known
    // about publishers.
    publisherLookup = [](const std::string&) { return PublisherInfo{"unknown", {}, {}}; };
    const int before = TaskThrottle::activeTasks.load();
    for (const Malformed& c : lf_malformedFiles()) {
        SCOPED_TRACE(c.name);
        gf_clearScanLog();
        const fs::path bgl = writeBgl("malformed.bgl", c.description);
        EXPECT_THROW(runTask(bgl), BglFormatError);
        // The task passes the exception on to its caller, and its slot must be free again all the
        // same.
        EXPECT_EQ(TaskThrottle::activeTasks.load(), before);
        EXPECT_EQ(scanLines(), std::vector<std::string>{"===> !? Exception in lf_toParkingPositions: " + bgl.string()});
        // Not even EDDF, which comes before the fault, was made.
        EXPECT_FALSE(fs::exists(myThirdpartyFolder)) << c.name;
    }
}

TEST_F(BglTest, FilesCutAtAnyRecordBoundaryAreRefused)
{
    publisherLookup = [](const std::string&) { return PublisherInfo{"unknown", {}, {}}; };
    json spots = gates(2);
    // Airline codes make the spots differ in length, which gives the cuts below more uneven places
    // to fall on.
    spots[0]["airlines"] = json::array({"KLM", "MPH"});
    const json description = bglWith(
        json::array({airportRecord("EDDF", json::array()),
                     {{"kind", 0x99}, {"words", json::array({1})}},
                     airportRecord("EHAM", json::array({helipadRecord(a14Lat, a14Lon, 20.0), parkingRecord(spots)}))}));
    const bglwriter::Image image = bglwriter::build(description);
    // A set, because the end of one piece is often the start of the next. The full length is taken
    // out again, as it is no cut.
    std::set<std::size_t> cuts;
    for (const bglwriter::Piece& piece : image.pieces) {
        cuts.insert(piece.offset);
        cuts.insert(piece.offset + piece.size);
    }
    cuts.erase(image.bytes.size());
    // Guards the loop below: with hardly any pieces listed it would pass without testing much.
    ASSERT_GE(cuts.size(), 10u);
    const int before = TaskThrottle::activeTasks.load();
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        gf_clearScanLog();
        const fs::path bgl = writeBytes("cut.bgl", image.bytes.substr(0, cut));
        // Under 60 bytes a file counts as holding nothing and ends quietly. From there on the
        // tables and sizes point past the end of what is left, and the file is refused with one
        // line in the scan log.
        if (cut < 60) {
            EXPECT_NO_THROW(runTask(bgl)); // too short to hold anything
            EXPECT_TRUE(scanLines().empty());
        } else {
            EXPECT_THROW(runTask(bgl), BglFormatError);
            EXPECT_EQ(scanLines().size(), 1u);
        }
        EXPECT_EQ(TaskThrottle::activeTasks.load(), before);
    }
    EXPECT_FALSE(fs::exists(myThirdpartyFolder));

    // Any other length as well, down to the byte: never a read outside the
    // words, and never an airport of a cut file.
    for (std::size_t cut = 0; cut < image.bytes.size(); ++cut) {
        // Two outcomes are right for a cut file: no airport, or a BglFormatError. An exception of
        // another type leaves the loop and fails the test.
        try {
            EXPECT_TRUE(readAirports(image.bytes.substr(0, cut)).empty()) << cut;
        } catch (const BglFormatError&) {
        }
    }
    // The whole file gives both airports, so the empty results above come from the cuts and not
    // from the description.
    EXPECT_EQ(readAirports(image.bytes).size(), 2u);
}

} // namespace
} // namespace twk
