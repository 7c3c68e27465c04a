/*
 * Builds the livery database from short record lists and checks the indexes, the log and the
 * options it leaves behind. A build moves the records into a store by airline and type, and the
 * title indexes, split into pax and cargo, view the strings of that store. The views are therefore
 * good only until the next build, which must replace the indexes and the remembered titles
 * together. Records have to arrive grouped by airline and type. The build also weighs the
 * installed types against the categories, which decides the fallback types and may switch options
 * off.
 */
#include <list>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/status.h"
#include "liveries_fixture.h"

namespace twk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

class LiveryDatabase : public LiveriesTest {};

// Grouped by airline and type, as a build expects. The list holds an airline with cargo only, one
// with both kinds for the same type, a key of four letters and generic liveries under ZZZ.
const std::list<LiveryData> sample{
    {"DLH", "A20N", "Lufthansa A320neo", "", 1, false},
    {"FDX", "B77W", "FedEx 777 one", "", 1, true},
    {"FDX", "B77W", "FedEx 777 two", "N851FD", 1, true},
    {"KLM", "B738", "KLM 737 blue", "", 1, false},
    {"KLM", "B738", "KLM 737 orange", "", 1, false},
    {"KLM", "B738", "KLM Cargo 737", "", 1, true},
    {"KLMX", "E190", "KLM Cityhopper E190", "", 1, false},
    {"ZZZ", "B738", "Generic 737", "", 1, false},
    {"ZZZ", "C56X", "Generic Citation", "", 1, false},
};

// Copies the views into strings, so that they compare by content with plain lists.
std::vector<std::string> texts(const TitleViews& views)
{
    return {views.begin(), views.end()};
}

TEST_F(LiveryDatabase, IndexesByAirlineAndTypeKindAndTypeAlone)
{
    build(sample);
    EXPECT_EQ(mainWindow.liveryCount.load(), 9);
    // KLM and KLMX are separate keys here, beside DLH, FDX and ZZZ.
    EXPECT_EQ(airlineTypeLiveries.size(), 5u);
    ASSERT_EQ(airlineTypeLiveries.at("KLM").at("B738").size(), 3u);
    EXPECT_EQ(airlineTypeLiveries.at("KLM").at("B738")[2].title, "KLM Cargo 737");
    EXPECT_TRUE(airlineTypeLiveries.at("KLM").at("B738")[2].cargo);

    EXPECT_EQ(texts(airlineTypeTitles[paxIndex].at("KLM").at("B738")),
              (std::vector<std::string>{"KLM 737 blue", "KLM 737 orange"}))
        << "the list order is kept";
    EXPECT_EQ(texts(airlineTypeTitles[cargoIndex].at("KLM").at("B738")), std::vector<std::string>{"KLM Cargo 737"});
    EXPECT_FALSE(airlineTypeTitles[paxIndex].contains("FDX")) << "an airline only where it has titles of that kind";
    EXPECT_FALSE(airlineTypeTitles[cargoIndex].contains("DLH"));

    // The titles of a type come from several airlines, and the order between airlines is not
    // relied on.
    EXPECT_THAT(texts(typeTitles[paxIndex].at("B738")),
                UnorderedElementsAre("KLM 737 blue", "KLM 737 orange", "Generic 737"));
    EXPECT_THAT(texts(typeTitles[cargoIndex].at("B738")), ElementsAre("KLM Cargo 737"));
    EXPECT_EQ(typeTitles[cargoIndex].size(), 2u);

    // Every index views the stored strings themselves.
    const std::string& stored = airlineTypeLiveries.at("DLH").at("A20N")[0].title;
    // Equal addresses prove that the index holds a view and not a copy of the title.
    EXPECT_EQ(typeTitles[paxIndex].at("A20N")[0].data(), stored.data());
    EXPECT_EQ(lf_findTitle("Lufthansa A320neo").data(), stored.data());
    EXPECT_TRUE(lf_findTitle("lufthansa a320neo").empty()) << "titles are compared byte for byte";

    EXPECT_TRUE(gf_liveryExists("FDX", "B77W")) << "cargo liveries count too";
    EXPECT_FALSE(gf_liveryExists("FDX", "B738"));
    EXPECT_TRUE(gf_typeHasLivery("B77W"));
    EXPECT_FALSE(gf_typeHasLivery("A320"));
    EXPECT_THAT(gf_liveryAirlines(), UnorderedElementsAre("DLH", "FDX", "KLM", "KLM", "ZZZ"))
        << "a key of four letters gives its first three";

    // The pax types are A20N, B738, C56X and E190, the cargo types B738 and B77W, so B738 counts
    // in both. Large has five pax liveries: one of DLH, two of KLM, one of KLMX and the generic
    // 737. A category without cargo liveries leaves out the cargo part, but one without pax
    // liveries prints a 0.
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("\nProcessing scanned liveries\n"));
    EXPECT_THAT(log, HasSubstr("\n1 registration codes\n")) << "FedEx 777 two names its registration";
    EXPECT_THAT(log, HasSubstr("5 airlines, 4 pax aircraft models and 2 cargo aircraft models\n"));
    EXPECT_THAT(log, HasSubstr("2 models have a generic livery\n  B738,C56X\n"));
    EXPECT_THAT(log, HasSubstr("Category Large: 5 pax liveries and 1 cargo liverie\n  A20N,B738,E190\n"));
    EXPECT_THAT(log, HasSubstr("Category Heavy: 0 pax liveries and 2 cargo liveries\n  B77W\n"));
    EXPECT_THAT(log, HasSubstr("Category Buzjets: 1 pax liverie\n  C56X\n"));
    EXPECT_EQ(fallbackTypes[1], std::vector<std::string>{"C56X"}) << "Buzjets";
    // No record is of type B38M; it gets in through its group with B738, which has liveries.
    EXPECT_TRUE(installedSimilarTypes.contains("B38M")) << "the similar types are weighed against the catalogue";
}

TEST_F(LiveryDatabase, AllPaxAndNoGenericLiveries)
{
    build({{"KLM", "B738", "KLM 737", "", 1, false}});
    EXPECT_TRUE(airlineTypeTitles[cargoIndex].empty());
    EXPECT_TRUE(typeTitles[cargoIndex].empty());
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("1 airlines, 1 pax aircraft models and 0 cargo aircraft models"));
    EXPECT_THAT(log, HasSubstr("No generic liveries"));
}

// Each category without a livery is reported; three of them switch their
// option off (saved, once) and lock its checkbox for the run.
TEST_F(LiveryDatabase, CategoriesWithoutLiveriesSwitchTheirOptionOff)
{
    HIGH_PERF_AIRCRAFT.value = false; // already off from an earlier start
    build({{"KLM", "B738", "KLM 737", "", 1, false}});
    const std::string log = takeLog();
    // Large is not in this list because the B738 belongs to it.
    for (const char* name : {"Light", "Buzjets", "Heavy", "HighPerf", "Rotorcraft"})
        EXPECT_THAT(log, HasSubstr(std::string("Category ") + name + ": No livery found")) << name;
    EXPECT_THAT(log, HasSubstr("HELICOPTERS temporary switched off because you do not have Helicopters installed"));
    EXPECT_THAT(log,
                HasSubstr("LIGHT_AIRCRAFT temporary switched off because you do not have light aircraft installed"));
    EXPECT_THAT(log, Not(HasSubstr("HIGH_PERF_AIRCRAFT temporary"))) << "an option already off is left alone";
    EXPECT_FALSE(HELICOPTERS.value.load());
    EXPECT_FALSE(LIGHT_AIRCRAFT.value.load());

    // The file is read back from disk, since the option in memory would not show that it was
    // saved.
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file(parametersPath.c_str()));
    EXPECT_STREQ(saved.select_node("//parameter[@name='HELICOPTERS']").node().attribute("value").value(), "false");
    // The only installed type is of category Large, which adds nothing to the fallback types.
    for (const auto& types : fallbackTypes)
        EXPECT_TRUE(types.empty());
}

TEST_F(LiveryDatabase, TypeListsHoldTwentyTypesALine)
{
    // The fixture lists these types under no category, and they are counted as Light. Two digits
    // keep the order by text equal to the order by number. Forty types fill exactly two lines, and
    // as the next category must follow directly, an empty third line would fail the test.
    std::list<LiveryData> light;
    for (int i = 0; i < 40; ++i)
        light.push_back({"ZZZ", fmt::format("L{:02}", i), fmt::format("light {}", i), "", 1, false});
    build(light);
    const std::string log = takeLog();
    std::string first = "  L00";
    std::string second = "  L20";
    for (int i = 1; i < 20; ++i) {
        first += fmt::format(",L{:02}", i);
        second += fmt::format(",L{:02}", i + 20);
    }
    EXPECT_THAT(log, HasSubstr("Category Light: 40 pax liveries\n" + first + "\n" + second + "\nCategory Buzjets"));
    EXPECT_EQ(fallbackTypes[0].size(), 40u);
}

// A second build in the same process (a restart) starts from empty: nothing
// of the first one is found or viewed afterwards.
TEST_F(LiveryDatabase, ARebuildReplacesEveryIndexAndForgetsRememberedTitles)
{
    build(sample);
    // Stands for a title remembered for an aircraft in the first run. Its view points into the
    // store that the next build replaces, so keeping the entry would leave it dangling.
    liveryByHexid[12345] = lf_findTitle("KLM 737 blue");
    build({{"BAW", "A320", "BA A320", "", 1, false}});
    EXPECT_FALSE(gf_liveryExists("KLM", "B738"));
    EXPECT_FALSE(gf_typeHasLivery("B738"));
    EXPECT_TRUE(lf_findTitle("KLM 737 blue").empty());
    EXPECT_EQ(airlineTypeTitles[paxIndex].size(), 1u);
    EXPECT_EQ(typeTitles[paxIndex].size(), 1u);
    EXPECT_TRUE(liveryByHexid.empty()) << "the remembered titles viewed the old store";
    EXPECT_EQ(mainWindow.liveryCount.load(), 1);
}

// The list is expected in order; a group that comes again out of order is
// dropped rather than merged.
TEST_F(LiveryDatabase, AGroupOutOfOrderIsDropped)
{
    // The second KLM B738 record is separated from its group by DLH, so it starts a group whose
    // key is already taken.
    build({{"KLM", "B738", "first", "", 1, false},
           {"DLH", "A20N", "between", "", 1, false},
           {"KLM", "B738", "again", "", 1, false}});
    EXPECT_EQ(texts(airlineTypeTitles[paxIndex].at("KLM").at("B738")), std::vector<std::string>{"first"});
}

} // namespace
} // namespace twk::testing
