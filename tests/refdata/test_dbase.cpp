/*
 * Checks how twk::gf_readDbase turns an XML file into the reference tables, and how the lookup
 * functions answer from them. A test describes a file with DbaseFile, the fixture writes it to a
 * temporary folder and reads it, and the outcome comes back as exception text that is compared
 * literally. Tests of a successful read then look at the global tables in twk or query them
 * through the gf_ functions. Because those tables are globals, a read has to come before the
 * queries that depend on it. The registration tests do that read in SetUp, while the publisher
 * tests bypass files and assign publisherTable themselves.
 */
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exceptions.h"
#include "refdata/dbase.h"
#include "refdata_fixtures.h"

namespace {

using twk::AircraftCategory;
using twk::testing::DbaseFile;
using twk::testing::DbEntry;
using twk::testing::ReferenceLogCapture;
using twk::testing::TempFolder;

class DbaseTest : public ::testing::Test {
protected:
    // Reads the file; gives the exception text, or "" when it read.
    std::string read(const DbaseFile& file)
    {
        // The path is kept in the fixture because a log message quotes it, so a test can build the
        // expected text after the read.
        path = file.writeTo(folder);
        return readPath(path);
    }
    std::string readPath(const std::filesystem::path& p)
    {
        // Turning the exception into a string lets one EXPECT_EQ cover both outcomes: comparing
        // with "" demands success, and a failure prints the message it got.
        try {
            twk::gf_readDbase(p);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    TempFolder folder{"dbase"};
    std::filesystem::path path;
};

// --- broken files ---------------------------------------------------------

TEST_F(DbaseTest, AFileThatCannotBeLoadedIsError60)
{
    const auto missing = folder / "nothing.xml";
    EXPECT_EQ(readPath(missing), "60: \"" + missing.string() + "\" not read because of File was not found");

    struct Malformed {
        const char* text;
        const char* status;
    };
    // The first text ends with aircrafts and heavy still open; the second lacks the closing quote
    // of its attribute. Both are well past the file-not-found case, so the reason in the message
    // has to come from the parser.
    for (const Malformed& m : {Malformed{"<aircrafts><aircraft types=\"A320\"/>\n<heavy>", "Start-end tags mismatch"},
                               Malformed{"<aircrafts><aircraft types=\"A320></aircrafts>", "Error parsing element attribute"}}) {
        const auto malformed = folder / "malformed.xml";
        twk::testing::writeFile(malformed, m.text);
        EXPECT_EQ(readPath(malformed), "60: \"" + malformed.string() + "\" not read because of " + m.status) << m.text;
    }

    // An empty file exists and can be opened, so its reason must differ from that of a missing
    // file.
    const auto empty = folder / "empty.xml";
    twk::testing::writeFile(empty, "");
    EXPECT_EQ(readPath(empty), "60: \"" + empty.string() + "\" not read because of No document element found");
}

TEST_F(DbaseTest, EachRequiredSectionMissingIsError61WithItsNames)
{
    struct Case {
        const char* section;
        const char* text;
    };
    // The message names the section, then its child element, then the attribute, which is why the
    // last two rows read "ICAO codes" where the others end in "types". The trailing space is part
    // of the text and the comparison is exact.
    const Case cases[] = {
        {"aircrafts", "61: In an xml file section aircrafts aircraft types is empty "},
        {"high_performance", "61: In an xml file section high_performance hpf types is empty "},
        {"heavy", "61: In an xml file section heavy hvy types is empty "},
        {"large", "61: In an xml file section large lar types is empty "},
        {"buzjet", "61: In an xml file section buzjet bzj types is empty "},
        {"rotorcraft", "61: In an xml file section rotorcraft rot types is empty "},
        {"cargo_types", "61: In an xml file section cargo_types cargo_type types is empty "},
        {"ICAO_airlines", "61: In an xml file section ICAO_airlines ICAO codes is empty "},
        {"cargo_operators", "61: In an xml file section cargo_operators ICAO codes is empty "},
    };
    for (const Case& c : cases) {
        // A fresh file for each case leaves one section missing at a time, so the message can't be
        // caused by a section removed in an earlier round.
        DbaseFile file;
        file.omit.insert(c.section);
        EXPECT_EQ(read(file), c.text) << c.section;

        // Present but with only empty lists, or children of another name.
        DbaseFile emptyLists;
        // The sections are spread over two maps. Testing for the key first matters, since indexing
        // typeLists with an airline section would add an entry there and leave the real airline
        // list filled.
        if (emptyLists.typeLists.contains(c.section))
            emptyLists.typeLists[c.section] = "";
        else
            emptyLists.airlineLists[c.section] = "";
        EXPECT_EQ(read(emptyLists), c.text) << c.section << " with an empty list";
    }
}

TEST_F(DbaseTest, ChildrenOfAnotherNameDoNotCount)
{
    DbaseFile file;
    file.omit.insert("heavy");
    // Both names resemble hvy, and hvyx even starts with it, so a prefix comparison would accept
    // it. The type values can stay unscrambled because these children are never taken as lists.
    file.extra = "<heavy><heavies types=\"B744\"/><hvyx types=\"A388\"/></heavy>";
    EXPECT_EQ(read(file), "61: In an xml file section heavy hvy types is empty ");
}

TEST_F(DbaseTest, SectionsWrappedInARootElementAreNotFound)
{
    DbaseFile file;
    // The extra root pushes the sections one level down, where they are not searched for. Every
    // required section is then missing, and the message shows that aircrafts is the one reported
    // first.
    file.wrapInRoot = true;
    EXPECT_EQ(read(file), "61: In an xml file section aircrafts aircraft types is empty ");
}

TEST_F(DbaseTest, OptionalSectionsMayBeEmptyOrMissing)
{
    DbaseFile file; // similar_types, publishers, wingspans and dbase are all empty
    EXPECT_EQ(read(file), "");
    const std::string all = file.xml();
    std::string withoutOptional;
    std::stringstream lines(all);
    // rfind with position 0 gives 0 when the line starts with the prefix and npos otherwise, so
    // the chain of && is true just for lines that start with none of them. This relies on xml()
    // starting these tags on their own lines, and on wingspans and dbase having no entries whose
    // lines would be left behind.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("<similar_types", 0) && line.rfind("<publishers", 0) && line.rfind("<wingspans", 0)
            && line.rfind("</wingspans", 0) && line.rfind("<dbase", 0) && line.rfind("</dbase", 0))
            withoutOptional += line + "\n";
    const auto p = folder / "minimal.xml";
    twk::testing::writeFile(p, withoutOptional);
    EXPECT_EQ(readPath(p), "");
    // Shows that the required sections were still stored, so the empty optional tables below do
    // not come from a read that did nothing.
    EXPECT_TRUE(twk::gf_isKnownType("A320"));
    EXPECT_TRUE(twk::similarTypeGroups.empty());
    EXPECT_TRUE(twk::publisherTable.empty());
    EXPECT_EQ(twk::maxHalfSpan, 0.0);
}

TEST_F(DbaseTest, AirlineCodeOfAWrongLengthStopsTheReading)
{
    DbaseFile file;
    file.omit.insert("ICAO_airlines");
    // KLM goes in scrambled and is acceptable, so the error must come from the second code. ABCD
    // has four letters, and the message quotes it as it stands in the file.
    file.extra = "<ICAO_airlines><ICAO codes=\"" + twk::gf_scrambleAirline("KLM") + ",ABCD\"/></ICAO_airlines>";
    EXPECT_EQ(read(file), "decrypt airl \"ABCD\" error");
}

// --- what is read -----------------------------------------------------------

TEST_F(DbaseTest, CommaListsAreTrimmedAndATrailingCommaAddsNothing)
{
    DbaseFile file;
    // Spaces and a tab surround some codes, and the list ends in a comma. Comparing the whole set
    // would expose both an untrimmed " A320 " and an empty entry after the last comma.
    file.typeLists["aircrafts"] = " A320 ,\tB738 , A388,EC35,B744,F16,C56X,A319,A321,B77W,";
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::knownTypes, (std::set<std::string>{"A319", "A320", "A321", "A388", "B738", "B744", "B77W", "C56X",
                                                       "EC35", "F16"}));
}

TEST_F(DbaseTest, AnEmptyCodeIsNeverKnown)
{
    DbaseFile file;
    file.typeLists["aircrafts"] = "A320,,B738";
    file.omit.insert("ICAO_airlines");
    // After KLM the two commas enclose one empty code, which is stored, while the last comma adds
    // nothing. The empty string therefore does reach the table, and the query has to reject it
    // itself.
    file.extra = "<ICAO_airlines><ICAO codes=\"" + twk::gf_scrambleAirline("KLM") + ",,\"/></ICAO_airlines>";
    ASSERT_EQ(read(file), "");
    EXPECT_TRUE(twk::knownTypes.contains(""));
    EXPECT_FALSE(twk::gf_isKnownType(""));
    EXPECT_TRUE(twk::gf_isKnownType("A320"));
    // Type codes are compared with case, so callers must pass them in upper case.
    EXPECT_FALSE(twk::gf_isKnownType("a320"));
    EXPECT_TRUE(twk::icaoAirlines.contains(""));
    EXPECT_FALSE(twk::gf_isKnownAirline(""));
    EXPECT_TRUE(twk::gf_isKnownAirline("KLM"));
    EXPECT_FALSE(twk::gf_isKnownAirline("XYZ"));
}

TEST_F(DbaseTest, OnlyTheFirstSectionCountsButEverySiblingChildIsRead)
{
    DbaseFile file;
    file.omit.insert("heavy");
    // B744 and A388 sit in the first heavy section on either side of an unrelated element, which
    // must not end the walk over the children. B77W appears in a second heavy section that is
    // ignored, so it drops to Light.
    file.extra = "<heavy><hvy types=\"" + twk::testing::scrambleTypes("B744") + "\"/><note/><hvy types=\""
        + twk::testing::scrambleTypes("A388") + "\"/></heavy><heavy><hvy types=\""
        + twk::testing::scrambleTypes("B77W") + "\"/></heavy>";
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::gf_aircraftCategory("B744"), AircraftCategory::Heavy);
    EXPECT_EQ(twk::gf_aircraftCategory("A388"), AircraftCategory::Heavy);
    EXPECT_EQ(twk::gf_aircraftCategory("B77W"), AircraftCategory::Light);
}

TEST_F(DbaseTest, CategoryPrecedence)
{
    DbaseFile file;
    // The lists overlap on purpose. B752 is heavy and large and comes out Large; B738 is large and
    // rotorcraft and is Large too; EC35 is high performance and rotorcraft and comes out
    // Rotorcraft. So large is decided before heavy and rotorcraft, and both buzjet and rotorcraft
    // before high performance. A type in no list is Light.
    file.typeLists["heavy"] = "B744,A388,B77W,B752";
    file.typeLists["large"] = "A319,A320,A321,B738,B752";
    file.typeLists["high_performance"] = "F16,C56X,EC35";
    file.typeLists["rotorcraft"] = "EC35,B738";
    ASSERT_EQ(read(file), "");
    struct Case {
        const char* type;
        AircraftCategory category;
    };
    for (const Case& c : {Case{"B752", AircraftCategory::Large}, Case{"B738", AircraftCategory::Large},
                          Case{"C56X", AircraftCategory::Buzjets}, Case{"EC35", AircraftCategory::Rotorcraft},
                          Case{"F16", AircraftCategory::HighPerf}, Case{"A388", AircraftCategory::Heavy},
                          Case{"C172", AircraftCategory::Light}, Case{"ZZZZ", AircraftCategory::Light},
                          Case{"", AircraftCategory::Light}})
        EXPECT_EQ(twk::gf_aircraftCategory(c.type), c.category) << c.type;
}

TEST_F(DbaseTest, SimilarGroupsAreSortedAndKeptInFileOrder)
{
    DbaseFile file;
    // The first and third groups hold the same types in different order. Once sorted they are
    // equal, yet both stay, unlike publisher rows, where duplicates are dropped.
    file.similarGroups = {"A321, A319,A320", "B738", "A320,A319,A321", "A388,B744"};
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::similarTypeGroups, (std::vector<std::vector<std::string>>{
                                          {"A319", "A320", "A321"}, {"B738"}, {"A319", "A320", "A321"}, {"A388", "B744"}}));
}

TEST_F(DbaseTest, PublisherRowsAreSortedWithoutDuplicatesOrEmptyRows)
{
    DbaseFile file;
    // The repeated ORBX row collapses into one and the empty row disappears. The remaining rows
    // are ordered by their first name, whatever their place in the file.
    file.publisherNames = {"ORBX, Orbx", "Aerosoft", "", "ORBX, Orbx", "Fly Tampa,FlyTampa"};
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::publisherTable, (std::vector<std::vector<std::string>>{
                                       {"Aerosoft"}, {"Fly Tampa", "FlyTampa"}, {"ORBX", "Orbx"}}));
}

// --- wing spans ---------------------------------------------------------------

TEST_F(DbaseTest, WingSpanRules)
{
    DbaseFile file;
    file.typeLists["aircrafts"] = "A319,A320,A321,B738,B744,A388,C172,C56X,EC35,F16,B77W";
    // ZZZZ is listed as large but not under aircrafts. Its span is skipped all the same, since the
    // aircrafts list alone decides what a valid model is.
    file.typeLists["large"] = "A319,A320,A321,B738,ZZZZ";
    file.wingspans = {{"A320", "35.8"}, {"A320", "40"}, {"B738", "18"}, {"ZZZZ", "30"}, {"C172", std::nullopt},
                      {"B744", "59.6"}, {"A388", "79.8"}, {"A388", "10"}};
    ReferenceLogCapture log;
    ASSERT_EQ(read(file), "");
    // Spans are given in meters for the full wing and stored as half spans in nautical miles, the
    // factor being 1/1852: 35.8 m gives 17.9 m, about 0.00967 NM. EXPECT_EQ compares doubles
    // exactly, so the expected value multiplies in this order; regrouping the factors could change
    // the last bit.
    EXPECT_EQ(twk::halfSpans.at("A320"), 35.8 * 0.5 * 0.0005399568034557236); // the first entry wins
    EXPECT_EQ(twk::halfSpans.at("B738"), 0.004859611231101512);               // 18 m
    EXPECT_EQ(twk::halfSpans.at("C172"), 0.0);                                // no meters
    EXPECT_FALSE(twk::halfSpans.contains("ZZZZ"));
    EXPECT_EQ(log.count("===> wingspan model ZZZZ is no valid model, skipped\n"), 1);
    EXPECT_EQ(twk::halfSpans.at("A388"), 79.8 * 0.5 * 0.0005399568034557236);
    EXPECT_EQ(twk::maxHalfSpan, 79.8 * 0.5 * 0.0005399568034557236);
    EXPECT_EQ(twk::gf_halfSpanNm("B744"), 59.6 * 0.5 * 0.0005399568034557236);
}

TEST_F(DbaseTest, TheMaximumAlsoTakesARepeatedEntry)
{
    DbaseFile file;
    file.wingspans = {{"A320", "35.8"}, {"A320", "90"}};
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::halfSpans.at("A320"), 35.8 * 0.5 * 0.0005399568034557236);
    // The second entry is not stored, but it still raises the maximum: 45 m, about 0.0243 NM.
    // maxHalfSpan is therefore an upper bound and may be larger than any value in halfSpans.
    EXPECT_EQ(twk::maxHalfSpan, 90 * 0.5 * 0.0005399568034557236);
}

TEST_F(DbaseTest, TypesWithoutSpanGetTheirCategoryAverage)
{
    DbaseFile file;
    file.typeLists["aircrafts"] = "A319,A320,A321,B738,B744,A388,C172,C56X,EC35,F16,B77W,P28A,C152";
    // Light has spans 11 and 10, so its average is 10.5 m. Large has 35.8 twice, and Heavy has
    // 79.8 alone. Rotorcraft, Buzjets and HighPerf have none, and dividing by their zero entries
    // would give NaN.
    file.wingspans = {{"C172", "11"}, {"C152", "10"}, {"A320", "35.8"}, {"B738", "35.8"}, {"A388", "79.8"}};
    ASSERT_EQ(read(file), "");
    const double nm = 0.5 * 0.0005399568034557236;
    EXPECT_DOUBLE_EQ(twk::gf_halfSpanNm("P28A"), 10.5 * nm);   // Light average
    EXPECT_DOUBLE_EQ(twk::gf_halfSpanNm("UNKN"), 10.5 * nm);   // unknown types are Light
    EXPECT_DOUBLE_EQ(twk::gf_halfSpanNm("A321"), 35.8 * nm);   // Large average
    EXPECT_DOUBLE_EQ(twk::gf_halfSpanNm("B744"), 79.8 * nm);   // Heavy average
    // No span at all in these categories: still a number, the average of all.
    for (const char* type : {"EC35", "C56X", "F16"}) {
        const double half = twk::gf_halfSpanNm(type);
        EXPECT_TRUE(std::isfinite(half)) << type;
        // The fallback averages the five entries, 172.4 / 5 = 34.48 m, not the three category
        // averages, which would give about 42.03 m.
        EXPECT_DOUBLE_EQ(half, (11 + 10 + 35.8 + 35.8 + 79.8) / 5 * nm) << type;
    }
}

TEST_F(DbaseTest, WithoutAnyValidSpanTheAveragesStayZero)
{
    DbaseFile file;
    // QQQQ is no known type, so its span is dropped and neither a category nor the overall average
    // has an entry. The result must be 0.0 rather than 0/0.
    file.wingspans = {{"QQQQ", "20"}};
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::maxHalfSpan, 0.0);
    for (const char* type : {"A320", "C172", "EC35"})
        EXPECT_EQ(twk::gf_halfSpanNm(type), 0.0) << type;
}

TEST_F(DbaseTest, ANonNumericSpanCountsAsZero)
{
    DbaseFile file;
    // The standard string conversions accept "nan" and "inf" as numbers, so rejecting text alone
    // would not be enough. One such value in the table would spread into the averages and from
    // there to types without a span, which the EC35 check would notice.
    file.wingspans = {{"A320", "nan"}, {"B738", "inf"}, {"C172", "wide"}};
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::halfSpans.at("A320"), 0.0);
    EXPECT_EQ(twk::halfSpans.at("B738"), 0.0);
    EXPECT_EQ(twk::halfSpans.at("C172"), 0.0);
    EXPECT_EQ(twk::maxHalfSpan, 0.0);
    EXPECT_TRUE(std::isfinite(twk::gf_halfSpanNm("EC35")));
}

// --- registrations ------------------------------------------------------------

class RegistrationTest : public DbaseTest {
protected:
    void SetUp() override
    {
        DbaseFile file;
        // The fields are registration, airline, type, operator and cargo flag. The keys are chosen
        // for the dash search: G-ABCD and D-AIZZ have one letter before the dash, DA-BCD has two.
        // The last record has no registration at all.
        file.records = {
            {"PH-BXA", "KLM", "B738", "KLM", "false"}, {"G-ABCD", "BAW", "A320", std::nullopt, "yes"},
            {"DA-BCD", "DLH", "A321", "DLH", std::nullopt}, {"D-AIZZ", "DLH", "A320", "CLX", "1"},
            {std::nullopt, "DLH", "A320", std::nullopt, std::nullopt},
        };
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no query runs on tables
        // that were not filled.
        ASSERT_EQ(read(file), "");
    }
};

TEST_F(RegistrationTest, RecordsAreReadPlain)
{
    const auto record = twk::gf_findRegistration("PH-BXA");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->airl, "KLM");
    EXPECT_EQ(record->type, "B738");
    EXPECT_EQ(record->opr, "KLM");
    EXPECT_FALSE(record->cargo);
    EXPECT_TRUE(twk::gf_findRegistration("G-ABCD")->cargo);
    // A missing operator is stored as an empty string; the airline is not put in its place.
    EXPECT_EQ(twk::gf_findRegistration("G-ABCD")->opr, "");
    EXPECT_EQ(twk::gf_operatorOfRegistration("D-AIZZ"), "CLX");
    EXPECT_EQ(twk::gf_typeOfRegistration("D-AIZZ"), "A320");
    EXPECT_EQ(twk::gf_airlineOfRegistration("D-AIZZ"), "DLH");
}

TEST_F(RegistrationTest, CandidateForms)
{
    struct Case {
        const char* registration;
        const char* airline; // "" when nothing is found
    };
    // The dash is tried after two characters first, then after one. DAIZZ becomes DA-IZZ, which
    // misses, then D-AIZZ, which is found. Every record with a registration has an airline here,
    // so "" can stand for not found.
    const Case cases[] = {
        {"PH-BXA", "KLM"}, // the key itself
        {"PHBXA", "KLM"},  // first two, "-", the rest
        {"PHBX", ""},      // too short for candidates
        {"GABCD", "BAW"},  // GA-BCD misses, G-ABCD finds
        {"D-ABCD", ""},    // holds a dash: no candidates, DA-BCD stays unfound
        {"DABCD", "DLH"},  // DA-BCD
        {"DAIZZ", "DLH"},
        {"", ""},
        {"ph-bxa", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(twk::gf_airlineOfRegistration(c.registration), c.airline) << c.registration;
        EXPECT_EQ(twk::gf_isKnownRegistration(c.registration), *c.airline != '\0') << c.registration;
    }
}

TEST_F(RegistrationTest, AnEntryWithoutRegIsStoredUnderTheEmptyKeyAndNeverFound)
{
    // The record without a registration belongs to DLH. Were the empty key not refused by the
    // queries, the airline lookup below would return DLH for an empty registration.
    EXPECT_TRUE(twk::dbaseRecords.contains(""));
    EXPECT_FALSE(twk::gf_findRegistration(""));
    EXPECT_EQ(twk::gf_airlineOfRegistration(""), "");
    EXPECT_EQ(twk::gf_typeOfRegistration(""), "");
    EXPECT_EQ(twk::gf_operatorOfRegistration(""), "");
    EXPECT_FALSE(twk::gf_isKnownRegistration(""));
}

TEST_F(RegistrationTest, QueriesFromManyThreadsAtOnce)
{
    // Threads count mismatches in an atomic instead of using EXPECT macros, and the total is read
    // after the joins. SetUp has finished filling the tables by then, so the threads just read
    // them. PHBXA is used without its dash so that the candidate search runs concurrently too.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (twk::gf_airlineOfRegistration("PHBXA") != "KLM" || !twk::gf_isKnownType("B738")
                    || twk::gf_aircraftCategory("A388") != AircraftCategory::Heavy || !twk::gf_isKnownAirline("KLM"))
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DbaseTest, ARepeatedRegistrationKeepsTheFirstRecord)
{
    DbaseFile file;
    file.records = {{"PH-BXA", "KLM", "B738", std::nullopt, std::nullopt},
                    {"PH-BXA", "BAW", "A320", std::nullopt, std::nullopt}};
    // The capture has to exist before the read, as the messages checked below are logged during
    // it.
    ReferenceLogCapture log;
    ASSERT_EQ(read(file), "");
    EXPECT_EQ(twk::gf_airlineOfRegistration("PH-BXA"), "KLM");
    EXPECT_EQ(log.count("===> regcode PH-BXA already exists\n"), 1);
    // Two entries were in the file, but the count reports the one that was stored.
    EXPECT_EQ(log.count("1 dbase records from \"" + path.string() + "\" read\n"), 1);
}

TEST_F(DbaseTest, AirlineCodesOfDbEntriesByLength)
{
    {
        DbaseFile file;
        DbEntry plain{"PH-BXA", "KLM", "B738", std::nullopt, std::nullopt};
        // Makes the file carry the code unscrambled. A plain code of three letters is taken as it
        // is and merely logged, while the four and five letters tried below abort the read.
        plain.rawAirl = true;
        file.records = {plain};
        ReferenceLogCapture log;
        ASSERT_EQ(read(file), "");
        EXPECT_EQ(twk::gf_airlineOfRegistration("PH-BXA"), "KLM");
        EXPECT_EQ(log.count("===> Unencrypted airline KLM in decrypt airl?\n"), 1);
    }
    for (const std::string bad : {"KLMX", "KLMXY"}) {
        DbaseFile file;
        DbEntry entry{"PH-BXA", bad, "B738", std::nullopt, std::nullopt};
        entry.rawAirl = true;
        file.records = {entry};
        EXPECT_EQ(read(file), "decrypt airl \"" + bad + "\" error");
    }
}

// --- publishers -----------------------------------------------------------------

class PublisherTest : public ::testing::Test {
protected:
    // publisherTable is a global that file reads also fill. Clearing it on both sides keeps rows
    // from leaking in from earlier tests or out to later ones.
    void SetUp() override { twk::publisherTable.clear(); }
    void TearDown() override { twk::publisherTable.clear(); }
};

TEST_F(PublisherTest, FirstMatchingRowGivesItsFirstName)
{
    // The answer is the first name of the row, whichever of its names matched: "orbx-" matches the
    // second package, and Orbx is returned.
    twk::publisherTable = {{"Aerosoft", "aerosoft-"}, {"Orbx", "ORBX", "orbx-"}, {"Flytampa", "flytampa"}};
    struct Case {
        const char* name;
        const char* publisher;
    };
    for (const Case& c : {Case{"aerosoft-airport-eddf", "Aerosoft"}, Case{"orbx-ybbn-brisbane", "Orbx"},
                          Case{"FLYTAMPA-EHAM", "Flytampa"}, // case-blind pattern, substring fails
                          Case{"someone-else", "unknown"}, Case{"", "unknown"}})
        EXPECT_EQ(twk::gf_lookupPublisher(c.name), c.publisher) << c.name;
}

TEST_F(PublisherTest, AnEarlierRowWinsOverAnExactLaterOne)
{
    // "tampa" is part of "flytampa", so the first row already matches and the walk ends there. Row
    // order decides, not how good the match is.
    twk::publisherTable = {{"Big", "tampa"}, {"flytampa"}};
    EXPECT_EQ(twk::gf_lookupPublisher("flytampa"), "Big");
}

TEST_F(PublisherTest, AnEmptyNameMatchesEverything)
{
    // An empty name is contained in any string, so such a row hides the rows after it.
    twk::publisherTable = {{"Catchall", ""}, {"Orbx"}};
    EXPECT_EQ(twk::gf_lookupPublisher("Orbx"), "Catchall");
}

TEST_F(PublisherTest, AnInvalidPatternLogsAndTheWalkGoesOn)
{
    twk::publisherTable = {{"Broken", "abc("}, {"Good", "ABC"}};
    ReferenceLogCapture log;
    // The text does contain "abc(" literally, yet the result is false, because this function
    // treats the name as a pattern and the unclosed group makes it invalid. The lookup then meets
    // the same pattern once more before ABC matches regardless of case, which makes two log
    // entries.
    EXPECT_FALSE(twk::gf_matchesLike("xabc(y", "abc("));
    EXPECT_EQ(twk::gf_lookupPublisher("zzabczz"), "Good");
    EXPECT_EQ(log.count("EXCEPTION \n"), 2);
}

TEST_F(PublisherTest, PatternsTooLongToCompareAreInvalid)
{
    // Deep enough to overflow the stack of a recursive pattern match.
    const std::string nested = std::string(100000, '(') + std::string(100000, ')');
    const std::string longText(100000, 'a');
    twk::publisherTable = {{"Deep", nested}, {"Good", "aa"}};
    ReferenceLogCapture log;
    EXPECT_FALSE(twk::gf_matchesLike("Package-EDDF", nested));
    EXPECT_FALSE(twk::gf_matchesLike(longText, "b"));
    EXPECT_EQ(twk::gf_lookupPublisher("zzaazz"), "Good");
    EXPECT_EQ(twk::gf_lookupPublisher(longText), "Good") << "the plain part of the lookup still finds it";
    // Two direct calls, the deep name in the first lookup, and in the second
    // every name before "aa" (each row's first name is a pattern too).
    EXPECT_EQ(log.count("EXCEPTION \n"), 2 + 1 + 3);
    // Sets a lower bound for the length limit: 1024 characters must still be accepted, both as
    // text and as pattern.
    const std::string longest(1024, 'a');
    EXPECT_TRUE(twk::gf_matchesLike(longest, longest)) << "file and package names are shorter";
}

TEST_F(PublisherTest, NamesArePatterns)
{
    EXPECT_TRUE(twk::gf_matchesLike("Package-EDDF", "eddf"));
    // The dot stands for any character, so e.df fits EDDF. The match may lie anywhere in the text
    // and ignores case.
    EXPECT_TRUE(twk::gf_matchesLike("Package-EDDF", "e.df"));
    EXPECT_FALSE(twk::gf_matchesLike("Package-EDDF", "eham"));
    EXPECT_EQ(twk::gf_lookupPublisher("anything"), "unknown"); // no rows
}

} // namespace
