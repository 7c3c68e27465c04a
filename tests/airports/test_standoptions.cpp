// Stand options: the half-hour window, the matching rules, and learning
// into a stand.
#include <stdexcept>

#include "airports/park_fixture.h"
#include "airports/standoptions.h"

namespace twk {
namespace {

// The tests lean on the defaults of the fixture's option(): airline KLM, type B738 and half-hour
// 20. Changing those defaults changes what many of the expectations below mean.
class StandOptionsTest : public testing::ParkTest {};

// The window runs from start minus offset up to start, both included: start 10 with offset 5
// covers 5 to 10. When it reaches below half-hour 0, rest tells what is left for the previous day,
// and otherwise it is -1. Start 3 with offset 5 leaves 2, while start 0 with offset 47 leaves 46,
// so the rows, not a simple subtraction, fix the value.
TEST_F(StandOptionsTest, HalfHourWindowLooksBackFromStartAndTellsWhatRunsPastMidnight)
{
    struct Case {
        std::int32_t start;
        std::int32_t offset;
        std::vector<std::size_t> set;
        bool hit;
        std::int32_t rest;
    };
    const Case cases[] = {
        {3, 5, {}, false, 2},
        {3, 5, {4, 47}, false, 2},     // after the start, and the previous day's, do not count
        {10, 5, {}, false, -1},
        {10, 5, {4}, false, -1},       // just below the window
        {10, 5, {5}, true, -1},        // its lowest half-hour
        {10, 5, {10}, true, -1},       // its start
        {0, 47, {}, false, 46},
        {0, 0, {0}, true, -1},
        {0, 0, {}, false, -1},
        {47, 47, {0}, true, -1},
    };
    for (const Case& c : cases) {
        StandOption o;
        for (const std::size_t h : c.set)
            o.hours.set(h);
        // No row expects 99, so a call that leaves rest unset is noticed. The same holds in the
        // next test.
        std::int32_t rest = 99;
        EXPECT_EQ(testRange(o, gf_halfHourWindow(c.start, c.offset), rest), c.hit)
            << "start " << c.start << " offset " << c.offset;
        EXPECT_EQ(rest, c.rest) << "start " << c.start << " offset " << c.offset;
    }
}

TEST_F(StandOptionsTest, HalfHourWindowBeyondTheDayIsLoggedAndFalse)
{
    StandOption o;
    o.hours.set(47);
    std::int32_t rest = 99;
    // Half-hour 47 is set and lies within two of 48, but the start itself is no valid bit. The
    // answer is false with rest at -1, and the error goes to the log and not to the caller.
    EXPECT_FALSE(testRange(o, gf_halfHourWindow(48, 2), rest));
    EXPECT_EQ(rest, -1);
    EXPECT_NE(takeLog().find("===> exception invalid bitset position in testRange, start: 48, offset: 2"),
              std::string::npos);
}

TEST_F(StandOptionsTest, WindowTravelsWithTheLookBackInTheHighHalf)
{
    // Start 3 and look-back 5 pack into 21474836483, which is 5 times 2 to the 32nd plus 3. The
    // braces make the 5 a 64-bit value; shifting a plain int by 32 would be undefined.
    EXPECT_EQ(gf_halfHourWindow(3, 5), (std::uint64_t{5} << 32) | 3u);
}

// Either of the option's two callsigns is enough, even for another airline. Failing that, airline
// and type must both agree. An empty callsign rules a match out although airline and type fit, and
// so does an option that is soft or has id 0.
TEST_F(StandOptionsTest, RealOptionIsFoundByCallsignOrByAirlineAndType)
{
    FlightIdent aircraft;
    aircraft.operatorCode = "KLM";
    aircraft.type = "B738";
    FlightIdent other;
    other.operatorCode = "TRA";
    other.type = "B738";

    StandOption coupled = option(1);
    coupled.csBefore = "KLM1";
    coupled.csAfter = "KLM2";
    // Both variants are copies of the matching option with one member changed, so a refusal can
    // come from nothing but the soft flag or the id 0.
    StandOption soft = coupled;
    soft.soft = true;
    StandOption unused = coupled;
    unused.id = 0;

    struct Case {
        const char* name;
        StandOption option;
        std::string callsign;
        FlightIdent aircraft;
        bool found;
    };
    const Case cases[] = {
        {"callsign", coupled, "KLM1", other, true},
        {"coupled callsign", coupled, "KLM2", other, true},
        {"airline and type", coupled, "TRA77", aircraft, true},
        {"neither", coupled, "TRA77", other, false},
        {"empty callsign, matching airline and type", coupled, "", aircraft, false},
        {"soft option", soft, "KLM1", aircraft, false},
        {"option not in use", unused, "KLM1", aircraft, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lf_isRealOptionFor(c.option, c.callsign, c.aircraft), c.found) << c.name;
        // The soft and the unused option stand in front and carry the callsign KLM1. The search
        // has to pass over both and reach the last one, so its answer must equal that of the
        // single check.
        EXPECT_EQ(lf_findRealOption({soft, unused, c.option}, c.callsign, c.aircraft), c.found) << c.name;
    }
    EXPECT_FALSE(lf_findRealOption({}, "KLM1", aircraft));
}

TEST_F(StandOptionsTest, LearnedOptionsMatchOnEveryKeyAndACommonHalfHour)
{
    // The base holds half-hours 20 and 21. The set {21, 30} shares one of them and matches, while
    // {22} shares none. Day, soft flag, registration, airline and type must be equal, and id and
    // callsigns play no part.
    const StandOption base = option(1, "PH-ABC", 3, {20, 21});
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits a
        // fresh copy of the base, so a row shows the effect of its own change alone.
        void (*change)(StandOption&);
        bool matches;
    };
    const Case cases[] = {
        {"same", [](StandOption&) {}, true},
        {"one common half-hour", [](StandOption& o) { o.hours = HalfHourSet{}.set(21).set(30); }, true},
        {"other id and callsigns", [](StandOption& o) { o.id = 7; o.csBefore = "X"; o.csAfter = "Y"; }, true},
        {"no common half-hour", [](StandOption& o) { o.hours = HalfHourSet{}.set(22); }, false},
        {"other day", [](StandOption& o) { o.day = 4; }, false},
        {"soft", [](StandOption& o) { o.soft = true; }, false},
        {"other registration", [](StandOption& o) { o.registration = "PH-ABD"; }, false},
        {"other airline", [](StandOption& o) { o.airline = "TRA"; }, false},
        {"airline in lower case", [](StandOption& o) { o.airline = "klm"; }, false},
        {"other type", [](StandOption& o) { o.type = "B739"; }, false},
    };
    for (const Case& c : cases) {
        StandOption candidate = base;
        c.change(candidate);
        EXPECT_EQ(lf_learnedOptionMatch(base, candidate), c.matches) << c.name;
    }
}

TEST_F(StandOptionsTest, AirlineAndTypeCompareOptionsWithAircraftAndOptions)
{
    const StandOption o = option(1);
    FlightIdent aircraft;
    aircraft.operatorCode = "KLM";
    aircraft.type = "B738";
    EXPECT_TRUE(gf_sameAirlineAndType(o, aircraft));
    // The comparison is by exact text: the same type in lower case is another type.
    aircraft.type = "b738";
    EXPECT_FALSE(gf_sameAirlineAndType(o, aircraft));
    StandOption other = o;
    other.airline = "KLC";
    EXPECT_FALSE(gf_sameAirlineAndType(o, other));
    EXPECT_TRUE(gf_sameAirlineAndType(o, o));
}

FlightIdent aircraftOf(const std::string& airline, const std::string& type)
{
    FlightIdent ident;
    ident.operatorCode = airline;
    ident.type = type;
    return ident;
}

// Id 0 marks an option as unused. Unused ones at the end are removed first, and the new id is one
// more than the id that is then last. {1, 2, 0, 0} shrinks to two and gets 3 as its third, while
// {1, 0, 2} keeps its gap and grows to four.
TEST_F(StandOptionsTest, AddedOptionTakesTheIdAfterTheLastOneInUse)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> ids;
        std::int32_t newId;
        std::size_t count;
    };
    const Case cases[] = {
        {"empty stand", {}, 1, 1},
        {"two in use", {1, 2}, 3, 3},
        {"unused at the end dropped", {1, 2, 0, 0}, 3, 3},
        {"only unused", {0, 0}, 1, 1},
        {"unused in the middle kept", {1, 0, 2}, 3, 4},
    };
    for (const Case& c : cases) {
        Stand s = stand("A1", 20.0);
        for (const std::int32_t id : c.ids)
            s.options.push_back(option(id));
        EXPECT_EQ(gf_addOption(s, aircraftOf("KLM", "B738"), false, WeekTime{2, 30}, "KLM5", "PH-XYZ"), c.newId)
            << c.name;
        ASSERT_EQ(s.options.size(), c.count) << c.name;
        EXPECT_EQ(s.options.back().id, c.newId) << c.name;
    }
}

TEST_F(StandOptionsTest, AddedOptionHoldsTheHalfHourDayCallsignAndFlags)
{
    Stand s = stand("A1", 20.0);
    // The input sits on the edges: 47 is the last half-hour of the day, and the callsign ends in
    // an underscore that must not be stored. The learned flag isn't passed in; adding sets it.
    gf_addOption(s, aircraftOf("TRA", "B738"), true, WeekTime{6, 47}, "TRA12_", "PH-XYZ");
    ASSERT_EQ(s.options.size(), 1u);
    const StandOption& o = s.options[0];
    EXPECT_EQ(o.airline, "TRA");
    EXPECT_EQ(o.type, "B738");
    EXPECT_EQ(o.registration, "PH-XYZ");
    EXPECT_EQ(o.csBefore, "TRA12");
    EXPECT_EQ(o.csAfter, "");
    EXPECT_EQ(o.hours, HalfHourSet{}.set(47));
    EXPECT_EQ(o.day, 6);
    EXPECT_TRUE(o.learned);
    EXPECT_TRUE(o.soft);
}

TEST_F(StandOptionsTest, AddedOptionTakesAirlineAndTypeFromTheRegistrationTable)
{
    struct Case {
        const char* registration;
        const char* airline;
        const char* type;
    };
    const Case cases[] = {
        {"PH-BXA", "KLM", "B738"}, // known, without operator: its airline
        {"D-AIBA", "CLH", "A319"}, // known with an operator: the operator
        {"PHBXA", "KLM", "B738"},  // found without its dash
        {"N12345", "TRA", "B77W"}, // unknown: the aircraft's
        {"", "TRA", "B77W"},
    };
    for (const Case& c : cases) {
        Stand s = stand("A1", 40.0);
        // The aircraft says TRA and B77W in each row, so another airline or type in the option can
        // come only from the registration table, which takes precedence when it knows the
        // registration.
        gf_addOption(s, aircraftOf("TRA", "B77W"), false, WeekTime{1, 0}, "X1", c.registration);
        EXPECT_EQ(s.options.back().airline, c.airline) << c.registration;
        EXPECT_EQ(s.options.back().type, c.type) << c.registration;
    }
}

TEST_F(StandOptionsTest, CallsignLosesOneTrailingUnderscore)
{
    // One underscore goes and no more, so two become one. An underscore inside the callsign stays,
    // and the empty text is accepted as it is.
    EXPECT_EQ(lf_optionCallsign("KLM1_"), "KLM1");
    EXPECT_EQ(lf_optionCallsign("KLM1__"), "KLM1_");
    EXPECT_EQ(lf_optionCallsign("_"), "");
    EXPECT_EQ(lf_optionCallsign(""), "");
    EXPECT_EQ(lf_optionCallsign("KLM_1"), "KLM_1");
}

// Unlike the update below, adding lets the range error out to its caller. The unused option at the
// end, which a successful add would drop, is still there afterwards, so the half-hour is checked
// before the stand is changed.
TEST_F(StandOptionsTest, AddingBeyondTheDayThrowsAndChangesNothing)
{
    Stand s = stand("A1", 20.0);
    s.options = {option(1), option(0)};
    EXPECT_THROW(gf_addOption(s, aircraftOf("KLM", "B738"), false, WeekTime{1, 48}, "KLM1", "PH-X"),
                 std::out_of_range);
    EXPECT_EQ(s.options.size(), 2u);
}

// The first callsign is never replaced once set; a different one goes to the coupled place, and a
// third overwrites the second. An empty callsign still sets the half-hour but leaves both names
// alone.
TEST_F(StandOptionsTest, UpdateSetsTheHalfHourAndKeepsANewCallsignAsCoupled)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::string callsign;
        std::string wantBefore;
        std::string wantAfter;
    };
    const Case cases[] = {
        {"own callsign", "KLM1", "", "KLM1", "KLM1", ""},
        {"own callsign with underscore", "KLM1", "", "KLM1_", "KLM1", ""},
        {"no callsign yet", "", "", "KLM1", "KLM1", ""},
        {"second callsign", "KLM1", "", "KLM2", "KLM1", "KLM2"},
        {"coupled callsign again", "KLM1", "KLM2", "KLM2", "KLM1", "KLM2"},
        {"third callsign replaces the coupled one", "KLM1", "KLM2", "KLM3", "KLM1", "KLM3"},
        {"empty callsign", "KLM1", "KLM2", "", "KLM1", "KLM2"},
    };
    for (const Case& c : cases) {
        Stand s = stand("A1", 20.0);
        // The option to update is second in the list, so its id and its index differ. The first
        // must keep its single half-hour 20.
        s.options = {option(1), option(2, "PH-X", 3, {1})};
        s.options[1].csBefore = c.before;
        s.options[1].csAfter = c.after;
        ASSERT_TRUE(gf_updateOption(s, WeekTime{3, 9}, 2, c.callsign)) << c.name;
        EXPECT_EQ(s.options[1].hours, HalfHourSet{}.set(1).set(9)) << c.name;
        EXPECT_EQ(s.options[1].csBefore, c.wantBefore) << c.name;
        EXPECT_EQ(s.options[1].csAfter, c.wantAfter) << c.name;
        EXPECT_EQ(s.options[0].hours, HalfHourSet{}.set(20)) << c.name;
    }
}

TEST_F(StandOptionsTest, UpdateFindsOnlyAnOptionInUseWithThatId)
{
    Stand s = stand("A1", 20.0);
    s.options = {option(0), option(1)};
    // An option with id 0 exists here, yet asking for id 0 must find nothing, because 0 means
    // unused and is not a name to search by.
    EXPECT_FALSE(gf_updateOption(s, WeekTime{3, 9}, 0, "KLM1"));
    EXPECT_FALSE(gf_updateOption(s, WeekTime{3, 9}, 5, "KLM1"));
    EXPECT_EQ(s.options[0].hours, HalfHourSet{}.set(20));
    EXPECT_TRUE(gf_updateOption(s, WeekTime{3, 9}, 1, "KLM1"));
    EXPECT_TRUE(s.options[1].hours.test(9));
}

TEST_F(StandOptionsTest, UpdateBeyondTheDayIsLoggedAndFalse)
{
    Stand s = stand("A1", 20.0);
    s.options = {option(1)};
    // With the first callsign empty, a successful update would store KLM1 there. That it is still
    // empty after the call shows that the half-hour is set before the callsign is touched.
    s.options[0].csBefore = "";
    EXPECT_FALSE(gf_updateOption(s, WeekTime{2, 48}, 1, "KLM1"));
    EXPECT_EQ(s.options[0].csBefore, "");
    EXPECT_NE(takeLog().find("===> Update Option exception day=2 hh=48 invalid bitset position"),
              std::string::npos);
}

} // namespace
} // namespace twk
