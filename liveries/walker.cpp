// The walk of a livery folder and the task of one aircraft.cfg.
//
// Every task keeps its findings to itself (liveries/taskoutput.h), and the
// walker takes the tasks' results strictly in launch order, so the scan's
// result does not depend on which task ends first.
//
// The tasks of a walk run on threads of the walk's own, at most maxTasks of
// them, each running one task at a time: a thread started and ended for
// every file costs far more than reading the file (its start, its stack and
// the memory its allocator gives back at its end), and the walk would spend
// its time on that. For the same reason the walker hands its tasks over in
// small batches and may run a few results ahead of the oldest one it has not
// taken yet: every wait for another thread is paid for by a wake-up. The
// threads are joined before the walk returns, so no task outlives it,
// whichever way it ends.
#include "liveries/walker.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/pathtext.h"
#include "foundation/random.h"
#include "foundation/runstate.h"
#include "foundation/taskthreads.h"
#include "foundation/text.h"
#include "liveries/cfgkeys.h"
#include "liveries/fltsimnumbers.h"
#include "liveries/ivao.h"
#include "liveries/reports.h"
#include "liveries/sections.h"
#include "liveries/taskoutput.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

// Publishers of scenery and tools, whose packages hold no traffic liveries.
constexpr std::array<std::string_view, 9> skippedWords = {
    "airport", "lvfr", "mkstudios", "simwings", "fsdreamteam", "navigraph", "flytampa", "inibuilds", "_CVT_"};

// A path text this long is not descended into.
constexpr std::size_t longestDescendedPath = 249;

// The lines a file's vector starts with. It grows with the file from there:
// room for one line per byte of the file, as a guess made from its size
// would be, costs some 32 bytes of empty strings per byte read.
constexpr std::size_t initialLines = 512;

// The titles of most aircraft.cfg files.
constexpr std::size_t claimsOfMostFiles = 16;

// An aircraft.cfg section rarely has more lines than this.
constexpr std::size_t sectionLines = 48;

std::mutex hooksMutex;
ScanTaskHooks taskHooks;

using FileTask = std::packaged_task<std::list<LiveryData>()>;

// Results that may wait to be taken, per task that may run: enough for the
// walker to go on walking while the oldest files are still being read, so
// that it seldom waits for a task and is seldom woken. The newest half of
// them, which stay, hold more than a whole batch, so the oldest tasks taken
// were handed over well before.
constexpr std::size_t pendingPerTask = 16;

// The most tasks the walker hands over at once. Waking a sleeping thread
// costs more than a file's task on a busy machine; handed over in batches,
// the walker wakes one thread per batch and each woken thread the next.
constexpr std::size_t largestBatch = 32;

// The tasks a batch holds for each sleeping thread before it goes early.
// The threads read faster than the walker finds files, so they sleep often;
// a few tasks each keep them busy for longer per wake-up.
constexpr std::size_t tasksPerSleeper = 4;

using WalkThreads = TaskThreads<FileTask>;

// The results taken but not yet settled, per result that may wait to be
// taken.
constexpr std::size_t settledBehind = 8;

// A task that was started, with its file and what it finds beside its
// records (kept in place, in the walker's list, while the task uses them).
// What one thread allocates is best freed by that thread: the walker owns
// the path, the task empties what it used only for itself.
//
// An exception that ends a task stays on the task's thread, which keeps only
// its text here for the walker to log. Handed over in the future, the
// exception would be read by the walker and freed by whichever thread lets
// go of it last, often the task's thread as it drops its finished task; the
// order of the two is then kept only by a count inside the C++ runtime,
// which ThreadSanitizer does not see.
struct PendingTask {
    fs::path cfg;
    ScanTaskOutput output;
    std::optional<std::string> failure; // written before the future is made ready
    std::future<std::list<LiveryData>> future;
    std::list<LiveryData> records; // the task's result, once taken
};

// Settles the results the walker has taken, on a thread of its own, in the
// order they were taken: adding each task's titles to the scan's large set
// and its lines to the report lists costs about as much as the walk itself,
// which goes on meanwhile. The walker still takes every result where it did
// and logs what the task says at once, so the log is what it was; only the
// settling, which logs nothing, moves. The walker keeps its entries and
// frees them once settled, as it made them.
class ResultSettler {
public:
    ResultSettler()
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread: the walker settles each result as it takes it.
        }
    }
    ~ResultSettler() { finish(); }
    ResultSettler(const ResultSettler&) = delete;
    ResultSettler& operator=(const ResultSettler&) = delete;

    // The task taken, to be settled after all taken before it.
    void add(PendingTask& task)
    {
        if (!thread_.joinable()) {
            lf_settle(task);
            ++settledCount_;
            return;
        }
        batch_.push_back(&task);
    }

    // Hands what was added to the settling thread.
    void flush()
    {
        if (batch_.empty())
            return;
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.insert(queue_.end(), batch_.begin(), batch_.end());
            wake = sleeping_;
        }
        batch_.clear();
        if (wake)
            ready_.notify_one();
    }

    // Until all but `most` of the tasks added have been settled. What was
    // added goes to the thread only once half that many wait: each hand-over
    // may wake it, which costs more than settling a few results.
    void waitForSettled(std::size_t added, std::size_t most)
    {
        if (!thread_.joinable())
            return;
        if (batch_.size() >= most / 2)
            flush();
        if (added <= most || settled_.load(std::memory_order_acquire) >= added - most)
            return;
        flush();
        std::unique_lock<std::mutex> lock(mutex_);
        while (added > most && settled_.load(std::memory_order_acquire) < added - most) {
            walkerWaits_ = true;
            settledOne_.wait(lock);
            walkerWaits_ = false;
        }
    }

    // How many of the tasks added have been settled, oldest first.
    std::size_t settled() const
    {
        return thread_.joinable() ? settled_.load(std::memory_order_acquire) : settledCount_;
    }

    // Settles everything added, and ends the thread.
    void finish()
    {
        flush();
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

private:
    static void lf_settle(PendingTask& task)
    {
        try {
            lf_mergeTaskOutput(task.output, task.records, task.cfg);
            liveryList.splice(liveryList.end(), task.records);
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("liveries search aborted, futs outer, {}", e.what()));
        }
    }

    void run()
    {
        std::vector<PendingTask*> taken;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (!stopping_ && queue_.empty()) {
                sleeping_ = true;
                ready_.wait(lock);
                sleeping_ = false;
            }
            if (queue_.empty())
                return;
            taken.swap(queue_);
            lock.unlock();
            for (PendingTask* task : taken) {
                lf_settle(*task);
                settled_.fetch_add(1, std::memory_order_release);
            }
            taken.clear();
            lock.lock();
            if (walkerWaits_)
                settledOne_.notify_one();
        }
    }

    std::vector<PendingTask*> batch_; // the walker's alone
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable settledOne_;
    std::vector<PendingTask*> queue_;
    bool sleeping_ = false;
    bool walkerWaits_ = false;
    bool stopping_ = false;
    std::atomic<std::size_t> settled_{0};
    std::size_t settledCount_ = 0; // without a thread, the walker's
    std::thread thread_;
};

// The walker's entries: those whose results wait to be taken, and those
// taken and given to the settler, not yet freed.
struct WalkEntries {
    std::list<PendingTask> pending;
    std::list<PendingTask> taken;
    std::size_t takenAdded = 0; // given to the settler since the walk began
    std::size_t takenFreed = 0;

    // Frees the entries the settler is done with.
    void freeSettled(const ResultSettler& settler)
    {
        const std::size_t settled = settler.settled();
        while (takenFreed < settled && !taken.empty()) {
            taken.pop_front();
            ++takenFreed;
        }
    }
};

char lf_upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

using TaskBody = std::list<LiveryData> (*)(int, const fs::path&);

// The body of one task with its hooks, on the task's thread.
std::list<LiveryData> lf_runTask(TaskBody body, int folderNo, const fs::path& cfg, ScanTaskOutput& out,
                                 const ScanTaskHooks* hooksUsed, std::size_t launchIndex)
{
    // A closing program reads no further file: the tasks handed over before
    // the exit request end here, and the walk ends soon after.
    if (gf_exitRequested())
        return {};
    TaskThrottle::activeTasks.fetch_add(1); // the body gives its slot back (gf_taskDone)
    const TaskOutputScope scope(out);
    struct HandOver {
        ScanTaskOutput& output;
        ~HandOver() { lf_handOverTitles(output); }
    } handOver{out};
    if (hooksUsed == nullptr)
        return body(folderNo, cfg);
    struct Ended {
        const ScanTaskHooks& hooks;
        std::size_t index;
        ~Ended()
        {
            if (hooks.ended)
                hooks.ended(index);
        }
    } ended{*hooksUsed, launchIndex};
    if (hooksUsed->started) {
        try {
            hooksUsed->started(launchIndex);
        } catch (...) {
            gf_taskDone(); // the body, which gives the slot back, does not run
            throw;
        }
    }
    return body(folderNo, cfg);
}

// Starts the task of one aircraft.cfg. It counts in the task throttle from
// the moment a thread takes it up until its body ends; no more run at once
// than there are threads, maxTasks.
void lf_launchTask(int folderNo, const fs::path& cfg, const std::string& pathText, const ScanTaskHooks& hooks,
                   std::size_t launchIndex, WalkThreads& threads, std::list<PendingTask>& pending)
{
    const TaskBody body = lf_isIvaoCfg(pathText) ? &lf_searchIvaoLiveriesInFile : &lf_searchLiveriesinFile;
    PendingTask& entry = pending.emplace_back();
    entry.cfg = cfg;
    // Room for the titles of most files, made by the walker, which also
    // frees it: a block freed by another thread than the one that made it
    // costs that thread's allocator a lock.
    entry.output.titleClaims.reserve(claimsOfMostFiles);
    const fs::path* const file = &entry.cfg;
    ScanTaskOutput* const out = &entry.output;
    std::optional<std::string>* const failure = &entry.failure;
    const ScanTaskHooks* const hooksUsed = hooks.started || hooks.ended ? &hooks : nullptr;
    FileTask task([body, folderNo, file, out, failure, hooksUsed, launchIndex]() -> std::list<LiveryData> {
        try {
            return lf_runTask(body, folderNo, *file, *out, hooksUsed, launchIndex);
        } catch (const std::exception& e) {
            *failure = e.what();
        } catch (...) {
            *failure = "unknown exception";
        }
        return {};
    });
    entry.future = task.get_future();
    threads.add(std::move(task)); // a task not started leaves a future that says so
}

// The records of the oldest task to the end of liveryList, after its
// findings; the task has ended afterwards, whatever it gave.
void lf_takeTask(PendingTask& task, bool duringWalk, WalkThreads& threads)
{
    // The task waited for may still be in the walker's batch.
    if (task.future.valid() && task.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        threads.flush();
    std::list<LiveryData> records;
    if (!task.future.valid()) {
        if (duringWalk)
            gf_logWarning("futs #1 not yet valid ? ...");
        else
            gf_log("futs #1 not yet valid ...");
    } else {
        const char* const where = duringWalk ? "inner" : "outer";
        try {
            records = task.future.get();
        } catch (const std::exception& e) {
            // A task that never ran, or one whose failure could not be kept.
            gf_logWarning(fmt::format("liveries search aborted, futs {}, {}", where, e.what()));
        } catch (...) {
            gf_logWarning(fmt::format("liveries search aborted, futs {}, {}", where, "unknown exception"));
        }
        if (task.failure)
            gf_logWarning(fmt::format("liveries search aborted, futs {}, {}", where, *task.failure));
    }
    task.records = std::move(records);
}

// The oldest pending task taken, and given to the settler.
void lf_takeOldest(WalkEntries& entries, bool duringWalk, WalkThreads& threads, ResultSettler& settler)
{
    PendingTask& task = entries.pending.front();
    lf_takeTask(task, duringWalk, threads);
    settler.add(task); // the entry stays in place as it moves to the other list
    entries.taken.splice(entries.taken.end(), entries.pending, entries.pending.begin());
    ++entries.takenAdded;
}

// The entries of a folder tree in the order a recursive directory iterator
// with the default options gives them: depth first, links to folders not
// followed. A sub-folder that cannot be opened, or read on, is logged and
// left out, and the walk goes on with the entries after it: one unreadable
// folder costs its own liveries only. A top folder that cannot be opened
// raises the error.
class FolderTree {
public:
    explicit FolderTree(const fs::path& top)
    {
        levels_.push_back({top, fs::directory_iterator(top)});
        if (levels_.back().entries == fs::directory_iterator())
            levels_.clear();
    }

    bool done() const { return levels_.empty(); }
    // The entry the walk stands at, while not done.
    const fs::directory_entry& entry() const { return *levels_.back().entries; }
    // The walk does not enter the entry it stands at.
    void disableRecursionPending() { enter_ = false; }

    // Into the entry when it is a folder to enter, else to the entry after
    // it (or after its folder, when it was the folder's last).
    void next()
    {
        const fs::directory_entry& current = entry();
        std::error_code ec;
        if (std::exchange(enter_, true) && !current.is_symlink(ec) && current.is_directory(ec)) {
            const fs::path folder = current.path();
            try {
                fs::directory_iterator entries(folder);
                if (entries != fs::directory_iterator()) {
                    levels_.push_back({folder, std::move(entries)});
                    return;
                }
            } catch (const std::exception& e) {
                logSkipped(folder, e);
            }
        }
        advance();
    }

private:
    struct Level {
        fs::path folder;
        fs::directory_iterator entries;
    };

    static void logSkipped(const fs::path& folder, const std::exception& e)
    {
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  lf_scanPathText(folder), e.what()));
    }

    // The deepest folder past its entry; a folder read to its end, or one
    // that cannot be read on, gives way to the entry after it.
    void advance()
    {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            try {
                ++level.entries;
            } catch (const std::exception& e) {
                logSkipped(level.folder, e);
                level.entries = fs::directory_iterator();
            }
            if (level.entries != fs::directory_iterator())
                return;
            levels_.pop_back();
        }
    }

    std::vector<Level> levels_;
    bool enter_ = true;
};

// The walk itself; a top folder that cannot be opened leaves it.
void lf_walkFolder(int folderNo, const fs::path& folder, const ScanTaskHooks& hooks, WalkThreads& threads,
                   WalkEntries& entries, ResultSettler& settler)
{
    std::list<PendingTask>& pending = entries.pending;
    const std::size_t maxPending = std::max(
        largestBatch, pendingPerTask * static_cast<std::size_t>(std::max<std::int32_t>(TaskThrottle::maxTasks, 1)));
    std::size_t launched = 0;
    for (FolderTree tree(folder); !tree.done(); tree.next()) {
        const fs::directory_entry& entry = tree.entry();
        const std::string pathText = gf_pathUtf8(entry.path());
        try {
            if (lf_skipsSubfolders(pathText))
                tree.disableRecursionPending();
            if (!lf_isAircraftCfgName(entry.path()) || !entry.is_regular_file())
                continue;
            if (gf_exitRequested())
                return;
            lf_launchTask(folderNo, entry.path(), pathText, hooks, launched, threads, pending);
            ++launched;
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("liveries search in {} aborted, cause: {}", pathText, e.what()));
            continue;
        }
        // No more results wait than a few per task that may run. Once there
        // are more, the walker takes them until half as many wait, so that
        // it waits for a slow task once rather than at every file after it.
        if (pending.size() > maxPending) {
            while (pending.size() > maxPending / 2)
                lf_takeOldest(entries, true, threads, settler);
            // Nor more taken results than a few times that wait to be settled.
            settler.waitForSettled(entries.takenAdded, settledBehind * maxPending);
            entries.freeSettled(settler);
        }
    }
}

} // namespace

bool lf_skipsSubfolders(const std::string& pathText)
{
    if (pathText.size() > longestDescendedPath)
        return true;
    return std::any_of(skippedWords.begin(), skippedWords.end(),
                       [&](std::string_view word) { return pathText.find(word) != std::string::npos; });
}

bool lf_isAircraftCfgName(const fs::path& path)
{
    constexpr std::string_view name = "/AIRCRAFT.CFG";
    const std::string& text = gf_pathUtf8(path);
    if (text.size() < name.size() - 1)
        return false;
    // The name alone, or the name after a folder.
    const std::size_t start = text.size() == name.size() - 1 ? 1 : 0;
    const std::string_view tail = std::string_view(text).substr(text.size() - (name.size() - start));
    // The system's separator stands for the "/" of the name.
    constexpr char separator = static_cast<char>(fs::path::preferred_separator);
    for (std::size_t i = 0; i < tail.size(); ++i)
        if ((tail[i] == separator ? '/' : lf_upperAscii(tail[i])) != name[start + i])
            return false;
    return true;
}

bool lf_isIvaoCfg(const std::string& pathText)
{
    return pathText.find("ivao_x-csl") != std::string::npos || pathText.find("IVAO_MTL") != std::string::npos;
}

void lf_setScanTaskHooks(ScanTaskHooks hooks)
{
    const std::lock_guard<std::mutex> lock(hooksMutex);
    taskHooks = std::move(hooks);
}

void lf_finishFltSimSection(FltSimFile& file)
{
    std::list<LiveryData> records = lf_procesFltSimSection(file.folderNo, file.section, file.type, file.cfg, file.folder);
    file.result.splice(file.result.end(), records);
    file.section.clear();
}

void lf_collectFltSimLine(std::string line, FltSimFile& file)
{
    if (!lf_parseFltSimHeader(line).empty()) {
        file.collecting = true;
        if (!file.section.empty())
            lf_finishFltSimSection(file);
        file.section.push_back(std::move(line));
        return;
    }
    // [General], or any other bracketed header, ends a section.
    if (line.find('[') < 6) {
        if (file.collecting) {
            lf_finishFltSimSection(file);
            file.collecting = false;
        }
        return;
    }
    if (file.collecting)
        file.section.push_back(std::move(line));
}

std::list<LiveryData> lf_searchLiveriesinFile(int folderNo, const fs::path& cfg)
{
    const TaskSlotRelease release;
    try {
        FltSimFile file{folderNo, cfg, lf_cfgFolder(cfg), {}, false, {}, {}};
        std::vector<std::string> lines;
        lines.reserve(initialLines);
        // The encoding and the lines in one read of the file.
        const TextRead text = gf_readTextLines(cfg, lines);
        if (text.encoding == TextEncoding::none_found || !text.read)
            return {};
        if (!lf_checkFltsimNumbers(lines, cfg))
            return {};
        file.type = lf_findTypeDesignator(cfg, lines);
        if (file.type.empty())
            return {};
        file.section.reserve(sectionLines);
        for (std::string& line : lines)
            lf_collectFltSimLine(std::move(line), file);
        if (file.collecting)
            lf_finishFltSimSection(file);
        return std::move(file.result);
    } catch (const std::exception& e) {
        gf_log(fmt::format("exception in lf_searchLiveriesinFile {}: {}", lf_scanPathText(cfg), e.what()));
        throw;
    }
}

void lf_searchLiveriesInFolder(int folderNo, const fs::path& folder)
{
    ScanTaskHooks hooks;
    {
        const std::lock_guard<std::mutex> lock(hooksMutex);
        hooks = taskHooks;
    }
    WalkEntries entries;
    // Settles every result taken before the entries go.
    ResultSettler settler;
    // Declared last, so that it goes first: its threads, joined then, have
    // run every task before the tasks' outputs go.
    WalkThreads threads(static_cast<std::size_t>(std::max<std::int32_t>(TaskThrottle::maxTasks, 1)), largestBatch,
                        "livery scan", [](const std::system_error& e) {
                            gf_logWarning(fmt::format(
                                "no thread for the scan tasks, the files are read one by one: {}", e.what()));
                        },
                        tasksPerSleeper);
    try {
        lf_walkFolder(folderNo, folder, hooks, threads, entries, settler);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  lf_scanPathText(folder), e.what()));
    } catch (...) {
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  lf_scanPathText(folder), "unknown exception"));
    }
    // The tasks still running give their records after all others.
    while (!entries.pending.empty()) {
        try {
            lf_takeOldest(entries, false, threads, settler);
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("liveries search aborted, futs outer, {}", e.what()));
            entries.pending.pop_front();
        }
    }
    // The records and reports are all in place when the walk returns.
    settler.finish();
}

} // namespace twk
