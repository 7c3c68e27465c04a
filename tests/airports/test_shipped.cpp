// The airport data the program folder ships, as the build stages it: the
// airports list and names made from the OurAirports table, and the archived
// parking files made from the ground networks. Each is read back through the
// program's own readers and compared with the reference tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airportfiles_fixture.h"
#include "airports/airportlist.h"
#include "airports/lookup.h"
#include "airports/parkingfile.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/xmlmeta.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::AirportFilesTest;

// Both roots are paths that the build passes in as macros. The first is the staged program folder
// under test, and the second holds the tables the expectations are worked out from. The expected
// values below come from the reference side, not from the staged files themselves.
const fs::path staged = TWK_PROGRAM_DIR;
const fs::path reference = TWK_REFERENCE_DATA_DIR;

// One RFC 4180 record on one line.
std::vector<std::string> lf_splitCsv(const std::string& line)
{
    // Starting with one empty field keeps back() valid from the first character on. An empty line
    // therefore gives one empty field, and "a,,b" gives three with an empty one in the middle.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside a quoted field stands for one quote character, and ++i steps over
        // the second of the pair. This test has to come before the plain quote test, which would
        // toggle twice and lose the character. The record "say ""hi"", ok",2 becomes the two
        // fields say "hi", ok and 2.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The rows of a reference table by column name.
std::vector<std::map<std::string, std::string>> lf_readTable(const fs::path& path)
{
    // If the file can't be opened, the header read fails, line stays empty and the loop below ends
    // at once, so the caller gets no rows instead of an exception.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = lf_splitCsv(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = lf_splitCsv(line);
        std::map<std::string, std::string> row;
        // The shorter of header and record sets the limit. Surplus fields are dropped, and a
        // column the record lacks is left out of the map, so a later row.at() on that column
        // throws instead of giving an empty text.
        for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i)
            row[header[i]] = fields[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

class ShippedAirportData : public AirportFilesTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before anything is copied. The two lists may then meet files of the
        // same name, which is why they are copied with overwrite_existing; without it copy_file
        // throws on an existing target.
        AirportFilesTest::SetUp();
        for (const char* name : {"airports_msfs.xml", "airports_msfs_names.xml"})
            fs::copy_file(staged / "input" / name, inputFolder / name, fs::copy_options::overwrite_existing);
        fs::create_directories(airportArchiveFolder);
        // With the target folder already there, a recursive copy puts the contents of the staged
        // archive straight into it. No overwrite option is given, so a file of the same name in
        // the target would make this throw and fail the set-up.
        fs::copy(staged / "airports" / "archive", airportArchiveFolder, fs::copy_options::recursive);
    }
};

bool lf_isIndicator(const std::string& code)
{
    // Plain range comparisons accept just the capitals A to Z, whatever the locale. "EHAM" passes,
    // while "00AK" fails on its digits and a three-letter or lower-case code fails too.
    return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

TEST_F(ShippedAirportData, TheListHoldsEveryAirportWithAnIcaoIndicatorOnce)
{
    ASSERT_TRUE(gf_readAirports());

    // The airports of the table with a four-letter indicator, by the icao
    // column or by the ident.
    std::set<std::string> expected;
    for (const auto& row : lf_readTable(reference / "airports.csv")) {
        // The icao column wins. The ident counts only when that column holds no four-letter
        // indicator, and a row with neither adds nothing. The set folds repeated indicators into
        // one, as the program's list must.
        if (lf_isIndicator(row.at("icao_code")))
            expected.insert(row.at("icao_code"));
        else if (lf_isIndicator(row.at("ident")))
            expected.insert(row.at("ident"));
    }
    // The codes are kept in list order, duplicates included, because a set would hide both.
    // is_sorted accepts equal neighbours, so the size comparison is what catches a code listed
    // twice.
    std::vector<std::string> codes;
    for (const Airport& airport : airportList)
        codes.push_back(airport.code);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size()) << "no code twice";
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()), expected);
    EXPECT_LE(airportList.size(), 44000u) << "the room the program reserves";

    const std::optional<Airport> schiphol = gf_findAirport("EHAM");
    // This assertion stops the test before the optional is dereferenced. The airport suits the
    // check because its altitude is negative, so a lost sign would show.
    ASSERT_TRUE(schiphol);
    EXPECT_EQ(schiphol->iata, "AMS");
    EXPECT_NEAR(schiphol->lat, 52.308601, 1e-9);
    EXPECT_NEAR(schiphol->lon, 4.76389, 1e-9);
    EXPECT_FLOAT_EQ(schiphol->alt, -11.0f);
    // A row known by its icao column, whose ident is a local code.
    const std::optional<Airport> byIcaoColumn = gf_findAirport("OEBT");
    ASSERT_TRUE(byIcaoColumn);
    EXPECT_FALSE(gf_findAirport("00AK")) << "a local code is no indicator";
}

TEST_F(ShippedAirportData, EveryAirportHasItsName)
{
    ASSERT_TRUE(gf_readAirports());
    ASSERT_TRUE(gf_readAirportNames());

    // Equal sizes and a non-empty name for each listed code together mean that no name belongs to
    // a code outside the list, given that the codes are unique as the test above demands.
    EXPECT_EQ(airportNames.size(), airportList.size());
    for (const Airport& airport : airportList)
        EXPECT_FALSE(airportNames[airport.code].empty()) << airport.code;
    EXPECT_EQ(airportNames["EHAM"], "Amsterdam Airport Schiphol");
    EXPECT_EQ(airportNames["EDDF"], "Frankfurt Main Airport");
}

// One row of a stands table. A type of "cargo" or "ga" sets one of the two flags in the parking
// file, and another type sets neither. The airlines stay in table order, which the comparison
// relies on.
struct ReferenceStand {
    std::string name;
    std::string type;
    double lat = 0.0;
    double lon = 0.0;
    double heading = 0.0;
    double radius = 0.0;
    std::vector<std::string> airlines;
};

std::vector<ReferenceStand> lf_referenceStands(const std::string& code)
{
    std::vector<ReferenceStand> stands;
    for (const auto& row : lf_readTable(reference / ("stands_" + code + ".csv"))) {
        // A missing column throws from at() and a text that is no number throws from stod(), so a
        // damaged table fails the test instead of giving stands at zero.
        ReferenceStand stand{row.at("name"), row.at("type"), std::stod(row.at("lat_deg")), std::stod(row.at("lon_deg")),
                             std::stod(row.at("heading_deg")), std::stod(row.at("radius_m")), {}};
        // The airline codes share one quoted CSV field and are split here a second time. "KLM,TRA"
        // gives two codes, an empty field gives none, and empty pieces between commas are skipped.
        std::stringstream codes(row.at("airline_codes"));
        for (std::string airline; std::getline(codes, airline, ',');)
            if (!airline.empty())
                stand.airlines.push_back(airline);
        stands.push_back(std::move(stand));
    }
    return stands;
}

std::vector<std::string> lf_attributeNames(pugi::xml_node node)
{
    std::vector<std::string> names;
    // The names come in document order, so comparing the result with a list checks the order of
    // the attributes as well as their presence.
    for (pugi::xml_attribute attribute : node.attributes())
        names.emplace_back(attribute.name());
    return names;
}

// Every archived file the build staged: a parking file the loader accepts
// (meta header, altitude), its stands those of the airport's ground network.
TEST_F(ShippedAirportData, EveryArchivedFileHoldsTheStandsOfItsGroundNetwork)
{
    ASSERT_TRUE(gf_readAirports());
    std::vector<std::string> archived;
    for (const fs::directory_entry& entry : fs::directory_iterator(archiveStockFolder))
        archived.push_back(entry.path().stem().string());
    // A directory iterator promises no order, hence the sort before the comparison. Another
    // archived airport needs its code in this list and a stands table of its own in the reference
    // folder.
    std::sort(archived.begin(), archived.end());
    ASSERT_EQ(archived, (std::vector<std::string>{"EDDF", "EHAM"}));

    for (const std::string& code : archived) {
        SCOPED_TRACE(code);
        const fs::path path = gf_findAirportFile(code);
        ASSERT_EQ(path, archiveStockFolder / gf_xmlFileName(code));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(path.c_str()));
        EXPECT_TRUE(gf_checkMetaHeader(doc));
        const std::optional<Airport> airport = gf_findAirport(code);
        ASSERT_TRUE(airport);
        // The file holds whole numbers, so the list's altitude is rounded to the nearest one
        // before comparing; -11.0 becomes -11.
        EXPECT_EQ(gf_getXmlInt(doc, "altitude"), static_cast<int>(std::lround(airport->alt)));
        EXPECT_EQ(lf_readPublisher(path), "stock");
        EXPECT_FALSE(gf_getXmlString(doc, "airport_name").value_or("").empty());
        EXPECT_FALSE(gf_hasQualityFactor(code)) << "nothing was learned for these files";

        const std::vector<ReferenceStand> expected = lf_referenceStands(code);
        std::vector<pugi::xml_node> stands;
        std::set<std::string> ids;
        for (pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos")) {
            stands.push_back(parkpos);
            EXPECT_TRUE(ids.insert(parkpos.attribute("id").value()).second)
                << "stand " << parkpos.attribute("id").value() << " twice";
            // The lists are exact. A parkpos with an extra attribute fails, and so does an option
            // carrying cs or soft, which options written from learning can have.
            EXPECT_EQ(lf_attributeNames(parkpos),
                      (std::vector<std::string>{"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"}));
            for (pugi::xml_node opt : parkpos.children("opt"))
                EXPECT_EQ(lf_attributeNames(opt), (std::vector<std::string>{"reg", "airl", "type", "day", "hh"}));
        }
        EXPECT_EQ(gf_readNumParkpos(path), static_cast<int>(stands.size()));
        // Equal counts matter for the loop below. It removes one file stand for each network
        // stand, so when it ends without failure no file stand is left unmatched.
        ASSERT_EQ(stands.size(), expected.size());
        // The order is that of plain text, not of numbers: "A10" comes before "A2".
        EXPECT_TRUE(std::is_sorted(stands.begin(), stands.end(), [](pugi::xml_node a, pugi::xml_node b) {
            return std::string(a.attribute("id").value()) < b.attribute("id").value();
        })) << "in id order";

        // Each network stand is there under its name, or with a letter when
        // the name repeats, at its place.
        for (const ReferenceStand& want : expected) {
            SCOPED_TRACE(want.name);
            const auto at = std::find_if(stands.begin(), stands.end(), [&](pugi::xml_node parkpos) {
                const std::string id = parkpos.attribute("id").value();
                // For the name "B13" the ids "B13" and "B13a" to "B13f" are accepted, but not
                // "B130" or "B13g". Stands that share a name are told apart by position; 1e-6
                // degrees of latitude is about 11 centimetres.
                const bool named = id == want.name
                    || (id.size() == want.name.size() + 1 && id.compare(0, want.name.size(), want.name) == 0
                        && id.back() >= 'a' && id.back() <= 'f');
                return named && std::abs(parkpos.attribute("latitude").as_double() - want.lat) < 1e-6
                    && std::abs(parkpos.attribute("longitude").as_double() - want.lon) < 1e-6;
            });
            ASSERT_NE(at, stands.end());
            // The node is a light handle into the document, so this copy stays usable, while the
            // erase at the end of the loop body makes the iterator invalid.
            const pugi::xml_node parkpos = *at;
            EXPECT_NEAR(parkpos.attribute("heading").as_double(), want.heading, 0.05);
            EXPECT_NEAR(parkpos.attribute("radius").as_double(), want.radius, 0.05);
            // value() returns a character pointer. The std::string on the other side makes this a
            // comparison of text, not of addresses.
            EXPECT_EQ(parkpos.attribute("cargo").value(), std::string(want.type == "cargo" ? "true" : "false"));
            EXPECT_EQ(parkpos.attribute("ramp").value(), std::string(want.type == "ga" ? "true" : "false"));
            std::vector<std::string> airlines;
            for (pugi::xml_node opt : parkpos.children("opt")) {
                airlines.emplace_back(opt.attribute("airl").value());
                EXPECT_STREQ(opt.attribute("reg").value(), "");
                EXPECT_STREQ(opt.attribute("day").value(), "0");
            }
            EXPECT_EQ(airlines, want.airlines);
            // Taking the matched stand out keeps it from answering for a second network stand with
            // the same name and nearly the same place.
            stands.erase(at);
        }

        // The program's own reader takes every stand, at its place, with
        // its airline codes as options.
        std::vector<Stand> read;
        ASSERT_NO_THROW(lf_readParkPositions(doc, read)) << "no stand id twice (error 94)";
        ASSERT_EQ(read.size(), expected.size());
        for (const ReferenceStand& want : expected) {
            // A matching start of the id is enough here, because the position already picks the
            // stand and the letter rule was checked above.
            const auto at = std::find_if(read.begin(), read.end(), [&](const Stand& stand) {
                return std::abs(stand.latitude - want.lat) < 1e-6 && std::abs(stand.longitude - want.lon) < 1e-6
                    && stand.id.compare(0, want.name.size(), want.name) == 0;
            });
            ASSERT_NE(at, read.end()) << want.name;
            EXPECT_EQ(at->cargo, want.type == "cargo") << want.name;
            EXPECT_EQ(at->options.size(), want.airlines.size()) << want.name;
            EXPECT_GT(at->radius, 0.0) << want.name;
        }
    }
}

TEST_F(ShippedAirportData, TheUsersDemoStandIsKnownAtSchiphol)
{
    EXPECT_TRUE(gf_airportFileExists("EHAM"));
    EXPECT_TRUE(gf_readApfForGateCheck("EHAM", "B13"));
    EXPECT_FALSE(gf_readApfForGateCheck("EHAM", "B99"));
    // The learned file keeps the name of the archived one and changes only the folder, from the
    // archive's stock folder to the learned one.
    EXPECT_EQ(lf_learnedPathOf(gf_findAirportFile("EHAM")), learnedStockFolder / "EHAM.xml");
}

} // namespace
} // namespace twk
