// The input/dbase.xml staged into the program folder by the build.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "refdata/dbase.h"
#include "refdata/similar.h"
#include "refdata_fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path programDir = TWK_PROGRAM_DIR;

// Each test starts from tables that SetUp has just read into the twk globals. Nothing empties them
// afterwards, so they stay filled when a test ends.
class ShippedDbaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test program depends on the staging, so a missing file is a fault of the build.
        ASSERT_TRUE(fs::exists(programDir / "input" / "dbase.xml"))
            << "no staged " << (programDir / "input" / "dbase.xml").string();
        // The program reads it relative to its own folder.
        const fs::path before = fs::current_path();
        // The working folder belongs to the whole process, so the old one is saved before this
        // call and has to come back for later tests that use relative paths.
        fs::current_path(programDir);
        // Restores the old folder when SetUp is left by any route, also when gf_readDbase throws.
        struct Back {
            fs::path to;
            ~Back()
            {
                // The error_code overload reports a failure without throwing; an exception leaving
                // a destructor would end the test program.
                std::error_code ignored;
                fs::current_path(to, ignored);
            }
        } back{before};
        twk::gf_readDbase();
    }
};

// Returns the lines without their newline, the heading line included. A file that cannot be opened
// gives an empty list and no error, so callers have to check the size.
std::vector<std::string> lf_dataLines(const std::string& name)
{
    std::ifstream in(fs::path(TWK_REFERENCE_DATA_DIR) / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every code of the source tables comes back plain through the scrambled file.
TEST_F(ShippedDbaseTest, EveryCodeOfTheSourceTablesReadsBackPlain)
{
    const auto types = lf_dataLines("icao_types.tsv");
    // One heading line and at least one record; with less, the loop below would check nothing.
    ASSERT_GT(types.size(), 1u);
    std::set<std::string> designators;
    for (std::size_t i = 1; i < types.size(); ++i)
        designators.insert(types[i].substr(0, types[i].find('\t')));
    // Comparing whole sets catches both a code lost on the way and one that is in no source line.
    EXPECT_EQ(twk::knownTypes, designators);

    const auto airlines = lf_dataLines("airlines.csv");
    ASSERT_GT(airlines.size(), 1u);
    for (std::size_t i = 1; i < airlines.size(); ++i) {
        const std::string code = airlines[i].substr(0, airlines[i].find(','));
        // Only one direction is checked here: a known airline that the source lacks would go
        // unnoticed.
        EXPECT_TRUE(twk::gf_isKnownAirline(code)) << code;
    }

    const auto spans = lf_dataLines("wingspans.csv");
    std::size_t knownSpans = 0;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const auto comma = spans[i].find(',');
        const std::string code = spans[i].substr(0, comma);
        // The wingspan list may name types that are no designators. They are skipped and not
        // counted, and the size check after the loop fails if the tables hold them all the same.
        if (!designators.contains(code))
            continue;
        ++knownSpans;
        // The source gives the full span in metres; half of it, divided by 1852 metres per
        // nautical mile, is the expected value. A span of 35.8 gives 17.9 m, or about 0.00967
        // nautical miles.
        EXPECT_DOUBLE_EQ(twk::gf_halfSpanNm(code), std::stod(spans[i].substr(comma + 1)) / 2 / 1852) << code;
    }
    EXPECT_EQ(twk::halfSpans.size(), knownSpans);

    std::vector<std::vector<std::string>> groups;
    for (const std::string& line : lf_dataLines("similar_types.txt")) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream words(line);
        std::vector<std::string> group;
        for (std::string code; words >> code;)
            group.push_back(code);
        // Codes are compared in sorted order within a group, while the groups themselves keep the
        // order of their lines.
        std::sort(group.begin(), group.end());
        groups.push_back(group);
    }
    EXPECT_EQ(twk::similarTypeGroups, groups);
}

TEST_F(ShippedDbaseTest, AnswersRealQueries)
{
    EXPECT_GT(twk::knownTypes.size(), 2000u);
    EXPECT_EQ(twk::gf_aircraftCategory("B738"), twk::AircraftCategory::Large);
    EXPECT_EQ(twk::gf_aircraftCategory("A320"), twk::AircraftCategory::Large);
    EXPECT_EQ(twk::gf_aircraftCategory("A388"), twk::AircraftCategory::Heavy);
    EXPECT_EQ(twk::gf_aircraftCategory("B744"), twk::AircraftCategory::Heavy);
    EXPECT_EQ(twk::gf_aircraftCategory("EC35"), twk::AircraftCategory::Rotorcraft);
    EXPECT_EQ(twk::gf_aircraftCategory("C56X"), twk::AircraftCategory::Buzjets);
    EXPECT_EQ(twk::gf_aircraftCategory("F16"), twk::AircraftCategory::HighPerf);
    EXPECT_EQ(twk::gf_aircraftCategory("C172"), twk::AircraftCategory::Light);
    EXPECT_TRUE(twk::gf_isKnownType("B738"));
    EXPECT_TRUE(twk::gf_isKnownAirline("KLM"));
    EXPECT_TRUE(twk::gf_isKnownAirline("BAW"));
    // The start of a known code is not enough, the whole code has to match.
    EXPECT_FALSE(twk::gf_isKnownAirline("KL"));
    // The livery scan files generic liveries under ZZZ and private and
    // government ones under PVT, and checks both like any airline code.
    EXPECT_TRUE(twk::gf_isKnownAirline("ZZZ"));
    EXPECT_TRUE(twk::gf_isKnownAirline("PVT"));
}

TEST_F(ShippedDbaseTest, WingSpansAndAveragesAreNumbers)
{
    // The tolerance is 0.2 m on the half span, so a full span from 79.4 to 80.2 m passes.
    EXPECT_NEAR(twk::gf_halfSpanNm("A388"), 79.8 / 2 / 1852, 0.2 / 1852);
    EXPECT_GE(twk::maxHalfSpan, twk::gf_halfSpanNm("A388"));
    // Infinity would pass the test for more than zero, so finiteness is checked separately.
    for (const char* type : {"EC35", "C172", "ZZZZ", "F16"}) {
        EXPECT_TRUE(std::isfinite(twk::gf_halfSpanNm(type))) << type;
        EXPECT_GT(twk::gf_halfSpanNm(type), 0.0) << type;
    }
}

TEST_F(ShippedDbaseTest, A320IsSimilarToA319AndA321)
{
    // Without this flag the test would pass if no group held A320 at all.
    bool found = false;
    for (const auto& group : twk::similarTypeGroups) {
        const std::set<std::string> types(group.begin(), group.end());
        if (types.contains("A320")) {
            found = true;
            EXPECT_TRUE(types.contains("A319"));
            EXPECT_TRUE(types.contains("A321"));
        }
    }
    EXPECT_TRUE(found);

    // Every type counts as installed but no airline is listed, so the build has similar types to
    // enter and no airline to find substitutes for.
    twk::gf_setSimilarLiverySource({[](const std::string&) { return true; },
                                    [](const std::string&, const std::string&) { return true; },
                                    [] { return std::vector<std::string>{}; },
                                    {}});
    twk::gf_buildSimilarTypes();
    // The source is taken out before the checks, so it is gone for later tests even if at() throws
    // because A320 has no entry.
    twk::gf_setSimilarLiverySource({});
    const auto& similar = twk::similarTypes.at("A320");
    EXPECT_NE(std::find(similar.begin(), similar.end(), "A319"), similar.end());
    EXPECT_NE(std::find(similar.begin(), similar.end(), "A321"), similar.end());
}

} // namespace
