// Where an airport's parking file is found: the lookup order over link
// files, generated files and the archive, the learned counterpart, link
// files in every encoding and line end, links refused for pointing out of
// the airports folder, and the single-value readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "airportfiles_fixture.h"
#include "airports/lookup.h"
#include "foundation/folders.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::AirportFilesTest;

// A parking file with the parameters given (name="value" pairs as XML) and
// two stands.
std::string lf_parkingFile(const std::string& parameters)
{
    return R"(<?xml version="1.0"?>
<meta>
	<info name="author" value="Tarnwick" />
	<info name="version" value="9.0.1" />
	<info name="date" value="Jan 1, 2026" />
</meta>
<parameters>
)" + parameters
        + R"(</parameters>
<parkpositions>
	<parkpos id="A1" latitude="52.3" longitude="4.7" heading="90.0" radius="20.0" cargo="false" ramp="false" />
	<parkpos id="B2" latitude="52.4" longitude="4.8" heading="90.0" radius="20.0" cargo="true" ramp="false" />
</parkpositions>
)";
}

std::string lf_parameter(const std::string& name, const std::string& value)
{
    return "\t<parameter name=\"" + name + "\" value=\"" + value + "\" />\n";
}

std::string lf_publisherFile(const std::string& publisher)
{
    return lf_parkingFile(lf_parameter("publisher", publisher) + lf_parameter("num_parkpos", "2"));
}

class AirportLookupTest : public AirportFilesTest {
protected:
    const std::string code = "EHAM";

    fs::path thirdpartyLink() const { return myThirdpartyFolder / "EHAM.txt"; }
    fs::path thirdpartyTarget() const { return archiveThirdpartyFolder / "Pub" / "EHAM.xml"; }
    fs::path thirdpartyGenerated() const { return myThirdpartyFolder / "EHAM.xml"; }
    fs::path simaddonLink() const { return mySimaddonFolder / "EHAM.txt"; }
    fs::path simaddonTarget() const { return archiveSimaddonFolder / "EHAM.xml"; }
    fs::path simaddonGenerated() const { return mySimaddonFolder / "EHAM.xml"; }
    fs::path stock() const { return archiveStockFolder / "EHAM.xml"; }

    // A link as the add-on scan writes it: the target's path relative to the
    // working folder and a line end.
    void writeLink(const fs::path& link, const fs::path& target)
    {
        writeFile(link, target.lexically_relative(programFolder()).string() + "\n");
    }
};

// --- Lookup order -----------------------------------------------------------

enum Place : unsigned {
    none = 0,
    thirdpartyLinkFile = 1u << 0,
    thirdpartyLinkTarget = 1u << 1,
    thirdpartyGeneratedFile = 1u << 2,
    simaddonLinkFile = 1u << 3,
    simaddonLinkTarget = 1u << 4,
    simaddonGeneratedFile = 1u << 5,
    stockFile = 1u << 6,
    learnedFile = 1u << 7,    // the learned counterpart of the file found (or of the stock file)
    handmadeLearned = 1u << 8 // that learned file is a handmade one
};

struct LookupCase {
    const char* name;
    unsigned present;
    Place found; // one of the files, or none
    bool anyFile; // gf_airportFileExists
};

class AirportLookupOrder : public AirportLookupTest, public ::testing::WithParamInterface<LookupCase> {
protected:
    fs::path pathOf(Place place) const
    {
        switch (place) {
        case thirdpartyLinkTarget: return thirdpartyTarget();
        case thirdpartyGeneratedFile: return thirdpartyGenerated();
        case simaddonLinkTarget: return simaddonTarget();
        case simaddonGeneratedFile: return simaddonGenerated();
        case stockFile: return stock();
        default: return {};
        }
    }
    // Where the learned file of a file found there lies.
    fs::path learnedOf(Place place) const
    {
        switch (place) {
        case thirdpartyLinkTarget: return learnedThirdpartyFolder / "Pub" / "EHAM.xml";
        case thirdpartyGeneratedFile: return learnedThirdpartyFolder / "Maker" / "EHAM.xml";
        case simaddonLinkTarget:
        case simaddonGeneratedFile: return learnedSimaddonFolder / "EHAM.xml";
        default: return learnedStockFolder / "EHAM.xml";
        }
    }
};

TEST_P(AirportLookupOrder, FindsTheFirstPlaceThatApplies)
{
    const LookupCase& c = GetParam();
    const auto has = [&](unsigned place) { return (c.present & place) != 0; };
    if (has(thirdpartyLinkFile))
        writeLink(thirdpartyLink(), thirdpartyTarget());
    if (has(thirdpartyLinkTarget))
        writeFile(thirdpartyTarget(), lf_publisherFile("Pub"));
    if (has(thirdpartyGeneratedFile))
        writeFile(thirdpartyGenerated(), lf_publisherFile("Maker"));
    if (has(simaddonLinkFile))
        writeLink(simaddonLink(), simaddonTarget());
    if (has(simaddonLinkTarget))
        writeFile(simaddonTarget(), lf_publisherFile("simaddon"));
    if (has(simaddonGeneratedFile))
        writeFile(simaddonGenerated(), lf_publisherFile("simaddon"));
    if (has(stockFile))
        writeFile(stock(), lf_publisherFile("stock"));
    const fs::path learned = learnedOf(c.found);
    if (has(learnedFile)) {
        const std::string handmade = has(handmadeLearned) ? lf_parameter("handmade", "true") : "";
        writeFile(learned, lf_parkingFile(lf_parameter("publisher", "stock") + handmade));
    }

    const fs::path found = gf_findAirportFile(code);

    EXPECT_EQ(found, pathOf(c.found));
    EXPECT_EQ(gf_airportFileExists(code), c.anyFile);
    if (c.found != none) {
        EXPECT_EQ(lf_learnedPathOf(found), learned);
        EXPECT_EQ(fs::exists(lf_learnedPathOf(found)), has(learnedFile));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AirportLookupOrder,
    ::testing::Values(
        LookupCase{"noFileAtAll", none, none, false},
        LookupCase{"stockAlone", stockFile, stockFile, true},
        LookupCase{"generatedSimaddonBeforeStock", simaddonGeneratedFile | stockFile, simaddonGeneratedFile, true},
        LookupCase{"simaddonLinkBeforeTheFileGeneratedBesideIt",
                   simaddonLinkFile | simaddonLinkTarget | simaddonGeneratedFile | stockFile, simaddonLinkTarget, true},
        LookupCase{"simaddonLinkToADeletedFileFallsToStock", simaddonLinkFile | stockFile, stockFile, true},
        LookupCase{"simaddonLinkToADeletedFileAloneFindsNothingButCounts", simaddonLinkFile, none, true},
        LookupCase{"archivedSimaddonFileWithoutLinkIsNotReached", simaddonLinkTarget, none, false},
        LookupCase{"generatedThirdpartyBeforeEverySimaddonFile",
                   thirdpartyGeneratedFile | simaddonLinkFile | simaddonLinkTarget | simaddonGeneratedFile | stockFile,
                   thirdpartyGeneratedFile, true},
        LookupCase{"thirdpartyLinkBeforeEverything",
                   thirdpartyLinkFile | thirdpartyLinkTarget | thirdpartyGeneratedFile | simaddonLinkFile
                       | simaddonLinkTarget | simaddonGeneratedFile | stockFile,
                   thirdpartyLinkTarget, true},
        LookupCase{"thirdpartyLinkToADeletedFileFallsToTheGeneratedOne",
                   thirdpartyLinkFile | thirdpartyGeneratedFile | stockFile, thirdpartyGeneratedFile, true},
        LookupCase{"thirdpartyLinkWithStock", thirdpartyLinkFile | thirdpartyLinkTarget | stockFile,
                   thirdpartyLinkTarget, true},
        LookupCase{"learnedThirdpartyFileOfALinkedArchive",
                   thirdpartyLinkFile | thirdpartyLinkTarget | learnedFile, thirdpartyLinkTarget, true},
        LookupCase{"learnedFileOfAGeneratedThirdpartyFileByItsPublisher", thirdpartyGeneratedFile | learnedFile,
                   thirdpartyGeneratedFile, true},
        LookupCase{"learnedSimaddonFileOfALinkedArchive", simaddonLinkFile | simaddonLinkTarget | learnedFile,
                   simaddonLinkTarget, true},
        LookupCase{"learnedSimaddonFileOfAGeneratedOne", simaddonGeneratedFile | learnedFile, simaddonGeneratedFile,
                   true},
        LookupCase{"learnedStockFile", stockFile | learnedFile, stockFile, true},
        LookupCase{"handmadeLearnedFileStillNeedsItsBase", stockFile | learnedFile | handmadeLearned, stockFile,
                   true},
        LookupCase{"aLearnedFileAloneIsNoParkingFile", learnedFile | handmadeLearned, none, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AirportLookupTest, AnErrorOtherThanAMissingFileIsRaisedAsExists)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a name longer than the file system allows is only not found";
#endif
    fs::create_directories(myThirdpartyFolder);
    const std::string longCode(300, 'E'); // longer than a file name may be
    try {
        gf_findAirportFile(longCode);
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(gf_airportFileExists(longCode)) << "only the lookup passes the error on";
}

// --- Codes and link targets that would leave the airports folder -------------

TEST_F(AirportLookupTest, ACodeThatIsNoFileNameFindsNothing)
{
    // archive\stock\ + this code + ".xml" is the shipped airports list.
    const std::string code = "../../../input/airports_msfs";
    writeFile(airportsMsfsPath, "<airports/>");
    fs::create_directories(archiveStockFolder);
    ASSERT_TRUE(fs::exists(archiveStockFolder / gf_xmlFileName(code)));

    EXPECT_EQ(gf_findAirportFile(code), fs::path());
    EXPECT_FALSE(gf_airportFileExists(code));
    EXPECT_FALSE(gf_hasQualityFactor(code));
    for (const char* name : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_EQ(gf_findAirportFile(name), fs::path()) << name;
}

struct RefusedCase {
    const char* name;
    // What the link's first line names, relative to the program folder
    // unless it starts with "/"; {root} stands for the program folder.
    const char* line;
};

class RefusedLink : public AirportLookupTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLink, IsNotFollowedAndSaysSo)
{
    std::string line = GetParam().line;
    if (const auto at = line.find("{root}"); at != std::string::npos)
        line.replace(at, 6, programFolder().string());
    // Each names a parking file that exists, outside the airports folder.
    writeFile(programFolder() / "input" / "EHAM.xml", lf_publisherFile("elsewhere"));
    writeFile(folders.root() / "EHAM.xml", lf_publisherFile("elsewhere"));
    writeFile(programFolder() / "airportsX" / "EHAM.xml", lf_publisherFile("elsewhere"));
    writeFile(stock(), lf_publisherFile("stock"));
    writeFile(thirdpartyLink(), line + "\r\n");

    EXPECT_EQ(lf_linkTarget(thirdpartyLink()), std::nullopt);
    EXPECT_EQ(gf_findAirportFile(code), stock()) << "the lookup goes on";
    EXPECT_TRUE(gf_airportFileExists(code)) << "the link file is there";
    const std::string log = takeLog();
    EXPECT_NE(log.find("===> link file \"" + thirdpartyLink().string() + "\" names \""), std::string::npos) << log;
    EXPECT_NE(log.find("\" outside the airports folder, not used"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLink,
    ::testing::Values(RefusedCase{"intoTheInputFolder", "input/EHAM.xml"},
                      RefusedCase{"upAndOutOfTheProgramFolder", "../EHAM.xml"},
                      RefusedCase{"downThenUpAndOut", "airports/archive/../../input/EHAM.xml"},
                      RefusedCase{"backslashesUpAndOut", "airports\\archive\\..\\..\\input\\EHAM.xml"},
                      RefusedCase{"aFolderThatOnlyBeginsLikeIt", "airportsX/EHAM.xml"},
                      RefusedCase{"absoluteOutside", "{root}/input/EHAM.xml"},
                      RefusedCase{"theAirportsFolderItself", "airports"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AirportLookupTest, ALinkWithANulInItsNameIsRefused)
{
    writeFile(programFolder() / "input" / "EHAM.xml", lf_publisherFile("elsewhere"));
    // The file system ends a name at a NUL, so a name holding one is never
    // followed, wherever it would lead.
    const std::string line = std::string("input/EHAM.xml") + '\0' + "/../../airports/archive/stock/EHAM.xml";
    writeFile(thirdpartyLink(), line + "\n");
    writeFile(stock(), lf_publisherFile("stock"));

    EXPECT_EQ(lf_linkTarget(thirdpartyLink()), std::nullopt);
    EXPECT_EQ(gf_findAirportFile(code), stock());
    EXPECT_NE(takeLog().find("names \"input/EHAM.xml\" outside the airports folder"), std::string::npos);
}

// A name the file system cannot even test is a bad link like any other:
// the lookup goes on to the stock file.
TEST_F(AirportLookupTest, ALinkToANameTooLongToTestIsRefused)
{
    writeFile(stock(), lf_publisherFile("stock"));
    fs::create_directories(archiveThirdpartyFolder);
    std::string deep = "airports/archive/thirdparty";
    while (deep.size() < 5000)
        deep += "/" + std::string(200, 'd');
    const std::string lines[] = {
        "airports/archive/thirdparty/" + std::string(300, 'P') + "/EHAM.xml", // one name too long
        deep + "/EHAM.xml",                                                    // the whole path too long
    };
    for (const std::string& line : lines) {
        writeFile(thirdpartyLink(), line + "\r\n");
        takeLog();
        EXPECT_EQ(gf_findAirportFile(code), stock()) << line.size();
#ifndef _WIN32
        // Windows finds no such file rather than refusing its name.
        EXPECT_NE(takeLog().find("===> link file \"" + thirdpartyLink().string()
                                 + "\" names a file that cannot be tested, not used: File name too long"),
                  std::string::npos)
            << line.size();
#endif
        EXPECT_TRUE(gf_airportFileExists(code));
    }
}

TEST_F(AirportLookupTest, AnAbsoluteLinkIntoTheAirportsFolderIsFollowed)
{
    writeFile(thirdpartyTarget(), lf_publisherFile("Pub"));
    writeFile(thirdpartyLink(), thirdpartyTarget().string() + "\n");

    EXPECT_EQ(gf_findAirportFile(code), thirdpartyTarget());
}

// --- Link files in their encodings and line ends --------------------------------

std::string lf_utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (bigEndian)
            bytes += '\0';
        bytes += c;
        if (!bigEndian)
            bytes += '\0';
    }
    return bytes;
}

struct EncodingCase {
    const char* name;
    std::string bytes;
};

class LinkFileEncoding : public AirportLookupTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(LinkFileEncoding, GivesTheTargetInItsFirstLine)
{
    writeFile(thirdpartyTarget(), lf_publisherFile("Pub"));
    writeFile(thirdpartyLink(), GetParam().bytes);

    EXPECT_EQ(lf_linkTarget(thirdpartyLink()), thirdpartyTarget());
    EXPECT_EQ(gf_findAirportFile(code), thirdpartyTarget());
}

// The target as the add-on scan names it, relative to the working folder.
const std::string target = "airports/archive/thirdparty/Pub/EHAM.xml";
const std::string windowsTarget = "airports\\archive\\thirdparty\\Pub\\EHAM.xml";

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFileEncoding,
    ::testing::Values(EncodingCase{"lineFeed", target + "\n"}, EncodingCase{"carriageReturnLineFeed", target + "\r\n"},
                      EncodingCase{"noLineEnd", target},
                      EncodingCase{"onlyTheFirstLineCounts", target + "\r\nairports/archive/stock/EHAM.xml\r\n"},
                      EncodingCase{"utf8ByteOrderMark", "\xEF\xBB\xBF" + target + "\r\n"},
                      EncodingCase{"utf16LittleEndian", lf_utf16(target + "\r\n", false)},
                      EncodingCase{"utf16BigEndian", lf_utf16(target + "\n", true)},
                      EncodingCase{"windowsSeparators", windowsTarget + "\r\n"},
                      EncodingCase{"blanksAround", "  " + target + " \t\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AirportLookupTest, ALinkFileWithoutAPathGivesNone)
{
    writeFile(stock(), lf_publisherFile("stock"));
    const std::vector<std::string> pathless = {std::string(), std::string("\r\n"),
                                               std::string("\n") + "airports/archive/stock/EHAM.xml",
                                               std::string("\xFF\xFE", 2)};
    for (const std::string& bytes : pathless) {
        writeFile(thirdpartyLink(), bytes);
        EXPECT_EQ(lf_firstLineOf(thirdpartyLink()), fs::path());
        EXPECT_EQ(lf_linkTarget(thirdpartyLink()), std::nullopt);
        EXPECT_EQ(gf_findAirportFile(code), stock());
    }
    EXPECT_EQ(lf_firstLineOf(myThirdpartyFolder / "missing.txt"), fs::path());
}

// --- Learned counterparts -------------------------------------------------------

TEST_F(AirportLookupTest, LearnedCounterpartsOfEveryPlace)
{
    writeFile(thirdpartyGenerated(), lf_publisherFile("Maker"));
    writeFile(mySimaddonFolder / "EDDF.xml", lf_publisherFile("simaddon"));
    struct Case {
        fs::path base;
        fs::path learned;
    };
    const std::vector<Case> cases = {
        {stock(), learnedStockFolder / "EHAM.xml"},
        {simaddonTarget(), learnedSimaddonFolder / "EHAM.xml"},
        {thirdpartyTarget(), learnedThirdpartyFolder / "Pub" / "EHAM.xml"},
        {mySimaddonFolder / "EDDF.xml", learnedSimaddonFolder / "EDDF.xml"},
        {thirdpartyGenerated(), learnedThirdpartyFolder / "Maker" / "EHAM.xml"},
        {airportsFolder / "other" / "EHAM.xml", airportsFolder / "other" / "EHAM.xml"},
        {inputFolder / "EHAM.xml", inputFolder / "EHAM.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_learnedPathOf(c.base), c.learned) << c.base;
}

TEST_F(AirportLookupTest, AGeneratedThirdpartyFileWithoutPublisherLearnsInTheThirdpartyFolder)
{
    writeFile(thirdpartyGenerated(), lf_parkingFile(lf_parameter("num_parkpos", "2")));
    EXPECT_EQ(lf_learnedPathOf(thirdpartyGenerated()), learnedThirdpartyFolder / "EHAM.xml");
}

TEST_F(AirportLookupTest, APublisherThatIsNoFolderNameLearnsUnderUnknown)
{
    for (const char* publisher : {"../../../input", "a/b", "..", "Pub\\..\\..", "Sim Co.", "C:evil", "a|b"}) {
        writeFile(thirdpartyGenerated(), lf_publisherFile(publisher));
        EXPECT_EQ(lf_learnedPathOf(thirdpartyGenerated()), learnedThirdpartyFolder / "unknown" / "EHAM.xml")
            << publisher;
        EXPECT_NE(takeLog().find(std::string("===> publisher \"") + publisher + "\" of \""), std::string::npos)
            << publisher;
    }
}

// A folder named archive above the program's folder is no place of parking
// files: only the folders below airports are renamed.
TEST_F(AirportLookupTest, OnlyTheFoldersBelowAirportsAreRenamed)
{
    gf_initFolders(folders.root() / "archive" / "my_simaddon");
    const fs::path base = mySimaddonFolder / "EHAM.xml";
    EXPECT_EQ(lf_learnedPathOf(base), folders.root() / "archive" / "my_simaddon" / "airports" / "learned" / "simaddon"
                                          / "EHAM.xml");
    EXPECT_EQ(lf_learnedPathOf(archiveStockFolder / "EHAM.xml"),
              folders.root() / "archive" / "my_simaddon" / "airports" / "learned" / "stock" / "EHAM.xml");
    gf_initFolders(programFolder());
}

// --- Single-value readers -----------------------------------------------------------

TEST_F(AirportLookupTest, PublisherAndNumberOfStandsOrTheirDefaults)
{
    const fs::path file = airportsFolder / "file.xml";
    writeFile(file, lf_parkingFile(lf_parameter("publisher", "Pub") + lf_parameter("num_parkpos", "12")));
    EXPECT_EQ(lf_readPublisher(file), "Pub");
    EXPECT_EQ(gf_readNumParkpos(file), 12);

    writeFile(file, lf_parkingFile(lf_parameter("num_parkpos", "many")));
    EXPECT_EQ(lf_readPublisher(file), "");
    EXPECT_EQ(gf_readNumParkpos(file), 0) << "a number that does not parse";

    writeFile(file, "<parameters><parameter name=\"num_parkpos\"");
    EXPECT_EQ(lf_readPublisher(file), "");
    EXPECT_EQ(gf_readNumParkpos(file), 0) << "a file that does not load";
    EXPECT_EQ(gf_readNumParkpos(airportsFolder / "missing.xml"), 0);
}

TEST_F(AirportLookupTest, XmlStringIsEmptyWithoutValueAndMissingWithoutParameter)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<parameters>
	<parameter name="airport_name" value="Schiphol" />
	<parameter name="publisher" />
</parameters>)"));
    EXPECT_EQ(gf_getXmlString(doc, "airport_name"), "Schiphol");
    EXPECT_EQ(gf_getXmlString(doc, "publisher"), "") << "a parameter without value is an empty text";
    EXPECT_EQ(gf_getXmlString(doc, "creator"), std::nullopt);
}

TEST_F(AirportLookupTest, GateCheckComparesStandIdsExactly)
{
    writeFile(stock(), lf_publisherFile("stock"));
    EXPECT_TRUE(gf_readApfForGateCheck(code, "A1"));
    EXPECT_TRUE(gf_readApfForGateCheck(code, "B2"));
    EXPECT_FALSE(gf_readApfForGateCheck(code, "b2"));
    EXPECT_FALSE(gf_readApfForGateCheck(code, "B"));
    EXPECT_FALSE(gf_readApfForGateCheck("EDDF", "A1")) << "no file";

    writeFile(stock(), "<parkpositions><parkpos id=\"A1\"");
    EXPECT_FALSE(gf_readApfForGateCheck(code, "A1")) << "a file that does not load";
}

TEST_F(AirportLookupTest, GateCheckCatchesTheLookupsError)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a name longer than the file system allows is only not found";
#endif
    fs::create_directories(myThirdpartyFolder);
    EXPECT_FALSE(gf_readApfForGateCheck(std::string(300, 'E'), "A1"));
    EXPECT_NE(takeLog().find("exception in gf_readApfForGateCheck: filesystem error: exists"), std::string::npos);
}

struct OriginCase {
    const char* name;
    const char* parameters; // the XML of the parameters; nullptr: no file
    const char* info;
};

class UnknownPublisherInfo : public AirportLookupTest, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(UnknownPublisherInfo, DescribesAGeneratedFileOfUnknownOrigin)
{
    const fs::path file = thirdpartyGenerated();
    std::string expected = GetParam().info;
    if (GetParam().parameters)
        writeFile(file, lf_parkingFile(GetParam().parameters));
    else
        expected = "\"" + file.string() + "\" not found";
    EXPECT_EQ(gf_unknownPublisherInfo(file), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownPublisherInfo,
    ::testing::Values(
        OriginCase{"noFile", nullptr, ""}, OriginCase{"noPublisher", "", ""},
        OriginCase{"aKnownPublisher", R"(<parameter name="publisher" value="Pub" />)", ""},
        OriginCase{"creatorOfFourCharacters",
                   R"(<parameter name="publisher" value="unknown" /><parameter name="manufacturer" value="abc" />
                      <parameter name="creator" value="abcd" />)",
                   ""},
        OriginCase{"bothOfThreeCharacters",
                   R"(<parameter name="publisher" value="unknown" /><parameter name="manufacturer" value="abc" />
                      <parameter name="creator" value="xyz" />)",
                   "manufacturer=abc, creator=xyz"},
        OriginCase{"neitherGiven", R"(<parameter name="publisher" value="unknown" />)", "manufacturer=, creator="},
        OriginCase{"fourCharactersInSixBytes",
                   R"(<parameter name="publisher" value="unknown" /><parameter name="manufacturer" value="Ñoño" />)",
                   ""},
        OriginCase{"threeCharactersInFiveBytes",
                   R"(<parameter name="publisher" value="unknown" /><parameter name="creator" value="Ñoñ" />)",
                   "manufacturer=, creator=Ñoñ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AirportLookupTest, QualityFactorOfTheStockFile)
{
    struct Case {
        const char* parameters;
        bool has;
    };
    for (const Case& c : {Case{R"(<parameter name="Qf_real" value="0" />)", true},
                          Case{R"(<parameter name="Qf_real" value="-1" /><parameter name="Qf_soft" value="5" />)", true},
                          Case{R"(<parameter name="Qf_real" value="-1" /><parameter name="Qf_soft" value="-1" />)", false},
                          Case{"", false}}) {
        writeFile(stock(), lf_parkingFile(c.parameters));
        EXPECT_EQ(gf_hasQualityFactor(code), c.has) << c.parameters;
    }
    writeFile(mySimaddonFolder / "EDDF.xml", lf_parkingFile(R"(<parameter name="Qf_real" value="80" />)"));
    EXPECT_FALSE(gf_hasQualityFactor("EDDF")) << "only the stock archived file counts";
}

struct QualityCase {
    std::int32_t real;
    std::int32_t soft;
    const char* text;
};

class QualityText : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityText, ShowsBothFactorsOnlyWhileTheRealOneIsLow)
{
    EXPECT_EQ(lf_qualityText(GetParam().real, GetParam().soft), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, QualityText,
                         ::testing::Values(QualityCase{45, 10, "45"}, QualityCase{44, 10, "44/10"},
                                           QualityCase{-1, -1, "  "}, QualityCase{-1, 20, "-1/20"},
                                           QualityCase{5, 3, " 5/ 3"}, QualityCase{100, -1, "100"},
                                           QualityCase{50, -1, "50"}));

TEST(AirportFileNames, AreTheCodeAsItIs)
{
    EXPECT_EQ(gf_xmlFileName("EHAM"), fs::path("EHAM.xml"));
    EXPECT_EQ(gf_txtFileName("eham"), fs::path("eham.txt"));
}

} // namespace
} // namespace twk
