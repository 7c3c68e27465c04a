/*
 * Checks the random helpers and the task throttle, which both keep state outside the tests, so
 * each fixture puts back what its tests disturb. The random tests fix the seed and hold a copy of
 * the engine beside the real one: equal engines afterwards mean nothing was drawn, and a copy
 * stepped alongside predicts each result. The throttle tests write the counters directly and use
 * the wait-step hook to act from inside the wait, so they need no second thread. The last test
 * launches real tasks and measures how many overlap.
 */
#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/catalogue.h"
#include "foundation/random.h"

namespace {

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switch is global and outlives the test, so its value is kept for TearDown; the fixed
        // seed makes each run draw the same sequence.
        saved = twk::RANDOM.value;
        twk::gf_seedRandom(12345);
    }
    void TearDown() override { twk::RANDOM.value = saved; }
    bool saved = true;
};

TEST_F(RandomTest, OffTakesTheFirstCandidateWithoutDrawing)
{
    twk::RANDOM.value = false;
    const std::mt19937 before = twk::randomEngine;
    EXPECT_EQ(twk::gf_randomIndex(5), 0u);
    std::vector<std::string> texts{"a", "b", "c", "d"};
    twk::gf_shuffle(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(before == twk::randomEngine);
}

TEST_F(RandomTest, SmallCountsAndShortListsDrawNothing)
{
    twk::RANDOM.value = true;
    const std::mt19937 before = twk::randomEngine;
    EXPECT_EQ(twk::gf_randomIndex(0), 0u);
    EXPECT_EQ(twk::gf_randomIndex(1), 0u);
    std::vector<std::string> one{"x"};
    std::vector<std::string> none;
    twk::gf_shuffle(one);
    twk::gf_shuffle(none);
    EXPECT_TRUE(before == twk::randomEngine);
}

TEST_F(RandomTest, OnDrawsTheEnginesNextValueModuloN)
{
    twk::RANDOM.value = true;
    std::mt19937 copy = twk::randomEngine;
    // The copy is taken once and steps along with the engine, so one extra or missing draw in any
    // round would put all later rounds out of step.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(twk::gf_randomIndex(7), copy() % 7);
}

TEST_F(RandomTest, ShuffleOnIsAPermutationAndChangesOrderSometimes)
{
    twk::RANDOM.value = true;
    const std::vector<std::string> original{"a", "b", "c", "d", "e", "f"};
    bool changed = false;
    for (int i = 0; i < 20; ++i) {
        std::vector<std::string> texts = original;
        twk::gf_shuffle(texts);
        // A single shuffle may return the original order (1 chance in 720 for six items), so one
        // change within twenty rounds is enough. Sorting afterwards shows that no text was lost or
        // doubled.
        changed = changed || texts != original;
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, original);
    }
    EXPECT_TRUE(changed);
}

TEST_F(RandomTest, SpreadAlwaysDrawsAndFollowsTheParityOfTheDraw)
{
    for (bool on : {false, true}) {
        twk::RANDOM.value = on;
        for (int i = 0; i < 50; ++i) {
            std::mt19937 copy = twk::randomEngine;
            const std::uint32_t r = copy();
            const double spread = twk::gf_randomSpread(100, 10);
            // Ten percent of 100 is 10: an odd draw takes it off and gives 90, an even draw adds
            // it and gives 110.
            EXPECT_EQ(spread, r % 2 ? 90.0 : 110.0);
            // Equal engines after one step of the copy mean that the call drew exactly once, with
            // the switch off as well as on.
            EXPECT_TRUE(copy == twk::randomEngine);
        }
    }
}

TEST_F(RandomTest, SpreadOfZeroOrNegativePercentIsTheValue)
{
    const std::mt19937 before = twk::randomEngine;
    EXPECT_EQ(twk::gf_randomSpread(100, 0), 100.0);
    EXPECT_EQ(twk::gf_randomSpread(100, -5), 100.0);
    EXPECT_FALSE(before == twk::randomEngine); // drawn all the same
}

TEST_F(RandomTest, EachThreadHasItsOwnEngine)
{
    twk::RANDOM.value = true;
    twk::gf_seedRandom(7);
    std::vector<std::size_t> mine;
    for (int i = 0; i < 10; ++i)
        mine.push_back(twk::gf_randomIndex(1000));

    std::vector<std::size_t> theirs;
    const std::mt19937* theirEngine = nullptr;
    std::thread other([&] {
        theirEngine = &twk::randomEngine;
        twk::gf_seedRandom(7);
        for (int i = 0; i < 10; ++i)
            theirs.push_back(twk::gf_randomIndex(1000));
    });
    // The join must come before the checks: it ends the other thread's writes to theirs and
    // theirEngine.
    other.join();
    EXPECT_NE(theirEngine, &twk::randomEngine);
    EXPECT_EQ(mine, theirs); // same seed, same sequence, no sharing
}

class ThrottleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The steps set by the tests capture locals by reference, so the hook must be emptied
        // before a later wait could call into a finished test.
        twk::gf_setTaskWaitStep({});
        twk::gf_resetTaskThrottle(4);
    }
};

TEST_F(ThrottleTest, AFullThrottleWaitsUntilATaskIsDone)
{
    twk::gf_resetTaskThrottle(4);
    twk::TaskThrottle::activeTasks = 4;
    int steps = 0;
    // The step runs once per round of the wait. The third call frees a slot, the count falls from
    // 4 to 3, and the wait ends without a fourth step.
    twk::gf_setTaskWaitStep([&] {
        if (++steps == 3)
            twk::gf_taskDone();
    });
    twk::gf_waitForTaskSlot();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(twk::TaskThrottle::activeTasks.load(), 3);
}

TEST_F(ThrottleTest, ReturnsAtOnceBelowTheLimit)
{
    twk::gf_resetTaskThrottle(4);
    twk::TaskThrottle::activeTasks = 3;
    int steps = 0;
    twk::gf_setTaskWaitStep([&] { ++steps; });
    twk::gf_waitForTaskSlot();
    EXPECT_EQ(steps, 0);
}

TEST_F(ThrottleTest, ZeroHardwareThreadsStillLetsOneTaskRun)
{
    twk::gf_resetTaskThrottle(0);
    EXPECT_EQ(twk::TaskThrottle::maxTasks, 1);
    EXPECT_EQ(twk::taskThrottle.activeTasks.load(), 0);

    // Also when the limit is written directly.
    twk::TaskThrottle::maxTasks = 0;
    int steps = 0;
    twk::gf_setTaskWaitStep([&] {
        if (++steps > 1000)
            twk::TaskThrottle::activeTasks = 0; // break a hang instead of failing by timeout
    });
    // With a limit of 0 and no active task a plain comparison would wait for ever; the limit has
    // to count as at least one.
    twk::gf_waitForTaskSlot();
    EXPECT_EQ(steps, 0);
}

TEST_F(ThrottleTest, NeverRunsMoreThanTheLimitAndCountsBackToZeroAfterThrows)
{
    twk::gf_resetTaskThrottle(3);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::future<int>> results;
    for (int i = 0; i < 40; ++i)
        results.push_back(twk::gf_launchTask([&, i] {
            const int now = ++running;
            int seen = most.load();
            // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
            // once this value is stored or another task has stored one at least as high.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Keeps the task alive for a while so that tasks really overlap and the limit is put
            // to the test.
            for (int k = 0; k < 200; ++k)
                std::this_thread::yield();
            --running;
            if (i % 3 == 0)
                throw std::runtime_error("scan task failed");
            return i;
        }));
    int thrown = 0;
    for (auto& r : results) {
        try {
            r.get();
        } catch (const std::runtime_error&) {
            ++thrown;
        }
    }
    // The multiples of 3 from 0 to 39 are 14 numbers, and get() rethrows the exception of each.
    EXPECT_EQ(thrown, 14);
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 1);
    // A slot must be given back even when its task throws, and before the last get() returns, or
    // the count would still be above zero here.
    EXPECT_EQ(twk::TaskThrottle::activeTasks.load(), 0);
}

} // namespace
