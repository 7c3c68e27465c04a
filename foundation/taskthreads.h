#pragma once
// The threads that run the file tasks of one folder walk (the livery scan,
// the add-on airport scan), one task at a time each: at most `most` of them,
// started as tasks come while none is idle, and joined when the walk ends,
// after every task given to them has run. Starting a thread per file costs
// more than reading a small file; these threads live for the whole walk.
//
// The walker alone calls add() and flush(); the tasks run on the threads. A
// task keeps its own failure: what it throws stays in its future, or, as the
// walks do, in the walker's record of it.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace twk {

template <typename Task>
class TaskThreads {
public:
    // `largestBatch`: the most tasks handed over at once. Waking a sleeping
    // thread costs more than a small file's task; handed over in batches,
    // the walker wakes one thread per batch and each woken thread the next.
    // `threadName` names the threads (at most 15 characters). `noThread` is
    // told, once, when no thread at all can be started and the caller runs
    // the tasks itself. `perSleeper`: the tasks a batch holds for each
    // sleeping thread before it goes early, while no task waits; more than
    // one wakes the threads less often, for a walker slower than they are.
    TaskThreads(std::size_t most, std::size_t largestBatch, std::string threadName,
                std::function<void(const std::system_error&)> noThread, std::size_t perSleeper = 1)
        : most_(std::max<std::size_t>(most, 1)),
          largestBatch_(std::max<std::size_t>(largestBatch, 1)),
          perSleeper_(std::max<std::size_t>(perSleeper, 1)),
          threadName_(std::move(threadName)),
          noThread_(std::move(noThread))
    {
    }
    ~TaskThreads()
    {
        flush();
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    // The task joins the batch, which goes to the threads once it is full,
    // or at once when the threads would otherwise run out of tasks: when no
    // task waits for them and there are no more sleeping threads to wake
    // than tasks in the batch.
    void add(Task task)
    {
        batch_.push_back(std::move(task));
        if (batch_.size() >= largestBatch_
            || (queued_.load(std::memory_order_relaxed) == 0
                && sleepingSeen_.load(std::memory_order_relaxed) * perSleeper_ <= batch_.size()))
            flush();
    }

    // Hands the batch to the threads; runs it on the caller's thread when no
    // thread at all can be started. Before the walker waits for a task, so
    // that the task it waits for runs.
    void flush()
    {
        if (batch_.empty())
            return;
        std::unique_lock lock(mutex_);
        for (Task& task : batch_)
            queue_.push_back(std::move(task));
        batch_.clear();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        while (threads_.size() < most_ && idle_ + starting_ < queue_.size()) {
            try {
                threads_.emplace_back([this] { work(); });
                ++starting_;
            } catch (const std::system_error& e) {
                if (!threads_.empty())
                    break; // those there take the tasks
                std::deque<Task> tasks = std::move(queue_);
                queue_.clear();
                queued_.store(0, std::memory_order_relaxed);
                lock.unlock();
                if (!warned_ && noThread_)
                    noThread_(e);
                warned_ = true;
                for (Task& task : tasks)
                    task();
                return;
            }
        }
        const bool wake = sleeping_ > 0;
        lock.unlock();
        if (wake)
            work_.notify_one();
    }

private:
    void work()
    {
        ::pthread_setname_np(::pthread_self(), threadName_.c_str());
        std::unique_lock lock(mutex_);
        --starting_;
        for (;;) {
            ++idle_;
            while (!stopping_ && queue_.empty()) {
                sleepingSeen_.store(++sleeping_, std::memory_order_relaxed);
                work_.wait(lock);
                sleepingSeen_.store(--sleeping_, std::memory_order_relaxed);
            }
            --idle_;
            if (queue_.empty())
                return;
            Task task = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_relaxed);
            // The next task is for another thread, which this one wakes.
            const bool wake = !queue_.empty() && sleeping_ > 0;
            lock.unlock();
            if (wake)
                work_.notify_one();
            task();
            task = Task();
            lock.lock();
        }
    }

    const std::size_t most_;
    const std::size_t largestBatch_;
    const std::size_t perSleeper_;
    const std::string threadName_;
    const std::function<void(const std::system_error&)> noThread_;
    std::vector<Task> batch_; // the walker's alone
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Task> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t starting_ = 0; // started, not yet looking for tasks
    std::size_t sleeping_ = 0;
    // queue_.size() and sleeping_ as the walker may look at them without the
    // lock: only to choose when to hand its batch over.
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> sleepingSeen_{0};
    bool stopping_ = false;
    bool warned_ = false;
};

} // namespace twk
