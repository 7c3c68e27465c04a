// GDI of our Win32 layer: brushes, pens, fonts and device contexts. Every
// paint is recorded as a list of drawing operations; inside an FLTK draw the
// same calls also draw on the screen.
#include <windows.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "win32_internal.h"

namespace win32impl {
namespace {

// Keeps sets of the live drawing objects and device contexts it hands out, and looks a handle up
// before following it, so an unknown one makes the call fail. A paint runs from BeginPaint, which
// creates a recording context, through the drawing calls, which append operations to it, to
// EndPaint, which moves the list into the window and frees the context. While the window's FLTK
// draw runs, the same calls also reach the backend. Stock objects live outside the sets and are
// never freed. The registry's mutex guards the sets, not the fields of the objects in them.
struct GdiRegistry {
  std::mutex mutex;
  std::unordered_set<GdiObj*> objects;
  std::unordered_set<Dc*> dcs;
};

GdiRegistry& lf_registry() {
  static GdiRegistry* r = new GdiRegistry;   // brushes of static objects outlive main
  return *r;
}

// Stock objects by GetStockObject index, plus the two system colour brushes.
struct Stock {
  // Indexed by the Win32 stock numbers 0 to 19. Slots 9 and 15 keep their default values, and
  // GetStockObject returns null for them.
  GdiObj objects[20];
  GdiObj windowBrush;
  GdiObj btnFaceBrush;
  Stock() {
    auto brush = [](GdiObj& o, COLORREF c) {
      o.kind = GdiKind::brush;
      o.stock = true;
      o.color = c;
    };
    auto pen = [](GdiObj& o, COLORREF c) {
      o.kind = GdiKind::pen;
      o.stock = true;
      o.color = c;
    };
    brush(objects[WHITE_BRUSH], RGB(255, 255, 255));
    brush(objects[LTGRAY_BRUSH], RGB(192, 192, 192));
    brush(objects[GRAY_BRUSH], RGB(128, 128, 128));
    brush(objects[DKGRAY_BRUSH], RGB(64, 64, 64));
    brush(objects[BLACK_BRUSH], RGB(0, 0, 0));
    brush(objects[NULL_BRUSH], 0);
    objects[NULL_BRUSH].hollow = true;
    pen(objects[WHITE_PEN], RGB(255, 255, 255));
    pen(objects[BLACK_PEN], RGB(0, 0, 0));
    pen(objects[NULL_PEN], 0);
    objects[NULL_PEN].hollow = true;
    // Index 15 is the palette, and 18 and 19 are the DC brush and pen set up below. The height
    // stays 0, the default size, so these fonts differ only in the fixed-pitch flag.
    for (int i : {10, 11, 12, 13, 14, 16, 17}) {   // the stock fonts
      objects[i].kind = GdiKind::font;
      objects[i].stock = true;
    }
    objects[OEM_FIXED_FONT_INDEX].fontFixed = true;
    objects[ANSI_FIXED_FONT_INDEX].fontFixed = true;
    objects[16].fontFixed = true;   // SYSTEM_FIXED_FONT
    brush(objects[DC_BRUSH], RGB(255, 255, 255));
    // Makes lf_brushColor read the colour from the context, so the white given above is not what
    // this brush paints with.
    objects[DC_BRUSH].dcColor = true;
    pen(objects[DC_PEN], 0);
    objects[DC_PEN].dcColor = true;
    brush(windowBrush, RGB(255, 255, 255));
    brush(btnFaceBrush, RGB(240, 240, 240));
  }
  static constexpr int OEM_FIXED_FONT_INDEX = 10;
  static constexpr int ANSI_FIXED_FONT_INDEX = 11;
  // Compares addresses without reading through the pointer, so it can be asked about a stale
  // handle too. lf_gdi and DeleteObject ask it first, because stock objects are not in the
  // registry.
  bool owns(const GdiObj* o) const {
    return (o >= objects && o < objects + 20) || o == &windowBrush || o == &btnFaceBrush;
  }
};

Stock& lf_stock() {
  static Stock* s = new Stock;
  return *s;
}

// Null, stale and foreign handles give null. The lock covers only the lookup, so a context must
// not be released on one thread while another still uses it.
Dc* lf_dc(HDC h) {
  Dc* dc = reinterpret_cast<Dc*>(h);
  GdiRegistry& r = lf_registry();
  std::lock_guard lock(r.mutex);
  return dc && r.dcs.count(dc) ? dc : nullptr;
}

COLORREF lf_penColor(Dc* dc) {
  if (!dc->pen) return RGB(0, 0, 0);
  return dc->pen->dcColor ? dc->dcPenColor : dc->pen->color;
}

// System colour brushes may be given as (HBRUSH)(COLOR_xxx + 1).
GdiObj* lf_brushArg(HBRUSH h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  // Values this small cannot be object addresses, so they are read as a colour index plus one.
  // COLOR_WINDOW is 5, so 6 gives the window brush; the other values in the range give the
  // button-face brush.
  if (v >= 1 && v <= 31) {
    return v - 1 == COLOR_WINDOW ? &lf_stock().windowBrush : &lf_stock().btnFaceBrush;
  }
  GdiObj* o = lf_gdi(h);
  return o && o->kind == GdiKind::brush ? o : nullptr;
}

void lf_record(Dc* dc, win32test::DrawOp op) {
  if (dc->recording) dc->paint.ops.push_back(std::move(op));
}

// Shared by Rectangle and Ellipse: turns the selected pen and brush into one operation, draws it
// if the context is live, then records it.
void lf_shape(Dc* dc, win32test::DrawOp::Kind kind, int l, int t, int r, int b) {
  win32test::DrawOp op;
  op.kind = kind;
  op.rect = RECT{l, t, r, b};
  op.color = lf_penColor(dc);
  // A missing brush counts as hollow. The fill colour is then 0, which also means black, so
  // readers must look at hollow first.
  op.hollow = !dc->brush || dc->brush->hollow;
  op.fillColor = op.hollow ? 0 : lf_brushColor(dc, dc->brush);
  op.penWidth = dc->pen ? dc->pen->penWidth : 1;
  op.penStyle = dc->pen ? dc->pen->penStyle : PS_SOLID;
  bool outline = dc->pen && !dc->pen->hollow;
  if (dc->live) {
    Backend& b = lf_backend();
    if (kind == win32test::DrawOp::Kind::rectangle) {
      // The fill goes first, or it would paint over the inner part of the frame.
      if (!op.hollow) b.fillRect(op.rect, op.fillColor);
      if (outline) b.frameRect(op.rect, op.color, op.penWidth);
    } else {
      b.ellipse(op.rect, op.color, !op.hollow, op.fillColor, outline);
    }
  }
  // Moved from only here, because the backend calls above still read op.
  lf_record(dc, std::move(op));
}

}  // namespace

// One slot per thread, so a draw running on one thread cannot make BeginPaint on another thread
// live.
thread_local Wnd* tlsLiveDraw = nullptr;
Wnd*& lf_liveDrawSlot() { return tlsLiveDraw; }

GdiObj* lf_gdi(HGDIOBJ h) {
  auto* o = static_cast<GdiObj*>(h);
  if (!o) return nullptr;
  if (lf_stock().owns(o)) return o;
  GdiRegistry& r = lf_registry();
  std::lock_guard lock(r.mutex);
  return r.objects.count(o) ? o : nullptr;
}

// The context is read only for a DC brush; a null brush gives white.
COLORREF lf_brushColor(Dc* dc, GdiObj* brush) {
  if (!brush) return RGB(255, 255, 255);
  return brush->dcColor ? dc->dcBrushColor : brush->color;
}

// Starts with the Win32 defaults. The caller must end the context with lf_deleteDc, or it stays in
// the registry.
Dc* lf_newDc(Wnd* w, bool live, bool recording) {
  auto* dc = new Dc;
  dc->wnd = w;
  dc->live = live;
  dc->recording = recording;
  Stock& s = lf_stock();
  dc->brush = &s.objects[WHITE_BRUSH];
  dc->pen = &s.objects[BLACK_PEN];
  dc->font = &s.objects[SYSTEM_FONT];
  GdiRegistry& r = lf_registry();
  std::lock_guard lock(r.mutex);
  r.dcs.insert(dc);
  return dc;
}

void lf_deleteDc(Dc* dc) {
  GdiRegistry& r = lf_registry();
  {
    std::lock_guard lock(r.mutex);
    // Whoever erases the entry frees the context; a second call for the same pointer finds nothing
    // and leaves it alone.
    if (!r.dcs.erase(dc)) return;
  }
  delete dc;
}

}  // namespace win32impl

using namespace win32impl;

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------
HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Wnd* w = lf_wnd(h);
  if (!w || !ps) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  bool erase = false;
  // Also clears the pending update, so it has to run even when the rectangle is replaced below.
  RECT update = lf_takeUpdateRect(w, &erase);
  // Live only while this window's own draw runs on this thread; otherwise the operations are just
  // recorded.
  bool live = lf_liveDrawSlot() == w;
  if (live) GetClientRect(h, &update);   // FLTK redraws the whole window
  Dc* dc = lf_newDc(w, live, true);
  dc->paint.rcPaint = update;
  *ps = PAINTSTRUCT{};
  ps->hdc = lf_hdc(dc);
  ps->rcPaint = update;
  ps->fErase = FALSE;
  return ps->hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  Dc* dc = lf_dc(ps->hdc);
  if (!dc) return FALSE;
  {
    std::lock_guard lock(gMutex());
    // The window is looked up again, since it may have been destroyed during the paint; the
    // recording then goes with the context. gMutex is already held, so lf_wnd, which takes it,
    // would lock up here.
    if (Wnd* w = lf_wndLocked(h)) w->lastPaint = std::move(dc->paint);
  }
  lf_deleteDc(dc);
  return TRUE;
}

// A null window is accepted and gives a context without one, enough to measure text. Contexts from
// here neither draw nor record.
HDC GetDC(HWND h) {
  Wnd* w = h ? lf_wnd(h) : nullptr;
  if (h && !w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return lf_hdc(lf_newDc(w, false, false));
}

int ReleaseDC(HWND, HDC hdc) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return 0;
  lf_deleteDc(dc);
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* o = new GdiObj;
  o->kind = GdiKind::brush;
  o->color = color & 0x00FFFFFF;
  GdiRegistry& r = lf_registry();
  std::lock_guard lock(r.mutex);
  r.objects.insert(o);
  return o;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto* o = new GdiObj;
  o->kind = GdiKind::pen;
  o->penStyle = style;
  o->penWidth = std::max(1, width);
  o->color = color & 0x00FFFFFF;
  // Polyline skips such a pen, and lf_shape draws no outline with it.
  o->hollow = style == PS_NULL;
  GdiRegistry& r = lf_registry();
  std::lock_guard lock(r.mutex);
  r.objects.insert(o);
  return o;
}

HFONT CreateFontW(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD pitchAndFamily, LPCWSTR face) {
  auto* o = new GdiObj;
  o->kind = GdiKind::font;
  o->fontHeight = height;
  o->fontWeight = weight;
  o->fontItalic = italic != 0;
  std::u16string f = lf_str(face);
  // Pitch and family share one value, so each is masked out before the comparison: 0x31 & 0x3 is
  // 1, FIXED_PITCH. The face names catch callers that leave these bits unset.
  o->fontFixed = (pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN ||
                 f == u"Courier New" || f == u"Consolas" || f == u"Courier";
  GdiRegistry& r = lf_registry();
  std::lock_guard lock(r.mutex);
  r.objects.insert(o);
  return o;
}

HGDIOBJ GetStockObject(int i) {
  if (i < 0 || i >= 20) return nullptr;
  GdiObj& o = lf_stock().objects[i];
  if (i == 9 || i == 15) return nullptr;   // no such object, DEFAULT_PALETTE
  return &o;
}

HBRUSH GetSysColorBrush(int index) {
  return index == COLOR_WINDOW ? &lf_stock().windowBrush : &lf_stock().btnFaceBrush;
}

// The object's kind picks the slot, and the previous object of that kind is returned so the caller
// can select it back. The context keeps only a pointer; DeleteObject swaps it out if the object
// goes.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  Dc* dc = lf_dc(hdc);
  GdiObj* o = lf_gdi(h);
  if (!dc || !o) return nullptr;
  GdiObj* old = nullptr;
  switch (o->kind) {
    case GdiKind::brush:
      old = dc->brush;
      dc->brush = o;
      break;
    case GdiKind::pen:
      old = dc->pen;
      dc->pen = o;
      break;
    case GdiKind::font:
      old = dc->font;
      dc->font = o;
      break;
  }
  return old;
}

BOOL DeleteObject(HGDIOBJ h) {
  auto* o = static_cast<GdiObj*>(h);
  if (!o) return FALSE;
  // Success without effect, so a caller may delete a brush without knowing whether it is a stock
  // one.
  if (lf_stock().owns(o)) return TRUE;
  GdiRegistry& r = lf_registry();
  {
    std::lock_guard lock(r.mutex);
    if (!r.objects.erase(o)) return FALSE;
    // A DC that still has it selected falls back to the stock object.
    for (Dc* dc : r.dcs) {
      if (dc->brush == o) dc->brush = &lf_stock().objects[WHITE_BRUSH];
      if (dc->pen == o) dc->pen = &lf_stock().objects[BLACK_PEN];
      if (dc->font == o) dc->font = &lf_stock().objects[SYSTEM_FONT];
    }
  }
  delete o;
  return TRUE;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF c) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return CLR_INVALID;
  // Stored colours have a zero top byte, so the previous colour can never be mistaken for
  // CLR_INVALID, which has all bits set.
  return std::exchange(dc->dcBrushColor, c & 0x00FFFFFF);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF c) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->dcPenColor, c & 0x00FFFFFF);
}

int SetBkMode(HDC hdc, int mode) {
  Dc* dc = lf_dc(hdc);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Neither mode is 0, which leaves 0 free to report failure.
  return std::exchange(dc->bkMode, mode);
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->bkColor, c & 0x00FFFFFF);
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->textColor, c & 0x00FFFFFF);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  Dc* dc = lf_dc(hdc);
  GdiObj* brush = lf_brushArg(hbr);
  if (!dc || !rc || !brush) return 0;
  // Counts as success but leaves no operation in the recording.
  if (brush->hollow) return 1;
  win32test::DrawOp op;
  op.kind = win32test::DrawOp::Kind::fillRect;
  op.rect = *rc;
  op.color = lf_brushColor(dc, brush);
  if (dc->live) lf_backend().fillRect(op.rect, op.color);
  lf_record(dc, std::move(op));
  return 1;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return FALSE;
  lf_shape(dc, win32test::DrawOp::Kind::rectangle, l, t, r, b);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return FALSE;
  lf_shape(dc, win32test::DrawOp::Kind::ellipse, l, t, r, b);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  Dc* dc = lf_dc(hdc);
  if (!dc || !pts || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dc->pen && dc->pen->hollow) return TRUE;
  win32test::DrawOp op;
  op.kind = win32test::DrawOp::Kind::polyline;
  op.points.assign(pts, pts + count);
  op.color = lf_penColor(dc);
  op.penWidth = dc->pen ? dc->pen->penWidth : 1;
  op.penStyle = dc->pen ? dc->pen->penStyle : PS_SOLID;
  if (dc->live) lf_backend().polyline(op.points, op.color, op.penWidth, op.penStyle);
  lf_record(dc, std::move(op));
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->current;
  dc->current = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = lf_dc(hdc);
  if (!dc) return FALSE;
  POINT pts[2] = {dc->current, POINT{x, y}};
  // The position moves even when a hollow pen draws nothing. After MoveToEx to (1,1), LineTo(5,1)
  // and LineTo(5,4) give the segments (1,1)-(5,1) and (5,1)-(5,4), as two operations.
  dc->current = pts[1];
  return Polyline(hdc, pts, 2);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR s, int count) {
  Dc* dc = lf_dc(hdc);
  if (!dc || (!s && count > 0) || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  win32test::DrawOp op;
  op.kind = win32test::DrawOp::Kind::text;
  op.x = x;
  op.y = y;
  // The count sets the length, not a terminator, so the text may contain nulls.
  op.text.assign(s ? s : u"", static_cast<size_t>(count));
  op.color = dc->textColor;
  op.bkMode = dc->bkMode;
  op.bkColor = dc->bkColor;
  if (dc->live) lf_backend().text(x, y, op.text, dc->font, op.color, op.bkMode == OPAQUE, op.bkColor);
  lf_record(dc, std::move(op));
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int count, LPSIZE size) {
  Dc* dc = lf_dc(hdc);
  if (!dc || !size || count < 0 || (!s && count > 0)) return FALSE;
  *size = lf_backend().textExtent(std::u16string(s ? s : u"", static_cast<size_t>(count)), dc->font);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Test hook: what a parent answers to a control's colour request.
// ---------------------------------------------------------------------------
namespace win32test {
// Acts like a control about to paint: sends the parent a context that draws nothing, then reads
// back the colours the parent set on it.
ControlColors controlColors(HWND control) {
  ControlColors c;
  Wnd* w = lf_wnd(control);
  if (!w || !w->parent) return c;
  // A disabled or read-only edit box asks with WM_CTLCOLORSTATIC, as on Windows.
  bool edit = w->kind == ControlKind::edit && w->enabled.load() && !(w->style & ES_READONLY);
  Dc* dc = lf_newDc(w, false, false);
  LRESULT r = lf_callProc(w->parent, edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                          reinterpret_cast<WPARAM>(lf_hdc(dc)), reinterpret_cast<LPARAM>(control));
  // The reply is a bare number from a window procedure, so it counts as an answer only if it is a
  // known brush.
  GdiObj* brush = lf_gdi(reinterpret_cast<HGDIOBJ>(r));
  if (brush && brush->kind == GdiKind::brush) {
    c.answered = true;
    // Must come before lf_deleteDc, as a DC brush takes its colour from this context.
    c.brushColor = lf_brushColor(dc, brush);
  }
  c.bkMode = dc->bkMode;
  c.bkColor = dc->bkColor;
  c.textColor = dc->textColor;
  lf_deleteDc(dc);
  return c;
}
}  // namespace win32test
