#pragma once
// The scan log of the add-on airport scan: every line the scan's tasks, the
// publisher detection and the file generation have to say, collected in
// memory while the scan runs and written to output\info\AirportsScanLog.txt
// at its end. Callable from any thread; a line is taken whole under one
// mutex, so lines of different tasks may interleave but never mix.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace twk {

inline const std::filesystem::path scanLogPath = std::filesystem::path("output") / "info" / "AirportsScanLog.txt";

extern std::vector<std::string> scanLog;
extern std::mutex scanLogMutex;

void gf_scanLog(const std::string& line);

// A copy of the lines so far (for the scan's end and for tests).
std::vector<std::string> gf_scanLogLines();
// Empties the log (and keeps room for a scan's worth of lines).
void gf_clearScanLog();

} // namespace twk
