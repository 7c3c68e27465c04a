// Setting objects: value rules and the main window's option controls.
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/parameters.h"

#ifndef _WIN32
#include <win32_testing.h>
#endif
#include <windows.h>

#include "support/programfolders.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace twk;

namespace {

// What a test reads of a control: on Linux the headless backend's record of
// it, on Windows the system's answers about the window.
struct Control {
  int id = 0;
  std::u16string className; // lower case: class names are matched regardless of case
  DWORD style = 0;
  std::u16string text;
  bool checked = false;
  bool enabled = true;
  int x = 0, y = 0, width = 0, height = 0; // in the parent's client coordinates
  bool subclassed = false;                 // its window procedure is not the class's own
};

// Changes only A to Z, which is enough for the class names compared here; other characters stay as
// they are.
std::u16string lf_lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

#ifdef _WIN32
Control lf_control(HWND hwnd) {
  Control c;
  c.id = GetDlgCtrlID(hwnd);
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  // wchar_t has 16 bits on Windows, like char16_t, so the buffer can be read as either.
  c.className = lf_lower(reinterpret_cast<const char16_t*>(name));
  c.style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  c.text = reinterpret_cast<const char16_t*>(text);
  c.checked = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  c.enabled = IsWindowEnabled(hwnd) != FALSE;
  RECT r{};
  GetWindowRect(hwnd, &r);
  // GetWindowRect answers in screen coordinates. The rectangle is converted as two points, hence
  // the 2, so that its position can be compared with the one given at creation.
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  c.x = r.left;
  c.y = r.top;
  c.width = r.right - r.left;
  c.height = r.bottom - r.top;
  // A window starts with the procedure of its class; a different one means that it was replaced
  // afterwards.
  c.subclassed = GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != static_cast<LONG_PTR>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  return c;
}

void lf_pump() {
  MSG msg;
  // Takes what is waiting and returns when the queue is empty, without blocking for further
  // messages.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

// The FALSE asks for no erasing of the background, and the query leaves the region pending, so it
// can be looked at without painting.
bool lf_paintPending(HWND hwnd, RECT* update) { return GetUpdateRect(hwnd, update, FALSE) != FALSE; }
#else
Control lf_control(HWND hwnd) {
  const win32test::ControlState s = win32test::control(hwnd);
  // Filled by position, so these values must keep the order of Control's fields.
  return {s.id, lf_lower(s.className), s.style, s.text, s.checked, s.enabled,
          s.x,  s.y,                   s.width, s.height, s.subclassed};
}

void lf_pump() { win32test::pump(); }

bool lf_paintPending(HWND hwnd, RECT* update) { return win32test::paintPending(hwnd, update); }
#endif

// Does nothing of its own with commands, so the tests call onClick directly instead of sending
// clicks through the window.
LRESULT CALLBACK lf_testParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Passed to createEdit as the replacement procedure. It is a function of its own so that its
// address can be recognised in the control afterwards.
LRESULT CALLBACK lf_testEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A headless main window, a temporary parameters.xml and the log in a
// temporary file.
class ParameterControls : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef _WIN32
    setenv("TWK_HEADLESS", "1", 1);
#endif
    // Comes before any setting is used: a click saves to parametersFile, which must then lie in
    // the temporary folder.
    ASSERT_TRUE(folders.open("twk-params"));
    root = folders.root();

#ifndef _WIN32
    win32test::reset();
#endif
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = lf_testParentProc;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"TwkParameterTest");
    // The result is not looked at: on Windows the class stays registered for the life of the
    // process, so registering it again fails and the existing one serves. What counts is that the
    // window below is created.
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"TwkParameterTest", u"test", WS_OVERLAPPEDWINDOW, 0, 0, 900, 500, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
#ifdef _WIN32
    // The system keeps no update region for a hidden window.
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    // Handles the messages that showing the window brings, its first painting included, before a
    // test begins.
    lf_pump();
#endif
  }

  void TearDown() override {
    // The settings outlive the window, so their handles are cleared here; otherwise the next test
    // would find a handle to a destroyed window. Values are not put back, which is left to each
    // test.
    for (ParameterControl* c : touched) {
      c->hwnd = nullptr;
      c->oldProc = nullptr;
    }
#ifdef _WIN32
    if (parent)
      DestroyWindow(parent);
    lf_pump();
#else
    win32test::reset();
#endif
    folders.close();
  }

  std::string takeLog() { return folders.log().take(); }
  // The catalogue's objects are globals: forget their windows afterwards.
  template <typename T>
  T& use(T& setting) {
    // Notes the setting for TearDown and returns it with its own type, so that the test can still
    // call what only that type has. A test must pass each setting through here before creating its
    // control.
    touched.push_back(&setting);
    return setting;
  }

  fs::path root;
  twk::testing::ProgramFolders folders;
  HWND parent = nullptr;
  std::vector<ParameterControl*> touched;
};

} // namespace

TEST(IntParameterSet, ClampsIntoTheRange) {
  IntParameter p("TEST_INT", 5, 2, 10);
  // Covers both sides of each limit and the ends of the type: 1 becomes 2, 11 becomes 10, and the
  // limits themselves are kept.
  const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {2, 2}, {5, 5}, {10, 10}, {11, 10},
                                               {INT32_MIN, 2}, {INT32_MAX, 10}};
  for (const auto& [in, out] : cases) {
    p.set(in);
    EXPECT_EQ(p.value, out) << in;
  }
}

TEST(IntParameterSet, DefaultIsNotComparedWithTheRange) {
  IntParameter p("TEST_INT", 50, 0, 10);
  // Only set() clamps. The constructor takes its default as given, so 50 stays although the range
  // ends at 10.
  EXPECT_EQ(p.value, 50);
}

TEST(GuardedTextValue, ReadersSeeWholeTexts) {
  StringParameter p("TEST_TEXT", "");
  // Two texts of very different length: a read in the middle of an assignment would show up as a
  // mixture or a wrong length.
  const std::string a(1000, 'a');
  const std::string b(3, 'b');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i)
      p.value = (i % 2) ? a : b;
    stop = true;
  });
  bool whole = true;
  while (!stop) {
    // Copied once, so that the three comparisons look at the same text while the writer goes on.
    const std::string seen = p.value;
    whole = whole && (seen.empty() || seen == a || seen == b);
  }
  writer.join();
  EXPECT_TRUE(whole);
  // The last round has i = 19999, which is odd, so the long text remains. This also checks that
  // the guarded value can be formatted directly.
  EXPECT_EQ(fmt::format("[{}]", p.value), "[" + a + "]");
}

TEST_F(ParameterControls, CheckboxIsCreatedEnabledShowingItsValue) {
  CheckBoxParameter& box = use(AEROWINX);
  // Set before the control is created: createControl has to show the value it finds.
  box.value = true;
  box.createControl(parent, nullptr, 40);
  ASSERT_NE(box.hwnd, nullptr);
  const Control state = lf_control(box.hwnd);
  EXPECT_EQ(state.id, 32775);
  EXPECT_EQ(state.className, u"button");
  // The low four bits hold the kind of button. BS_CHECKBOX doesn't toggle by itself when clicked,
  // so the mark changes only when the program sets it.
  EXPECT_EQ(state.style & 0x0F, static_cast<DWORD>(BS_CHECKBOX));
  EXPECT_TRUE(state.style & WS_CHILD);
  EXPECT_TRUE(state.style & WS_VISIBLE);
  EXPECT_TRUE(state.enabled);
  EXPECT_TRUE(state.checked);
  EXPECT_EQ(state.x, 40);
  EXPECT_EQ(state.y, 231 + 2);
  EXPECT_EQ(state.width, 12);
  EXPECT_EQ(state.height, 12);
  // A check box keeps the procedure of its class, so there is no former one to remember.
  EXPECT_EQ(box.oldProc, nullptr);
  // The setting is a global, so it is switched off again for the tests that follow.
  box.value = false;
}

TEST_F(ParameterControls, ButtonAndEditBoxAreCreatedDisabled) {
  ButtonParameter& button = use(CHECK_VERSION_BUTTON);
  button.createControl(parent, nullptr, 692, 120);
  const Control b = lf_control(button.hwnd);
  EXPECT_EQ(b.className, u"button");
  EXPECT_EQ(b.text, u"Check version");
  EXPECT_EQ(b.style & 0x0F, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  // Created disabled, unlike a check box, so it can't be used until something enables it.
  EXPECT_FALSE(b.enabled);
  EXPECT_EQ(b.x, 692);
  EXPECT_EQ(b.y, 257);
  EXPECT_EQ(b.width, 120);
  EXPECT_EQ(b.height, 20);

  EditIntParameter& edit = use(MAX_LIVE);
  edit.createEdit(parent, nullptr, 300, 30, lf_testEditProc);
  const Control e = lf_control(edit.hwnd);
  EXPECT_EQ(e.id, 32820);
  EXPECT_EQ(e.className, u"edit");
#ifndef _WIN32
  // Windows' edit control takes WS_BORDER off its window style and draws
  // the border itself, so only our layer shows it.
  EXPECT_TRUE(e.style & WS_BORDER);
#endif
  EXPECT_FALSE(e.enabled);
  EXPECT_EQ(e.y, 259);
  EXPECT_EQ(e.width, 30);
  EXPECT_EQ(e.height, 16);
  EXPECT_TRUE(e.subclassed);
  // The former procedure has to be kept, so that a replacement can pass on what it doesn't handle.
  // It must not be the replacement itself, which would then call itself without end.
  EXPECT_NE(edit.oldProc, nullptr);
  EXPECT_NE(edit.oldProc, lf_testEditProc);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit.hwnd, GWLP_WNDPROC)), lf_testEditProc);
}

TEST_F(ParameterControls, ClickOfAnotherControlChangesNothing) {
  CheckBoxParameter& box = use(WEEK);
  box.value = false;
  box.createControl(parent, nullptr, 10);
  // The result tells the caller whether the click was meant for this control. For a foreign id the
  // value, the mark and the parameters file all stay untouched.
  EXPECT_FALSE(box.onClick(parent, PARK_FAKE.controlId));
  EXPECT_FALSE(box.value);
  EXPECT_EQ(IsDlgButtonChecked(parent, box.controlId), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_FALSE(fs::exists(parametersFile));
}

TEST_F(ParameterControls, TwoClicksToggleBackAndSaveTwice) {
  CheckBoxParameter& box = use(WEEK);
  box.value = false;
  box.createControl(parent, nullptr, 10);

  // One click does four things: it turns the value, moves the mark, saves the parameters file and
  // logs the new value.
  EXPECT_TRUE(box.onClick(parent, box.controlId));
  EXPECT_TRUE(box.value);
  EXPECT_EQ(IsDlgButtonChecked(parent, box.controlId), static_cast<UINT>(BST_CHECKED));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(parametersFile.c_str()));
  EXPECT_STREQ(doc.select_node("/parameters/parameter[@name='WEEK']").node().attribute("value").as_string(),
               "true");

  EXPECT_TRUE(box.onClick(parent, box.controlId));
  EXPECT_FALSE(box.value);
  EXPECT_EQ(IsDlgButtonChecked(parent, box.controlId), static_cast<UINT>(BST_UNCHECKED));
  // The file is loaded again, which replaces the document read before; the second click must have
  // saved as well.
  ASSERT_TRUE(doc.load_file(parametersFile.c_str()));
  EXPECT_STREQ(doc.select_node("/parameters/parameter[@name='WEEK']").node().attribute("value").as_string(),
               "false");
  // One line for each click, in order, with the value after the click.
  EXPECT_EQ(takeLog(), "WEEK=true\nWEEK=false\n");
}

TEST_F(ParameterControls, SetCheckedMovesTheMarkWithoutSaving) {
  CheckBoxParameter& box = use(PARK_FAKE);
  box.value = false;
  box.createControl(parent, nullptr, 10);
  // Sets the value and the mark together like a click, but leaves the parameters file alone.
  box.setChecked(true);
  EXPECT_TRUE(box.value);
  EXPECT_TRUE(lf_control(box.hwnd).checked);
  box.setChecked(false);
  EXPECT_FALSE(lf_control(box.hwnd).checked);
  EXPECT_FALSE(fs::exists(parametersFile));
}

TEST_F(ParameterControls, ShowValueWritesTheEditBoxAndRepaintsTheBand) {
  EditIntParameter& edit = use(AIRPORT_HEIGHT);
  edit.createEdit(parent, nullptr, 10, 40, lf_testEditProc);
  // Works off the painting that creating the control caused, so that the region found below comes
  // from showValue.
  lf_pump();
  edit.value = 12000;
  edit.showValue();
  EXPECT_EQ(lf_control(edit.hwnd).text, u"12000");
  RECT update{};
  ASSERT_TRUE(lf_paintPending(parent, &update));
  // The pending region has to cover at least 0 to 880 across and 112 to 392 down. It may be
  // larger, since the system merges areas waiting to be painted.
  EXPECT_LE(update.left, 0);
  EXPECT_LE(update.top, 112);
  EXPECT_GE(update.right, 880);
  EXPECT_GE(update.bottom, 392);
  // Puts the global back to its default, because TearDown only forgets the window.
  edit.value = edit.defaultValue;
}

TEST_F(ParameterControls, FloatTextRule) {
  EditFloatParameter& edit = use(MAX_FIT_FL);
  edit.createEdit(parent, nullptr, 10, 40, lf_testEditProc);
  // Whole numbers are shown without a decimal point, 24.0 as 24, while 0.5 keeps its fraction.
  const std::pair<float, std::u16string> cases[] = {{24.0f, u"24"}, {0.5f, u"0.5"}, {3.0f, u"3"}};
  for (const auto& [value, shown] : cases) {
    edit.value = value;
    edit.showValue();
    EXPECT_EQ(lf_control(edit.hwnd).text, shown) << value;
  }
  edit.value = edit.defaultValue;
}

TEST_F(ParameterControls, TextThatIsNotUtf8LeavesTheBoxAndLogsOnce) {
  EditStringParameter& edit = use(BLOCK_CALLSIGN);
  edit.createEdit(parent, nullptr, 10, 80, lf_testEditProc);
  edit.value = "KLM123";
  edit.showValue();
  EXPECT_EQ(lf_control(edit.hwnd).text, u"KLM123");
  // Discards what was logged so far, so the count below covers the invalid text alone.
  takeLog();

  // The bytes FF and FE never occur in UTF-8, so the conversion for the control has to fail.
  edit.value = std::string("AB\xff\xfe", 4);
  edit.showValue();
  // The box keeps the last text that could be shown, neither emptied nor filled with the readable
  // first part AB.
  EXPECT_EQ(lf_control(edit.hwnd).text, u"KLM123");
  const std::string log = takeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("Invalid UTF-8"), std::string::npos) << log;
  edit.value = "";
}

TEST_F(ParameterControls, ShowValueBeforeTheControlExistsDoesNothing) {
  EditIntParameter& edit = use(MAX_FIT); // its box is never created
  // There is no window yet, so the call must return without a crash, and it must not create the
  // box either.
  edit.showValue();
  EXPECT_EQ(GetDlgItem(parent, edit.controlId), nullptr);
}
