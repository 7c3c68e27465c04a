/*
 * Switches the program's shared logFile to a test's file, changing it under logMutex.
 */
#include "support/logcapture.h"

#include <fstream>
#include <mutex>

#include "foundation/log.h"
#include "support/testing.h"

namespace twk::testing {

void LogCapture::open(const std::filesystem::path& file)
{
    file_ = file;
    std::lock_guard lock(logMutex);
    logFile.open(file_, std::ios::out | std::ios::trunc);
}

void LogCapture::close()
{
    std::lock_guard lock(logMutex);
    if (logFile.is_open())
        logFile.close();
}

std::string LogCapture::take()
{
    // Closing flushes buffered text to the file before it is read. close() and open() take the
    // lock themselves.
    close();
    std::string text = readTextFile(file_);
    open(file_);
    return text;
}

} // namespace twk::testing
