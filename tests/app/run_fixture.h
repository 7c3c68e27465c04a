#pragma once
// A steady clock for the run control, the main loop and the worker start that
// moves only when someone sleeps: a sleep jumps the clock to its end at once,
// so waits of seconds or days take no real time.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/runcontrol.h"

namespace twk::testing {

class FakeRunClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    FakeRunClock()
    {
        runClock.now = [this] { return now(); };
        runClock.sleepUntil = [this](time_point until) {
            advanceTo(until);
            if (onSleep)
                onSleep();
            std::this_thread::yield();
        };
    }
    ~FakeRunClock() { gf_resetRunClock(); }
    FakeRunClock(const FakeRunClock&) = delete;
    FakeRunClock& operator=(const FakeRunClock&) = delete;

    time_point now() const { return time_point(std::chrono::nanoseconds(ns_.load())); }
    void advanceTo(time_point until)
    {
        const auto target = until.time_since_epoch().count();
        auto current = ns_.load();
        while (current < target && !ns_.compare_exchange_weak(current, target)) {
        }
        sleeps.fetch_add(1);
    }
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start_);
    }

    std::atomic<long> sleeps{0};
    // Called on the sleeping thread after each sleep (tests use it to act at
    // a moment of a long wait).
    std::function<void()> onSleep;

private:
    static constexpr long long startNs = 1'000'000'000'000LL;
    std::atomic<long long> ns_{startNs};
    const time_point start_{std::chrono::nanoseconds(startNs)};
};

// Polls a condition in real time until it holds or the deadline passes.
template <class F>
bool waitFor(F condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace twk::testing
