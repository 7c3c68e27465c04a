// The frame flush of a full traffic picture: 300 AI positions sent over
// loopback to the stand-in simulator. The figure that matters is how long the
// flush holds simCommandMutex (the whole of lf_flushCommands), since every
// producer thread waits on it; the stand-in's own work is not timed.
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"

#include <simstandin/engine.h>
#include <simstandin/server.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int flushBenchAircraft = 300;
constexpr const char* flushBenchTitle = "Bench Livery A320";

simstandin::Config lf_benchConfig()
{
    simstandin::Config config;
    config.installedTitles.push_back({flushBenchTitle, "A320", "AIRBUS", 8.0, 0.0});
    config.keepTraceInMemory = false;
    simstandin::Keyframe parked;
    parked.lat = 52.3086;
    parked.lon = 4.7639;
    parked.onGround = true;
    config.timeline.push_back(parked);
    return config;
}

void CALLBACK lf_ignoreMessage(SIMCONNECT_RECV*, DWORD, void*) {}

// Polls until done() holds or the limit passes; the benchmark's own
// bookkeeping between timed flushes.
template <class Done>
bool lf_waitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// The stand-in served on a loopback port, the program's connection to it
// with its conversation registered, and 300 AI aircraft to move.
class FlushRig {
public:
    FlushRig() : engine_(lf_benchConfig()), server_(engine_, 0)
    {
        ::setenv("TWK_SIM_PORT", std::to_string(server_.port()).c_str(), 1);
        // The program's calls go through the table the SimClient thread fills.
        if (twk::gf_loadSimConnectLibrary().outcome != simconnect::LoadResult::Outcome::loaded)
            return;
        HANDLE handle = nullptr;
        if (SimConnect_Open(&handle, twk::simClientName, nullptr, 0, nullptr, 0) != S_OK)
            return;
        {
            std::lock_guard lock(twk::simCommandMutex);
            twk::simConnectHandle = handle;
        }
        twk::lf_registerSimDefinitions();
        SIMCONNECT_DATA_INITPOSITION init{52.31, 4.76, 3000.0, 0.0, 0.0, 90.0, 0, 250};
        for (int i = 0; i < flushBenchAircraft; ++i) {
            const std::string callsign = "BNCH" + std::to_string(i);
            SimConnect_AICreateNonATCAircraft(handle, flushBenchTitle, callsign.c_str(), init, twk::REQ_CREATE);
        }
        ready_ = lf_waitFor([this] { return engine_.objectIds().size() == flushBenchAircraft; });
        engine_.step(1); // the simulator announces them: from now on they take positions
        ids_ = engine_.objectIds();
        drain();
    }

    ~FlushRig()
    {
        twk::gf_resetSimLink();
        ::unsetenv("TWK_SIM_PORT");
    }

    bool ready() const { return ready_; }

    void fillSendBuffer(int round)
    {
        std::lock_guard lock(twk::simCommandMutex);
        twk::positionSendBuffer->clear();
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const double step = 0.0001 * round;
            twk::positionSendBuffer->push_back(
                {52.31 + step, 4.76 + 0.001 * static_cast<double>(i), 0.0, 0.0, 1.57, 3000.0, 0.0, 250.0, ids_[i]});
        }
    }

    // The stand-in has applied every position of `rounds` flushes.
    bool applied(std::uint64_t rounds)
    {
        return lf_waitFor([&] {
            auto last = engine_.object(ids_.back());
            return last && last->positionWrites >= rounds;
        });
    }

    void drain() { SimConnect_CallDispatch(twk::simConnectHandle, lf_ignoreMessage, nullptr); }

private:
    simstandin::Engine engine_;
    simstandin::Server server_;
    std::vector<DWORD> ids_;
    bool ready_ = false;
};

void BM_FrameFlushOf300Positions(benchmark::State& state)
{
    FlushRig rig;
    if (!rig.ready()) {
        state.SkipWithError("the stand-in did not create the aircraft");
        return;
    }
    std::vector<double> heldUs;
    heldUs.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        rig.fillSendBuffer(static_cast<int>(rounds));
        const auto start = Clock::now();
        twk::lf_flushCommands();
        const auto held = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(held).count());
        heldUs.push_back(std::chrono::duration<double, std::micro>(held).count());
        ++rounds;
        if (!rig.applied(rounds)) {
            state.SkipWithError("the stand-in did not apply the positions");
            return;
        }
        rig.drain();
    }
    // The tail matters as much as the mean: a producer waits for the worst.
    std::sort(heldUs.begin(), heldUs.end());
    auto at = [&](double q) { return heldUs[static_cast<std::size_t>(q * static_cast<double>(heldUs.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["longest_us"] = heldUs.back();
    state.counters["positions"] = flushBenchAircraft;
}
BENCHMARK(BM_FrameFlushOf300Positions)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace
