// The Windows form of the additions our Linux layer makes to the Windows API.
#include <windows.h>

#include <atomic>

namespace {

std::atomic<HWND> closeTarget{nullptr};

BOOL WINAPI lf_onConsoleEvent(DWORD event)
{
    const HWND target = closeTarget.load();
    if (target == nullptr)
        return FALSE; // the default action: the process ends
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        PostMessageW(target, WM_CLOSE, 0, WIN32EXT_CLOSE_BY_SIGNAL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

const char* win32ext_backendName()
{
    return "Win32";
}

void win32ext_closeOnTerminationSignals(HWND mainWindow)
{
    static const bool installed = SetConsoleCtrlHandler(lf_onConsoleEvent, TRUE) != FALSE;
    (void)installed;
    closeTarget.store(mainWindow);
}
