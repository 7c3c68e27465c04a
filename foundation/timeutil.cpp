/*
 * Turns seconds since 1970 into clock texts, date tokens and places in the week, and converts
 * half-hour sets to and from text. A reading starts at gf_pcTime or gf_programTime and passes
 * through gf_utcTimeText, whose fixed columns the other functions cut by position, so a change to
 * that layout breaks the date texts, the token and the week time alike. The clock source is shared
 * under a mutex; the professional flag, the latest timestamp, the packed week time and the
 * scrambler are atomics that need no lock.
 */
#include "foundation/timeutil.h"

#include <atomic>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/log.h"

namespace twk {

std::atomic<bool> rtProfessional{false};
std::atomic<double> latestTrafficTimestamp{0.0};
// Starts as day 0, slot 0, a day that no recognised weekday gives, since lf_decodeDay counts from
// 1.
std::atomic<std::uint64_t> nowWeekTime{0};

namespace {

// Guards clockSource, because a std::function must not be copied while another thread assigns it.
std::mutex clockMutex;
ClockSource clockSource; // empty: the system clock

// Sunday comes first because tm_wday counts from 0 for Sunday; lf_decodeDay keeps its own table
// that begins with Monday.
constexpr const char* weekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t lf_systemTime()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool lf_utcParts(std::int64_t secondsSince1970, std::tm& parts)
{
    const auto t = static_cast<std::time_t>(secondsSince1970);
    // gmtime_r fills the caller's struct instead of a shared static one, so several threads can
    // convert at once. Null means the time cannot be expressed as calendar parts.
    return gmtime_r(&t, &parts) != nullptr;
}

} // namespace

void gf_setClockSource(ClockSource source)
{
    std::lock_guard lock(clockMutex);
    clockSource = std::move(source);
}

std::int64_t gf_pcTime()
{
    // The source is copied under the lock but called after its release, so a source that itself
    // calls gf_setClockSource does not deadlock.
    ClockSource source;
    {
        std::lock_guard lock(clockMutex);
        source = clockSource;
    }
    return source ? source() : lf_systemTime();
}

std::int64_t gf_programTime()
{
    if (rtProfessional.load()) {
        const double stamp = latestTrafficTimestamp.load();
        // NaN, infinity and stamps below one second fall through to the PC clock, and the upper
        // bound keeps the cast within 64 bits. A stamp of 1704722607.9 gives 1704722607.
        if (std::isfinite(stamp) && stamp >= 1.0 && stamp < 9.0e15)
            return static_cast<std::int64_t>(stamp);
    }
    return gf_pcTime();
}

// ---- clock texts -------------------------------------------------------------

std::string gf_utcTimeText(std::int64_t secondsSince1970)
{
    std::tm parts{};
    // A time that cannot be converted becomes "Sun Jan  0 00:00:00 1900", which keeps the columns
    // that the callers cut.
    if (!lf_utcParts(secondsSince1970, parts))
        parts = std::tm{};
    // The double remainder brings even a negative index into the table: -1 % 7 is -1, and adding 7
    // gives 6.
    return fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", weekdayNames[((parts.tm_wday % 7) + 7) % 7],
                       monthNames[((parts.tm_mon % 12) + 12) % 12], parts.tm_mday, parts.tm_hour,
                       parts.tm_min, parts.tm_sec, parts.tm_year + 1900);
}

std::string gf_utcClockText()
{
    return gf_utcTimeText(gf_pcTime()).substr(11, 8);
}

std::string gf_nowClockText()
{
    return gf_utcTimeText(gf_programTime()).substr(11, 8);
}

std::string gf_utcDateText()
{
    const std::string text = gf_utcTimeText(gf_pcTime());
    // Columns 4 to 9 hold the month and the space-padded day; the year starts at column 20.
    return text.substr(4, 6) + ", " + text.substr(20);
}

std::string lf_dateTokenText(std::int64_t secondsSince1970)
{
    const std::string text = gf_utcTimeText(secondsSince1970);
    std::string month = text.substr(4, 3);
    for (char& c : month)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The day keeps its padding, so 8 January 2024 joins "JAN", " 8" and "2024".
    return month + text.substr(8, 2) + text.substr(20);
}

namespace {
std::atomic<CodeScrambler> dateTokenScrambler{nullptr};
} // namespace

void gf_setDateTokenScrambler(CodeScrambler scrambler)
{
    dateTokenScrambler.store(scrambler);
}

std::string gf_dateToken()
{
    const std::string text = lf_dateTokenText(gf_pcTime());
    // Loaded once, so that the null test and the call use the same pointer even if another thread
    // registers a scrambler in between.
    const CodeScrambler scramble = dateTokenScrambler.load();
    return scramble != nullptr ? scramble(text) : text;
}

// ---- week time -----------------------------------------------------------------

std::string WeekTime::text() const
{
    return fmt::format("day={} hh={}", day, halfHour);
}

WeekTime WeekTime::previous() const
{
    if (halfHour > 0)
        return WeekTime{day, halfHour - 1};
    return WeekTime{day <= 1 ? 7 : day - 1, halfHoursPerDay - 1};
}

WeekTime WeekTime::next() const
{
    if (halfHour < halfHoursPerDay - 1)
        return WeekTime{day, halfHour + 1};
    return WeekTime{day >= 7 ? 1 : day + 1, 0};
}

bool WeekTime::isLaterThan(const WeekTime& other) const
{
    // Only the Sunday and Monday pair wraps, whatever the slots. Other pairs compare by number, so
    // Saturday is later than Monday and the order is not transitive over the whole week.
    if (day == 1 && other.day == 7)
        return true;
    if (day == 7 && other.day == 1)
        return false;
    return day > other.day || (day == other.day && halfHour > other.halfHour);
}

std::int32_t lf_halfHourSlotOf(std::int32_t hour, std::int32_t minute)
{
    // 14:03 gives 28 and 14:30 gives 29.
    return hour * 2 + (minute >= 30 ? 1 : 0);
}

std::int32_t lf_halfHourSlot()
{
    return lf_weekTimeAt(gf_programTime()).halfHour;
}

WeekTime lf_weekTimeAt(std::int64_t secondsSince1970)
{
    // Day and slot from the same reading, so that they never come from
    // two sides of midnight.
    const std::string text = gf_utcTimeText(secondsSince1970);
    const std::int32_t hour = std::stoi(text.substr(11, 2));
    const std::int32_t minute = std::stoi(text.substr(14, 2));
    return WeekTime{lf_decodeDay(text.substr(0, 3)), lf_halfHourSlotOf(hour, minute)};
}

WeekTime gf_weekTime()
{
    return lf_weekTimeAt(gf_programTime());
}

std::int32_t lf_decodeDay(std::string_view weekday)
{
    static constexpr std::string_view days[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (std::int32_t i = 0; i < 7; ++i)
        if (weekday == days[i])
            return i + 1;
    gf_logLine(fmt::format("lf_decodeDay ?  {}", weekday));
    return 0;
}

std::string gf_dayName(std::int32_t day)
{
    static constexpr const char* names[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
    if (day < 1 || day > 7)
        return "wrong day";
    return names[day - 1];
}

std::int32_t gf_slotDistance(const WeekTime& a, const WeekTime& b)
{
    const bool aLater = a.isLaterThan(b);
    const WeekTime& later = aLater ? a : b;
    const WeekTime& earlier = aLater ? b : a;
    std::int32_t distance = (later.day - earlier.day) * halfHoursPerDay + (later.halfHour - earlier.halfHour);
    // From Sunday slot 47 to Monday slot 0 the plain difference is -6 * 48 - 47 = -335; adding 336
    // gives 1.
    if (later.day == 1 && earlier.day == 7)
        distance += halfHoursPerWeek;
    return distance < 0 ? 0 : distance;
}

// ---- half-hour sets -------------------------------------------------------------

void HalfHourSet::lf_check(std::size_t position)
{
    if (position >= slots)
        throw std::out_of_range("invalid bitset position");
}

namespace {

// A standard string-to-int reading of one piece: leading white space, an
// optional sign, decimal digits; what follows the digits is ignored.
std::int32_t lf_pieceNumber(std::string_view piece)
{
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    const std::size_t first = i;
    std::int64_t value = 0;
    bool overflow = false;
    while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
        if (!overflow) {
            value = value * 10 + (piece[i] - '0');
            // One above the maximum is still let through, because -2147483648 is valid once the
            // sign is applied. After an overflow the digits are only skipped, so the 64-bit value
            // cannot overflow itself.
            if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
                overflow = true;
        }
        ++i;
    }
    if (i == first)
        throw std::invalid_argument("invalid stoi argument");
    if (negative)
        value = -value;
    if (overflow || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<std::int32_t>(value);
}

} // namespace

HalfHourSet lf_hours2bitset(std::string_view text)
{
    HalfHourSet set;
    std::size_t start = 0;
    try {
        // The last piece sets start past the end, which stops the loop. A trailing comma therefore
        // ends quietly, while an empty piece before a comma throws: "1,,3" keeps only slot 1.
        while (start < text.size()) {
            const std::size_t comma = text.find(',', start);
            const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
            const std::int32_t slot = lf_pieceNumber(text.substr(start, end - start));
            if (slot < 0)
                throw std::out_of_range("invalid bitset position");
            set.set(static_cast<std::size_t>(slot));
            start = end + 1;
        }
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("exception {} in lf_hours2bitset", e.what()));
    }
    return set;
}

// lf_hours2bitset reads this text back to the same set; an empty set gives "", which reads back
// without a warning.
std::string gf_bitset2hours(const HalfHourSet& set)
{
    std::string text;
    for (std::size_t n = 0; n < HalfHourSet::slots; ++n) {
        if (set.test(n)) {
            if (!text.empty())
                text += ',';
            text += std::to_string(n);
        }
    }
    return text;
}

} // namespace twk
