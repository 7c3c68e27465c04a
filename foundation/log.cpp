#include "foundation/log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "foundation/exceptions.h"
#include "foundation/text.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "foundation/catalogue.h"

namespace twk {

std::ofstream logFile;
std::mutex logMutex;

namespace {

constexpr const char* logFileName = "Log.txt";
constexpr std::string_view indent = "          "; // ten blanks

bool lf_simulatorIs2020()
{
    return MSFS_2020.value;
}

// One whole line under logMutex. The open test is made under the lock too,
// so that a line written while another thread closes the log cannot touch a
// stream that is being closed.
void lf_writeLine(std::string_view prefix, std::string_view text, bool flush) noexcept
{
    try {
        std::lock_guard lock(logMutex);
        if (!logFile.is_open())
            return;
        if (!prefix.empty())
            logFile.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
        logFile.write(text.data(), static_cast<std::streamsize>(text.size()));
        logFile.put('\n');
        if (flush)
            logFile.flush();
    } catch (...) {
        // A failing write is not reported.
    }
}

} // namespace

namespace {

// Copies the file over the other one whole (or not at all, keeping the older
// copy); throws the file system's error as a plain copy does.
void lf_copyOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw std::filesystem::filesystem_error("cannot read", from, std::make_error_code(std::errc::io_error));
    if (!gf_writeFileAtomically(to, bytes))
        throw std::filesystem::filesystem_error("cannot copy over", from, to,
                                                std::make_error_code(std::errc::io_error));
}

} // namespace

void lf_rotateBackups(const std::string& path)
{
    namespace fs = std::filesystem;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return;
    const fs::path first = path.substr(0, dot) + "0" + path.substr(dot);
    const fs::path second = path.substr(0, dot) + "00" + path.substr(dot);
    if (fs::exists(first))
        lf_copyOver(first, second);
    if (fs::exists(path))
        lf_copyOver(path, first);
}

void gf_openLog()
{
    lf_rotateBackups(logFileName);
    {
        std::lock_guard lock(logMutex);
        if (logFile.is_open())
            logFile.close();
        logFile.clear();
        logFile.open(logFileName, std::ios::out | std::ios::trunc);
        if (!logFile.is_open()) {
            logFile.clear();
            throw SysErrorException(40, std::string("Failed to write file ") + logFileName);
        }
    }
    gf_log(fmt::format("{} (utc) {} version {} for {}", gf_utcTimeText(gf_pcTime()), programName,
                       programVersion.toString(), lf_simulatorIs2020() ? "MSFS 2020" : "MSFS 2024"));
}

void gf_closeLog()
{
    std::lock_guard lock(logMutex);
    if (!logFile.is_open())
        return;
    logFile.flush();
    logFile.close();
    logFile.clear();
}

void gf_flushLog()
{
    std::lock_guard lock(logMutex);
    if (logFile.is_open())
        logFile.flush();
}

bool gf_logIsOpen()
{
    std::lock_guard lock(logMutex);
    return logFile.is_open();
}

void gf_log(std::string_view text)
{
    lf_writeLine({}, text, false);
}

void gf_logLine(const std::string& text)
{
    lf_writeLine({}, text, false);
}

void gf_logWarning(std::string_view text)
{
    lf_writeLine(warningMarker, text, true);
}

void gf_logIndented(std::string_view text)
{
    lf_writeLine(indent, text, false);
}

void lf_logFlush(std::string_view text)
{
    lf_writeLine({}, text, true);
}

} // namespace twk
