// Static aircraft from the plan: their creation one per creation slot, their
// callsigns and ids, and the renewal that keeps, replaces or removes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/messageline.h"
#include "static_fixture.h"

namespace twk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using V = std::vector<std::string>;

// Pairs a creation request with the tick at which it went out, so a test can check the timing of
// the slots as well as their content.
struct SentCreate {
    std::int32_t tick;
    CreateRequest request;
};
// Kept at namespace scope because lf_recordCreate is a plain function without a fixture to write
// to. It outlives a single test, so SetUp and TearDown both empty it.
std::vector<SentCreate> sentCreates;

// Stands in for the sending call in trafficTickCalls. It stores the request together with the tick
// count read at that moment and sends nothing on, so no simulator answers.
void lf_recordCreate(const CreateRequest& request)
{
    sentCreates.push_back({tickCount.load(), request});
}

class StaticInjectionTest : public StaticParkingTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the hooks and the zeroed tick count below have the
        // last word over anything it puts in place.
        StaticParkingTest::SetUp();
        sentCreates.clear();
        // Two of the hooks matter here: requests go to the recorder, and the injection step is the
        // real gf_injectNextStatic. The others do nothing or hand back a default user aircraft, so
        // the static creation runs alone.
        trafficTickCalls = {[](std::uint32_t) {}, &lf_recordCreate, &gf_injectNextStatic, [] {}, [] {},
                            [] { return UserAircraftData{}; }};
        // Slot times are compared as absolute ticks (50, 100 and so on), so every test has to
        // start counting from zero.
        tickCount = 0;
    }
    void TearDown() override
    {
        sentCreates.clear();
        tickCount = 0;
        StaticParkingTest::TearDown();
    }

    // Builds a plan entry by position. The initialiser follows the member order of PlannedStatic,
    // which differs from the parameter order here; several members are strings, so swapping two of
    // them would still compile.
    static PlannedStatic planned(int standNumber, const std::string& csBefore, const std::string& csAfter = "",
                                 bool staysNext = true, std::int32_t fitOffset = 0, const std::string& airline = "KLM",
                                 const std::string& type = "B738")
    {
        return {fitOffset, airline, type, standNumber, csBefore, csAfter, "", staysNext};
    }

    // Lists callsigns in the order of staticAircraft. New statics are appended there, so the
    // result also shows the order of creation.
    static std::vector<std::string> staticCallsigns()
    {
        std::vector<std::string> callsigns;
        for (const AIAircraft& a : staticAircraft)
            callsigns.push_back(a.callsign);
        return callsigns;
    }

    static std::string messageLine() { return gf_messageLineState().messageText; }
};

// Runs the whole path from learned options through the plan and the tick to the request. With ten
// stands at 50 % five aircraft are wanted, and the five options lie 0 to 4 half-hours back from
// half-hour 20, so stand order and creation order coincide.
TEST_F(StaticInjectionTest, PlannedStaticsAreCreatedOnePerSlotSmallestFitFirst)
{
    addStands(10);
    // Stand headings are in radians: this is a quarter turn, expected as 90 degrees in the
    // request. The other stands keep no heading and are expected at 360.
    standAt(3).heading = 1.5707963267948966;
    addOption(1, "PH-AA1", 3, {20});
    // Held at 19 but not at 21, so the aircraft leaves after the current half-hour and shows its
    // departure callsign KLM21.
    addOption(2, "PH-AA2", 3, {19}, "KLM20:KLM21");
    // Half-hour 18 gives a fit of 2. Half-hour 21 is too late to count as a fit, but it tells that
    // the aircraft stays on, so it keeps KLM30.
    addOption(3, "PH-AA3", 3, {18, 21}, "KLM30:KLM31");
    // Trailing underscores must vanish from the created callsign. The option after this one ends
    // in an asterisk, which must not be doubled.
    addOption(4, "PH-AA4", 3, {17}, "KLM40__");
    addOption(5, "D-AAA5", 3, {16}, "DLH50*", false, "DLH", "A320");
    parking_percentage.value = 50;
    lf_firstStaticCalculation();
    ASSERT_EQ(plannedInCreationOrder(), (V{"S1@0", "S2@1", "S3@2", "S4@3", "S5@4"}));

    // These 251 calls are just enough to reach tick 250, where the fifth slot falls.
    for (int t = 0; t <= 250; ++t)
        gf_trafficTick();

    // Has to be an ASSERT: the loop below indexes the callsign and title lists by the number of
    // requests sent.
    ASSERT_EQ(sentCreates.size(), 5u);
    const std::vector<std::string> callsigns{"KLM1*", "KLM21*", "KLM30*", "KLM40*", "DLH50*"};
    const std::vector<std::string> titles{"KLM 737", "KLM 737", "KLM 737", "KLM 737", "Lufthansa A320"};
    for (std::size_t i = 0; i < sentCreates.size(); ++i) {
        SCOPED_TRACE(i);
        const CreateRequest& r = sentCreates[i].request;
        // The first request falls at tick 50, not at 0, and the fifth at 250. With 50 ticks to
        // half a second, a tick is 10 ms.
        EXPECT_EQ(sentCreates[i].tick, 50 * static_cast<std::int32_t>(i + 1)) << "one per 0.5-s slot";
        EXPECT_EQ(r.callsign, callsigns[i]);
        EXPECT_EQ(r.callsign.back(), '*');
        EXPECT_EQ(r.liveryTitle, titles[i]);
        EXPECT_EQ(r.id, i + 1) << "the serial";
        // Request i belongs to stand i + 1 only because the fits in this test rise with the stand
        // number.
        const Stand& stand = standAt(static_cast<int>(i) + 1);
        EXPECT_DOUBLE_EQ(r.position.Latitude, stand.latitude);
        EXPECT_DOUBLE_EQ(r.position.Longitude, stand.longitude);
        EXPECT_EQ(r.position.OnGround, 1u);
        EXPECT_DOUBLE_EQ(r.position.Altitude, 0.0);
        EXPECT_DOUBLE_EQ(r.position.Heading, i == 2 ? 90.0 : 360.0) << "360 for a stand without a heading";
    }
    ASSERT_EQ(staticAircraft.size(), 5u);
    const AIAircraft& third = staticAircraft[2];
    // The recorder gives no answer, so the aircraft stays at createRequested and does not reach
    // inSim.
    EXPECT_EQ(third.state, AircraftState::createRequested);
    // The fit is 2, so half-hour 20 minus 2 gives 18 on the same day.
    EXPECT_EQ(third.parkedSince, (WeekTime{3, 18})) << "now minus its fit";
    EXPECT_EQ(third.standNumber, 3);
    EXPECT_EQ(third.registration, "PH-AA3");
    EXPECT_EQ(third.callsignPre, "KLM30");
    EXPECT_EQ(third.callsignPost, "KLM31");
    // The serial of the request is stored as the aircraft's id as well, which ties the two
    // together.
    EXPECT_EQ(third.hexid, 3u);
    EXPECT_TRUE(plannedStatics.empty());
}

// The departure callsign is used when the aircraft does not stay, the arrival callsign otherwise.
// Trailing underscores and an asterisk are stripped before one asterisk is added. Where the chosen
// half is empty, as with KLM12 leaving without a second callsign, a bare asterisk is left.
TEST_F(StaticInjectionTest, CallsignOfAPlannedStatic)
{
    struct Case {
        const char* csBefore;
        const char* csAfter;
        bool staysNext;
        const char* callsign;
    };
    const Case cases[] = {
        {"KLM12", "KLM13", false, "KLM13*"}, {"KLM12", "KLM13", true, "KLM12*"}, {"KLM12__", "", true, "KLM12*"},
        {"KLM12*", "", true, "KLM12*"},      {"KLM12", "", false, "*"},          {"___", "", true, "*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_writeStaticCallsign(planned(1, c.csBefore, c.csAfter, c.staysNext)), c.callsign)
            << c.csBefore << ":" << c.csAfter;
}

// A plan without a callsign gets airline plus serial, so the wrap shows in the names too. From
// 9998 the next serial is 9999; then counting restarts at 1, steps over 1 and 2, which parked
// aircraft hold, and gives 3 and 4.
TEST_F(StaticInjectionTest, SerialWrapsPastIdsStillInUse)
{
    addStands(3);
    addStatic(1, "KLM1*", "", "", wednesday10).hexid = 1;
    addStatic(2, "KLM2*", "", "", wednesday10).hexid = 2;
    staticSerial = 9998;
    for (int i = 0; i < 3; ++i) {
        // The list is replaced by one entry each time. Using stand 3 three times over works
        // because a static already on a stand does not stop the injection; live aircraft do.
        plannedStatics.assign(1, planned(3, ""));
        gf_injectNextStatic();
    }
    EXPECT_EQ(staticCallsigns(), (V{"KLM1*", "KLM2*", "KLM9999*", "KLM3*", "KLM4*"}));
    std::vector<std::uint32_t> ids;
    // No tick runs in this test, so the requests are still waiting in the queue and their ids can
    // be read there.
    for (const CreateRequest& r : staticCreateQueue)
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{9999, 3, 4}))
        << "never 0, which the simulator link takes for no id, nor an id still held";

    // With no aircraft holding an id, the step after 9999 is 1 at once, without skipping.
    staticAircraft.clear();
    staticSerial = 9999;
    EXPECT_EQ(lf_nextStaticSerial(), 1u);
}

// Parked and arriving live aircraft block their own stand and its neighbours; a taxiing one blocks
// nothing. Stand 4 has no neighbour here, so only its own taxiing aircraft could count, and KLM40
// is created.
TEST_F(StaticInjectionTest, LiveAircraftAtOrNextToTheStandKeepItFree)
{
    addStands(4);
    makeNeighbours(2, 3);
    addLive("KLM99", 2, FlightPhase::parked);
    addLive("KLM98", 3, FlightPhase::arriving);
    addLive("KLM97", 4, FlightPhase::taxi);
    for (const int stand : {2, 3, 4}) {
        plannedStatics.assign(1, planned(stand, "KLM" + std::to_string(stand) + "0"));
        gf_injectNextStatic();
        EXPECT_TRUE(plannedStatics.empty()) << "the entry is used up";
    }
    EXPECT_EQ(staticCallsigns(), (V{"KLM40*"})) << "a taxiing aircraft holds no stand";
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("S2      : no static parking for KLM20, live aircraft KLM99 standing here\n"));
    // Stand 3 has KLM98 arriving on it, yet the message names KLM99 next door, because KLM99 comes
    // first in the list of live aircraft.
    EXPECT_THAT(log, HasSubstr("S3      : no static parking for KLM30, live aircraft KLM99 is adjacent at S2, possibly "
                               "colliding\n"))
        << "the first live aircraft in the way decides";

    // The same pair the other way round: the wanted stand is empty, and an aircraft still arriving
    // at the neighbour is enough to block it.
    staticAircraft.clear();
    liveAircraft.clear();
    addLive("KLM96", 3, FlightPhase::arriving);
    plannedStatics.assign(1, planned(2, "KLM21"));
    gf_injectNextStatic();
    EXPECT_TRUE(staticAircraft.empty());
    EXPECT_THAT(takeLog(),
                HasSubstr("S2      : no static parking for KLM21, live aircraft KLM96 is adjacent at S3, possibly "
                          "colliding\n"));

    // KLM96 still blocks stand 2; with LOG off the refusal is just not written.
    LOG.value = false;
    plannedStatics.assign(1, planned(2, "KLM22"));
    gf_injectNextStatic();
    EXPECT_THAT(takeLog(), Not(HasSubstr("no static parking")));
}

// Three ways for an entry to come to nothing: an unknown stand number, an aircraft without a
// livery, and an airport without stands. The first is reported in the log, and the last leaves the
// entry waiting.
TEST_F(StaticInjectionTest, WithoutStandOrLiveryNothingIsCreated)
{
    addStands(2);
    plannedStatics.assign(1, planned(77, "KLM77"));
    gf_injectNextStatic();
    EXPECT_THAT(takeLog(), HasSubstr("===> stand with id 77 not found\n"));

    // The livery is looked up after the aircraft has joined staticAircraft, so a miss has to take
    // it out again and must leave no request in the queue.
    plannedStatics.assign(1, planned(1, "XYZ1", "", true, 0, "XYZ", "B744"));
    gf_injectNextStatic();
    EXPECT_TRUE(staticAircraft.empty()) << "no livery: taken out again";
    EXPECT_TRUE(staticCreateQueue.empty());
    EXPECT_TRUE(plannedStatics.empty()) << "the entry is used up";

    // The step returns before touching the plan when there are no stands, so the entry is not
    // lost.
    standList.clear();
    plannedStatics.assign(1, planned(1, "KLM1"));
    gf_injectNextStatic();
    EXPECT_EQ(plannedStatics.size(), 1u) << "without stands nothing happens";
}

// --- the renewal ------------------------------------------------------------

TEST_F(StaticInjectionTest, SamePlannedAircraftStaysAndNothingNewIsCreated)
{
    addStands(10);
    addOption(1, "PH-AA1", 3, {18, 19, 20, 21}, "KLM12");
    addStatic(1, "KLM12*", "KLM12", "", WeekTime{3, 18}, "PH-AA1");
    parking_percentage.value = 10;
    gf_adjustStaticParking();
    EXPECT_TRUE(staticRemovals.empty());
    EXPECT_TRUE(plannedStatics.empty());
    ASSERT_EQ(parkedStatics.size(), 1u);
    EXPECT_EQ(parkedStatics[0].callsign, "KLM12*");
    EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim);
    EXPECT_THAT(takeLog(), HasSubstr("Parking adjustments: 0 to be removed, 0 to be added\n\n"));
    EXPECT_TRUE(staticParkingActive.load()) << "locked until the controller finds the plan empty";
}

// The plan has fit 0, so its time is half-hour 20. Against a stay since 18 it is later and wins;
// against 20 it is equal and loses, as it does against 22. Only a strictly later plan replaces.
TEST_F(StaticInjectionTest, LaterPlannedAircraftReplacesTheParkedOneAnEarlierOneIsDropped)
{
    struct Case {
        WeekTime parkedSince;
        bool replaced;
    };
    for (const Case& c : {Case{{3, 18}, true}, Case{{3, 20}, false}, Case{{3, 22}, false}}) {
        SCOPED_TRACE(c.parkedSince.text());
        // Options and aircraft would pile up over the cases otherwise, and index 0 would point at
        // the aircraft of the first case.
        clearTables();
        addStands(10);
        addOption(1, "PH-BB1", 3, {20}, "KLM22");
        // Holds half-hour 20 for the parked KLM B77W too, so the parked aircraft still has a place
        // on the stand at the current time.
        addOption(1, "PH-AA1", 3, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, "KLM12", false, "KLM", "B77W");
        addStatic(1, "KLM12*", "KLM12", "", c.parkedSince, "PH-AA1", "KLM", "B77W");
        parking_percentage.value = 10;
        gf_adjustStaticParking();
        if (c.replaced) {
            EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);
            ASSERT_EQ(plannedStatics.size(), 1u);
            EXPECT_EQ(plannedStatics[0].csBefore, "KLM22");
            EXPECT_THAT(takeLog(), HasSubstr("Parking adjustments: 1 to be removed, 1 to be added\n"));
        } else {
            EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim);
            EXPECT_TRUE(plannedStatics.empty());
            EXPECT_EQ(parkedStatics.size(), 1u);
        }
    }
}

// Comparing day and half-hour directly would get the first two cases wrong. Counted from Monday
// 00:00, Monday {1, 2} is 2 and Sunday {7, 40} is 328, yet the Monday plan must count as the later
// one. The planned entry has fit 0, so its time equals now.
TEST_F(StaticInjectionTest, LaterInTheWeekWrapsFromSundayToMonday)
{
    addStands(2);
    struct Case {
        WeekTime now;
        WeekTime parkedSince;
        bool replaced;
    };
    const Case cases[] = {
        {{1, 2}, {7, 40}, true},   // a Monday plan is later than a Sunday stay
        {{7, 10}, {1, 5}, false},  // a Sunday plan is earlier than a Monday stay
        {{3, 1}, {2, 47}, true},
        {{3, 1}, {3, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.text() + " vs " + c.parkedSince.text());
        // Emptied before addStatic, because the reference taken below refers to an element of
        // staticAircraft and would not survive the clearing.
        staticAircraft.clear();
        parkedStatics.clear();
        staticRemovals.clear();
        const AIAircraft& parked = addStatic(1, "KLM12*", "KLM12", "", c.parkedSince);
        plannedStatics.assign(1, planned(1, "KLM33"));
        lf_evaluateParkedStatic(c.now, parked);
        EXPECT_EQ(staticRemovals.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(plannedStatics.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(parkedStatics.size(), c.replaced ? 0u : 1u);
    }
}

// KLM12 has been seen live, so its option is set aside and the planner takes KLM22 for the stand.
// The parked KLM12 goes because it flies today, and it must not land in both lists.
TEST_F(StaticInjectionTest, AircraftFlyingTodayIsRemovedAndNeverAlsoKept)
{
    addStands(10);
    addOption(1, "PH-AA1", 3, {20}, "KLM12");
    addOption(1, "PH-BB1", 3, {19, 20}, "KLM22");
    addStatic(1, "KLM12*", "KLM12", "", wednesday10, "PH-AA1");
    parking_percentage.value = 10;
    {
        // The receiver's set is guarded by this mutex. The inner block releases it before the
        // renewal, which takes the seen callsigns over.
        std::lock_guard lock(trafficReceiver.seenCallsignsMutex);
        trafficReceiver.seenCallsigns = {"KLM12"};
    }
    gf_adjustStaticParking();
    ASSERT_EQ(staticRemovals.size(), 1u);
    EXPECT_TRUE(parkedStatics.empty()) << "a removed aircraft is not kept as well";
    ASSERT_EQ(plannedStatics.size(), 1u) << "and the aircraft planned for its stand stays planned to replace it";
    EXPECT_EQ(plannedStatics[0].csBefore, "KLM22");
    EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);

    // Its stand neighbour's planned aircraft is not weighed either.
    clearTables();
    addStands(3);
    makeNeighbours(1, 2);
    const AIAircraft& flying = addStatic(1, "KLM12*", "KLM12", "KLM13", wednesday10);
    // Written directly, as lf_evaluateParkedStatic is called here without the calculation that
    // normally fills this set. The match is on the departure callsign alone.
    recentLiveCallsigns = {"KLM13"};
    // Fit 3 puts this plan at {3, 17}, earlier than the stay since {3, 20}: the kind that is
    // dropped when neighbours are weighed. It has to survive, since the check for live callsigns
    // ends the evaluation first.
    plannedStatics.assign(1, planned(2, "KLM22", "", true, 3));
    lf_evaluateParkedStatic(wednesday10, flying);
    EXPECT_EQ(staticRemovals.size(), 1u);
    EXPECT_TRUE(parkedStatics.empty());
    EXPECT_EQ(plannedStatics.size(), 1u);
}

// When both do not fit, the later one wins. Parked since 18, the aircraft is removed for a plan at
// 20 (fit 0) and kept against one at 16 (fit 4). A type small enough for the gap leaves both in
// place.
TEST_F(StaticInjectionTest, PlannedNeighbourThatWouldTouchIsWeighedByTime)
{
    // Stands 30 m apart: a B77W next to a parked B738 would touch it.
    addStands(3, 30.0 / 111195.0);
    makeNeighbours(1, 2);
    struct Case {
        std::int32_t fitOffset;
        const char* type;
        const char* outcome;
    };
    const Case cases[] = {{0, "B77W", "removed"}, {4, "B77W", "kept, plan dropped"}, {0, "C172", "still fits"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        staticAircraft.clear();
        parkedStatics.clear();
        staticRemovals.clear();
        // Each pass adds the option afresh, so the one of the pass before has to go.
        standAt(1).options.clear();
        addOption(1, "PH-AA1", 3, {17, 18, 19, 20}, "KLM12");
        const AIAircraft& parked = addStatic(1, "KLM12*", "KLM12", "", WeekTime{3, 18});
        plannedStatics.assign(1, planned(2, "KLM22", "", true, c.fitOffset, "KLM", c.type));
        lf_evaluateParkedStatic(wednesday10, parked);
        // A removal is asked for first, then a dropped plan. The question mark appears only if the
        // parked aircraft was neither removed nor kept, which matches no expected outcome.
        const std::string outcome = !staticRemovals.empty()        ? "removed"
                                    : plannedStatics.empty()       ? "kept, plan dropped"
                                    : parkedStatics.size() == 1u ? "still fits"
                                                                   : "?";
        EXPECT_EQ(outcome, c.outcome);
    }
}

// The reach is the larger of the two fits. Past midnight it runs into the day before: on Monday at
// half-hour 1 a fit of 3 goes back to Sunday's 46, so 46 fits and 44 does not. A fit of 1 ends at
// Monday's 0 and does not touch Sunday.
TEST_F(StaticInjectionTest, StillFitsItsStandWithinTheReachedFit)
{
    addStands(2);
    // An option of the stand: its weekday and half-hours, of the parked
    // aircraft's KLM B738 unless another type is named.
    struct Held {
        std::int32_t day;
        std::vector<std::size_t> hours;
        const char* type = "B738";
    };
    struct Case {
        const char* name;
        WeekTime now;
        std::int32_t realFit;
        std::int32_t softFit;
        std::vector<Held> options;
        bool fits;
    };
    const Case cases[] = {
        {"its half-hour now", wednesday10, 0, -1, {{3, {20}}}, true},
        {"two back with fit 1", wednesday10, 1, -1, {{3, {18}}}, false},
        {"two back with fit 2", wednesday10, 2, -1, {{3, {18}}}, true},
        {"the soft fit reaches further", wednesday10, 0, 3, {{3, {17}}}, true},
        {"later today is no fit", wednesday10, 5, -1, {{3, {21}}}, false},
        {"another weekday", wednesday10, 5, -1, {{4, {20}}}, false},
        {"past midnight into Sunday", WeekTime{1, 1}, 3, -1, {{1, {5}}, {7, {46}}}, true},
        {"past midnight, too far into Sunday", WeekTime{1, 1}, 3, -1, {{1, {5}}, {7, {44}}}, false},
        {"not past midnight", WeekTime{1, 1}, 1, -1, {{1, {5}}, {7, {47}}}, false},
        // Sunday is looked at only for an aircraft with an option here today.
        {"past midnight without an option today", WeekTime{1, 1}, 3, -1, {{7, {46}}}, false},
        {"past midnight, only another type today", WeekTime{1, 1}, 3, -1, {{1, {1}, "B77W"}, {7, {46}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standAt(1).options.clear();
        for (const Held& held : c.options) {
            StandOption& option = addOption(1, "PH-AA1", held.day, {}, "KLM12");
            option.type = held.type;
            for (const std::size_t h : held.hours)
                option.hours.set(h);
        }
        // Normally left behind by the planner's search, these are set by hand here. A soft fit of
        // -1 means that no soft search took place.
        realFitReached = c.realFit;
        softFitReached = c.softFit;
        staticAircraft.clear();
        const AIAircraft& parked = addStatic(1, "KLM12*", "KLM12", "", c.now);
        EXPECT_EQ(lf_stillFitsStand(c.now, 1, parked), c.fits);
        for (StandOption& option : standAt(1).options)
            option.setAside = true;
        EXPECT_FALSE(lf_stillFitsStand(c.now, 1, parked)) << "a set-aside option is not in use";
    }
    staticAircraft.clear();
    // Stand 9 does not exist among the two stands, and the answer is a plain no.
    EXPECT_FALSE(lf_stillFitsStand(wednesday10, 9, addStatic(1, "KLM12*", "KLM12", "", wednesday10)));
}

// The option ends at half-hour 20, so the aircraft is about to leave. A static cannot just change
// its callsign here: the parked one is removed and the same aircraft is planned again as KLM13.
TEST_F(StaticInjectionTest, StayEndingNowIsCreatedAgainUnderItsDepartureCallsign)
{
    addStands(10);
    addOption(1, "PH-AA1", 3, {18, 19, 20}, "KLM12:KLM13");
    addStatic(1, "KLM12*", "KLM12", "KLM13", WeekTime{3, 18}, "PH-AA1");
    parking_percentage.value = 10;
    gf_adjustStaticParking();
    EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);
    EXPECT_TRUE(parkedStatics.empty());
    ASSERT_EQ(plannedStatics.size(), 1u);
    EXPECT_FALSE(plannedStatics[0].staysNext);
    EXPECT_THAT(takeLog(), HasSubstr("Parking adjustments: 1 to be removed, 1 to be added\n"));

    gf_injectNextStatic();
    // The old aircraft is still listed while it is being removed, so the new one is at index 1.
    ASSERT_EQ(staticAircraft.size(), 2u);
    EXPECT_EQ(staticAircraft[1].callsign, "KLM13*");
    // The fit is 0, so now minus fit would give {3, 20}; the start of the removed aircraft's stay
    // is carried over instead.
    EXPECT_EQ(staticAircraft[1].parkedSince, (WeekTime{3, 18})) << "it has stood there since it arrived";
    EXPECT_EQ(staticAircraft[1].standNumber, 1);

    // One that stays into the next half-hour keeps its arrival callsign.
    clearTables();
    addStands(10);
    // Half-hour 21 is the only change from the option above, and it alone turns the outcome.
    addOption(1, "PH-AA1", 3, {18, 19, 20, 21}, "KLM12:KLM13");
    addStatic(1, "KLM12*", "KLM12", "KLM13", WeekTime{3, 18}, "PH-AA1");
    gf_adjustStaticParking();
    EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim);
    EXPECT_TRUE(plannedStatics.empty());
}

// Comparing the learned KLM12_ with the shown KLM12* directly would find two different aircraft.
// Plan and parked static have to be compared by the callsign that creation would write.
TEST_F(StaticInjectionTest, ParkedStaticIsKnownByTheCallsignItWasCreatedUnder)
{
    // A live callsign with two trailing "_" is learned with one; the static
    // made from it shows none.
    addStands(10);
    addOption(1, "PH-AA1", 3, {18, 19, 20, 21}, "KLM12_");
    addStatic(1, "KLM12*", "KLM12_", "", WeekTime{3, 18}, "PH-AA1");
    parking_percentage.value = 10;
    gf_adjustStaticParking();
    EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim) << "the same aircraft is not replaced by itself";
    EXPECT_TRUE(plannedStatics.empty());

    clearTables();
    addStands(10);
    addOption(1, "PH-AA1", 3, {18, 19, 20}, "KLM12_:KLM13");
    addStatic(1, "KLM12*", "KLM12_", "KLM13", WeekTime{3, 18}, "PH-AA1");
    gf_adjustStaticParking();
    EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);
    ASSERT_EQ(plannedStatics.size(), 1u) << "its stay ends: planned again under its departure callsign";
    EXPECT_EQ(lf_writeStaticCallsign(plannedStatics[0]), "KLM13*");
}

// Setting aside lasts only until the next renewal, which takes the options back into use and
// numbers them from 1 in their order on the stand. Nothing seen live here sets them aside again.
TEST_F(StaticInjectionTest, OptionsSetAsideComeBackAtTheRenewal)
{
    addStands(10);
    addOption(1, "PH-AA1", 3, {20}, "KLM12");
    StandOption& second = addOption(1, "PH-AA2", 3, {20}, "KLM13");
    second.setAside = true;
    second.id = 0;
    parking_percentage.value = 10;
    gf_adjustStaticParking();
    EXPECT_EQ(standAt(1).options[0].id, 1);
    EXPECT_EQ(standAt(1).options[1].id, 2);
    EXPECT_FALSE(standAt(1).options[1].setAside);
}

// Two statics and one live aircraft stand against two wanted, so one is surplus. Both plans match
// the parked statics and vanish, which leaves the statics to cut: KLM21 has stood for 10
// half-hours, KLM11 for 0.
TEST_F(StaticInjectionTest, SurplusGoesLargestFitFirstThenOldestStaticsThenLiveStayers)
{
    addStands(10);
    parking_percentage.value = 20; // wanted 2
    addOption(1, "PH-AA1", 3, {20}, "KLM11");
    addOption(2, "PH-AA2", 3, {10, 20}, "KLM21");
    addStatic(1, "KLM11*", "KLM11", "", WeekTime{3, 20}, "PH-AA1");
    addStatic(2, "KLM21*", "KLM21", "", WeekTime{3, 10}, "PH-AA2");
    LiveAircraft& live = addLive("KLM77", 5, FlightPhase::parked);
    live.reportedAtStand = 1;
    gf_adjustStaticParking();
    EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim);
    EXPECT_EQ(staticAircraft[1].state, AircraftState::removing) << "the longest parked static goes";
    EXPECT_EQ(liveAircraft[0].state, AircraftState::inSim);
    EXPECT_TRUE(plannedStatics.empty());

    // With nothing static left to cut, the live stayers go, longest parked
    // first, unless INITIAL_LOAD_ONLY.
    for (const bool initialLoadOnly : {true, false}) {
        SCOPED_TRACE(initialLoadOnly);
        clearTables();
        addStands(10);
        // At 0 % of ten stands even a single live aircraft is one too many.
        parking_percentage.value = 0;
        INITIAL_LOAD_ONLY.value = initialLoadOnly;
        addLive("KLM77", 5, FlightPhase::parked).reportedAtStand = 1;
        gf_adjustStaticParking();
        EXPECT_EQ(liveAircraft[0].state, initialLoadOnly ? AircraftState::inSim : AircraftState::removing);
    }
}

TEST_F(StaticInjectionTest, MoreLiveParkedThanWantedAreRemovedLongestParkedFirst)
{
    // A fixed clock makes the standing times exact, because the test and the renewal read the same
    // moment.
    gf_setClockSource([] { return std::int64_t{1719223200}; });
    addStands(10);
    parking_percentage.value = 10; // wanted 1
    for (int i = 0; i < 3; ++i) {
        LiveAircraft& live = addLive("KLM7" + std::to_string(i), 5 + i, FlightPhase::parked);
        // The clock counts in units of 100 ns, so a second is 10,000,000 of them. The first
        // aircraft has the shortest stay and is the one that remains.
        live.stoppedSince = gf_pcClock100ns() - std::int64_t{60} * (10 + i) * 10000000; // 10, 11, 12 minutes
    }
    gf_adjustStaticParking();
    EXPECT_EQ(liveAircraft[0].state, AircraftState::inSim);
    EXPECT_EQ(liveAircraft[1].state, AircraftState::removing);
    EXPECT_EQ(liveAircraft[2].state, AircraftState::removing);
    EXPECT_THAT(takeLog(), HasSubstr("Parking adjustments: 2 more live ac than wanted\n"));
    EXPECT_EQ(liveStayers.size(), 1u);
}

// --- counterparts -------------------------------------------------------------

TEST_F(StaticInjectionTest, LiveCounterpartOnTheGroundRemovesItsStatic)
{
    addStands(4);
    // Shares its callsign with the static on stand 2 and comes first in the list, so a search that
    // stopped at the first match would remove nothing.
    addStatic(1, "KLM12*", "KLM12", "", wednesday10).state = AircraftState::createRequested;
    addStatic(2, "KLM12*", "KLM12", "", wednesday10);
    addStatic(3, "KLM99*", "KLM99", "", wednesday10, "PH-XYZ");
    addStatic(4, "KLM55*", "KLM55", "", wednesday10);

    LiveAircraft& airborne = addLive("KLM55", 0, FlightPhase::airborne);
    airborne.onGround = 0;
    gf_removeStaticCounterparts(airborne);
    EXPECT_EQ(staticAircraft[3].state, AircraftState::inSim) << "only a live aircraft on the ground";

    LiveAircraft& byCallsign = addLive("KLM12", 0, FlightPhase::taxi);
    gf_removeStaticCounterparts(byCallsign);
    EXPECT_EQ(staticAircraft[0].state, AircraftState::createRequested) << "a match not in the simulator is passed over";
    EXPECT_EQ(staticAircraft[1].state, AircraftState::removing);

    // The callsign differs from KLM99, so only the registration can lead to the static on stand 3.
    LiveAircraft& byRegistration = addLive("TRA1", 0, FlightPhase::taxi, "PH-XYZ");
    gf_removeStaticCounterparts(byRegistration);
    EXPECT_EQ(staticAircraft[2].state, AircraftState::removing);
    EXPECT_EQ(staticAircraft[3].state, AircraftState::inSim);
}

} // namespace
} // namespace twk::testing
