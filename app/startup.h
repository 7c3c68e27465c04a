#pragma once
// The start-up thread of a run: the program-folder check, the working
// folders and settings, the controls, the update checks, the reference data
// (once per process), the simulator path, RealTraffic detection, the livery
// step and the add-on airport scan; then the worker start.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/timeutil.h" // nowWeekTime

namespace twk {

// dbase.xml and fixes.xml have been read; a restart keeps it.
extern std::atomic<bool> dbaseLoaded;
// The last add-on airport scan was stopped by an exit or a restart before it
// had read every file: a restart keeps SCAN_AIRPORTS on, so that the next
// run scans again.
extern std::atomic<bool> airportScanStopped;

// The thread body (declared for the window in app/entry.h).
void lf_startUpTRWK();
void lf_checkDataAndVersions();
void lf_createWorkFolders();
void lf_detectCommunityFolder();
void lf_runLiveryScan(bool scan);
void lf_runAirportScan();
void lf_collectAirportFolders(std::vector<std::string>& folders);
void lf_clearFolder(const std::filesystem::path& folder);
std::string lf_formatWithProgramName(std::string_view format);
// The log line about the time since the last run; empty when none is due
// (no earlier run stored, or one more than 364 days ago).
std::string lf_sinceLastRunText(std::int64_t now, std::int64_t lastEpochTime);

} // namespace twk
