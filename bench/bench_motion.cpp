// The motion model's share of a traffic tick: 300 live aircraft in the
// simulator, half of them airborne and half on the ground, each tick a
// segment start for those whose report falls due and the frame step for
// all that move. Reports keep arriving, 2 s apart, as the reader would
// queue them.
#include "simlink/queues.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

using namespace twk;

constexpr int aircraftCount = 300;
constexpr std::int32_t reportSpacing = 200; // ticks
constexpr double feetPerNm = 6076.11549;

struct Track {
    LatLon last;
    double bearing = 0.0; // radians
    double speed = 0.0;   // knots
    double altitude = 0.0;
    std::int32_t lastDue = 0;
    bool airborne = false;
};

PositionRecord lastReport(const Track& track)
{
    PositionRecord r;
    r.lat = track.last.lat;
    r.lon = track.last.lon;
    r.groundSpeed = track.speed;
    r.trueAirspeed = track.speed;
    r.altitude = track.altitude;
    r.verticalSpeed = 0.0;
    r.dueTick = track.lastDue;
    r.airborne = track.airborne ? 1 : 0;
    return r;
}

// The next report along the track, turning gently.
PositionRecord nextReport(Track& track)
{
    track.bearing = std::fmod(track.bearing + 0.05, 2.0 * 3.141592653589793);
    track.last = gf_destinationPoint(track.last, track.bearing, track.speed * reportSpacing / 360000.0 * feetPerNm);
    track.lastDue += reportSpacing;
    return lastReport(track);
}

void BM_MotionTick300(benchmark::State& state)
{
    tickCount.store(1000);
    std::vector<LiveAircraft> fleet(aircraftCount);
    std::vector<Track> tracks(aircraftCount);
    for (int i = 0; i < aircraftCount; ++i) {
        LiveAircraft& a = fleet[static_cast<std::size_t>(i)];
        Track& t = tracks[static_cast<std::size_t>(i)];
        const bool air = i % 2 == 0;
        t.last = {50.0 + i * 0.01, 4.0 + i * 0.01};
        t.speed = air ? 250.0 : 15.0;
        t.altitude = air ? 8000.0 : 0.0;
        t.airborne = air;
        t.lastDue = tickCount.load();
        a.category = AircraftCategory::Large;
        a.objectId = 100 + static_cast<std::uint32_t>(i);
        a.state = AircraftState::inSim;
        a.phase = air ? FlightPhase::airborne : FlightPhase::taxi;
        a.onGround = air ? 0 : 1;
        a.position = t.last;
        a.altitude = t.altitude;
        a.agl = air ? 8000.0 : 0.0;
        a.maxClimbStep = 0.5;
        a.turnRate = a.groundTurnRate = 0.002;
        a.turning = air ? 0 : 1;
        a.lowLightsSet = 1;
        a.stream.push_back(lastReport(t));
        for (int k = 0; k < 16; ++k)
            a.stream.push_back(nextReport(t));
    }

    for (auto _ : state) {
        const std::int32_t now = tickCount.load();
        for (std::size_t i = 0; i < fleet.size(); ++i) {
            LiveAircraft& a = fleet[i];
            if (a.stream.size() < 16)
                a.stream.push_back(nextReport(tracks[i]));
            if (now >= a.stream.front().dueTick)
                lf_advanceAlongStream(a);
            if (!a.stream.front().stationary)
                lf_frameStep(a);
        }
        tickCount.store(now + 1);
        benchmark::DoNotOptimize(fleet.data());
        std::lock_guard lock(simCommandMutex);
        if (eventCommands.size() > 4096)
            eventCommands.clear();
    }
    std::lock_guard lock(simCommandMutex);
    eventCommands.clear();
}
BENCHMARK(BM_MotionTick300)->Unit(benchmark::kMicrosecond);

} // namespace
