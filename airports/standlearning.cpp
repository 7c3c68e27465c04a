/*
 * Turns sightings of live aircraft at a stand into half-hours of that stand's options. Real and
 * soft learning share one path, told apart by a LearningKind: a missing option for the weekday is
 * added, otherwise the half-hour is set in the learned one and lf_followUp fills the gap since the
 * last sighting. The memory between calls is the stand's slot for the aircraft, holding a time and
 * an option id. Exceptions on that path end as a warning and false. The limit on how often an
 * aircraft is learned and the saving of the user's stand work apart from it.
 */
#include "airports/standlearning.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "airports/parkairports.h"
#include "airports/standoptions.h"
#include "foundation/log.h"
#include "foundation/status.h"
#include "simlink/userdata.h"

namespace twk {

namespace {

// What tells real learning from soft learning.
struct LearningKind {
    bool soft;
    const char* errorText; // "{}" the half-hour, "{}" the error
};
constexpr LearningKind realKind{false, "Add real option exception, hh_now: {}, {}"};
constexpr LearningKind softKind{true, "Add soft option exception, hh_now: {}, {}"};

// Real and soft slots of one aircraft are kept apart, so a fill of one kind never starts from the
// other's last half-hour. The reference leads into the stand itself, so changes through it last.
std::unordered_map<std::uint32_t, LearnedSlot>& lf_learnedMap(Stand& stand, const LearningKind& kind)
{
    return kind.soft ? stand.softLearned : stand.realLearned;
}

// Weekdays run from 1 to 7: 3 gives 4, and 7 gives 7 % 7 + 1 = 1.
std::int32_t lf_nextDay(std::int32_t day)
{
    return day % 7 + 1;
}

// How many half-hours on from stored when lies, 1 to 5, on the same day or
// just across midnight; 0 when it lies farther or elsewhere.
struct FillStep {
    std::int32_t count = 0;
    bool acrossMidnight = false;
};

// Stored 20 and when 23 on the same day give 3. Stored 46 and when 1 on the next day give 1 - 46 +
// 48 = 3, across midnight. Equal times give 0.
FillStep lf_fillStep(WeekTime stored, WeekTime when)
{
    for (std::int32_t i = 1; i <= 5; ++i) {
        if (stored.day == when.day && (stored.halfHour + i) % halfHoursPerDay == when.halfHour)
            return {i, false};
        if (lf_nextDay(stored.day) == when.day && when.halfHour - stored.halfHour + halfHoursPerDay == i)
            return {i, true};
    }
    return {};
}

// The count - 1 half-hours before when, oldest first.
std::vector<WeekTime> lf_halfHoursBefore(WeekTime when, std::int32_t count)
{
    std::vector<WeekTime> before;
    // For 23 and a count of 3 this collects 22 and 21, which the reversal turns into 21, 22. The
    // size is compared as a signed number, so a count of 0 gives an empty list; unsigned, count -
    // 1 would wrap to a huge value.
    for (WeekTime t = when; static_cast<std::int32_t>(before.size()) < count - 1;) {
        t = t.previous();
        before.push_back(t);
    }
    std::reverse(before.begin(), before.end());
    return before;
}

// Where the stand's learning of the aircraft goes on after when's half-hour
// was set in the option at optionIndex.
void lf_followUp(Stand& stand, std::size_t optionIndex, LiveAircraft& aircraft, bool fill, WeekTime when,
                 bool forget, const LearningKind& kind)
{
    auto& learned = lf_learnedMap(stand, kind);
    const std::int32_t optionId = stand.options[optionIndex].id;
    if (!fill) {
        if (forget)
            learned.erase(aircraft.hexid);
        return;
    }
    const auto element = learned.find(aircraft.hexid);
    if (element == learned.end()) {
        // There is nothing to fill from yet, so the slot only marks where a later fill starts.
        if (!forget)
            learned.emplace(aircraft.hexid, LearnedSlot{when, optionId});
        return;
    }
    const WeekTime stored = element->second.when;
    const std::int32_t storedId = element->second.optionId;
    if (stored.day != when.day || stored.halfHour != when.halfHour) {
        const FillStep step = lf_fillStep(stored, when);
        if (step.count > 0 && !step.acrossMidnight) {
            // With stored 20 and when 23 this sets 21 and 22 and updates 23. Moving the slot to 23
            // lets the next fill start there instead of covering the same half-hours again.
            lf_fillHalfHoursBack(when, aircraft, step.count, stand.number, optionId);
            element->second.when = when;
        } else if (step.count > 0) {
            // The new day gets its own option, which the fill's new-day
            // half-hours go into.
            const std::int32_t newId =
                gf_addOption(stand, aircraft, kind.soft, when, aircraft.callsign, aircraft.registration);
            lf_fillHalfHoursBack(when, aircraft, true, newId, step.count, stand.number, storedId);
            // The stored id is read only by a fill across midnight, as the option of the day that
            // ended, so from here on it has to name the new day's option.
            element->second = LearnedSlot{when, newId};
        }
    }
    if (forget)
        learned.erase(aircraft.hexid);
}

bool lf_learnOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget,
                    const LearningKind& kind)
{
    const StandIterator stand = gf_findStandByNumber(standNumber);
    if (stand == standList.end())
        return false;
    auto& learned = lf_learnedMap(*stand, kind);
    // Options with id 0 are passed over. The kind must match too, so a soft option is never
    // extended by real learning of the same registration.
    const auto found = std::find_if(stand->options.begin(), stand->options.end(), [&](const StandOption& o) {
        return o.id != 0 && o.day == when.day && o.registration == aircraft.registration && o.soft == kind.soft;
    });
    if (found == stand->options.end()) {
        const std::int32_t id =
            gf_addOption(*stand, aircraft, kind.soft, when, aircraft.callsign, aircraft.registration);
        // A slot that already exists is left alone: one from the evening before still tells a
        // later call where a fill across midnight has to begin.
        learned.try_emplace(aircraft.hexid, LearnedSlot{when, id});
    } else {
        // Indexed from here on: a new option may move the stand's options.
        const auto index = static_cast<std::size_t>(found - stand->options.begin());
        StandOption& option = stand->options[index];
        const auto halfHour = static_cast<std::size_t>(when.halfHour);
        // A half-hour that is already set is no change, so the result is false and nothing is
        // counted, but forget is still honoured.
        if (option.hours.test(halfHour)) { // throws beyond 47
            if (forget)
                learned.erase(aircraft.hexid);
            return false;
        }
        // Options of the parking file itself are never changed by learning.
        if (!option.learned)
            return false;
        option.hours.set(halfHour);
        lf_followUp(*stand, index, aircraft, fill, when, forget, kind);
    }
    gf_countLearnedUpdate();
    return true;
}

bool lf_learnCaught(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget,
                    const LearningKind& kind)
{
    try {
        return lf_learnOption(standNumber, aircraft, fill, when, forget, kind);
    } catch (const std::exception& e) {
        // The text is picked at run time, so its placeholders are not checked when compiling. One
        // that asked for more than these two arguments would throw from inside this handler.
        gf_logWarning(fmt::format(fmt::runtime(kind.errorText), when.halfHour, e.what()));
        return false;
    }
}

} // namespace

void gf_countLearnedUpdate()
{
    learnedUpdates += 1;
    if (mainWindow.learnedUpdatesShown.exchange(learnedUpdates) != learnedUpdates)
        mainWindow.invalidateParking();
}

bool gf_addRealOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget)
{
    if (standList.empty() || aircraft.registration.empty() || aircraft.callsign.empty())
        return false;
    return lf_learnCaught(standNumber, aircraft, fill, when, forget, realKind);
}

bool lf_addSoftOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when)
{
    if (standList.empty())
        return false;
    return lf_learnCaught(standNumber, aircraft, fill, when, false, softKind);
}

void lf_fillHalfHoursBack(WeekTime when, const LiveAircraft& aircraft, std::int32_t count, std::int32_t standNumber,
                          std::int32_t optionId)
{
    const StandIterator stand = gf_findStandByNumber(standNumber);
    if (stand == standList.end())
        return;
    for (const WeekTime t : lf_halfHoursBefore(when, count))
        if (!gf_updateOption(*stand, t, optionId, aircraft.callsign))
            break;
    gf_updateOption(*stand, when, optionId, aircraft.callsign);
}

void lf_fillHalfHoursBack(WeekTime when, const LiveAircraft& aircraft, bool switchAtMidnight,
                          std::int32_t newOptionId, std::int32_t count, std::int32_t standNumber,
                          std::int32_t oldOptionId)
{
    const StandIterator stand = gf_findStandByNumber(standNumber);
    if (stand == standList.end())
        return;
    std::int32_t optionId = oldOptionId;
    std::string callsign; // the old option's callsigns stay as they are
    // From day 1, half-hour 46, to day 2, half-hour 1, the count is 3: 47 goes into the old
    // option, then the switch follows and 0 goes into the new one. If 47 is refused, the new day's
    // half-hours are not filled either.
    for (const WeekTime t : lf_halfHoursBefore(when, count)) {
        if (!gf_updateOption(*stand, t, optionId, callsign))
            break;
        if (t.halfHour == halfHoursPerDay - 1 && switchAtMidnight) {
            optionId = newOptionId;
            callsign = aircraft.callsign;
        }
    }
}

// True means that the learning may go ahead, and the aircraft's entry has then already been moved
// to when.
bool lf_recentlyLearned(WeekTime when, std::uint32_t hexid, bool force)
{
    const auto entry = std::find_if(lastLearnedSlots.begin(), lastLearnedSlots.end(),
                                    [hexid](const auto& slot) { return slot.first == hexid; });
    const auto halfHour = static_cast<std::uint32_t>(when.halfHour);
    if (entry == lastLearnedSlots.end()) {
        lastLearnedSlots.emplace_back(hexid, halfHour);
        return true;
    }
    // Adding a whole day before the remainder keeps the difference from going negative: entry 47
    // and when 1 give 2, which is too soon, while entry 46 gives 3 and passes.
    const std::int32_t since =
        (when.halfHour - static_cast<std::int32_t>(entry->second) + halfHoursPerDay) % halfHoursPerDay;
    // A refusal leaves the entry as it is, so the gap counts from the last accepted half-hour:
    // after 10, both 11 and 12 are refused and 13 is accepted.
    if (!force && since <= 2)
        return false;
    entry->second = halfHour;
    return true;
}

void gf_keepStandUnderUser(const std::string& standId)
{
    if (standId.empty())
        return;
    const auto tables = gf_lockParkTables();
    // The position is read anew under the guard, so a stand that the user has left since the
    // search is not saved.
    if (gf_nearestStandName(gf_userAircraftSnapshot().position()) != standId)
        return;
    gf_keepUserStand(standId);
}

} // namespace twk
