#pragma once
// The process entry, the main window's creation and its window procedure.
//
// Only one copy of the program runs at a time (a named mutex). The GUI
// thread runs the message loop; every run starts with the private message
// WM_APP+1 (which starts the start-up thread) and the program ends with
// WM_APP+2, which stores the window position, closes the log and ends the
// loop. Other threads never touch the window: they post those two messages,
// post to the message line or invalidate a band.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/mainwindow.h"

// Returns -1 for a second instance and when the single-instance lock cannot
// be taken (with a line on standard error), else gf_runGui's result. The
// command line and the show command are not read.
int wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);

namespace twk {

inline constexpr UINT WM_START_RUN = WM_APP + 1; // start a run (the start-up thread)
inline constexpr UINT WM_END_PROGRAM = WM_APP + 2; // store the position, close the log, quit

inline constexpr const char16_t* singleInstanceMutexName = u"Local\\$Tarnwick$";

// The window gf_mainWndProc was last called with; the option edit boxes use
// it, and a restart sets it to null.
extern std::atomic<HWND> wndProcHwnd;
// Holder of the start-up thread. It keeps the thread until the next run
// replaces it (storing a new thread first waits for the held one, which has
// ended by then) or the end of the program joins it.
extern std::jthread startUpThread;

// The longest the end of the program waits for the threads of the run.
inline constexpr std::chrono::seconds runThreadsLimit{60};

// Registers the window class, creates the window and runs the message loop;
// returns the process exit code.
int gf_runGui(HINSTANCE instance);
// Waits for mainWindow, reads the stored position, creates and shows the
// window. False when the window object never became ready or no window was
// created.
bool initInstance(HINSTANCE instance, const std::u16string& title);
LRESULT gf_mainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The stored window position: reads MAIN_WINDOW_X and MAIN_WINDOW_Y from
// parameters.xml when it loads (a value at a limit of its range becomes its
// default and is saved); the defaults otherwise.
void lf_readWindowPosition();
// Stores the window rectangle's left/top edge (clamped) into MAIN_WINDOW_X/Y,
// saves both, and keeps the previous values for an edge at a limit.
void lf_storeWindowPosition(const RECT& windowRect);

// The start-up thread of a run (app/startup.cpp).
void lf_startUpTRWK();

// A click on a checkbox or push button of the main window. True when the id
// (the low word of wParam) belongs to no control (app/commands.cpp).
bool lf_onCommand(HWND window, WPARAM wParam);

// Waits until every thread of the run has ended, the start-up thread with
// the scan tasks it waits for included, and joins the start-up thread. The
// window's messages are dispatched meanwhile, since a thread of the run may
// be waiting for the window. True when they all ended within `limit`.
bool lf_waitForRunThreads(std::chrono::milliseconds limit);

// The text of string resource 101: the program's name.
std::u16string lf_programTitle(HINSTANCE instance);

} // namespace twk
