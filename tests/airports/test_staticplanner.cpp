// The static parking planner: the wanted count, the fit search over learned
// occupancy, the stands it leaves free, and the count of parked statics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "airports/parkingfile.h"
#include "airports/staticinjection.h"
#include "foundation/random.h"
#include "static_fixture.h"

namespace twk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using V = std::vector<std::string>;

// The share is rounded to the nearest whole, halves upwards: 3 at 40 % is 1.2 and gives 1, 4 at 40
// % is 1.6 and gives 2, 10 at 25 % is 2.5 and gives 3. The smallest airports differ: one stand at
// 0 % and no stand at 40 % both give 1, while no stand at 50 % gives 0.
TEST_F(StaticParkingTest, WantedCountFollowsStandsAndPercentage)
{
    struct Case {
        int stands;
        std::int32_t percentage;
        int wanted;
    };
    const Case cases[] = {{1, 0, 1}, {3, 40, 1}, {4, 40, 2}, {10, 25, 3}, {0, 40, 1}, {0, 50, 0}, {3, 50, 2},
                          {500, 30, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stands << " stands at " << c.percentage << "%");
        standList.clear();
        addStands(c.stands);
        parking_percentage.value = c.percentage;
        EXPECT_EQ(gf_wantedStaticCount(), c.wanted);
        // The call has a side effect: it also stores the count for the main window.
        EXPECT_EQ(mainWindow.maxParkCount.load(), c.wanted) << "shown as max park";
    }
}

// One learned occupancy of a stand. Days run from 1 for Monday to 7 for Sunday, and hours holds
// half-hour indexes from 0 to 47, so 20 is the half-hour from 10:00.
struct LearnedVisit {
    int stand;
    const char* registration;
    std::int32_t day;
    std::vector<std::size_t> hours;
    bool soft = false;
};

// Cases are filled by position, so members can only be left out from the end. The defaults stand
// for the usual setting: no neighbours, weekday respected, soft options allowed.
struct PlanCase {
    const char* name;
    std::int32_t percentage; // of 10 stands
    std::int32_t maxFit;
    WeekTime now;
    std::vector<LearnedVisit> options;
    // Written as stand name, an at sign and the fit in half-hours, so S2@2 is stand 2 with an
    // aircraft seen two half-hours ago.
    std::vector<std::string> planned; // in creation order
    std::vector<std::pair<int, int>> neighbours = {};
    bool week = false;
    bool parkSoft = true;
};

TEST_F(StaticParkingTest, PlannerFillsStandsFromLearnedOccupancyWideningTheFit)
{
    // The search begins at fit 0 and widens by one until enough are found or MAX_FIT is reached.
    // In the second case 20, 18 and 17 give fits 0, 2 and 3; three are wanted, so half-hour 10 is
    // not reached. On Monday at half-hour 1, Monday's 0 is fit 1 and Sunday's 46 is fit 1 + 48 -
    // 46 = 3. In the last case the real option at fit 15 fills the only place, so the soft one at
    // fit 0 is not needed.
    const PlanCase cases[] = {
        {"the current half-hour fills, the surplus of the last pass is cut", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {20}}, {3, "R3", 3, {20}}, {4, "R4", 3, {20}}},
         {"S1@0", "S2@0", "S3@0"}},
        {"too few at now: one half-hour back, then two, then three", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {18}}, {3, "R3", 3, {17}}, {4, "R4", 3, {10}}},
         {"S1@0", "S2@2", "S3@3"}},
        {"MAX_FIT 2 stops the widening; what was found is planned", 30, 2, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {18}}, {3, "R3", 3, {17}}},
         {"S1@0", "S2@2"}},
        {"MAX_FIT 0 looks at the current half-hour only", 30, 0, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {19}}},
         {"S1@0"}},
        {"a later half-hour of the day is no fit", 30, 47, wednesday10, {{1, "R1", 3, {21, 30}}}, {}},
        {"on Monday at 00:30 the fit goes back into Sunday", 20, 47, WeekTime{1, 1},
         {{1, "R1", 7, {46}}, {2, "R2", 1, {0}}, {3, "R3", 6, {46}}},
         {"S2@1", "S1@3"}},
        {"another weekday is no fit", 10, 47, wednesday10, {{1, "R1", 5, {20}}, {2, "R2", 0, {20}}}, {}},
        {"with WEEK every weekday fits", 10, 47, wednesday10, {{1, "R1", 5, {20}}}, {"S1@0"}, {}, true},
        {"a stand next to a taken one stays free", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {20}}, {3, "R3", 3, {20}}},
         {"S1@0", "S3@0"}, {{1, 2}}},
        {"a registration planned at an earlier fit is not planned again", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R1", 3, {18}}, {3, "R3", 3, {18}}},
         {"S1@0", "S3@2"}},
        {"the same registration found in one pass is planned twice", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R1", 3, {20}}},
         {"S1@0", "S2@0"}},
        {"soft options fill what the real ones leave, not a registration planned already", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {20}, true}, {3, "R1", 3, {19}, true}},
         {"S1@0", "S2@0"}},
        {"without PARK_SOFT and PARK_FAKE no soft option is planned", 30, 47, wednesday10,
         {{1, "R1", 3, {20}}, {2, "R2", 3, {20}, true}},
         {"S1@0"}, {}, false, false},
        {"a soft option waits for the soft search", 10, 47, wednesday10,
         {{1, "R1", 3, {20}, true}, {2, "R2", 3, {5}}},
         {"S2@15"}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The options belong to the stands, so this also removes what the case before had learned.
        standList.clear();
        addStands(10);
        for (const LearnedVisit& o : c.options) {
            // The callsign is made from the registration, so two visits of the same registration
            // share both. Half-hours are added afterwards from the case.
            StandOption& option = addOption(o.stand, o.registration, o.day, {}, "KLM" + std::string(o.registration),
                                            o.soft);
            for (const std::size_t h : o.hours)
                option.hours.set(h);
        }
        for (const auto& [a, b] : c.neighbours)
            makeNeighbours(a, b);
        parking_percentage.value = c.percentage;
        MAX_FIT.value = c.maxFit;
        WEEK.value = c.week;
        PARK_SOFT.value = c.parkSoft;
        // Either switch lets soft options in, so this one stays off to make PARK_SOFT decide
        // alone.
        PARK_FAKE.value = false;
        now(c.now);
        // Set beforehand so that a case with an empty plan shows the calculation releasing the
        // lock itself.
        staticParkingActive = true;

        lf_firstStaticCalculation();

        EXPECT_EQ(plannedInCreationOrder(), c.planned);
        EXPECT_EQ(staticParkingActive.load(), !c.planned.empty())
            << "the controls stay locked while aircraft wait to be created";
    }
}

// Three aircraft are wanted and the third turns up at fit 3, where the search stops. The soft
// search is then not needed, and its fit stays at -1.
TEST_F(StaticParkingTest, FitSearchLogsWhatItFoundAndHowFarItLooked)
{
    addStands(10);
    addOption(1, "R1", 3, {20});
    addOption(2, "R2", 3, {18});
    addOption(3, "R3", 3, {17});
    lf_firstStaticCalculation();
    EXPECT_EQ(realFitReached, 3);
    EXPECT_EQ(softFitReached, -1);
    EXPECT_FALSE(mainWindow.staticSecondPass.load());
    const std::string log = takeLog();
    // Half-hour 20 is shown by its end: (20 + 1) / 2 = 10.5. The fits follow the same rule, so 3
    // becomes 2 hours and the limit of 47 becomes 24.
    EXPECT_THAT(log, HasSubstr(" (utc) It is day 3 (Wednesday), 10.5 hours\n"));
    EXPECT_THAT(log, HasSubstr("3 real positions found, Max fit=24 hours, day 3, hh:20 or 10.5 hrs fit: 2 hour\n"));
    EXPECT_THAT(log, HasSubstr("3 positions (30% vs wanted 30%, with Max fit=24 hours)\n\n"));
    EXPECT_EQ(mainWindow.maxParkCount.load(), 3);
}

// One real aircraft of three wanted sends the real search all the way to MAX_FIT. The soft one
// adds a second at fit 1 and also runs on to 5, as one is still missing. A fit of 5 is logged as
// (5 + 1) / 2 = 3 hours.
TEST_F(StaticParkingTest, SoftSearchMarksTheBandAndBothFitsAreKept)
{
    addStands(10);
    addOption(1, "R1", 3, {20});
    addOption(2, "R2", 3, {19}, "", true);
    WEEK.value = true;
    MAX_FIT.value = 5;
    lf_firstStaticCalculation();
    EXPECT_EQ(plannedInCreationOrder(), (V{"S1@0", "S2@1"}));
    EXPECT_EQ(realFitReached, 5);
    EXPECT_EQ(softFitReached, 5);
    EXPECT_TRUE(mainWindow.staticSecondPass.load()) << "soft positions shown as *S*";
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("1 real position found, Max fit=3 hours, week, hh:20 or 10.5 hrs fit: 3 hour\n"));
    EXPECT_THAT(log, HasSubstr("1 soft position found, Max fit=3 hours, week, hh:20 or 10.5 hrs fit: 3 hour\n"));
}

// The lock is normally held until the planned aircraft are created. With an empty plan there is
// nothing to wait for, so the calculation has to release it, both without options and without
// stands.
TEST_F(StaticParkingTest, NothingFoundUnlocksTheControlsAtOnce)
{
    addStands(3);
    staticParkingActive = true;
    lf_firstStaticCalculation();
    EXPECT_TRUE(plannedStatics.empty());
    EXPECT_FALSE(staticParkingActive.load());
    EXPECT_THAT(takeLog(), HasSubstr("no parking positions found\n"));

    standList.clear();
    staticParkingActive = true;
    lf_firstStaticCalculation();
    EXPECT_FALSE(staticParkingActive.load()) << "an airport without stands plans nothing";
}

// Four stands have a fitting option and three are wanted, yet two are planned: one stand is
// reserved by name, another lies under the user aircraft. The calculation marks both as reserved
// before it searches.
TEST_F(StaticParkingTest, UserStandsAreNeverPlanned)
{
    addStands(10);
    for (int s = 1; s <= 4; ++s)
        addOption(s, "R" + std::to_string(s), 3, {20});
    gf_setReservedStandId("S1");
    userAircraft.latitude = standAt(3).latitude;
    userAircraft.longitude = standAt(3).longitude;
    // The position is compared while the user aircraft is on the ground, so the flag belongs to
    // the setup.
    userOnGround = true;
    lf_firstStaticCalculation();
    EXPECT_EQ(plannedInCreationOrder(), (V{"S2@0", "S4@0"}));
    EXPECT_TRUE(standAt(1).reserved);
    EXPECT_TRUE(standAt(3).reserved) << "the stand under the user aircraft";
}

// Callsigns heard live are matched whole, apart from trailing underscores, and against both halves
// of a coupled pair. KLM11_ excludes KLM11 and KLM21 excludes KLM20:KLM21, but KLM4 must not
// exclude KLM40.
TEST_F(StaticParkingTest, CallsignsSeenLiveInTheWindowAreNotPlanned)
{
    addStands(10);
    addOption(1, "R1", 3, {20}, "KLM11");
    addOption(2, "R2", 3, {20}, "KLM20:KLM21");
    addOption(3, "R3", 3, {20}, "KLM30");
    addOption(4, "R4", 3, {20}, "KLM40");
    {
        // The set is shared with the receiver, so it is filled under its mutex, which is released
        // before the calculation takes the callsigns over.
        std::lock_guard lock(trafficReceiver.seenCallsignsMutex);
        trafficReceiver.seenCallsigns = {"KLM11_", "KLM21", "KLM4"};
    }
    trafficReceiver.collectCallsigns = true;
    lf_firstStaticCalculation();
    EXPECT_EQ(plannedInCreationOrder(), (V{"S3@0", "S4@0"}));
    EXPECT_FALSE(trafficReceiver.collectCallsigns.load()) << "the window is closed";
    EXPECT_TRUE(trafficReceiver.takeSeenCallsigns().empty()) << "and its callsigns taken over";
    // The callsigns are taken over as they were heard, with the underscore still on them.
    EXPECT_EQ(recentLiveCallsigns, (std::set<std::string>{"KLM11_", "KLM21", "KLM4"}));
    EXPECT_TRUE(standAt(1).options[0].setAside);
    EXPECT_TRUE(standAt(2).options[0].setAside);
}

// Setting aside only keeps an option from being planned. If writing skipped it, saving at that
// moment would lose learned data.
TEST_F(StaticParkingTest, SetAsideOptionsStayStoredData)
{
    addStands(1);
    StandOption& option = addOption(1, "PH-BXA", 3, {20}, "KLM11");
    option.setAside = true;
    pugi::xml_document document;
    pugi::xml_node parkpos = document.append_child("parkpos");
    lf_writeOpt(parkpos, option);
    EXPECT_TRUE(parkpos.child("opt")) << "a set-aside option is written to the learned file like any other";
    EXPECT_FALSE(gf_optionInUse(option));
}

// A coupled pair stays only if the stand is also held in the next half-hour, as stand 1 is at 21.
// An aircraft without a departure callsign counts as staying, though stand 3 is not held at 21.
TEST_F(StaticParkingTest, StaysNextDecidesFromTheHalfHourAfterNow)
{
    addStands(10);
    // Coupled pairs whose aircraft stays, leaves, and at 23:30 stays into
    // Thursday's first half-hour on the same stand.
    addOption(1, "R1", 3, {20, 21}, "KLM10:KLM11");
    addOption(2, "R2", 3, {20}, "KLM20:KLM21");
    addOption(3, "R3", 3, {20}, "KLM30");
    parking_percentage.value = 30;
    lf_firstStaticCalculation();
    ASSERT_EQ(plannedStatics.size(), 3u);
    std::map<std::int32_t, bool> staysNext;
    // Keyed by stand number, so the order of the plan does not matter.
    for (const PlannedStatic& p : plannedStatics)
        staysNext[p.standNumber] = p.staysNext;
    EXPECT_EQ(staysNext, (std::map<std::int32_t, bool>{{1, true}, {2, false}, {3, true}}));

    // The half-hour after 47 on day 7 is 0 on day 1, so both the time and the day have to wrap.
    // Another registration may hold it: R9 on stand 1 has the same airline and type and counts as
    // staying, while the DLH A320 on stand 2 does not.
    const WeekTime lastHalfHour{7, 47};
    standList.clear();
    addStands(10);
    addOption(1, "R1", 7, {47}, "KLM10:KLM11");
    addOption(1, "R9", 1, {0}, "KLM90"); // Monday's first half-hour: same airline and type
    addOption(2, "R2", 7, {47}, "KLM20:KLM21");
    addOption(2, "R8", 1, {0}, "DLH80", false, "DLH", "A320");
    now(lastHalfHour);
    parking_percentage.value = 20;
    lf_firstStaticCalculation();
    staysNext.clear();
    for (const PlannedStatic& p : plannedStatics)
        staysNext[p.standNumber] = p.staysNext;
    EXPECT_EQ(staysNext, (std::map<std::int32_t, bool>{{1, true}, {2, false}}));
}

// Three options fit equally well and one belongs to the aircraft already parked. Were it left to
// chance, the plan would often name another one and the renewal would swap aircraft for no reason.
// Twenty seeds make a lucky pass very unlikely.
TEST_F(StaticParkingTest, RandomChoiceKeepsTheAircraftStandingThere)
{
    RANDOM.value = true;
    addStands(10);
    addOption(1, "R1", 3, {20}, "KLM11");
    addOption(1, "R2", 3, {20}, "KLM12");
    addOption(1, "R3", 3, {20}, "KLM13");
    addStatic(1, "KLM12*", "KLM12", "", wednesday10, "R2");
    parking_percentage.value = 10;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        gf_seedRandom(seed);
        // Each seed starts with all three options in use, so the choice is the same every time.
        for (Stand& s : standList)
            for (StandOption& o : s.options)
                o.setAside = false;
        lf_firstStaticCalculation();
        // The size stays at 1 over all rounds because a new calculation replaces the old plan
        // instead of adding to it.
        ASSERT_EQ(plannedStatics.size(), 1u);
        EXPECT_EQ(plannedStatics.back().registration, "R2") << "seed " << seed;
    }
}

TEST_F(StaticParkingTest, StaticNextDoorThatWouldTouchExcludesAnOption)
{
    // Two stands 30 m apart: a parked B77W (half span 32.4 m) leaves room for
    // nothing; a B738 (17.9 m) next to a B738 fits.
    addStands(2, 30.0 / 111195.0);
    makeNeighbours(1, 2);
    // A half span of 32.4 m alone is more than the 30 m between the stands, so no aircraft fits
    // next to it.
    addStatic(1, "KLM1*", "KLM1", "", wednesday10, "R0", "KLM", "B77W");
    addOption(2, "R2", 3, {20}, "KLM2");
    parking_percentage.value = 50;
    lf_firstStaticCalculation();
    EXPECT_TRUE(plannedStatics.empty());

    staticAircraft.clear();
    addStatic(1, "KLM1*", "KLM1", "", wednesday10, "R0", "KLM", "B737");
    // The table is in nautical miles, hence the conversion. Two half spans of 10 m take 20 m of
    // the 30 m, so the option on stand 2 now fits.
    halfSpans["B737"] = 10.0 * metresToNm;
    halfSpans["B738"] = 10.0 * metresToNm;
    lf_firstStaticCalculation();
    EXPECT_EQ(plannedInCreationOrder(), (V{"S2@0"}));
}

// Only a static aircraft in the simulator stands next door: one still to be
// created or already being removed takes no room from its neighbour.
TEST_F(StaticParkingTest, StaticNextDoorCountsOnlyWhileInTheSimulator)
{
    for (const AircraftState state : {AircraftState::createRequested, AircraftState::removing}) {
        SCOPED_TRACE(static_cast<int>(state));
        clearTables();
        addStands(2, 30.0 / 111195.0);
        makeNeighbours(1, 2);
        // The same B77W that shuts stand 2 while it is in the simulator; only its state differs.
        addStatic(1, "KLM1*", "KLM1", "", wednesday10, "R0", "KLM", "B77W").state = state;
        addOption(2, "R2", 3, {20}, "KLM2");
        parking_percentage.value = 50;
        lf_firstStaticCalculation();
        EXPECT_EQ(plannedInCreationOrder(), (V{"S2@0"}));
    }
}

// An aircraft parked live at the airport is not planned as a static too,
// on whichever stand it was learned and under either half of its callsign.
TEST_F(StaticParkingTest, AircraftParkedLiveAreNotPlannedAgain)
{
    addStands(10);
    addOption(1, "R1", 3, {20}, "KLM20");
    addOption(2, "R2", 3, {20}, "KLM30:KLM31");
    addOption(3, "R3", 3, {20}, "KLM40");
    for (const auto& [callsign, standNumber] : {std::pair{"KLM20", 5}, std::pair{"KLM31", 6}})
        addLive(callsign, standNumber, FlightPhase::parked).reportedAtStand = true;
    parking_percentage.value = 100;
    gf_adjustStaticParking();
    EXPECT_EQ(plannedInCreationOrder(), (V{"S3@0"}));
    EXPECT_TRUE(standAt(1).options[0].setAside);
    EXPECT_TRUE(standAt(2).options[0].setAside);
    EXPECT_TRUE(liveAircraft[0].state == AircraftState::inSim && liveAircraft[1].state == AircraftState::inSim)
        << "the live aircraft stay";
}

// The option fits in time both times, so the switch alone decides whether the helipad is filled.
TEST_F(StaticParkingTest, HelipadsWaitForHelicopters)
{
    addStands(10);
    standAt(1).heli = true;
    addOption(1, "R1", 3, {20}, "", false, "KLM", "EC35");
    parking_percentage.value = 10;
    HELICOPTERS.value = false;
    lf_firstStaticCalculation();
    EXPECT_TRUE(plannedStatics.empty());
    HELICOPTERS.value = true;
    lf_firstStaticCalculation();
    EXPECT_EQ(plannedInCreationOrder(), (V{"S1@0"}));
}

// The count runs forward over the end of the week: Sunday 46 to Monday 2 is 2 + 2 = 4, and Monday
// 0 to Wednesday 20 is 2 * 48 + 20 = 116. A start just after now would come out as nearly a week,
// 335 half-hours for {3, 21}; such a start counts as lying ahead and gives 0.
TEST_F(StaticParkingTest, ParkedHalfHoursCountAcrossTheWeek)
{
    struct Case {
        WeekTime since;
        WeekTime now;
        std::int32_t halfHours;
    };
    const Case cases[] = {
        {{3, 18}, {3, 20}, 2},  {{3, 20}, {3, 20}, 0},   {{3, 21}, {3, 20}, 0}, {{1, 0}, {3, 20}, 116},
        {{7, 46}, {1, 2}, 4},   {{1, 0}, {7, 10}, 0},    {{2, 5}, {1, 3}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_parkedHalfHours(c.since, c.now), c.halfHours) << c.since.text() << " until " << c.now.text();
}

// Statics being removed still stand there and are counted; one only requested is not.
TEST_F(StaticParkingTest, CountOfParkedStaticsAndTheirAverageTime)
{
    addStands(4);
    now(WeekTime{1, 2});
    addStatic(1, "KLM1*", "KLM1", "", WeekTime{7, 46});
    addStatic(2, "KLM2*", "KLM2", "", WeekTime{1, 0}).state = AircraftState::removing;
    addStatic(3, "KLM3*", "KLM3", "", WeekTime{1, 2}).state = AircraftState::createRequested;
    EXPECT_EQ(gf_countParkedStatic(false), 2);
    EXPECT_FLOAT_EQ(mainWindow.staticAverageFit.load(), -1.0f) << "without the flag nothing is shown";

    EXPECT_EQ(gf_countParkedStatic(true), 2);
    // The stays are 4 and 2 half-hours. Their sum of 6 over two aircraft is 3 half-hours or 1.5
    // hours, and the added half-hour makes 2.0.
    EXPECT_FLOAT_EQ(mainWindow.staticAverageFit.load(), 6.0f / 4.0f + 0.5f);

    // A value the calculation would not produce here, so an overwrite would be noticed.
    mainWindow.staticAverageFit = 7.0f;
    WEEK.value = true;
    EXPECT_EQ(gf_countParkedStatic(true), 2);
    EXPECT_FLOAT_EQ(mainWindow.staticAverageFit.load(), 7.0f) << "with WEEK the average stays as it was";

    WEEK.value = false;
    // Without aircraft there is nothing to divide by, and the average is set to 0.
    staticAircraft.clear();
    EXPECT_EQ(gf_countParkedStatic(true), 0);
    EXPECT_FLOAT_EQ(mainWindow.staticAverageFit.load(), 0.0f);

    std::int64_t sum = 0;
    // The returned predicate adds to sum each time it accepts an aircraft, so sum has to outlive
    // it. From half-hour 10 to 20 it adds 10.
    const auto counts = gf_countParkedHalfHours(sum, WeekTime{3, 20}, true);
    addStatic(1, "KLM1*", "KLM1", "", WeekTime{3, 10});
    EXPECT_TRUE(counts(staticAircraft.back()));
    EXPECT_EQ(sum, 10);
}

} // namespace
} // namespace twk::testing
