// The add-on airport scan and the walk of its folders.
//
// The walker hands every BGL file it meets to a packaged task and keeps the
// tasks' futures in walk order. The tasks run on threads of the walk's own,
// at most maxTasks of them, each running one task at a time: a thread
// started and ended for every file costs more than the file's reading (its
// start, its stack, and the memory its allocator gives back at its end), and
// so would the walker's opening of every file for the section-table test.
// Each task therefore makes that test first, on its thread, and only a file
// with an airport section goes on to lf_toParkingPositions and counts in the
// task throttle. The walker hands its tasks over in small batches and lets a
// few results per thread wait before it takes the oldest ones, so that it
// seldom waits or wakes a thread; airport files are a small part of the BGL
// files of a package, and the window must hold enough of them to keep the
// threads busy.
//
// Whatever a task writes to the scan log is kept in a buffer of its own
// (ScanLogTaskBuffer) and added to the log when the walker takes the task,
// so the log follows the walk order and not the order in which the tasks
// happened to run. The walker takes every task it handed over, also after a
// failure of the directory walk, and joins its threads before it returns:
// no task outlives the walk, and the scan log is written only afterwards.
#include "airports/airportscan.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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
#include "foundation/pathtext.h"
#include "airports/lookup.h"
#include "airports/scanlog.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/random.h"
#include "foundation/runstate.h"
#include "foundation/status.h"
#include "foundation/taskthreads.h"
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

using FileTask = std::packaged_task<void()>;

// Results that may wait to be taken, per task that may run: enough for the
// walker to go on walking while the oldest files are still being read, so
// that it seldom waits for a task and is seldom woken. Most BGL files of a
// package hold no airport and their tasks end at the section table; with
// one airport file in ten, this keeps some six airport files per thread in
// the window.
constexpr std::size_t pendingPerTask = 64;

// The most tasks the walker hands over at once. Waking a sleeping thread
// costs more than the section-table test of a file; handed over in batches,
// the walker wakes one thread per batch and each woken thread the next.
constexpr std::size_t largestBatch = 16;

using WalkThreads = TaskThreads<FileTask>;

// A BGL file handed to the tasks: its path, its future and, once its task
// has ended, the scan-log lines it wrote and the text of the exception that
// ended it, if one did. The walker owns them; the task writes them before
// its future is made ready.
//
// The exception itself stays on the task's thread. Handed over in the
// future, it would be read by the walker and freed by whichever thread lets
// go of it last, often the task's thread as it drops its finished task; the
// order of the two is then kept only by a count inside the C++ runtime,
// which ThreadSanitizer does not see.
struct PendingTask {
    fs::path bglFile;
    std::future<void> future;
    std::vector<std::string> lines;
    std::optional<std::string> failure;
};

std::string lf_upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Waits for the task; its lines go to the log, and then its failure, if
// any, as the caller words it.
template <class Describe>
void lf_takeTask(PendingTask& task, WalkThreads& threads, Describe describe)
{
    // The task waited for may still be in the walker's batch.
    if (task.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        threads.flush();
    std::optional<std::string> failure;
    try {
        task.future.get();
        failure = std::move(task.failure);
    } catch (const std::exception& e) {
        // A task that never ran, or one whose failure could not be kept.
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    gf_scanLogAppend(std::move(task.lines));
    if (failure)
        gf_scanLog(describe(*failure));
}

// The task of one BGL file with its hooks, on the task's thread.
void lf_runTask(const fs::path& file, std::vector<std::string>& lines, const AirportScanTaskHooks* hooksUsed,
                std::size_t launchIndex)
{
    // A closing program reads no further file: the tasks handed over before
    // the exit request end here, and the walk ends soon after.
    if (gf_exitRequested())
        return;
    if (!lf_hasAirportSection(file))
        return;
    TaskThrottle::activeTasks.fetch_add(1); // the body gives its slot back (gf_taskDone)
    ScanLogTaskBuffer buffer;
    struct KeepLines {
        ScanLogTaskBuffer& buffer;
        std::vector<std::string>& lines;
        ~KeepLines() { lines = buffer.take(); }
    } keep{buffer, lines};
    if (hooksUsed == nullptr) {
        lf_toParkingPositions(file);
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
    } ended{*hooksUsed, launchIndex, file};
    if (hooksUsed->started) {
        try {
            hooksUsed->started(launchIndex, file);
        } catch (...) {
            gf_taskDone(); // the body, which gives the slot back, does not run
            throw;
        }
    }
    lf_toParkingPositions(file);
}

// Hands one BGL file to the task threads. Its task first makes the cheap
// test of the section table there, so that the walker never waits for a
// file to open; only a file with an airport section is then read by
// lf_toParkingPositions, and only that counts in the task throttle, from
// the test until its body gives the slot back.
void lf_launchTask(const fs::path& bglFile, std::size_t launchIndex, const AirportScanTaskHooks& hooks,
                   WalkThreads& threads, std::list<PendingTask>& pending)
{
    PendingTask& entry = pending.emplace_back();
    entry.bglFile = bglFile;
    const fs::path* const file = &entry.bglFile;
    std::vector<std::string>* const lines = &entry.lines;
    const AirportScanTaskHooks* const hooksUsed = hooks.started || hooks.ended ? &hooks : nullptr;
    std::optional<std::string>* const failure = &entry.failure;
    FileTask task([file, lines, failure, hooksUsed, launchIndex] {
        try {
            lf_runTask(*file, *lines, hooksUsed, launchIndex);
        } catch (const std::exception& e) {
            *failure = e.what();
        } catch (...) {
            *failure = "unknown exception";
        }
    });
    entry.future = task.get_future();
    threads.add(std::move(task));
}

// A folder that the walk would descend into but cannot open (no permission,
// gone since it was listed, a name the file system refuses): logged, so
// that the walk passes it over. The iterator's own failure to open it would
// end the walk of the whole folder.
bool lf_isUnopenableFolder(const fs::directory_entry& entry, const std::string& folderText)
{
    std::error_code ec;
    if (entry.symlink_status(ec).type() != fs::file_type::directory)
        return false;
    const fs::directory_iterator probe(entry.path(), ec);
    if (!ec)
        return false;
    gf_scanLog(fmt::format("{} airports search in folder {} skipped {}, cause: {}", warningMarker, folderText,
                           gf_pathUtf8(entry.path()), ec.message()));
    return true;
}

// The walk itself; an error of the directory iterator leaves it.
void lf_walkFolder(const fs::path& folder, const std::string& folderText, const AirportScanTaskHooks& hooks,
                   WalkThreads& threads, std::list<PendingTask>& pending)
{
    const std::size_t maxPending =
        std::max(largestBatch / 2, pendingPerTask * static_cast<std::size_t>(std::max<std::int32_t>(TaskThrottle::maxTasks, 1)));
    std::size_t launched = 0;
    const fs::recursive_directory_iterator end;
    for (fs::recursive_directory_iterator it(folder); it != end; ++it) {
        const fs::directory_entry& entry = *it;
        const std::string pathText = gf_pathUtf8(entry.path());
        if (lf_isExcludedPath(pathText) || lf_isUnopenableFolder(entry, folderText)) {
            it.disable_recursion_pending();
            continue;
        }
        try {
            if (!lf_isBglFile(entry.path().extension().string()) || lf_isSkippedBglPath(pathText)
                || !entry.is_regular_file())
                continue;
            if (gf_exitRequested())
                return;
            lf_launchTask(entry.path(), launched, hooks, threads, pending);
            ++launched;
        } catch (const std::exception& e) {
            gf_scanLog(fmt::format("{} airports search in folder {} aborted, cause: {}", warningMarker, folderText,
                                   e.what()));
            continue;
        }
        // No more results wait than a few per task that may run. Once there
        // are more, the walker takes them until half as many wait, so that
        // it waits for a slow task once rather than at every file after it.
        if (pending.size() > maxPending) {
            while (pending.size() > maxPending / 2) {
                const std::size_t count = pending.size();
                lf_takeTask(pending.front(), threads, [&](const std::string& failure) {
                    return fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", warningMarker,
                                       failure, count, pathText);
                });
                pending.pop_front();
            }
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
    {
        // Its threads are joined when it goes, after every task handed to
        // them has run: no task outlives the walk.
        WalkThreads threads(static_cast<std::size_t>(std::max<std::int32_t>(TaskThrottle::maxTasks, 1)), largestBatch,
                            "airport scan", [folderText](const std::system_error& e) {
                                gf_scanLog(fmt::format("{} airports search in folder {} aborted, cause: {}",
                                                       warningMarker, folderText, e.what()));
                            });
        try {
            lf_walkFolder(folder, folderText, hooks, threads, pending);
        } catch (const std::exception& e) {
            gf_scanLog(fmt::format("{} airports search in folder {} aborted because of iterator problem: {}",
                                   warningMarker, folderText, e.what()));
        }
        // Also after a failed walk, every task handed over is waited for.
        while (!pending.empty()) {
            lf_takeTask(pending.front(), threads, [&](const std::string& failure) {
                return fmt::format("{} airports search in {} aborted, futs outer error: {}", warningMarker,
                                   folderText, failure);
            });
            pending.pop_front();
        }
    }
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
    if (offlineCopies.exchange(0) != 0)
        mainWindow.invalidateParameters();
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
    for (const std::string& folder : folders) {
        if (gf_exitRequested())
            break;
        lf_scanFolderChecked(folder);
    }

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
