#pragma once
// Per-thread random picks among equal candidates, and the shared throttle of
// the scan tasks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace twk {

// One engine per thread, seeded on its first use in that thread from the
// random device, so threads never share a sequence and need no lock.
extern thread_local std::mt19937 randomEngine;

// Reseeds the calling thread's engine (reproducible runs in tests).
void gf_seedRandom(std::uint32_t seed);

// An index in [0, n): 0 without drawing when RANDOM is off or n < 2.
std::size_t gf_randomIndex(std::size_t n);
// Uniform shuffle in place when RANDOM is on and there are 2 or more entries;
// otherwise the order stays and nothing is drawn.
void gf_shuffle(std::vector<std::string>& texts);
// value -/+ value * percent / 100 (minus for an odd draw, plus for an even
// one); always draws, RANDOM or not. percent <= 0 gives the value itself.
double gf_randomSpread(double value, double percent);

// The limit of scan tasks running at once. The start-up sets maxTasks to the
// hardware threads (gf_resetTaskThrottle) and activeTasks to 0 before a scan.
// The members are static so that TaskThrottle::activeTasks and
// taskThrottle.activeTasks name the same counter.
struct TaskThrottle {
    static inline std::atomic<std::int32_t> activeTasks{0};
    static inline std::int32_t maxTasks{1};
};
inline TaskThrottle taskThrottle;

// maxTasks := hardwareThreads (at least 1: a platform that reports 0 threads
// must not stop every scan); activeTasks := 0.
void gf_resetTaskThrottle(unsigned hardwareThreads = std::thread::hardware_concurrency());
// Returns when a scan task may start. It does not count the task: the launcher
// adds one to activeTasks after it returns. A limit below 1 counts as 1.
void gf_waitForTaskSlot();
// One task has ended (also by an exception).
void gf_taskDone();

// What the wait does between two looks at the count: sleep until now + 10 us.
// Tests put a hook here so they never sleep; an empty function restores the sleep.
void gf_setTaskWaitStep(std::function<void()> step);

// Ends a task's slot when it goes out of scope, however the task ends.
class TaskSlotRelease {
public:
    TaskSlotRelease() = default;
    ~TaskSlotRelease() { gf_taskDone(); }
    TaskSlotRelease(const TaskSlotRelease&) = delete;
    TaskSlotRelease& operator=(const TaskSlotRelease&) = delete;
};

// Waits for a slot, counts the task in and runs it asynchronously; the slot
// is released when the task ends, normally or by an exception (which the
// future carries).
template <class F>
auto gf_launchTask(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>>
{
    gf_waitForTaskSlot();
    TaskThrottle::activeTasks.fetch_add(1);
    try {
        return std::async(std::launch::async, [t = std::forward<F>(task)]() mutable {
            TaskSlotRelease release;
            return t();
        });
    } catch (...) {
        gf_taskDone(); // the thread could not be started
        throw;
    }
}

} // namespace twk
