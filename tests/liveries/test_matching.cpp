/*
 * Runs the livery matching against a small built database and checks which title an aircraft gets,
 * at which step, and what is logged and counted. Live aircraft climb a ladder whose height the
 * matching depth limits: registration, airline and type, substitute type, generic livery, then
 * other airlines' liveries for light aircraft and business jets. Parked aircraft go through their
 * own entry point, which also looks at the stand and leaves the step counters alone. Both work on
 * shared global tables, so the fixture fills these and clears counters and log before a test body
 * starts.
 */
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/random.h"
#include "liveries/matching.h"
#include "liveries_fixture.h"

namespace twk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The liveries are chosen so that a rung can be told from the next one: KLM has passenger and
// cargo liveries for the B738 but no cargo E190, UAE has none, and the single DLH livery is
// special.
class LiveryMatching : public LiveriesTest {
protected:
    void SetUp() override
    {
        LiveriesTest::SetUp();
        std::list<LiveryData> list{
            {"KLM", "B738", "KLM 737 blue", "", 1, false},
            {"KLM", "B738", "KLM 737 orange", "", 1, false},
            {"KLM", "B738", "KLM Cargo 737", "", 1, true},
            {"KLM", "E190", "KLM E190", "", 1, false},
            {"DLH", "B738", "DLH 737 special", "", 1, false},
            {"ZZZ", "B738", "Generic 737", "", 1, false},
            {"ZZZ", "B77W", "Generic 777", "", 1, false},
            {"PVT", "C172", "Private Skyhawk", "", 1, false},
            {"NJE", "C56X", "NetJets Citation", "", 1, false},
        };
        // The database is built from groups of airline and type that must stand together; a group
        // that turns up again later is not stored.
        list.sort();
        dbaseRecords["PH-ABC"] = DbaseRecord{"KLM", "B738", "KLM", false};
        dbaseRecords["D-AXYZ"] = DbaseRecord{"DLH", "B738", "", false}; // no operator named
        build(std::move(list));
        // The registration tables as the registration readers would leave them.
        regcodeTitles["PH-BXA"] = lf_findTitle("KLM 737 orange");
        specialTitles.push_back(lf_findTitle("DLH 737 special"));
        for (auto& counter : matchesAtStep)
            counter = 0;
        // Throws away what the build logged, so that a test can compare the log with exactly its
        // own lines.
        takeLog();
    }

    static AircraftInfo aircraft(const std::string& airline, const std::string& type, const std::string& registration,
                                 bool cargo = false)
    {
        AircraftInfo info;
        info.operatorCode = airline;
        info.type = type;
        info.registration = registration;
        info.callsign = "TWK123";
        // The category is derived from the type as for real traffic. It decides which rungs are
        // open: a C172 may take another airline's livery at depth 3, a B77W may not.
        info.category = gf_aircraftCategory(type);
        info.cargo = cargo;
        return info;
    }
};

// One live aircraft with the depth it is matched at. A step of 0 goes with an empty title and asks
// that no counter moves and nothing is logged.
struct LadderCase {
    const char* name;
    const char* airline;
    const char* type;
    const char* registration;
    bool cargo;
    int depth;
    const char* title; // "" = no match
    int step;          // 0 = nothing counted
};

class LiveryLadder : public LiveryMatching, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(LiveryLadder, LiveAircraftClimbsToTheFirstRungThatGivesATitle)
{
    const LadderCase& c = GetParam();
    MATCHING_DEPTH.value = c.depth;
    AircraftInfo info = aircraft(c.airline, c.type, c.registration, c.cargo);
    gf_matchLivery(info);
    EXPECT_EQ(std::string(info.liveryTitle), c.title);
    // Counters are indexed from 0, so step 1 is counted in element 0. The loop looks at all six,
    // which also catches an aircraft counted twice.
    for (int step = 1; step <= 6; ++step)
        EXPECT_EQ(matchesAtStep[step - 1].load(), step == c.step ? 1 : 0) << "step " << step;
    const std::string log = takeLog();
    if (c.step > 0) {
        EXPECT_THAT(log, HasSubstr(fmt::format("          {} ={}= {}\n", info.summaryText(), c.step, c.title)));
        EXPECT_FALSE(info.reverseThrust);
        // Compares addresses, not text: the title must point into the database, because a view of
        // a temporary copy would dangle after the match.
        EXPECT_EQ(lf_findTitle(info.liveryTitle).data(), info.liveryTitle.data()) << "a view of the stored title";
    } else {
        EXPECT_EQ(log, "");
    }
}

// Pairs of rows show where a rung opens: B38M finds nothing at depth 2 and the B738 livery at
// depth 3, and B77W gets its generic livery at depth 4 but not at 3. Step and depth are different
// numbers: PVT takes the generic livery, step 4, already at depth 2. D-AXYZ names no operator, so
// its DLH record does not help an XXX aircraft.
INSTANTIATE_TEST_SUITE_P(
    Rungs, LiveryLadder,
    ::testing::Values(
        LadderCase{"registration", "KLM", "B738", "PH-BXA", false, 1, "KLM 737 orange", 1},
        LadderCase{"depthOneOnlyRegistrations", "KLM", "B738", "PH-XXX", false, 1, "", 0},
        LadderCase{"airlineAndTypeFirstCandidate", "KLM", "B738", "", false, 2, "KLM 737 blue", 2},
        LadderCase{"registrationsAirline", "XXX", "B738", "PH-ABC", false, 2, "KLM 737 blue", 2},
        LadderCase{"registrationWithoutOperatorNotTried", "XXX", "B738", "D-AXYZ", false, 2, "", 0},
        LadderCase{"cargoTakesCargoFirst", "KLM", "B738", "", true, 2, "KLM Cargo 737", 2},
        LadderCase{"cargoFallsBackOnPax", "KLM", "E190", "", true, 2, "KLM E190", 2},
        LadderCase{"substituteTypeAtDepthThree", "KLM", "B38M", "", false, 3, "KLM 737 blue", 3},
        LadderCase{"noSubstituteAtDepthTwo", "KLM", "B38M", "", false, 2, "", 0},
        LadderCase{"substituteUnderRegistrationsAirline", "DLH", "B38M", "PH-ABC", false, 3, "KLM 737 blue", 3},
        LadderCase{"privateTakesGenericFirst", "PVT", "B738", "", false, 2, "Generic 737", 4},
        LadderCase{"heavyWithoutAirlineLiveryAtDepthThree", "UAE", "B77W", "", false, 3, "", 0},
        LadderCase{"heavyGenericAtDepthFour", "UAE", "B77W", "", false, 4, "Generic 777", 4},
        LadderCase{"lightAnyAirlineOfItsType", "ABC", "C172", "", false, 3, "Private Skyhawk", 5},
        LadderCase{"lightSimilarInstalledType", "ABC", "C152", "", false, 3, "Private Skyhawk", 6},
        LadderCase{"lightFallbackTypeOfItsCategory", "ABC", "P28A", "", false, 3, "Private Skyhawk", 6},
        LadderCase{"businessJetAnyAirlineOfItsType", "ABC", "C56X", "", false, 3, "NetJets Citation", 5},
        LadderCase{"businessJetOnlyItsAirlineAtDepthTwo", "ABC", "C56X", "", false, 2, "", 0},
        LadderCase{"lightCargoNeedsCargoLiveries", "ABC", "C172", "", true, 3, "", 0},
        LadderCase{"noAirlineSkipsTheAirlineRungs", "", "B738", "PH-ABC", false, 4, "Generic 737", 4},
        LadderCase{"onlySpecialCandidatesGiveNothing", "DLH", "B738", "", false, 3, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveryMatching, RandomPickNeverGivesASpecialTitle)
{
    const std::vector<std::string_view> candidates{"S1", "A", "S2", "B"};
    specialTitles = {"S1", "S2"};
    AircraftInfo info;
    lf_pickTitle(info, candidates);
    EXPECT_EQ(info.liveryTitle, "A") << "RANDOM off: the first title that is not special";

    RANDOM.value = true;
    // A fixed seed gives the same 200 picks on each run. That many are needed to see both ordinary
    // titles, while one special title among them would fail the test.
    gf_seedRandom(7);
    std::set<std::string_view> picked;
    for (int i = 0; i < 200; ++i) {
        lf_pickTitle(info, candidates);
        picked.insert(info.liveryTitle);
    }
    EXPECT_EQ(picked, (std::set<std::string_view>{"A", "B"}));

    // The loop left a title in info, so this also proves that a pick without a usable candidate
    // clears the old one.
    lf_pickTitle(info, {"S1", "S2"});
    EXPECT_TRUE(info.liveryTitle.empty());
}

// A title the simulator refused is never handed out again: the ladder ends
// without a title and nothing is counted.
TEST_F(LiveryMatching, ARefusedTitleIsNotGivenAgain)
{
    // KLM 737 orange is installed for the same airline and type, yet the ladder does not move on
    // to it.
    uncreatableTitles.push_back("KLM 737 blue");
    AircraftInfo live = aircraft("KLM", "B738", "");
    gf_matchLivery(live);
    EXPECT_TRUE(live.liveryTitle.empty());
    EXPECT_EQ(matchesAtStep[1].load(), 0);

    Stand stand;
    stand.id = "B12";
    AircraftInfo parked = aircraft("KLM", "B738", "");
    EXPECT_FALSE(gf_matchStaticLivery(parked, stand));
    EXPECT_TRUE(parked.liveryTitle.empty());

    AircraftInfo bringsIt = aircraft("KLM", "B738", "");
    bringsIt.liveryTitle = lf_findTitle("KLM 737 blue");
    EXPECT_FALSE(gf_matchStaticLivery(bringsIt, stand)) << "the refused title it came with is matched afresh";
    EXPECT_TRUE(bringsIt.liveryTitle.empty());
}

TEST_F(LiveryMatching, ReverseThrustFollowsTheTitle)
{
    // Replaces the fixture's database. The FSLTL title turns reverse thrust on; the ladder cases
    // expect it off for the fixture's titles.
    build({{"KLM", "B738", "FSLTL_B738_KLM", "", 1, false}});
    AircraftInfo info = aircraft("KLM", "B738", "");
    gf_matchLivery(info);
    EXPECT_TRUE(info.reverseThrust);
}

TEST_F(LiveryMatching, StaticAircraftFollowTheirStand)
{
    Stand cargoStand;
    cargoStand.id = "C1";
    cargoStand.cargo = true;
    AircraftInfo parked = aircraft("KLM", "B738", "");
    ASSERT_TRUE(gf_matchStaticLivery(parked, cargoStand));
    EXPECT_TRUE(parked.cargo) << "the stand's cargo flag decides";
    EXPECT_EQ(parked.liveryTitle, "KLM Cargo 737");

    // PH-BXA is bound to a passenger livery. The registration is tried first and wins over the
    // cargo stand, so the flag is not changed.
    AircraftInfo byRegistration = aircraft("KLM", "B738", "PH-BXA");
    ASSERT_TRUE(gf_matchStaticLivery(byRegistration, cargoStand));
    EXPECT_FALSE(byRegistration.cargo) << "a registration hit keeps the record's own flag";

    Stand stand;
    stand.id = "B12";
    // Here parked and live traffic differ: a live aircraft with this registration and no airline
    // skips the airline rungs and gets the generic livery.
    AircraftInfo noAirline = aircraft("", "B738", "PH-ABC");
    ASSERT_TRUE(gf_matchStaticLivery(noAirline, stand));
    EXPECT_EQ(noAirline.liveryTitle, "KLM 737 blue") << "the registration's airline is tried without an airline";

    AircraftInfo keeps = aircraft("KLM", "B738", "");
    keeps.liveryTitle = lf_findTitle("KLM 737 orange");
    ASSERT_TRUE(gf_matchStaticLivery(keeps, stand));
    EXPECT_EQ(keeps.liveryTitle, "KLM 737 orange");

    // At depth 1 just the registration counts, and this aircraft has none.
    MATCHING_DEPTH.value = 1;
    AircraftInfo none = aircraft("KLM", "B738", "");
    EXPECT_FALSE(gf_matchStaticLivery(none, stand));

    const std::string log = takeLog();
    // A title the aircraft brought along is logged with "s" in place of a step number.
    EXPECT_THAT(log, HasSubstr(fmt::format("          {} =s= KLM 737 orange\n", keeps.summaryText())));
    EXPECT_THAT(log, HasSubstr(fmt::format("          {} =2= KLM Cargo 737\n", parked.summaryText())));
    EXPECT_THAT(log, HasSubstr(fmt::format("{:8}: {} no livery match ...\n", "B12", none.identText())));
    for (const auto& counter : matchesAtStep)
        EXPECT_EQ(counter.load(), 0) << "static aircraft are not counted";
}

TEST_F(LiveryMatching, LogOffWritesNoDetailLines)
{
    LOG.value = false;
    AircraftInfo info = aircraft("KLM", "B738", "");
    gf_matchLivery(info);
    Stand stand;
    // Depth 3 does not reach the heavy generic livery, so this aircraft fails and would log its
    // "no livery match" line if LOG were on.
    MATCHING_DEPTH.value = 3;
    AircraftInfo none = aircraft("UAE", "B77W", "");
    EXPECT_FALSE(gf_matchStaticLivery(none, stand));
    EXPECT_EQ(takeLog(), "");
    // Counting does not depend on LOG: the live match at step 2 is still counted.
    EXPECT_EQ(matchesAtStep[1].load(), 1);
}

TEST_F(LiveryMatching, SummaryCountsEveryStepAndListsTheRefusals)
{
    matchesAtStep[0] = 3;
    matchesAtStep[5] = 12;
    gf_logMatchingSummary();
    const std::string stars(31, '*');
    const std::string summary = "\n" + stars + " live traffic livery matching summary " + stars
        + "\nMatches at step: \n  1: 3\n  2: 0\n  3: 0\n  4: 0\n  5: 0\n  6: 12\n" + std::string(100, '*') + "\n\n";
    EXPECT_EQ(takeLog(), summary);

    // The doubled entry is printed once and the list comes out sorted, between the step counts and
    // the closing line of stars.
    uncreatableLiveries = {"B738 KLM", "A320 DLH", "B738 KLM"};
    gf_logMatchingSummary();
    EXPECT_THAT(takeLog(), HasSubstr("  6: 12\n\nCould not be created by MSFS:\n  A320 DLH\n  B738 KLM\n*****"));
}

} // namespace
} // namespace twk::testing
