// Private parts of our Win32 layer shared by its source files.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32_testing.h"

namespace win32impl {

enum class ControlKind { none, pushButton, checkBox, edit, staticText };

// A window: top-level or child control. Fields marked (gMutex) are read by
// other threads and guarded by gMutex(); the rest belong to the GUI thread.
struct Wnd {
  std::u16string className;   // as registered (original case)
  ControlKind kind = ControlKind::none;
  std::atomic<WNDPROC> proc{nullptr};
  WNDPROC classProc = nullptr;
  HBRUSH classBackground = nullptr;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  LONG_PTR userData = 0;
  Wnd* parent = nullptr;
  std::vector<Wnd*> children;

  // (gMutex)
  std::u16string text;
  uint64_t textGeneration = 0;
  int x = 0, y = 0, width = 0, height = 0;   // window rect; parent's client coords for children
  int clientHeightAllowance = 0;            // caption/frame taken off the height for the client area
  std::atomic<bool> checked{false};
  std::atomic<bool> enabled{true};
  std::atomic<bool> visible{false};
  std::atomic<bool> topmost{false};
  size_t textLimit = 32767;

  // Paint state (gMutex)
  bool needsPaint = false;
  bool eraseNeeded = false;
  RECT updateRect{};
  uint64_t paintGeneration = 0;
  win32test::Paint lastPaint;

  void* widget = nullptr;   // backend object (FLTK widget), GUI thread only
};

// The one lock of the window registry and of the fields marked above. Never
// held while a window procedure or the backend runs.
std::mutex& gMutex();

// Live window lookup (null for an unknown handle); takes gMutex.
Wnd* lf_wnd(HWND h);
Wnd* lf_wndLocked(HWND h);   // caller holds gMutex
inline HWND lf_hwnd(Wnd* w) { return reinterpret_cast<HWND>(w); }

bool lf_isGuiThread();

// Posts an internal task that runs on the GUI thread, in order with the
// posted messages. Never blocks.
void lf_postTask(std::function<void()> task);

// Calls a window's current procedure (on the calling thread).
LRESULT lf_callProc(Wnd* w, UINT msg, WPARAM wp, LPARAM lp);

// Input as a user makes it (used by the test hooks and the FLTK backend).
bool lf_acceptsInput(Wnd* w);
void lf_userClick(Wnd* w);

// Edit-box input forwarded from the FLTK backend: while a key event of the
// widget travels through the box's window procedures, the default edit
// procedure hands it back to the widget (once) instead of inserting a char.
struct EditForward {
  Wnd* wnd = nullptr;
  std::function<int()> forward;
  bool done = false;
  int result = 0;
};
EditForward*& lf_editForwardSlot();

// The window whose FLTK draw() is running on this thread: BeginPaint hands
// out a DC that draws to the screen only inside it.
Wnd*& lf_liveDrawSlot();

// BeginPaint's side of the paint state: takes and clears the update region.
RECT lf_takeUpdateRect(Wnd* w, bool* erase);

// Default edit procedure's insertion of one character (headless form).
void lf_editInsertChar(Wnd* w, WCHAR ch);
// The edit box's text changed in its widget (user typing in FLTK).
void lf_editTextFromWidget(Wnd* w, const std::u16string& text);

// ---------------------------------------------------------------------------
// GDI
// ---------------------------------------------------------------------------
enum class GdiKind { brush, pen, font };

struct GdiObj {
  GdiKind kind = GdiKind::brush;
  bool stock = false;
  bool hollow = false;    // NULL_BRUSH / NULL_PEN
  bool dcColor = false;   // DC_BRUSH / DC_PEN: colour comes from the DC
  COLORREF color = 0;
  int penStyle = PS_SOLID;
  int penWidth = 1;
  int fontHeight = 0;     // as CreateFontW: < 0 character height, > 0 cell height, 0 default
  int fontWeight = FW_NORMAL;
  bool fontItalic = false;
  bool fontFixed = false;
};

struct Dc {
  Wnd* wnd = nullptr;
  bool live = false;        // draws to the backend (inside an FLTK draw)
  bool recording = false;   // records into `paint`
  GdiObj* brush = nullptr;
  GdiObj* pen = nullptr;
  GdiObj* font = nullptr;
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  POINT current{0, 0};
  win32test::Paint paint;
};

Dc* lf_newDc(Wnd* w, bool live, bool recording);
void lf_deleteDc(Dc* dc);
inline HDC lf_hdc(Dc* dc) { return reinterpret_cast<HDC>(dc); }
GdiObj* lf_gdi(HGDIOBJ h);
COLORREF lf_brushColor(Dc* dc, GdiObj* brush);

// Text helpers (never throw; invalid units become U+FFFD).
std::string lf_utf8(const std::u16string& s);
std::u16string lf_utf16(const std::string& s);
std::u16string lf_str(LPCWSTR s);   // null gives empty

// ---------------------------------------------------------------------------
// Backend
// ---------------------------------------------------------------------------
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual bool isHeadless() const = 0;
  // GUI thread only:
  virtual void createWidget(Wnd*) {}
  virtual void destroyWidget(Wnd*) {}
  virtual void syncText(Wnd*) {}
  virtual void syncChecked(Wnd*) {}
  virtual void syncEnabled(Wnd*) {}
  virtual void syncVisible(Wnd*) {}
  virtual void syncGeometry(Wnd*) {}
  virtual void syncTopmost(Wnd*) {}
  virtual void redraw(Wnd*) {}
  virtual void setFocus(Wnd*) {}
  virtual void updateNow(Wnd*) {}
  // Processes window-system events; waits up to `maxSeconds` for one when
  // `block` is set. Any thread may call wake() to end the wait.
  virtual void processEvents(bool block, double maxSeconds) = 0;
  virtual void wake() = 0;
  // Drawing on a live DC (client coordinates).
  virtual void fillRect(const RECT&, COLORREF) {}
  virtual void polyline(const std::vector<POINT>&, COLORREF, int /*width*/, int /*style*/) {}
  virtual void frameRect(const RECT&, COLORREF, int /*width*/) {}
  virtual void ellipse(const RECT&, COLORREF /*pen*/, bool /*filled*/, COLORREF /*fill*/, bool /*outline*/) {}
  virtual void text(int, int, const std::u16string&, const GdiObj* /*font*/, COLORREF, bool /*opaque*/,
                    COLORREF /*bk*/) {}
  // Text extent; the headless backend estimates it.
  virtual SIZE textExtent(const std::u16string& s, const GdiObj* font);
};

Backend& lf_backend();
// The backend once chosen, else null (never chooses: safe on any thread).
Backend* lf_backendIfChosen();

// Backend makers (defined with each backend); the FLTK one returns null when
// no display can be opened.
Backend* lf_makeHeadlessBackend();
Backend* lf_makeFltkBackend();

// The wake of the message queue for the headless backend.
void lf_notifyQueue();

}  // namespace win32impl
