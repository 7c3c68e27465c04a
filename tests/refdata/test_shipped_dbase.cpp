// The input/dbase.xml staged into the program folder by the build.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "refdata/dbase.h"
#include "refdata/similar.h"
#include "refdata_fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path programDir = TWK_PROGRAM_DIR;

class ShippedDbaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(programDir / "input" / "dbase.xml"))
            GTEST_SKIP() << "no staged " << (programDir / "input" / "dbase.xml").string()
                         << ": build the stage_dbase (or tarnwick) target first";
        // The program reads it relative to its own folder.
        const fs::path before = fs::current_path();
        fs::current_path(programDir);
        twk::gf_readDbase();
        fs::current_path(before);
    }
};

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
    EXPECT_FALSE(twk::gf_isKnownAirline("KL"));
}

TEST_F(ShippedDbaseTest, WingSpansAndAveragesAreNumbers)
{
    EXPECT_NEAR(twk::gf_halfSpanNm("A388"), 79.8 / 2 / 1852, 0.2 / 1852);
    EXPECT_GE(twk::maxHalfSpan, twk::gf_halfSpanNm("A388"));
    for (const char* type : {"EC35", "C172", "ZZZZ", "F16"}) {
        EXPECT_TRUE(std::isfinite(twk::gf_halfSpanNm(type))) << type;
        EXPECT_GT(twk::gf_halfSpanNm(type), 0.0) << type;
    }
}

TEST_F(ShippedDbaseTest, A320IsSimilarToA319AndA321)
{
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

    twk::gf_setSimilarLiverySource({[](const std::string&) { return true; },
                                    [](const std::string&, const std::string&) { return true; },
                                    [] { return std::vector<std::string>{}; }});
    twk::gf_buildSimilarTypes();
    twk::gf_setSimilarLiverySource({});
    const auto& similar = twk::similarTypes.at("A320");
    EXPECT_NE(std::find(similar.begin(), similar.end(), "A319"), similar.end());
    EXPECT_NE(std::find(similar.begin(), similar.end(), "A321"), similar.end());
}

} // namespace
