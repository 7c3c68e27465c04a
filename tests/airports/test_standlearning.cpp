// Stand occupancy learning: the options that parked aircraft leave, by
// weekday and half-hour, real and soft, with the half-hours filled between
// two learnings; the learned file those options give; the recent-learning
// table.
#include <optional>
#include <pugixml.hpp>

#include "airports/learning_fixture.h"
#include "airports/parkingfile.h"
#include "foundation/text.h"

namespace twk {
namespace {

using testing::eham;
using testing::metresFrom;

// Two stands are enough for these tests. The learning calls count stands from 1, so stand number 1
// is standList[0] and number 2 is standList[1]; the order of the addStand calls decides which is
// which.
class StandLearningTest : public testing::LearningTest {
protected:
    void SetUp() override
    {
        LearningTest::SetUp();
        addStand("A1", eham);
        addStand("A2", metresFrom(eham, 90.0, 60.0));
    }
};

// One call of the learning, as the live aircraft manager makes it.
struct Visit {
    bool soft;
    // Weekday and half-hour. Monday is 1 and Sunday 7, and half-hours run from 0 to 47, so {3, 20}
    // is Wednesday 10:00 and {7, 46} is Sunday 23:00.
    WeekTime when;
    bool fill;
    // Passed to the real learning alone. The soft call has no such parameter, so in a soft row
    // this value changes nothing.
    bool forget;
    bool learns;                   // the result
    const char* callsign = nullptr; // another callsign than the aircraft's
};

// What one option must hold after the last visit of a case. The registration has no member here
// because each case uses the same aircraft, and the loop compares it with a fixed text.
struct OptionWant {
    std::int32_t id;
    std::int32_t day;
    std::vector<std::size_t> hours;
    std::string csBefore;
    std::string csAfter;
    bool soft;
};

struct VisitCase {
    const char* name;
    std::vector<StandOption> before; // the stand's options before the visits
    std::vector<Visit> visits;
    std::vector<OptionWant> after;
    // Counts the calls that taught something, not the half-hours set. A leaving that fills 21, 22
    // and 23 adds one, so with its arrival the case expects 2.
    std::int32_t updates;
    // A slot pairs a time with the id of the option the aircraft was learned into. An empty
    // optional means that the stand must hold no entry for the aircraft.
    std::optional<LearnedSlot> realSlot; // the stand's element for the aircraft
    std::optional<LearnedSlot> softSlot;
};

// Gives a copy of the entry, or nothing for an unknown aircraft. find leaves the map as it is, so
// a missing entry can be told from one with default values.
std::optional<LearnedSlot> slotOf(const std::unordered_map<std::uint32_t, LearnedSlot>& map, std::uint32_t hexid)
{
    const auto found = map.find(hexid);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// Arrival: fill and forget off; leaving: both on.
constexpr bool real = false;
constexpr bool soft = true;

// Runs each case on stand 1 and compares the options, the update counter and both slots. The real
// slot keeps the arrival: a second arrival at half-hour 22 leaves it at {3, 20}. The soft slot
// moves with each visit that teaches, from {3, 20} to {3, 23}. Real and soft learning keep
// separate options and separate slots, even for the same half-hour.
TEST_F(StandLearningTest, ParkedAircraftLeaveTheOptionsOfTheirVisits)
{
    // Filling joins visits up to five half-hours apart: 20 to 25 sets all six, while 20 to 26 sets
    // just the two ends. Across midnight the fill needs an option the aircraft already has on the
    // new day. With Monday option 1 in place, Sunday 46 to Monday 1 adds half-hour 1 to it, adds
    // 47 to Sunday's option and opens option 3 with 0 and 1. Without a Monday option, 47 and 0
    // stay unset and the real slot remains.
    const std::vector<VisitCase> cases = {
        {"an arrival opens an option", {}, {{real, {3, 20}, false, false, true}}, {{1, 3, {20}, "KLM1234", "", false}},
         1, LearnedSlot{{3, 20}, 1}, std::nullopt},
        {"leaving fills the half-hours back to the arrival and forgets the aircraft",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 23}, true, true, true}},
         {{1, 3, {20, 21, 22, 23}, "KLM1234", "", false}},
         2, std::nullopt, std::nullopt},
        {"five half-hours on are still filled",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 25}, true, true, true}},
         {{1, 3, {20, 21, 22, 23, 24, 25}, "KLM1234", "", false}},
         2, std::nullopt, std::nullopt},
        {"six half-hours on only the leaving one is set",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 26}, true, true, true}},
         {{1, 3, {20, 26}, "KLM1234", "", false}},
         2, std::nullopt, std::nullopt},
        {"another arrival the same day adds its half-hour without a fill",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 22}, false, false, true}},
         {{1, 3, {20, 22}, "KLM1234", "", false}},
         2, LearnedSlot{{3, 20}, 1}, std::nullopt},
        {"visits on other weekdays get options of their own",
         {},
         {{real, {3, 20}, false, false, true}, {real, {4, 20}, false, false, true}, {real, {3, 21}, false, false, true}},
         {{1, 3, {20, 21}, "KLM1234", "", false}, {2, 4, {20}, "KLM1234", "", false}},
         3, LearnedSlot{{3, 20}, 1}, std::nullopt},
        {"the same half-hour again teaches nothing",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 20}, false, false, false}},
         {{1, 3, {20}, "KLM1234", "", false}},
         1, LearnedSlot{{3, 20}, 1}, std::nullopt},
        {"leaving in the arrival's half-hour teaches nothing but forgets the aircraft",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 20}, true, true, false}},
         {{1, 3, {20}, "KLM1234", "", false}},
         1, std::nullopt, std::nullopt},
        {"a second callsign becomes the coupled one",
         {},
         {{real, {3, 20}, false, false, true}, {real, {3, 22}, true, true, true, "KLM99X"}},
         {{1, 3, {20, 21, 22}, "KLM1234", "KLM99X", false}},
         2, std::nullopt, std::nullopt},
        {"a callsign keeps all but one trailing underscore",
         {},
         {{real, {3, 20}, false, false, true, "KLM1234__"}},
         {{1, 3, {20}, "KLM1234_", "", false}},
         1, LearnedSlot{{3, 20}, 1}, std::nullopt},
        // Sunday 23:00 to Monday 00:30, with a Monday option learned before.
        {"across midnight into a new option of the new day",
         {testing::LearningTest::learnedOption(1, 1, {10})},
         {{real, {7, 46}, false, false, true}, {real, {1, 1}, true, true, true}},
         {{1, 1, {1, 10}, "KLM1234", "", false},
          {2, 7, {46, 47}, "KLM1234", "", false},
          {3, 1, {0, 1}, "KLM1234", "", false}},
         2, std::nullopt, std::nullopt},
        {"across midnight without an option of the new day nothing is filled",
         {},
         {{real, {7, 46}, false, false, true}, {real, {1, 1}, true, true, true}},
         {{1, 7, {46}, "KLM1234", "", false}, {2, 1, {1}, "KLM1234", "", false}},
         2, LearnedSlot{{7, 46}, 1}, std::nullopt},
        {"an option of the parking file is never changed",
         {[] {
             // An immediately called lambda lets the row alter the helper's option in place.
             // Clearing the learned flag makes it count as an option of the parking file: both
             // visits must then return false, count nothing and leave no slot, although
             // registration, day and callsign fit.
             StandOption fromFile = testing::LearningTest::learnedOption(1, 3, {10});
             fromFile.learned = false;
             return fromFile;
         }()},
         {{real, {3, 20}, false, false, false}, {real, {3, 22}, true, true, false}},
         {{1, 3, {10}, "KLM1234", "", false}},
         0, std::nullopt, std::nullopt},
        {"an unused option is passed over and dropped from the end",
         {testing::LearningTest::learnedOption(0, 3, {10})},
         {{real, {3, 20}, false, false, true}},
         {{1, 3, {20}, "KLM1234", "", false}},
         1, LearnedSlot{{3, 20}, 1}, std::nullopt},
        {"soft learning keeps an option of its own beside the real one",
         {},
         {{real, {3, 20}, false, false, true}, {soft, {3, 20}, false, false, true}},
         {{1, 3, {20}, "KLM1234", "", false}, {2, 3, {20}, "KLM1234", "", true}},
         2, LearnedSlot{{3, 20}, 1}, LearnedSlot{{3, 20}, 2}},
        {"soft learning fills and moves on with the aircraft",
         {},
         {{soft, {3, 20}, false, false, true}, {soft, {3, 23}, true, false, true}},
         {{1, 3, {20, 21, 22, 23}, "KLM1234", "", true}},
         2, std::nullopt, LearnedSlot{{3, 23}, 1}},
        {"soft learning of a set half-hour teaches nothing and keeps the aircraft",
         {},
         {{soft, {3, 20}, false, false, true}, {soft, {3, 20}, true, false, false}},
         {{1, 3, {20}, "KLM1234", "", true}},
         1, std::nullopt, LearnedSlot{{3, 20}, 1}},
        {"soft learning across midnight opens a soft option of the new day",
         {testing::LearningTest::learnedOption(1, 1, {10}, "PH-BGA", true)},
         {{soft, {7, 47}, false, false, true}, {soft, {1, 0}, true, false, true}},
         {{1, 1, {0, 10}, "KLM1234", "", true},
          {2, 7, {47}, "KLM1234", "", true},
          {3, 1, {0}, "KLM1234", "", true}},
         2, std::nullopt, LearnedSlot{{1, 0}, 3}},
    };
    for (const VisitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on one fixture, so options, both slot maps and the counter are reset here.
        // A slot left by one case would otherwise make the next one fill from an arrival that
        // isn't its own.
        standList[0].options = c.before;
        standList[0].realLearned.clear();
        standList[0].softLearned.clear();
        learnedUpdates = 0;
        for (const Visit& v : c.visits) {
            // The aircraft is built anew for each visit. What links an arrival to its leaving is
            // thus the stand's slot, found by the aircraft's hex id, and not something kept in the
            // aircraft object.
            LiveAircraft a = aircraft(v.callsign ? v.callsign : "KLM1234");
            const bool learned = v.soft ? lf_addSoftOption(1, a, v.fill, v.when)
                                        : gf_addRealOption(1, a, v.fill, v.when, v.forget);
            EXPECT_EQ(learned, v.learns) << v.when.text();
        }
        const std::vector<StandOption>& options = standList[0].options;
        // An assertion, because the loop uses the same index for both lists and would read past
        // the end of the shorter one.
        ASSERT_EQ(options.size(), c.after.size());
        for (std::size_t i = 0; i < options.size(); ++i) {
            const OptionWant& want = c.after[i];
            EXPECT_EQ(options[i].id, want.id) << i;
            EXPECT_EQ(options[i].day, want.day) << i;
            EXPECT_EQ(halfHoursOf(options[i]), want.hours) << i;
            EXPECT_EQ(options[i].csBefore, want.csBefore) << i;
            EXPECT_EQ(options[i].csAfter, want.csAfter) << i;
            EXPECT_EQ(options[i].soft, want.soft) << i;
            EXPECT_EQ(options[i].registration, "PH-BGA") << i;
        }
        EXPECT_EQ(learnedUpdates, c.updates);
        // The key is the hex id of the fixture's default aircraft. After the has_value comparison,
        // a slot found here means the case has one too, so both can be dereferenced.
        const auto realSlot = slotOf(standList[0].realLearned, 0x484001);
        ASSERT_EQ(realSlot.has_value(), c.realSlot.has_value());
        if (realSlot) {
            EXPECT_EQ(realSlot->when, c.realSlot->when);
            EXPECT_EQ(realSlot->optionId, c.realSlot->optionId);
        }
        const auto softSlot = slotOf(standList[0].softLearned, 0x484001);
        ASSERT_EQ(softSlot.has_value(), c.softSlot.has_value());
        if (softSlot) {
            EXPECT_EQ(softSlot->when, c.softSlot->when);
            EXPECT_EQ(softSlot->optionId, c.softSlot->optionId);
        }
        // No case names stand 2, so an option there would mean that the stand number was turned
        // into the wrong index.
        EXPECT_TRUE(standList[1].options.empty());
    }
}

// The calls are interleaved on purpose: the second aircraft arrives at 24 before the first is told
// to leave at 22. Each leaving must fill from its own arrival, 20 to 22 and 24 to 26, which works
// because slots are kept by hex id. With both gone, no real slot remains.
TEST_F(StandLearningTest, TwoAircraftAtOneStandLearnApart)
{
    LiveAircraft klm = aircraft("KLM1234", "PH-BGA", 0x484001);
    LiveAircraft tra = aircraft("TRA5", "PH-HXA", 0x484002);
    EXPECT_TRUE(gf_addRealOption(1, klm, false, {3, 20}, false));
    EXPECT_TRUE(gf_addRealOption(1, tra, false, {3, 24}, false));
    EXPECT_TRUE(gf_addRealOption(1, klm, true, {3, 22}, true));
    EXPECT_TRUE(gf_addRealOption(1, tra, true, {3, 26}, true));
    const std::vector<StandOption>& options = standList[0].options;
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(halfHoursOf(options[0]), (std::vector<std::size_t>{20, 21, 22}));
    EXPECT_EQ(options[1].registration, "PH-HXA");
    EXPECT_EQ(options[1].airline, "TRA");
    EXPECT_EQ(halfHoursOf(options[1]), (std::vector<std::size_t>{24, 25, 26}));
    EXPECT_TRUE(standList[0].realLearned.empty());
    EXPECT_EQ(learnedUpdates, 4);
}

// The two flags of a row are the expected results. Real learning needs all three inputs, while
// soft learning is content with a known stand. With two stands in the list, number 9 is out of
// range, and 0 stands for no stand.
TEST_F(StandLearningTest, RealLearningNeedsAStandARegistrationAndACallsign)
{
    struct Case {
        const char* name;
        const char* callsign;
        const char* registration;
        std::int32_t standNumber;
        bool real;
        bool soft;
    };
    const Case cases[] = {
        {"both", "KLM1234", "PH-BGA", 1, true, true},
        {"no callsign", "", "PH-BGA", 1, false, true},
        {"no registration", "KLM1234", "", 1, false, true},
        {"unknown stand", "KLM1234", "PH-BGA", 9, false, false},
        {"no stand number", "KLM1234", "PH-BGA", 0, false, false},
    };
    for (const Case& c : cases) {
        // Without this the soft option of an earlier row would already hold half-hour 20, and the
        // soft call would return false for having nothing new to learn.
        for (Stand& s : standList)
            s.options.clear();
        LiveAircraft a = aircraft("KLM1234", c.registration);
        a.callsign = c.callsign;
        // Real goes first and soft second, at the same half-hour. In the first row both still
        // succeed, because a real option doesn't count as the soft one.
        EXPECT_EQ(gf_addRealOption(c.standNumber, a, false, {3, 20}, false), c.real) << c.name;
        EXPECT_EQ(lf_addSoftOption(c.standNumber, a, false, {3, 20}), c.soft) << c.name;
    }
    {
        // The inner block holds the table lock just for the clearing and gives it back before the
        // learning calls below. With an empty list, stand number 1 is as unknown as 9 was.
        const auto tables = gf_lockParkTables();
        standList.clear();
    }
    LiveAircraft a = aircraft();
    EXPECT_FALSE(gf_addRealOption(1, a, false, {3, 20}, false));
    EXPECT_FALSE(lf_addSoftOption(1, a, false, {3, 20}));
    // The arrow opens the messages for failures such as those in the next test. Being refused for
    // a missing input is ordinary and must stay silent.
    EXPECT_EQ(takeLog().find("===>"), std::string::npos) << "no message for any of these";
}

// Half-hour 48 is one past the last bit of the day. The range error must end inside the learning
// functions: the caller gets false, the counter stays at 0 and no half-made option is left on the
// stand.
TEST_F(StandLearningTest, HalfHourBeyondTheDayIsLoggedAndTeachesNothing)
{
    LiveAircraft a = aircraft();
    // A new option, and one already there.
    EXPECT_FALSE(gf_addRealOption(1, a, false, {3, 48}, false));
    EXPECT_TRUE(standList[0].options.empty());
    standList[0].options = {learnedOption(1, 3, {20})};
    EXPECT_FALSE(gf_addRealOption(1, a, false, {3, 48}, false));
    EXPECT_FALSE(lf_addSoftOption(1, a, false, {3, 48}));
    EXPECT_EQ(learnedUpdates, 0);
    const std::string log = takeLog();
    // The whole log is compared, so the three failing calls must give exactly one line each, in
    // call order, and nothing else may have been logged.
    EXPECT_EQ(log,
              "===> Add real option exception, hh_now: 48, invalid bitset position\n"
              "===> Add real option exception, hh_now: 48, invalid bitset position\n"
              "===> Add soft option exception, hh_now: 48, invalid bitset position\n");
}

TEST_F(StandLearningTest, EveryLearnedChangeIsCountedAndShown)
{
    LiveAircraft a = aircraft();
    // The number shown in the window is set to zero by hand, so the checks below see what these
    // calls put there.
    mainWindow.learnedUpdatesShown = 0;
    EXPECT_TRUE(gf_addRealOption(1, a, false, {3, 20}, false));
    EXPECT_EQ(mainWindow.learnedUpdatesShown.load(), 1);
    EXPECT_TRUE(gf_addRealOption(1, a, true, {3, 23}, true));
    EXPECT_TRUE(lf_addSoftOption(2, a, false, {3, 23}));
    EXPECT_EQ(learnedUpdates, 3);
    EXPECT_EQ(mainWindow.learnedUpdatesShown.load(), 3);
    // The leaving at 23 has already set that half-hour in the option, so this arrival adds
    // nothing. It returns false, and the shown number stays at 3.
    EXPECT_FALSE(gf_addRealOption(1, a, false, {3, 23}, false));
    EXPECT_EQ(mainWindow.learnedUpdatesShown.load(), 3);
}

// The arguments after the aircraft are the number of half-hours, the stand number and the option
// id. The number takes in the given half-hour itself: 4 from half-hour 2 sets 2, 1, 0 and 47. The
// step below 0 stays in the same option, without a look at its weekday.
TEST_F(StandLearningTest, FillingBackStopsAtTheFirstHalfHourThatCannotBeSet)
{
    standList[0].options = {learnedOption(1, 3, {})};
    const LiveAircraft a = aircraft("KLM77");
    // Four before half-hour 2 reach back into the previous day: 47, 0, 1.
    lf_fillHalfHoursBack({3, 2}, a, 4, 1, 1);
    EXPECT_EQ(halfHoursOf(standList[0].options[0]), (std::vector<std::size_t>{0, 1, 2, 47}));
    // Filling also notes the callsign. The option already has another one as its first, so this
    // one becomes the coupled callsign.
    EXPECT_EQ(standList[0].options[0].csAfter, "KLM77");
    // An option id that no option has sets nothing.
    lf_fillHalfHoursBack({3, 10}, a, 3, 1, 5);
    EXPECT_EQ(halfHoursOf(standList[0].options[0]), (std::vector<std::size_t>{0, 1, 2, 47}));
    // An unknown stand is passed over.
    lf_fillHalfHoursBack({3, 10}, a, 3, 9, 1);
}

// The distance is counted forward around the day, modulo 48. From 46 to 0 it is 2 and refused,
// from 46 to 1 it is 3 and accepted, and from 20 to 19 it is 47 and accepted. Force accepts at any
// distance.
TEST_F(StandLearningTest, RecentLearningRefusesTheNextTwoHalfHours)
{
    struct Case {
        std::uint32_t stored; // half-hour of the aircraft's entry
        WeekTime when;
        bool force;
        bool accepted;
    };
    const Case cases[] = {
        {46, {1, 0}, false, false}, // two half-hours on, across midnight
        {46, {1, 1}, false, true},  // three
        {46, {1, 0}, true, true},
        {20, {5, 20}, false, false}, // the weekday is not looked at
        {20, {3, 19}, false, true},  // an earlier half-hour is 47 away
    };
    for (const Case& c : cases) {
        // The entry with key 7 belongs to another aircraft. It must keep its place and value
        // whatever happens to the second one.
        lastLearnedSlots = {{7, 3}, {0x484001, c.stored}};
        EXPECT_EQ(lf_recentlyLearned(c.when, 0x484001, c.force), c.accepted) << c.stored << " " << c.when.text();
        const std::uint32_t now = static_cast<std::uint32_t>(c.when.halfHour);
        EXPECT_EQ(lastLearnedSlots,
                  (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 3}, {0x484001, c.accepted ? now : c.stored}}));
    }
    lastLearnedSlots = {{7, 3}};
    // An aircraft without an entry is accepted and gets one at the end of the table.
    EXPECT_TRUE(lf_recentlyLearned({2, 9}, 0x484001, false));
    EXPECT_EQ(lastLearnedSlots, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7, 3}, {0x484001, 9}}));
    // The two names must refer to one table, so that a change made through one is seen through the
    // other.
    EXPECT_EQ(&lastLearnedSlots, &recentLearned);
}

// What the visits of a few aircraft leave in the airport's learned file.
TEST_F(StandLearningTest, LearnedFileHoldsWhatTheVisitsTaught)
{
    // The table already gives airline and type for this registration, so its options are written
    // without airl and type. The other two registrations have no record here, and their options
    // carry both.
    dbaseRecords["PH-BGA"] = DbaseRecord{"KLM", "B738", "", false};
    LiveAircraft klm = aircraft("KLM1234", "PH-BGA", 0x484001);
    LiveAircraft tra = aircraft("TRA5", "PH-HXA", 0x484002);
    LiveAircraft guess = aircraft("EZY12", "G-EZAA", 0x400001, "A320");
    // KLM stands at A1 on Wednesday from 10:00 to 11:30 and comes back on
    // Thursday; Transavia stands there on Wednesday night across midnight;
    // the easyJet seen near the airport is guessed at A2.
    EXPECT_TRUE(gf_addRealOption(1, klm, false, {3, 20}, false));
    EXPECT_TRUE(gf_addRealOption(1, klm, true, {3, 23}, true));
    EXPECT_TRUE(gf_addRealOption(1, klm, false, {4, 20}, false));
    EXPECT_TRUE(gf_addRealOption(1, tra, false, {3, 47}, false));
    // The two visits are two half-hours apart, but this aircraft has no Thursday option yet.
    // Half-hour 0 is therefore not filled, and the file gets hh=47 and hh=1 in separate options.
    // The Thursday option of the other aircraft at the same stand doesn't count.
    EXPECT_TRUE(gf_addRealOption(1, tra, true, {4, 1}, true));
    EXPECT_TRUE(lf_addSoftOption(2, guess, false, {3, 30}));
    EXPECT_TRUE(lf_addSoftOption(2, guess, true, {3, 31}));

    AirportFileData data;
    data.code = "EHAM";
    data.airport_name = "Schiphol";
    data.publisher = "stock";
    data.stands = standList;
    const std::filesystem::path path = learnedStockFolder / "EHAM.xml";
    ASSERT_TRUE(gf_writeAirportFile(data, path, true));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(path.c_str()));
    std::vector<std::string> written;
    // Each stand becomes one line of text, with the attributes in document order. The comparison
    // below thus covers names, values, order and absent attributes at once.
    for (const pugi::xml_node parkpos : document.child("parkpositions").children("parkpos")) {
        std::string line = std::string(parkpos.attribute("id").value()) + ":";
        for (const pugi::xml_node opt : parkpos.children("opt")) {
            line += " [";
            for (const pugi::xml_attribute attribute : opt.attributes())
                line += std::string(attribute.name()) + "=" + attribute.value() + ";";
            line += "]";
        }
        written.push_back(line);
    }
    EXPECT_EQ(written, (std::vector<std::string>{
                           "A1: [reg=PH-BGA;day=3;hh=20,21,22,23;cs=KLM1234;]"
                           " [reg=PH-BGA;day=4;hh=20;cs=KLM1234;]"
                           " [reg=PH-HXA;airl=TRA;type=B738;day=3;hh=47;cs=TRA5;]"
                           " [reg=PH-HXA;airl=TRA;type=B738;day=4;hh=1;cs=TRA5;]",
                           "A2: [reg=G-EZAA;airl=EZY;type=A320;soft=true;day=3;hh=30,31;cs=EZY12;]",
                       }));
}

} // namespace
} // namespace twk
