// The walk of a livery folder and the task of one aircraft.cfg.
//
// Every task keeps its findings to itself (liveries/taskoutput.h), and the
// walker takes the tasks' results strictly in launch order, so the scan's
// result does not depend on which task ends first. The futures come from
// std::async: waiting for one, or dropping it, joins its thread, so no task
// outlives the walk, whichever way the walk ends.
#include "liveries/walker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/random.h"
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

// An aircraft.cfg section rarely has more lines than this.
constexpr std::size_t sectionLines = 48;

std::mutex hooksMutex;
ScanTaskHooks taskHooks;

// A task that was started, with what it finds beside its records. The
// future is destroyed first, which waits for the task's thread, so the task
// never writes into a freed output.
struct PendingTask {
    std::unique_ptr<ScanTaskOutput> output;
    std::future<std::list<LiveryData>> future;
};

char lf_upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Starts the task of one aircraft.cfg once a slot is free.
void lf_launchTask(int folderNo, const fs::path& cfg, const std::string& pathText, const ScanTaskHooks& hooks,
                   std::size_t launchIndex, std::list<PendingTask>& pending)
{
    gf_waitForTaskSlot();
    using Body = std::list<LiveryData> (*)(int, const fs::path&);
    const Body body = lf_isIvaoCfg(pathText) ? &lf_searchIvaoLiveriesInFile : &lf_searchLiveriesinFile;
    auto output = std::make_unique<ScanTaskOutput>();
    ScanTaskOutput* const out = output.get();
    const ScanTaskHooks* const hooksUsed = hooks.started || hooks.ended ? &hooks : nullptr;
    // Counted before the start, so that no more than maxTasks ever run.
    TaskThrottle::activeTasks.fetch_add(1);
    std::future<std::list<LiveryData>> future;
    try {
        future = std::async(std::launch::async, [body, folderNo, cfg, out, hooksUsed, launchIndex] {
            const TaskOutputScope scope(*out);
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
                    gf_taskDone(); // the body, which releases the slot, does not run
                    throw;
                }
            }
            return body(folderNo, cfg);
        });
    } catch (...) {
        gf_taskDone(); // no thread, no task to release the slot
        throw;
    }
    pending.push_back({std::move(output), std::move(future)});
}

// The records of the oldest task to the end of liveryList, after its
// findings; the task has ended afterwards, whatever it gave.
void lf_takeTask(PendingTask& task, bool duringWalk)
{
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
            gf_logWarning(fmt::format("liveries search aborted, futs {}, {}", where, e.what()));
        } catch (...) {
            gf_logWarning(fmt::format("liveries search aborted, futs {}, {}", where, "unknown exception"));
        }
    }
    lf_mergeTaskOutput(*task.output, records);
    liveryList.splice(liveryList.end(), records);
}

// The walk itself; an error of the iterator leaves it.
void lf_walkFolder(int folderNo, const fs::path& folder, const ScanTaskHooks& hooks, std::list<PendingTask>& pending)
{
    const std::size_t maxPending = static_cast<std::size_t>(std::max<std::int32_t>(TaskThrottle::maxTasks, 1));
    std::size_t launched = 0;
    const fs::recursive_directory_iterator end;
    for (fs::recursive_directory_iterator it(folder); it != end; ++it) {
        const fs::directory_entry& entry = *it;
        std::string pathText;
        try {
            pathText = lf_scanPathText(entry.path());
            if (lf_skipsSubfolders(pathText))
                it.disable_recursion_pending();
            if (!lf_isAircraftCfgName(entry.path()) || !entry.is_regular_file())
                continue;
            lf_launchTask(folderNo, entry.path(), pathText, hooks, launched, pending);
            ++launched;
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("liveries search in {} aborted, cause: {}", pathText, e.what()));
            continue;
        }
        // No more results wait than tasks may run.
        if (pending.size() > maxPending) {
            lf_takeTask(pending.front(), true);
            pending.pop_front();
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
    constexpr std::string_view name = "AIRCRAFT.CFG";
    const std::string fileName = path.filename().string();
    if (fileName.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lf_upperAscii(fileName[i]) != name[i])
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

void lf_collectFltSimLine(const std::string& line, FltSimFile& file)
{
    if (!lf_parseFltSimHeader(line).empty()) {
        file.collecting = true;
        if (!file.section.empty())
            lf_finishFltSimSection(file);
        file.section.push_back(line);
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
        file.section.push_back(line);
}

std::list<LiveryData> lf_searchLiveriesinFile(int folderNo, const fs::path& cfg)
{
    const TaskSlotRelease release;
    try {
        FltSimFile file{folderNo, cfg, lf_cfgFolder(cfg), {}, false, {}, {}};
        const TextEncoding encoding = gf_detectEncoding(cfg);
        if (encoding == TextEncoding::none_found)
            return {};
        std::vector<std::string> lines;
        lines.reserve(initialLines);
        if (!gf_readLinesByEncoding(encoding, cfg, lines))
            return {};
        if (!lf_checkFltsimNumbers(lines, cfg))
            return {};
        file.type = lf_findTypeDesignator(cfg, lines);
        if (file.type.empty())
            return {};
        file.section.reserve(sectionLines);
        for (const std::string& line : lines)
            lf_collectFltSimLine(line, file);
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
    // Declared after the hooks, which its tasks use: it goes first.
    std::list<PendingTask> pending;
    try {
        lf_walkFolder(folderNo, folder, hooks, pending);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  lf_scanPathText(folder), e.what()));
    } catch (...) {
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  lf_scanPathText(folder), "unknown exception"));
    }
    // The tasks still running give their records after all others.
    while (!pending.empty()) {
        try {
            lf_takeTask(pending.front(), false);
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("liveries search aborted, futs outer, {}", e.what()));
        }
        pending.pop_front();
    }
}

} // namespace twk
