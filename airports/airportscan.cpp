// The add-on airport scan and the walk of its folders.
//
// Each BGL file with an airport section is read by a packaged task on a
// thread of its own, detached at once; the walker keeps the tasks' futures
// in launch order and, once more than maxTasks are pending, waits for the
// oldest, which also paces the walk. Whatever a task writes to the scan log
// is kept in a buffer of its own (ScanLogTaskBuffer) and added to the log
// when the walker takes the task, so the log follows the launch order and
// not the order in which the tasks happened to run. The walker waits for
// every task it started, also after a failure of the directory walk, and
// for the tasks' threads to have let go of everything, before it returns.
#include "airports/airportscan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <future>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "airports/addonfiles.h"
#include "airports/bglreader.h"
#include "airports/lookup.h"
#include "airports/scanlog.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/random.h"
#include "foundation/runstate.h"
#include "foundation/status.h"
#include "foundation/text.h"
#include "refdata/install.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

// Packages whose paths hold these words hold no airports worth a task: the
// simulator's base, its aircraft and missions, points of interest, traffic
// packages and ground services.
constexpr std::array<std::string_view, 14> excludedWords = {
    "fs-base",   "tutorials",  "aircraft",      "bushtrip",      "discovery",          "point-of-interest", "simobjects",
    "vcockpits", "aig-aitraffic", "justflight-aicraft", "fsltl", "gsx-pro", "gsx-world", "landingchallenge"};

// BGL files with these words in their paths are passed over.
constexpr std::array<std::string_view, 3> skippedBglWords = {"statics", "AFCAD Updates", "_heliports"};

// A path text this long is not looked at.
constexpr std::size_t longestPath = 249;

std::mutex hooksMutex;
AirportScanTaskHooks taskHooks;

// The threads of the scan's tasks that have not yet let go of their task.
// Static, so that a thread may still touch it after the walk has returned.
struct RunningTaskThreads {
    std::mutex mutex;
    std::condition_variable none;
    int count = 0;
};
RunningTaskThreads runningTaskThreads;

// A started task: its future and, once it has ended, the scan-log lines it
// wrote. The walker owns both; the task writes its lines before its future
// is made ready.
struct PendingTask {
    std::future<void> future;
    std::vector<std::string> lines;
};

std::string lf_upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lf_failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Waits for the task; its lines go to the log, and then its failure, if
// any, as the caller words it.
template <class Describe>
void lf_takeTask(PendingTask& task, Describe describe)
{
    std::exception_ptr failure;
    try {
        task.future.get();
    } catch (...) {
        failure = std::current_exception();
    }
    gf_scanLogAppend(std::move(task.lines));
    if (failure)
        gf_scanLog(describe(lf_failureText(failure)));
}

// Starts the task of one BGL file on a new, detached thread. A thread that
// cannot be started throws, with the task's slot given back and its future
// taken off the list again.
void lf_launchTask(const fs::path& bglFile, std::size_t launchIndex, const AirportScanTaskHooks& hooks,
                   std::list<PendingTask>& pending)
{
    PendingTask& entry = pending.emplace_back();
    std::vector<std::string>* const lines = &entry.lines;
    const AirportScanTaskHooks* const hooksUsed = hooks.started || hooks.ended ? &hooks : nullptr;
    std::packaged_task<void()> task([bglFile, lines, hooksUsed, launchIndex] {
        ScanLogTaskBuffer buffer;
        struct KeepLines {
            ScanLogTaskBuffer& buffer;
            std::vector<std::string>& lines;
            ~KeepLines() { lines = buffer.take(); }
        } keep{buffer, *lines};
        if (hooksUsed == nullptr) {
            lf_toParkingPositions(bglFile); // gives its slot back (gf_taskDone)
            return;
        }
        struct Ended {
            const AirportScanTaskHooks& hooks;
            std::size_t index;
            const fs::path& file;
            ~Ended()
            {
                if (hooks.ended)
                    hooks.ended(index, file);
            }
        } ended{*hooksUsed, launchIndex, bglFile};
        if (hooksUsed->started) {
            try {
                hooksUsed->started(launchIndex, bglFile);
            } catch (...) {
                gf_taskDone(); // the body, which gives the slot back, does not run
                throw;
            }
        }
        lf_toParkingPositions(bglFile);
    });
    entry.future = task.get_future();

    TaskThrottle::activeTasks.fetch_add(1);
    {
        const std::lock_guard lock(runningTaskThreads.mutex);
        ++runningTaskThreads.count;
    }
    try {
        std::thread([task = std::move(task)]() mutable {
            task();
            task = std::packaged_task<void()>(); // lets go of the task before counting itself out
            const std::lock_guard lock(runningTaskThreads.mutex);
            if (--runningTaskThreads.count == 0)
                runningTaskThreads.none.notify_all();
        }).detach();
    } catch (...) {
        gf_taskDone();
        {
            const std::lock_guard lock(runningTaskThreads.mutex);
            --runningTaskThreads.count;
        }
        pending.pop_back();
        throw;
    }
}

// The walk itself; an error of the directory iterator leaves it.
void lf_walkFolder(const fs::path& folder, const std::string& folderText, const AirportScanTaskHooks& hooks,
                   std::list<PendingTask>& pending)
{
    std::size_t launched = 0;
    const fs::recursive_directory_iterator end;
    for (fs::recursive_directory_iterator it(folder); it != end; ++it) {
        const fs::directory_entry& entry = *it;
        const std::string& pathText = entry.path().native();
        if (lf_isExcludedPath(pathText)) {
            it.disable_recursion_pending();
            continue;
        }
        try {
            if (!entry.is_regular_file() || !lf_isBglFile(entry.path().extension().string())
                || lf_isSkippedBglPath(pathText) || !lf_hasAirportSection(entry.path()))
                continue;
            if (gf_exitRequested())
                return;
            gf_waitForTaskSlot();
            lf_launchTask(entry.path(), launched, hooks, pending);
            ++launched;
        } catch (const std::exception& e) {
            gf_scanLog(fmt::format("{} airports search in folder {} aborted, cause: {}", warningMarker, folderText,
                                   e.what()));
            continue;
        }
        const auto mostPending = static_cast<std::size_t>(std::max<std::int32_t>(TaskThrottle::maxTasks, 1));
        if (pending.size() > mostPending) {
            const std::size_t count = pending.size();
            lf_takeTask(pending.front(), [&](const std::string& failure) {
                return fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", warningMarker, failure,
                                   count, pathText);
            });
            pending.pop_front();
        }
    }
}

// The bytes of a file; nothing when it cannot be read whole.
std::optional<std::string> lf_readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

// The generated files of third-party airports whose stock file carries a
// quality factor and whose origin can be told, copied for offline learning;
// the number copied.
int lf_copyForOfflineLearning(const std::vector<std::string>& codes)
{
    if (!fs::exists(toBeLearnedFolder))
        fs::create_directories(toBeLearnedFolder);
    int copied = 0;
    for (const std::string& code : codes) {
        if (!gf_hasQualityFactor(code))
            continue;
        const fs::path generated = myThirdpartyFolder / gf_xmlFileName(code);
        if (!gf_unknownPublisherInfo(generated).empty())
            continue;
        const fs::path copy = toBeLearnedFolder / gf_xmlFileName(code);
        const std::optional<std::string> bytes = lf_readBytes(generated);
        if (!bytes || !gf_writeFileAtomically(copy, *bytes)) {
            gf_logWarning(fmt::format("\"{}\" failed to copy \"{}\"", generated.string(), copy.string()));
            continue;
        }
        gf_logLine(fmt::format("{} copied to {}", code, copy.string()));
        ++copied;
        // The link is what the lookup takes; the generated file beside it
        // was only kept for the copy.
        if (fs::exists(myThirdpartyFolder / gf_txtFileName(code)))
            fs::remove(generated);
    }
    return copied;
}

} // namespace

bool lf_isExcludedPath(const std::string& path)
{
    if (path.size() > longestPath)
        return true;
    return std::any_of(excludedWords.begin(), excludedWords.end(),
                       [&](std::string_view word) { return path.find(word) != std::string::npos; });
}

bool lf_isBglFile(const std::string& extension)
{
    return extension == ".BGL" || extension == ".bgl";
}

bool lf_isSkippedBglPath(const std::string& path)
{
    return std::any_of(skippedBglWords.begin(), skippedBglWords.end(),
                       [&](std::string_view word) { return path.find(word) != std::string::npos; });
}

void lf_setAirportScanTaskHooks(AirportScanTaskHooks hooks)
{
    const std::lock_guard lock(hooksMutex);
    taskHooks = std::move(hooks);
}

std::vector<std::string> gf_listThirdPartyAirportCodes()
{
    std::vector<std::string> codes;
    if (!fs::is_directory(myThirdpartyFolder))
        return codes;
    for (const fs::directory_entry& entry : fs::directory_iterator(myThirdpartyFolder)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || lf_upper(path.extension().string()) != ".XML")
            continue;
        std::string code = path.stem().string();
        if (code.size() == 4)
            codes.push_back(std::move(code));
    }
    return codes;
}

void lf_scanFolder(const fs::path& folder)
{
    const std::string folderText = folder.string();
    gf_scanLog("Scanning for addon airports in " + folderText);
    AirportScanTaskHooks hooks;
    {
        const std::lock_guard lock(hooksMutex);
        hooks = taskHooks;
    }
    std::list<PendingTask> pending;
    try {
        lf_walkFolder(folder, folderText, hooks, pending);
    } catch (const std::exception& e) {
        gf_scanLog(fmt::format("{} airports search in folder {} aborted because of iterator problem: {}",
                               warningMarker, folderText, e.what()));
    }
    // Also after a failed walk: no task outlives the walk.
    while (!pending.empty()) {
        lf_takeTask(pending.front(), [&](const std::string& failure) {
            return fmt::format("{} airports search in {} aborted, futs outer error: {}", warningMarker, folderText,
                               failure);
        });
        pending.pop_front();
    }
    std::unique_lock lock(runningTaskThreads.mutex);
    runningTaskThreads.none.wait(lock, [] { return runningTaskThreads.count == 0; });
}

void lf_scanFolderChecked(const std::string& folder)
{
    if (folder.empty())
        return;
    const fs::path path(folder);
    if (!fs::exists(path)) {
        gf_showMessage(folder + " does not exist, skipped!", true);
        return;
    }
    if (!fs::is_directory(path)) {
        gf_showMessage(folder + " is not a folder name, skipped!", true);
        return;
    }
    lf_scanFolder(path);
}

bool gf_scanAirports(bool useSimulatorFolders, std::vector<std::string>& folders)
{
    try {
        if (fs::exists(airportsScanLogPath))
            fs::remove(airportsScanLogPath);
    } catch (const std::exception&) {
        gf_logLine("problems with removing previous files (maybe still open?)");
    }
    offlineCopies = 0;
    gf_clearScanLog(); // and room for a scan's lines

    if (useSimulatorFolders) {
        // MSFS 2024 keeps its own packages elsewhere; only Community is walked there.
        if (MSFS_2020.value) {
            if (std::string official = gf_simPath(gf_officialFolder()).string(); !official.empty())
                folders.push_back(std::move(official));
        }
        if (std::string community = gf_simPath(communityFolderName).string(); !community.empty())
            folders.push_back(std::move(community));
    }
    for (const std::string& folder : folders)
        lf_scanFolderChecked(folder);

    if (gf_writeLines(gf_scanLogLines(), airportsScanLogPath))
        gf_logLine(airportsScanLogPath.string() + " written");
    else
        gf_logWarning(airportsScanLogPath.string() + " could not be written");
    gf_clearMessage();
    gf_clearScanLog();

    const std::vector<std::string> codes = gf_listThirdPartyAirportCodes();
    if (fs::exists(toBeLearnedFolder))
        fs::remove_all(toBeLearnedFolder);
    const int copied = codes.empty() ? 0 : lf_copyForOfflineLearning(codes);
    if (copied > 0) {
        offlineCopies += copied;
        mainWindow.invalidateParameters();
        gf_logLine("");
        gf_logWarning(fmt::format("Zip the folder \"{}\" and mail the zip file to {}, please!",
                                  fs::absolute(toBeLearnedFolder).string(), offlineLearningAddress));
    } else {
        gf_logLine("All your third party airports are done, no off line learning needed.");
        fs::remove_all(toBeLearnedFolder);
    }

    const bool made = airportFilesMade.load() > 0;
    if (made)
        gf_logLine("Airports scan successful");
    return made;
}

} // namespace twk
