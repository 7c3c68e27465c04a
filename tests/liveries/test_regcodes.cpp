/*
 * Checks how registrations are bound to installed liveries and which titles become special or are
 * not to be used. A database build binds the liveries' own registrations first, then those of
 * AIG-regcodes.xml, then those of the user's text files, and a later file replaces what an earlier
 * source bound. The tests therefore write their files before they build and then read the global
 * tables, the report files and the log. The readers of don't-use titles work on the same files but
 * need no database. The last tests carry the bindings through to matching and check a downloaded
 * file.
 */
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/messageline.h"
#include "foundation/random.h"
#include "liveries/matching.h"
#include "liveries_fixture.h"
#include "support/testing.h"

namespace twk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The installed liveries most tests bind to.
const std::list<LiveryData> installed{
    {"BAW", "A320", "BA A320", "", 1, false},
    {"BAW", "A320", "BA A320 G-EUUE", "G-EUUE", 1, false},
    {"KLM", "B738", "KLM 737 blue", "", 1, false},
    {"KLM", "B738", "KLM 737 orange", "", 1, false},
    {"KLM", "B738", "KLM 737 Retro", "", 1, false},
};

// Writes the bytes unchanged, including zero bytes and CR LF, and makes the folders on the way.
// Truncating lets a test write the same file again for its next case.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// AIG-regcodes.xml with these <livery> (or other) elements.
void writeAig(const std::string& elements)
{
    // The elements go in as they are, so a test can use other element names or leave out
    // attributes. Files that are broken as a whole are written with writeBytes instead.
    writeBytes(aigRegcodesPath, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AIG-regcodes>\n" + elements
                                    + "</AIG-regcodes>\n");
}

// The name may hold a subfolder, as "sub/d.txt" does. The path comes back because reports and log
// quote it in full.
fs::path writeMine(const std::string& name, const std::string& bytes)
{
    const fs::path path = myRegcodesFolder / name;
    writeBytes(path, bytes);
    return path;
}

// The file's lines without their line ends (the system's); none when it is
// missing.
std::vector<std::string> linesOf(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// UTF-16 bytes of an ASCII text, with its byte-order mark.
std::string utf16(const std::string& text, bool bigEndian)
{
    // An ASCII character becomes two bytes, its zero first for big-endian and last for
    // little-endian: 'K' gives 00 4B or 4B 00. The mark in front, FE FF or FF FE, tells the reader
    // which order follows.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
        bytes += bigEndian ? '\0' : c;
        bytes += bigEndian ? c : '\0';
    }
    return bytes;
}

fs::path offlineReport()
{
    return infoReportFolder / "OfflineRegcodes.txt";
}

// Adds the folders and the global lists that the registration readers use. The lists outlive a
// test, so they are emptied around it; titles left in dontUseTitles would show up in the next
// test's comparison.
class Regcodes : public LiveriesTest {
protected:
    void SetUp() override
    {
        LiveriesTest::SetUp();
        fs::create_directories(myRegcodesFolder);
        fs::create_directories(infoReportFolder);
        dontUseTitles.clear();
    }

    void TearDown() override
    {
        dontUseTitles.clear();
        offlineRegcodeMessages.clear();
        LiveriesTest::TearDown();
    }

    // Sorts as the database needs it: records of one airline and type must stand together. The
    // test of a title that was not stored calls build() directly to get round this.
    void buildWith(std::list<LiveryData> records)
    {
        records.sort();
        build(std::move(records));
    }

    void buildInstalled() { buildWith(installed); }

    // Every binding as texts, in key order.
    static std::map<std::string, std::string> bindings()
    {
        // Copies the titles, since the table holds views whose text belongs to the current
        // database.
        std::map<std::string, std::string> texts;
        for (const auto& [code, title] : regcodeTitles)
            texts.emplace(code, std::string(title));
        return texts;
    }

    // Keeps order and repeats: a title stands here once for each special registration bound to it.
    static std::vector<std::string> specials() { return {specialTitles.begin(), specialTitles.end()}; }

    static std::string aigText() { return aigRegcodesPath.string(); }
    static std::string mineText() { return myRegcodesFolder.string(); }
};

// Liveries naming the same registration: the first of the list keeps it, the
// others are reported with their own airline and type; the records of one
// section (one title, several airline codes) share theirs without a clash.
TEST_F(Regcodes, InlineRegistrationStaysWithTheFirstLiveryOfTheList)
{
    // Sorting decides who is first, not the order written here: AAL comes before DAL and DL, so
    // American 737 keeps N123 and the DAL livery is reported before the DL one. KLC and KLM share
    // one title for PH-EZA, which is no clash.
    buildWith({
        {"AAL", "B738", "American 737", "N123", 1, false},
        {"DL", "B77", "Delta odd type", "N123", 1, false},
        {"DAL", "B738", "Delta 737", "N123", 1, false},
        {"KLC", "E190", "Cityhopper PH-EZA", "PH-EZA", 1, false},
        {"KLM", "E190", "Cityhopper PH-EZA", "PH-EZA", 1, false},
        {"KLM", "B738", "KLM 737", "", 1, false},
    });
    EXPECT_EQ(bindings(), (std::map<std::string, std::string>{{"N123", "American 737"},
                                                              {"PH-EZA", "Cityhopper PH-EZA"}}));
    EXPECT_EQ(regcodeTitles.at("N123").data(), lf_findTitle("American 737").data()) << "a view of the stored title";
    // Airline and type are padded to three and four characters, hence the blanks in "[DL  B77 ]".
    EXPECT_THAT(linesOf(inlineRegcodesPath),
                ElementsAre("[DAL B738] N123 \"Delta 737\" => in use by \"American 737\"",
                            "[DL  B77 ] N123 \"Delta odd type\" => in use by \"American 737\""));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr(fmt::format("===> 2 in-line regcode clashes, see \"{}\"\n", inlineRegcodesPath.string())));
    EXPECT_THAT(log, HasSubstr("\n2 registration codes\n"));
    EXPECT_TRUE(specialTitles.empty()) << "in-line registrations are never special";
}

// The report tells of the liveries just built: it is written (its folder
// made) when they clash, and one of an earlier build does not stay behind.
TEST_F(Regcodes, InlineReportExistsOnlyWhileLiveriesClash)
{
    // Without this folder the report can be written only if the build makes it.
    fs::remove_all(errorReportFolder);
    const std::list<LiveryData> clashing{{"AAL", "B738", "one", "N1", 1, false}, {"AAL", "B738", "two", "N1", 1, false}};
    buildWith(clashing);
    EXPECT_EQ(linesOf(inlineRegcodesPath).size(), 1u);
    EXPECT_THAT(takeLog(), HasSubstr("1 in-line regcode clashes, see"));

    // Builds again without a clash while the report of the first build is still on disk; it has to
    // be removed, not just left unwritten.
    buildInstalled();
    EXPECT_FALSE(fs::exists(inlineRegcodesPath));
    EXPECT_THAT(takeLog(), Not(HasSubstr("in-line regcode clashes")));
}

// A record whose title the database did not store (its group came out of
// order) cannot be bound.
TEST_F(Regcodes, InlineRegistrationOfATitleNotStoredIsASysError)
{
    // Left unsorted on purpose: DLH closes the KLM B738 group, so the second KLM B738 record is
    // not stored. Its title cannot be found and PH-AGN has nothing to point to.
    build({{"KLM", "B738", "first", "", 1, false},
           {"DLH", "A20N", "between", "", 1, false},
           {"KLM", "B738", "again", "PH-AGN", 1, false}});
    EXPECT_TRUE(regcodeTitles.empty());
    EXPECT_THAT(takeLog(),
                HasSubstr("===> sys error: livery \"again\" for a [KLM B738] with regcode PH-AGN not available\n"));
}

// The demo's packages, as their scan left them: every atc id is bound to its
// own livery, and the section filed under two airline codes causes no clash.
TEST_F(Regcodes, DemoLiveriesBindEveryAtcId)
{
    fs::copy_file(fs::path(TWK_SOURCE_DIR) / "data/demo/LiveriesScanned.xml", liveriesScannedPath);
    lf_readLiveriesScanned();
    std::map<std::string, std::string> expected;
    // emplace keeps the first title for an atc id, the same rule the build follows for in-line
    // registrations.
    for (const LiveryData& livery : liveryList)
        if (!livery.atcid.empty())
            expected.emplace(livery.atcid, livery.title);
    // Stops the test when the demo holds hardly any atc ids, since two empty maps would compare
    // equal and prove nothing.
    ASSERT_GT(expected.size(), 10u);
    lf_buildLiveryDatabase();
    // The source list is emptied before the comparison, so the bindings have to live on the
    // database's own titles.
    liveryList.clear();
    EXPECT_EQ(bindings(), expected);
    EXPECT_FALSE(fs::exists(inlineRegcodesPath));
}

TEST_F(Regcodes, AigFileBindsTheRegistrationsOfInstalledLiveries)
{
    // Seven registrations count: two for blue, three for Retro, PH-BXF and the already bound
    // G-EUUE. The empty piece and PH-ABCDEFGHIJK with its 14 characters are reported as wrong
    // lengths. The title that is not installed, the one with a leading blank, the livery without
    // reg and the other element are passed over without a word.
    writeAig("  <livery title=\"KLM 737 blue\" reg=\"PH-BXA, PH-BXB\" />\n"
             "  <livery title=\"KLM 737 Retro\" reg=\"PH-BXC,PH-BXD,PH-BXE\" special=\"true\" />\n"
             "  <livery title=\"Not installed\" reg=\"N1\" special=\"true\" />\n"
             "  <livery title=\"KLM 737 orange\" reg=\"PH-BXF,,PH-ABCDEFGHIJK\" />\n"
             "  <livery title=\"KLM 737 orange\" />\n"
             "  <other title=\"KLM 737 orange\" reg=\"PH-OTH\" />\n"
             "  <livery title=\"BA A320 G-EUUE\" reg=\"G-EUUE\" />\n"
             "  <livery title=\" KLM 737 blue\" reg=\"PH-SPC\" />\n");
    buildInstalled();
    EXPECT_EQ(bindings(), (std::map<std::string, std::string>{{"G-EUUE", "BA A320 G-EUUE"},
                                                              {"PH-BXA", "KLM 737 blue"},
                                                              {"PH-BXB", "KLM 737 blue"},
                                                              {"PH-BXC", "KLM 737 Retro"},
                                                              {"PH-BXD", "KLM 737 Retro"},
                                                              {"PH-BXE", "KLM 737 Retro"},
                                                              {"PH-BXF", "KLM 737 orange"}}));
    EXPECT_EQ(regcodeTitles.at("PH-BXC").data(), lf_findTitle("KLM 737 Retro").data());
    EXPECT_EQ(specials(), std::vector<std::string>(3, "KLM 737 Retro")) << "one entry per special registration";
    EXPECT_THAT(linesOf(offlineReport()),
                ElementsAre("Processing " + aigText(), "===> wrong regcode length \"\" in KLM 737 orange",
                            "===> wrong regcode length \"PH-ABCDEFGHIJK\" in KLM 737 orange",
                            // G-EUUE was bound to its title already, in-line: counted all the same
                            aigText() + ": 7 new regcodes added, 3 regcodes defined as special"));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr(fmt::format("Offline regcode files processed, results can be found in \"{}\"\n",
                                           offlineReport().string())));
    EXPECT_THAT(log, HasSubstr("\n3 special liveries\n"));
    EXPECT_THAT(log, HasSubstr("\n7 registration codes\n"));
}

TEST_F(Regcodes, AigSpecialTakesTheFirstLetterOfItsValue)
{
    // A first character of 1, t or y in either case means special. " true" starts with a blank and
    // therefore does not, as the value is not trimmed.
    const std::vector<std::pair<const char*, bool>> cases{
        {" special=\"true\"", true}, {" special=\"1\"", true},    {" special=\"Yes\"", true},
        {" special=\"y\"", true},    {" special=\"T\"", true},    {" special=\"false\"", false},
        {" special=\"0\"", false},   {" special=\"no\"", false},  {" special=\"\"", false},
        {" special=\" true\"", false}, {"", false},
    };
    for (const auto& [attribute, special] : cases) {
        writeAig(fmt::format("<livery title=\"KLM 737 Retro\" reg=\"PH-BXR\"{} />\n", attribute));
        buildInstalled();
        // Special and ordinary values alternate over one fixture, so a count of 0 after a special
        // round also shows that a build starts with an empty list.
        EXPECT_EQ(specialTitles.size(), special ? 1u : 0u) << attribute;
        EXPECT_EQ(bindings().at("PH-BXR"), "KLM 737 Retro") << attribute;
    }
}

TEST_F(Regcodes, AigFileThatGivesNothing)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines; // after the "Processing" line; "{0}" is the path
    };
    // Two outcomes are told apart: text that is not complete XML, a file of no bytes included,
    // fails to load, while well-formed XML with another root or without an installed title is read
    // and adds 0 registrations.
    const std::vector<Case> cases{
        {"notXml", "<AIG-regcodes><livery title=", {"===>  Failed to load regcode file {0}"}},
        {"otherRoot", "<regcodes><livery title=\"KLM 737 blue\" reg=\"PH-BXA\" /></regcodes>",
         {"{0}: 0 new regcodes added"}},
        {"noneInstalled", "<AIG-regcodes><livery title=\"Nobody\" reg=\"PH-BXA\" special=\"1\" /></AIG-regcodes>",
         {"{0}: 0 new regcodes added"}},
        {"empty", "", {"===>  Failed to load regcode file {0}"}},
    };
    for (const Case& c : cases) {
        writeBytes(aigRegcodesPath, c.bytes);
        buildInstalled();
        std::vector<std::string> expected{"Processing " + aigText()};
        for (const std::string& line : c.lines)
            expected.push_back(fmt::format(fmt::runtime(line), aigText()));
        EXPECT_EQ(linesOf(offlineReport()), expected) << c.name;
        // The binding from the livery itself stands before the file is read and survives whatever
        // is wrong with the file.
        EXPECT_EQ(bindings(), (std::map<std::string, std::string>{{"G-EUUE", "BA A320 G-EUUE"}})) << c.name;
        EXPECT_TRUE(specialTitles.empty()) << c.name;
    }
}

// One line of a user's file with the bindings, special count and report it must give.
struct LineCase {
    const char* name;
    const char* line;
    std::map<std::string, std::string> bound; // besides the in-line G-EUUE
    std::size_t specials;
    std::vector<std::string> messages; // between "Processing" and the summary; "{0}" is the file's path
    const char* summary;               // after "{0}: "
};

class MyRegcodeLines : public Regcodes, public ::testing::WithParamInterface<LineCase> {};

// Writes the line as the only file of the folder, builds, and compares the tables and the whole
// report: the folder line, the messages, then the file's summary.
TEST_P(MyRegcodeLines, LineIsBoundByItsFields)
{
    const LineCase& c = GetParam();
    const fs::path file = writeMine("codes.txt", std::string(c.line) + "\n");
    buildInstalled();
    std::map<std::string, std::string> expected = c.bound;
    // emplace does not overwrite. In the case that binds G-EUUE to another livery the expected map
    // already has that key, and its new title stays.
    expected.emplace("G-EUUE", "BA A320 G-EUUE");
    EXPECT_EQ(bindings(), expected);
    EXPECT_EQ(specialTitles.size(), c.specials);
    std::vector<std::string> lines{"Processing files in " + mineText()};
    for (const std::string& message : c.messages)
        lines.push_back(fmt::format(fmt::runtime(message), file.string()));
    lines.push_back(file.string() + ": " + c.summary);
    EXPECT_EQ(linesOf(offlineReport()), lines);
}

// A line is title;registrations with an optional "#". One registration alone is special, several
// are special only with the "#". The number of pieces decides, not how many are bound: PH-BXA
// beside a 13-byte code is bound but not special. Another third field drops the line silently,
// while four or more fields are reported as a wrong format. The limit is 12 bytes, and an empty
// piece counts as a wrong length without stopping the others.
INSTANTIATE_TEST_SUITE_P(
    Fields, MyRegcodeLines,
    ::testing::Values(
        LineCase{"singleRegistrationIsSpecial", "KLM 737 blue;PH-BXA", {{"PH-BXA", "KLM 737 blue"}}, 1, {},
                 "1 new regcode added, 1 regcode defined as special"},
        LineCase{"twoRegistrationsAreNotSpecial",
                 "KLM 737 blue;PH-BXA,PH-BXB",
                 {{"PH-BXA", "KLM 737 blue"}, {"PH-BXB", "KLM 737 blue"}},
                 0,
                 {},
                 "2 new regcodes added"},
        LineCase{"hashMakesEveryRegistrationSpecial",
                 "KLM 737 blue;PH-BXA,PH-BXB;#",
                 {{"PH-BXA", "KLM 737 blue"}, {"PH-BXB", "KLM 737 blue"}},
                 2,
                 {},
                 "2 new regcodes added, 2 regcodes defined as special"},
        LineCase{"fieldsAndPiecesAreTrimmed",
                 "  KLM 737 blue ;  PH-BXA , PH-BXB ; #  \t",
                 {{"PH-BXA", "KLM 737 blue"}, {"PH-BXB", "KLM 737 blue"}},
                 2,
                 {},
                 "2 new regcodes added, 2 regcodes defined as special"},
        LineCase{"otherThirdFieldIgnored", "KLM 737 blue;PH-BXA;x", {}, 0, {}, "0 new regcodes added"},
        LineCase{"fourFieldsWrongFormat", "KLM 737 blue;PH-BXA;#;x", {}, 0,
                 {"===> {0} wrong format: KLM 737 blue;PH-BXA;#;x"}, "0 new regcodes added"},
        LineCase{"fiveFieldsWrongFormat", "a;b;c;d;e", {}, 0, {"===> {0} wrong format: a;b;c;d;e"},
                 "0 new regcodes added"},
        LineCase{"twelveBytesBound", "KLM 737 blue;ABCDEFGHIJKL", {{"ABCDEFGHIJKL", "KLM 737 blue"}}, 1, {},
                 "1 new regcode added, 1 regcode defined as special"},
        LineCase{"thirteenBytesReported",
                 "KLM 737 blue;PH-BXA,ABCDEFGHIJKLM",
                 {{"PH-BXA", "KLM 737 blue"}},
                 0,
                 {"===> wrong regcode length \"ABCDEFGHIJKLM\" in {0}"},
                 "1 new regcode added"},
        LineCase{"emptyPieceReported",
                 "KLM 737 blue;PH-BXA,,PH-BXB",
                 {{"PH-BXA", "KLM 737 blue"}, {"PH-BXB", "KLM 737 blue"}},
                 0,
                 {"===> wrong regcode length \"\" in {0}"},
                 "2 new regcodes added"},
        LineCase{"notInstalledPassedOver", "Nobody's 737;PH-BXA", {}, 0, {}, "0 new regcodes added"},
        LineCase{"titlesCompareByteForByte", "klm 737 blue;PH-BXA", {}, 0, {}, "0 new regcodes added"},
        LineCase{"titleAloneBindsNothing", "KLM 737 blue", {}, 0, {}, "0 new regcodes added"},
        LineCase{"trailingSemicolonAddsNoField", "KLM 737 blue;", {}, 0, {}, "0 new regcodes added"},
        LineCase{"emptyRegistrationListPassedOver", "KLM 737 blue; ;#", {}, 0, {}, "0 new regcodes added"},
        LineCase{"emptyLine", "", {}, 0, {}, "0 new regcodes added"},
        LineCase{"rebindingAnInlineRegistration", "KLM 737 blue;G-EUUE,PH-BXA",
                 {{"G-EUUE", "KLM 737 blue"}, {"PH-BXA", "KLM 737 blue"}}, 0,
                 {"   regcode G-EUUE for \"KLM 737 blue\", instead of for \"BA A320 G-EUUE\""},
                 "1 new regcode added, 1 regcode replaced"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Regcodes, WrongFormatIsAlsoAWarningInTheLog)
{
    // The file report names the same line; the log repeats it for someone who looks only there.
    const fs::path file = writeMine("codes.txt", "a;b;c;d\n");
    buildInstalled();
    EXPECT_THAT(takeLog(), HasSubstr(fmt::format("===> {} wrong format: a;b;c;d\n", file.string())));
}

// A user's file is read as an editor may have saved it: its byte-order mark,
// UTF-16 and either line end are not part of the titles.
TEST_F(Regcodes, MyRegcodeFilesReadWhateverTheirEncodingAndLineEnds)
{
    // Leaves out the final line end, so the second case can show that a last line without one is
    // still read.
    const std::string text = "KLM 737 blue;PH-BXA\nKLM 737 orange;PH-BXB,PH-BXC";
    auto crlf = [](std::string lines) {
        // The search goes on two characters later, behind the CR LF just put in. From the same
        // place it would find that LF again and not come to an end.
        for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2))
            lines.replace(at, 1, "\r\n");
        return lines;
    };
    const std::vector<std::pair<const char*, std::string>> cases{
        {"utf8", text + "\n"},
        {"utf8NoFinalLineEnd", text},
        {"utf8Crlf", crlf(text + "\n")},
        {"utf8BomCrlf", "\xEF\xBB\xBF" + crlf(text + "\n")},
        {"utf16LittleEndianCrlf", utf16(crlf(text + "\n"), false)},
        {"utf16BigEndian", utf16(text + "\n", true)},
    };
    for (const auto& [name, bytes] : cases) {
        // The same name is used each round, so the new bytes replace the old file and no earlier
        // encoding can supply the bindings.
        const fs::path file = writeMine("codes.txt", bytes);
        buildInstalled();
        EXPECT_EQ(bindings(), (std::map<std::string, std::string>{{"G-EUUE", "BA A320 G-EUUE"},
                                                                  {"PH-BXA", "KLM 737 blue"},
                                                                  {"PH-BXB", "KLM 737 orange"},
                                                                  {"PH-BXC", "KLM 737 orange"}}))
            << name;
        // The title stands at the very start of the file. A byte-order mark taken as part of it
        // would leave the title unknown and PH-BXA unbound.
        EXPECT_EQ(specials(), std::vector<std::string>{"KLM 737 blue"}) << name;
    }
}

// Only *.TXT files directly in the folder count, in the order of their
// names: of two files binding one registration the later name wins.
TEST_F(Regcodes, MyRegcodeFilesAreTheTxtFilesOfTheFolderByName)
{
    // b.txt is written before a.TXT, so the expected result cannot come from the order in which
    // the files were made. Letter case of the extension does not matter.
    const fs::path b = writeMine("b.txt", "KLM 737 orange;PH-X,PH-Z\n");
    const fs::path a = writeMine("a.TXT", "KLM 737 blue;PH-X,PH-Y\n");
    // The three files that must be ignored bind registrations found nowhere else, so reading any
    // of them would show in the bindings.
    writeMine("c.csv", "KLM 737 Retro;PH-C1,PH-C2\n");
    writeMine("sub/d.txt", "KLM 737 Retro;PH-D1,PH-D2\n");
    writeMine("e.txt.bak", "KLM 737 Retro;PH-E1,PH-E2\n");
    buildInstalled();
    EXPECT_EQ(bindings(), (std::map<std::string, std::string>{{"G-EUUE", "BA A320 G-EUUE"},
                                                              {"PH-X", "KLM 737 orange"},
                                                              {"PH-Y", "KLM 737 blue"},
                                                              {"PH-Z", "KLM 737 orange"}}));
    // A registration that changes its title counts as replaced and not as new: of the two in
    // b.txt, PH-Z is new and PH-X is replaced.
    EXPECT_THAT(linesOf(offlineReport()),
                ElementsAre("Processing files in " + mineText(), a.string() + ": 2 new regcodes added",
                            "   regcode PH-X for \"KLM 737 orange\", instead of for \"KLM 737 blue\"",
                            b.string() + ": 1 new regcode added, 1 regcode replaced"));
}

// The later source replaces what an earlier one bound, and says so.
TEST_F(Regcodes, MyRegcodesReplaceWhatAigRegcodesBound)
{
    writeAig("<livery title=\"KLM 737 blue\" reg=\"N123,N124\" />\n"
             "<livery title=\"KLM 737 Retro\" reg=\"N200\" special=\"1\" />\n");
    // The three outcomes meet here. N125 is new, N123 changes its title and is replaced, and N200
    // already has this title, so it counts as new again without a message. As the one registration
    // of its line it is special too.
    const fs::path file = writeMine("codes.txt", "KLM 737 orange;N123,N125\nKLM 737 Retro;N200\n");
    buildInstalled();
    EXPECT_EQ(bindings().at("N123"), "KLM 737 orange");
    EXPECT_EQ(bindings().at("N124"), "KLM 737 blue");
    // N200 is marked special by both sources, and the second marking adds a second entry for the
    // same title.
    EXPECT_EQ(specials(), std::vector<std::string>(2, "KLM 737 Retro")) << "one entry per special binding";
    EXPECT_THAT(linesOf(offlineReport()),
                ElementsAre("Processing " + aigText(),
                            aigText() + ": 3 new regcodes added, 1 regcode defined as special",
                            "Processing files in " + mineText(),
                            "   regcode N123 for \"KLM 737 orange\", instead of for \"KLM 737 blue\"",
                            file.string() + ": 2 new regcodes added, 1 regcode replaced, 1 regcode defined as special"));
    EXPECT_THAT(takeLog(), HasSubstr("\n2 special liveries\n"));
}

// A file that cannot be read as text binds nothing and is reported; the
// next file is read all the same.
TEST_F(Regcodes, MyRegcodeFileThatIsNoTextIsReportedAndTheNextOneRead)
{
    // A little-endian mark is followed by D800, half of a surrogate pair, and then a plain K,
    // which cannot be converted. The length 6 is given because the text holds zero bytes and would
    // otherwise end at the first.
    const fs::path broken = writeMine("a.txt", std::string("\xFF\xFE\x00\xD8K\x00", 6));
    const fs::path good = writeMine("b.txt", "KLM 737 blue;PH-BXA,PH-BXB\n");
    buildInstalled();
    EXPECT_THAT(linesOf(offlineReport()),
                ElementsAre("Processing files in " + mineText(),
                            "===>  Error in reading regcode file " + broken.string()
                                + ", what: the file cannot be read as text",
                            good.string() + ": 2 new regcodes added"));
    // G-EUUE from the installed livery and the two registrations of b.txt.
    EXPECT_EQ(bindings().size(), 3u);
    gf_clearMessage(); // the reader put the conversion failure on the message line
}

// No source, no report: neither the file (an earlier one is removed) nor
// its log lines. A folder holding any file is read, and reports that much.
TEST_F(Regcodes, OfflineReportExistsOnlyWithLines)
{
    // With no registration file at all, the report of an earlier run has to go, or it would seem
    // to describe this build.
    writeBytes(offlineReport(), "an earlier report\n");
    buildInstalled();
    EXPECT_FALSE(fs::exists(offlineReport()));
    EXPECT_THAT(takeLog(), Not(HasSubstr("Offline regcode files processed")));

    // The csv file is not read, but it makes the folder count as holding something, which is
    // enough for the "Processing" line.
    writeMine("notes.csv", "KLM 737 blue;PH-BXA\n");
    // A file without any bytes gets no summary line, unlike a file with one blank line, which
    // reports 0 new regcodes.
    writeMine("empty.txt", "");
    buildInstalled();
    EXPECT_THAT(linesOf(offlineReport()), ElementsAre("Processing files in " + mineText()));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Offline regcode files processed"));
    EXPECT_THAT(log, Not(HasSubstr("special liveries")));
}

// Read before a scan, when nothing is installed yet: every title counts.
TEST_F(Regcodes, DontUseTitlesOfAigRegcodesAreTheLiveriesWithoutRegistrations)
{
    // A missing reg and an empty one mean the same, and special does not matter. The repeated
    // title is kept once and logged; an empty or missing title is passed over, as are liveries
    // with a registration and other elements.
    writeAig("<livery title=\"Retired 737 one\" />\n"
             "<livery title=\"Retired 737 two\" reg=\"\" special=\"1\" />\n"
             "<livery title=\"Retired 737 one\" reg=\"\" />\n"
             "<livery title=\"\" />\n"
             "<livery reg=\"\" />\n"
             "<livery title=\"KLM 737 blue\" reg=\"PH-BXA\" />\n"
             "<other title=\"Retired 737 three\" />\n");
    // The reader adds to the list and does not clear it, so a caller that wants a fresh list has
    // to empty it first.
    dontUseTitles = {"from before"};
    lf_readDontUseTitles();
    EXPECT_EQ(dontUseTitles, (std::vector<std::string>{"from before", "Retired 737 one", "Retired 737 two"}));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr(fmt::format("===> don't use title \"Retired 737 one\" not unique in file {}\n",
                                           aigText())));
    EXPECT_THAT(log, HasSubstr(fmt::format("2 don't use titles read from files in {}\n", aigText())))
        << "counts this file's titles only";

    // One title, to check the singular wording of the count.
    writeAig("<livery title=\"Retired 737 one\" />\n");
    dontUseTitles.clear();
    lf_readDontUseTitles();
    EXPECT_THAT(takeLog(), HasSubstr(fmt::format("1 don't use title read from files in {}\n", aigText())));

    // The list is not cleared before this read. A file that fails to load logs the failure and a
    // count of 0, and leaves the earlier title in place.
    writeBytes(aigRegcodesPath, "<AIG-regcodes><livery title=\"x\"");
    lf_readDontUseTitles();
    EXPECT_THAT(takeLog(), HasSubstr(fmt::format("===> Failed to load regcode file {}\n0 don't use titles read "
                                                 "from files in {}\n",
                                                 aigText(), aigText())));
    EXPECT_EQ(dontUseTitles, std::vector<std::string>{"Retired 737 one"});
}

TEST_F(Regcodes, DontUseTitlesOfMyRegcodesAreTheLongerOneFieldLines)
{
    // A byte-order mark and CR LF line ends, as an editor may save the file.
    const fs::path a = writeMine("a.txt", "\xEF\xBB\xBF"
                                          "Nine char\r\n"
                                          "Eight ch\r\n"
                                          "Nine char\r\n"
                                          "\r\n"
                                          "KLM 737 blue;PH-BXA\r\n"
                                          "KLM 737 blue;PH-BXB\r\n"
                                          "Retired 737 one\r\n"
                                          "Retired 737 one;PH-BXC\r\n"
                                          "Binding first;PH-BXD\r\n"
                                          "Binding first\r\n"
                                          "   Title with blanks   \r\n");
    // Uniqueness is checked within one file, so the same title is added a second time from here
    // without a message.
    writeMine("b.txt", "Nine char\n");
    writeMine("c.csv", "Not from a csv file\n");
    lf_readMyDontUseTitles();
    EXPECT_EQ(dontUseTitles, (std::vector<std::string>{"Nine char", "Retired 737 one", "Title with blanks",
                                                       "Nine char"}))
        << "a title of two files stands twice";
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr(fmt::format("===> don't use title \"Nine char\" not unique in file {}\n", a.string())));
    EXPECT_THAT(log, HasSubstr(fmt::format("===> title \"KLM 737 blue\" not unique in file {}\n", a.string())));
    EXPECT_THAT(log, HasSubstr(fmt::format("===> title \"Retired 737 one\" not unique in file {}\n", a.string())))
        << "in the wording of the second line's kind";
    // The wording follows the line that repeats the title, here one without a registration.
    EXPECT_THAT(log,
                HasSubstr(fmt::format("===> don't use title \"Binding first\" not unique in file {}\n", a.string())));
    EXPECT_THAT(log, Not(HasSubstr("Eight ch\"")));
    // The count covers both files and includes the title that stands twice.
    EXPECT_THAT(log, HasSubstr(fmt::format("4 don't use titles read from files in {}\n", mineText())));
}

// A registration bound from an atc id and one from AIG-regcodes.xml are
// matched at the first step; the special livery goes only to its own
// registration, never to another aircraft of its airline and type.
TEST_F(Regcodes, MatchingGivesBoundRegistrationsAtStepOneAndSpecialsOnlyByRegistration)
{
    writeAig("<livery title=\"KLM 737 Retro\" reg=\"PH-BXR\" special=\"1\" />\n");
    buildInstalled();
    // The counters are global, and the comparisons below need them to start at 0.
    for (auto& counter : matchesAtStep)
        counter = 0;
    auto aircraft = [](const char* airline, const char* type, const std::string& registration) {
        AircraftInfo info;
        info.operatorCode = airline;
        info.type = type;
        info.registration = registration;
        info.callsign = "TWK1";
        info.category = gf_aircraftCategory(type);
        return info;
    };
    AircraftInfo inLine = aircraft("BAW", "A320", "G-EUUE");
    gf_matchLivery(inLine);
    EXPECT_EQ(inLine.liveryTitle, "BA A320 G-EUUE");
    // XXX has no livery, so the registration alone can lead to the Retro title, whatever the
    // airline is.
    AircraftInfo special = aircraft("XXX", "B738", "PH-BXR");
    gf_matchLivery(special);
    EXPECT_EQ(special.liveryTitle, "KLM 737 Retro");
    EXPECT_EQ(matchesAtStep[0].load(), 2);

    RANDOM.value = true;
    gf_seedRandom(11);
    std::set<std::string_view> given;
    for (int i = 0; i < 200; ++i) {
        // Gives PH-000 to PH-199, none of which is bound, so these aircraft have to be matched by
        // airline and type.
        AircraftInfo other = aircraft("KLM", "B738", fmt::format("PH-{:03}", i));
        gf_matchLivery(other);
        given.insert(other.liveryTitle);
        Stand stand;
        // Parked aircraft are matched in the same loop, since they come through another entry
        // point and must not get the special livery either.
        AircraftInfo parked = aircraft("KLM", "B738", "");
        gf_matchStaticLivery(parked, stand);
        given.insert(parked.liveryTitle);
    }
    // Both ordinary KLM liveries turn up over 200 rounds and Retro does not, though it is
    // installed for the same airline and type.
    EXPECT_EQ(given, (std::set<std::string_view>{"KLM 737 blue", "KLM 737 orange"}));
    // Still the two matches from before the loop: no aircraft of the loop was matched by its
    // registration.
    EXPECT_EQ(matchesAtStep[0].load(), 2);
}

} // namespace
} // namespace twk::testing

namespace twk::testing {
namespace {

// A downloaded registration file replaces the installed one only when this
// reader can use it.
TEST_F(Regcodes, ADownloadedFileIsCheckedBeforeItIsInstalled)
{
    const std::filesystem::path file = folders.root() / "AIG-regcodes.download.xml";
    // To be usable, the text must be complete XML with the AIG-regcodes root, and a livery in it
    // must have a title. A livery without reg is fine because it names a title not to use, and a
    // root without liveries is fine too. The HTML page is well formed but has the wrong root.
    const struct {
        const char* text;
        bool usable;
    } cases[] = {
        {"<AIG-regcodes><livery title=\"KLM 737\" reg=\"PH-BXA\"/></AIG-regcodes>", true},
        {"<AIG-regcodes><livery title=\"dropped\"/></AIG-regcodes>", true},
        {"<html><body>502 Bad Gateway</body></html>", false},
        {"<AIG-regcodes><livery title=\"cut", false},
        {"<AIG-regcodes></AIG-regcodes>", true},
        {"<AIG-regcodes><livery reg=\"PH-BXA\"/></AIG-regcodes>", false},
    };
    for (const auto& c : cases) {
        // The stream is a temporary and closes with this statement, so the check reads a complete
        // file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        std::string reason;
        EXPECT_EQ(gf_checkAigRegcodesFile(file, reason), c.usable) << c.text;
        // The reason is filled in exactly when the file is refused; a caller can show it as it is.
        EXPECT_EQ(reason.empty(), c.usable) << c.text;
    }
}

} // namespace
} // namespace twk::testing
