// aircraft.cfg files of the IVAO MTL model set.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testing.h"

#include "foundation/random.h"
#include "liveries/ivao.h"
#include "scan_fixture.h"

namespace twk::testing {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

// Lays out a model set on disk for the section and file readers. The texture folders have to exist
// before a section is read, because a section whose texture folder is missing gives no record.
class IvaoTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        // The type is read from the folder directly below SimObjects/Airplanes, so this chain of
        // names matters: the same model folder without the Airplanes level gives no type.
        airplanes = folders.root() / "Community" / "IVAO_MTL" / "SimObjects" / "Airplanes";
        // XYZ gets a folder although it is no known airline. The unknown-code case then fails on
        // its airline and not on a missing texture.
        for (const char* texture : {"AAL", "DLH", "KLM", "AIB", "XYZ", "BAW"}) {
            fs::create_directories(airplanes / "IVAO_B738WLfa" / ("texture." + std::string(texture)));
            fs::create_directories(airplanes / "IVAO_A332" / ("texture." + std::string(texture)));
        }
    }

    // The model folder's aircraft.cfg with the text.
    fs::path writeCfg(const std::string& model, const std::string& text)
    {
        const fs::path cfg = airplanes / model / "aircraft.cfg";
        fs::create_directories(cfg.parent_path());
        // Binary mode keeps the line ends exactly as the test spells them; text mode on Windows
        // would turn "\r\n" into "\r\r\n". The temporary stream closes at the end of this
        // statement, so the file is complete when its path is returned.
        std::ofstream(cfg, std::ios::binary) << text;
        return cfg;
    }

    fs::path airplanes;
};

// One section with the model folder and type it is read under, and what it must give. An expected
// record is written as airline|type|title|registration|#number, where the number is the first
// argument of the section reader.
struct IvaoCase {
    const char* name;
    const char* model; // the model folder
    const char* type;
    std::string section;
    std::string record; // "" for the empty record
    std::vector<std::string> reports; // "{folder}" stands for the model folder
    std::string log;
};

// Failures name the case.
void PrintTo(const IvaoCase& c, std::ostream* os)
{
    *os << c.name;
}

class IvaoSection : public IvaoTest, public ::testing::WithParamInterface<IvaoCase> {};

// Puts the real folder into an expected report. "{folder}/" has to go first, so that its slash
// becomes the system's separator; if the bare "{folder}" were replaced first, the slash would stay
// as it is and the text would not match on Windows. The loops end because the inserted path does
// not contain the placeholder.
std::string withFolder(std::string text, const std::string& folder)
{
    for (std::size_t at; (at = text.find("{folder}/")) != std::string::npos;)
        text.replace(at, 9, folder + twk::testing::separator);
    for (std::size_t at; (at = text.find("{folder}")) != std::string::npos;)
        text.replace(at, 8, folder);
    return text;
}

TEST_P(IvaoSection, GivesItsRecordAndReports)
{
    const IvaoCase& c = GetParam();
    const fs::path folder = airplanes / c.model;
    const fs::path cfg = folder / "aircraft.cfg";
    std::vector<std::string> section = lines(c.section);
    const LiveryData record = lf_procesIvaoSection(4, section, c.type, cfg, folder);
    // An invalid record is compared as the empty string, which is how the cases write "no record".
    // Its other fields are not looked at.
    EXPECT_EQ(record.valid() ? text(record) : std::string(), c.record);
    std::vector<std::string> reports;
    for (const std::string& report : c.reports)
        reports.push_back(withFolder(report, folder.string()));
    EXPECT_EQ(reportLines(), reports);
    // Reports and log are compared whole, so a case with neither also proves that its section is
    // read silently.
    EXPECT_EQ(takeLog(), c.log);
}

// An unknown airline code is reported in a column of 12 characters: three for the code and these
// nine blanks.
const std::string pad9(9, ' ');

// The folder name decides what follows the type: under IVAO_B738WLfa the title needs "B738W"
// before the code, so "B738 AAL" misses it. A section gives no record when its title, code or
// texture folder fails, or when title, atc_id or atc_parking_types stands twice, even if the
// second parking line starts with a semicolon. An unusable atc_id costs just the registration: a
// list, a wild card, the placeholder G-BAFM or more than 12 characters leaves that field blank.
// House code AIB becomes ZZZ and loses its registration too.
INSTANTIATE_TEST_SUITE_P(
    Titles, IvaoSection,
    ::testing::Values(
        IvaoCase{"aWingletModelPutsAWAfterTheType", "IVAO_B738WLfa", "B738",
                 "[fltsim.0]\ntitle=B738W AAL American Airlines\ntexture=AAL\natc_id=N921NN\n",
                 "AAL|B738|B738W AAL American Airlines|N921NN|#4", {}, ""},
        IvaoCase{"withoutTheWTheWingletModelMissesTheCode", "IVAO_B738WLfa", "B738",
                 "[fltsim.0]\ntitle=B738 AAL American Airlines\ntexture=AAL\n", "",
                 {"section: {folder} [fltsim.0] misses airlinecode in title"}, ""},
        IvaoCase{"aBlankBetweenTypeAndCode", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332 DLH Lufthansa\ntexture=DLH\n",
                 "DLH|A332|A332 DLH Lufthansa||#4", {}, ""},
        IvaoCase{"noBlankBetweenTypeAndCode", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332DLH\ntexture=DLH\n",
                 "DLH|A332|A332DLH||#4", {}, ""},
        IvaoCase{"aLowerCaseCodeIsLookedUpAsWritten", "IVAO_A332", "A332", "[fltsim.0]\ntitle=a332 dlh\ntexture=DLH\n",
                 "", {"airline: dlh" + pad9 + " in {folder}/aircraft.cfg [fltsim.0]"}, ""},
        IvaoCase{"anUnknownCode", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332 XYZ Phantom\ntexture=XYZ\n", "",
                 {"airline: XYZ" + pad9 + " in {folder}/aircraft.cfg [fltsim.0]"}, ""},
        IvaoCase{"twoCharactersAreNoCode", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332 KL\ntexture=KLM\n", "",
                 {"section: {folder} [fltsim.0] misses airlinecode in title"}, ""},
        IvaoCase{"aHouseCodeIsGenericWithoutRegistration", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 AIB house\ntexture=AIB\natc_id=F-WWKA\n", "ZZZ|A332|A332 AIB house||#4", {},
                 ""},
        IvaoCase{"theTextureFolderMustExist", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332 KLM\ntexture=KLM2\n", "",
                 {"section: {folder}/texture.KLM2 [fltsim.0] does not exist"}, ""},
        IvaoCase{"noTextureTestsTheBareFolder", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332 KLM\n", "",
                 {"section: {folder}/texture. [fltsim.0] does not exist"}, ""},
        IvaoCase{"theFirstTextureCounts", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\ntexture=KLM\ntexture=GONE\n", "KLM|A332|A332 KLM||#4", {}, ""},
        IvaoCase{"noTitle", "IVAO_A332", "A332", "[fltsim.0]\ntexture=KLM\n", "",
                 {"section: {folder} [fltsim.0] misses title"}, ""},
        IvaoCase{"blanksAroundTheTitleGo", "IVAO_A332", "A332", "[fltsim.0]\ntitle=\"  A332 KLM  \"\ntexture=KLM\n",
                 "KLM|A332|A332 KLM||#4", {}, "removed spaces around title \"  A332 KLM  \" --> \"A332 KLM\"\n"},
        IvaoCase{"aSecondTitle", "IVAO_A332", "A332", "[fltsim.0]\ntitle=A332 KLM\ntitle=A332 BAW\ntexture=KLM\n", "",
                 {"section: {folder} [fltsim.0] has more than one title key"}, ""},
        IvaoCase{"aSecondParkingTypesLine", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_parking_types=GATE\n;atc_parking_types=RAMP\ntexture=KLM\n", "",
                 {"section: {folder} [fltsim.0] has more than one atc_parking_types key"}, ""},
        IvaoCase{"aSecondAtcId", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=PH-AOA\natc_id=PH-AOB\ntexture=KLM\n", "",
                 {"section: {folder}, [fltsim.0], has more than one atc_id key"}, ""},
        IvaoCase{"neverCargo", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM cargo\natc_parking_types=RAMP_CARGO\ntexture=KLM\n",
                 "KLM|A332|A332 KLM cargo||#4", {}, ""},
        IvaoCase{"thePlaceholderRegistrationIsNone", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=G-BAFM\ntexture=KLM\n", "KLM|A332|A332 KLM||#4", {}, ""},
        IvaoCase{"aSemicolonStaysInTheRegistration", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=D-ABCD;X\ntexture=KLM\n", "KLM|A332|A332 KLM|D-ABCD;X|#4", {},
                 ""},
        IvaoCase{"anEmptyRegistrationInTheList", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=,D-ABCD\ntexture=KLM\n", "KLM|A332|A332 KLM||#4", {},
                 " empty regcode in: ,D-ABCD\n"},
        IvaoCase{"aLongRegistration", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=PH-AOA-LONGER\ntexture=KLM\n", "KLM|A332|A332 KLM||#4", {},
                 "regcode: PH-AOA-LONGER, has more than 12 chars in title: A332 KLM\n"},
        IvaoCase{"aWildCardRegistration", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=PH-A*\ntexture=KLM\n", "KLM|A332|A332 KLM||#4", {},
                 "===> A332 KLM PH-A* wild cards no longer supported, atc_id skipped \n"},
        IvaoCase{"severalRegistrations", "IVAO_A332", "A332",
                 "[fltsim.0]\ntitle=A332 KLM\natc_id=PH-AOA,PH-AOB\ntexture=KLM\n", "KLM|A332|A332 KLM||#4", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IvaoTest, ATitleUsedBeforeGivesTheEmptyRecord)
{
    const fs::path folder = airplanes / "IVAO_A332";
    std::vector<std::string> first = lines("[fltsim.0]\ntitle=A332 KLM\ntexture=KLM\n");
    std::vector<std::string> second = lines("[fltsim.1]\ntitle=A332 KLM\ntexture=KLM\n");
    // Reading a valid section also records its title as used; that is what makes the second
    // section fail, although its number differs.
    EXPECT_TRUE(lf_procesIvaoSection(1, first, "A332", folder / "aircraft.cfg", folder).valid());
    EXPECT_FALSE(lf_procesIvaoSection(1, second, "A332", folder / "aircraft.cfg", folder).valid());
    EXPECT_EQ(reportLines(),
              std::vector<std::string>{"section: " + folder.string() + " [fltsim.1] title already exists: A332 KLM"});
    // Set after the first two sections, so the title is refused by this list and not as a
    // duplicate: "A332 BAW" has not been read before.
    dontUseTitles = {"A332 BAW"};
    std::vector<std::string> unused = lines("[fltsim.2]\ntitle=A332 BAW\ntexture=BAW\n");
    EXPECT_FALSE(lf_procesIvaoSection(1, unused, "A332", folder / "aircraft.cfg", folder).valid());
    // reportLines() does not empty the lists, so the one line counted here is still the duplicate
    // title reported above.
    EXPECT_EQ(reportLines().size(), 1u) << "a don't-use title is dropped without a report";
}

// The type is the known type at the start of the model folder's name after "IVAO_"; what follows,
// such as WLfa, is dropped. Known misspellings are mapped and reported: A32Nsl starts with A32N
// and gives A20N. A failure gives the empty string and an aircraft report.
TEST_F(IvaoTest, TheTypeComesFromTheModelFolder)
{
    EXPECT_EQ(lf_ivaoTypeFromPath(airplanes / "IVAO_B738WLfa" / "aircraft.cfg"), "B738");
    // A Windows path in one string must work on the other systems too, where a backslash is no
    // separator for the path class.
    EXPECT_EQ(lf_ivaoTypeFromPath("D:\\MSFS\\Community\\ivao_x-csl\\SimObjects\\Airplanes\\IVAO_A332\\aircraft.cfg"),
              "A332");
    EXPECT_EQ(lf_ivaoTypeFromPath(folders.root() / "ivao_mtl/simobjects/airplanes/IVAO_A332/AIRCRAFT.CFG"), "A332")
        << "the path's case is ignored";
    EXPECT_EQ(lf_ivaoTypeFromPath(airplanes / "IVAO_A32Nsl" / "aircraft.cfg"), "A20N");
    EXPECT_TRUE(reportLines().size() == 1 && reportLines()[0].starts_with("fix: Fix: A32N found in "));
    // Drops the A32N report, so the comparison at the end sees just the three failures.
    lf_clearScanLists();

    const fs::path lower = airplanes / "IVAO_b738" / "aircraft.cfg";
    const fs::path shortName = airplanes / "IVAO_A5" / "aircraft.cfg";
    const fs::path outside = folders.root() / "IVAO_MTL" / "SimObjects" / "IVAO_A332" / "aircraft.cfg";
    EXPECT_EQ(lf_ivaoTypeFromPath(lower), "") << "the model's case is kept, and b738 is no type";
    EXPECT_EQ(lf_ivaoTypeFromPath(shortName), "");
    EXPECT_EQ(lf_ivaoTypeFromPath(outside), "");
    // The type that was not recognised is padded to 16 characters: "b738" gets 12 blanks, "A5"
    // gets 14, and a path without a model folder shows 16 blanks.
    EXPECT_EQ(reportLines(), (std::vector<std::string>{"aircraft: b738" + std::string(12, ' ') + " in " + lower.string(),
                                                       "aircraft: A5" + std::string(14, ' ') + " in " + shortName.string(),
                                                       "aircraft: " + std::string(16, ' ') + " in " + outside.string()}));
}

TEST_F(IvaoTest, AFileGivesOneRecordPerSectionInFileOrderAndReleasesItsSlot)
{
    // The numbers 1, 0, 2 pass the numbering check in any order. The bracket in
    // "ui_variation=[old]" cuts section 0 short, so its texture is empty and "texture." is
    // reported. [General] has a title and a texture but is no fltsim section and gives nothing.
    const fs::path cfg = writeCfg("IVAO_A332", "[VERSION]\r\nmajor=1\r\n"
                                               "[fltsim.1]\r\ntitle=A332 KLM\r\ntexture=KLM\r\n"
                                               "[fltsim.0]\r\ntitle=A332 DLH\r\nui_variation=[old]\r\ntexture=DLH\r\n"
                                               "[fltsim.2]\r\ntitle=A332 BAW\r\ntexture=BAW\r\n"
                                               "[General]\r\ntitle=A332 AAL\r\ntexture=AAL\r\n");
    // Stands for the slot the caller takes before it starts the reader. The reader gives it back
    // itself, so the count must return from 1 to 0.
    TaskThrottle::activeTasks = 1;
    const std::list<LiveryData> records = lf_searchIvaoLiveriesInFile(6, cfg);
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
    EXPECT_EQ(texts(records), (std::vector<std::string>{"KLM|A332|A332 KLM||#6", "BAW|A332|A332 BAW||#6"}));
    EXPECT_EQ(reportLines(), std::vector<std::string>{"section: " + cfg.parent_path().string() + twk::testing::separator
                                                      + "texture. [fltsim.0] does not exist"})
        << "any line with a bracket ends a section of these files, before its texture line here";
}

TEST_F(IvaoTest, AFileThatGivesNothingStillReleasesItsSlot)
{
    // The texture and title would be usable, but 0 and 2 are not consecutive. The file is given up
    // before any section is read, which is why scannedTitles stays empty below.
    const fs::path numbered = writeCfg("IVAO_A332", "[fltsim.0]\ntitle=A332 KLM\ntexture=KLM\n[fltsim.2]\n");
    const fs::path noType = folders.root() / "elsewhere" / "IVAO_MTL" / "aircraft.cfg";
    // SetUp made this folder for its textures, but no aircraft.cfg was written into it. The type
    // is found and the read itself fails.
    const fs::path missing = airplanes / "IVAO_B738WLfa" / "aircraft.cfg";
    for (const fs::path& cfg : {numbered, noType, missing}) {
        TaskThrottle::activeTasks = 1;
        EXPECT_TRUE(lf_searchIvaoLiveriesInFile(1, cfg).empty()) << cfg;
        EXPECT_EQ(TaskThrottle::activeTasks.load(), 0) << cfg;
    }
    // The reports come out grouped by kind and not by time: the aircraft line of the second file
    // stands before the cfg line of the first.
    EXPECT_EQ(reportLines(), (std::vector<std::string>{
                                 "aircraft: " + std::string(16, ' ') + " in " + noType.string(),
                                 "cfg: " + numbered.string() + " contains non-consecutive [fltsim.x] numbers at .x=2",
                             }));
    EXPECT_THAT(takeLog(), HasSubstr("===> no character set found for " + missing.string() + "\n"));
    EXPECT_TRUE(scannedTitles.empty());
}

TEST_F(IvaoTest, AFileSystemErrorOnATextureFolderEndsTheFileAndReleasesItsSlot)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a name longer than the file system allows is only not found";
#endif
    // Common file systems allow 255 bytes in a name. "texture." with 300 more makes the existence
    // test fail with an error instead of answering "not there", and that error becomes an
    // exception.
    const std::string tooLong(300, 'x');
    const fs::path cfg = writeCfg("IVAO_A332", "[fltsim.0]\ntitle=A332 KLM\ntexture=" + tooLong + "\n");
    TaskThrottle::activeTasks = 1;
    // The exception has to reach the caller, and the slot must be released on that way out as
    // well; otherwise the count would stay at 1 and the slot would be lost.
    EXPECT_THROW(lf_searchIvaoLiveriesInFile(1, cfg), fs::filesystem_error);
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
    EXPECT_EQ(takeLog(), "") << "the walker logs it";
}

// The last argument tells whether a W must stand between type and code. The code is the next three
// word characters, so "_AB" counts, while "AA" is too short and "A-L" is broken by its hyphen.
TEST_F(IvaoTest, AnAirlineCodeFollowsTheTypeAfterOptionalWhiteSpace)
{
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B738W\t AAL x", "B738", true), "AAL");
    EXPECT_EQ(lf_ivaoAirlineFromTitle("b738wAAL", "B738", true), "AAL");
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B738_AB", "B738", false), "_AB");
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B738 AA", "B738", false), "");
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B738 A-L", "B738", false), "");
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B73 AAL", "B738", false), "");
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B738 AAL\rx", "B738", false), "") << "the rest is on one line";
    // The bytes c3 a9 are one accented letter in UTF-8. The literal is split in two because the A
    // after the escape is a hexadecimal digit and would be taken into it.
    EXPECT_EQ(lf_ivaoAirlineFromTitle("B738 \xc3\xa9" "AL", "B738", false), "") << "word characters are ASCII";
}

} // namespace
} // namespace twk::testing
