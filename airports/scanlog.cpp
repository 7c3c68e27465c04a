#include "airports/scanlog.h"

namespace twk {

std::vector<std::string> scanLog;
std::mutex scanLogMutex;

void gf_scanLog(const std::string& line)
{
    const std::lock_guard lock(scanLogMutex);
    scanLog.push_back(line);
}

std::vector<std::string> gf_scanLogLines()
{
    const std::lock_guard lock(scanLogMutex);
    return scanLog;
}

void gf_clearScanLog()
{
    const std::lock_guard lock(scanLogMutex);
    scanLog.clear();
    scanLog.reserve(2048);
}

} // namespace twk
