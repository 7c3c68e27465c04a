// Clock texts, week time, slot distances and half-hour sets on a fixed clock.
#include "foundation/timeutil.h"

#include "foundation/log.h"
#include "foundation/runstate.h"

#include <gtest/gtest.h>

#include "support/testing.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace twk;

namespace {

constexpr std::int64_t monday140327 = 1704722607; // Mon Jan  8 14:03:27 2024 UTC
constexpr std::int64_t day = 86400;

// Fixes the PC clock and leaves the program clock on it.
class Clock : public ::testing::Test {
protected:
    void SetUp() override { setNow(monday140327); }
    void TearDown() override
    {
        // The source set by setNow holds a pointer to this fixture, so it must be taken out before
        // the object is gone. The two variables below are global and would carry over into the
        // next case.
        gf_setClockSource({});
        rtProfessional = false;
        latestTrafficTimestamp = 0.0;
    }
    void setNow(std::int64_t seconds)
    {
        now = seconds;
        // The source reads the member at each call, so the clock stands still until a case sets it
        // again.
        gf_setClockSource([this] { return now; });
    }
    std::int64_t now = 0;
};

// Captures the log lines written during a case.
class LogCapture {
public:
    LogCapture()
    {
        previous = fs::current_path();
        folder = twk::testing::makeTempFolder("twk_time");
        // An exception, because gtest's fatal assertions can't be used in a constructor. It comes
        // before the working folder changes, as the destructor doesn't run for an object that was
        // never completed.
        if (folder.empty())
            throw std::runtime_error("no temporary folder");
        fs::current_path(folder);
        gf_openLog();
    }
    ~LogCapture()
    {
        // Close, leave, delete, in this order: Windows removes neither an open file nor the
        // current folder.
        gf_closeLog();
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The lines after the header.
    std::vector<std::string> lines()
    {
        // The log stays open while it is read through a second stream, so what it still buffers
        // has to be written out first.
        gf_flushLog();
        std::ifstream in(folder / "Log.txt");
        std::vector<std::string> out;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }

private:
    fs::path previous;
    fs::path folder;
};

} // namespace

TEST_F(Clock, TextsOfAKnownMoment)
{
    // The day is padded with a blank to two places, so "Jan  8" has two blanks and the text is 24
    // characters long for one-digit and two-digit days alike.
    EXPECT_EQ(gf_utcTimeText(monday140327), "Mon Jan  8 14:03:27 2024");
    EXPECT_EQ(gf_utcTimeText(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(gf_utcTimeText(monday140327 + 5 * day).size(), 24u);
    EXPECT_EQ(gf_utcTimeText(1735689599), "Tue Dec 31 23:59:59 2024");
    EXPECT_EQ(gf_utcClockText(), "14:03:27");
    EXPECT_EQ(gf_nowClockText(), "14:03:27");
    EXPECT_EQ(gf_utcDateText(), "Jan  8, 2024");
    setNow(monday140327 + 10 * day);
    EXPECT_EQ(gf_utcDateText(), "Jan 18, 2024");
}

TEST_F(Clock, DateTokenTextAndItsDailyChange)
{
    // Month, day padded to two places, and year follow each other without separators: "JAN", " 8"
    // and "2024".
    EXPECT_EQ(lf_dateTokenText(monday140327), "JAN 82024");
    EXPECT_EQ(lf_dateTokenText(monday140327 + 10 * day), "JAN182024");

    // Takes the 50607 seconds since 00:00 off, which leaves the start of that Monday in UTC. The
    // token has to stay the same up to the last second, midnight + 86399, and change at 86400; its
    // content doesn't matter here.
    const std::int64_t midnight = monday140327 - (14 * 3600 + 3 * 60 + 27);
    setNow(midnight);
    const std::string token = gf_dateToken();
    EXPECT_FALSE(token.empty());
    setNow(midnight + day - 1);
    EXPECT_EQ(gf_dateToken(), token);
    setNow(midnight + day);
    EXPECT_NE(gf_dateToken(), token);
}

TEST_F(Clock, WeekTimeOfAKnownMoment)
{
    // Days count from Monday as 1 to Sunday as 7, half hours from 0: 14:03 is 14 * 2 + 0 = 28.
    EXPECT_EQ(gf_weekTime(), (WeekTime{1, 28}));
    EXPECT_EQ(lf_halfHourSlot(), 28);
    EXPECT_EQ(gf_weekTime().text(), "day=1 hh=28");
    setNow(monday140327 + 6 * day); // Sunday
    EXPECT_EQ(gf_weekTime(), (WeekTime{7, 28}));
}

TEST_F(Clock, WeekTimeTakesDayAndSlotFromOneReading)
{
    // A clock that moves on at every reading, from Monday 23:59:59 into Tuesday.
    const std::int64_t beforeMidnight = monday140327 - (14 * 3600 + 3 * 60 + 27) + day - 1;
    // The first reading gives 23:59:59 and the second 00:00:00. Taking day and slot from different
    // readings would mix them into {1, 0} or {2, 47}, each nearly a day off. Which single reading
    // is used is left open, so both whole answers pass.
    std::int64_t reading = beforeMidnight;
    gf_setClockSource([&reading] { return reading++; });
    const WeekTime week = gf_weekTime();
    EXPECT_TRUE(week == (WeekTime{1, 47}) || week == (WeekTime{2, 0})) << week.text();
}

TEST(TimeSlots, HalfHourBoundaries)
{
    // The slot is twice the hour, plus one from minute 30 on: 13:29 gives 26 and 13:30 gives 27.
    EXPECT_EQ(lf_halfHourSlotOf(0, 0), 0);
    EXPECT_EQ(lf_halfHourSlotOf(0, 29), 0);
    EXPECT_EQ(lf_halfHourSlotOf(0, 30), 1);
    EXPECT_EQ(lf_halfHourSlotOf(13, 29), 26);
    EXPECT_EQ(lf_halfHourSlotOf(13, 30), 27);
    EXPECT_EQ(lf_halfHourSlotOf(23, 59), 47);
    const std::int64_t midnight = 1704672000; // Mon Jan  8 00:00:00 2024
    EXPECT_EQ(lf_weekTimeAt(midnight + 29 * 60 + 59), (WeekTime{1, 0}));
    EXPECT_EQ(lf_weekTimeAt(midnight + 30 * 60), (WeekTime{1, 1}));
    // One second before Monday is still Sunday's last slot, so the day must not come out as 0.
    EXPECT_EQ(lf_weekTimeAt(midnight - 1), (WeekTime{7, 47}));
}

TEST_F(Clock, ProgramClockFollowsProfessionalTrafficTimestamps)
{
    // One day ahead of the PC clock, so a result shows which clock it came from: weekday 2 from
    // the traffic, the date Jan 8 from the PC.
    const double traffic = static_cast<double>(monday140327 + day) + 0.75; // Tuesday
    latestTrafficTimestamp = traffic;
    EXPECT_EQ(gf_programTime(), monday140327); // not professional: the PC clock
    rtProfessional = true;
    EXPECT_EQ(gf_programTime(), monday140327 + day); // cut to whole seconds
    EXPECT_EQ(gf_weekTime(), (WeekTime{2, 28}));
    EXPECT_EQ(gf_nowClockText(), "14:03:27");
    EXPECT_EQ(gf_utcDateText(), "Jan  8, 2024"); // the PC clock stays for the date
    latestTrafficTimestamp = 0.0;
    EXPECT_EQ(gf_programTime(), monday140327); // no line yet
    latestTrafficTimestamp = 0.4;
    EXPECT_EQ(gf_programTime(), monday140327); // cut to 0
}

TEST(TimeDays, DecodeAndNames)
{
    // The arrays start at 0 and the days at 1, hence the index d - 1.
    const char* abbreviations[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int d = 1; d <= 7; ++d) {
        EXPECT_EQ(lf_decodeDay(abbreviations[d - 1]), d);
        EXPECT_EQ(gf_dayName(d), names[d - 1]);
    }
    EXPECT_EQ(gf_dayName(0), "wrong day");
    EXPECT_EQ(gf_dayName(8), "wrong day");
    EXPECT_EQ(gf_dayName(-1), "wrong day");
}

TEST(TimeDays, UnknownAbbreviationIsLoggedAndGivesZero)
{
    // Created before the calls, since it opens the log they write to. Only the exact three-letter
    // form matches, case included, and 0 is no valid day, so callers can recognise the failure.
    LogCapture log;
    EXPECT_EQ(lf_decodeDay("mon"), 0);
    EXPECT_EQ(lf_decodeDay("Monday"), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"lf_decodeDay ?  mon", "lf_decodeDay ?  Monday"}));
}

TEST(TimeWeek, PackedFormHasTheHalfHourOnTop)
{
    const WeekTime week{3, 47};
    // The day is in the low 32 bits. The 47 must be a 64-bit value before the shift, as shifting
    // an int by 32 is undefined. Packed values sort by half hour first, not by time within the
    // week.
    EXPECT_EQ(week.packed(), (std::uint64_t{47} << 32) | 3u);
    EXPECT_EQ(WeekTime::unpacked(week.packed()), week);
    EXPECT_EQ(WeekTime::unpacked(0), (WeekTime{0, 0}));
}

TEST(TimeWeek, SteppingWrapsDaysAndTheWeek)
{
    // Days run from 1 to 7, so stepping back from Monday's first slot must give 7 and not 0, and
    // stepping on from Sunday's last must give 1 and not 8.
    EXPECT_EQ((WeekTime{1, 0}).previous(), (WeekTime{7, 47}));
    EXPECT_EQ((WeekTime{3, 0}).previous(), (WeekTime{2, 47}));
    EXPECT_EQ((WeekTime{3, 5}).previous(), (WeekTime{3, 4}));
    EXPECT_EQ((WeekTime{7, 47}).next(), (WeekTime{1, 0}));
    EXPECT_EQ((WeekTime{2, 47}).next(), (WeekTime{3, 0}));
    EXPECT_EQ((WeekTime{2, 5}).next(), (WeekTime{2, 6}));
}

TEST(TimeWeek, OrderWrapsFromSundayIntoMonday)
{
    // Monday counts as after Sunday although its number is smaller. Saturday against Monday goes
    // by the plain numbers.
    EXPECT_TRUE((WeekTime{1, 0}).isLaterThan(WeekTime{7, 47}));
    EXPECT_FALSE((WeekTime{7, 47}).isLaterThan(WeekTime{1, 0}));
    EXPECT_TRUE((WeekTime{6, 0}).isLaterThan(WeekTime{1, 47}));
    EXPECT_TRUE((WeekTime{2, 10}).isLaterThan(WeekTime{2, 9}));
    EXPECT_FALSE((WeekTime{2, 10}).isLaterThan(WeekTime{2, 10}));
}

TEST(TimeWeek, SlotDistanceInEitherOrder)
{
    struct Case {
        WeekTime a;
        WeekTime b;
        int slots;
    };
    // Only Sunday and Monday are joined across the end of the week: {7, 0} to {1, 47} is 48 + 47 =
    // 95. Monday to Saturday is 5 * 48 = 240, although the other way round the week would be only
    // 96.
    const std::vector<Case> cases = {
        {{3, 17}, {3, 17}, 0},
        {{7, 47}, {1, 0}, 1},
        {{7, 0}, {1, 47}, 95},
        {{1, 47}, {2, 0}, 1},
        {{1, 20}, {6, 20}, 240},
        {{1, 0}, {7, 47}, 1},
        {{2, 0}, {2, 47}, 47},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gf_slotDistance(c.a, c.b), c.slots) << c.a.text() << " / " << c.b.text();
        EXPECT_EQ(gf_slotDistance(c.b, c.a), c.slots) << c.b.text() << " / " << c.a.text();
    }
}

TEST(TimeHalfHours, SetRejectsPositionsPastTheDay)
{
    HalfHourSet set;
    set.set(0).set(47);
    EXPECT_EQ(set.count(), 2u);
    try {
        set.set(48);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid bitset position");
    }
    EXPECT_THROW((void)set.test(48), std::out_of_range);
    // All 64 bits are passed in, but just the 48 that stand for half hours may remain, or count
    // and comparison would be wrong.
    EXPECT_EQ(HalfHourSet(~std::uint64_t{0}).count(), 48u);
}

TEST(TimeHalfHours, TextToSetStopsAtTheFirstBadPiece)
{
    struct Case {
        std::string text;
        std::vector<int> slots;
        std::string warning; // empty: none
    };
    // Pieces are read as std::stoi reads them: leading blanks and a plus sign are accepted, and
    // "5x" gives 5. A comma at the end adds no piece, but an empty piece in the middle is an
    // error. At the first error reading stops: "1,48,2" keeps 1 and never reaches 2.
    const std::vector<Case> cases = {
        {"1,3,47", {1, 3, 47}, ""},
        {"", {}, ""},
        {"5x", {5}, ""},
        {" 7,+8,9,", {7, 8, 9}, ""},
        {"3,3", {3}, ""},
        {"1,48,2", {1}, "===> exception invalid bitset position in lf_hours2bitset"},
        {"1,-1,2", {1}, "===> exception invalid bitset position in lf_hours2bitset"},
        {"1,,2", {1}, "===> exception invalid stoi argument in lf_hours2bitset"},
        {"x", {}, "===> exception invalid stoi argument in lf_hours2bitset"},
        {"2,99999999999", {2}, "===> exception stoi argument out of range in lf_hours2bitset"},
    };
    for (const Case& c : cases) {
        // A new log for each row, so that the warnings of one row aren't counted in the next.
        LogCapture log;
        HalfHourSet expected;
        for (int slot : c.slots)
            expected.set(static_cast<std::size_t>(slot));
        EXPECT_EQ(lf_hours2bitset(c.text), expected) << c.text;
        const std::vector<std::string> lines = log.lines();
        if (c.warning.empty())
            EXPECT_TRUE(lines.empty()) << c.text;
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.warning}) << c.text;
    }
}

TEST(TimeHalfHours, SetToTextAndBack)
{
    EXPECT_EQ(gf_bitset2hours(HalfHourSet().set(0).set(47)), "0,47");
    EXPECT_EQ(gf_bitset2hours(HalfHourSet()), "");
    // The text is in ascending order, whatever the order of setting.
    EXPECT_EQ(gf_bitset2hours(HalfHourSet().set(16).set(14).set(15)), "14,15,16");
    const HalfHourSet all(~std::uint64_t{0});
    EXPECT_EQ(lf_hours2bitset(gf_bitset2hours(all)), all);
}

// The real sleep ends no earlier than asked, also for waits of a part of a
// millisecond, which the Windows C library would cut to nothing: a loop
// waiting 1 ms at a time would spin.
TEST(SystemSleep, NeverEndsBeforeItsTime)
{
    using namespace std::chrono;
    for (const microseconds wait : {microseconds(10), microseconds(300), microseconds(1000), microseconds(1700)}) {
        const auto until = steady_clock::now() + wait;
        gf_systemSleepUntil(until);
        // Only the lower bound is checked: a busy machine may wake the thread much later, and that
        // must not fail the test.
        EXPECT_GE(steady_clock::now(), until) << wait.count() << " us";
    }
}
