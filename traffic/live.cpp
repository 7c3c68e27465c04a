// The live aircraft record and the two ways a new report reaches it: the
// identity merge, which may re-create the object under a new identity, and
// the position acceptance, which decides whether and how the report joins
// the stream the aircraft flies along.
#include "traffic/live.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "simlink/queues.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"
#include "traffic/motionmath.h"
#include "traffic/parser.h"

namespace twk {

namespace {

// Within 85 m of the stand a report still counts as standing there; checkStandZone doubles this to
// 170 m while previousPhase is arriving.
constexpr double lf_standZoneNm = gf_metresToNm(85.0);
constexpr double lf_standLeaveNm = gf_metresToNm(200.0);
// Smaller changes of the distance to the stand are taken as position noise, not as movement.
constexpr double lf_threeMetresNm = gf_metresToNm(3.0);
constexpr double lf_restartRadiusNm = gf_metresToNm(22.0);
// Compared per axis: 0.00015 degrees of latitude is 0.009 nm, about 17 m; in longitude the same
// figure spans less ground away from the equator.
constexpr double lf_foldDegrees = 0.00015;
constexpr std::int32_t lf_ticksPerSecond = 100;
// Tested with > before the append, so a stream may hold 201 reports; the next one ends the target.
constexpr std::size_t lf_streamLimit = 200;

// Takes radians and gives an unsigned angle in degrees, so callers cannot tell a left turn from a
// right one.
double lf_angleDegrees(double a, double b)
{
    return std::abs(gf_angleDiff(a, b)) * radToDeg;
}

bool lf_samePosition(const PositionRecord& a, const PositionRecord& b)
{
    return a.lat == b.lat && a.lon == b.lon;
}

// Keeps one entry per hexid: a repeated learning overwrites the half hour instead of adding a
// second entry.
void lf_recordLearned(std::uint32_t hexid, std::uint32_t halfHour)
{
    for (auto& entry : recentLearned) {
        if (entry.first == hexid) {
            entry.second = halfHour;
            return;
        }
    }
    recentLearned.emplace_back(hexid, halfHour);
}

} // namespace

// The cast to the base copies the AircraftInfo part alone; every other member keeps its default,
// so the phase starts as newInStream.
LiveAircraft::LiveAircraft(const PositionRecord& first, const AircraftInfo& info, double timestamp)
    : lastTimestamp(timestamp)
{
    static_cast<AircraftInfo&>(*this) = info;
    stream.push_back(first);
}

// An empty field of a report means unknown and never wipes a known airport.
void LiveAircraft::fillRoute(const TrafficRecord& r)
{
    if (!r.destination.empty() && r.destination != destination)
        destination = r.destination;
    if (!r.origin.empty() && r.origin != origin)
        origin = r.origin;
}

// Has side effects: it fills in missing airports and stores a new route. A first learned airport
// already makes the result false. When both airports are known, one differing alone is ignored:
// with A to B stored, a report of A to C returns true and B stays. Only when both differ is the
// route replaced.
bool LiveAircraft::routeUnchanged(const TrafficRecord& r)
{
    bool result = true;
    bool destinationChanged = false;
    bool originChanged = false;
    if (!r.destination.empty()) {
        if (destination.empty()) {
            destination = r.destination;
            result = false;
        } else {
            destinationChanged = destination != r.destination;
        }
    }
    if (!r.origin.empty()) {
        if (origin.empty()) {
            origin = r.origin;
            result = false;
        } else {
            originChanged = origin != r.origin;
        }
    }
    if (destinationChanged && originChanged) {
        // Back to where it came from at the park airport: the same flight
        // turned round, not a new one.
        if (origin == parkAirportIata && r.destination == origin)
            return result;
        origin = r.origin;
        destination = r.destination;
        // One already taxiing keeps the heading it turns to: that is the
        // bearing of the leg it rolls along, and held at its heading of the
        // moment it would slide sideways to the next report.
        if (onGround != 0 && phase != FlightPhase::arriving && phase != FlightPhase::parked
            && phase != FlightPhase::taxi) {
            setPhase(FlightPhase::taxi);
            targetHeading = heading;
        }
        result = false;
    }
    return result;
}

// Returns false when the object has been queued for removal to be created again, or when a
// callsign ending in an underscore is found among the live ones. Identity changes are ignored
// during take-off and landing, and during push-back and pull-out.
bool LiveAircraft::mergeIdentity(const TrafficRecord& r)
{
    if (takingOff != 0 || landing != 0)
        return true;
    // No object exists yet under the old identity, so gaps are filled in place and nothing has to
    // be created again.
    if (state == AircraftState::newAircraft) {
        fillRoute(r);
        if (registration.empty() && !r.registration.empty())
            registration = r.registration;
        if (callsign.empty() && !r.callsign.empty())
            callsign = r.callsign;
        return true;
    }
    if (state != AircraftState::inSim || phase == FlightPhase::pushBack || phase == FlightPhase::pullOut)
        return true;

    // Called before the callsign test because it also stores the route, which must happen even if
    // the callsign alone would force a new identity.
    const bool unchanged = routeUnchanged(r);
    // A report that gives the registration as its callsign is not taken as a new identity.
    if (!r.callsign.empty() && r.callsign != callsign && r.callsign != registration) {
        callsign = r.callsign;
        callsignPre = r.callsign;
        callsignPost.clear();
        if (callsign.back() == '_') {
            if (lf_liveCallsignExists(callsign))
                return false;
        } else {
            lf_removeGhostOf(callsign);
        }
    } else if (unchanged) {
        return true;
    }

    // A new identity: the object is created again under it, unless the
    // user keeps objects across identity changes.
    if (!GUID_CHANGES.value)
        return true;
    if (LOG.value)
        gf_logIndented(summaryText());
    prepareRecreate();
    keptHeading = heading;
    keepHeading = 1;
    // The lookup points at an object id that is about to vanish, so it is cleared and the callsign
    // is put in its place.
    if (callsignLookupObjectId != 0 && callsignLookupObjectId == objectId) {
        callsignLookupObjectId = 0;
        mainWindow.callsignLookupText = std::string();
        mainWindow.invalidateParameters();
        CALLSIGN_2_OBJECTID.value = callsign;
        CALLSIGN_2_OBJECTID.showValue();
    }
    // When the removal is reported, lf_objectRemoved keeps the aircraft only if its state is
    // recreate by then; in any other state it is erased from liveAircraft. prepareRecreate
    // therefore has to run before this.
    removalQueue.push_back(objectId);
    return false;
}

// Works in three stages: the phase decides whether the report is dropped, then halts at the end of
// the stream are condensed, then the report is given a due tick, may start a take-off and is
// appended. The report is changed in place on the way, so the caller's record may come back with
// another position, speed or due tick.
void LiveAircraft::acceptPosition(PositionRecord& r)
{
    if (stream.size() > lf_streamLimit) {
        // Reports pile up faster than they are flown: the target ends.
        if (state == AircraftState::newAircraft)
            deleteFlag = 1;
        else
            gf_removeAIAircraft(*this);
        return;
    }

    switch (phase) {
    case FlightPhase::newInStream:
        if (!checkStationary(r))
            return;
        // Due ticks must rise strictly along the stream: after a report due at 500, one due at 480
        // is moved to 501.
        if (!stream.empty() && stream.back().dueTick >= r.dueTick)
            r.dueTick = stream.back().dueTick + 1;
        stream.push_back(r);
        return;
    case FlightPhase::arriving:
    case FlightPhase::parked:
        if (state == AircraftState::newAircraft || state == AircraftState::createRequested)
            return;
        if (!checkStandZone(r))
            return;
        break;
    case FlightPhase::pushBack:
        // Only the first report after the push-back counts: it tells which
        // way the tail turns.
        if (pushBackStage == 2) {
            // Radians: trueHeading is used as it is, while track is in degrees and is converted. A
            // track of exactly 0.0 counts as not given.
            double h = 0.0;
            if (r.trueHeading) {
                h = *r.trueHeading;
            } else {
                if (r.track == 0.0)
                    return;
                h = r.track * degToRad;
            }
            pushBackTurnRight = gf_angleDiff(heading, h) > 0.0 ? 1 : 0;
            pushBackTurnSet = 1;
        }
        return;
    case FlightPhase::pullOut: {
        const double d = gf_distanceNm(position, r.latLon());
        // The pull-out ends when the report is beyond 2.75 half spans and farther than the one
        // before, or beyond 6 half spans in any case. With a half span of 0.01 nm that is 0.0275
        // nm and growing, or 0.06 nm. Nearer reports only update pullOutDistance and are dropped.
        if ((d > 2.75 * halfSpan && d > pullOutDistance) || d > 6.0 * halfSpan) {
            r.stationary = 0;
            // The made-up front target is made due on the next tick so that the real report is not
            // held up behind it. resetWindows comes last because it zeroes synthesized.
            if (synthesized > 0) {
                if (!stream.empty())
                    stream.front().dueTick = tickCount.load() + 1;
                resetWindows();
            }
            pushBackTurnSet = 0;
            pushBackStage = 0;
            setPhase(FlightPhase::taxi);
            break;
        }
        pullOutDistance = d;
        return;
    }
    case FlightPhase::taxi:
    case FlightPhase::takeOffRoll:
    case FlightPhase::airborne:
        if (landing != 0 || readyForTakeOff != 0) {
            if (!checkTurnBack(r))
                return;
        } else {
            if (!checkStationary(r))
                return;
            if (synthesized > 0) {
                // In the air on made-up positions, a report 100 degrees or more off the heading
                // lies behind the end of the stream; taking it would turn the aircraft round, so
                // the made-up flight goes on.
                if (onGround == 0 && !stream.empty()
                    && lf_angleDegrees(stream.back().latLon().bearingTo(r.latLon()), heading) >= 100.0)
                    return;
                resetWindows();
            }
        }
        break;
    }

    // A stop on the ground: stationary reports are kept only while they
    // tell of a real halt.
    if (r.airborne == 0 && !stream.empty() && stream.back().stationary != 0) {
        if (r.stationary == 0) {
            // Looks among the last six entries for the latest moving report. If the halt after it
            // lasted under 15 s, or the new report is within 22 m of it, the stationary entries
            // between are erased and the aircraft rolls through: moving, halt, halt becomes moving
            // alone. Otherwise the halt stays.
            const std::size_t size = stream.size();
            std::size_t found = size;
            for (std::size_t back = 2; back <= 6 && back <= size; ++back) {
                if (stream[size - back].stationary == 0) {
                    found = size - back;
                    break;
                }
            }
            if (found < size) {
                const PositionRecord& moving = stream[found];
                const bool shortStop = stream.back().dueTick - moving.dueTick < 15 * lf_ticksPerSecond;
                if (shortStop || gf_distanceNm(r.latLon(), moving.latLon()) <= lf_restartRadiusNm)
                    stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(found) + 1, stream.end());
            }
        } else {
            // With nothing but halts queued, only the front is kept; with the new report appended
            // the stream holds two entries however long the aircraft stands.
            bool allStationary = true;
            for (const PositionRecord& p : stream)
                allStationary = allStationary && p.stationary != 0;
            if (allStationary)
                stream.resize(1);
        }
    }

    // Repeated here for all phases that reach this point, and after the erasing above, which may
    // have changed the last entry.
    if (!stream.empty() && stream.back().dueTick >= r.dueTick)
        r.dueTick = stream.back().dueTick + 1;

    // Must run before the append: it compares the new report with the one before it, which is
    // still the last entry.
    if (takingOff == 0 && onGround != 0 && state == AircraftState::inSim && !stream.empty()) {
        const PositionRecord& last = stream.back();
        // Two airborne reports in a row are needed, so a single wrong flag does not start the
        // take-off.
        if (readyForTakeOff != 0 && last.airborne != 0 && r.airborne != 0) {
            setPhase(FlightPhase::taxi);
            takingOff = 1;
            setThrottle(3);
            setSpoilers(false);
            setFlaps(1);
            landing = 0;
            learnPending = 0;
            climbConfigured = 0;
            gf_queueLights(objectId, LightSet{1, 1, 1, 1, 1, 1, 0});
            // 30 s and 50 s at 100 ticks per second, the same values resetWindows gives while
            // takingOff is set.
            lowerWindow = 3000;
            // One airborne report is enough here; by speed alone, both this report and the last
            // must reach 43 knots.
            upperWindow = 5000;
        } else if (phase == FlightPhase::taxi
                   && (r.airborne != 0 || (r.groundSpeed >= 43.0 && last.groundSpeed >= 43.0))) {
            prepareTakeOff();
        }
    }

    stream.push_back(r);

    if (stream.size() == 2 && stream.front().stationary != 0 && r.stationary == 0) {
        // It starts moving at once; a taxiing aircraft that stands still
        // waits until its replay moves off, so that it reaches the report in
        // time rather than up to the whole replay delay ahead of it.
        PositionRecord& front = stream.front();
        const std::int32_t now = tickCount.load();
        // Computed in 64 bits so that subtracting the travel time cannot overflow. At tick 10000,
        // a report due at 13000 with 1200 ticks of travel gives 11800; with 4000 ticks the 9000 is
        // raised to 10001, the next tick.
        std::int64_t due = static_cast<std::int64_t>(now) + 1;
        if (phase == FlightPhase::taxi && onGround != 0 && r.airborne == 0 && r.groundSpeed > 0.0) {
            const std::int32_t travel = gf_travelTicks(gf_distanceNm(front.latLon(), r.latLon()), r.groundSpeed, 0);
            due = std::max(due, static_cast<std::int64_t>(r.dueTick) - travel);
        }
        front.dueTick = static_cast<std::int32_t>(due);
        front.groundSpeed = r.groundSpeed;
    }
}

// Marks the report as stationary or moving against the last queued one and returns false if it
// must be dropped. Rotorcraft leave early: they may stand still in the air, so no halt is refused
// or folded for them.
bool LiveAircraft::checkStationary(PositionRecord& r)
{
    if (stream.empty())
        return true;
    const PositionRecord& last = stream.back();
    r.stationary = lf_samePosition(r, last) ? 1 : 0;
    if (category == AircraftCategory::Rotorcraft)
        return true;
    // A halt cannot be true for an airborne report, for an object in flight, or in a take-off
    // where the last report was already fast. An exact repeat counts as fast from 30 knots, a near
    // one from 50.
    const auto refused = [&](double fastKnots) {
        return r.airborne != 0 || (state == AircraftState::inSim && onGround == 0)
            || (takingOff != 0 && r.groundSpeed > 0.0 && last.groundSpeed >= fastKnots);
    };
    if (r.stationary != 0) {
        if (refused(30.0))
            return false;
        r.groundSpeed = 0.0;
        return true;
    }
    if (std::abs(r.lat - last.lat) <= lf_foldDegrees && std::abs(r.lon - last.lon) <= lf_foldDegrees) {
        if (refused(50.0))
            return false;
        // Jitter around a halt: folded into a stationary copy of the last
        // report, due when the report itself is due.
        const std::int32_t due = r.dueTick;
        // The copy overwrites the whole report, which is why its due tick is saved first and put
        // back.
        r = last;
        r.dueTick = due;
        r.groundSpeed = 0.0;
        r.stationary = 1;
        return true;
    }
    // A speed of zero straight after 50 knots or more, in the air or during take-off, is taken as
    // a faulty report.
    if (r.groundSpeed == 0.0 && (takingOff != 0 || r.airborne != 0) && last.groundSpeed >= 50.0)
        return false;
    return true;
}

// Returns true when the report may join the stream, false while the aircraft still counts as
// standing or has been removed. Inside the zone it is judged by steady outward movement, outside
// it by distance alone.
bool LiveAircraft::checkStandZone(PositionRecord& r)
{
    const double d = gf_distanceNm(standPosition, r.latLon());
    const double zone = previousPhase == FlightPhase::arriving ? 2.0 * lf_standZoneNm : lf_standZoneNm;
    reportedAtStand = 1;
    bool movingOut = false;
    if (d <= zone) {
        // Set anew by each report inside the zone, so the parked times of lf_collectParkedTimes
        // count from the latest of them.
        stoppedSince = gf_pcClock100ns();
        // Zero stands for no distance measured yet: the first report only sets the reference.
        if (standLastDistance == 0.0) {
            standFirstDistance = d;
            standLastDistance = d;
            awayCount = 0;
            atStand = 0;
            return false;
        }
        // Distances are compared with the last counted one, so slow creeping adds up. With a half
        // span of 18 m and a first distance of 2 m, reports at 6, 10 and 14 m reach a count of 3
        // and 12 m away, more than the 9 m needed: it moves out. A single jump of over 18 m is
        // enough at once.
        if (d - standLastDistance >= lf_threeMetresNm) {
            ++awayCount;
            standLastDistance = d;
            const double away = d - standFirstDistance;
            movingOut = (awayCount >= 3 && away >= halfSpan * 0.5) || away > halfSpan;
            if (!movingOut) {
                atStand = 0;
                return false;
            }
        } else {
            // A clear step back towards the stand restarts the count; smaller changes leave it as
            // it is.
            if (standLastDistance - d >= lf_threeMetresNm)
                awayCount = 0;
            atStand = 0;
            return false;
        }
    } else if (phase == FlightPhase::arriving) {
        setPhase(FlightPhase::taxi);
        r.stationary = 0;
        return true;
    } else if (d <= lf_standLeaveNm) {
        movingOut = true;
    } else if (state == AircraftState::inSim) {
        // More than 200 m away without having been seen leaving: the object is removed rather than
        // driven there.
        gf_removeAIAircraft(*this);
        return false;
    } else {
        return true;
    }

    // Moving out of the stand.
    r.stationary = 0;
    atStand = 1;
    if (previousPhase != FlightPhase::parked) {
        leaveStand();
        // Parked after parked: previousPhase marks that the stand was left,
        // so the leaving is handled once.
        previousPhase = phase;
        // Assigned directly because setPhase does nothing for a phase already held.
        phase = FlightPhase::parked;
    }
    return true;
}

// Settles the made-up wait first, then learns from the stay, then frees the stand. The wait must
// come first: it needs synthesized and the front's due tick before both are changed.
void LiveAircraft::leaveStand()
{
    if (synthesized > 0) {
        if (phase == FlightPhase::parked && learnPending != 0 && !stream.empty()) {
            // The constant is seven days in ticks, so this is the time passed since a due tick set
            // seven days ahead. With the front still 60300000 ticks away the result is 180000, or
            // 30 minutes: a short stay for Heavy (limit 60 minutes), not for Large (25) or Buzjets
            // (15).
            const std::int64_t dry =
                static_cast<std::int64_t>(tickCount.load()) - stream.front().dueTick + 60480000;
            std::int64_t limit = 0;
            if (category == AircraftCategory::Heavy)
                limit = 360000;
            else if (category == AircraftCategory::Large)
                limit = 150000;
            else if (category == AircraftCategory::Buzjets)
                limit = 90000;
            if (dry < limit)
                shortStay = 1;
            learnPending = 0;
        }
        if (phase == FlightPhase::parked && !stream.empty())
            stream.front().dueTick = tickCount.load() + 1;
        resetWindows();
    }
    if (!operatorCode.empty() && cargo == standCargo) {
        const WeekTime now = gf_weekTime();
        // The half hour is noted only if the option was really added.
        if (parking::addRealOption(standNumber, *this, true, now, true))
            lf_recordLearned(hexid, static_cast<std::uint32_t>(now.halfHour));
    }
    if (standNumber != 0) {
        const StandIterator stand = gf_findStandByNumber(standNumber);
        if (stand != standList.end())
            stand->occupied = false;
    }
}

// Used while landing or ready for take-off, where a report behind the aircraft must not turn it
// round. Returns false to drop the report; otherwise it may first take queued reports off the end.
bool LiveAircraft::checkTurnBack(PositionRecord& r)
{
    if (stream.empty())
        return true;
    if (lf_samePosition(r, stream.back()))
        return false;
    const auto turnedBack = [&](const PositionRecord& from, double limitDegrees) {
        return lf_angleDegrees(from.latLon().bearingTo(r.latLon()), heading) >= limitDegrees;
    };
    if (stream.size() >= 2) {
        // At most two entries go, and the size test before the second keeps the stream from
        // running empty, which the back() below relies on.
        if (turnedBack(stream.back(), 90.0)) {
            stream.pop_back();
            if (stream.size() >= 2 && turnedBack(stream.back(), 90.0))
                stream.pop_back();
        }
    } else if (landing != 0) {
        if (turnedBack(stream.front(), 90.0))
            return false;
    } else if (turnedBack(stream.front(), 150.0)) {
        if (synthesized > 0)
            return false;
        // The old target is replaced by the aircraft's own position, due on the next tick, so the
        // new leg starts where it stands. The copy is taken before the stream is cleared.
        PositionRecord here = stream.front();
        here.lat = position.lat;
        here.lon = position.lon;
        here.dueTick = tickCount.load() + 1;
        stream.clear();
        stream.push_back(here);
    }
    if (synthesized > 0)
        resetWindows();
    const PositionRecord& last = stream.back();
    if (lf_samePosition(r, last))
        r.stationary = 1;
    else if (r.groundSpeed > last.groundSpeed && r.groundSpeed > 40.0)
        r.groundSpeed = last.groundSpeed;
    return true;
}

} // namespace twk
