// Test hooks of our Win32 layer. Meant for tests, which run the headless
// backend (TWK_HEADLESS=1): windows and controls live in memory and every
// paint is recorded as a list of drawing operations.
//
// The hooks act as a user would: a click or typed text goes through the
// control's current window procedure (a subclass included) and reaches the
// parent as WM_COMMAND, exactly as the real backends deliver input. They are
// called on the GUI thread (the thread that created the windows), which in a
// test is the test's own thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32test {

// One recorded drawing operation, in client coordinates of the painted window.
struct DrawOp {
  enum class Kind {
    fillRect,   // FillRect: `rect` filled with `color`
    polyline,   // Polyline / MoveToEx+LineTo: `points` joined with the pen `color`, `penWidth`
    text,       // TextOutW: `text` at (`x`, `y`) in `color`; `bkMode`/`bkColor` as set on the DC
    rectangle,  // Rectangle: outline in pen `color`, filled with `fillColor` unless `hollow`
    ellipse,    // Ellipse: as rectangle
  };
  Kind kind = Kind::fillRect;
  RECT rect{};
  COLORREF color = 0;
  COLORREF fillColor = 0;
  bool hollow = false;
  int penWidth = 1;
  int penStyle = PS_SOLID;
  std::vector<POINT> points;
  int x = 0;
  int y = 0;
  std::u16string text;
  int bkMode = OPAQUE;
  COLORREF bkColor = 0;
};

struct Paint {
  RECT rcPaint{};             // the update rectangle BeginPaint handed out
  std::vector<DrawOp> ops;    // in drawing order
};

// Clears every window, window class, posted message and the quit flag, so
// that each test starts from a fresh GUI state. Call on the test's thread;
// that thread becomes the GUI thread with the next window created.
void reset();

// Forces a full paint of `hwnd` now (InvalidateRect(hwnd, nullptr, TRUE) and
// a WM_PAINT through its window procedure) and returns what it drew.
Paint paint(HWND hwnd);
// The drawing of the last paint of `hwnd` (empty before the first).
Paint lastPaint(HWND hwnd);
// Whether a WM_PAINT is pending for `hwnd` (some InvalidateRect since the
// last paint), and the update rectangle collected so far.
bool paintPending(HWND hwnd, RECT* updateRect = nullptr);

// Result of running the message loop until it is idle.
struct PumpResult {
  int dispatched = 0;   // messages dispatched, paints included
  bool quit = false;    // WM_QUIT was reached (the pump stops there)
  int exitCode = 0;     // its wParam
};
// Runs GetMessage-style processing without blocking: posted messages in
// order, then WM_QUIT, then pending paints, until nothing is left or WM_QUIT
// is reached. `maxMessages` bounds a window procedure that keeps posting.
PumpResult pump(int maxMessages = 100000);
// Messages posted and not yet taken from the queue.
int postedCount();

// A mouse click on a button or checkbox, as a user makes it: ignored (false)
// when the control or its parent is disabled or hidden; otherwise
// WM_LBUTTONDOWN and WM_LBUTTONUP go through the control's window
// procedure, and the default button procedure sends
// WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), hwnd) to the parent. A plain
// BS_CHECKBOX keeps its mark; only CheckDlgButton changes it.
bool click(HWND control);
// Types text into an edit box: each UTF-16 unit goes as WM_CHAR through the
// box's current window procedure; the default edit procedure inserts it at
// the end. False (and nothing sent) when the box or its parent is disabled.
bool typeText(HWND edit, const std::u16string& text);
// Enter in an edit box: WM_CHAR 13 through its current window procedure.
bool pressEnter(HWND edit);
// Sends a character message as typing would (WM_CHAR `ch`); same rules.
bool typeChar(HWND edit, WCHAR ch);
// The close box: sends WM_CLOSE to the window's procedure. The window stays
// unless the procedure destroys it. Returns the procedure's result.
LRESULT closeBox(HWND hwnd);

// A control as the user would see it.
struct ControlState {
  HWND hwnd = nullptr;
  int id = 0;
  std::u16string className;   // "button", "edit", ... as given to CreateWindowExW
  DWORD style = 0;
  std::u16string text;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  int x = 0, y = 0, width = 0, height = 0;   // in the parent's client coordinates
  bool subclassed = false;    // its window procedure is not the class's own
};
// Every child of `parent`, in creation order.
std::vector<ControlState> controls(HWND parent);
// One control (or any window); a default ControlState for an invalid handle.
ControlState control(HWND hwnd);
// The child with that id, or null.
HWND findControl(HWND parent, int id);

// What the parent answers to WM_CTLCOLOREDIT (edit boxes) or
// WM_CTLCOLORSTATIC (checkboxes, disabled edit boxes) for a control.
struct ControlColors {
  bool answered = false;      // the parent returned a brush
  COLORREF brushColor = 0;    // colour of that brush (DC_BRUSH: the DC brush colour)
  int bkMode = OPAQUE;
  COLORREF bkColor = 0;
  COLORREF textColor = 0;
};
ControlColors controlColors(HWND control);

// Whether `hwnd` is set topmost (SetWindowPos with HWND_TOPMOST).
bool isTopmost(HWND hwnd);

// Known folders: overrides of %APPDATA% and %LOCALAPPDATA% that take
// precedence over the XDG variables; an empty text removes the override.
void setKnownFolderOverride(int csidl, const std::string& utf8Path);

// Where CreateMutexW keeps its lock files (default: /tmp/tarnwick-<uid>).
// The folder must be a private folder of this user, as the default is. An
// empty text restores the default.
void setMutexFolder(const std::string& utf8Path);

}  // namespace win32test
