// Recorded painting of the headless backend.
#include <gtest/gtest.h>
#include <windows.h>
#include <win32_testing.h>

#include <cstdlib>
#include <thread>

namespace {

using Kind = win32test::DrawOp::Kind;

// Paints one fixed scene into a headless window and checks the kinds, coordinates, colours and
// order of the operations the backend recorded. The fixture registers lf_paintingProc as the
// window procedure, so a direct paint(), UpdateWindow and pump() all reach the same WM_PAINT
// branch, which counts its runs in gPaints. The brush and pen are shared by the tests, while the
// counter starts again at zero for each fixture test. The last test needs no window and checks
// only the rules of GDI objects and device contexts.
HBRUSH gPanel = nullptr;
HPEN gWhitePen = nullptr;
int gPaints = 0;

LRESULT lf_paintingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      ++gPaints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT band{0, 112, 880, 392};
      FillRect(dc, &band, gPanel);
      // The old pen has to come back before LineTo below, or the last line would be recorded in
      // white instead of the default black.
      HGDIOBJ old = SelectObject(dc, gWhitePen);
      POINT line[2] = {{0, 28}, {880, 28}};
      Polyline(dc, line, 2);
      SelectObject(dc, old);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(50, 205, 50));
      TextOutW(dc, 3, 7, u"Version 1.0.0", 13);
      // The colour is read when the brush is used, so it must be set before the fill.
      SetDCBrushColor(dc, RGB(1, 2, 3));
      RECT lamp{397, 30, 425, 112};
      FillRect(dc, &lamp, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      // Six drawing calls are made in this branch, but this one leaves no record, hence the five
      // operations the tests expect.
      FillRect(dc, &lamp, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
      // This only sets the start point; LineTo then yields a polyline of two points, (642,168) and
      // (642,364).
      MoveToEx(dc, 642, 168, nullptr);
      LineTo(dc, 642, 364);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkMode(dc, OPAQUE);
      // A COLORREF holds blue in the high byte: 0xFFCC99 is blue 255, green 204, red 153, the same
      // colour as gPanel.
      SetBkColor(dc, 0xFFCC99);
      return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

class Win32Paint : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TWK_HEADLESS", "1", 1);
    // Every fixture test registers the same class name, and a name already taken makes
    // RegisterClassExW return 0, so the reset comes first.
    win32test::reset();
    gPaints = 0;
    if (!gPanel) gPanel = CreateSolidBrush(RGB(153, 204, 255));
    if (!gWhitePen) gWhitePen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = lf_paintingProc;
    wc.lpszClassName = u"PaintTest";
    wc.hbrBackground = CreateSolidBrush(0);
    ASSERT_NE(RegisterClassExW(&wc), 0);
    hwnd_ = CreateWindowExW(0, u"PaintTest", u"t", WS_CAPTION | WS_SYSMENU, 0, 0, 880, 516, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { win32test::reset(); }
  HWND hwnd_ = nullptr;
};

TEST_F(Win32Paint, RecordsEveryDrawingCallInOrder) {
  win32test::Paint p = win32test::paint(hwnd_);
  EXPECT_EQ(p.rcPaint.right, 880);
  // The outer height of 516 less 40 for the caption leaves 476.
  EXPECT_EQ(p.rcPaint.bottom, 476);
  ASSERT_EQ(p.ops.size(), 5u);   // the NULL_BRUSH fill draws nothing

  EXPECT_EQ(p.ops[0].kind, Kind::fillRect);
  EXPECT_EQ(p.ops[0].rect.top, 112);
  EXPECT_EQ(p.ops[0].rect.bottom, 392);
  EXPECT_EQ(p.ops[0].color, RGB(153, 204, 255));

  EXPECT_EQ(p.ops[1].kind, Kind::polyline);
  ASSERT_EQ(p.ops[1].points.size(), 2u);
  EXPECT_EQ(p.ops[1].points[1].x, 880);
  EXPECT_EQ(p.ops[1].color, RGB(255, 255, 255));

  EXPECT_EQ(p.ops[2].kind, Kind::text);
  EXPECT_EQ(p.ops[2].text, u"Version 1.0.0");
  EXPECT_EQ(p.ops[2].x, 3);
  EXPECT_EQ(p.ops[2].y, 7);
  EXPECT_EQ(p.ops[2].color, RGB(50, 205, 50));
  EXPECT_EQ(p.ops[2].bkMode, TRANSPARENT);

  EXPECT_EQ(p.ops[3].kind, Kind::fillRect);
  EXPECT_EQ(p.ops[3].color, RGB(1, 2, 3));   // DC_BRUSH takes the DC brush colour

  EXPECT_EQ(p.ops[4].kind, Kind::polyline);   // MoveToEx + LineTo, default black pen
  EXPECT_EQ(p.ops[4].points[0].y, 168);
  EXPECT_EQ(p.ops[4].points[1].y, 364);
  EXPECT_EQ(p.ops[4].color, RGB(0, 0, 0));
}

TEST_F(Win32Paint, ShowAndUpdateWindowPaintAtOnce) {
  EXPECT_FALSE(ShowWindow(hwnd_, SW_SHOW));   // was hidden
  EXPECT_TRUE(UpdateWindow(hwnd_));
  EXPECT_EQ(gPaints, 1);
  EXPECT_EQ(win32test::lastPaint(hwnd_).ops.size(), 5u);
  EXPECT_TRUE(UpdateWindow(hwnd_));   // nothing left to paint
  EXPECT_EQ(gPaints, 1);
}

TEST_F(Win32Paint, InvalidationFromAnyThreadSchedulesOnePaint) {
  std::thread t([&] {
    RECT band{0, 28, 880, 112};
    InvalidateRect(hwnd_, &band, TRUE);
    RECT other{0, 392, 880, 448};
    InvalidateRect(hwnd_, &other, TRUE);
  });
  t.join();
  RECT update;
  ASSERT_TRUE(win32test::paintPending(hwnd_, &update));
  EXPECT_EQ(update.top, 28);
  // The pending area is the bounding box of both bands: 28..112 and 392..448 give 28..448, gap
  // included.
  EXPECT_EQ(update.bottom, 448);
  auto r = win32test::pump();
  EXPECT_EQ(r.dispatched, 1);
  EXPECT_EQ(gPaints, 1);
  EXPECT_EQ(win32test::lastPaint(hwnd_).rcPaint.top, 28);
  EXPECT_FALSE(win32test::paintPending(hwnd_));
}

TEST_F(Win32Paint, ControlColoursComeFromTheParent) {
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 40, 16, hwnd_,
                              reinterpret_cast<HMENU>(10), nullptr, nullptr);
  auto c = win32test::controlColors(edit);
  EXPECT_TRUE(c.answered);
  EXPECT_EQ(c.bkMode, OPAQUE);
  EXPECT_EQ(c.bkColor, 0xFFCC99u);
  // The procedure returns DC_BRUSH without setting its colour, so the initial white shows through.
  EXPECT_EQ(c.brushColor, RGB(255, 255, 255));   // DC brush colour of a fresh DC
}

TEST(Win32Gdi, ObjectsAndDcState) {
  HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  // The brush must leave the DC before it is deleted below.
  EXPECT_EQ(SelectObject(dc, old), b);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  // 7 is no background mode, so the call reports failure with 0 instead of the previous mode.
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  EXPECT_EQ(SetTextColor(dc, RGB(1, 1, 1)), RGB(0, 0, 0));
  EXPECT_EQ(SetBkColor(dc, RGB(2, 2, 2)), RGB(255, 255, 255));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));   // stock objects stay
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

}  // namespace
