// The FLTK backend on a virtual X display (Xvfb): the same program-side
// behaviour as the headless backend, with real widgets. Skipped where
// xvfb-run is not installed.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Runs the backend checks in a child process: the parent test starts this same binary again under
// xvfb-run with TWK_FLTK_PROBE set, and passes when that run exits with 0. The probe test skips
// itself without the variable, and the parent skips itself with it. Inside the probe, the window
// procedures record what they receive in globals, and the test triggers an action, pumps the loop
// where delivery is deferred, then inspects those records.
extern char** environ;

namespace {

constexpr int kEditId = 40001;
constexpr int kCheckId = 40002;

int gPaints = 0;
std::vector<UINT> gMain;
std::vector<WPARAM> gSubChars;
std::u16string gTextAtEnter;
WNDPROC gOld = nullptr;

std::u16string lf_text(HWND h) {
  WCHAR buf[256];
  int n = GetWindowTextW(h, buf, 256);
  return std::u16string(buf, static_cast<size_t>(n));
}

LRESULT lf_sub(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) {
    gSubChars.push_back(wp);
    // Enter is recorded but not forwarded to gOld, so the edit control never sees it and its text
    // stays as captured here.
    if (wp == 13) {
      gTextAtEnter = lf_text(h);
      return 0;
    }
  }
  return CallWindowProcW(gOld, h, msg, wp, lp);
}

LRESULT lf_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  gMain.push_back(msg);
  switch (msg) {
    case WM_CREATE: {
      HWND e = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 217, 200, 100, 16, h,
                               reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
      // The call returns the procedure it replaces, which lf_sub needs to pass messages on. One
      // global is enough because a single control is subclassed.
      gOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(lf_sub)));
      CreateWindowExW(0, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 5, 116, 12, 12, h,
                      reinterpret_cast<HMENU>(kCheckId), nullptr, nullptr);
      return 0;
    }
    case WM_PAINT: {
      ++gPaints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r{0, 0, 880, 28};
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(50, 205, 50));
      TextOutW(dc, 3, 7, u"Version", 7);
      EndPaint(h, &ps);
      return 0;
    }
    // Handled here so that DefWindowProcW, which would destroy the window, is not reached.
    case WM_CLOSE:
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// Runs the message loop until `done` or a few seconds have passed.
template <class Pred>
bool lf_pumpUntil(Pred done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  MSG m;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&m);
    } else {
      // With the queue empty, FLTK gets up to 50 ms to handle events and draw. The wait is short
      // so that `done` and the deadline are checked again soon.
      Fl::wait(0.05);
    }
  }
  return true;
}

// Fills in the event state that FLTK widgets read, then delivers the key by hand. Keyboard events
// go to the focused widget, so call SetFocus first.
void lf_key(int keysym, const char* text) {
  Fl::e_keysym = keysym;
  Fl::e_text = const_cast<char*>(text);
  Fl::e_length = static_cast<int>(std::char_traits<char>::length(text));
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, Fl::first_window());
}

// The child side: runs only on the display that the test below starts.
TEST(Win32FltkChild, Probe) {
  if (!std::getenv("TWK_FLTK_PROBE")) GTEST_SKIP() << "helper of the FLTK backend test";
  ASSERT_STREQ(win32ext_backendName(), "FLTK");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = lf_proc;
  wc.hbrBackground = CreateSolidBrush(0);
  wc.lpszClassName = u"FltkProbe";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND main = CreateWindowExW(0, u"FltkProbe", u"FltkProbe", WS_CAPTION | WS_SYSMENU, 20, 20, 880, 516, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  HWND edit = GetDlgItem(main, kEditId);
  ShowWindow(main, SW_SHOW);
  UpdateWindow(main);
  ASSERT_TRUE(lf_pumpUntil([] { return gPaints > 0; })) << "no WM_PAINT from the window's draw";

  // Setters from another thread return at once; the GUI thread applies them.
  std::thread([&] {
    // join() blocks the GUI thread, so nothing is pumped meanwhile; a setter that waited for that
    // thread would hang here.
    SetWindowTextW(edit, u"12");
    CheckDlgButton(main, kCheckId, BST_CHECKED);
    PostMessageW(main, WM_APP + 1, 0, 0);
    PostMessageW(main, WM_APP + 2, 0, 0);
  }).join();
  ASSERT_TRUE(lf_pumpUntil([] {
    for (UINT m : gMain) {
      if (m == WM_APP + 2) return true;
    }
    return false;
  }));
  std::vector<UINT> apps;
  for (UINT m : gMain) {
    if (m == WM_APP + 1 || m == WM_APP + 2) apps.push_back(m);
  }
  // The wait above proved that WM_APP + 2 arrived, so two entries with WM_APP + 1 first fix the
  // order.
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0], static_cast<UINT>(WM_APP + 1));
  EXPECT_EQ(IsDlgButtonChecked(main, kCheckId), static_cast<UINT>(BST_CHECKED));

  // Keys typed into the widget travel through the subclass; the widget
  // holds "12" from the other thread's SetWindowTextW.
  SetFocus(edit);
  lf_key('a', "a");
  // Two characters plus the typed one make three. The caret position is left open, so only the
  // presence of 'a' is checked.
  EXPECT_EQ(lf_text(edit).size(), 3u);
  EXPECT_NE(lf_text(edit).find(u'a'), std::u16string::npos);
  lf_key(FL_Enter, "\r");
  ASSERT_FALSE(gSubChars.empty());
  EXPECT_EQ(gSubChars.back(), 13u);
  EXPECT_EQ(gTextAtEnter, lf_text(edit));
  EXPECT_EQ(lf_text(edit).size(), 3u);

  // The close box sends WM_CLOSE; the window stays.
  gMain.clear();
  Fl::first_window()->do_callback();
  ASSERT_FALSE(gMain.empty());
  EXPECT_EQ(gMain.back(), static_cast<UINT>(WM_CLOSE));
  EXPECT_TRUE(IsWindow(main));
  EXPECT_TRUE(Fl::first_window()->shown());
}

TEST(Win32Fltk, BackendUnderXvfb) {
  if (std::getenv("TWK_FLTK_PROBE")) GTEST_SKIP();
  if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  char exe[PATH_MAX] = {};
  // readlink adds no terminator; the zeroed array and the spare byte supply it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // rfind at position 0 is a prefix test. An inherited DISPLAY must not compete with the virtual
    // one, and ASAN_OPTIONS is rebuilt below.
    if (s.rfind("TWK_HEADLESS=", 0) != 0 && s.rfind("DISPLAY=", 0) != 0 && s.rfind("ASAN_OPTIONS=", 0) != 0) {
      env.push_back(s);
    }
  }
  env.push_back("TWK_FLTK_PROBE=1");
  // Fontconfig keeps its caches to the end of the process; a sanitizer
  // build would count them as leaks of the probe.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  std::vector<char*> envp;
  // These pointers refer into the strings of `env`, which must not change from here until the
  // spawn.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string runner = "/usr/bin/xvfb-run", a = "-a", s = "-s", screen = "-screen 0 1280x800x24", self = exe,
              filter = "--gtest_filter=Win32FltkChild.Probe";
  // No shell is involved, so the screen setting stays one argument despite its spaces.
  char* argv[] = {runner.data(), a.data(), s.data(), screen.data(), self.data(), filter.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, runner.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  // A probe killed by a signal fails here; the exit code has meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe failed on the virtual display (its output is above)";
}

}  // namespace
