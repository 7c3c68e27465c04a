// The livery scan's report lists and files. The files always describe the
// last scan: the previous ones go before a scan starts, and a list that stays
// empty leaves no file behind.
#include "liveries/reports.h"

#include <exception>

#include <fmt/format.h>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "liveries/regcodes.h"
#include "liveries/sections.h"
#include "liveries/taskoutput.h"

namespace twk {

namespace fs = std::filesystem;

// Gathers what a livery scan found wrong or changed and turns it into report files and log lines.
// Each lf_report function builds one line and passes it to lf_append, which puts it in the running
// task's own list or, outside a task, in the shared list. lf_writeScanReports reads the shared
// lists without their locks, so it may run only once the tasks have ended and their lines have
// been taken over. lf_clearScanLists has to come after it, as it empties the same lists.
std::list<std::string> invalidAirlineCodes;
std::mutex invalidAirlineCodesMutex;
std::list<std::string> invalidAircraftCodes;
std::mutex invalidAircraftCodesMutex;
std::vector<std::string> codeFixes;
std::mutex codeFixesMutex;
std::list<std::string> invalidAircraftCfgFiles;
std::mutex invalidAircraftCfgFilesMutex;
std::list<std::string> incompleteFltsimSections;
std::mutex incompleteFltsimSectionsMutex;
std::list<std::string> noFltsimSectionFiles;
std::mutex noFltsimSectionFilesMutex;
std::vector<std::string> dbaseConversions;
std::list<std::string> skippedOnPriority;

namespace {

// The line is made before the lock is taken, so that the tasks wait for
// each other only for the append. A scan task keeps its lines to itself
// until the walker takes its result (liveries/taskoutput.h).
template <class Lines>
void lf_append(Lines& lines, std::mutex& mutex, Lines ScanTaskOutput::*taskLines, std::string line)
{
    // Inside a task the line goes to the member that taskLines points to, with no lock, since no
    // other thread writes there. Outside a task the shared list takes it. Both are of the type
    // Lines, so changing one list from std::list to std::vector means changing its counterpart in
    // ScanTaskOutput too.
    if (ScanTaskOutput* task = lf_taskOutput()) {
        (task->*taskLines).push_back(std::move(line));
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::move(line));
}

// Gives the ending for a count: 1 reads "1 invalid airline code", 2 reads "2 invalid airline
// codes".
const char* lf_pluralUnlessOne(std::size_t count)
{
    return count == 1 ? "" : "s";
}

// The two overloads let lf_writeReport serve both container types: the std::list reports, which
// are sorted before writing, and the std::vector ones, which keep the order in which lines were
// added.
bool lf_writeAll(const std::list<std::string>& lines, const fs::path& path)
{
    return gf_writeList(lines, path);
}

bool lf_writeAll(const std::vector<std::string>& lines, const fs::path& path)
{
    return gf_writeLines(lines, path);
}

// Writes one report and logs its summary. A report that cannot be written
// is said so in the log, and the other reports are written all the same.
template <class Lines>
void lf_writeReport(const Lines& lines, const fs::path& path, const std::string& summary, bool errorReport)
{
    // A failure can show in two ways, as a false result or as an exception. Both end with the
    // summary followed by a warning, so the count reaches the log even when the file does not
    // exist. Nothing derived from std::exception leaves the try block, which lets the caller go on
    // to its next list.
    try {
        // lf_removeOldReports may have deleted the error folder, so it is made again here, and
        // only when there is an error report to put in it. create_directories accepts a folder
        // that already exists.
        if (errorReport)
            fs::create_directories(errorReportFolder);
        const bool written = lf_writeAll(lines, path);
        gf_log(summary);
        if (!written)
            gf_logWarning(fmt::format("could not write {}", lf_scanPathText(path)));
    } catch (const std::exception& e) {
        gf_log(summary);
        gf_logWarning(fmt::format("could not write {}: {}", lf_scanPathText(path), e.what()));
    }
}

} // namespace

std::string lf_scanPathText(const fs::path& path)
{
    // The bytes are UTF-8. On Windows path::string() would convert to the narrow code page
    // instead, where a folder name with other characters can fail or change. u8string gives
    // char8_t, hence the cast to char. lf_pathOfText in liveries/scandriver.cpp does the reverse.
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

void lf_reportFix(const std::string& line)
{
    lf_append(codeFixes, codeFixesMutex, &ScanTaskOutput::codeFixes, line);
}

void lf_reportInvalidCfgFile(const std::string& line)
{
    lf_append(invalidAircraftCfgFiles, invalidAircraftCfgFilesMutex, &ScanTaskOutput::invalidAircraftCfgFiles,
              line);
}

void lf_reportIncompleteSection(const std::string& line)
{
    lf_append(incompleteFltsimSections, incompleteFltsimSectionsMutex, &ScanTaskOutput::incompleteFltsimSections,
              line);
}

void lf_reportInvalidAirline(const std::string& code, const fs::path& cfg, const std::string& text)
{
    // The width pads on the right and never cuts: a code of 4 characters gets 8 spaces before " in
    // ", one of 14 stays whole and shifts its line. The text is joined on afterwards rather than
    // made part of the format string, so braces in it stay plain characters.
    lf_append(invalidAirlineCodes, invalidAirlineCodesMutex, &ScanTaskOutput::invalidAirlineCodes,
              fmt::format("{:12} in {} ", code, lf_scanPathText(cfg)) + text);
}

void lf_reportInvalidAircraft(const std::string& code, const fs::path& cfg)
{
    lf_append(invalidAircraftCodes, invalidAircraftCodesMutex, &ScanTaskOutput::invalidAircraftCodes,
              fmt::format("{:16} in {}", code, lf_scanPathText(cfg)));
}

void lf_reportNoFltsimSection(const fs::path& cfg)
{
    lf_append(noFltsimSectionFiles, noFltsimSectionFilesMutex, &ScanTaskOutput::noFltsimSectionFiles,
              lf_scanPathText(cfg));
}

void lf_removeOldReports()
{
    // Besides the files written below, the list names the saved liveries and the inline
    // registrations report, which also describe the last scan.
    const fs::path* const files[] = {
        &airlineModelConversionsPath, &aircraftCfgNoFltsimPath,     &liveriesSkippedOnPriorityPath,
        &liveriesScannedPath,         &inlineRegcodesPath,          &invalidAirlineCodesPath,
        &invalidAircraftCodesPath,    &fixesReportPath,             &invalidAircraftCfgFilesPath,
        &incompleteFltsimSectionsPath,
    };
    // One file that stays must not keep the others of the last scan alive:
    // each failure is logged and the deletion goes on.
    const auto remove = [](const fs::path& path) {
        try {
            // A file that does not exist makes fs::remove return false without throwing, so a
            // first run logs nothing here. Only a real failure, such as a file held open by
            // another program, reaches the handler.
            fs::remove(path);
        } catch (const fs::filesystem_error& e) {
            gf_log(fmt::format("problems with removing previous files: {}", e.what()));
        }
    };
    for (const fs::path* file : files)
        remove(*file);
    // The folder goes only when nothing is left in it, such as a file of the user's own.
    try {
        // The lambda catches its own errors, so the outer handler is there for fs::exists. On a
        // folder that still holds something fs::remove throws, which leaves the folder in place
        // and one line in the log.
        if (fs::exists(errorReportFolder))
            remove(errorReportFolder);
    } catch (const fs::filesystem_error& e) {
        gf_log(fmt::format("problems with removing previous files: {}", e.what()));
    }
}

void lf_writeScanReports()
{
    // Only the five error lists decide the heading. A scan whose sole finding is two aircraft.cfg
    // files without sections logs "No errors" and then names those two under "Information:".
    const bool noErrors = invalidAirlineCodes.empty() && invalidAircraftCodes.empty() && codeFixes.empty()
                          && invalidAircraftCfgFiles.empty() && incompleteFltsimSections.empty();
    gf_log(noErrors ? "\nNo errors" : "\nErrors:");

    if (!invalidAirlineCodes.empty()) {
        // Each line starts with its code, so sorting brings the cfg files with the same code
        // together. The count is of lines: one code found in three files counts as 3.
        invalidAirlineCodes.sort();
        const std::size_t n = invalidAirlineCodes.size();
        lf_writeReport(invalidAirlineCodes, invalidAirlineCodesPath,
                       fmt::format("{} invalid airline code{}, see {}", n, lf_pluralUnlessOne(n),
                                   lf_scanPathText(invalidAirlineCodesPath)),
                       true);
    }
    if (!invalidAircraftCodes.empty()) {
        invalidAircraftCodes.sort();
        const std::size_t n = invalidAircraftCodes.size();
        lf_writeReport(invalidAircraftCodes, invalidAircraftCodesPath,
                       fmt::format("{} invalid model code{}, see {}", n, lf_pluralUnlessOne(n),
                                   lf_scanPathText(invalidAircraftCodesPath)),
                       true);
    }
    if (!codeFixes.empty()) {
        // Not sorted, unlike the other error lists, so the lines stay in the order in which they
        // were added.
        lf_writeReport(codeFixes, fixesReportPath,
                       fmt::format("{} code fixes, see {}", codeFixes.size(), lf_scanPathText(fixesReportPath)), true);
    }
    if (!invalidAircraftCfgFiles.empty()) {
        invalidAircraftCfgFiles.sort();
        lf_writeReport(invalidAircraftCfgFiles, invalidAircraftCfgFilesPath,
                       fmt::format("{} invalid aircraft.cfg files, see {}", invalidAircraftCfgFiles.size(),
                                   lf_scanPathText(invalidAircraftCfgFilesPath)),
                       true);
    }
    if (!incompleteFltsimSections.empty()) {
        incompleteFltsimSections.sort();
        lf_writeReport(incompleteFltsimSections, incompleteFltsimSectionsPath,
                       fmt::format("{} incomplete [fltsim.x] sections, see {}", incompleteFltsimSections.size(),
                                   lf_scanPathText(incompleteFltsimSectionsPath)),
                       true);
    }

    // output\info is made by the start-up.
    gf_log("\nInformation:");
    if (!noFltsimSectionFiles.empty()) {
        // Tasks can end in a different order from scan to scan; sorting by path makes the reports
        // of two equal scans the same.
        noFltsimSectionFiles.sort();
        lf_writeReport(noFltsimSectionFiles, aircraftCfgNoFltsimPath,
                       fmt::format("{} empty aircraft.cfg files, see {}", noFltsimSectionFiles.size(),
                                   lf_scanPathText(aircraftCfgNoFltsimPath)),
                       false);
    }
    if (!dbaseConversions.empty()) {
        lf_writeReport(dbaseConversions, airlineModelConversionsPath,
                       fmt::format("{} liveries updated with real live data from dbase, see {}",
                                   dbaseConversions.size(), lf_scanPathText(airlineModelConversionsPath)),
                       false);
    }
    if (!skippedOnPriority.empty()) {
        const std::size_t n = skippedOnPriority.size();
        // The lines start with airline and type, so sorting groups the dropped liveries by that
        // pair.
        skippedOnPriority.sort();
        lf_writeReport(skippedOnPriority, liveriesSkippedOnPriorityPath,
                       fmt::format("{} liverie{} skipped on priority, see {}", n, n > 1 ? "s" : "",
                                   lf_scanPathText(liveriesSkippedOnPriorityPath)),
                       false);
    }
}

void lf_clearScanLists()
{
    // The tasks have ended when this runs; the locks cost nothing then.
    {
        const std::lock_guard<std::mutex> lock(invalidAirlineCodesMutex);
        invalidAirlineCodes.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(invalidAircraftCodesMutex);
        invalidAircraftCodes.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(codeFixesMutex);
        codeFixes.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(invalidAircraftCfgFilesMutex);
        invalidAircraftCfgFiles.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(incompleteFltsimSectionsMutex);
        incompleteFltsimSections.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(noFltsimSectionFilesMutex);
        noFltsimSectionFiles.clear();
    }
    // These two have no mutex, because only the scan thread touches them.
    dbaseConversions.clear();
    skippedOnPriority.clear();
    {
        const std::lock_guard<std::mutex> lock(scannedTitlesMutex);
        // Titles left here would count as already seen in the next scan, and the LiveryData
        // constructor with checkUnique would then give empty records for them.
        scannedTitles.clear();
    }
    // These titles are read in before a scan and appended, so this call must not come between that
    // reading and the scan's end.
    dontUseTitles.clear();
}

} // namespace twk
