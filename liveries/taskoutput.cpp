// The findings of one scan task, settled in launch order by the walker.
#include "liveries/taskoutput.h"

#include <iterator>
#include <mutex>

#include "liveries/reports.h"
#include "liveries/sections.h"

namespace twk {

namespace {

// Keeps the titles and report lines of a running scan task apart from the scan's shared lists and
// joins them afterwards. TaskOutputScope points this thread's pointer at the task's output, and
// lf_claimScanTitle and lf_noteTitleRefusal write there without a lock. At the task's end
// lf_handOverTitles moves each title into its claim, and lf_mergeTaskOutput then settles the
// claims against scannedTitles. Merging has to follow launch order, since the first task merged
// keeps a disputed title.
thread_local ScanTaskOutput* currentTaskOutput = nullptr;

void lf_joinList(std::list<std::string>& list, std::mutex& mutex, std::list<std::string>& lines)
{
    if (lines.empty())
        return; // most tasks report nothing
    const std::lock_guard<std::mutex> lock(mutex);
    // splice relinks the nodes, so nothing is copied or allocated under the lock, and it leaves
    // lines empty.
    list.splice(list.end(), lines);
}

} // namespace

ScanTaskOutput* lf_taskOutput()
{
    return currentTaskOutput;
}

// Remembering the earlier pointer lets scopes nest; the destructor puts it back.
TaskOutputScope::TaskOutputScope(ScanTaskOutput& output) : previous_(currentTaskOutput)
{
    currentTaskOutput = &output;
}

TaskOutputScope::~TaskOutputScope()
{
    currentTaskOutput = previous_;
}

bool lf_claimScanTitle(const std::string& title)
{
    if (ScanTaskOutput* task = currentTaskOutput) {
        // A title already used by another section of this task is refused at once; a clash with
        // other tasks shows up only in the merge.
        const auto [stored, isNew] = task->titles.insert(title);
        if (!isNew)
            return false;
        ScanTaskOutput::TitleClaim& claim = task->titleClaims.emplace_back();
        claim.title = &*stored; // elements of an unordered set stay in place
        return true;
    }
    const std::lock_guard<std::mutex> lock(scannedTitlesMutex);
    return scannedTitles.insert(title).second;
}

void lf_noteTitleRefusal(const std::string& title, TitleRefusal refusal, const std::string& header)
{
    ScanTaskOutput* task = currentTaskOutput;
    if (task == nullptr)
        return;
    // The records of a section follow the claim of its title at once.
    for (auto claim = task->titleClaims.rbegin(); claim != task->titleClaims.rend(); ++claim) {
        if (*claim->title != title)
            continue;
        // The first record stores the wording and header, the later ones only count: three airline
        // codes leave records at 3.
        if (claim->records++ == 0) {
            claim->refusal = refusal;
            claim->header = header;
        }
        return;
    }
}

void lf_handOverTitles(ScanTaskOutput& output)
{
    for (ScanTaskOutput::TitleClaim& claim : output.titleClaims)
        if (claim.node.empty())
            claim.node = output.titles.extract(*claim.title);
}

void lf_mergeTaskOutput(ScanTaskOutput& output, std::list<LiveryData>& records, const std::filesystem::path& cfg)
{
    lf_handOverTitles(output); // already done when the task ended on its thread
    std::vector<std::string> refusals;
    // Locked only when there are claims, then held for the whole loop instead of once per title.
    std::unique_lock<std::mutex> titlesLock(scannedTitlesMutex, std::defer_lock);
    if (!output.titleClaims.empty())
        titlesLock.lock();
    for (ScanTaskOutput::TitleClaim& claim : output.titleClaims) {
        // A failed insert hands the node back in settled.node, which is why the title is read from
        // there.
        auto settled = scannedTitles.insert(std::move(claim.node));
        if (settled.inserted)
            continue;
        const std::string& title = settled.node.value();
        // Only one section of a task holds a title, so its records are
        // exactly the task's records of that title.
        records.remove_if([&](const LiveryData& record) { return record.title == title; });
        const std::string where = lf_scanPathText(lf_cfgFolder(cfg)) + " " + claim.header;
        const std::string line = claim.refusal == TitleRefusal::ivaoSection
                                     ? where + " title already exists: " + title
                                     : where + " title \"" + title + "\" already exists";
        // One copy of the line per record, as if each record had been refused on its own.
        refusals.insert(refusals.end(), claim.records, line);
    }
    // Released before the list mutexes are taken, so this function never holds two at once.
    if (titlesLock.owns_lock())
        titlesLock.unlock();
    output.titleClaims.clear();
    output.titles.clear();

    lf_joinList(invalidAirlineCodes, invalidAirlineCodesMutex, output.invalidAirlineCodes);
    lf_joinList(invalidAircraftCodes, invalidAircraftCodesMutex, output.invalidAircraftCodes);
    if (!output.codeFixes.empty()) {
        const std::lock_guard<std::mutex> lock(codeFixesMutex);
        // A vector cannot splice; its strings are moved and the emptied shells cleared.
        codeFixes.insert(codeFixes.end(), std::make_move_iterator(output.codeFixes.begin()),
                         std::make_move_iterator(output.codeFixes.end()));
        output.codeFixes.clear();
    }
    lf_joinList(invalidAircraftCfgFiles, invalidAircraftCfgFilesMutex, output.invalidAircraftCfgFiles);
    lf_joinList(incompleteFltsimSections, incompleteFltsimSectionsMutex, output.incompleteFltsimSections);
    // Refusal lines follow the task's own incomplete-section lines.
    if (!refusals.empty()) {
        const std::lock_guard<std::mutex> lock(incompleteFltsimSectionsMutex);
        for (std::string& line : refusals)
            incompleteFltsimSections.push_back(std::move(line));
    }
    lf_joinList(noFltsimSectionFiles, noFltsimSectionFilesMutex, output.noFltsimSectionFiles);
}

} // namespace twk
