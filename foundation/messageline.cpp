#include "foundation/messageline.h"

#include <mutex>

#include "foundation/status.h"
#include "foundation/log.h"

namespace twk {

namespace {
// A message expires after this many once-a-second steps.
constexpr int32_t messageLifetimeSteps = 25;
} // namespace

void gf_showMessage(const std::string& text, bool log)
{
    {
        std::lock_guard lock(mainWindow.messageMutex);
        if (!mainWindow.errorText.empty())
            return;
        mainWindow.messageText = text;
        mainWindow.messageAge.postedAt = text.empty() ? 0 : std::max<int32_t>(1, mainWindow.messageAge.seconds);
        if (log && !text.empty())
            gf_logLine(text);
    }
    // Invalidated after the lock is released: the window layer may take its
    // own lock, and the painter takes messageMutex inside WM_PAINT.
    mainWindow.invalidateMessage();
}

void gf_showError(const std::string& text)
{
    {
        std::lock_guard lock(mainWindow.messageMutex);
        mainWindow.messageText.clear();
        mainWindow.messageAge.postedAt = 0;
        mainWindow.errorText = text;
        gf_logLine("Error " + text);
    }
    mainWindow.invalidateMessage();
}

void gf_clearMessage()
{
    gf_showMessage(std::string(), true);
}

void gf_clearError()
{
    {
        std::lock_guard lock(mainWindow.messageMutex);
        mainWindow.errorText.clear();
    }
    gf_clearMessage();
}

void gf_resetMessageLine()
{
    {
        std::lock_guard lock(mainWindow.messageMutex);
        mainWindow.messageText.clear();
        mainWindow.errorText.clear();
        mainWindow.messageAge = {};
    }
    mainWindow.invalidateMessage();
}

void gf_messageTick()
{
    bool cleared = false;
    {
        std::lock_guard lock(mainWindow.messageMutex);
        auto& age = mainWindow.messageAge;
        ++age.seconds;
        // Tested and cleared under one lock: a message posted by another
        // thread right after the test can no longer be wiped by this step.
        if (age.postedAt > 0 && age.seconds - age.postedAt >= messageLifetimeSteps &&
            mainWindow.errorText.empty()) {
            mainWindow.messageText.clear();
            age.postedAt = 0;
            cleared = true;
        }
    }
    if (cleared)
        mainWindow.invalidateMessage();
}

MessageLineState gf_messageLineState()
{
    std::lock_guard lock(mainWindow.messageMutex);
    return {mainWindow.messageText, mainWindow.errorText, mainWindow.messageAge.seconds,
            mainWindow.messageAge.postedAt};
}

} // namespace twk
