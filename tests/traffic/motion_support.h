#pragma once
// What the motion tests share: a fixture that resets the tables the motion
// model touches and sets the tick, reports placed by bearing and distance,
// an aircraft in the simulator, and a tick loop that moves it the way the
// traffic manager does.
#include "simlink/queues.h"
#include "simlink/simconnect_calls.h"
#include "traffic/manager.h"
#include "traffic/motionmath.h"
#include "traffic/parkstate.h"
#include "traffic/parser.h"
#include "traffic/readers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace twk::motiontest {

inline constexpr double feetPerNm = 6076.11549;
inline constexpr std::int32_t startTick = 100000;
inline const LatLon home{52.0, 4.5};

inline LatLon ahead(const LatLon& from, double bearingDegrees, double nm)
{
    return gf_destinationPoint(from, bearingDegrees * degToRad, nm * feetPerNm);
}

inline PositionRecord report(const LatLon& at, std::int32_t due, double groundSpeed, double altitude,
                             bool airborne = true)
{
    PositionRecord r;
    r.lat = at.lat;
    r.lon = at.lon;
    r.dueTick = due;
    r.groundSpeed = groundSpeed;
    r.trueAirspeed = groundSpeed;
    r.altitude = altitude;
    r.airborne = airborne ? 1 : 0;
    return r;
}

// An aircraft in the simulator flying north at 5000 ft over `home`, its
// stream holding the report it has just reached.
inline LiveAircraft flyingAircraft(AircraftCategory category = AircraftCategory::Large)
{
    LiveAircraft a;
    a.category = category;
    a.callsign = "KLM1007";
    a.hexid = 4735617;
    a.objectId = 101;
    a.state = AircraftState::inSim;
    a.phase = FlightPhase::airborne;
    a.previousPhase = FlightPhase::airborne;
    a.position = home;
    a.altitude = 5000.0;
    a.agl = 5000.0;
    a.heading = 0.0;
    a.maxClimbStep = 0.5;
    a.turnRate = 0.01;
    a.groundTurnRate = 0.01;
    a.staticCg = 10.0;
    a.staticPitch = 0.0;
    const CategoryTimings& timings = gf_categoryTimings(category);
    a.flareTicks = timings.flareTicks;
    a.derotateTicks = timings.derotateTicks;
    a.rotateTicks = timings.rotateTicks;
    a.climbPitchTicks = timings.climbPitchTicks;
    a.rotatePitch = timings.rotatePitchDegrees * degToRad;
    a.climbPitch = timings.climbPitchDegrees * degToRad;
    a.lowLightsSet = 1;
    a.stream.push_back(report(home, startTick, 250.0, 5000.0));
    return a;
}

// One tick of the traffic manager for this aircraft alone: a segment start
// when the front report is due, then the frame step unless the aircraft
// waits at a stationary report.
inline void runTick(LiveAircraft& a)
{
    const std::int32_t t = tickCount.load();
    if (a.state == AircraftState::inSim && !a.stream.empty() && t >= a.stream.front().dueTick)
        lf_advanceAlongStream(a);
    if (a.state == AircraftState::inSim && !a.stream.empty() && !a.stream.front().stationary)
        lf_frameStep(a);
    tickCount.store(t + 1);
}

inline void runTicks(LiveAircraft& a, int n)
{
    for (int i = 0; i < n; ++i)
        runTick(a);
}

inline bool shownValuesFinite(const LiveAircraft& a)
{
    return std::isfinite(a.position.lat) && std::isfinite(a.position.lon) && std::isfinite(a.altitude)
        && std::isfinite(a.pitch) && std::isfinite(a.bank) && std::isfinite(a.heading);
}

// How many queued client events carry this event (and this data, when given).
inline int eventCount(std::uint32_t eventId, std::optional<std::uint32_t> data = std::nullopt)
{
    std::lock_guard lock(simCommandMutex);
    int count = 0;
    for (const ClientEventCommand& c : eventCommands)
        if (c.eventId == eventId && (!data || c.data == *data))
            ++count;
    return count;
}

// The test name of a table case: its name with every character that is not
// a letter or digit made '_'.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class MotionFixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        tickCount.store(startTick);
        currentQnh.store(1013);
        parkAirportCode.clear();
        parkAirportPosition = {};
        parkAirportElevation = 0.0;
        arrivalCheckList.clear();
        removalQueue.clear();
        standList.clear();
        gf_setParkingServices({});
        std::lock_guard lock(simCommandMutex);
        eventCommands.clear();
    }

    static void setParkAirport(const LatLon& at, double elevation)
    {
        parkAirportCode = "EHAM";
        parkAirportPosition = at;
        parkAirportElevation = elevation;
    }
};

} // namespace twk::motiontest
