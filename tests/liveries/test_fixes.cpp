// input\fixes.xml and the fixes it gives.
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/exceptions.h"
#include "liveries/fixes.h"
#include "scan_fixture.h"

namespace twk::testing {
namespace {

using ::testing::HasSubstr;

// Each test writes its own fixes file, reads it with gf_readFixes and compares the three global
// fix lists and the log. ScanTest puts the lists back afterwards.
class FixesFile : public ScanTest {
protected:
    void SetUp() override
    {
        // The base must run first: it saves the original fixes and then fills in its own. Clearing
        // before it would save empty lists, and not clearing at all would mix its fixes with those
        // of the file.
        ScanTest::SetUp();
        modelFixes.clear();
        pvtFixes.clear();
        govFixes.clear();
        std::filesystem::create_directories(inputFolder);
    }

    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read. Binary mode keeps the line feeds as given.
    static void write(const std::string& text) { std::ofstream(fixesPath, std::ios::binary) << text; }

    // This line ends the log of every readable file, behind the warnings about its fixes.
    std::string readLine() const { return "\"" + fixesPath.string() + "\" read\n"; }
};

TEST_F(FixesFile, AllThreeElementsInAnyOrderBesideOtherNodes)
{
    write(R"(<?xml version="1.0"?>
<!-- a comment -->
<GOV_fixes><fix wrong="CNV"/><other wrong="MIL"/></GOV_fixes>
<notes>ignored</notes>
<fixes><fix wrong="B77F" correct="B77L"/><fix wrong="A32N" correct="A20N" extra="x"/></fixes>
<PVT_fixes><fix wrong="PRIV"/><fix wrong="PRIVATE"/></PVT_fixes>
)");
    EXPECT_TRUE(gf_readFixes());
    EXPECT_EQ(modelFixes, (std::unordered_map<std::string, std::string>{{"B77F", "B77L"}, {"A32N", "A20N"}}));
    EXPECT_EQ(pvtFixes, (std::set<std::string>{"PRIV", "PRIVATE"}));
    EXPECT_EQ(govFixes, std::set<std::string>{"CNV"}) << "children of another name are skipped";
    EXPECT_EQ(takeLog(), readLine());
}

TEST_F(FixesFile, OnlyTypeFixesFillOnlyThemAndGiveFalse)
{
    write(R"(<fixes><fix wrong="B77F" correct="B77L"/></fixes>)");
    // False only tells that not all three elements were there; the fixes that were found are in
    // force.
    EXPECT_FALSE(gf_readFixes());
    EXPECT_EQ(modelFixes.size(), 1u);
    EXPECT_TRUE(pvtFixes.empty());
    EXPECT_TRUE(govFixes.empty());
    EXPECT_EQ(takeLog(), readLine()) << "missing elements are not reported";
}

TEST_F(FixesFile, ATypeFixMustNameAKnownTypeAndTheFirstOfARepeatStays)
{
    // Of five fixes one is kept. The second B77F is refused although B77W is a known type, and a
    // missing correct attribute is treated like an unknown type with an empty name. The last one
    // has no wrong code and is skipped whatever its correct type.
    write(R"(<fixes>
<fix wrong="B77F" correct="B77L"/>
<fix wrong="B77F" correct="B77W"/>
<fix wrong="XXXX" correct="QQQQ"/>
<fix wrong="YYYY"/>
<fix correct="B738"/>
</fixes>)");
    gf_readFixes();
    EXPECT_EQ(modelFixes, (std::unordered_map<std::string, std::string>{{"B77F", "B77L"}}));
    EXPECT_EQ(takeLog(), "===> wrong part of fix: B77F, already exists, skipped\n"
                         "===> wrong fix XXXX->QQQQ, the latter is not a valid model\n"
                         "===> wrong fix YYYY->, the latter is not a valid model\n"
                         "===> fix without a wrong code skipped\n"
                         + readLine());
}

TEST_F(FixesFile, OperatorFixesAreNoAirlineCodesAndAreNotRepeated)
{
    // KLM and BAW are in the fixture's airline list. Taking them as fixes would turn a real
    // airline into a private or government operator.
    write(R"(<PVT_fixes><fix wrong="KLM"/><fix wrong="PRIV"/><fix wrong="PRIV"/><fix/></PVT_fixes>
<GOV_fixes><fix wrong="BAW"/><fix wrong="CNV"/><fix wrong="CNV"/></GOV_fixes>)");
    gf_readFixes();
    EXPECT_EQ(pvtFixes, std::set<std::string>{"PRIV"});
    EXPECT_EQ(govFixes, std::set<std::string>{"CNV"});
    EXPECT_EQ(takeLog(), "===> PVT fix KLM is an ICAO airline code? \n"
                         "===> wrong: PRIV, already exists, skipped\n"
                         "===> fix without a wrong code skipped\n"
                         "===> GOV fix BAW is an ICAO airline code? \n"
                         "===> wrong: CNV, already exists, skipped\n"
                         + readLine());
}

// Without a wrong code every empty code of an icao_airline list would become
// a private livery instead of being reported.
TEST_F(FixesFile, AnOperatorFixWithoutACodeLeavesEmptyAirlineCodesUnknown)
{
    write(R"(<PVT_fixes><fix wrong=""/></PVT_fixes>)");
    gf_readFixes();
    EXPECT_TRUE(pvtFixes.empty());
    const std::filesystem::path cfg = "/p/aircraft.cfg";
    // The list splits into KLM, an empty code and BAW. The empty one is neither an airline nor a
    // fix, so it gives no record and one entry among the invalid codes.
    std::vector<std::string> section{"[fltsim.0]", "title=Gap", "icao_airline=KLM,,BAW"};
    EXPECT_EQ(texts(lf_procesFltSimSection(1, section, "B738", cfg, "/p")),
              (std::vector<std::string>{"BAW|B738|Gap||#1", "KLM|B738|Gap||#1"}));
    EXPECT_EQ(codeFixes.size(), 0u);
    EXPECT_EQ(invalidAirlineCodes.size(), 1u);
}

TEST_F(FixesFile, OnlyTheFirstElementOfANameIsRead)
{
    // The second GOV_fixes element is not merged into the first, so MIL is missing.
    write(R"(<GOV_fixes><fix wrong="CNV"/></GOV_fixes><fixes/><GOV_fixes><fix wrong="MIL"/></GOV_fixes>)");
    gf_readFixes();
    EXPECT_EQ(govFixes, std::set<std::string>{"CNV"});
}

TEST_F(FixesFile, AFileThatCannotBeReadStopsTheStartUpWithCode3)
{
    const std::string message = "3: " + fixesPath.string() + " (or sections of it) not found?";
    // An unclosed tag, an empty file and a file without any element all give the same message.
    for (const char* text : {"<fixes><fix wrong=\"B77F\" correct=\"B77L\"></fixes>", "", "<!-- only a comment -->"}) {
        write(text);
        try {
            gf_readFixes();
            // Without this, a read that does not throw would pass unnoticed.
            ADD_FAILURE() << "no error for: " << text;
        } catch (const UserErrorException& e) {
            EXPECT_EQ(e.what(), message) << text;
        }
    }
    std::filesystem::remove(fixesPath);
    EXPECT_THROW(gf_readFixes(), UserErrorException);
}

// The file the program folder is shipped with, against the shipped dbase.xml.
TEST_F(FixesFile, TheShippedFileIsReadWithoutAWarningAndEveryFixCanApply)
{
    const std::filesystem::path program = TWK_PROGRAM_DIR;
    ASSERT_TRUE(std::filesystem::exists(program / "input" / "fixes.xml")) << "the build stages it";
    std::filesystem::copy_file(program / "input" / "fixes.xml", fixesPath);
    // The shipped types replace the short list of the fixture, because each fix is checked against
    // the known types while it is read.
    gf_readDbase(program / "input" / "dbase.xml");
    // Drops what reading dbase.xml logged, so that the comparison below sees the lines of the
    // fixes file alone.
    takeLog();
    EXPECT_TRUE(gf_readFixes());
    EXPECT_EQ(takeLog(), readLine());
    for (const auto& [wrong, correct] : modelFixes) {
        EXPECT_FALSE(knownTypes.contains(wrong)) << wrong << " is a type of its own and would never be fixed";
        EXPECT_LE(wrong.size(), 4u) << wrong << " is longer than the designators the scan reads";
        // Designators are upper-cased before they are looked up, so a wrong code with a small
        // letter would never match. The same holds for the operator codes below.
        EXPECT_EQ(wrong.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << wrong;
    }
    for (const std::set<std::string>* fixes : {&pvtFixes, &govFixes})
        for (const std::string& code : *fixes)
            EXPECT_EQ(code.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << code;
    EXPECT_TRUE(gf_isKnownAirline("PVT")) << "the code the fixed liveries are filed under";
}

} // namespace
} // namespace twk::testing
