#include "app/entry.h"
#include "app/wiring.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <mutex>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/messageline.h"
#include "app/runcontrol.h"
#include "app/versioncheck.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "refdata/download.h"

namespace twk {

std::atomic<HWND> wndProcHwnd{nullptr};
std::jthread startUpThread;

namespace {

constexpr UINT programTitleResource = 101;
constexpr WORD programIconResource = 100;
constexpr int readyPolls = 18;          // at most 900 ms for mainWindow to become ready
constexpr DWORD readyPollMilliseconds = 50;

} // namespace

std::u16string lf_programTitle(HINSTANCE instance)
{
    char16_t buffer[100] = {};
    const int length = LoadStringW(instance, programTitleResource, buffer, 100);
    return std::u16string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void lf_readWindowPosition()
{
    pugi::xml_document doc;
    bool loaded = false;
    {
        std::lock_guard lock(parametersMutex);
        loaded = static_cast<bool>(doc.load_file(parametersFile.c_str()));
    }
    if (!loaded)
        return; // the defaults stay; the start-up writes the file later
    for (IntParameter* parameter : {&MAIN_WINDOW_X, &MAIN_WINDOW_Y}) {
        parameter->read(doc, false);
        // A window stored at a limit was minimised or far off the screen.
        if (parameter->value == parameter->min || parameter->value == parameter->max) {
            parameter->set(parameter->defaultValue);
            parameter->save();
        }
    }
}

void lf_storeWindowPosition(const RECT& windowRect)
{
    const int32_t previousX = MAIN_WINDOW_X.value;
    const int32_t previousY = MAIN_WINDOW_Y.value;
    MAIN_WINDOW_X.set(windowRect.left);
    MAIN_WINDOW_X.save();
    MAIN_WINDOW_Y.set(windowRect.top);
    MAIN_WINDOW_Y.save();
    lf_keepWindowPosition(previousX, previousY);
}

bool initInstance(HINSTANCE instance, const std::u16string& title)
{
    for (int polls = 0; !mainWindow.ready.load(); ++polls) {
        if (polls == readyPolls)
            return false;
        Sleep(readyPollMilliseconds);
    }
    lf_readWindowPosition();
    // The five bands fill the client area exactly, whatever frame and
    // caption the system draws around it.
    constexpr DWORD style = WS_CAPTION | WS_SYSMENU;
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, WS_EX_LEFT);
    const HWND hwnd = CreateWindowExW(WS_EX_LEFT, title.c_str(), title.c_str(), style, MAIN_WINDOW_X.value,
                                      MAIN_WINDOW_Y.value, outer.right - outer.left, outer.bottom - outer.top,
                                      nullptr, nullptr, instance, nullptr);
    mainHwnd.store(hwnd);
    if (hwnd == nullptr)
        return false;
    ShowWindow(hwnd, SW_SHOW);
    return UpdateWindow(hwnd) != FALSE;
}

int gf_runGui(HINSTANCE instance)
{
    const std::u16string name = lf_programTitle(instance);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = gf_mainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(programIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(0);
    // WCHAR: the program's char16_t text as the system's type.
    windowClass.lpszClassName = reinterpret_cast<LPCWSTR>(name.c_str());
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(programIconResource));
    RegisterClassExW(&windowClass);

    if (!initInstance(instance, name)) {
        gf_logLine("initInstance failed");
        return 0;
    }
    std::error_code error;
    if (!std::filesystem::exists(appDataFolder, error)) {
        std::filesystem::create_directory(appDataFolder, error);
        if (error) {
            const std::string text =
                fmt::format("cannot create the folder {}: {}", appDataFolder.string(), error.message());
            gf_logLine(text);
            gf_showError(text);
        }
    }

    if (const HWND hwnd = mainHwnd.load())
        PostMessageW(hwnd, WM_START_RUN, 0, 0);
    // Ctrl+C and a termination request end the program as the close box
    // does, and also during a restart. Taken only now, so that their
    // WM_CLOSE always follows the start of the first run, as a click on the
    // close box does; a signal before this point ends the process at once.
    win32ext_closeOnTerminationSignals(mainHwnd.load());

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(message.hwnd, nullptr, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool lf_waitForRunThreads(std::chrono::milliseconds limit)
{
    const auto deadline = gf_runNow() + limit;
    while (runningThreads.load() > 0) {
        if (gf_runNow() >= deadline)
            return false;
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        gf_runSleep(std::chrono::milliseconds(10));
    }
    // Counted out as its last step: the join only waits for its return.
    if (startUpThread.joinable())
        startUpThread.join();
    return true;
}

namespace {

void lf_endProgram()
{
    RECT rect{};
    if (GetWindowRect(mainHwnd.load(), &rect))
        lf_storeWindowPosition(rect);
    // A "Check version" still waiting on a server gives up now; its worker
    // logs, so it ends before the log closes.
    gf_abandonDownloads();
    gf_joinVersionCheck();
    // FinalExit waits for the threads of the run only so long; a scan may
    // still be reading a file, with the tables of the program in use. They
    // end before the program does, and their last lines reach the log.
    if (!lf_waitForRunThreads(runThreadsLimit))
        gf_logWarning(fmt::format("{} thread(s) of the run did not end", runningThreads.load()));
    gf_logLine(gf_utcTimeText(gf_pcTime()));
    if (gf_logIsOpen()) {
        gf_flushLog();
        gf_closeLog();
    }
    PostQuitMessage(0);
}

} // namespace

LRESULT gf_mainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    wndProcHwnd.store(hwnd);
    switch (message) {
    case WM_CREATE:
        lf_createControls(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC hdc = BeginPaint(hwnd, &paint);
        lf_paintMainWindow(hdc);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_COMMAND:
        if (lf_onCommand(hwnd, wParam))
            return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CLOSE:
        if (lParam == WIN32EXT_CLOSE_BY_SIGNAL) {
            // Asked to end from outside (a stop, a logout): nothing is
            // clicked, and the request outlasts a restart under way.
            gf_requestTermination();
            return 0;
        }
        gf_showMessage(fmt::format("Close window button clicked, closing {} ...", programName), false);
        gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        const HDC controlDc = reinterpret_cast<HDC>(wParam);
        SetBkMode(controlDc, OPAQUE);
        SetBkColor(controlDc, 0xFFCC99);
        return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    case WM_START_RUN:
        // Kept, not detached: the end of the program waits for it. The one
        // it replaces belongs to the ended run, which a restart has waited
        // for, so this does not wait.
        startUpThread = std::jthread(lf_startUpTRWK);
        return 0;
    case WM_END_PROGRAM:
        lf_endProgram();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace twk

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    using namespace twk;
    // Held, never closed, for the life of the process.
    SetLastError(ERROR_SUCCESS);
    const HANDLE instanceMutex = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
    if (instanceMutex == nullptr) {
        // Without the lock nothing keeps a second copy from writing the same
        // files: the program does not run unprotected.
        std::fprintf(stderr, "%s: the single-instance lock cannot be taken (error %lu); not started.\n",
                     programName.data(), static_cast<unsigned long>(GetLastError()));
        return -1;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return -1; // a copy already runs: no log, no window

    gf_connectLayers();
    try {
        gf_initFolders();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the working folders cannot be set up: %s\n", programName.data(), e.what());
        return 2;
    }
    try {
        gf_openLog();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: Log.txt cannot be opened: %s\n", programName.data(), e.what());
        return 3;
    }
    gf_logLine(fmt::format("window backend: {}", win32ext_backendName()));
    gf_applyTestSettings();
    const int result = gf_runGui(instance);
    if (runningThreads.load() > 0) {
        // A thread of the run is still at work (the end of the program gave
        // up waiting for it, or the window went without that end): the
        // process ends without destroying the tables it may still use.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
