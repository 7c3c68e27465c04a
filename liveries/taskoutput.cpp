// The findings of one scan task, settled in launch order by the walker.
#include "liveries/taskoutput.h"

#include <iterator>
#include <mutex>

#include "liveries/reports.h"
#include "liveries/sections.h"

namespace twk {

namespace {

thread_local ScanTaskOutput* currentTaskOutput = nullptr;

void lf_joinList(std::list<std::string>& list, std::mutex& mutex, std::list<std::string>& lines)
{
    const std::lock_guard<std::mutex> lock(mutex);
    list.splice(list.end(), lines);
}

} // namespace

ScanTaskOutput* lf_taskOutput()
{
    return currentTaskOutput;
}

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
        if (!task->titles.insert(title).second)
            return false;
        task->titleClaims.push_back({title, {}});
        return true;
    }
    const std::lock_guard<std::mutex> lock(scannedTitlesMutex);
    return scannedTitles.insert(title).second;
}

void lf_noteTitleRefusal(const std::string& title, std::string line)
{
    ScanTaskOutput* task = currentTaskOutput;
    if (task == nullptr)
        return;
    // The records of a section follow the claim of its title at once.
    for (auto claim = task->titleClaims.rbegin(); claim != task->titleClaims.rend(); ++claim) {
        if (claim->title == title) {
            claim->refusals.push_back(std::move(line));
            return;
        }
    }
}

void lf_mergeTaskOutput(ScanTaskOutput& output, std::list<LiveryData>& records)
{
    std::vector<std::string> refusals;
    for (ScanTaskOutput::TitleClaim& claim : output.titleClaims) {
        bool isNew = false;
        {
            const std::lock_guard<std::mutex> lock(scannedTitlesMutex);
            isNew = scannedTitles.insert(claim.title).second;
        }
        if (isNew)
            continue;
        // Only one section of a task holds a title, so its records are
        // exactly the task's records of that title.
        records.remove_if([&](const LiveryData& record) { return record.title == claim.title; });
        refusals.insert(refusals.end(), std::make_move_iterator(claim.refusals.begin()),
                        std::make_move_iterator(claim.refusals.end()));
    }
    output.titleClaims.clear();
    output.titles.clear();

    lf_joinList(invalidAirlineCodes, invalidAirlineCodesMutex, output.invalidAirlineCodes);
    lf_joinList(invalidAircraftCodes, invalidAircraftCodesMutex, output.invalidAircraftCodes);
    {
        const std::lock_guard<std::mutex> lock(codeFixesMutex);
        codeFixes.insert(codeFixes.end(), std::make_move_iterator(output.codeFixes.begin()),
                         std::make_move_iterator(output.codeFixes.end()));
    }
    output.codeFixes.clear();
    lf_joinList(invalidAircraftCfgFiles, invalidAircraftCfgFilesMutex, output.invalidAircraftCfgFiles);
    lf_joinList(incompleteFltsimSections, incompleteFltsimSectionsMutex, output.incompleteFltsimSections);
    {
        const std::lock_guard<std::mutex> lock(incompleteFltsimSectionsMutex);
        for (std::string& line : refusals)
            incompleteFltsimSections.push_back(std::move(line));
    }
    lf_joinList(noFltsimSectionFiles, noFltsimSectionFilesMutex, output.noFltsimSectionFiles);
}

} // namespace twk
