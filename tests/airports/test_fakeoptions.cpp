// Fake stand options: the candidates by kind of stand, size and region,
// the running number of their registrations and callsigns, and their place
// after the stand's own options.
#include <set>

#include "airports/fakeoptions.h"
#include "airports/park_fixture.h"
#include "foundation/random.h"

namespace twk {
namespace {

using namespace testing;

// Wednesday 2024-01-10 10:15 UTC: day 3, half-hour 20.
constexpr std::int64_t wednesdayMorning = 1704881700;

// Checks how a stand gets one made-up option. The stand's flags, or for a gate the first letter of
// the airport code, choose a list of candidates, the radius rules out those that don't fit, and
// the pick is the first one left or a random one. lf_addFakeOption is tried on single stands with
// a context built by hand, while lf_addFakeOptions goes over the shared standList and takes day
// and half-hour from the clock, which SetUp fixes for that reason.
class FakeOptionsTest : public ParkTest {
protected:
    void SetUp() override
    {
        ParkTest::SetUp();
        gf_setClockSource([] { return wednesdayMorning; });
    }

    // Place and heading are the same for every stand, as the tests vary only flags and radius. The
    // flags come in the order cargo, ramp, heli; with all three false the stand is a gate.
    static Stand kindOf(const std::string& id, double radiusMetres, bool cargo, bool ramp, bool heli)
    {
        return Stand(id, {}, 52.3, 4.7, 0.0, radiusMetres, cargo, ramp, heli);
    }

    // A fake option is appended, so it is the last one. The list must not be empty, and the
    // callers assert its size first.
    static std::pair<std::string, std::string> pickOf(const Stand& s)
    {
        return {s.options.back().airline, s.options.back().type};
    }
};

// The heli flag goes before cargo, and cargo before ramp: H2 still gets the EC35 and C3 gets
// freighters. A gate whose letter has no table gets ZZZ B738 even at 4 m, whereas a K gate of 4 m
// gets nothing, because its table exists but no entry fits. Ramps have an upper limit too, as R2
// at 80 m shows.
TEST_F(FakeOptionsTest, CandidatesDependOnTheKindOfStandItsSizeAndTheRegion)
{
    using Pair = std::pair<std::string, std::string>;
    struct Case {
        const char* name;
        std::string code;
        Stand stand;
        std::set<Pair> allowed; // empty: no option
    };
    const Case cases[] = {
        // B738 fits a 20 m gate, B77W does not; the K table without size test would give B77W first.
        {"K gate for a narrow body", "KJFK", kindOf("G1", 20.0, false, false, false),
         {{"DAL", "B739"}, {"JBU", "BCS3"}, {"FFT", "A320"}, {"UAL", "B738"}, {"AAL", "B738"}, {"SWA", "B737"}}},
        {"L gate, small", "LFPG", kindOf("G2", 4.0, false, false, false), {{"ZZZ", "B738"}}},
        {"L gate, wide", "LFPG", kindOf("G3", 60.0, false, false, false), {{"ZZZ", "B738"}}},
        {"no code", "", kindOf("G4", 60.0, false, false, false), {{"ZZZ", "B738"}}},
        {"K gate too small for every airliner", "KJFK", kindOf("G5", 4.0, false, false, false), {}},
        {"helipad of any size", "EHAM", kindOf("H1", 1.0, false, false, true), {{"PVT", "EC35"}}},
        {"cargo helipad", "EHAM", kindOf("H2", 1.0, true, false, true), {{"PVT", "EC35"}}},
        {"cargo stand too small for a C208", "EHAM", kindOf("C1", 4.0, true, false, false), {}},
        {"cargo stand for a C208", "EHAM", kindOf("C2", 8.0, true, false, false), {{"FDX", "C208"}}},
        {"cargo ramp", "EHAM", kindOf("C3", 24.0, true, true, false),
         {{"FDX", "B752"}, {"FDX", "B763"}, {"UPS", "A306"}, {"DHK", "B763"}}},
        {"ramp", "KJFK", kindOf("R1", 5.5, false, true, false),
         {{"PVT", "C172"}, {"PVT", "C206"}, {"PVT", "P28A"}, {"PVT", "TBM9"}, {"PVT", "LJ25"}, {"PVT", "LJ60"}}},
        {"ramp too big for any", "EHAM", kindOf("R2", 80.0, false, true, false), {}},
    };
    // Without this each seed would give the same first fitting candidate.
    RANDOM.value = true;
    for (const Case& c : cases) {
        std::set<Pair> seen;
        // The seeds are fixed, so a run either finds all candidates every time or misses the same
        // one every time.
        for (std::uint32_t seed = 1; seed <= 60; ++seed) {
            gf_seedRandom(seed);
            // A fresh copy for each seed, because the call appends to the stand's options.
            Stand s = c.stand;
            FakeOptionContext context{3, HalfHourSet{}.set(20), 1, c.code};
            lf_addFakeOption(context, s);
            if (c.allowed.empty()) {
                EXPECT_TRUE(s.options.empty()) << c.name;
                // The running number is used up only when an option was added.
                EXPECT_EQ(context.next, 1) << c.name;
                continue;
            }
            ASSERT_EQ(s.options.size(), 1u) << c.name;
            EXPECT_EQ(context.next, 2) << c.name;
            seen.insert(pickOf(s));
        }
        for (const Pair& pick : seen)
            EXPECT_TRUE(c.allowed.contains(pick)) << c.name << ": " << pick.first << " " << pick.second;
        if (!c.allowed.empty()) {
            // Together with the check above this makes both sets equal: no pick lies outside the
            // list and none in it was missed.
            EXPECT_EQ(seen.size(), c.allowed.size()) << c.name << ": every fitting candidate can be picked";
        }
    }
}

// Relies on RANDOM being off when the test starts. EHAM and EDDF share the E table: at 33 m KLM
// B77W is taken, at 18 m that one no longer fits and the choice passes on to SAS A320.
TEST_F(FakeOptionsTest, WithoutRandomTheFirstFittingCandidateIsTaken)
{
    struct Case {
        std::string code;
        double radiusMetres;
        std::pair<std::string, std::string> pick;
    };
    const Case cases[] = {
        {"EHAM", 33.0, {"KLM", "B77W"}}, {"EDDF", 18.0, {"SAS", "A320"}}, {"CYYZ", 30.0, {"ACA", "B789"}},
        {"ZBAA", 18.0, {"CSA", "A320"}}, {"RJTT", 33.0, {"JAL", "A35K"}}, {"KSFO", 33.0, {"UAL", "B77W"}},
    };
    for (const Case& c : cases) {
        Stand s = kindOf("G1", c.radiusMetres, false, false, false);
        FakeOptionContext context{3, HalfHourSet{}.set(20), 1, c.code};
        lf_addFakeOption(context, s);
        ASSERT_EQ(s.options.size(), 1u) << c.code;
        EXPECT_EQ(pickOf(s), c.pick) << c.code;
    }
}

TEST_F(FakeOptionsTest, EveryStandGetsTheCurrentHalfHourAndConsecutiveNumbers)
{
    standList = {kindOf("G1", 33.0, false, false, false), kindOf("C1", 4.0, true, false, false),
                 kindOf("G2", 33.0, false, false, false), kindOf("H1", 3.0, false, false, true)};
    // Four options of its own separate the two counters: the running number goes on from stand to
    // stand, the option id counts within one stand. The fake option here gets id 5 but the name
    // REGFAKE2.
    standList[2].options = {option(1), option(2), option(3), option(4)};
    lf_addFakeOptions("EHAM");

    ASSERT_EQ(standList[0].options.size(), 1u);
    const StandOption& first = standList[0].options[0];
    EXPECT_EQ(first.airline, "KLM");
    EXPECT_EQ(first.type, "B77W");
    EXPECT_EQ(first.registration, "REGFAKE1");
    EXPECT_EQ(first.csBefore, "FAKE1");
    EXPECT_EQ(first.csAfter, "");
    EXPECT_EQ(first.hours, HalfHourSet{}.set(20));
    EXPECT_EQ(first.day, 3);
    EXPECT_EQ(first.id, 1);
    EXPECT_TRUE(first.soft);
    EXPECT_FALSE(first.learned);

    EXPECT_TRUE(standList[1].options.empty()); // nothing fits: no number used

    ASSERT_EQ(standList[2].options.size(), 5u);
    EXPECT_EQ(standList[2].options[4].id, 5);
    EXPECT_EQ(standList[2].options[4].registration, "REGFAKE2");
    EXPECT_EQ(standList[2].options[4].csBefore, "FAKE2");

    ASSERT_EQ(standList[3].options.size(), 1u);
    EXPECT_EQ(standList[3].options[0].registration, "REGFAKE3");
    EXPECT_EQ(pickOf(standList[3]), (std::pair<std::string, std::string>{"PVT", "EC35"}));
}

// A letter without a table gives an empty list, and lowercase letters don't match. An empty list
// is what leads to the ZZZ B738 fallback for the gate at LFPG above.
TEST_F(FakeOptionsTest, GateTablesFollowTheFirstLetterOfTheCode)
{
    EXPECT_EQ(gf_fakeGateCandidates('K').size(), 10u);
    EXPECT_EQ(gf_fakeGateCandidates('C').size(), 4u);
    EXPECT_EQ(gf_fakeGateCandidates('E').size(), 7u);
    EXPECT_EQ(gf_fakeGateCandidates('Z').size(), 3u);
    EXPECT_EQ(gf_fakeGateCandidates('R').size(), 3u);
    for (const char letter : {'L', 'k', 'e', '\0', 'Y'})
        EXPECT_TRUE(gf_fakeGateCandidates(letter).empty()) << letter;
    // FFT with the A320 twice doubles its chance.
    int fft = 0;
    for (const FakeCandidate& c : gf_fakeGateCandidates('K'))
        fft += c.airline == "FFT" && c.type == "A320";
    EXPECT_EQ(fft, 2);
}

} // namespace
} // namespace twk
