/*
 * Random picks draw from the calling thread's own engine, while the scan throttle is one counter
 * shared by all threads. A launcher waits here until activeTasks is below the limit and then
 * counts its task in; gf_taskDone takes it off again, which lets a waiting launcher go on.
 */
#include "foundation/random.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/catalogue.h"
#include "foundation/runstate.h"

namespace twk {

thread_local std::mt19937 randomEngine{std::random_device{}()};

void gf_seedRandom(std::uint32_t seed)
{
    randomEngine.seed(seed);
}

std::size_t gf_randomIndex(std::size_t n)
{
    if (!RANDOM.value || n < 2)
        return 0;
    // The remainder maps the draw into range: a draw of 7 with n = 3 gives index 1.
    return static_cast<std::size_t>(randomEngine()) % n;
}

void gf_shuffle(std::vector<std::string>& texts)
{
    if (!RANDOM.value || texts.size() < 2)
        return;
    std::shuffle(texts.begin(), texts.end(), randomEngine);
}

double gf_randomSpread(double value, double percent)
{
    // Drawn before the percent test, so each call advances the engine by one step whatever percent
    // is.
    const std::uint32_t r = randomEngine();
    if (percent <= 0.0)
        return value;
    const double s = (r % 2 == 1) ? -1.0 : 1.0;
    // With value 200 and percent 10, an odd draw gives 180 and an even one 220.
    return value + s * (value * percent / 100.0);
}

namespace {

std::mutex waitStepMutex;
std::function<void()> waitStep;

} // namespace

void gf_setTaskWaitStep(std::function<void()> step)
{
    std::lock_guard lock(waitStepMutex);
    waitStep = std::move(step);
}

void gf_resetTaskThrottle(unsigned hardwareThreads)
{
    TaskThrottle::maxTasks = hardwareThreads > 0 ? static_cast<std::int32_t>(std::min<unsigned>(hardwareThreads, 1u << 20)) : 1;
    TaskThrottle::activeTasks.store(0);
}

void gf_waitForTaskSlot()
{
    // A limit of 0 (hardware_concurrency() may say so) would never let a task start.
    const std::int32_t limit = std::max<std::int32_t>(TaskThrottle::maxTasks, 1);
    while (TaskThrottle::activeTasks.load() >= limit) {
        std::function<void()> step;
        {
            std::lock_guard lock(waitStepMutex);
            // Copied under the lock but called after its release, so a step may itself call
            // gf_setTaskWaitStep without deadlock.
            step = waitStep;
        }
        if (step)
            step();
        else
            gf_systemSleepUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(10));
    }
}

void gf_taskDone()
{
    TaskThrottle::activeTasks.fetch_sub(1);
}

} // namespace twk
