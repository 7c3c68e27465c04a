/*
 * Sends each logged line either to the calling thread's current buffer, without a lock, or to the
 * shared vector under its mutex. A task's lines reach the shared log only when they are taken from
 * its buffer and appended; what a buffer still holds at its end is lost.
 */
#include "airports/scanlog.h"

namespace twk {

std::vector<std::string> scanLog;
std::mutex scanLogMutex;

namespace {
thread_local ScanLogTaskBuffer* taskBuffer = nullptr;
}

// Buffers nest: each keeps the one it replaced and restores it, so they must end in reverse order
// on their own thread.
ScanLogTaskBuffer::ScanLogTaskBuffer() : outer_(taskBuffer) { taskBuffer = this; }
ScanLogTaskBuffer::~ScanLogTaskBuffer() { taskBuffer = outer_; }

std::vector<std::string> ScanLogTaskBuffer::take()
{
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
}

void gf_scanLog(const std::string& line)
{
    if (taskBuffer != nullptr) {
        taskBuffer->lines_.push_back(line);
        return;
    }
    const std::lock_guard lock(scanLogMutex);
    scanLog.push_back(line);
}

void gf_scanLogAppend(std::vector<std::string> lines)
{
    const std::lock_guard lock(scanLogMutex);
    for (auto& line : lines)
        scanLog.push_back(std::move(line));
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
