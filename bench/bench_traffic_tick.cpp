// The cost of one traffic tick with a full sky: N live aircraft shown in the
// simulator and moving (half of them taxiing, half flying), each reporting
// every 4 s through the traffic queue, 30 s ahead of what it shows. Every
// minute of simulated ticks the scene is built afresh outside the timing, so
// the streams neither run dry nor pile up whatever the motion model does.
#include "traffic/manager.h"
#include "traffic/parser.h"

#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace twk;

constexpr std::int32_t reportTicks = 400; // one report every 4 s
constexpr std::int32_t delayTicks = 3000; // shown 30 s after it arrived
constexpr std::int32_t sceneTicks = 6000; // a fresh scene every minute

struct Lane {
    LatLon start;
    double trackDegrees = 0.0;
    double knots = 0.0;
    double altitude = 0.0; // 0 on the ground
};

// Where aircraft i is after `seconds` along its lane.
PositionRecord lf_alongLane(const Lane& lane, double seconds, std::int32_t due)
{
    const double feet = lane.knots * seconds / 3600.0 * 6076.11549;
    // A gentle weave keeps successive reports off one straight line.
    const double weave = 3.0 * std::sin(seconds / 20.0);
    const double track = lane.trackDegrees + weave;
    const LatLon p = gf_destinationPoint(lane.start, track * degToRad, feet);
    PositionRecord r;
    r.lat = p.lat;
    r.lon = p.lon;
    r.altitude = lane.altitude;
    r.airborne = lane.altitude > 0.0 ? 1 : 0;
    r.groundSpeed = lane.knots;
    r.trueAirspeed = lane.knots;
    r.track = track;
    r.dueTick = due;
    return r;
}

class Scene {
public:
    explicit Scene(int count)
    {
        lanes_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Lane lane;
            lane.start = {51.5 + 0.01 * (i % 60), 3.5 + 0.02 * (i / 60)};
            lane.trackDegrees = (i * 37) % 360;
            if (i % 2 == 0) {
                lane.knots = 12.0 + (i % 7);
            } else {
                lane.knots = 220.0 + (i % 50);
                lane.altitude = 3000.0 + 100.0 * (i % 40);
            }
            lanes_.push_back(lane);
        }
    }

    // Every aircraft shown and 30 s of reports queued for it.
    void build()
    {
        gf_resetTrafficManager();
        gf_clearPositionBuffers();
        {
            std::lock_guard lock(simCommandMutex);
            eventCommands.clear();
            removeCommands.clear();
            createCommands.clear();
        }
        tickCount = 100000;
        liveAircraft.reserve(lanes_.size() + 16);
        const std::int32_t now = tickCount.load();
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            const Lane& lane = lanes_[i];
            FlightIdent ident;
            ident.callsign = "BNC" + std::to_string(1000 + i);
            ident.callsignPre = ident.callsign;
            ident.operatorCode = "BNC";
            ident.type = lane.altitude > 0.0 ? "A320" : "E190";
            AircraftInfo info(ident);
            info.category = AircraftCategory::Large;
            info.hexid = static_cast<std::uint32_t>(4700000 + i);
            info.halfSpan = 17.0 / 1852.0;
            info.turnRate = info.groundTurnRate = 0.0012217304763960306;
            info.maxClimbStep = 0.6;
            info.standTaxiSpeed = 4.0;
            const PositionRecord first = lf_alongLane(lane, 0.0, now);
            LiveAircraft a(first, info, 0.0);
            for (std::int32_t k = 1; k * reportTicks <= delayTicks; ++k)
                a.stream.push_back(lf_alongLane(lane, k * reportTicks / 100.0, now + k * reportTicks));
            a.state = AircraftState::inSim;
            a.objectId = static_cast<std::uint32_t>(100 + i);
            a.phase = lane.altitude > 0.0 ? FlightPhase::airborne : FlightPhase::taxi;
            a.onGround = lane.altitude > 0.0 ? 0 : 1;
            a.position = first.latLon();
            a.altitude = first.altitude;
            a.heading = first.track * degToRad;
            a.targetAirspeed = lane.knots;
            a.lastTimestamp = (delayTicks / reportTicks) * reportTicks / 100.0;
            a.lowerWindow = a.upperWindow = 3000;
            liveAircraft.push_back(std::move(a));
        }
        sent_ = std::vector<std::int32_t>(lanes_.size(), delayTicks / reportTicks);
        next_ = 0;
        start_ = now;
    }

    // The report the reader would queue this tick: the aircraft take turns,
    // each reporting every 4 s.
    void queueReports()
    {
        const std::int32_t now = tickCount.load();
        const std::size_t perTick = lanes_.size() / reportTicks + 1;
        std::lock_guard lock(trafficMutex);
        for (std::size_t n = 0; n < perTick; ++n) {
            const std::size_t i = next_;
            next_ = (next_ + 1) % lanes_.size();
            const std::int32_t k = sent_[i] + 1;
            if (start_ + k * reportTicks > now + delayTicks)
                continue;
            sent_[i] = k;
            TrafficRecord r;
            r.positionRecord() = lf_alongLane(lanes_[i], k * reportTicks / 100.0, now + delayTicks);
            r.hexid = static_cast<std::uint32_t>(4700000 + i);
            r.timestamp = k * reportTicks / 100.0;
            r.callsign = "BNC" + std::to_string(1000 + i);
            r.type = lanes_[i].altitude > 0.0 ? "A320" : "E190";
            trafficQueue.push_back(std::move(r));
        }
    }

private:
    std::vector<Lane> lanes_;
    std::vector<std::int32_t> sent_; // the last report index queued per aircraft
    std::size_t next_ = 0;
    std::int32_t start_ = 0;
};

void BM_TrafficTick(benchmark::State& state)
{
    simConnectDisabled = true; // no simulator: the requests are not sent
    userAircraft = UserAircraftData{};
    userAircraft.latitude = 40.0; // far from every lane
    userAircraft.longitude = -20.0;
    Scene scene(static_cast<int>(state.range(0)));
    scene.build();
    std::int32_t ticksInScene = 0;
    for (auto _ : state) {
        scene.queueReports();
        gf_trafficTick();
        if (++ticksInScene == sceneTicks) {
            state.PauseTiming();
            scene.build();
            ticksInScene = 0;
            state.ResumeTiming();
        }
    }
    state.counters["shown"] = static_cast<double>(liveAircraft.size());
    gf_resetTrafficManager();
    gf_clearPositionBuffers();
    simConnectDisabled = false;
}
BENCHMARK(BM_TrafficTick)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
