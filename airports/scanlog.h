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

// While one lives on a thread, gf_scanLog on that thread collects into it
// instead of the shared log. A scan task's lines are thus kept together and
// can be added to the log in the order the tasks were started, so the log
// reads the same whatever order the tasks ran in.
class ScanLogTaskBuffer {
public:
    ScanLogTaskBuffer();
    ~ScanLogTaskBuffer();
    ScanLogTaskBuffer(const ScanLogTaskBuffer&) = delete;
    ScanLogTaskBuffer& operator=(const ScanLogTaskBuffer&) = delete;
    // The lines collected so far, moved out.
    std::vector<std::string> take();

private:
    friend void gf_scanLog(const std::string& line);
    std::vector<std::string> lines_;
    ScanLogTaskBuffer* outer_;
};

// Appends lines to the shared log in their order, under one lock.
void gf_scanLogAppend(std::vector<std::string> lines);

// A copy of the lines so far (for the scan's end and for tests).
std::vector<std::string> gf_scanLogLines();
// Empties the log (and keeps room for a scan's worth of lines).
void gf_clearScanLog();

} // namespace twk
