#pragma once
// UTC clock texts, week time (day and half-hour slot) and half-hour sets.
//
// Two clocks: the PC clock (system time, whole seconds since 1970) and the
// program clock, which follows the latest traffic line's timestamp while
// RealTraffic reports the professional level. Both can be replaced in tests
// with gf_setClockSource.
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace twk {

// --- clocks -----------------------------------------------------------------

// Seconds since 1970 (UTC). An empty function restores the system clock.
using ClockSource = std::function<std::int64_t()>;
void gf_setClockSource(ClockSource source);

// The PC clock: the clock source's current time.
std::int64_t gf_pcTime();
// The program clock: latestTrafficTimestamp cut to whole seconds when
// rtProfessional is set and that is not 0; else the PC clock.
std::int64_t gf_programTime();

// Written by the traffic side: RealTraffic reported the professional level,
// and the timestamp (seconds since 1970) of the latest traffic line.
extern std::atomic<bool> rtProfessional;
extern std::atomic<double> latestTrafficTimestamp;

// --- clock texts --------------------------------------------------------------

// asctime form without its line feed, 24 characters: "Mon Jan  8 14:03:27 2024".
std::string gf_utcTimeText(std::int64_t secondsSince1970);
// hh:mm:ss of the PC clock.
std::string gf_utcClockText();
// hh:mm:ss of the program clock.
std::string gf_nowClockText();
// "Jan  8, 2024" of the PC clock.
std::string gf_utcDateText();
// The day's date ("JAN 82024") in the program's scrambled form; changes at
// 00:00 UTC. Only its equality with a stored token matters.
std::string gf_dateToken();
// The program's code scrambler, which the reference data registers at the
// process start; until then the token is the plain date text.
using CodeScrambler = std::string (*)(const std::string& code);
void gf_setDateTokenScrambler(CodeScrambler scrambler);
// The unscrambled date text of the token for a given time.
std::string lf_dateTokenText(std::int64_t secondsSince1970);

// --- week time -----------------------------------------------------------------

inline constexpr std::int32_t halfHoursPerDay = 48;
inline constexpr std::int32_t halfHoursPerWeek = 7 * halfHoursPerDay;

// day: 1 Monday .. 7 Sunday, 0 when no day was decoded; halfHour: 0..47.
struct WeekTime {
    std::int32_t day{0};
    std::int32_t halfHour{0};

    // Packed form: half-hour in the upper 32 bits, day in the lower.
    std::uint64_t packed() const
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(halfHour)) << 32)
            | static_cast<std::uint32_t>(day);
    }
    static WeekTime unpacked(std::uint64_t value)
    {
        return WeekTime{static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xffffffffu)),
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(value >> 32))};
    }

    // "day={} hh={}"
    std::string text() const;

    // One slot back or on; below slot 0 comes slot 47 of the previous day,
    // Monday's previous day is Sunday and Sunday's next day is Monday.
    WeekTime previous() const;
    WeekTime next() const;

    // Week order: Monday counts after Sunday (the week wraps).
    bool isLaterThan(const WeekTime& other) const;

    friend bool operator==(const WeekTime&, const WeekTime&) = default;
};

// The packed WeekTime of now, shared by the traffic manager and the static
// parking ("now" of a whole calculation); refreshed by the start-up and once
// a second by the main loop.
extern std::atomic<std::uint64_t> nowWeekTime;
inline WeekTime gf_currentWeekTime() { return WeekTime::unpacked(nowWeekTime.load()); }

// The half-hour slot (0..47) of a time of day.
std::int32_t lf_halfHourSlotOf(std::int32_t hour, std::int32_t minute);
// The current half-hour slot of the program clock.
std::int32_t lf_halfHourSlot();
// The week time of a given time (seconds since 1970, UTC).
WeekTime lf_weekTimeAt(std::int64_t secondsSince1970);
// The current week time of the program clock, from one reading of it.
WeekTime gf_weekTime();

// "Mon" 1 .. "Sun" 7; any other text logs a line and gives 0.
std::int32_t lf_decodeDay(std::string_view weekday);
// "Monday" .. "Sunday" for 1..7, else "wrong day".
std::string gf_dayName(std::int32_t day);

// Half-hour slots between two week times, never negative; Monday counts
// after Sunday.
std::int32_t gf_slotDistance(const WeekTime& a, const WeekTime& b);

// --- half-hour sets ---------------------------------------------------------------

// 48 bits, bit n for slot n of a day. A position above 47 throws
// std::out_of_range("invalid bitset position").
class HalfHourSet {
public:
    static constexpr std::size_t slots = 48;

    HalfHourSet() = default;
    explicit HalfHourSet(std::uint64_t bits) : bits_(bits & ((std::uint64_t{1} << slots) - 1)) {}

    HalfHourSet& set(std::size_t position, bool value = true)
    {
        lf_check(position);
        bits_.set(position, value);
        return *this;
    }
    HalfHourSet& reset(std::size_t position) { return set(position, false); }
    HalfHourSet& reset()
    {
        bits_.reset();
        return *this;
    }
    bool test(std::size_t position) const
    {
        lf_check(position);
        return bits_.test(position);
    }
    bool operator[](std::size_t position) const { return test(position); }
    std::size_t count() const { return bits_.count(); }
    bool any() const { return bits_.any(); }
    bool none() const { return bits_.none(); }
    static constexpr std::size_t size() { return slots; }
    std::uint64_t toBits() const { return bits_.to_ullong(); }

    HalfHourSet& operator|=(const HalfHourSet& other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    HalfHourSet& operator&=(const HalfHourSet& other)
    {
        bits_ &= other.bits_;
        return *this;
    }
    friend HalfHourSet operator|(HalfHourSet a, const HalfHourSet& b) { return a |= b; }
    friend HalfHourSet operator&(HalfHourSet a, const HalfHourSet& b) { return a &= b; }
    friend bool operator==(const HalfHourSet&, const HalfHourSet&) = default;

private:
    static void lf_check(std::size_t position);
    std::bitset<slots> bits_;
};

// "1,3,47" -> bits 1, 3 and 47. The first piece that is no number or lies
// outside 0..47 ends the reading with a warning; the set so far is returned.
HalfHourSet lf_hours2bitset(std::string_view text);
// The set slots in ascending order, separated by ",".
std::string gf_bitset2hours(const HalfHourSet& set);

} // namespace twk
