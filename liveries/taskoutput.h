#pragma once
// What one livery scan task finds beside its records: its report lines and
// the titles it gave out. A task keeps them to itself while it runs; the
// walker adds them to the scan's lists when it takes the task's result, in
// the launch order of the tasks. So the scan's result (LiveriesScanned.xml
// and every report) is the one a scan of the files one after the other in
// walk order gives, whichever task ends first.
#include <cstddef>
#include <filesystem>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "liveries/scanned.h"

namespace twk {

// How a section refused for its title says so.
enum class TitleRefusal {
    section,     // "<folder> <header> title "<title>" already exists"
    ivaoSection, // "<folder> <header> title already exists: <title>"
};

struct ScanTaskOutput {
    // The lines of the report lists (liveries/reports.h), as appended.
    std::list<std::string> invalidAirlineCodes;
    std::list<std::string> invalidAircraftCodes;
    std::vector<std::string> codeFixes;
    std::list<std::string> invalidAircraftCfgFiles;
    std::list<std::string> incompleteFltsimSections;
    std::list<std::string> noFltsimSectionFiles;

    // A title given to the records of one section of the task, and what
    // the section reports instead, one line per record, when a task
    // launched earlier gave the title out first.
    struct TitleClaim {
        const std::string* title = nullptr; // in titles, or in node once the task has ended
        std::unordered_set<std::string>::node_type node;
        std::string header; // the section's first line
        TitleRefusal refusal = TitleRefusal::section;
        std::size_t records = 0;
    };
    std::vector<TitleClaim> titleClaims;    // in the order given out
    std::unordered_set<std::string> titles; // the claims' titles while the task runs
};

// At the end of a task, on its thread: the task's titles leave its set for
// their claims, whole, so that settling them moves them into scannedTitles
// without a copy or another allocation.
void lf_handOverTitles(ScanTaskOutput& output);

// The output of the scan task that runs on the calling thread; null on any
// other thread, where the report lists and scannedTitles are used directly.
ScanTaskOutput* lf_taskOutput();

// Makes the output the calling thread's for the scope's lifetime.
class TaskOutputScope {
public:
    explicit TaskOutputScope(ScanTaskOutput& output);
    ~TaskOutputScope();
    TaskOutputScope(const TaskOutputScope&) = delete;
    TaskOutputScope& operator=(const TaskOutputScope&) = delete;

private:
    ScanTaskOutput* previous_;
};

// Whether the title is still free, which takes it. Inside a task: free in
// that task, and claimed for the walker to settle; elsewhere: not yet in
// scannedTitles (under its mutex).
bool lf_claimScanTitle(const std::string& title);
// One record of the section just given the title, which gives one report
// line of that kind should the title turn out to be an earlier task's.
// Nothing outside a task, where a title is settled at once.
void lf_noteTitleRefusal(const std::string& title, TitleRefusal refusal, const std::string& header);

// Settles the output of one task that has ended, in launch order: each title
// it claimed goes to scannedTitles, or, when a task taken earlier has it,
// the section's records leave `records` and its refusal lines are reported
// (naming the folder of cfg, the task's aircraft.cfg); then the task's
// report lines join the lists (under their mutexes). The output is empty
// afterwards.
void lf_mergeTaskOutput(ScanTaskOutput& output, std::list<LiveryData>& records, const std::filesystem::path& cfg);

} // namespace twk
