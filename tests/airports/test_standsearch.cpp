// The stand search for live aircraft: the nearest stand for an aircraft on
// the ground, the scored search for a free stand of an aircraft's kind, soft
// learning, and the coupled callsign pair learned for an arriving aircraft.
#include <optional>
#include <random>
#include <set>

#include "airports/learning_fixture.h"
#include "foundation/random.h"

namespace twk {
namespace {

using testing::eham;
using testing::metresFrom;

// Tue 2024-06-25 10:15:00 UTC: half-hour 20 of day 2.
constexpr std::int64_t tuesdayAt1015 = 1719310500;
// Half-hours count from midnight, so 10:15 falls in 10 * 2 = 20, which runs from 10:00 to 10:30.
// The searches take this value directly. The soft learning tests reach the same slot through the
// clock, set to tuesdayAt1015.
constexpr WeekTime tuesday1015{2, 20};

// Adds nothing to LearningTest. It gives the search tests a suite of their own and
// SoftLearningTest a base to extend with a clock and two stands.
class StandSearchTest : public testing::LearningTest {};

// --- the nearest stand -------------------------------------------------------------

// What a stand of a case holds for the aircraft KLM1234 (a B738 of KLM).
enum class Holds { nothing, itsCallsign, itsCoupledCallsign, itsAirlineAndType, softOption, unusedOption, another };

// One stand of a nearest-stand case. The cases fill it by position, so the order of the fields
// matters: a new field belongs at the end, with a default that leaves the stand free and ordinary.
struct StandLayout {
    const char* id;
    double metres; // from the aircraft, to the east
    double radius; // metres
    Holds holds = Holds::nothing;
    bool occupied = false;
    bool heli = false;
    bool reserved = false;
    bool taken = false;
};

// Builds an option that matches KLM1234 in nothing: airline, type, callsign and registration all
// belong to another flight. Each case then changes just the fields that should match, so a test
// can tell which of them made the search accept or refuse. The slot, day 3 at half-hour 10, lies
// away from Tuesday 10:15, so the option does not make its stand busy then unless the caller moves
// it.
StandOption optionHolding(Holds holds)
{
    StandOption o;
    o.airline = "TRA";
    o.type = "B737";
    o.csBefore = "TRA5";
    o.registration = "PH-HXA";
    o.id = 1;
    o.day = 3;
    o.hours.set(10);
    switch (holds) {
    case Holds::itsCallsign:
        o.csBefore = "KLM1234";
        break;
    case Holds::itsCoupledCallsign:
        o.csAfter = "KLM1234";
        break;
    case Holds::itsAirlineAndType:
        o.airline = "KLM";
        o.type = "B738";
        break;
    // Same callsign match as itsCallsign, with only the soft flag added, so a refusal can come
    // from nothing else.
    case Holds::softOption:
        o.csBefore = "KLM1234";
        o.soft = true;
        break;
    // Again the match of itsCallsign, but id 0 marks the option as not in use.
    case Holds::unusedOption:
        o.csBefore = "KLM1234";
        o.id = 0;
        break;
    // Both return the unmatched option as it stands. The difference is made by the nearest-stand
    // test, which gives a stand no option at all for nothing and this one for another.
    case Holds::nothing:
    case Holds::another:
        break;
    }
    return o;
}

// One aircraft, its stands and the stand it should get. The defaults describe a KLM1234 B738
// searching within 55 m with the fallback on, so most cases name only stands and a result.
struct NearestCase {
    const char* name;
    std::vector<StandLayout> stands;
    const char* expected; // "" for none
    // When set, the expected stand must end with this radius and its change flag raised, while the
    // other stands keep theirs.
    double radiusAfter = 0.0; // metres; 0 = as before
    std::int32_t updates = 0;
    bool fallback = true;
    // The normal reach. Cases at 60 to 80 m lie outside it and can succeed only by the fallback,
    // which no longer reaches a stand at 90 m.
    double maxMetres = 55.0;
    // The fit cases are measured from this half span: a radius of 16.4 m is 1.5 m short and fits,
    // 15.9 m is 2 m short and does not.
    const char* type = "B738"; // half span 17.9 m
    AircraftCategory category = AircraftCategory::Large;
    const char* callsign = "KLM1234";
};

// Rebuilds the stand list for each case, runs one search, then checks three things: the stand
// returned, the number of learned updates, and that no radius changed except where the case says
// so.
TEST_F(StandSearchTest, AircraftOnTheGroundGetsTheNearestFreeStandThatFits)
{
    // Close to the stand the size rule gives way: at 15 m a stand of 15.9 m is taken and grows to
    // 16.9 m, 1 m under the half span, while at 25 m it is passed over. A stand that is too large
    // is also taken at 10 m but does not shrink. In the two cases of the wrong kind, helipad or
    // not, the result is none although a fitting stand lies farther out; an occupied stand, by
    // contrast, is skipped for the next one.
    const std::vector<NearestCase> cases = {
        {"1.5 m too small fits", {{"A1", 30.0, 16.4}}, "A1"},
        {"2 m too small 30 m away is passed over", {{"A1", 30.0, 15.9}}, ""},
        {"too small 15 m away is taken and learns the size", {{"A1", 15.0, 15.9}}, "A1", 16.9, 1},
        {"too small 25 m away is passed over", {{"A1", 25.0, 15.9}}, ""},
        {"a much larger stand 10 m away is taken and keeps its size", {{"A1", 10.0, 40.0}}, "A1"},
        {"a much larger stand 30 m away is passed over", {{"A1", 30.0, 40.0}}, ""},
        {"the nearer of two", {{"A1", 40.0, 20.0}, {"A2", 20.0, 20.0}}, "A2"},
        {"the first of two as near", {{"A1", 20.0, 20.0}, {"A2", 20.0, 20.0}}, "A1"},
        {"an occupied stand is skipped", {{"A1", 5.0, 20.0, Holds::nothing, true}, {"A2", 30.0, 20.0}}, "A2"},
        // The caller keeps the user's stands free; the search does not.
        {"a reserved stand is found", {{"A1", 5.0, 20.0, Holds::nothing, false, false, true}, {"A2", 30.0, 20.0}},
         "A1"},
        {"a stand taken for a static aircraft is found",
         {{"A1", 5.0, 20.0, Holds::nothing, false, false, false, true}, {"A2", 30.0, 20.0}}, "A1"},
        {"beyond the distance asked", {{"A1", 30.0, 20.0}}, "", 0.0, 0, false, 20.0},
        {"fallback to a stand of its callsign", {{"A1", 70.0, 20.0, Holds::itsCallsign}}, "A1"},
        {"fallback to a stand of its coupled callsign", {{"A1", 70.0, 20.0, Holds::itsCoupledCallsign}}, "A1"},
        {"fallback to a stand of its airline and type", {{"A1", 70.0, 20.0, Holds::itsAirlineAndType}}, "A1"},
        {"the nearer of two fallbacks",
         {{"A1", 80.0, 20.0, Holds::itsCallsign}, {"A2", 60.0, 20.0, Holds::itsAirlineAndType}}, "A2"},
        {"no fallback 90 m away", {{"A1", 90.0, 20.0, Holds::itsCallsign}}, ""},
        {"no fallback to a stand of another aircraft", {{"A1", 70.0, 20.0, Holds::another}}, ""},
        {"no fallback for a soft option", {{"A1", 70.0, 20.0, Holds::softOption}}, ""},
        {"no fallback for an option not in use", {{"A1", 70.0, 20.0, Holds::unusedOption}}, ""},
        {"no fallback to a stand that does not fit", {{"A1", 70.0, 40.0, Holds::itsCallsign}}, ""},
        {"no fallback to an occupied stand", {{"A1", 70.0, 20.0, Holds::itsCallsign, true}}, ""},
        {"no fallback when not asked", {{"A1", 70.0, 20.0, Holds::itsCallsign}}, "", 0.0, 0, false},
        {"no fallback without a callsign", {{"A1", 70.0, 20.0, Holds::itsAirlineAndType}}, "", 0.0, 0, true, 55.0,
         "B738", AircraftCategory::Large, ""},
        {"a stand near enough wins over a fallback",
         {{"A1", 60.0, 20.0, Holds::itsCallsign}, {"A2", 50.0, 20.0}}, "A2"},
        {"an aeroplane never gets a helipad", {{"H1", 5.0, 20.0, Holds::nothing, false, true}, {"A1", 30.0, 20.0}},
         ""},
        {"a helicopter never gets a stand without heli", {{"A1", 5.0, 8.0}, {"H1", 10.0, 8.0, Holds::nothing, false, true}}, "",
         0.0, 0, true, 55.0, "EC35", AircraftCategory::Rotorcraft},
        {"a helicopter on its helipad", {{"H1", 10.0, 8.0, Holds::nothing, false, true}}, "H1", 0.0, 0, true, 55.0,
         "EC35", AircraftCategory::Rotorcraft},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock lasts only for this block, so it is released before stands are added and
            // the search runs.
            const auto tables = gf_lockParkTables();
            standList.clear();
        }
        // The counter runs on across searches, so without the reset a case would also count the
        // updates of the cases before it.
        learnedUpdates = 0;
        for (const StandLayout& layout : c.stands) {
            // All stands lie due east of the aircraft, so the distance alone orders them.
            Stand& stand = addStand(layout.id, metresFrom(eham, 90.0, layout.metres), layout.radius);
            if (layout.holds != Holds::nothing)
                stand.options = {optionHolding(layout.holds)};
            stand.occupied = layout.occupied;
            stand.heli = layout.heli;
            stand.reserved = layout.reserved;
            stand.taken = layout.taken;
        }
        LiveAircraft a = aircraft(c.callsign, "PH-BGA", 0x484001, c.type);
        a.operatorCode = "KLM";
        a.category = c.category;
        // The search takes nautical miles: 55 m becomes 55 / 1852, about 0.0297. Stand radii are
        // kept in the same unit, which is why the check below multiplies by 1852.
        const StandIterator found = gf_findStandForAircraft(eham, a, c.maxMetres / 1852.0, c.fallback);
        // The end iterator must not be dereferenced, so it is turned into an empty string, which
        // is how the cases write no stand.
        EXPECT_EQ(found == standList.end() ? std::string() : found->id, c.expected);
        EXPECT_EQ(learnedUpdates, c.updates);
        for (std::size_t i = 0; i < c.stands.size(); ++i) {
            // Building a std::string makes this a comparison of text. Two const char pointers
            // would be compared by address.
            const bool learnedHere = c.radiusAfter > 0.0 && c.stands[i].id == std::string(c.expected);
            EXPECT_NEAR(standList[i].radius * 1852.0, learnedHere ? c.radiusAfter : c.stands[i].radius, 1e-9);
            EXPECT_EQ(standList[i].radius_change, learnedHere);
        }
    }
}

// --- the scored search -----------------------------------------------------------

struct FreeLayout {
    // A stand for the scored search. It has no distance, since the stands of this test share one
    // position, and describes instead the kind of stand and when it is busy.
    const char* id;
    double radius = 20.0; // metres
    bool ramp = false;
    bool cargo = false;
    bool heli = false;
    // Sets half-hour 20 for the other aircraft, the one searched for. busyNext sets 21, the one
    // tried when a small airport is searched again.
    bool busyNow = false;  // another aircraft's option holds now
    bool busyNext = false; // and the next half-hour
    bool itsOption = false; // a real option of the aircraft on another day
};

// The defaults are an airliner at KJFK with the second search allowed. A North American airport
// matters here: elsewhere an airliner draws between gate and ramp, and the expected stand would
// depend on the random engine.
struct FreeCase {
    const char* name;
    std::vector<FreeLayout> stands;
    const char* expected;
    const char* type = "B738";
    AircraftCategory category = AircraftCategory::Large;
    bool cargo = false;
    const char* operatorCode = "KLM";
    const char* airport = "KJFK";
    bool retry = true;
};

// A freighter's, a helicopter's, an airliner's, a private or light
// aircraft's stand, from the strict passes to the relaxed ones.
TEST_F(StandSearchTest, FreeStandSuitsTheKindOfAircraft)
{
    // Stands shared by several cases. The 20 m ones fit a B738. The 8 m ramp and gate are equal
    // but for the ramp flag, so when R2 is chosen over G3, size cannot be the reason.
    const FreeLayout gate{"G1"};
    const FreeLayout gate2{"G2"};
    const FreeLayout ramp{"R1", 20.0, true};
    const FreeLayout cargo{"C1", 20.0, false, true};
    const FreeLayout helipad{"H1", 8.0, false, false, true};
    const FreeLayout smallRamp{"R2", 8.0, true};
    const FreeLayout smallGate{"G3", 8.0};
    // Later passes are shown by removing what an earlier one would accept. A 50 m stand is too
    // large for a B738, so it is reached only when size no longer counts. A stand meant to be
    // unavailable is busy in both half-hours, as with C1 in the third case; if it were busy in
    // only the first, the second search could still return it.
    const std::vector<FreeCase> cases = {
        {"a freighter takes a free cargo stand that fits first", {gate, cargo}, "C1", "B738",
         AircraftCategory::Large, true},
        {"then a cargo stand of any size", {gate, {"C1", 50.0, false, true}}, "C1", "B738", AircraftCategory::Large,
         true},
        {"then any stand but a helipad", {{"C1", 20.0, false, true, false, true, true}, helipad, gate}, "G1", "B738",
         AircraftCategory::Large, true},
        {"then any size", {{"G1", 50.0}}, "G1", "B738", AircraftCategory::Large, true},
        {"never a helipad", {{"H1", 20.0, false, false, true}}, "", "B738", AircraftCategory::Large, true},
        {"an airliner in North America at a gate", {ramp, gate}, "G1"},
        {"on the ramp when no gate is free", {{"G1", 20.0, false, false, false, true, true}, ramp}, "R1"},
        {"never at a cargo stand or on a helipad", {cargo, {"H1", 20.0, false, false, true}}, ""},
        {"at a gate of any size", {{"G1", 50.0}}, "G1"},
        {"a private airliner only on the ramp", {gate, ramp}, "R1", "B738", AircraftCategory::Large, false, "PVT"},
        {"a private airliner without a ramp", {gate}, "", "B738", AircraftCategory::Large, false, "PVT"},
        {"a light aircraft only on the ramp", {smallGate, smallRamp}, "R2", "C172", AircraftCategory::Light},
        {"a business jet only on the ramp", {smallGate}, "", "C550", AircraftCategory::Buzjets},
        {"a helicopter on a helipad first", {smallRamp, helipad}, "H1", "EC35", AircraftCategory::Rotorcraft},
        {"then on the ramp", {smallRamp, smallGate}, "R2", "EC35", AircraftCategory::Rotorcraft},
        {"then on a busy helipad",
         {{"H1", 8.0, false, false, true, true, true}, {"R2", 8.0, true, false, false, true, true}}, "H1", "EC35",
         AircraftCategory::Rotorcraft},
        {"never a helipad that does not fit", {{"H1", 40.0, false, false, true}}, "", "EC35",
         AircraftCategory::Rotorcraft},
        {"a stand with its real option first", {gate, {"G2", 20.0, false, false, false, false, false, true}}, "G2"},
        {"of equals the first", {gate, gate2}, "G1"},
        {"a small airport is searched again for the next half-hour",
         {{"G1", 20.0, false, false, false, true, false}}, "G1"},
        {"not when asked not to", {{"G1", 20.0, false, false, false, true, false}}, "", "B738",
         AircraftCategory::Large, false, "KLM", "KJFK", false},
        {"nor when the next half-hour is busy too", {{"G1", 20.0, false, false, false, true, true}}, ""},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        gf_setParkAirportCode(c.airport, "");
        {
            const auto tables = gf_lockParkTables();
            standList.clear();
        }
        for (const FreeLayout& layout : c.stands) {
            // With every stand at the same point, distance cannot decide, which leaves kind,
            // options and list order.
            Stand& stand = addStand(layout.id, eham, layout.radius);
            stand.ramp = layout.ramp;
            stand.cargo = layout.cargo;
            stand.heli = layout.heli;
            // Every stand gets another aircraft's option on the searched day. With no hours set it
            // blocks nothing, so free and busy stands differ only in their half-hours.
            StandOption busy = optionHolding(Holds::another);
            busy.day = tuesday1015.day;
            busy.hours = {};
            if (layout.busyNow)
                busy.hours.set(20);
            if (layout.busyNext)
                busy.hours.set(21);
            stand.options = {busy};
            if (layout.itsOption) {
                // The aircraft's own option is for day 3, half-hour 10, so it does not occupy the
                // stand on Tuesday 10:15 but still counts in its favour: G2 wins although G1 comes
                // first and is equally free. Id 2 keeps it apart from the busy option.
                StandOption its = optionHolding(Holds::itsCallsign);
                its.id = 2;
                stand.options.push_back(its);
            }
        }
        LiveAircraft a = aircraft("KLM1234", "PH-BGA", 0x484001, c.type);
        a.operatorCode = c.operatorCode;
        a.category = c.category;
        a.cargo = c.cargo;
        const StandIterator found = lf_searchFreeStand(tuesday1015, a, c.retry);
        EXPECT_EQ(found == standList.end() ? std::string() : found->id, c.expected);
    }
}

// Every stand is busy in half-hour 20 and free in 21, so a result can come only from the second
// search. Ten stands still get one; with eleven the search ends empty.
TEST_F(StandSearchTest, LargeStandListIsNotSearchedAgainForTheNextHalfHour)
{
    for (const int count : {10, 11}) {
        {
            const auto tables = gf_lockParkTables();
            standList.clear();
        }
        for (int i = 1; i <= count; ++i) {
            Stand& stand = addStand("G" + std::to_string(i), eham);
            StandOption busy = optionHolding(Holds::another);
            busy.day = tuesday1015.day;
            busy.hours = HalfHourSet{};
            busy.hours.set(20);
            stand.options = {busy};
        }
        const LiveAircraft a = aircraft();
        const StandIterator found = lf_searchFreeStand(tuesday1015, a, true);
        EXPECT_EQ(found != standList.end(), count == 10) << count;
    }
}

// Outside North America an airliner goes to a gate first nine times in ten,
// by a draw that RANDOM does not switch off.
TEST_F(StandSearchTest, AirlinerOutsideNorthAmericaDrawsGateOrRampFirst)
{
    addStand("G1", eham);
    addStand("R1", eham).ramp = true;
    const LiveAircraft a = aircraft();
    // Turned off to show that the choice between gate and ramp is drawn all the same.
    RANDOM.value = false;
    std::set<std::string> seen;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        gf_seedRandom(seed);
        // A copy of the engine predicts the draw. It must be taken after seeding and before the
        // search, or the two would be at different points of the sequence.
        std::mt19937 probe = randomEngine;
        // Remainders 10 to 99 mean gates first, 90 of 100: a draw ending in 37 gives G1, one
        // ending in 07 gives R1.
        const bool gatesFirst = probe() % 100 >= 10;
        const StandIterator found = lf_searchFreeStand(tuesday1015, a, true);
        ASSERT_NE(found, standList.end());
        EXPECT_EQ(found->id, gatesFirst ? "G1" : "R1") << seed;
        // Engines are equal only in the same state, so this fails if the search draws twice or not
        // at all, even when the stand is right.
        EXPECT_TRUE(randomEngine == probe) << "one draw per search";
        seen.insert(found->id);
    }
    // Guards the loop itself: both outcomes must have occurred in the 200 fixed seeds, or one
    // branch would have gone untested.
    EXPECT_EQ(seen, (std::set<std::string>{"G1", "R1"}));

    // In North America nothing is drawn.
    gf_setParkAirportCode("KJFK", "JFK");
    const std::mt19937 before = randomEngine;
    EXPECT_EQ(lf_searchFreeStand(tuesday1015, a, true)->id, "G1");
    EXPECT_TRUE(randomEngine == before);
}

TEST_F(StandSearchTest, WithRandomOnEquallyGoodStandsAreDrawn)
{
    // Keeps the draw between gate and ramp out of this test, so only the choice among equal stands
    // is random.
    gf_setParkAirportCode("KJFK", "JFK");
    addStand("G1", eham);
    addStand("G2", eham);
    // The match on airline and type lies on day 3, so G3 is free now and scores above the two
    // stands without options.
    addStand("G3", eham).options = {[] {
        StandOption its = optionHolding(Holds::itsAirlineAndType);
        return its;
    }()};
    const LiveAircraft a = aircraft();
    RANDOM.value = true;
    std::set<std::string> seen;
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        gf_seedRandom(seed);
        seen.insert(lf_searchFreeStand(tuesday1015, a, true)->id);
    }
    // G3 matches the aircraft: always first, whatever the draw.
    EXPECT_EQ(seen, std::set<std::string>{"G3"});

    // Without its option G3 is no better than the others, and over the 50 seeds each of the three
    // must turn up.
    standList[2].options.clear();
    seen.clear();
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        gf_seedRandom(seed);
        seen.insert(lf_searchFreeStand(tuesday1015, a, true)->id);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"G1", "G2", "G3"}));
}

// --- soft learning ---------------------------------------------------------------

class SoftLearningTest : public StandSearchTest {
protected:
    // The base set-up runs first, so it cannot undo the clock and stands added here. The clock
    // source reads the member each time it is called, so a test moves time by changing clock. The
    // tests rely on G1 being standList[0] and G2 standList[1].
    void SetUp() override
    {
        StandSearchTest::SetUp();
        gf_setClockSource([this] { return clock; });
        addStand("G1", metresFrom(eham, 0.0, 100.0));
        addStand("G2", metresFrom(eham, 0.0, 200.0));
    }

    // The aircraft seen near the airport, without a stand.
    LiveAircraft nearby()
    {
        // 3000 m is about 1.6 nm, well within the 5 nm that soft learning covers, and stand number
        // 0 means that the aircraft has no stand.
        LiveAircraft a = aircraft("KLM1234", "PH-BGA", 0x484001);
        a.position = metresFrom(eham, 180.0, 3000.0);
        a.standNumber = 0;
        return a;
    }

    std::int64_t clock = tuesdayAt1015;
};

TEST_F(SoftLearningTest, AircraftNearTheAirportWithoutAStandIsGuessedOnAFreeStand)
{
    // G1 is busy now with another aircraft.
    StandOption busy = optionHolding(Holds::another);
    busy.day = 2;
    busy.hours = HalfHourSet{};
    busy.hours.set(20);
    standList[0].options = {busy};
    // An entry of some other aircraft, as a pair of hexid and half-hour. It must survive each step
    // below unchanged.
    lastLearnedSlots = {{7, 3}};

    LiveAircraft a = nearby();
    gf_learnSoftOption(a);
    ASSERT_EQ(standList[1].options.size(), 1u);
    // Refers to an element of options, which the push_back further down may move. The later checks
    // therefore index the list again instead of using this name.
    const StandOption& guessed = standList[1].options[0];
    EXPECT_TRUE(guessed.soft);
    EXPECT_TRUE(guessed.learned);
    EXPECT_EQ(guessed.day, 2);
    EXPECT_EQ(halfHoursOf(guessed), std::vector<std::size_t>{20});
    EXPECT_EQ(guessed.registration, "PH-BGA");
    EXPECT_TRUE(standList[1].softLearned.contains(a.hexid));
    EXPECT_EQ(lastLearnedSlots, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 3}, {a.hexid, 20}}));
    EXPECT_EQ(learnedUpdates, 1);

    // The same half-hour again: nothing more.
    gf_learnSoftOption(a);
    EXPECT_EQ(learnedUpdates, 1);

    // Two hours later, with G2 now busy, it is learned at G2 again, the
    // half-hours between filled in.
    standList[1].options.push_back(busy);
    // The copied option now covers half-hours 20 and 24, making G2 busy at the new time as well.
    // G1 is free by then, yet the aircraft stays with G2, where it was soft learned before.
    standList[1].options.back().id = 2;
    standList[1].options.back().hours.set(24);
    // Four half-hours of 1800 s move 10:15 to 12:15, which is half-hour 24.
    clock += 4 * 1800;
    gf_learnSoftOption(a);
    EXPECT_EQ(halfHoursOf(standList[1].options[0]), (std::vector<std::size_t>{20, 21, 22, 23, 24}));
    // The aircraft's entry is updated in place from 20 to 24, not added a second time.
    EXPECT_EQ(lastLearnedSlots, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 3}, {a.hexid, 24}}));
    EXPECT_EQ(standList[0].options.size(), 1u);
    EXPECT_EQ(learnedUpdates, 2);
}

TEST_F(SoftLearningTest, RunsOnlyNearTheParkAirportForAnAircraftWithoutAStand)
{
    struct Case {
        const char* name;
        bool learnSoft;
        bool allowed;
        const char* airport;
        double metresAway;
        std::int32_t standNumber;
        bool learns;
    };
    // The first case learns; each of the others changes one condition from it, so that condition
    // alone must stop the learning. 5 nm is 9260 m, which puts 9300 m just outside.
    const Case cases[] = {
        {"all given", true, true, "EHAM", 3000.0, 0, true},
        {"soft learning switched off", false, true, "EHAM", 3000.0, 0, false},
        {"not at this airport", true, false, "EHAM", 3000.0, 0, false},
        {"no park airport", true, true, "", 3000.0, 0, false},
        {"more than 5 nm away", true, true, "EHAM", 9300.0, 0, false},
        {"at a stand", true, true, "EHAM", 3000.0, 1, false},
    };
    for (const Case& c : cases) {
        // The first case leaves an option, a soft-learned mark and a recent slot behind. Any of
        // them could change the result of the next case, so all three are cleared.
        for (Stand& s : standList) {
            s.options.clear();
            s.softLearned.clear();
        }
        lastLearnedSlots.clear();
        LEARN_SOFT.value = c.learnSoft;
        learnSoftAllowed = c.allowed;
        gf_setParkAirportCode(c.airport, "");
        LiveAircraft a = nearby();
        a.position = metresFrom(eham, 180.0, c.metresAway);
        a.standNumber = c.standNumber;
        gf_learnSoftOption(a);
        // Both stands are free, and either will do: the test asks whether a guess was made, not
        // where.
        const bool learned = !standList[0].options.empty() || !standList[1].options.empty();
        EXPECT_EQ(learned, c.learns) << c.name;
        EXPECT_EQ(lastLearnedSlots.size(), c.learns ? 1u : 0u) << c.name;
    }
}

TEST_F(SoftLearningTest, AircraftKnownAtARealStandAboutNowIsNotGuessed)
{
    struct Case {
        const char* name;
        std::int64_t clock;
        std::int32_t day;
        std::size_t halfHour;
        bool soft;
        const char* registration;
        bool guessed;
    };
    // Tuesday 00:15, half-hour 0.
    const std::int64_t justAfterMidnight = tuesdayAt1015 - 20 * 1800;
    // Around half-hour 20 a real option at 19, 20 or 21 stops the guess, and one at 22 does not.
    const Case cases[] = {
        {"at this half-hour", tuesdayAt1015, 2, 20, false, "PH-BGA", false},
        {"at the one before", tuesdayAt1015, 2, 19, false, "PH-BGA", false},
        {"at the one after", tuesdayAt1015, 2, 21, false, "PH-BGA", false},
        {"two half-hours on", tuesdayAt1015, 2, 22, false, "PH-BGA", true},
        {"another day", tuesdayAt1015, 3, 20, false, "PH-BGA", true},
        {"a soft option", tuesdayAt1015, 2, 20, true, "PH-BGA", true},
        {"another registration", tuesdayAt1015, 2, 20, false, "PH-BGB", true},
        {"before midnight of the same day", justAfterMidnight, 2, 47, false, "PH-BGA", false},
    };
    for (const Case& c : cases) {
        clock = c.clock;
        for (Stand& s : standList) {
            s.options.clear();
            s.softLearned.clear();
        }
        lastLearnedSlots.clear();
        learnedUpdates = 0;
        // Callsign and airline belong to another flight, so only the registration can tie this
        // option to the aircraft.
        StandOption known = optionHolding(Holds::another);
        known.registration = c.registration;
        known.day = c.day;
        known.soft = c.soft;
        known.hours = HalfHourSet{};
        known.hours.set(c.halfHour);
        // G2 stays free throughout, so when nothing is learned it is because the aircraft is known
        // elsewhere, not for lack of a stand.
        standList[0].options = {known};
        LiveAircraft a = nearby();
        gf_learnSoftOption(a);
        EXPECT_EQ(learnedUpdates, c.guessed ? 1 : 0) << c.name;
        // Refused here, the aircraft still counts as just learned.
        EXPECT_EQ(lastLearnedSlots.size(), 1u) << c.name;
    }
}

TEST_F(SoftLearningTest, GuessThatTeachesNothingForgetsTheRecentLearning)
{
    // A small airport, every stand busy now and G2 free at the next
    // half-hour, but holding the aircraft's own soft option for now.
    for (Stand& s : standList) {
        StandOption busy = optionHolding(Holds::another);
        busy.day = 2;
        busy.hours = HalfHourSet{};
        busy.hours.set(20);
        busy.hours.set(21);
        s.options = {busy};
    }
    // A soft option of this aircraft for day 2, half-hour 20. It replaces the busy option on G2,
    // so the search for 20 finds nothing and the one for 21 finds G2. Learning half-hour 20 there
    // adds nothing new.
    StandOption own = learnedOption(1, 2, {20}, "PH-BGA", true);
    standList[1].options = {own};
    lastLearnedSlots = {{7, 3}, {8, 4}};
    LiveAircraft a = nearby();
    gf_learnSoftOption(a);
    EXPECT_EQ(learnedUpdates, 0);
    EXPECT_EQ(halfHoursOf(standList[1].options[0]), std::vector<std::size_t>{20});
    EXPECT_EQ(lastLearnedSlots, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 3}, {8, 4}}));

    // Its entry goes, the last one taking its place.
    lastLearnedSlots = {{7, 3}, {a.hexid, 5}, {8, 4}};
    // The stored half-hour is 5, not 20, so the call is not skipped as a repeat. It runs, teaches
    // nothing and removes the entry: {8, 4} moves from the third place to the second.
    gf_learnSoftOption(a);
    EXPECT_EQ(lastLearnedSlots, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 3}, {8, 4}}));
}

// --- coupled callsigns -------------------------------------------------------------

TEST_F(StandSearchTest, ArrivingAircraftTakesTheCoupledPairLearnedAroundNow)
{
    // The defaults describe an option that couples, so a failing case spells out its fields up to
    // the one that spoils it and then sets coupled to false.
    struct Case {
        const char* name;
        AircraftCategory category;
        const char* callsign;
        std::size_t halfHour; // of the option; now is half-hour 20 of Wednesday
        std::int32_t day = 3;
        const char* airline = "KLM";
        const char* csBefore = "KLM1234";
        const char* csAfter = "KLM56X";
        std::int32_t id = 1;
        bool coupled = true;
    };
    // The window is ten half-hours either way, here 10 to 30, and fourteen for a Heavy, here 6 to
    // 34. The cases just outside, 9, 31 and 5, must find nothing.
    const Case cases[] = {
        {"ten half-hours before", AircraftCategory::Large, "KLM1234", 10},
        {"eleven before", AircraftCategory::Large, "KLM1234", 9, 3, "KLM", "KLM1234", "KLM56X", 1, false},
        {"ten after", AircraftCategory::Large, "KLM1234", 30},
        {"eleven after", AircraftCategory::Large, "KLM1234", 31, 3, "KLM", "KLM1234", "KLM56X", 1, false},
        {"a Heavy fourteen before", AircraftCategory::Heavy, "KLM1234", 6},
        {"a Heavy fifteen before", AircraftCategory::Heavy, "KLM1234", 5, 3, "KLM", "KLM1234", "KLM56X", 1, false},
        {"a Heavy fourteen after", AircraftCategory::Heavy, "KLM1234", 34},
        {"by the coupled callsign", AircraftCategory::Large, "KLM56X", 20},
        {"one trailing underscore is not compared", AircraftCategory::Large, "KLM1234_", 20},
        {"a second one is", AircraftCategory::Large, "KLM1234__", 20, 3, "KLM", "KLM1234", "KLM56X", 1, false},
        {"another day", AircraftCategory::Large, "KLM1234", 20, 4, "KLM", "KLM1234", "KLM56X", 1, false},
        {"another airline", AircraftCategory::Large, "KLM1234", 20, 3, "TRA", "KLM1234", "KLM56X", 1, false},
        {"no coupled callsign", AircraftCategory::Large, "KLM1234", 20, 3, "KLM", "KLM1234", "", 1, false},
        {"an option not in use", AircraftCategory::Large, "KLM1234", 20, 3, "KLM", "KLM1234", "KLM56X", 0, false},
    };
    addStand("A1", eham);
    for (const Case& c : cases) {
        StandOption o = optionHolding(Holds::nothing);
        o.hours = HalfHourSet{};
        o.hours.set(c.halfHour);
        o.day = c.day;
        o.airline = c.airline;
        o.csBefore = c.csBefore;
        o.csAfter = c.csAfter;
        o.id = c.id;
        standList[0].options = {o};
        LiveAircraft a = aircraft(c.callsign);
        a.category = c.category;
        lf_searchForCoupledCsAroundThisTime({3, 20}, a);
        // The aircraft is changed in place. On a match it takes both callsigns of the option
        // whichever one it flew under, so KLM56X gets KLM1234 as its first callsign and KLM1234_
        // loses its underscore. Without a match its own callsign stays and the second remains
        // empty.
        EXPECT_EQ(a.callsignPre, c.coupled ? "KLM1234" : c.callsign) << c.name;
        EXPECT_EQ(a.callsignPost, c.coupled ? "KLM56X" : "") << c.name;
    }
}

TEST_F(StandSearchTest, FirstCoupledPairInStandOrderIsTakenAndLogged)
{
    StandOption first = optionHolding(Holds::nothing);
    first.airline = "KLM";
    first.csBefore = "KLM1234";
    first.csAfter = "KLM9";
    // Both options match KLM1234 equally and differ only in the second callsign, which shows
    // afterwards which stand supplied the pair.
    StandOption second = first;
    second.csAfter = "KLM8";
    addStand("A1", eham);
    addStand("B7", eham).options = {first};
    addStand("B8", eham).options = {second};
    LiveAircraft a = aircraft();
    // Day 3, half-hour 10 is the slot that optionHolding gives, so both options lie exactly at the
    // time asked and only stand order can decide.
    lf_searchForCoupledCsAroundThisTime({3, 10}, a);
    EXPECT_EQ(a.callsignPost, "KLM9");
    // Pins the whole line, with its indent and line end, and the stand id B7, so a change of the
    // log format shows up here.
    EXPECT_NE(takeLog().find("          [KLM1234 from couple \"KLM1234:KLM9\" at stand B7]\n"), std::string::npos);

    LOG.value = false;
    lf_searchForCoupledCsAroundThisTime({3, 10}, a);
    EXPECT_EQ(takeLog().find("from couple"), std::string::npos);
}

} // namespace
} // namespace twk
