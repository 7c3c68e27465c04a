#pragma once
// The walk of one livery folder: every aircraft.cfg met is read by a task of
// its own, at most maxTasks at once (the task throttle counts them while
// they run), and the tasks' records are added to liveryList in the order the
// walk met their files. At most sixteen results per task that may run (and
// no fewer than 32) wait to be taken.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "liveries/scanned.h"

namespace twk {

// Walks the folder and its sub-folders and appends the records of all its
// aircraft.cfg files to liveryList, each record with the folder number. It
// returns only when every task it started has ended, and it never throws:
// the problems of the folder, its files and its tasks are logged. A
// sub-folder that cannot be read is left out, and the walk goes on.
void lf_searchLiveriesInFolder(int folderNo, const std::filesystem::path& folder);

// The task body for one aircraft.cfg: its records, in file order. It
// releases its task slot (gf_taskDone) once on every way out; an exception
// is logged and raised again, to the task that runs the body.
std::list<LiveryData> lf_searchLiveriesinFile(int folderNo, const std::filesystem::path& cfg);

// What the line collector of one file carries from line to line.
struct FltSimFile {
    int folderNo = 0;
    const std::filesystem::path& cfg;
    std::filesystem::path folder; // the folder that holds cfg
    std::string type;             // the file's ICAO type
    bool collecting = false;      // inside a [fltsim.N] section
    std::vector<std::string> section;
    std::list<LiveryData> result;
};

// One line of the file: a [fltsim.N] header starts a section (ending the one
// before), a line with a "[" among its first six characters ends one, and
// other lines are kept while a section is collected.
void lf_collectFltSimLine(std::string line, FltSimFile& file);
// The collected section through the section rules, its records appended to
// the result; the section lines are emptied.
void lf_finishFltSimSection(FltSimFile& file);

// Whether the walk stays out of the sub-tree of this path text: one holding
// a word of the publishers whose packages hold no traffic liveries, or a
// text of 250 or more bytes.
bool lf_skipsSubfolders(const std::string& pathText);
// Whether the file name is aircraft.cfg in any ASCII letter case.
bool lf_isAircraftCfgName(const std::filesystem::path& path);
// Whether the file goes to the task body of the IVAO MTL model set.
bool lf_isIvaoCfg(const std::string& pathText);

// For tests: called on each task's thread before its body and after it (also
// when it throws), with the task's place in the walk's launch order. With
// them a test makes the tasks end in an order of its choosing.
struct ScanTaskHooks {
    std::function<void(std::size_t launchIndex)> started;
    std::function<void(std::size_t launchIndex)> ended;
};
// Empty hooks restore the plain tasks. Set only while no walk runs.
void lf_setScanTaskHooks(ScanTaskHooks hooks);

} // namespace twk
