#pragma once
// What a livery scan could not use, and what it changed or dropped: one list
// per report file, filled while the scan runs and written once after it.
//
// The scan tasks append from several threads at once, so each list that a
// task writes has a mutex of its own, held only for the append. The last two
// lists are filled by the scan thread alone, after the tasks have ended.
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace twk {

// output\errors\InvalidAirlineCodes.txt
extern std::list<std::string> invalidAirlineCodes;
extern std::mutex invalidAirlineCodesMutex;
// output\errors\InvalidAircraftCodes.txt
extern std::list<std::string> invalidAircraftCodes;
extern std::mutex invalidAircraftCodesMutex;
// output\errors\Fixes.txt; kept in the order found.
extern std::vector<std::string> codeFixes;
extern std::mutex codeFixesMutex;
// output\errors\InvalidAircraftCfgFiles.txt
extern std::list<std::string> invalidAircraftCfgFiles;
extern std::mutex invalidAircraftCfgFilesMutex;
// output\errors\IncompleFltsimSections.txt
extern std::list<std::string> incompleteFltsimSections;
extern std::mutex incompleteFltsimSectionsMutex;
// output\info\AircraftCfgWithNoFltsimSection.txt: one aircraft.cfg path a line.
extern std::list<std::string> noFltsimSectionFiles;
extern std::mutex noFltsimSectionFilesMutex;
// output\info\AirlineModelConversions.txt; scan thread only, kept in the order found.
extern std::vector<std::string> dbaseConversions;
// output\info\LiveriesSkippedOnPriority.txt; scan thread only.
extern std::list<std::string> skippedOnPriority;

// A path as every report of the scan writes it.
std::string lf_scanPathText(const std::filesystem::path& path);

// Appends the line under the list's mutex.
void lf_reportFix(const std::string& line);
void lf_reportInvalidCfgFile(const std::string& line);
void lf_reportIncompleteSection(const std::string& line);
// "{:12} in {} " with the code and the cfg path, then text.
void lf_reportInvalidAirline(const std::string& code, const std::filesystem::path& cfg, const std::string& text);
// "{:16} in {}" with the code and the cfg path.
void lf_reportInvalidAircraft(const std::string& code, const std::filesystem::path& cfg);
// The path of an aircraft.cfg without any [fltsim.N] header.
void lf_reportNoFltsimSection(const std::filesystem::path& cfg);

// Deletes the report files of the previous scan, its LiveriesScanned.xml and
// InlineRegcodes.txt, then output\errors when it is empty. A file that cannot
// be deleted is logged and the others are deleted all the same.
void lf_removeOldReports();
// Writes each non-empty list to its file (the sorted lists sorted first) and
// the summary lines to Log.txt. A list that is empty leaves no file.
void lf_writeScanReports();
// Empties the eight lists, the titles seen in the scan and the don't-use titles.
void lf_clearScanLists();

} // namespace twk
