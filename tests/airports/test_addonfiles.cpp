// The files the add-on scan makes of the airports of a BGL file: a link to
// the archived parking file, a generated parking file, or both; the
// duplicate ids handed out by radius, the scan-log lines, the names that may
// not leave their folders, and two files of the same airport at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "airports/airportlist.h"
#include "airports/lookup.h"
#include "bgl_fixture.h"
#include "foundation/folders.h"
#include "support/testing.h"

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
using namespace testing;

// The publisher every package has in a test.
PublisherInfo fakePublisher;
// The path argument is ignored and the global is read at call time. A test can therefore assign
// fakePublisher between two scans and the next scan sees the new value, without installing the
// lookup again.
PublisherInfo lf_fakePublisherOf(const std::string&)
{
    return fakePublisher;
}

// What a generated file holds.
struct Generated {
    // numParkpos holds the count the file states, next to the stands read from it. Tests can so
    // check that the stated number and the actual number of stands agree.
    std::vector<Stand> stands;
    std::string publisher, bglPath, manufacturer, creator, airportName;
    int altitude = 0;
    int numParkpos = 0;
};

// Gives nullopt when the file is absent or is not well-formed XML, so a test asserts on the result
// before using it. It reads the stands with lf_readParkPositions and the single values by their
// parameter key.
std::optional<Generated> lf_readGenerated(const fs::path& file)
{
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return std::nullopt;
    Generated generated;
    lf_readParkPositions(document, generated.stands);
    const auto text = [&](const char* key) { return gf_getXmlString(document, key).value_or("<none>"); };
    generated.publisher = text("publisher");
    generated.bglPath = text("BGLpath");
    generated.manufacturer = text("manufacturer");
    generated.creator = text("creator");
    generated.airportName = text("airport_name");
    generated.altitude = std::stoi(text("altitude"));
    generated.numParkpos = std::stoi(text("num_parkpos"));
    return generated;
}

class AddonFilesTest : public BglTest {
protected:
    // The base set-up runs first, then the publisher lookup is pointed at the fake. Both the
    // fake's value and the pointer are set again before each test of this fixture, so a test may
    // change either one freely.
    void SetUp() override
    {
        BglTest::SetUp();
        fakePublisher = {"simaddon", {}, {}};
        publisherLookup = &lf_fakePublisherOf;
        // The counter is not set back to zero here; its value before the test is kept and made()
        // works with the difference.
        madeBefore = airportFilesMade.load();
    }

    // An archived parking file that says it has n stands.
    void archive(const fs::path& file, int n)
    {
        // The file states a number of stands but contains none. The scan's comparison thus depends
        // on the num_parkpos value, and a test can claim 80 stands without describing them.
        writeFile(file, "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"num_parkpos\" value=\""
                            + std::to_string(n) + "\" />\n</parameters>\n");
    }

    // A BGL file of EHAM with n gates (and helipads), and one scan task on it.
    fs::path scan(int gateCount, int helipads = 0, const std::string& name = "EHAM.bgl")
    {
        json subrecords = json::array();
        // Helipads go in before the parking record, each 0.001 degree of latitude (about 111 m)
        // north of the one before, so that no two share a position.
        for (int i = 0; i < helipads; ++i)
            subrecords.push_back(helipadRecord(a14Lat + 0.001 * i, a14Lon, 20.0));
        // With no gates the parking record is left out altogether. A scan(0, 0) therefore gives an
        // airport that has no subrecords at all.
        if (gateCount > 0)
            subrecords.push_back(parkingRecord(gates(gateCount)));
        const fs::path bgl = writeBgl(name, bglWith(json::array({airportRecord("EHAM", subrecords, -3.35)})));
        runTask(bgl);
        return bgl;
    }

    // Counts links as well as generated files, since the start of the test or since madeBefore was
    // last taken.
    int made() const { return airportFilesMade.load() - madeBefore; }

    int madeBefore = 0;
};

// The two counts cover both sides of the rule against an archive of 80: 60 is fewer and 80 is
// exactly equal. Equality still needs no generated file, so the comparison for generating is
// strictly greater.
TEST_F(AddonFilesTest, AnArchiveWithAsManyStandsOrMoreIsLinkedAlone)
{
    const fs::path archived = archiveSimaddonFolder / "EHAM.xml";
    archive(archived, 80);
    for (const int stands : {60, 80}) {
        SCOPED_TRACE(stands);
        gf_clearScanLog();
        // Takes a new baseline for each pass, otherwise the second pass would see 2 files made
        // instead of 1.
        madeBefore = airportFilesMade.load();
        scan(stands);
        // The link is a plain text file: the full path of the archived file and one newline.
        EXPECT_EQ(testing::readTextFile(mySimaddonFolder / "EHAM.txt"), archived.string() + "\n");
        EXPECT_FALSE(fs::exists(mySimaddonFolder / "EHAM.xml"));
        EXPECT_EQ(made(), 1);
        const std::vector<std::string> lines = scanLines();
        EXPECT_TRUE(scanLogHas("simaddon airport EHAM linked to " + archived.string()));
        // The line that compares the two counts belongs to the case where a file is generated, so
        // it has to be absent when the archive suffices.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("parkpos") != l.npos; }),
                  0);
        // The lookup takes the link.
        EXPECT_EQ(gf_findAirportFile("EHAM"), archived);
    }
}

// 90 stands against 80 archived: the link is still written and the generated file comes beside it,
// which makes two files. The exact log also fixes the order: link first, then the comparison, then
// the generated file.
TEST_F(AddonFilesTest, MoreStandsThanArchivedGivesLinkAndGeneratedFile)
{
    const fs::path archived = archiveSimaddonFolder / "EHAM.xml";
    archive(archived, 80);
    scan(90);
    EXPECT_TRUE(fs::exists(mySimaddonFolder / "EHAM.txt"));
    const std::optional<Generated> generated = lf_readGenerated(mySimaddonFolder / "EHAM.xml");
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->stands.size(), 90u);
    EXPECT_EQ(generated->numParkpos, 90);
    EXPECT_EQ(made(), 2);
    EXPECT_EQ(scanLines(), (std::vector<std::string>{"simaddon airport EHAM linked to " + archived.string(),
                                                     "===> EHAM has 90 parkpos while archived one has 80",
                                                     "Generated EHAM.xml: 90 positions"}));
}

// The existence of the archived file is enough for the link; its content matters only for the
// count. Text that is no XML counts as 0 stands, and 2 > 0 leads to a generated file as well.
TEST_F(AddonFilesTest, AnArchivedFileThatDoesNotReadCountsNoStands)
{
    writeFile(archiveSimaddonFolder / "EHAM.xml", "not a parking file");
    scan(2);
    EXPECT_TRUE(fs::exists(mySimaddonFolder / "EHAM.txt"));
    EXPECT_TRUE(fs::exists(mySimaddonFolder / "EHAM.xml"));
    EXPECT_TRUE(scanLogHas("===> EHAM has 2 parkpos while archived one has 0"));
}

// For the publisher "unknown" the archive is not consulted, so the comparison line says 0 although
// a file of 80 stands lies there. The output goes to the thirdparty folder, and the simaddon
// folder is not even created.
TEST_F(AddonFilesTest, UnknownPublisherGeneratesWithTheFullPath)
{
    fakePublisher = {"unknown", "Sim Works Studios", "SWS"};
    archive(archiveSimaddonFolder / "EHAM.xml", 80); // never looked at
    const fs::path bgl = scan(3, 1, "Community/sws-airport-eham/scenery/EHAM.bgl");
    EXPECT_FALSE(fs::exists(mySimaddonFolder));
    EXPECT_FALSE(fs::exists(myThirdpartyFolder / "EHAM.txt"));
    const std::optional<Generated> generated = lf_readGenerated(myThirdpartyFolder / "EHAM.xml");
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->publisher, "unknown");
    // The path is stored in full, with what stands before "Community" still in it.
    EXPECT_EQ(generated->bglPath, bgl.string());
    EXPECT_EQ(generated->manufacturer, "Sim Works Studios");
    EXPECT_EQ(generated->creator, "SWS");
    EXPECT_EQ(generated->altitude, -11);
    EXPECT_EQ(made(), 1);
    // Helipads count as stands: 3 gates and 1 helipad make the 4 positions.
    EXPECT_EQ(scanLines(), (std::vector<std::string>{"===> EHAM has 4 parkpos while archived one has 0",
                                                     "Generated EHAM.xml: 4 positions, of which 1 helipad"}));
}

TEST_F(AddonFilesTest, TheGeneratedFileHoldsTheStandsInIdOrder)
{
    fakePublisher = {"unknown", {}, {}};
    airportNames["EHAM"] = "Amsterdam Airport Schiphol";
    // The spots are listed out of order on purpose, and the helipad record precedes them, so the
    // order found in the file must come from sorting. The number and the gate name form the id: 1
    // with GATE_A gives "A1", while a spot without a name given gets a "g" prefix.
    const json spots
        = json::array({spot(9, d4Lat, d4Lon, 20.0, 0.0), spot(10, d8Lat, d8Lon, 30.0, 183.8, "GATE", "RAMP_CARGO"),
                       spot(1, a14Lat, a14Lon, 15.0, 90.0, "GATE_A", "RAMP_GA_SMALL")});
    runTask(writeBgl("EHAM.bgl",
                     bglWith(json::array({airportRecord(
                         "EHAM", json::array({helipadRecord(52.31, 4.76, 24.0), parkingRecord(spots)}), -3.35)}))));
    const std::optional<Generated> generated = lf_readGenerated(myThirdpartyFolder / "EHAM.xml");
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->airportName, "Amsterdam Airport Schiphol");
    EXPECT_EQ(generated->altitude, -11);
    // Byte order: capitals before small letters, "10" before "9".
    ASSERT_EQ(standIds(generated->stands), (std::vector<std::string>{"A1", "g10", "g9", "helipad1"}));
    const Stand& a1 = generated->stands[0];
    EXPECT_NEAR(a1.latitude, a14Lat, 1e-6);
    // Stand keeps its radius in nautical miles; multiplying by metresPerNm brings it back to the
    // metres of the record. The tolerance of 0.05 m leaves room for rounding in the file.
    EXPECT_NEAR(a1.radius * Stand::metresPerNm, 15.0, 0.05);
    EXPECT_TRUE(a1.ramp);
    EXPECT_FALSE(a1.cargo);
    EXPECT_TRUE(generated->stands[1].cargo);
    EXPECT_NEAR(generated->stands[1].heading, 183.8 * degToRad, 1e-3);
    // No heading in the scenery is written as a full circle.
    EXPECT_NEAR(generated->stands[2].heading, 2 * 3.141592653589793, 1e-9);
    EXPECT_TRUE(generated->stands[3].heli);
    // The helipad record was made with 24.0 and the stand has a radius of 12 m, so the record's
    // value is a size across and is halved.
    EXPECT_NEAR(generated->stands[3].radius * Stand::metresPerNm, 12.0, 0.05);
}

// Both spots are dropped, one for its type FUEL and the other for its radius of 0.5. The link does
// not depend on the stands found, so it is still made, while an airport without stands gets no
// generated file.
TEST_F(AddonFilesTest, NoStandsNoFileButStillTheLink)
{
    archive(archiveSimaddonFolder / "EHAM.xml", 80);
    json spots = gates(2);
    spots[0]["type"] = "FUEL";
    spots[1]["radius"] = 0.5;
    runTask(writeBgl("EHAM.bgl", bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(spots)}))}))));
    EXPECT_TRUE(fs::exists(mySimaddonFolder / "EHAM.txt"));
    EXPECT_FALSE(fs::exists(mySimaddonFolder / "EHAM.xml"));
    EXPECT_EQ(made(), 1);
    for (const std::string& line : scanLines())
        EXPECT_FALSE(line.starts_with("Generated")) << line;

    fakePublisher = {"unknown", {}, {}};
    gf_clearScanLog();
    // With an unknown publisher there is no link either, so this scan leaves nothing behind: no
    // folder, no log line, and the count stays at the 1 of the first scan.
    scan(0, 0, "other.bgl");
    EXPECT_FALSE(fs::exists(myThirdpartyFolder));
    EXPECT_TRUE(scanLines().empty());
    EXPECT_EQ(made(), 1);
}

// The cases pin the singular and plural forms of both words, and the part about helipads, which is
// left out when there are none. The total includes the helipads: 11 gates and 1 helipad give 12.
TEST_F(AddonFilesTest, GeneratedLineCountsPositionsAndHelipads)
{
    fakePublisher = {"unknown", {}, {}};
    const struct {
        int gates, helipads;
        std::string line;
    } cases[] = {
        {11, 1, "Generated EHAM.xml: 12 positions, of which 1 helipad"},
        {0, 2, "Generated EHAM.xml: 2 positions, of which 2 helipads"},
        {1, 0, "Generated EHAM.xml: 1 position"},
        {0, 1, "Generated EHAM.xml: 1 position, of which 1 helipad"},
    };
    for (const auto& c : cases) {
        gf_clearScanLog();
        scan(c.gates, c.helipads);
        // The last line is compared because the line with the stand counts comes before it.
        EXPECT_EQ(scanLines().back(), c.line);
    }
}

// Three spots share number 5 with radii 20, 30 and 10. Sorted from large to small, 30 gets the
// plain "g5", 20 gets "g5a" and 10 gets "g5b". The id g6 occurs once and keeps its name.
TEST_F(AddonFilesTest, RepeatedIdsAreHandedOutByRadius)
{
    fakePublisher = {"unknown", {}, {}};
    const json spots = json::array({spot(5, d4Lat, d4Lon, 20.0), spot(5, d4Lat + 0.001, d4Lon, 30.0),
                                    spot(5, d4Lat + 0.002, d4Lon, 10.0), spot(6, d8Lat, d8Lon, 25.0)});
    runTask(writeBgl("EHAM.bgl", bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(spots)}))}))));
    const std::optional<Generated> generated = lf_readGenerated(myThirdpartyFolder / "EHAM.xml");
    ASSERT_TRUE(generated);
    ASSERT_EQ(standIds(generated->stands), (std::vector<std::string>{"g5", "g5a", "g5b", "g6"}));
    // The radii follow the order of the ids g5, g5a, g5b, g6, not the order of the spots in the
    // record.
    const std::vector<double> radii = {30.0, 20.0, 10.0, 25.0};
    for (std::size_t i = 0; i < radii.size(); ++i)
        EXPECT_NEAR(generated->stands[i].radius * Stand::metresPerNm, radii[i], 0.05) << i;
    // The largest one kept its place as well.
    EXPECT_NEAR(generated->stands[0].latitude, d4Lat + 0.001, 1e-6);
}

// Calls the resolving step directly, with two groups whose members are mixed. In group A1 the
// radii 10, 40, 5 and 45 sort to 45, 40, 10, 5, which become A1, A1a, A1b and A1c. Ids move
// between the stands, but the stands keep their places in the vector.
TEST(AddonDuplicateIds, GroupsResolveOneByOne)
{
    AirportFileData data;
    const auto add = [&](const std::string& id, double radiusMetres, bool suffixed) {
        Stand& stand
            = data.stands.emplace_back(id, std::vector<StandOption>{}, 0.0, 0.0, 0.0, radiusMetres, false, true, false);
        // The flag marks an id whose last letter was added to tell repeats apart. It ties "g5a" to
        // the group of "g5", and it is cleared once the ids are settled.
        stand.suffixed = suffixed;
    };
    add("g5", 20.0, false);
    add("A1", 10.0, false);
    add("g5a", 30.0, true);
    add("A1a", 40.0, true);
    add("g5b", 10.0, true);
    add("g50", 99.0, false); // not of the group: another number
    add("A1b", 5.0, true);
    add("A1c", 45.0, true);
    lf_resolveDuplicateIds(data);
    std::vector<std::pair<std::string, double>> got;
    for (const Stand& stand : data.stands) {
        // Rounding to whole metres removes the small error of converting to nautical miles and
        // back, so the pairs can be compared exactly.
        got.emplace_back(stand.id, std::round(stand.radius * Stand::metresPerNm));
        EXPECT_FALSE(stand.suffixed) << stand.id;
    }
    EXPECT_EQ(
        got, (std::vector<std::pair<std::string, double>>{
                 {"g5a", 20}, {"A1b", 10}, {"g5", 30}, {"A1a", 40}, {"g5b", 10}, {"g50", 99}, {"A1c", 5}, {"A1", 45}}));
}

// The archive is searched in a subfolder named after the publisher, but the link is written
// straight into the user's thirdparty folder, without that level.
TEST_F(AddonFilesTest, ThirdPartyPublisherLinksToItsArchive)
{
    fakePublisher = {"Orbx", {}, {}};
    const fs::path archived = archiveThirdpartyFolder / "Orbx" / "EHAM.xml";
    archive(archived, 100);
    scan(10);
    EXPECT_EQ(testing::readTextFile(myThirdpartyFolder / "EHAM.txt"), archived.string() + "\n");
    EXPECT_FALSE(fs::exists(myThirdpartyFolder / "EHAM.xml"));
    EXPECT_TRUE(scanLogHas("thirdparty EHAM linked to " + archived.string()));
    EXPECT_EQ(gf_findAirportFile("EHAM"), archived);

    // With more stands the generated file names the publisher.
    gf_clearScanLog();
    // 101 is one more than the 100 archived, the smallest count that leads to a generated file.
    scan(101);
    const std::optional<Generated> generated = lf_readGenerated(myThirdpartyFolder / "EHAM.xml");
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->publisher, "Orbx");
    EXPECT_EQ(generated->bglPath, "<none>"); // written for "unknown" only
}

// Goes through the states in turn: no archive folder, a folder without the airport's file, and no
// folder for a thirdparty publisher. Each has its own message as the first log line. Without an
// archived file the count to beat is 0, so a single gate already gives a generated file.
TEST_F(AddonFilesTest, MissingArchivesAreLogged)
{
    scan(1);
    EXPECT_EQ(scanLines().front(), "\n" + archiveSimaddonFolder.string() + " folder does not exist\n");
    EXPECT_FALSE(fs::exists(mySimaddonFolder / "EHAM.txt"));
    EXPECT_TRUE(fs::exists(mySimaddonFolder / "EHAM.xml"));

    gf_clearScanLog();
    fs::create_directories(archiveSimaddonFolder);
    scan(1);
    EXPECT_EQ(scanLines().front(), (archiveSimaddonFolder / "EHAM.xml").string() + " does not exist");

    gf_clearScanLog();
    fakePublisher = {"Orbx", {}, {}};
    scan(1);
    EXPECT_EQ(scanLines().front(), "\n" + (archiveThirdpartyFolder / "Orbx").string() + " folder does not exist\n");

    // The thirdparty search says nothing of a folder of "unknown".
    gf_clearScanLog();
    AirportFileData data;
    data.code = "EHAM";
    // The search is called directly here, as the scan does not reach it in a way that would show
    // this: it returns false and stays silent.
    EXPECT_FALSE(lf_linkArchivedThirdParty("unknown", data));
    EXPECT_TRUE(scanLines().empty());
}

TEST_F(AddonFilesTest, PublisherNamesThatAreNoFolderAreNotFollowed)
{
    // Archives where such names would lead.
    archive(archiveThirdpartyFolder / "EHAM.xml", 100);
    archive(airportsFolder / "EHAM.xml", 100);
    // The names ".", "" and "Orbx/.." all lead back to the thirdparty archive folder itself. Were
    // one of them followed, the 100 archived stands would outnumber the single gate and a link
    // would appear, which the first check in the loop excludes.
    for (const std::string publisher : {"..", "../..", "Orbx/..", ".", ""}) {
        SCOPED_TRACE(publisher);
        fakePublisher = {publisher, {}, {}};
        gf_clearScanLog();
        scan(1);
        EXPECT_FALSE(fs::exists(myThirdpartyFolder / "EHAM.txt"));
        EXPECT_EQ(scanLines().front(), "===> publisher \"" + publisher + "\" is no folder name, EHAM is not linked");
        EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EHAM.xml"));
    }
}

// A directory already holding the target name makes the write fail. The failure ends in a log line
// and the scan returns normally; the counter grows only for files really written.
TEST_F(AddonFilesTest, AFailedWriteIsLoggedAndNotCounted)
{
    fakePublisher = {"unknown", {}, {}};
    fs::create_directories(myThirdpartyFolder / "EHAM.xml"); // a folder where the file goes
    scan(2);
    EXPECT_EQ(scanLines().back(), "===> Generating " + (myThirdpartyFolder / "EHAM.xml").string() + " did not succeed");
    EXPECT_EQ(made(), 0);
}

// One task handles each airport of the BGL file separately, so two airports give two files and a
// count of 2.
TEST_F(AddonFilesTest, EveryAirportOfAFileGetsItsFile)
{
    fakePublisher = {"unknown", {}, {}};
    runTask(writeBgl("two.bgl", bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(gates(2))})),
                                                     airportRecord("EDDF", json::array({parkingRecord(gates(3))}))}))));
    EXPECT_EQ(lf_readGenerated(myThirdpartyFolder / "EHAM.xml")->stands.size(), 2u);
    EXPECT_EQ(lf_readGenerated(myThirdpartyFolder / "EDDF.xml")->stands.size(), 3u);
    EXPECT_EQ(made(), 2);
}

TEST_F(AddonFilesTest, TheSimulatorsOwnPackagesAreFoundByTheirPath)
{
    // Replaces the fake by the real lookup, which here derives the publisher from the folders in
    // the path. SetUp installs the fake again for the next test.
    publisherLookup = &gf_publisherOf;
    const fs::path archived = archiveSimaddonFolder / "EHAM.xml";
    archive(archived, 5);
    scan(3, 0, "Official/OneStore/microsoft-airport-eham/scenery/EHAM.bgl");
    EXPECT_EQ(testing::readTextFile(mySimaddonFolder / "EHAM.txt"), archived.string() + "\n");
    EXPECT_TRUE(scanLogHas("from filename => publisher simaddon"));
}

TEST_F(AddonFilesTest, ATaskKeepsItsLinesTogetherOnceEach)
{
    // The walk runs each task under a buffer of its own; the reader's check
    // of the layout, which reads the records once before, adds nothing.
    fakePublisher = {"unknown", {}, {}};
    json spots = gates(2);
    spots[0]["radius"] = 250.0;
    const fs::path bgl =
        writeBgl("EHAM.bgl", bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(spots)}))})));
    std::vector<std::string> lines;
    {
        // While the buffer lives, the lines of this task go into it and not into the shared log.
        // They must be taken out inside this block, before the buffer is destroyed.
        ScanLogTaskBuffer buffer;
        runTask(bgl);
        lines = buffer.take();
    }
    EXPECT_TRUE(scanLines().empty());
    // The spot of radius 250 is skipped, which leaves 1 of the 2 gates. Its message appears a
    // single time although the records are read twice.
    EXPECT_EQ(lines, (std::vector<std::string>{"skipped position with radius 250.0 meters, in " + bgl.string(),
                                               "===> EHAM has 1 parkpos while archived one has 0",
                                               "Generated EHAM.xml: 1 position"}));
}

// Two threads write the same target 20 times each with different contents. Which one finishes last
// is open, so the test accepts 3 or 50 but demands that the stated count matches the stands, which
// a mixture of both files would break.
TEST_F(AddonFilesTest, TwoFilesOfOneAirportAtOnce)
{
    fakePublisher = {"unknown", {}, {}};
    const fs::path three
        = writeBgl("three.bgl", bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(gates(3))}))})));
    const fs::path fifty
        = writeBgl("fifty.bgl", bglWith(json::array({airportRecord("EHAM", json::array({parkingRecord(gates(50))}))})));
    // The publisher and both BGL files are set up before the thread starts, and the threads then
    // only read them.
    std::thread other([&] {
        for (int i = 0; i < 20; ++i)
            runTask(fifty);
    });
    for (int i = 0; i < 20; ++i)
        runTask(three);
    other.join();
    // One file or the other, whole; nothing left beside it.
    const std::optional<Generated> generated = lf_readGenerated(myThirdpartyFolder / "EHAM.xml");
    ASSERT_TRUE(generated);
    EXPECT_TRUE(generated->numParkpos == 3 || generated->numParkpos == 50) << generated->numParkpos;
    EXPECT_EQ(generated->stands.size(), static_cast<std::size_t>(generated->numParkpos));
    // Counts the entries of the folder: a temporary file left by either thread would make it more
    // than 1.
    EXPECT_EQ(std::distance(fs::directory_iterator(myThirdpartyFolder), fs::directory_iterator()), 1);
    // Each write counts, including those that replace an earlier file: 2 threads times 20 runs.
    EXPECT_EQ(made(), 40);
}

// A code is exactly four characters, each a capital letter or a digit. Since it becomes part of a
// file name, separators, dots and spaces have to fail.
TEST(AddonCodes, OnlyFourLettersAndDigitsNameAFile)
{
    for (const std::string code : {"EHAM", "00AK", "Y9Z0"})
        EXPECT_TRUE(gf_isAirportCode(code)) << code;
    // The last string is built with an explicit length of 4; from the literal alone it would end
    // at the zero byte and test just "EH".
    for (const std::string& code :
         std::vector<std::string>{"", "EHA", "EHAMX", "eham", "E AM", "../x", "E/AM", std::string("EH\0M", 4)})
        EXPECT_FALSE(gf_isAirportCode(code)) << code;
    const std::string zeros(160, '\0');
    EXPECT_THROW(lf_readAirportRecord(BglStream(zeros), "../x", "x.bgl"), std::invalid_argument);
}

// The path is cut in place to start at "Community". The first occurrence counts, so a second
// folder of that name further down survives. Case matters, both kinds of separator work, and a
// path without the word stays as it is.
TEST(AddonPaths, StripToCommunity)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"D:/MSFS/Community/pkg/scenery/a.bgl", "Community/pkg/scenery/a.bgl"},
        {"C:\\Users\\x\\Community\\pkg\\Community\\a.bgl", "Community\\pkg\\Community\\a.bgl"},
        {"D:/MSFS/community/pkg/a.bgl", "D:/MSFS/community/pkg/a.bgl"},
        {"Community", "Community"},
        {"", ""},
    };
    // The pair is copied, not bound by reference, because the function changes the path it is
    // given and the cases are const.
    for (auto [path, expected] : cases) {
        lf_stripToCommunity(path);
        EXPECT_EQ(path, expected);
    }
}

} // namespace
} // namespace twk
