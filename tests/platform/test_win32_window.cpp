// Windows, controls, input and the message queue of our Win32 layer, on the
// headless backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <windows.h>
#include <win32_testing.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives a main window with four child controls through simulated input and the message queue.
// lf_mainProc creates the controls during WM_CREATE and logs every message to gMain; the edit
// box's subclass logs characters to gSub and decides which of them the original procedure gets.
// The fixture builds this tree afresh and empties the logs, so a test sees only its own traffic.
// Tests then use the win32test helpers or post from other threads, and run the queue with pump()
// or their own GetMessageW loop.
constexpr int kCheckId = 32771;
constexpr int kEditId = 32772;
constexpr int kButtonId = 32773;
constexpr int kAutoCheckId = 32774;

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// What the main window's procedure and the edit box's subclass saw.
std::vector<Seen> gMain;
std::vector<Seen> gSub;
std::u16string gTextAtEnter;
// Filled while WM_CREATE runs, before a test can type, since lf_editSubclass passes on to it
// whatever it does not swallow.
WNDPROC gOldEditProc = nullptr;
void* gCreateParam = nullptr;
bool gSwallowX = false;

std::u16string lf_text(HWND h) {
  WCHAR buf[512];
  int n = GetWindowTextW(h, buf, 512);
  // The string is built from the returned count, which excludes the terminator. Text beyond 511
  // units is cut.
  return std::u16string(buf, static_cast<size_t>(n));
}

// Returning 0 swallows a character: the box never learns of it. Enter ends here, after the current
// text has been noted; other messages go on to the old procedure.
LRESULT lf_editSubclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) {
    // Logged before the decision, so swallowed characters appear in gSub too.
    gSub.push_back({msg, wp, lp});
    if (wp == 13) {
      gTextAtEnter = lf_text(h);
      return 0;
    }
    if (gSwallowX && wp == u'x') return 0;
  }
  return CallWindowProcW(gOldEditProc, h, msg, wp, lp);
}

LRESULT lf_mainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Logged first, so messages that the switch handles or ignores are recorded alike, as are those
  // sent while the window is still being created.
  gMain.push_back({msg, wp, lp});
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // The last argument of CreateWindowExW arrives here unchanged; the fixture passes the
      // address of param_.
      gCreateParam = cs->lpCreateParams;
      HINSTANCE inst = cs->hInstance;
      CreateWindowExW(0, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 5, 114, 12, 12, h,
                      reinterpret_cast<HMENU>(kCheckId), inst, nullptr);
      HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 217, 200, 34, 16, h,
                                  reinterpret_cast<HMENU>(kEditId), inst, nullptr);
      // Installs the subclass and keeps the procedure it replaces, without which the box could no
      // longer insert text.
      gOldEditProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(lf_editSubclass)));
      CreateWindowExW(0, u"button", u"Check version", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_DISABLED, 692,
                      224, 120, 20, h, reinterpret_cast<HMENU>(kButtonId), inst, nullptr);
      CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 30, 114, 12, 12, h,
                      reinterpret_cast<HMENU>(kAutoCheckId), inst, nullptr);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair of calls marks the area as painted. Without it the paint would stay pending and
      // be delivered again.
      HDC dc = BeginPaint(h, &ps);
      EndPaint(h, &ps);
      (void)dc;
      return 0;
    }
    case WM_CLOSE:
      return 0;   // the program asks for its exit instead; the window stays
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TWK_HEADLESS", "1", 1);
    // The class name is registered again for every test, which would fail if the earlier
    // registration were still known.
    win32test::reset();
    gMain.clear();
    gSub.clear();
    gTextAtEnter.clear();
    gSwallowX = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = lf_mainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(0);
    wc.lpszClassName = u"Tarnwick";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    main_ = CreateWindowExW(WS_EX_LEFT, u"Tarnwick", u"Tarnwick", WS_CAPTION | WS_SYSMENU, 400, 20, 880, 516,
                            nullptr, nullptr, wc.hInstance, &param_);
    ASSERT_NE(main_, nullptr);
    // The controls can be looked up already, because WM_CREATE is handled before CreateWindowExW
    // returns.
    check_ = GetDlgItem(main_, kCheckId);
    edit_ = GetDlgItem(main_, kEditId);
    button_ = GetDlgItem(main_, kButtonId);
    autoCheck_ = GetDlgItem(main_, kAutoCheckId);
    // Drops the messages of creation; some tests count the log exactly.
    gMain.clear();
  }
  void TearDown() override { win32test::reset(); }

  // WM_COMMAND carries the control's id in the low word and the notification in the high word. The
  // filter leaves out other notifications, such as those an edit box sends when its text changes.
  std::vector<Seen> commands() const {
    std::vector<Seen> r;
    for (const auto& s : gMain) {
      if (s.msg == WM_COMMAND && HIWORD(s.wp) == BN_CLICKED) r.push_back(s);
    }
    return r;
  }

  int param_ = 7;
  HWND main_ = nullptr, check_ = nullptr, edit_ = nullptr, button_ = nullptr, autoCheck_ = nullptr;
};

TEST_F(Win32Window, RunsHeadlessWhenForced) { EXPECT_STREQ(win32ext_backendName(), "headless"); }

TEST_F(Win32Window, MainWindowGeometryAndCreation) {
  EXPECT_EQ(gCreateParam, &param_);
  RECT r;
  ASSERT_TRUE(GetClientRect(main_, &r));
  EXPECT_EQ(r.right - r.left, 880);
  // The client area is the outer height of 516 less 40 for the caption.
  EXPECT_EQ(r.bottom - r.top, 476);
  ASSERT_TRUE(GetWindowRect(main_, &r));
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 20);
  // The window rectangle is in screen coordinates: 400 + 880 = 1280, and 20 + 516 = 536 for the
  // bottom.
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 536);

  auto all = win32test::controls(main_);
  // Must hold before the elements are read. They come in the order in which WM_CREATE made the
  // controls.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].id, kCheckId);
  EXPECT_EQ(all[1].id, kEditId);
  EXPECT_TRUE(all[1].subclassed);
  EXPECT_FALSE(all[0].subclassed);
  EXPECT_EQ(all[2].text, u"Check version");
  EXPECT_FALSE(all[2].enabled);
  EXPECT_EQ(all[1].x, 217);
  EXPECT_EQ(all[1].y, 200);
  EXPECT_EQ(all[1].width, 34);
  EXPECT_EQ(all[1].height, 16);
  EXPECT_EQ(GetDlgItem(main_, 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
}

TEST_F(Win32Window, RegisteringAClassTwiceFails) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = lf_mainProc;
  wc.lpszClassName = u"tarnwick";   // class names ignore letter case
  // The fixture has already registered the name with a capital letter.
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Win32Window, EnterReachesTheSubclassBeforeTheBoxInsertsAnything) {
  ASSERT_TRUE(win32test::typeText(edit_, u"12"));
  ASSERT_TRUE(win32test::pressEnter(edit_));
  ASSERT_EQ(gSub.size(), 3u);
  EXPECT_EQ(gSub[0].wp, u'1');
  EXPECT_EQ(gSub[1].wp, u'2');
  EXPECT_EQ(gSub[2].wp, 13u);
  // Noted inside the subclass, so it shows what a program would read on Enter. The unchanged text
  // below shows that the Enter itself was not inserted.
  EXPECT_EQ(gTextAtEnter, u"12");
  EXPECT_EQ(lf_text(edit_), u"12");
}

TEST_F(Win32Window, SubclassDecidesWhatTheBoxInserts) {
  gSwallowX = true;
  ASSERT_TRUE(win32test::typeText(edit_, u"axb"));
  // The subclass returned 0 for the x, so only the a and the b reached the box.
  EXPECT_EQ(lf_text(edit_), u"ab");
  // Backspace reaches the default procedure and removes the last character.
  ASSERT_TRUE(win32test::typeChar(edit_, 8));
  EXPECT_EQ(lf_text(edit_), u"a");
  // Enter never reaches a box without a subclass that inserts it: single-line
  // boxes insert no control characters.
  gOldEditProc(edit_, WM_CHAR, 13, 0);
  EXPECT_EQ(lf_text(edit_), u"a");
}

TEST_F(Win32Window, SubclassingReturnsThePreviousProcedure) {
  auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit_, GWLP_WNDPROC));
  EXPECT_EQ(current, lf_editSubclass);
  ASSERT_NE(gOldEditProc, nullptr);
  auto back = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOldEditProc)));
  EXPECT_EQ(back, lf_editSubclass);
  // Enter is still accepted, but the empty log shows that it no longer passes through the removed
  // subclass.
  ASSERT_TRUE(win32test::pressEnter(edit_));
  EXPECT_TRUE(gSub.empty());
  EXPECT_FALSE(win32test::control(edit_).subclassed);
}

TEST_F(Win32Window, DisabledControlsGetNoInputAndSendNoCommand) {
  EXPECT_FALSE(IsWindowEnabled(button_));
  EXPECT_FALSE(win32test::click(button_));
  EXPECT_TRUE(commands().empty());

  EnableWindow(edit_, FALSE);
  // The helper reports refusal, and the empty log and text below show that nothing got through on
  // the way.
  EXPECT_FALSE(win32test::typeText(edit_, u"5"));
  EXPECT_FALSE(win32test::pressEnter(edit_));
  EXPECT_TRUE(gSub.empty());
  EXPECT_EQ(lf_text(edit_), u"");

  // A disabled parent takes input from all its controls.
  EnableWindow(main_, FALSE);
  EXPECT_FALSE(win32test::click(check_));
  EnableWindow(main_, TRUE);

  EXPECT_TRUE(EnableWindow(button_, TRUE));   // nonzero: it was disabled
  ASSERT_TRUE(win32test::click(button_));
  auto c = commands();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].wp, MAKEWPARAM(kButtonId, BN_CLICKED));
  // lParam holds the control's handle, so both halves of the message name the sender.
  EXPECT_EQ(c[0].lp, reinterpret_cast<LPARAM>(button_));
}

TEST_F(Win32Window, CheckboxMarkChangesOnlyThroughCheckDlgButton) {
  EXPECT_EQ(IsDlgButtonChecked(main_, kCheckId), static_cast<UINT>(BST_UNCHECKED));
  ASSERT_TRUE(win32test::click(check_));
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].wp, MAKEWPARAM(kCheckId, BN_CLICKED));
  // A BS_CHECKBOX only reports the click. The program has to set the mark itself, as
  // CheckDlgButton does below.
  EXPECT_EQ(IsDlgButtonChecked(main_, kCheckId), static_cast<UINT>(BST_UNCHECKED));

  ASSERT_TRUE(CheckDlgButton(main_, kCheckId, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(main_, kCheckId), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(win32test::control(check_).checked);
  ASSERT_TRUE(win32test::click(check_));
  // A second click does not clear the mark either.
  EXPECT_EQ(IsDlgButtonChecked(main_, kCheckId), static_cast<UINT>(BST_CHECKED));
  CheckDlgButton(main_, kCheckId, BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(main_, kCheckId), static_cast<UINT>(BST_UNCHECKED));

  // The automatic kind, by contrast, toggles on a click.
  ASSERT_TRUE(win32test::click(autoCheck_));
  EXPECT_EQ(IsDlgButtonChecked(main_, kAutoCheckId), static_cast<UINT>(BST_CHECKED));
}

TEST_F(Win32Window, CloseBoxSendsWmCloseAndTheWindowStays) {
  win32test::closeBox(main_);
  ASSERT_FALSE(gMain.empty());
  EXPECT_EQ(gMain.back().msg, static_cast<UINT>(WM_CLOSE));
  EXPECT_TRUE(IsWindow(main_));
  // The default handling of WM_CLOSE destroys the window, and WM_DESTROY
  // of this procedure ends the message loop.
  DefWindowProcW(main_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main_));
  // Child windows are destroyed along with their parent.
  EXPECT_FALSE(IsWindow(check_));
  auto r = win32test::pump();
  // The quit comes from PostQuitMessage in the WM_DESTROY branch, reached through the destruction
  // above.
  EXPECT_TRUE(r.quit);
}

TEST_F(Win32Window, PostedMessagesFromAnotherThreadArriveInOrderAndSettersNeverBlock) {
  std::u16string seenByThread;
  UINT checkSeen = 0;
  std::thread t([&] {
    PostMessageW(main_, WM_APP + 1, 0, 0);
    SetWindowTextW(edit_, u"42");
    CheckDlgButton(main_, kCheckId, BST_CHECKED);
    EnableWindow(button_, TRUE);
    // Read within the same thread, so the new text must be visible at once and not only after the
    // queue has run.
    seenByThread = lf_text(edit_);
    checkSeen = IsDlgButtonChecked(main_, kCheckId);
    InvalidateRect(main_, nullptr, TRUE);
    PostMessageW(main_, WM_APP + 2, 5, 6);
  });
  t.join();   // the GUI thread has not pumped: nothing above waited for it
  EXPECT_EQ(seenByThread, u"42");
  EXPECT_EQ(checkSeen, static_cast<UINT>(BST_CHECKED));
  // Only the two posted messages count. The setters queue nothing, and the invalidation is kept as
  // a pending paint.
  EXPECT_EQ(win32test::postedCount(), 2);
  EXPECT_TRUE(win32test::paintPending(main_));

  auto r = win32test::pump();
  EXPECT_FALSE(r.quit);
  std::vector<UINT> order;
  for (const auto& s : gMain) order.push_back(s.msg);
  // Posted messages first, in order; the paint after them.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], static_cast<UINT>(WM_APP + 1));
  EXPECT_EQ(order[1], static_cast<UINT>(WM_APP + 2));
  EXPECT_EQ(gMain[1].wp, 5u);
  EXPECT_EQ(gMain[1].lp, 6);
  EXPECT_EQ(order[2], static_cast<UINT>(WM_PAINT));
  EXPECT_FALSE(win32test::paintPending(main_));
  EXPECT_EQ(lf_text(edit_), u"42");
  EXPECT_TRUE(IsWindowEnabled(button_));
}

TEST_F(Win32Window, ManyPostersKeepEachOnesOrder) {
  constexpr int kEach = 2000;
  auto poster = [&](UINT msg) {
    for (int i = 0; i < kEach; ++i) PostMessageW(main_, msg, static_cast<WPARAM>(i), 0);
  };
  std::thread a(poster, WM_APP + 1), b(poster, WM_APP + 2);
  a.join();
  b.join();
  // 4000 messages are posted, so a limit of 20000 leaves ample room for all of them.
  win32test::pump(10 * kEach);
  WPARAM nextA = 0, nextB = 0;
  for (const auto& s : gMain) {
    if (s.msg == WM_APP + 1) {
      // The two threads may interleave freely, but each numbers its messages from 0, so a gap, a
      // repeat or a swap breaks the count here.
      ASSERT_EQ(s.wp, nextA++);
    } else if (s.msg == WM_APP + 2) {
      ASSERT_EQ(s.wp, nextB++);
    }
  }
  // Catches messages missing at the end, which the loop cannot notice.
  EXPECT_EQ(nextA, static_cast<WPARAM>(kEach));
  EXPECT_EQ(nextB, static_cast<WPARAM>(kEach));
}

TEST_F(Win32Window, GetMessageBlocksUntilAnotherThreadPostsAndEndsWithQuit) {
  std::thread t([&] {
    PostMessageW(main_, WM_APP + 1, 0, 0);
    PostQuitMessage(3);
  });
  MSG msg;
  std::vector<UINT> got;
  BOOL r;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the loop, and r tells them apart
  // afterwards.
  while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateAcceleratorW(msg.hwnd, nullptr, &msg);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    got.push_back(msg.message);
  }
  t.join();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  // The exit code given to PostQuitMessage arrives as wParam of WM_QUIT.
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), static_cast<UINT>(WM_APP + 1));
}

TEST_F(Win32Window, PostingToAnUnknownWindowFails) {
  // A valid address that belongs to no window, so the handle has to be looked up rather than
  // merely compared with null.
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(&param_), WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(SetWindowTextW(reinterpret_cast<HWND>(&param_), u"x"));
}

TEST_F(Win32Window, WindowTextIsCutToTheBuffer) {
  SetWindowTextW(edit_, u"abcdef");
  EXPECT_EQ(GetWindowTextLengthW(edit_), 6);
  WCHAR buf[4];
  // Four units hold three letters and the terminator, and the terminator is not counted.
  EXPECT_EQ(GetWindowTextW(edit_, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(GetWindowTextW(edit_, buf, 0), 0);
}

TEST_F(Win32Window, TopmostThroughSetWindowPos) {
  RECT before, after;
  GetWindowRect(main_, &before);
  // The two flags make the zeros for position and size be ignored; only the stacking changes.
  ASSERT_TRUE(SetWindowPos(main_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(win32test::isTopmost(main_));
  GetWindowRect(main_, &after);
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.bottom, after.bottom);
  SetWindowPos(main_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(win32test::isTopmost(main_));
}

TEST_F(Win32Window, StringResourceOfTheProgramName) {
  WCHAR buf[100];
  EXPECT_EQ(LoadStringW(nullptr, 101, buf, 100), 8);
  EXPECT_EQ(std::u16string(buf), u"Tarnwick");
  // A buffer of five takes four letters and the terminator, so the name is cut to "Tarn".
  EXPECT_EQ(LoadStringW(nullptr, 101, buf, 5), 4);
  EXPECT_EQ(std::u16string(buf), u"Tarn");
  EXPECT_EQ(LoadStringW(nullptr, 999, buf, 100), 0);
}

TEST_F(Win32Window, TerminationSignalsArriveAsWmClose) {
  // Must come before the signals are raised, since their default action would end the test
  // program.
  win32ext_closeOnTerminationSignals(main_);
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  // A watchdog ends the loop should a signal never arrive.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    // Waits up to 100 times 100 ms, about ten seconds, and looks at done each time so that a
    // finished test is not held up.
    for (int i = 0; i < 100 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done.load()) PostQuitMessage(99);
  });
  int closes = 0;
  MSG msg;
  // The count is tested first, so the loop does not block in GetMessageW again after the second
  // close.
  while (closes < 2 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    if (msg.message == WM_CLOSE) {
      ++closes;
      EXPECT_EQ(msg.lParam, WIN32EXT_CLOSE_BY_SIGNAL) << "told apart from the close box";
    }
  }
  // Set before the join, or the join would wait out the whole ten seconds.
  done.store(true);
  watchdog.join();
  win32ext_closeOnTerminationSignals(nullptr);
  EXPECT_EQ(closes, 2);
  // The procedure answers WM_CLOSE with 0 and leaves the default handling out, so the window is
  // still there.
  EXPECT_TRUE(IsWindow(main_));
}

}  // namespace
