// [fltsim.N] sections as traffic packages write them, turned into records.
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/sections.h"
#include "scan_fixture.h"

namespace twk::testing {
namespace {

// The tests below pass the section's lines in themselves. This path supplies the folder and file
// names that the expected reports repeat.
const std::filesystem::path cfg = "/sim/Community/twk-traffic/SimObjects/Airplanes/TWK_B738/aircraft.cfg";
// Must stay equal to cfg without its last component: the section reports name the folder, while
// the airline reports name the whole file.
const std::string folderText = "/sim/Community/twk-traffic/SimObjects/Airplanes/TWK_B738";
const std::string cfgText = cfg.string();
// An airline code's report pads it to 12 characters.
const std::string pad8(8, ' ');
// A three-letter code needs nine blanks to reach 12, as in XYZ. A four-letter code takes pad8, and
// the empty piece of "KLM,,DLH" is printed as pad12 alone.
const std::string pad9(9, ' ');
const std::string pad12(12, ' ');

// One section and the whole of what it must give. Records of a list of codes are expected in
// alphabetical order, not in the order written: "KLM,,DLH" gives DLH before KLM. A code listed
// twice gives one record, as AAL does in "AAL, baw ,AAL".
struct SectionCase {
    const char* name;
    const char* type;
    std::string section; // the lines, "\n" between them
    // Airline, type, title and registration, then "cargo" for a cargo livery, then # and the
    // folder number. A missing registration keeps its place, so "KLM|B738|New title||#3" has two
    // bars in a row.
    std::vector<std::string> records;
    std::vector<std::string> reports;
    // Compared as a whole, so an empty text also demands that nothing was logged.
    std::string log;
};

// Failures name the case.
void PrintTo(const SectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SectionRules : public ScanTest, public ::testing::WithParamInterface<SectionCase> {};

// Compares records, reports and log in full, so that a stray message fails a case just as a wrong
// record does.
TEST_P(SectionRules, GivesItsRecordsAndReports)
{
    const SectionCase& c = GetParam();
    // A copy that can be changed, because the call removes trailing blank and comment lines from
    // the vector it is given.
    std::vector<std::string> section = lines(c.section);
    // The 3 is an arbitrary folder number. It comes back as the #3 at the end of the expected
    // records.
    const std::list<LiveryData> records = lf_procesFltSimSection(3, section, c.type, cfg, lf_cfgFolder(cfg));
    EXPECT_EQ(texts(records), c.records);
    EXPECT_EQ(reportLines(), c.reports);
    EXPECT_EQ(takeLog(), c.log);
}

// A section of a traffic package as the simulator's own tools write it.
const std::string fullSection = R"cfg([fltsim.0]
title = "Tarnwick Traffic 737-800 Lufthansa D-ABCD"
model = ""
panel = ""
texture = "DLH_D-ABCD"
ui_manufacturer = "Boeing"
ui_variation = "Lufthansa (D-ABCD)"
atc_id = "D-ABCD"
atc_id_enable = 1
atc_id_color = ""
atc_airline = "Lufthansa"
atc_parking_types = "GATE"
atc_parking_codes = "DLH"
isAirTraffic = 1
icao_airline = "DLH"
)cfg";

const std::string h = "[fltsim.0]";
// The place as most section reports write it, folder and header with a blank between. The report
// of a second atc_id sets commas around the header instead, so that case spells its text out.
const std::string at = folderText + " " + h;

// The order of the lines matters in these cases. A commented icao_airline before the real one is
// ignored, but after it counts as a second key and the section is refused. Comment lines at the
// end of a section are cut off first, so an atc_id there does no harm. An atc_id that gives no
// registration, such as N123, leaves room for a later one. The name of a case becomes part of the
// test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    RealShaped, SectionRules,
    ::testing::Values(
        SectionCase{"aWholeSection", "B738", fullSection,
                    {"DLH|B738|Tarnwick Traffic 737-800 Lufthansa D-ABCD|D-ABCD|#3"}, {}, ""},
        SectionCase{"keyVariants", "B738",
                    "[FLTSIM.0]\n  TITLE  =  \"My Livery\"   \n\tICAO_Airline\t=\tklm\r\natc_id=PH-BXA;old\n"
                    "Atc_Parking_Types = ramp_cargo\n",
                    {"KLM|B738|My Livery|PH-BXA|cargo|#3"}, {}, ""},
        SectionCase{"commentedKeysAreNoKeys", "B738",
                    "[fltsim.0]\n//title=Old title\n; title=Older title\ntitle=New title\n// icao_airline=BAW\n"
                    "icao_airline=KLM\n",
                    {"KLM|B738|New title||#3"}, {}, ""},
        SectionCase{"aTrailingCommentStaysInTheValue", "B738", "[fltsim.0]\ntitle=X ; comment\nicao_airline=KLM\n",
                    {"KLM|B738|X ; comment||#3"}, {}, ""},
        SectionCase{"noTitle", "B738", "[fltsim.0]\ntexture=KLM\nicao_airline=KLM\n", {},
                    {"section: " + at + " misses title"}, ""},
        SectionCase{"anEmptyQuotedTitleLeavesRoomForALaterOne", "B738",
                    "[fltsim.0]\ntitle=\"\"\nicao_airline=KLM\ntitle=Late title\n", {"KLM|B738|Late title||#3"}, {},
                    ""},
        SectionCase{"codesInTheTitleAndParkingCodesAreNotTaken", "B738",
                    "[fltsim.0]\ntitle=KLM Royal Dutch 737\natc_parking_codes=KLM\natc_parking_types=GATE\n", {},
                    {"section: " + at + " empty icao_airline="}, ""},
        SectionCase{"aLightTypeWithoutAirlineIsPrivate", "C172",
                    "[fltsim.0]\ntitle=Skyhawk N123AB\natc_id=N123AB\natc_parking_codes=KLM\n",
                    {"PVT|C172|Skyhawk N123AB|N123AB|#3"}, {}, ""},
        SectionCase{"aBusinessJetWithoutAirlineIsNotPrivate", "C56X", "[fltsim.0]\ntitle=Citation N560XL\n", {},
                    {"section: " + at + " empty icao_airline="}, ""},
        SectionCase{"anUnknownTypeWithoutAirlineCountsAsLight", "ZZZZ", "[fltsim.0]\ntitle=Odd one\n",
                    {"PVT|ZZZZ|Odd one||#3"}, {}, ""},
        SectionCase{"anUnknownAirline", "B738", "[fltsim.0]\ntitle=Phantom 737\nicao_airline=XYZ\n", {},
                    {"airline: XYZ" + pad9 + " in " + cfgText + " " + h}, ""},
        SectionCase{"aListOfCodesGivesOneRecordEach", "B738",
                    "[fltsim.0]\ntitle=Oneworld 737\nicao_airline=AAL, baw ,AAL\natc_id=N921NN\n",
                    {"AAL|B738|Oneworld 737|N921NN|#3", "BAW|B738|Oneworld 737|N921NN|#3"}, {}, ""},
        SectionCase{"anEmptyPieceOfTheListIsAnUnknownCode", "B738",
                    "[fltsim.0]\ntitle=Gap 737\nicao_airline=KLM,,DLH\n",
                    {"DLH|B738|Gap 737||#3", "KLM|B738|Gap 737||#3"},
                    {"airline: " + pad12 + " in " + cfgText + " " + h}, ""},
        SectionCase{"aHouseCodeAloneIsGeneric", "B738", "[fltsim.0]\ntitle=Boeing house colours\nicao_airline=BOE\n"
                                                       "atc_id=N7378H\n",
                    {"ZZZ|B738|Boeing house colours||#3"}, {}, ""},
        SectionCase{"aHouseCodeInAListIsJustACode", "B738", "[fltsim.0]\ntitle=Demo 737\nicao_airline=BOE,AAL\n",
                    {"AAL|B738|Demo 737||#3"}, {"airline: BOE" + pad9 + " in " + cfgText + " " + h}, ""},
        SectionCase{"aGenericCodeAfterAnAirline", "B738",
                    "[fltsim.0]\ntitle=Shared 737\nicao_airline=AAL,ZZZ\natc_id=N12345\n",
                    {"AAL|B738|Shared 737|N12345|#3", "ZZZ|B738|Shared 737||#3"}, {}, ""},
        SectionCase{"emptyAndRecorderCodesAreGeneric", "B738",
                    "[fltsim.0]\ntitle=No code 737\nicao_airline=\"\"\n", {"ZZZ|B738|No code 737||#3"}, {}, ""},
        SectionCase{"fourLetterCodesEndingInXOrCAreCut", "B738",
                    "[fltsim.0]\ntitle=Cityhopper 737\nicao_airline=KLMC,BAWX,ABCD\n",
                    {"BAW|B738|Cityhopper 737||#3", "KLM|B738|Cityhopper 737||#3"},
                    {"airline: ABCD" + pad8 + " in " + cfgText + " " + h}, ""},
        SectionCase{"privateAndGovernmentCodesBecomePvt", "B738",
                    "[fltsim.0]\ntitle=Navy 737\nicao_airline=CNV,PRIV\n",
                    {"PVT|B738|Navy 737||#3", "PVT|B738|Navy 737||#3"},
                    {"fix: Fix: CNV found in " + cfgText + " changed into PVT",
                     "fix: Fix: PRIV found in " + cfgText + " changed into PVT"},
                    ""},
        SectionCase{"aSecondTitle", "B738", "[fltsim.0]\ntitle=One\nicao_airline=KLM\ntitle=Two\n", {},
                    {"section: " + at + " has more than one title key"}, ""},
        SectionCase{"aSecondAirlineEvenInAComment", "B738",
                    "[fltsim.0]\ntitle=One\nicao_airline=KLM\n//icao_airline=BAW\ntexture=x\n", {},
                    {"section: " + at + " has more than one icao_airline key"}, ""},
        SectionCase{"aSecondParkingTypesLine", "B738",
                    "[fltsim.0]\ntitle=One\nicao_airline=KLM\natc_parking_types=GATE\natc_parking_codes=KLM\n"
                    "atc_parking_types=RAMP\n",
                    {}, {"section: " + at + " has more than one atc_parking_types key"}, ""},
        SectionCase{"aSecondAtcIdInAComment", "B738",
                    "[fltsim.0]\ntitle=One\natc_id=PH-BXA\n//atc_id=D-XXXX\nicao_airline=KLM\n", {},
                    {"section: " + folderText + ", " + h + ", has more than one atc_id key"}, ""},
        SectionCase{"trailingBlankAndCommentLinesGo", "B738",
                    "[fltsim.0]\ntitle=One\natc_id=PH-BXA\nicao_airline=KLM\n\n//atc_id=D-XXXX\n\n",
                    {"KLM|B738|One|PH-BXA|#3"}, {}, ""},
        SectionCase{"aShortAtcIdIsNoRegistration", "B738",
                    "[fltsim.0]\ntitle=One\natc_id=N123\nicao_airline=KLM\natc_id=PH-BXA\n",
                    {"KLM|B738|One|PH-BXA|#3"}, {}, ""},
        SectionCase{"severalRegistrationsGiveNone", "B738",
                    "[fltsim.0]\ntitle=One\nicao_airline=KLM\natc_id=PH-BXA, PH-BXB\n", {"KLM|B738|One||#3"}, {},
                    ""},
        SectionCase{"aRegistrationOverTwelveCharacters", "B738",
                    "[fltsim.0]\ntitle=One\nicao_airline=KLM\natc_id=PH-BXA-LONGER\n", {"KLM|B738|One||#3"}, {},
                    "regcode: PH-BXA-LONGER, has more than 12 chars or contains UTF16 chars in \"One\"?\n"},
        SectionCase{"aWildCardRegistration", "B738", "[fltsim.0]\ntitle=One\nicao_airline=KLM\natc_id=PH-B*\n",
                    {"KLM|B738|One||#3"}, {},
                    "===> One PH-B* wild cards no longer supported, atc_id skipped \n"},
        SectionCase{"anEmptyRegistrationInTheList", "B738", "[fltsim.0]\ntitle=One\nicao_airline=KLM\natc_id=,PH-BXA\n",
                    {"KLM|B738|One||#3"}, {}, "empty regcode in One ,PH-BXA\n"},
        SectionCase{"nothingBeforeTheSemicolonThenALaterAtcId", "B738",
                    "[fltsim.0]\natc_id=;ABCDE\ntitle=One\nicao_airline=KLM\natc_id=PH-BXA\n",
                    {"KLM|B738|One|PH-BXA|#3"}, {}, "invalid atc_id= ==> in: \n"},
        SectionCase{"aTitleAfterTheAtcIdIsUnknownToItsMessages", "B738",
                    "[fltsim.0]\natc_id=PH-BXA-LONGER\ntitle=One\nicao_airline=KLM\n", {"KLM|B738|One||#3"}, {},
                    "regcode: PH-BXA-LONGER, has more than 12 chars or contains UTF16 chars in \"\"?\n"},
        SectionCase{"gateAndCargoIsAPassengerLivery", "B738",
                    "[fltsim.0]\ntitle=One\nicao_airline=KLM\natc_parking_types=GATE_HEAVY,CARGO\n",
                    {"KLM|B738|One||#3"}, {}, ""},
        SectionCase{"rampCargoInLowerCaseIsCargo", "B77L",
                    "[fltsim.0]\ntitle=FedEx 777F\nicao_airline=FDX\natc_parking_types= ramp_cargo , mil_cargo \n",
                    {"FDX|B77L|FedEx 777F||cargo|#3"}, {}, ""},
        SectionCase{"modelsThatAreNoTrafficGiveNothing", "A20N",
                    "[fltsim.0]\ntitle=FenixA320 Lufthansa\nicao_airline=DLH\n", {}, {}, ""},
        SectionCase{"pmdgModelsGiveNothing", "B738", "[fltsim.0]\ntitle=PMDG 737-800 KLM\nicao_airline=KLM\n", {},
                    {}, ""},
        SectionCase{"aStubGivesNothing", "B738", "[fltsim.0]\ntitle=KLM 737-STUB\nicao_airline=KLM\n", {}, {}, ""},
        SectionCase{"aDamagedHeaderStillNamesTheSection", "B738", "[fltsim.x] ; old\ntitle=One\n", {},
                    {"section: " + folderText + " [fltsim.x] ; old empty icao_airline="}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A title is taken by a section, not by a single record: the first section gives two records with
// one title, and the second section is then refused for both of its codes.
TEST_F(ScanTest, ATitleBelongsToOneSectionOfTheScan)
{
    std::vector<std::string> first = lines("[fltsim.0]\ntitle=Same title\nicao_airline=KLM,DLH\n");
    std::vector<std::string> second = lines("[fltsim.1]\ntitle=Same title\nicao_airline=BAW,KLM\n");
    // A different folder, so that the reports show which of the two sections was refused.
    const std::filesystem::path other = "/sim/Community/other/SimObjects/Airplanes/B738/aircraft.cfg";
    EXPECT_EQ(texts(lf_procesFltSimSection(1, first, "B738", cfg, lf_cfgFolder(cfg))),
              (std::vector<std::string>{"DLH|B738|Same title||#1", "KLM|B738|Same title||#1"}));
    // KLM is refused here although the first section already has a KLM record, and BAW although it
    // has none. The title alone decides.
    EXPECT_EQ(texts(lf_procesFltSimSection(2, second, "B738", other, lf_cfgFolder(other))),
              std::vector<std::string>{});
    const std::string otherAt = "/sim/Community/other/SimObjects/Airplanes/B738 [fltsim.1]";
    EXPECT_EQ(reportLines(), (std::vector<std::string>{"section: " + otherAt + " title \"Same title\" already exists",
                                                       "section: " + otherAt + " title \"Same title\" already exists"}))
        << "each code of the later section tries the title again";
    // The two records of the first section and the two refused attempts leave a single entry.
    EXPECT_EQ(scannedTitles, std::unordered_set<std::string>{"Same title"});

    // Without this the title would still be taken and the section below would give no record, as
    // the second one did.
    lf_clearScanLists();
    std::vector<std::string> again = lines("[fltsim.0]\ntitle=Same title\nicao_airline=KLM\n");
    EXPECT_EQ(lf_procesFltSimSection(1, again, "B738", cfg, lf_cfgFolder(cfg)).size(), 1u)
        << "a new scan starts with no titles";
}

TEST_F(ScanTest, AStubIsATitleLikeAnyOtherWhileStubsAreWanted)
{
    // The case aStubGivesNothing runs the same title without this line and expects no record, so
    // the switch alone makes the difference.
    SUPPRESS_STUB.value = false;
    std::vector<std::string> section = lines("[fltsim.0]\ntitle=KLM 737-STUB\nicao_airline=KLM\n");
    EXPECT_EQ(texts(lf_procesFltSimSection(1, section, "B738", cfg, lf_cfgFolder(cfg))),
              std::vector<std::string>{"KLM|B738|KLM 737-STUB||#1"});
}

// The whole section used here gives a DLH record in the first case of the table, so its absence
// comes from the list of titles alone.
TEST_F(ScanTest, ADontUseTitleGivesNothingAndNoReport)
{
    // Written without quotes, although the section has the title in quotes: the comparison is made
    // with the value after they are removed.
    dontUseTitles = {"Tarnwick Traffic 737-800 Lufthansa D-ABCD"};
    std::vector<std::string> section = lines(fullSection);
    EXPECT_TRUE(lf_procesFltSimSection(1, section, "B738", cfg, lf_cfgFolder(cfg)).empty());
    EXPECT_TRUE(reportLines().empty());
    EXPECT_TRUE(scannedTitles.empty()) << "a title that is not used is not taken either";
}

TEST_F(ScanTest, OnlyUpperCaseXAndCAreCut)
{
    // ABC has to be a known airline, or the codes cut down to it would be reported as unknown too
    // and the test could not tell the four apart.
    icaoAirlines.insert("ABC");
    const std::string header = "[fltsim.4]";
    const std::filesystem::path folder = lf_cfgFolder(cfg);
    const std::string type = "B738";
    // In the table a listed baw comes out as BAW. The section is therefore built by hand and its
    // codes go straight to lf_addLiveryPerAirline, which leaves their case alone: the reports
    // below still show ABCx and ABCc.
    twk::FltSimSection section{1, cfg, folder, type, header, "Cut", "ABCX,ABCC,ABCx,ABCc", "", "", {}, true};
    for (const char* code : {"ABCX", "ABCC", "ABCx", "ABCc"})
        lf_addLiveryPerAirline(code, section);
    // ABCX and ABCC both become ABC, and the results of the calls gather in the one section. The
    // second record is not refused for its title, since it belongs to the same section as the
    // first.
    EXPECT_EQ(texts(section.result), (std::vector<std::string>{"ABC|B738|Cut||#1", "ABC|B738|Cut||#1"}));
    // The codes that were not cut are reported in full, with four letters and eight blanks.
    EXPECT_EQ(reportLines(), (std::vector<std::string>{"airline: ABCx" + pad8 + " in " + cfgText + " " + header,
                                                       "airline: ABCc" + pad8 + " in " + cfgText + " " + header}));
}

// A section needs a header line to be read, so both an empty vector and one that becomes empty by
// trimming must end early.
TEST_F(ScanTest, ASectionWithoutLinesGivesNothing)
{
    std::vector<std::string> none;
    EXPECT_TRUE(lf_procesFltSimSection(1, none, "B738", cfg, lf_cfgFolder(cfg)).empty());
    // Both lines count as trailing, the blank one and the bare comment, so trimming leaves nothing
    // at all.
    std::vector<std::string> blank{"", "//"};
    EXPECT_TRUE(lf_procesFltSimSection(1, blank, "B738", cfg, lf_cfgFolder(cfg)).empty());
    EXPECT_TRUE(blank.empty()) << "trailing lines are removed from the caller's lines";
}

TEST_F(ScanTest, ACommaListSplitKeepsEmptyPiecesButNoTrailingOne)
{
    // Blanks around a piece go, so " BAW " becomes BAW. The two commas in a row enclose an empty
    // piece, but the comma after KLM starts no new one.
    EXPECT_EQ(lf_splitCommaList("AAL, BAW ,,KLM,"), (std::list<std::string>{"AAL", "BAW", "", "KLM"}));
    // The empty piece before the comma counts and the one after it does not, hence one piece. This
    // differs from the empty text below, which gives none.
    EXPECT_EQ(lf_splitCommaList(","), (std::list<std::string>{""}));
    EXPECT_TRUE(lf_splitCommaList("").empty());
}

TEST_F(ScanTest, HouseLiveriesAreTheFiveManufacturerCodesExactly)
{
    // Such a code standing alone turns a livery into a generic ZZZ record. In a list with others
    // it is treated as an ordinary airline code.
    for (const char* code : {"BOE", "AIB", "EMB", "BBA", "AED"})
        EXPECT_TRUE(lf_isHouseLivery(code)) << code;
    // Lower case, a longer code and the empty text must all fail, so the comparison is for the
    // exact text.
    for (const char* code : {"boe", "BOEX", "", "KLM"})
        EXPECT_FALSE(lf_isHouseLivery(code)) << code;
}

// The order of construction matters here: making the first record is what takes the title.
TEST_F(ScanTest, TheRecordOfATitleSeenBeforeIsEmpty)
{
    const LiveryData first(2, "KLM", "B738", true, "A title", "PH-BXA", true);
    EXPECT_EQ(text(first), "KLM|B738|A title|PH-BXA|cargo|#2");
    // The same values as before. Only the title, now taken, makes the difference.
    const LiveryData again(2, "KLM", "B738", true, "A title", "PH-BXA", true);
    EXPECT_FALSE(again.valid());
    // The record is emptied completely: even the folder number falls from 2 to 0.
    EXPECT_EQ(text(again), "||||#0");
    // Both flags are false here: the text has no cargo part, and the title taken above is not
    // looked up.
    const LiveryData unchecked(2, "KLM", "B738", false, "A title", "", false);
    EXPECT_EQ(text(unchecked), "KLM|B738|A title||#2") << "without the check the values stand";
}

TEST_F(ScanTest, AFolderIsThePathBeforeItsLastSeparator)
{
    EXPECT_EQ(lf_cfgFolder("/a/b/aircraft.cfg"), std::filesystem::path("/a/b"));
    // A backslash separates folders on every platform here. std::filesystem's own parent_path
    // would not split this text on Linux.
    EXPECT_EQ(lf_cfgFolder("D:\\x\\aircraft.cfg").string(), "D:\\x");
    // With no separator there is no folder, and the result is an empty path rather than the file
    // name.
    EXPECT_EQ(lf_cfgFolder("aircraft.cfg"), std::filesystem::path());
}

} // namespace
} // namespace twk::testing
