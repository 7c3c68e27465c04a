// Setting objects: value rules and the main window's option controls.
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/parameters.h"

#include <win32_testing.h>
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

LRESULT CALLBACK lf_testParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK lf_testEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A headless main window, a temporary parameters.xml and the log in a
// temporary file.
class ParameterControls : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TWK_HEADLESS", "1", 1);
    ASSERT_TRUE(folders.open("twk-params"));
    root = folders.root();

    win32test::reset();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = lf_testParentProc;
    wc.lpszClassName = u"TwkParameterTest";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"TwkParameterTest", u"test", WS_OVERLAPPEDWINDOW, 0, 0, 900, 500, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }

  void TearDown() override {
    for (ParameterControl* c : touched) {
      c->hwnd = nullptr;
      c->oldProc = nullptr;
    }
    win32test::reset();
    folders.close();
  }

  std::string takeLog() { return folders.log().take(); }
  // The catalogue's objects are globals: forget their windows afterwards.
  template <typename T>
  T& use(T& setting) {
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
  const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {2, 2}, {5, 5}, {10, 10}, {11, 10},
                                               {INT32_MIN, 2}, {INT32_MAX, 10}};
  for (const auto& [in, out] : cases) {
    p.set(in);
    EXPECT_EQ(p.value, out) << in;
  }
}

TEST(IntParameterSet, DefaultIsNotComparedWithTheRange) {
  IntParameter p("TEST_INT", 50, 0, 10);
  EXPECT_EQ(p.value, 50);
}

TEST(GuardedTextValue, ReadersSeeWholeTexts) {
  StringParameter p("TEST_TEXT", "");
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
    const std::string seen = p.value;
    whole = whole && (seen.empty() || seen == a || seen == b);
  }
  writer.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(fmt::format("[{}]", p.value), "[" + a + "]");
}

TEST_F(ParameterControls, CheckboxIsCreatedEnabledShowingItsValue) {
  CheckBoxParameter& box = use(AEROWINX);
  box.value = true;
  box.createControl(parent, nullptr, 40);
  ASSERT_NE(box.hwnd, nullptr);
  const win32test::ControlState state = win32test::control(box.hwnd);
  EXPECT_EQ(state.id, 32775);
  EXPECT_EQ(state.className, u"button");
  EXPECT_EQ(state.style & 0x0F, static_cast<DWORD>(BS_CHECKBOX));
  EXPECT_TRUE(state.style & WS_CHILD);
  EXPECT_TRUE(state.style & WS_VISIBLE);
  EXPECT_TRUE(state.enabled);
  EXPECT_TRUE(state.checked);
  EXPECT_EQ(state.x, 40);
  EXPECT_EQ(state.y, 231 + 2);
  EXPECT_EQ(state.width, 12);
  EXPECT_EQ(state.height, 12);
  EXPECT_EQ(box.oldProc, nullptr);
  box.value = false;
}

TEST_F(ParameterControls, ButtonAndEditBoxAreCreatedDisabled) {
  ButtonParameter& button = use(CHECK_VERSION_BUTTON);
  button.createControl(parent, nullptr, 692, 120);
  const win32test::ControlState b = win32test::control(button.hwnd);
  EXPECT_EQ(b.className, u"button");
  EXPECT_EQ(b.text, u"Check version");
  EXPECT_EQ(b.style & 0x0F, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_FALSE(b.enabled);
  EXPECT_EQ(b.x, 692);
  EXPECT_EQ(b.y, 257);
  EXPECT_EQ(b.width, 120);
  EXPECT_EQ(b.height, 20);

  EditIntParameter& edit = use(MAX_LIVE);
  edit.createEdit(parent, nullptr, 300, 30, lf_testEditProc);
  const win32test::ControlState e = win32test::control(edit.hwnd);
  EXPECT_EQ(e.id, 32820);
  EXPECT_EQ(e.className, u"Edit");
  EXPECT_TRUE(e.style & WS_BORDER);
  EXPECT_FALSE(e.enabled);
  EXPECT_EQ(e.y, 259);
  EXPECT_EQ(e.width, 30);
  EXPECT_EQ(e.height, 16);
  EXPECT_TRUE(e.subclassed);
  EXPECT_NE(edit.oldProc, nullptr);
  EXPECT_NE(edit.oldProc, lf_testEditProc);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit.hwnd, GWLP_WNDPROC)), lf_testEditProc);
}

TEST_F(ParameterControls, ClickOfAnotherControlChangesNothing) {
  CheckBoxParameter& box = use(WEEK);
  box.value = false;
  box.createControl(parent, nullptr, 10);
  EXPECT_FALSE(box.onClick(parent, PARK_FAKE.controlId));
  EXPECT_FALSE(box.value);
  EXPECT_EQ(IsDlgButtonChecked(parent, box.controlId), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_FALSE(fs::exists(parametersFile));
}

TEST_F(ParameterControls, TwoClicksToggleBackAndSaveTwice) {
  CheckBoxParameter& box = use(WEEK);
  box.value = false;
  box.createControl(parent, nullptr, 10);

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
  ASSERT_TRUE(doc.load_file(parametersFile.c_str()));
  EXPECT_STREQ(doc.select_node("/parameters/parameter[@name='WEEK']").node().attribute("value").as_string(),
               "false");
  EXPECT_EQ(takeLog(), "WEEK=true\nWEEK=false\n");
}

TEST_F(ParameterControls, SetCheckedMovesTheMarkWithoutSaving) {
  CheckBoxParameter& box = use(PARK_FAKE);
  box.value = false;
  box.createControl(parent, nullptr, 10);
  box.setChecked(true);
  EXPECT_TRUE(box.value);
  EXPECT_TRUE(win32test::control(box.hwnd).checked);
  box.setChecked(false);
  EXPECT_FALSE(win32test::control(box.hwnd).checked);
  EXPECT_FALSE(fs::exists(parametersFile));
}

TEST_F(ParameterControls, ShowValueWritesTheEditBoxAndRepaintsTheBand) {
  EditIntParameter& edit = use(AIRPORT_HEIGHT);
  edit.createEdit(parent, nullptr, 10, 40, lf_testEditProc);
  win32test::pump();
  edit.value = 12000;
  edit.showValue();
  EXPECT_EQ(win32test::control(edit.hwnd).text, u"12000");
  RECT update{};
  ASSERT_TRUE(win32test::paintPending(parent, &update));
  EXPECT_LE(update.left, 0);
  EXPECT_LE(update.top, 112);
  EXPECT_GE(update.right, 880);
  EXPECT_GE(update.bottom, 392);
  edit.value = edit.defaultValue;
}

TEST_F(ParameterControls, FloatTextRule) {
  EditFloatParameter& edit = use(MAX_FIT_FL);
  edit.createEdit(parent, nullptr, 10, 40, lf_testEditProc);
  const std::pair<float, std::u16string> cases[] = {{24.0f, u"24"}, {0.5f, u"0.5"}, {3.0f, u"3"}};
  for (const auto& [value, shown] : cases) {
    edit.value = value;
    edit.showValue();
    EXPECT_EQ(win32test::control(edit.hwnd).text, shown) << value;
  }
  edit.value = edit.defaultValue;
}

TEST_F(ParameterControls, TextThatIsNotUtf8LeavesTheBoxAndLogsOnce) {
  EditStringParameter& edit = use(BLOCK_CALLSIGN);
  edit.createEdit(parent, nullptr, 10, 80, lf_testEditProc);
  edit.value = "KLM123";
  edit.showValue();
  EXPECT_EQ(win32test::control(edit.hwnd).text, u"KLM123");
  takeLog();

  edit.value = std::string("AB\xff\xfe", 4);
  edit.showValue();
  EXPECT_EQ(win32test::control(edit.hwnd).text, u"KLM123");
  const std::string log = takeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("Invalid UTF-8"), std::string::npos) << log;
  edit.value = "";
}

TEST_F(ParameterControls, ShowValueBeforeTheControlExistsDoesNothing) {
  EditIntParameter& edit = use(MAX_FIT); // its box is never created
  edit.showValue();
  EXPECT_EQ(win32test::findControl(parent, edit.controlId), nullptr);
}
