#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/catalogue.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"
#include "refdata_fixtures.h"

namespace {

using twk::testing::ReferenceLogCapture;
using Strings = std::vector<std::string>;

// Installed liveries as airline -> types; stands in for the livery catalogue.
class SimilarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RANDOM is off by default here, so that picks and list orders can be predicted; tests
        // that need chance turn it on themselves.
        savedRandom = twk::RANDOM.value;
        twk::RANDOM.value = false;
        twk::similarTypeGroups.clear();
        for (auto& set : twk::categoryTypes)
            set.clear();
        for (auto& list : twk::fallbackTypes)
            list.clear();
        // The callbacks hold the fixture's address and look at liveries when they are called, so a
        // test can still change the map after SetUp and build again.
        twk::gf_setSimilarLiverySource({
            [this](const std::string& type) {
                return std::any_of(liveries.begin(), liveries.end(),
                                   [&](const auto& entry) { return entry.second.contains(type); });
            },
            [this](const std::string& airline, const std::string& type) {
                const auto found = liveries.find(airline);
                return found != liveries.end() && found->second.contains(type);
            },
            [this] {
                Strings airlines;
                for (const auto& entry : liveries)
                    airlines.push_back(entry.first);
                return airlines;
            },
            {}, // every question goes through liveryExists
        });
    }
    void TearDown() override
    {
        // This has to happen while the fixture still exists, because the callbacks point into it.
        twk::gf_setSimilarLiverySource({});
        twk::RANDOM.value = savedRandom;
        twk::similarTypeGroups.clear();
        for (auto& list : twk::fallbackTypes)
            list.clear();
        for (auto& set : twk::categoryTypes)
            set.clear();
    }
    // Takes the groups by value, since it sorts the codes and moves the list away. Only the codes
    // within a group are sorted; the order of the groups stays as the test gave it.
    void build(std::vector<Strings> groups)
    {
        for (auto& g : groups)
            std::sort(g.begin(), g.end()); // as the reader stores them
        twk::similarTypeGroups = std::move(groups);
        twk::gf_buildSimilarTypes();
    }

    // Map and set are both ordered, so airlines and types reach the library alphabetically and the
    // expected lists do not depend on insertion order.
    std::map<std::string, std::set<std::string>> liveries;
    bool savedRandom = true;
};

TEST_F(SimilarTest, OnlyInstalledOtherTypesOfTheGroupAreListed)
{
    liveries = {{"RYR", {"B738"}}};
    ReferenceLogCapture log;
    build({{"A320", "A321", "B738"}});
    EXPECT_EQ(twk::gf_similarInstalledTypes("A320"), Strings{"B738"});
    EXPECT_EQ(twk::gf_similarInstalledTypes("A321"), Strings{"B738"});
    // B738 gets no entry because neither A320 nor A321 has a livery. That leaves the entries for
    // A320 and A321, the 2 in the log line.
    EXPECT_FALSE(twk::installedSimilarTypes.contains("B738"));
    EXPECT_EQ(log.count("2 similar model definitions\n"), 1);
}

TEST_F(SimilarTest, ListsKeepGroupOrderAroundTheType)
{
    liveries = {{"EZY", {"A319", "A320", "A321"}}};
    build({{"A319", "A320", "A321"}});
    EXPECT_EQ(twk::gf_similarInstalledTypes("A320"), (Strings{"A319", "A321"}));
    EXPECT_EQ(twk::gf_similarInstalledTypes("A319"), (Strings{"A320", "A321"}));
    // every similar type, installed or not
    EXPECT_EQ(twk::similarTypes.at("A320"), (Strings{"A319", "A321"}));
}

TEST_F(SimilarTest, ATypeInSeveralGroupsTakesTheLineThatSortsFirst)
{
    liveries = {{"AAA", {"X", "Y", "Z"}}};
    // The groups are deliberately given in the wrong order. The installed list of X comes from X
    // Y, which sorts before X Z, while similarTypes joins both groups in the order given: Z, then
    // Y.
    build({{"X", "Z"}, {"X", "Y"}});
    EXPECT_EQ(twk::gf_similarInstalledTypes("X"), Strings{"Y"});
    EXPECT_EQ(twk::similarTypes.at("X"), (Strings{"Z", "Y"}));
}

TEST_F(SimilarTest, AGroupOfOneGivesNothing)
{
    liveries = {{"AAA", {"B738"}}};
    ReferenceLogCapture log;
    build({{"B738"}});
    EXPECT_TRUE(twk::installedSimilarTypes.empty());
    EXPECT_EQ(log.count("0 similar model definitions\n"), 1);
}

TEST_F(SimilarTest, AirlineSubstitutes)
{
    liveries = {{"KLM", {"B738", "B739"}}, {"TRA", {"B737", "B738"}}, {"EZY", {"A320"}}};
    build({{"B737", "B738", "B739"}, {"A319", "A320", "A321"}});
    // KLM has no B737: its substitutes are the installed similar types it flies.
    EXPECT_EQ(twk::gf_substituteTypes("KLM", "B737"), (Strings{"B738", "B739"}));
    // A livery of the own type: no substitutes, although similar types are installed under it.
    EXPECT_EQ(twk::gf_substituteTypes("KLM", "B738"), Strings{});
    EXPECT_EQ(twk::gf_substituteTypes("TRA", "B739"), (Strings{"B737", "B738"}));
    EXPECT_EQ(twk::gf_substituteTypes("EZY", "A321"), Strings{"A320"});
    EXPECT_EQ(twk::gf_substituteTypes("EZY", "B738"), Strings{}); // nothing similar of EZY installed
    EXPECT_EQ(twk::gf_substituteTypes("XXX", "B737"), Strings{});
    // An airline without liveries gets no entry, neither from the build nor from the query just
    // made.
    EXPECT_FALSE(twk::airlineSubstituteTypes.contains("XXX"));
}

// The catalogue's list of an airline's types, when given, must build the
// same tables as asking for every airline and type.
TEST_F(SimilarTest, TheAirlinesTypeListBuildsTheSameSubstitutes)
{
    liveries = {{"KLM", {"B738", "B739", "E190"}}, {"TRA", {"B737", "B738"}}, {"EZY", {"A320"}}, {"ZZZ", {"C172"}}};
    const std::vector<Strings> groups{{"B737", "B738", "B739"}, {"A319", "A320", "A321"}, {"E175", "E190"}};
    build(groups);
    // A copy, because the second build overwrites the table it is compared with.
    const auto asked = twk::airlineSubstituteTypes;
    ASSERT_FALSE(asked.empty());

    twk::gf_setSimilarLiverySource({
        [this](const std::string& type) {
            return std::any_of(liveries.begin(), liveries.end(),
                               [&](const auto& entry) { return entry.second.contains(type); });
        },
        [](const std::string&, const std::string&) {
            // Reaching this callback means the build still asked about single airline and type
            // pairs although it was given the type lists.
            ADD_FAILURE() << "the type lists answer every question";
            return false;
        },
        [this] {
            Strings airlines;
            for (const auto& entry : liveries)
                airlines.push_back(entry.first);
            return airlines;
        },
        [this](const std::string& airline) {
            const auto found = liveries.find(airline);
            return found == liveries.end() ? Strings{} : Strings(found->second.begin(), found->second.end());
        },
    });
    build(groups);
    EXPECT_EQ(twk::airlineSubstituteTypes, asked);
}

TEST_F(SimilarTest, SubstitutesOfAnAircraftRecord)
{
    liveries = {{"KLM", {"B738"}}};
    build({{"B737", "B738"}});
    // A local struct with no base class: the call depends only on the member names operatorCode
    // and type.
    struct Record {
        std::string operatorCode = "KLM";
        std::string type = "B737";
    } record;
    EXPECT_EQ(twk::gf_substituteTypes(record), Strings{"B738"});
}

TEST_F(SimilarTest, FallbackTypeOfTheCategoryWhenThereAreNoSimilarTypes)
{
    twk::categoryTypes[static_cast<std::size_t>(twk::AircraftCategory::Heavy)] = {"B744"};
    twk::categoryTypes[static_cast<std::size_t>(twk::AircraftCategory::Rotorcraft)] = {"EC35", "H135"};
    twk::categoryTypes[static_cast<std::size_t>(twk::AircraftCategory::Buzjets)] = {"C56X"};
    build({});
    // Filled by hand after the build, so these are the contents the queries meet. List 0 answers
    // for C152, which is in none of the category sets, list 1 for Buzjets and list 2 for
    // Rotorcraft.
    twk::fallbackTypes[0] = {"C172", "P28A"};
    twk::fallbackTypes[2] = {"H135"};
    EXPECT_EQ(twk::gf_similarInstalledTypes("C152"), Strings{"C172"}); // first one, RANDOM off
    // EC35 is itself a Rotorcraft, but the answer comes from fallbackTypes[2], which holds only
    // H135.
    EXPECT_EQ(twk::gf_similarInstalledTypes("EC35"), Strings{"H135"});
    EXPECT_EQ(twk::gf_similarInstalledTypes("C56X"), Strings{}); // Buzjets list empty
    EXPECT_EQ(twk::gf_similarInstalledTypes("B744"), Strings{}); // Heavy: no fallback
    // One shared one-type list, overwritten by the next fallback answer.
    const Strings* light = &twk::gf_similarInstalledTypes("C152");
    // Callers get a reference to the same list each time, so an answer that has to outlive the
    // next query must be copied.
    EXPECT_EQ(&twk::gf_similarInstalledTypes("EC35"), light);
    EXPECT_EQ(*light, Strings{"H135"});
    twk::fallbackTypes[1] = {""};
    EXPECT_EQ(twk::gf_similarInstalledTypes("C56X"), Strings{}) << "an empty pick is no type";
    EXPECT_EQ(*light, Strings{"H135"}) << "and leaves the shared list alone";

    // With two candidates and an even choice, 64 picks would miss one of them with a chance of 1
    // in 2 to the power 63, so the test is practically stable.
    twk::RANDOM.value = true;
    std::set<std::string> picked;
    for (int i = 0; i < 64; ++i)
        picked.insert(twk::gf_similarInstalledTypes("C152").front());
    EXPECT_EQ(picked, (std::set<std::string>{"C172", "P28A"}));
}

TEST_F(SimilarTest, ShufflingOnlyWithRandomOn)
{
    liveries = {{"AAA", {"A", "B", "C", "D", "E", "F", "G"}}};
    build({{"A", "B", "C", "D", "E", "F", "G"}});
    // A copy as well: a reference would follow the shuffling and always compare equal.
    const Strings built = twk::installedSimilarTypes.at("A");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(twk::gf_similarInstalledTypes("A"), built);
    twk::RANDOM.value = true;
    bool changed = false;
    // Six types have 720 orders, so a single shuffle can give back the built one by chance. Twenty
    // tries make that negligible, and the loop stops at the first difference.
    for (int i = 0; i < 20 && !changed; ++i)
        changed = twk::gf_similarInstalledTypes("A") != built;
    EXPECT_TRUE(changed);
}

TEST_F(SimilarTest, ASecondBuildStartsAfresh)
{
    liveries = {{"KLM", {"B738", "B739"}}};
    build({{"B737", "B738", "B739"}});
    EXPECT_EQ(twk::gf_similarInstalledTypes("B737"), (Strings{"B738", "B739"}));
    // B738 loses its livery between the builds; it would still show up in both answers if anything
    // of the first build were kept.
    liveries = {{"KLM", {"B739"}}};
    build({{"B737", "B738", "B739"}});
    EXPECT_EQ(twk::gf_similarInstalledTypes("B737"), Strings{"B739"});
    EXPECT_EQ(twk::gf_substituteTypes("KLM", "B737"), Strings{"B739"});
}

} // namespace
