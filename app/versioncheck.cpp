// The worker of the "Check version" command.
#include "app/versioncheck.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/version.h"
#include "refdata/updates.h"

namespace twk {

namespace {

// Guards the worker's holder and the fetch. The worker never takes it, so
// it may be held while the worker is joined.
std::mutex checkMutex;
std::jthread checkThread;
VersionsFetch versionsFetch;
std::atomic<bool> checkRunning{false};

void lf_check(const VersionsFetch& fetch)
{
    try {
        const std::string text = fetch ? fetch() : gf_newVersionsText();
        if (!text.empty()) {
            // The next start-up runs the daily checks again.
            DATA_CHECKED_AT_DATE.value = std::string();
            DATA_CHECKED_AT_DATE.save();
            gf_showMessage(fmt::format("{}  ( exit {} and restart )", text, programName), false);
        } else {
            gf_showMessage(fmt::format("{} is up to date", programName), false);
        }
    } catch (const std::exception& e) {
        // Only this check fails; the run goes on.
        gf_logWarning(fmt::format("Check version failed: {}", e.what()));
    } catch (...) {
        gf_logWarning("Check version failed");
    }
    checkRunning = false;
}

} // namespace

void gf_setVersionsFetch(VersionsFetch fetch)
{
    std::lock_guard lock(checkMutex);
    versionsFetch = std::move(fetch);
}

bool gf_startVersionCheck()
{
    std::lock_guard lock(checkMutex);
    if (checkRunning.load())
        return false;
    if (checkThread.joinable())
        checkThread.join(); // it has ended: at once
    checkRunning = true;
    try {
        checkThread = std::jthread(lf_check, versionsFetch);
    } catch (const std::system_error& e) {
        checkRunning = false;
        gf_logWarning(fmt::format("Check version could not be started: {}", e.what()));
        return false;
    }
    return true;
}

bool gf_versionCheckRunning()
{
    return checkRunning.load();
}

void gf_joinVersionCheck()
{
    std::lock_guard lock(checkMutex);
    if (checkThread.joinable())
        checkThread.join();
}

} // namespace twk
