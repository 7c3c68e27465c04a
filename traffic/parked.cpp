// Counting, limiting and removing aircraft as a whole: static aircraft that
// stand for an arriving live aircraft, the limits on parked aircraft at the
// park airport and on live aircraft in the simulator, the removal of every
// static or long-parked live aircraft, the user's reserved stand, the
// callsign look-up and the report of aircraft without a livery.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"

namespace twk {

namespace {

constexpr std::int64_t clockUnitsPerSecond = 10000000; // stoppedSince counts 100 ns
// The farthest live aircraft is the one met first among those within this
// much of the largest distance.
constexpr double farthestMarginNm = 0.1;

// Parked means both things at once: the phase says parked and the object exists in the simulator.
// The counts, limits and removals of parked live aircraft below share this test, so changing it
// moves them all together.
bool lf_parkedInSim(const LiveAircraft& aircraft)
{
    return aircraft.phase == FlightPhase::parked && aircraft.state == AircraftState::inSim;
}

std::int64_t lf_secondsSinceStopped(const LiveAircraft& aircraft)
{
    // Integer division drops the fraction of a second: 905,000,000 units since the stop give 90 s.
    return (gf_pcClock100ns() - aircraft.stoppedSince) / clockUnitsPerSecond;
}

const char* lf_groundText(bool onGround)
{
    return onGround ? "on ground" : "airborne";
}

// Half-hours from a parked time to now, going back across the week's wrap.
std::int32_t lf_halfHoursParked(const WeekTime& since, const WeekTime& now)
{
    const std::int32_t from = (since.day - 1) * halfHoursPerDay + since.halfHour;
    const std::int32_t to = (now.day - 1) * halfHoursPerDay + now.halfHour;
    // The first remainder can be negative, so a week is added and the second remainder brings the
    // result into 0..335. Parked on Sunday at half-hour 46 gives 6 * 48 + 46 = 334, now on Monday
    // at half-hour 2 gives 2; the difference of -332 becomes 4.
    return ((to - from) % halfHoursPerWeek + halfHoursPerWeek) % halfHoursPerWeek;
}

// Removes the entry of the live table at index i; the last entry takes its
// place.
void lf_eraseLive(std::size_t i)
{
    // The last entry has nothing to take its place and must not be moved onto itself. The table's
    // order is not kept, so after this call index i may hold an aircraft a forward walk has not
    // yet seen, and pointers to the old last entry are void. The index must lie within the table.
    if (i + 1 != liveAircraft.size())
        liveAircraft[i] = std::move(liveAircraft.back());
    liveAircraft.pop_back();
}

} // namespace


// --- arrival counterparts ----------------------------------------------------------

bool LiveArrivalProbe::matches(const AIAircraft& parked) const
{
    // Only a static aircraft standing in the simulator can match, and a probe without a live
    // aircraft matches nothing. The tests then run from hexid through registration to callsigns,
    // and the first hit decides both the answer and the log text.
    if (parked.state != AircraftState::inSim || aircraft == nullptr)
        return false;
    const LiveAircraft& a = *aircraft;
    // The stored hexid counts only while coupled is set, so a value left in it otherwise cannot
    // cause a match.
    if (parked.coupled && parked.coupledHexid == a.hexid) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} removed, new {} {} has same hexid", gf_standText(parked.standNumber),
                                   parked.callsign, lf_groundText(onGround), a.callsign));
        return true;
    }
    // Without the test for empty, two aircraft of unknown registration would pass as the same one.
    if (!a.registration.empty() && a.registration == parked.registration) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} {} removed, new {} {} has same regcode {}",
                                   gf_standText(parked.standNumber), parked.callsign, parked.registration,
                                   lf_groundText(onGround), a.callsign, a.registration));
        return true;
    }
    // The live callsign may equal either half of the static aircraft's pair. There is no test for
    // empty here: gf_checkArrivalCounterpart turns away an empty live callsign, which would
    // otherwise equal an empty callsignPost.
    const bool sameCallsign = parked.callsignPre == a.callsign || parked.callsignPost == a.callsign;
    // The live aircraft's own coupled callsign is often absent, so it is compared only when set;
    // two empty strings must not count as a pair.
    const bool coupledCallsign =
        !a.callsignPost.empty() && (a.callsignPost == parked.callsignPre || a.callsignPost == parked.callsignPost);
    // A live callsign ending in an underscore is compared without it, using the shortened copy in
    // the probe: "ABC12_" matches a static aircraft with "ABC12" in either half of its pair.
    const bool ghostCallsign = !a.callsign.empty() && a.callsign.back() == '_' &&
                               (callsign == parked.callsignPre || callsign == parked.callsignPost);
    if (sameCallsign || coupledCallsign || ghostCallsign) {
        if (LOG.value)
            gf_logLine(fmt::format("{:8}: {:8} \"{} {}\" removed, new {} {} \"{} {}\" has {} callsign {}",
                                   gf_standText(parked.standNumber), parked.callsign, parked.callsignPre,
                                   parked.callsignPost, lf_groundText(onGround), a.callsign, a.callsignPre,
                                   a.callsignPost, parked.callsignPre == a.callsign ? "same" : "coupled",
                                   gf_nowClockText()));
        return true;
    }
    return false;
}

// Handles one hexid from the front of arrivalCheckList per call and removes at most one static
// aircraft, so a long list is worked off over several calls.
void gf_checkArrivalCounterpart()
{
    if (arrivalCheckList.empty())
        return;
    const std::uint32_t hexid = arrivalCheckList.front();
    // The id leaves the list before anything is checked, so an aircraft no longer in the live
    // table is dropped and not tried again.
    arrivalCheckList.pop_front();
    const auto found = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [hexid](const LiveAircraft& a) { return a.hexid == hexid; });
    if (found == liveAircraft.end())
        return;
    LiveAircraft* const aircraft = &*found;
    // The search runs once per aircraft, whatever it finds, and before the probe is built, because
    // matches also compares the coupled callsign.
    if (!aircraft->couplingSearched) {
        parking::searchForCoupledCs(gf_weekTime(), *aircraft);
        aircraft->couplingSearched = 1;
    }
    // An aircraft without a callsign is not compared at all, not even by hexid or registration. It
    // also keeps size() - 1 below from wrapping round.
    if (aircraft->callsign.empty())
        return;
    // The last character is cut from whatever callsign there is; matches uses the shortened form
    // only if that character is an underscore.
    const LiveArrivalProbe probe{aircraft->callsign.substr(0, aircraft->callsign.size() - 1), aircraft,
                                 aircraft->onGround != 0};
    for (AIAircraft& parked : staticAircraft)
        if (probe.matches(parked)) {
            gf_removeAIAircraft(parked);
            return;
        }
}

// --- removals of queued and static aircraft ------------------------------------------

bool gf_dropQueuedLiveCreate(const std::string& callsign)
{
    // Every queued request with this callsign is dropped, each with its entry in the live table.
    // The result is true once a request was dropped, even if no table entry carried its id.
    bool dropped = false;
    for (auto request = liveCreateQueue.begin(); request != liveCreateQueue.end();) {
        if (request->callsign != callsign) {
            ++request;
            continue;
        }
        // The id is copied first because erase destroys the request it is read from.
        const std::uint32_t hexid = request->id;
        request = liveCreateQueue.erase(request);
        dropped = true;
        for (std::size_t i = 0; i < liveAircraft.size(); ++i)
            if (liveAircraft[i].hexid == hexid) {
                // The erase changes the table under the index, so the inner loop stops here; the
                // outer one walks the queue and is not affected.
                lf_eraseLive(i);
                break;
            }
    }
    return dropped;
}

void gf_removeAllStaticAircraft()
{
    // A dropped queued creation takes its table entry with it (the last
    // entry moves into its place), so the walk goes by the ids present at
    // the call and handles each once.
    std::vector<std::uint32_t> ids;
    ids.reserve(staticAircraft.size());
    for (const AIAircraft& parked : staticAircraft)
        ids.push_back(parked.hexid);
    for (const std::uint32_t id : ids) {
        const auto parked = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                                         [id](const AIAircraft& a) { return a.hexid == id; });
        // The entry may have gone since the ids were collected.
        if (parked == staticAircraft.end())
            continue;
        // Two states need action: an aircraft in the simulator is removed, and one still being
        // created is stopped in the queue or marked for later. Aircraft in other states, such as
        // those already being removed, are left alone.
        if (parked->state == AircraftState::inSim) {
            gf_removeAIAircraft(*parked);
        } else if (parked->state == AircraftState::createRequested) {
            AIAircraft& still = *parked;
            if (!lf_dropQueuedStaticCreate(still.callsign)) {
                // Its request has already gone to the simulator link.
                const auto left = std::find_if(staticAircraft.begin(), staticAircraft.end(),
                                               [id](const AIAircraft& a) { return a.hexid == id; });
                // With no object to remove yet, the entry is marked so that the removal can follow
                // the creation.
                if (left != staticAircraft.end())
                    left->removeAfterCreate = true;
            }
        }
    }
}

// Frees the user's stand by removing at most one aircraft. Static aircraft are looked at first,
// and a live one is considered only if no static aircraft stands there.
void gf_clearReservedStand()
{
    const std::string reserved = gf_parkAirportShown().reservedStand;
    if (reserved.empty())
        return;
    // A reserved id that the loaded stands do not contain changes nothing.
    const auto stand = gf_findStandById(reserved);
    if (stand == standList.end())
        return;
    const std::int32_t number = stand->number;
    for (AIAircraft& parked : staticAircraft)
        if (parked.state == AircraftState::inSim && parked.standNumber == number) {
            gf_removeAIAircraft(parked);
            return;
        }
    // A live aircraft has to be parked: one still taxiing to this stand is left alone.
    for (LiveAircraft& aircraft : liveAircraft)
        if (lf_parkedInSim(aircraft) && aircraft.standNumber == number) {
            gf_removeAIAircraft(aircraft);
            return;
        }
}

// --- parked live aircraft -------------------------------------------------------------

int gf_countLiveParked(bool updateDisplay)
{
    int count = 0;
    std::int64_t halfHours = 0;
    // The week time is fetched only for the display; without it the average is not computed and
    // the placeholder is not read.
    const WeekTime now = updateDisplay ? gf_weekTime() : WeekTime{};
    for (const LiveAircraft& aircraft : liveAircraft) {
        if (!lf_parkedInSim(aircraft))
            continue;
        ++count;
        // A parked time later than now adds nothing to the sum, but the aircraft still counts in
        // the divisor.
        if (updateDisplay && !aircraft.parkedSince.isLaterThan(now))
            halfHours += gf_slotDistance(aircraft.parkedSince, now);
    }
    if (updateDisplay) {
        // Two half-hours make an hour, hence 2 * count. Three aircraft parked for 2, 4 and 6
        // half-hours give 12 / 6 + 0.5 = 2.5. With none parked the value is zero, which avoids the
        // division.
        const float average =
            count == 0 ? 0.0f : static_cast<float>(static_cast<double>(halfHours) / (2.0 * count) + 0.5);
        // The parking display is redrawn only when the figure differs from the one stored.
        if (average != mainWindow.liveAverageFit.load()) {
            mainWindow.liveAverageFit.store(average);
            mainWindow.invalidateParking();
        }
    }
    return count;
}

// Appends to liveStayers without clearing it, so entries already there stay and are sorted in with
// the new ones. Aircraft parked too long are removed on the way and not listed.
void gf_collectLiveStayers()
{
    for (LiveAircraft& aircraft : liveAircraft) {
        if (!lf_parkedInSim(aircraft))
            continue;
        // An aircraft still reported at its stand is listed with 0 minutes and is exempt from the
        // time limit.
        if (aircraft.reportedAtStand) {
            liveStayers.push_back({aircraft.callsign, nullptr, aircraft.standNumber, 0});
            continue;
        }
        const auto minutes = static_cast<std::int32_t>(lf_secondsSinceStopped(aircraft) / 60);
        const std::int32_t allowed = aircraft.category == AircraftCategory::Heavy ? 180 : 90;
        // Whole minutes are compared and the limit itself is still allowed: a Heavy stays at 180
        // minutes and goes at 181, the others go at 91. With INITIAL_LOAD_ONLY set nobody is
        // removed and the long stayers are listed too.
        if (!INITIAL_LOAD_ONLY.value && minutes > allowed) {
            gf_removeAIAircraft(aircraft);
            continue;
        }
        liveStayers.push_back({aircraft.callsign, nullptr, aircraft.standNumber, minutes});
    }
    // Shortest stay first, so the aircraft still reporting lead the list; equal stays keep their
    // table order.
    std::stable_sort(liveStayers.begin(), liveStayers.end(),
                     [](const LiveStayer& a, const LiveStayer& b) { return a.minutes < b.minutes; });
}

// Makes room for extra more parked aircraft. A call removes at most one live and one static
// aircraft, so a larger excess takes repeated calls.
void lf_enforceMaxPark(int extra)
{
    int parked = 0;
    LiveAircraft* longest = nullptr;
    // Starting from the smallest value lets the first parked aircraft be chosen whatever its time,
    // so longest is null only when none is parked.
    std::int64_t longestSeconds = std::numeric_limits<std::int64_t>::min();
    for (LiveAircraft& aircraft : liveAircraft) {
        if (!lf_parkedInSim(aircraft))
            continue;
        ++parked;
        const std::int64_t seconds = gf_pcClock100ns() - aircraft.stoppedSince;
        if (seconds > longestSeconds) {
            longestSeconds = seconds;
            longest = &aircraft;
        }
    }
    // Read once, so that both limits below work with the same number even if the window changes it
    // meanwhile.
    const int wanted = mainWindow.maxParkCount.load();
    // A wanted count of zero or less switches off the live removal. With 20 wanted, 18 parked and
    // 3 extra, 21 exceeds 20 and the longest parked aircraft goes.
    if (!INITIAL_LOAD_ONLY.value && wanted > 0 && parked + extra > wanted && longest != nullptr) {
        gf_logLine(fmt::format("{:}: {:8} max park exceeded, removed", gf_standText(longest->standNumber),
                               longest->callsign));
        gf_removeAIAircraft(*longest);
    }
    // A static aircraft whose removal is on its way no longer counts: it is
    // leaving, and counted it would make every call until the simulator
    // confirms the removal take out one more static than the limit asks.
    // Nor is it picked again: its object would be queued for removal twice
    // and the excess left standing.
    int statics = 0;
    for (const AIAircraft& parkedStatic : staticAircraft)
        if (parkedStatic.state == AircraftState::inSim)
            ++statics;
    // This limit also holds at a wanted count of zero and under INITIAL_LOAD_ONLY, unlike the one
    // for live aircraft.
    if (parked + extra + statics > wanted && !staticAircraft.empty()) {
        // Latest parked first, the earliest at the back. The week order
        // itself wraps (Monday after Sunday) and is no ordering a sort may
        // use, so the aircraft are ordered by the half-hours they have been
        // parked, counted back from now across the wrap.
        const WeekTime now = gf_weekTime();
        const auto age = [&now](const AIAircraft& a) { return lf_halfHoursParked(a.parkedSince, now); };
        // The table itself is reordered, so indices and pointers into it from before this call no
        // longer name the same aircraft. One fixed now serves all comparisons, which keeps the
        // order consistent.
        std::stable_sort(staticAircraft.begin(), staticAircraft.end(),
                         [&age](const AIAircraft& a, const AIAircraft& b) { return age(a) < age(b); });
        // The search runs from the back: with ages of 3, 10 and 40 half-hours the last one goes,
        // or the one of 10 if that of 40 is already being removed.
        const auto earliest = std::find_if(staticAircraft.rbegin(), staticAircraft.rend(), [](const AIAircraft& a) {
            return a.state != AircraftState::removing;
        });
        if (earliest != staticAircraft.rend())
            gf_removeAIAircraft(*earliest);
    }
}

// Removes up to count parked live aircraft, those stopped longest first. It sorts pointers, so the
// live table keeps its order.
void gf_removeLiveParked(int count)
{
    std::vector<LiveAircraft*> parked;
    for (LiveAircraft& aircraft : liveAircraft)
        if (lf_parkedInSim(aircraft))
            parked.push_back(&aircraft);
    std::stable_sort(parked.begin(), parked.end(), [](const LiveAircraft* a, const LiveAircraft* b) {
        return lf_secondsSinceStopped(*a) > lf_secondsSinceStopped(*b);
    });
    // A negative count becomes 0, and a count above the number parked is cut to it: 5 asked with 3
    // parked removes 3.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), parked.size());
    for (std::size_t i = 0; i < n; ++i) {
        gf_logLine(fmt::format("live parked {} at {} removed", parked[i]->summaryText(),
                               gf_standText(parked[i]->standNumber)));
        gf_removeAIAircraft(*parked[i]);
    }
}

// --- limits on live aircraft --------------------------------------------------------

bool gf_removeFarthestLive(double floorNm)
{
    double best = floorNm;
    LiveAircraft* candidate = nullptr;
    const LatLon user = userAircraft.position();
    for (LiveAircraft& aircraft : liveAircraft) {
        if (aircraft.state != AircraftState::inSim)
            continue;
        const double distance = gf_distanceNm(user, aircraft.position);
        // A later aircraft must beat the best so far by more than the margin. After one at 50.0
        // nm, another at 50.05 is passed over and one at 50.2 takes its place. The first must
        // likewise clear the floor by more than 0.1 nm.
        if (distance > best + farthestMarginNm) {
            candidate = &aircraft;
            best = distance;
        }
    }
    if (candidate == nullptr)
        return true;
    gf_removeAIAircraft(*candidate);
    return false;
}

void gf_applyMaxLive()
{
    // The default value means no limit: the input field, if it exists, is emptied and nothing is
    // removed.
    if (MAX_LIVE.value == MAX_LIVE.defaultValue) {
        if (MAX_LIVE.hwnd != nullptr)
            SetWindowTextW(MAX_LIVE.hwnd, u"");
        return;
    }
    int inSim = 0;
    for (const LiveAircraft& aircraft : liveAircraft)
        if (aircraft.state == AircraftState::inSim)
            ++inSim;
    // The excess is fixed before the loop: 53 in the simulator with a limit of 50 make three
    // calls. The floor of -1 lets even an aircraft at distance 0 qualify. Each call must take its
    // aircraft out of the inSim state, or the next would choose it again.
    for (int excess = inSim - MAX_LIVE.value; excess > 0; --excess)
        gf_removeFarthestLive(-1.0);
}

// --- the callsign look-up and the no-match report -----------------------------------

void gf_lookUpCallsignObjectId()
{
    const std::string wanted = CALLSIGN_2_OBJECTID.value.get();
    // The first exact match in table order wins, and only an aircraft in the simulator is
    // considered.
    for (const LiveAircraft& aircraft : liveAircraft)
        if (aircraft.state == AircraftState::inSim && aircraft.callsign == wanted) {
            callsignLookupObjectId = aircraft.objectId;
            mainWindow.callsignLookupText = fmt::format("= {}", aircraft.objectId);
            mainWindow.invalidateStatus();
            return;
        }
    mainWindow.callsignLookupText = "";
    mainWindow.invalidateStatus();
    gf_showMessage(fmt::format("callsign \"{}\" is unknown", wanted), true);
}

void gf_reportNoMatches()
{
    if (noMatchSet.empty() || !gf_logIsOpen())
        return;
    // The lock is held over the whole block, so that log lines written under the same mutex cannot
    // fall between its entries. The set is not cleared here, so a later call reports its entries
    // again.
    std::lock_guard lock(logMutex);
    logFile << "\nNo match found for: " << '\n';
    for (const std::string& entry : noMatchSet)
        logFile << entry << '\n';
    logFile << '\n';
}

// --- live aircraft against parked static aircraft ------------------------------------

bool LiveAircraft::avoidCollisionWith(AIAircraft& parked)
{
    // Both half spans are in nautical miles, with a tenth added as clearance: 0.010 and 0.015 give
    // a limit of 0.0275 nm. The distance is taken to the static aircraft's stand position, and one
    // exactly at the limit counts as too close.
    if (parked.state != AircraftState::inSim ||
        gf_distanceNm(position, parked.standPosition) > 1.1 * (parked.halfSpan + halfSpan))
        return false;
    if (LOG.value)
        gf_logLine(fmt::format("{:8}: {:8} removed for collision avoidance with live {}",
                               gf_standText(parked.standNumber), parked.callsign, callsign));
    gf_removeAIAircraft(parked);
    return true;
}

void gf_avoidLiveParkedCollisions()
{
    if (!COLLISION_LIVE_PARKED_GND.value || staticAircraft.empty())
        return;
    for (LiveAircraft& aircraft : liveAircraft) {
        // Aircraft taking off or ready to do so do not clear static aircraft; the phase test below
        // leaves just those taxiing or arriving.
        if (!aircraft.onGround || aircraft.state != AircraftState::inSim || aircraft.takingOff ||
            aircraft.readyForTakeOff)
            continue;
        if (aircraft.phase != FlightPhase::taxi && aircraft.phase != FlightPhase::arriving)
            continue;
        // An aircraft that has not moved since its last check is skipped, which spares a walk over
        // the static table for everyone waiting on the ground.
        if (aircraft.position == aircraft.lastCollisionCheck)
            continue;
        aircraft.lastCollisionCheck = aircraft.position;
        // The walk stops after one removal, so further static aircraft in the way wait until this
        // one has moved again.
        for (AIAircraft& parked : staticAircraft)
            if (aircraft.avoidCollisionWith(parked))
                break;
    }
}

void gf_removeStaticCounterpartsOfAll()
{
    if (staticAircraft.empty())
        return;
    // Goes through the registered airport service; before one is registered the loop has no
    // effect.
    for (LiveAircraft& aircraft : liveAircraft)
        parking::removeStaticCounterparts(aircraft);
}

} // namespace twk
