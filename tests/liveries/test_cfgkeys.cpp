// The key lines, header lines and type designator of aircraft.cfg files.
#include <random>
#include <regex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/cfgkeys.h"
#include "scan_fixture.h"

namespace twk::testing {
namespace {

// The key pattern needs at least one non-blank character in the value, so a match never gives an
// empty string and "" is free to mark a miss.
struct KeyCase {
    std::string line;
    std::string value; // "" for no match
};

// Blanks around the key, the equals sign and the value are dropped, while quotes and a trailing
// comment stay in the value. Removing quotes is left to the parsers of the single keys. The case
// with a zero byte gives its lengths, 9 and 3, because a string built from the literal alone would
// end at that byte.
TEST(KeyLine, IsTheWholeLineOfTheKeyInAnyCase)
{
    const std::vector<KeyCase> cases = {
        {"title=X", "X"},
        {"   TITLE   =   \"My Livery\"   ", "\"My Livery\""},
        {"\tTiTlE\t=\tA\tB\t\r", "A\tB"},
        {"title = X ; comment", "X ; comment"},
        {"title=\r X", "X"},
        {"title=A\vB\fC", "A\vB\fC"},
        {"title=A\rB", ""},  // a line break cannot stand in the value
        {"title=", ""},      // no value
        {"title=   \t", ""}, // no value
        {"//title=X", ""},
        {"; title=X", ""},
        {"titles=X", ""},
        {"title X", ""},
        {"subtitle=X", ""},
        {"title==X", "=X"},
        {std::string("title=a\0b", 9), std::string("a\0b", 3)},
        {"title=\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(lf_parseKey(c.line, titleKey), c.value) << c.line;
    // The key is found whatever its case, but the value keeps the case it was written in.
    EXPECT_EQ(lf_parseKey("ICAO_TYPE_DESIGNATOR = b738", typeDesignatorKey), "b738");
    EXPECT_EQ(lf_parseKey("atc_parking_codes=KLM", parkingTypesKey), "");
}

// The matcher answers as the expression it stands for does, on lines made of
// the characters that matter to it.
TEST(KeyLine, MatchesAsTheEcmaScriptExpression)
{
    // A fixed seed gives the same lines on every run, so a failure can be repeated. The engine is
    // used directly, as the standard fixes its numbers but not those of the distributions.
    std::mt19937 engine(17);
    // The zero byte is appended separately because the literal would end at it.
    const std::string alphabet = std::string("tiTLeE=\" \t\r\n\v\fx;/_ab") + std::string(1, '\0');
    for (const KeyExpression* key : {&titleKey, &atcIdKey}) {
        // Group 2 is the value. It runs greedily to the last non-blank character, so inner blanks
        // stay and trailing ones go. The dot does not match a line feed or a carriage return,
        // which is why such a character inside the value prevents a match.
        const std::regex expression("\\s*(" + std::string(key->key()) + ")\\s*=\\s*(.*\\S)\\s*",
                                    std::regex::ECMAScript | std::regex::icase);
        for (int n = 0; n < 20000; ++n) {
            std::string line;
            // Every second line starts with the key itself, at times behind a blank. The 0 to 11
            // random characters that follow would almost never spell a key, and without this
            // nearly every expected answer would be a miss.
            if (n % 2 == 0)
                line = (engine() % 2 ? " " : "") + std::string(key->key());
            const std::size_t length = engine() % 12;
            for (std::size_t i = 0; i < length; ++i)
                line += alphabet[engine() % alphabet.size()];
            std::smatch match;
            const std::string expected = std::regex_match(line, match, expression) ? match[2].str() : std::string();
            ASSERT_EQ(lf_parseKey(line, *key), expected) << "line: [" << line << "]";
        }
    }
}

TEST(KeyLine, ALongLineIsMatchedWithoutExhaustingTheStack)
{
    // A std::regex match may recurse for each character and run out of stack on a value this long.
    // Only the sizes are compared, so a failure does not print a million characters.
    const std::string value(1'000'000, 'x');
    EXPECT_EQ(lf_parseKey("title=" + value, titleKey).size(), value.size());
}

// The result says whether the line is a title line, not whether a title was taken from it. A
// caller that needs the text must look at the string, which keeps its old content when there is
// nothing to take.
TEST(KeyParsers, TitleLinesAreTitleLinesEvenWhenTheirValueIsGone)
{
    std::string title = "before";
    EXPECT_TRUE(lf_parseTitle("title = \"My Livery\"  ", title));
    EXPECT_EQ(title, "My Livery");
    // In none of these does any text follow the first quote before the next quote or the end of
    // the line.
    for (const char* line : {"title=\"\"", "title=\"", "title=abc\""}) {
        title = "before";
        EXPECT_TRUE(lf_parseTitle(line, title)) << line;
        EXPECT_EQ(title, "before") << line;
    }
    EXPECT_TRUE(lf_parseTitle("title=\" two blanks  \" and more", title));
    EXPECT_EQ(title, " two blanks  ") << "only the quotes go";
    EXPECT_FALSE(lf_parseTitle("//title=X", title));
}

// Unlike the title parser, these return false when no usable value is left, and the caller's
// string then stays as it was.
TEST(KeyParsers, TextureAtcIdAndParkingTypesAreSetOnlyWithAValue)
{
    std::string texture = "t";
    EXPECT_FALSE(lf_parseTexture("texture=\"\"", texture));
    EXPECT_EQ(texture, "t");
    EXPECT_TRUE(lf_parseTexture("texture = \"KLM_PH-BXA\"", texture));
    EXPECT_EQ(texture, "KLM_PH-BXA");

    std::string atcId = "a";
    EXPECT_FALSE(lf_parseAtcId("atc_id=N123", atcId)) << "four characters are too few";
    EXPECT_EQ(atcId, "a");
    EXPECT_TRUE(lf_parseAtcId("atc_id = \"N12345\"", atcId));
    EXPECT_EQ(atcId, "N12345");

    std::string types = "p";
    EXPECT_FALSE(lf_parseParkingTypes("atc_parking_types=\"\"", types));
    EXPECT_EQ(types, "p");
    EXPECT_TRUE(lf_parseParkingTypes("atc_parking_types = \"ramp_cargo, gate\"", types));
    EXPECT_EQ(types, "ramp_cargo, gate") << "tidied by the section rules, not here";
}

// The generic prefix is looked for before upper-casing: ZZZZecorder is cut to ZZZ, while
// zzzzecorder only becomes ZZZZECORDER. Bytes outside ASCII pass through unchanged.
TEST(KeyParsers, AirlineCodesAreUpperCasedAndAnEmptyOneIsGeneric)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"icao_airline=\"\"", "ZZZ"}, {"icao_airline=ZZZZecorder", "ZZZ"}, {"icao_airline=zzzzecorder", "ZZZZECORDER"},
        {"icao_airline=zzzz", "ZZZZ"}, {"icao_airline = aal, baw", "AAL, BAW"}, {"icao_airline=kl\xc3\xa9", "KL\xc3\xa9"},
    };
    for (const auto& [line, airline] : cases) {
        std::string parsed = "before";
        EXPECT_TRUE(lf_parseIcaoAirline(line, parsed)) << line;
        EXPECT_EQ(parsed, airline) << line;
    }
    // Empty quotes are a value and mean generic, but nothing at all after the equals sign is no
    // match, so the airline is left alone.
    std::string parsed = "before";
    EXPECT_FALSE(lf_parseIcaoAirline("icao_airline=", parsed));
    EXPECT_EQ(parsed, "before");
}

// An empty answer stands both for a line of another key and for a designator without text, so a
// caller cannot tell the two apart.
TEST(KeyParsers, TypeDesignatorsAreCutToFourAndUpperCased)
{
    EXPECT_EQ(lf_parseTypeDesignator("icao_type_designator = \"b738wl\""), "B738");
    EXPECT_EQ(lf_parseTypeDesignator("icao_type_designator=A5"), "A5");
    EXPECT_EQ(lf_parseTypeDesignator("icao_type_designator=\"\""), "");
    EXPECT_EQ(lf_parseTypeDesignator("icao_type_designator_old=B738"), "");
}

// The first three characters of the unquoted value are skipped without a check of what they are,
// and the rest is looked up as a folder name. From ..\Asobo_A320_NEO this leaves Asobo_A320_NEO,
// which maps to A20N.
TEST(KeyParsers, ABaseContainerNamesAStockModelFolder)
{
    EXPECT_EQ(stockModelTypes.size(), 30u);
    EXPECT_EQ(lf_parseBaseContainer("base_container = \"..\\Asobo_A320_NEO\""), "A20N");
    EXPECT_EQ(lf_parseBaseContainer("base_container = ../Asobo_VL3"), "VL3");
    EXPECT_EQ(lf_parseBaseContainer("base_container = \"..\\asobo_a320_neo\""), "") << "folder names keep their case";
    EXPECT_EQ(lf_parseBaseContainer("base_container = \"..\\TWK_B738\""), "");
    EXPECT_EQ(lf_parseBaseContainer("base_container = ..\\"), "") << "nothing after the three characters";
    // A value too short to name a folder ends the reading of its file.
    for (const char* line : {"base_container = ..", "base_container=ab", "base_container=\"", "base_container=\"\""})
        EXPECT_THROW(lf_parseBaseContainer(line), std::out_of_range) << line;
}

// The probes search for the text as it stands, in lower case and even inside a comment. The atc_id
// probe also wants the equals sign directly behind the key, so a blank there hides it; the parking
// types probe needs no equals sign.
TEST(KeyParsers, TheProbesLookForThePlainKeyAnywhere)
{
    EXPECT_TRUE(lf_hasAtcIdKey("//atc_id=D-XXXX"));
    EXPECT_FALSE(lf_hasAtcIdKey("atc_id = D-XXXX"));
    EXPECT_FALSE(lf_hasAtcIdKey("ATC_ID=D-XXXX"));
    EXPECT_TRUE(lf_hasParkingTypesKey("; atc_parking_types"));
    EXPECT_FALSE(lf_hasParkingTypesKey("atc_parking_codes=KLM"));
}

// A complete header gives its digits as text in any case, so leading zeros stay and a long number
// cannot overflow. A damaged one gives 10000 if it holds the opening in all lower or all upper
// case. Damaged in mixed case, as in [Fltsim.x], or behind two slashes, it counts as no header.
TEST(HeaderLine, GivesTheNumberAsWrittenOrMarksADamagedHeader)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[fltsim.12]", "12"},
        {"[FltSim.3]", "3"},
        {"  [fltsim.007]  \r", "007"},
        {"[fltsim.x]", "10000"},
        {"[fltsim.]", "10000"},
        {"[fltsim.1] // old", "10000"},
        {";[fltsim.1]", "10000"},
        {"[FLTSIM.2", "10000"},
        {"[Fltsim.x]", ""},
        {"//[fltsim.1]", ""},
        {"[General]", ""},
        {"/", ""},
        {"", ""},
        {"[fltsim.99999999999]", "99999999999"},
    };
    for (const auto& [line, number] : cases)
        EXPECT_EQ(lf_parseFltSimHeader(line), number) << line;
}

TEST(StockModels, TheTableFillsTheMapAndARepeatKeepsItsFirstType)
{
    // The map is emptied before it is filled, as the two entries left from three rows show.
    const std::array<StockModel, 3> table{{{"Asobo_XCub", "CC19"}, {"Asobo_XCub", "ZZZZ"}, {"Mine", "abcd"}}};
    lf_fillStockModelTypes(table);
    EXPECT_EQ(stockModelTypes, (std::unordered_map<std::string, std::string>{{"Asobo_XCub", "CC19"}, {"Mine", "abcd"}}));
    EXPECT_EQ(lf_parseBaseContainer("base_container=..\\Mine"), "ABCD") << "the mapped type is upper-cased";
    // The map is shared by the whole program, so the stock table is put back for the tests that
    // follow.
    lf_fillStockModelTypes(stockModelTable);
    EXPECT_EQ(stockModelTypes.size(), 30u);
    EXPECT_EQ(stockModelTypes.at("FlyByWire_A320_NEO"), "A20N");
}

// One aircraft.cfg: its path, which appears in the reports and can also suppress one, its text,
// the type expected from it, and the expected lines in the form reportLines gives them. An empty
// list means that nothing may be reported.
struct TypeCase {
    const char* name;
    const char* cfg;
    std::string lines;
    std::string type;
    std::vector<std::string> reports;
};

// Failures name the case.
void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets a fresh fixture, so the lists hold the reports of that case alone.
class TypeDesignator : public ScanTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeDesignator, ComesFromTheFirstUsableLine)
{
    const TypeCase& c = GetParam();
    EXPECT_EQ(lf_findTypeDesignator(c.cfg, lines(c.lines)), c.type);
    EXPECT_EQ(reportLines(), c.reports);
}

const char* const pkg = "/sim/Community/pkg/SimObjects/Airplanes/M/aircraft.cfg";
const std::string pkgText = pkg;

// The whole file is searched for a designator before a base container is considered, so the
// position of the lines does not matter. A designator that is present but unknown is reported and
// ends the search, even with a stock container beside it. Reported codes are padded to 16
// characters: XYZ9 takes 12 blanks and A5 takes 14. The last two paths belong to models for which
// a missing designator is not reported.
INSTANTIATE_TEST_SUITE_P(
    Files, TypeDesignator,
    ::testing::Values(
        TypeCase{"aKnownType", pkg, "[GENERAL]\nicao_type_designator = \"B738\"\n", "B738", {}},
        TypeCase{"theFirstNonEmptyOneAnywhere", pkg,
                 "[fltsim.0]\nicao_type_designator=\"\"\n[GENERAL]\nicao_type_designator=b739\n"
                 "icao_type_designator=B738\n",
                 "B739", {}},
        TypeCase{"aFixedType", pkg, "icao_type_designator=B77F\n", "B77L",
                 {"fix: Fix: B77F found in " + pkgText + " changed into B77L"}},
        TypeCase{"anUnknownType", pkg, "icao_type_designator=XYZ9\nbase_container=..\\Asobo_A320_NEO\n", "",
                 {"aircraft: XYZ9" + std::string(12, ' ') + " in " + pkgText}},
        TypeCase{"aStockBaseContainer", pkg, "[VARIATION]\nbase_container = \"..\\TWK_X\"\n"
                                             "base_container = \"..\\Asobo_A320_NEO\"\n",
                 "A20N", {}},
        TypeCase{"aStockTypeTheReferenceDataLacks", pkg, "base_container=..\\Asobo_Icon\n", "",
                 {"aircraft: A5" + std::string(14, ' ') + " in " + pkgText}},
        TypeCase{"neither", pkg, "[VARIATION]\nbase_container=..\\TWK_X\n", "",
                 {"cfg: Line icao_type_designator= is missing in [General] section of " + pkgText}},
        TypeCase{"aShortBaseContainerBesideADesignatorIsNotRead", pkg,
                 "[VARIATION]\nbase_container=..\n[GENERAL]\nicao_type_designator=B738\n", "B738", {}},
        TypeCase{"aShortBaseContainerAfterAStockOneIsNotRead", pkg,
                 "base_container=..\\Asobo_A320_NEO\nbase_container=ab\n", "A20N", {}},
        TypeCase{"neitherInAPmdgModel", "/sim/Community/pmdg-aircraft-737/SimObjects/Airplanes/x/aircraft.cfg", "",
                 "", {}},
        TypeCase{"neitherInAFenixModel", "/sim/Community/fnx-aircraft-320/SimObjects/Airplanes/x/aircraft.cfg",
                 "title=x\n", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ABaseContainerTooShortToNameAFolderEndsTheFile)
{
    // The first text also holds a usable container, but the short one comes before it and throws
    // first. The exception leaves lf_findTypeDesignator, so its caller has to handle it.
    for (const char* text : {"[VARIATION]\nbase_container=..\nbase_container=..\\Asobo_A320_NEO\n",
                             "base_container=\"\"\n", "base_container=\"\n"}) {
        EXPECT_THROW(lf_findTypeDesignator(pkg, lines(text)), std::out_of_range) << text;
        EXPECT_EQ(reportLines(), std::vector<std::string>{}) << "no missing-designator report";
    }
}

} // namespace
} // namespace twk::testing
