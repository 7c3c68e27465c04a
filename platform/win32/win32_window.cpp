// Windows, window classes, the message queue and the default window
// procedures of our Win32 layer. The backend (FLTK or headless) only mirrors
// this model on screen; every state a caller can ask for lives here.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <unordered_set>

#include "win32_internal.h"

namespace win32impl {
namespace {

// A class made by RegisterClassExW. The name keeps the caller's spelling, while lookup goes by the
// lower-case map key.
struct ClassInfo {
  std::u16string name;
  WNDCLASSEXW wc{};
};

// One queue entry: either a posted message, which lf_nextMessage hands to its caller, or an
// internal task, which it runs itself and never returns.
struct Item {
  bool isTask = false;
  MSG msg{};
  std::function<void()> task;
};

// The mutex guards these fields and also the plain fields of each live Wnd, such as text, geometry
// and paint state. It is not recursive, so window procedures are called with it released: they
// come back into functions that lock it.
struct State {
  std::mutex mutex;
  std::condition_variable queueChanged;
  std::unordered_set<Wnd*> live;
  std::vector<Wnd*> topLevels;      // creation order
  std::vector<Wnd*> graveyard;      // destroyed windows: stale handles stay harmless
  std::map<std::u16string, ClassInfo> classes;   // key: class name in lower case
  std::deque<Item> queue;
  std::vector<Wnd*> paintOrder;     // headless: windows waiting for WM_PAINT
  bool quitPosted = false;
  int quitCode = 0;
  // True while a wake-up is already on its way. lf_nextMessage clears it before it waits, so a
  // burst of posts wakes the backend once.
  bool wakeArmed = false;
  // False until the first window is created; until then every thread counts as the GUI thread.
  bool guiThreadSet = false;
  std::thread::id guiThread;
  Wnd* focus = nullptr;
};

State& lf_state() {
  static State* s = new State;   // never destroyed: other statics may post at exit
  return *s;
}

// Folds ASCII letters only, so class names that differ in the case of other letters stay distinct.
std::u16string lf_lower(const std::u16string& s) {
  std::u16string r = s;
  for (auto& c : r) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return r;
}

LRESULT lf_buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT lf_editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT lf_staticProc(HWND, UINT, WPARAM, LPARAM);

struct Builtin {
  const char16_t* name;
  WNDPROC proc;
  ControlKind kind;
};
// The names must be in lower case, because they are compared with keys that went through lf_lower.
const Builtin kBuiltins[] = {
    {u"button", lf_buttonProc, ControlKind::pushButton},
    {u"edit", lf_editProc, ControlKind::edit},
    {u"static", lf_staticProc, ControlKind::staticText},
};

// The caller must hold the state mutex.
void lf_removeFromPaintOrder(State& s, Wnd* w) {
  s.paintOrder.erase(std::remove(s.paintOrder.begin(), s.paintOrder.end(), w), s.paintOrder.end());
}

// Runs `fn` on the GUI thread: now when called there, else through the queue.
void lf_onGui(HWND h, std::function<void(Wnd*)> fn) {
  if (lf_isGuiThread()) {
    if (Wnd* w = lf_wnd(h)) fn(w);
    return;
  }
  // The task keeps the handle and looks it up again when it runs, so a window destroyed in the
  // meantime is skipped.
  lf_postTask([h, fn = std::move(fn)] {
    if (Wnd* w = lf_wnd(h)) fn(w);
  });
}

void lf_pushItem(Item item) {
  State& s = lf_state();
  bool needWake;
  {
    std::lock_guard lock(s.mutex);
    s.queue.push_back(std::move(item));
    // Testing and setting the flag under one lock lets just one of several concurrent posters see
    // it clear and do the wake.
    needWake = !s.wakeArmed;
    s.wakeArmed = true;
  }
  s.queueChanged.notify_all();
  if (needWake) {
    // Posting must not itself choose a backend. If none exists yet, the item simply waits in the
    // queue.
    if (Backend* b = lf_backendIfChosen()) b->wake();
  }
}

// Looks at direct children only, and the caller must hold the mutex. With duplicate ids the child
// created first wins.
Wnd* lf_findChild(Wnd* parent, int id) {
  if (!parent) return nullptr;
  for (Wnd* c : parent->children) {
    if (c->id == id) return c;
  }
  return nullptr;
}

// Sends WM_DESTROY to the parent before its children and WM_NCDESTROY after them, so a parent
// still has its children during WM_DESTROY. The lock is taken only between the calls, never across
// them.
void lf_destroyTree(State& s, Wnd* w, bool sendMessages) {
  HWND h = lf_hwnd(w);
  if (sendMessages) lf_callProc(w, WM_DESTROY, 0, 0);
  std::vector<Wnd*> kids;
  {
    std::lock_guard lock(s.mutex);
    // A copy is needed, since each recursive call erases its window from this very list.
    kids = w->children;
  }
  for (Wnd* c : kids) lf_destroyTree(s, c, sendMessages);
  if (sendMessages) lf_callProc(w, WM_NCDESTROY, 0, 0);
  lf_backend().destroyWidget(w);
  std::lock_guard lock(s.mutex);
  // A handler may have destroyed the same window already. Without this test it would enter the
  // graveyard twice.
  if (!s.live.count(w)) return;
  s.live.erase(w);
  lf_removeFromPaintOrder(s, w);
  if (w->parent) {
    auto& sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  } else {
    s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), w), s.topLevels.end());
  }
  if (s.focus == w) s.focus = nullptr;
  // With no procedure left, lf_callProc returns 0 for anyone who still holds the pointer.
  w->proc.store(nullptr);
  // The object is kept and not freed. Pointers fetched earlier stay readable, and the address
  // cannot be reused, so an old handle never comes to mean a new window.
  s.graveyard.push_back(w);
  (void)h;
}

// Invalidation in the model, and the backend's repaint.
void lf_invalidate(Wnd* w, const RECT* r, bool erase) {
  State& s = lf_state();
  HWND h = lf_hwnd(w);
  {
    std::lock_guard lock(s.mutex);
    // The client area is the window height less the part set aside for the caption.
    RECT full{0, 0, w->width, w->height - w->clientHeightAllowance};
    RECT add = r ? *r : full;
    // Pending areas merge into one bounding box: (0,0,10,10) and (50,50,60,60) become (0,0,60,60).
    // With nothing pending the old rectangle is stale and is replaced.
    if (w->needsPaint) {
      w->updateRect.left = std::min(w->updateRect.left, add.left);
      w->updateRect.top = std::min(w->updateRect.top, add.top);
      w->updateRect.right = std::max(w->updateRect.right, add.right);
      w->updateRect.bottom = std::max(w->updateRect.bottom, add.bottom);
    } else {
      w->updateRect = add;
    }
    w->needsPaint = true;
    w->eraseNeeded = w->eraseNeeded || erase;
    // DispatchMessageW compares this number to notice an invalidation that arrives during
    // painting.
    ++w->paintGeneration;
    // Only the headless backend gets WM_PAINT from this list, and each window is in it at most
    // once, in the order of first invalidation.
    if (lf_backend().isHeadless() &&
        std::find(s.paintOrder.begin(), s.paintOrder.end(), w) == s.paintOrder.end()) {
      s.paintOrder.push_back(w);
    }
  }
  if (lf_backend().isHeadless()) {
    s.queueChanged.notify_all();
    bool needWake;
    {
      std::lock_guard lock(s.mutex);
      needWake = !s.wakeArmed;
      s.wakeArmed = true;
    }
    if (needWake) lf_backend().wake();
  } else {
    // With a real screen the widget's redraw drives the painting, and it has to be asked for on
    // the GUI thread.
    lf_onGui(h, [](Wnd* x) { lf_backend().redraw(x); });
  }
}

// Takes the next message. `remove` as PM_REMOVE; `wait` blocks until one
// arrives. Internal tasks run as they come up.
bool lf_nextMessage(MSG* out, bool remove, bool wait) {
  // Posted items come first, then a pending quit, then paints. A window invalidated before a
  // message was posted is therefore still painted after that message is handled.
  State& s = lf_state();
  Backend& b = lf_backend();
  for (;;) {
    if (!b.isHeadless() && lf_isGuiThread()) b.processEvents(false, 0);
    std::function<void()> task;
    {
      std::unique_lock lock(s.mutex);
      if (!s.queue.empty()) {
        Item& it = s.queue.front();
        if (it.isTask) {
          // The task is moved out and run after the lock is released, because tasks call lf_wnd,
          // which locks again.
          task = std::move(it.task);
          s.queue.pop_front();
        } else {
          *out = it.msg;
          // Without removal the same message stays in front and is returned by the next call too.
          if (remove) s.queue.pop_front();
          return true;
        }
      } else if (s.quitPosted) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(s.quitCode);
        // A mere peek leaves the quit pending for the next call.
        if (remove) s.quitPosted = false;
        return true;
      } else if (!s.paintOrder.empty()) {
        *out = MSG{};
        out->hwnd = lf_hwnd(s.paintOrder.front());
        out->message = WM_PAINT;
        // The window stays in the paint list whatever the value of remove. Only BeginPaint's
        // lf_takeUpdateRect, DispatchMessageW or destruction takes it out, so until then the same
        // WM_PAINT comes back.
        return true;
      } else if (!wait) {
        return false;
      } else {
        // Cleared under the lock and before waiting, so that the next poster sees it and wakes
        // this thread.
        s.wakeArmed = false;
        if (b.isHeadless()) {
          // The condition is tested under the lock before sleeping, so an item queued just before
          // the wait is not missed.
          s.queueChanged.wait(lock, [&] { return !s.queue.empty() || s.quitPosted || !s.paintOrder.empty(); });
          continue;
        }
      }
    }
    if (task) {
      task();
      continue;
    }
    // Only a backend with a screen gets here, since the headless one waits on the condition
    // variable above. The loop then looks at the queue again.
    b.processEvents(true, 0.5);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal services
// ---------------------------------------------------------------------------
std::mutex& gMutex() { return lf_state().mutex; }

// A handle is the address of its Wnd. It is searched in the live set without being dereferenced,
// so a stale or invented value gives null. The caller must hold the mutex.
Wnd* lf_wndLocked(HWND h) {
  Wnd* w = reinterpret_cast<Wnd*>(h);
  return (w && lf_state().live.count(w)) ? w : nullptr;
}

// The lock is gone on return, so the window may be destroyed on the GUI thread at any moment. The
// pointer stays readable thanks to the graveyard, but code that runs later has to look the handle
// up again.
Wnd* lf_wnd(HWND h) {
  std::lock_guard lock(lf_state().mutex);
  return lf_wndLocked(h);
}

bool lf_isGuiThread() {
  State& s = lf_state();
  std::lock_guard lock(s.mutex);
  return !s.guiThreadSet || s.guiThread == std::this_thread::get_id();
}

// Tasks share the queue with posted messages and so keep their order relative to them.
void lf_postTask(std::function<void()> task) {
  Item it;
  it.isTask = true;
  it.task = std::move(task);
  lf_pushItem(std::move(it));
}

LRESULT lf_callProc(Wnd* w, UINT msg, WPARAM wp, LPARAM lp) {
  // The procedure is read once, because another thread may exchange it and destruction sets it to
  // null between the test and the call.
  WNDPROC p = w->proc.load();
  if (!p) return 0;
  return p(lf_hwnd(w), msg, wp, lp);
}

// Needs a live window that is enabled together with all its ancestors. Visibility is checked on
// the window itself and only if it has a parent, so a hidden top-level window still takes input.
bool lf_acceptsInput(Wnd* w) {
  std::lock_guard lock(lf_state().mutex);
  if (!lf_wndLocked(lf_hwnd(w))) return false;
  if (!w->visible.load() && w->parent) return false;
  for (Wnd* x = w; x; x = x->parent) {
    if (!x->enabled.load()) return false;
  }
  return true;
}

void lf_userClick(Wnd* w) {
  if (!lf_acceptsInput(w)) return;
  lf_callProc(w, WM_LBUTTONDOWN, 0, 0);
  // The handler of the button press may have destroyed the window, so the handle is looked up
  // again before the release is sent.
  if (lf_wnd(lf_hwnd(w))) lf_callProc(w, WM_LBUTTONUP, 0, 0);
}

// Models typing at the end of the text. Each character that changes the text raises the
// generation, updates the widget and tells the parent with EN_CHANGE; a refused one returns early
// and does none of this.
void lf_editInsertChar(Wnd* w, WCHAR ch) {
  {
    std::lock_guard lock(lf_state().mutex);
    if (w->style & ES_READONLY) return;
    std::u16string& t = w->text;
    if (ch == 8) {
      if (t.empty()) return;
      // Backspace removes a whole surrogate pair: "a" followed by D83D DE00 shrinks from three
      // units to one, leaving no half character.
      bool pair = t.size() >= 2 && (t.back() >= 0xDC00 && t.back() <= 0xDFFF) &&
                  (t[t.size() - 2] >= 0xD800 && t[t.size() - 2] <= 0xDBFF);
      t.resize(t.size() - (pair ? 2 : 1));
    } else if (ch < 0x20 || ch == 0x7F) {
      return;   // Enter, Tab, Escape and control keys insert nothing in a single-line box
    } else {
      // The limit counts UTF-16 units. The text can already be longer, since SetWindowTextW does
      // not apply the limit, hence the comparison with >=.
      if (t.size() >= w->textLimit) return;
      if ((w->style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) return;
      if ((w->style & ES_UPPERCASE) && ch >= u'a' && ch <= u'z') ch = static_cast<WCHAR>(ch - 32);
      if ((w->style & ES_LOWERCASE) && ch >= u'A' && ch <= u'Z') ch = static_cast<WCHAR>(ch + 32);
      t.push_back(ch);
    }
    // This makes an earlier SetWindowTextW update that is still queued skip itself.
    ++w->textGeneration;
  }
  lf_backend().syncText(w);
  // Sent after the lock is released, since the parent may read the text back through functions
  // that take it.
  if (w->parent) lf_callProc(w->parent, WM_COMMAND, MAKEWPARAM(w->id, EN_CHANGE), reinterpret_cast<LPARAM>(w));
}

void lf_editTextFromWidget(Wnd* w, const std::u16string& text) {
  {
    std::lock_guard lock(lf_state().mutex);
    // A report of text the model already holds stops here, without a new generation or an
    // EN_CHANGE.
    if (w->text == text) return;
    w->text = text;
    ++w->textGeneration;
  }
  // The text came from the widget, so only the parent is told and nothing is synced back.
  if (w->parent) lf_callProc(w->parent, WM_COMMAND, MAKEWPARAM(w->id, EN_CHANGE), reinterpret_cast<LPARAM>(w));
}

void lf_notifyQueue() { lf_state().queueChanged.notify_all(); }

// One slot per thread, so a forward set on one thread is not seen by a key message handled on
// another.
thread_local EditForward* tlsEditForward = nullptr;

EditForward*& lf_editForwardSlot() { return tlsEditForward; }

namespace {

// Hands a key message to the callback set for this window, at most once per forward. False means
// the caller has to deal with the key itself.
bool lf_takeForward(Wnd* w) {
  EditForward* f = tlsEditForward;
  if (!f || f->wnd != w || f->done) return false;
  // Marked before the callback runs, so a message nested inside it cannot start the same forward
  // again.
  f->done = true;
  f->result = f->forward();
  return true;
}

// A click takes effect on the button release: the check state changes first and the parent hears
// BN_CLICKED after, so its handler already reads the new state.
LRESULT lf_buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = lf_wnd(h);
  if (!w) return 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
      return 0;
    case WM_LBUTTONUP: {
      // Checked again here, because the press handler may have disabled the window and the message
      // can also be sent directly.
      if (!lf_acceptsInput(w)) return 0;
      // Only the automatic style toggles itself; a BS_CHECKBOX leaves the change to its parent.
      if ((w->style & 0x0F) == BS_AUTOCHECKBOX) {
        w->checked.store(!w->checked.load());
        lf_backend().syncChecked(w);
      }
      if (w->parent) lf_callProc(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case BM_GETCHECK:
      return w->checked.load() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Setting the state by message changes model and widget but sends no BN_CLICKED.
      w->checked.store(wp == BST_CHECKED);
      lf_onGui(h, [](Wnd* x) { lf_backend().syncChecked(x); });
      return 0;
    case BM_CLICK:
      lf_userClick(w);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// Serves typing and the text limit; the text messages go on to DefWindowProcW. A subclass that
// keeps WM_CHAR to itself stops both the forward and the model's own insertion.
LRESULT lf_editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = lf_wnd(h);
  if (!w) return 0;
  switch (msg) {
    case WM_CHAR:
      if (!lf_takeForward(w)) lf_editInsertChar(w, static_cast<WCHAR>(wp));
      return 0;
    case WM_KEYDOWN:
      lf_takeForward(w);
      return 0;
    case EM_LIMITTEXT: {
      std::lock_guard lock(lf_state().mutex);
      // Zero means practically no limit. Text that is already longer is not cut.
      w->textLimit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE;
      return 0;
    }
    case EM_SETSEL:
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT lf_staticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, msg, wp, lp); }

}  // namespace

// ---------------------------------------------------------------------------
// Backend choice
// ---------------------------------------------------------------------------
SIZE Backend::textExtent(const std::u16string& s, const GdiObj* font) {
  // An estimate without font data: each UTF-16 unit is 7/16 of the height wide, rounded. Height 16
  // gives 7 pixels, and height 13 gives (91 + 8) / 16 = 6, so ten units are 60 wide.
  int h = 16;
  // The font height may be negative, as in a LOGFONT; only its size matters here.
  if (font && font->fontHeight != 0) h = std::abs(font->fontHeight);
  SIZE r;
  r.cx = static_cast<LONG>(s.size() * static_cast<size_t>((h * 7 + 8) / 16));
  r.cy = h;
  return r;
}

namespace {
// Atomic, so that lf_backendIfChosen can look at it without a lock and without forcing the choice.
std::atomic<Backend*> gBackend{nullptr};
std::once_flag gBackendOnce;
}  // namespace

Backend* lf_backendIfChosen() { return gBackend.load(); }

Backend& lf_backend() {
  // The choice is made at the first call and holds for the whole process; later changes of the
  // environment have no effect.
  std::call_once(gBackendOnce, [] {
    const char* forced = std::getenv("TWK_HEADLESS");
    // Any non-empty value except "0" forces headless mode.
    bool headless = forced && *forced && std::strcmp(forced, "0") != 0;
    const char* display = std::getenv("DISPLAY");
    Backend* b = nullptr;
    if (!headless && display && *display) b = lf_makeFltkBackend();
    // Also reached when the FLTK factory returns null, so a backend always exists after this.
    if (!b) b = lf_makeHeadlessBackend();
    gBackend.store(b);
  });
  return *gBackend.load();
}

namespace {
// Has no events of its own. Its wake only signals the condition variable on which lf_nextMessage
// sleeps.
class HeadlessBackend final : public Backend {
 public:
  const char* name() const override { return "headless"; }
  bool isHeadless() const override { return true; }
  void processEvents(bool, double) override {}
  void wake() override { lf_notifyQueue(); }
};
}  // namespace

Backend* lf_makeHeadlessBackend() { return new HeadlessBackend; }

}  // namespace win32impl

using namespace win32impl;

const char* win32ext_backendName() { return lf_backend().name(); }

// ---------------------------------------------------------------------------
// Classes and windows
// ---------------------------------------------------------------------------
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A class name given as a number is refused, since the registry is keyed by string.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = lf_state();
  std::u16string name = wc->lpszClassName;
  std::u16string key = lf_lower(name);
  std::lock_guard lock(s.mutex);
  // The built-in names are reserved in any ASCII case: "BUTTON" folds to "button" and is refused.
  for (const auto& b : kBuiltins) {
    if (key == b.name) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassInfo ci;
  ci.name = name;
  ci.wc = *wc;
  // The caller's strings may be gone after this call, so no pointer to them is kept.
  ci.wc.lpszClassName = nullptr;   // the stored name lives in ci.name
  ci.wc.lpszMenuName = nullptr;
  s.classes[key] = ci;
  // The count already includes the new class, so the first one gets 0xC001 and success is never 0.
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

// Builds the window under the lock, makes it findable, creates its widget and only then sends
// WM_CREATE. Until it enters the live set, every failure path can simply delete it.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parentHwnd, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  std::u16string name = className;
  std::u16string key = lf_lower(name);
  Backend& backend = lf_backend();
  State& s = lf_state();

  auto* w = new Wnd;
  w->className = name;
  w->style = style;
  w->exStyle = exStyle;
  w->instance = instance;
  w->text = lf_str(windowName);
  {
    std::lock_guard lock(s.mutex);
    bool found = false;
    for (const auto& b : kBuiltins) {
      if (key == b.name) {
        w->classProc = b.proc;
        w->kind = b.kind;
        if (b.kind == ControlKind::pushButton) {
          // The low four bits of a button's style hold its type, and both check box types share
          // one control kind.
          DWORD t = style & 0x0F;
          if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX) w->kind = ControlKind::checkBox;
        }
        found = true;
      }
    }
    if (!found) {
      auto it = s.classes.find(key);
      if (it != s.classes.end()) {
        w->classProc = it->second.wc.lpfnWndProc;
        w->classBackground = it->second.wc.hbrBackground;
        found = true;
      }
    }
    if (!found) {
      delete w;
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Wnd* parent = nullptr;
    if (parentHwnd) {
      // An invalid parent handle is an error even for a window without WS_CHILD, although only a
      // child stores its parent.
      parent = lf_wndLocked(parentHwnd);
      if (!parent) {
        delete w;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (style & WS_CHILD) {
      delete w;
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    w->parent = (style & WS_CHILD) ? parent : nullptr;
    // For a child, the menu argument carries the control id.
    if (style & WS_CHILD) w->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    // The default position replaces y as well, whatever the caller passed for it.
    if (x == CW_USEDEFAULT) x = y = 100;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    w->x = x;
    w->y = y;
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) {
      // A caption takes 40 units off the client area but never more than the window has: height
      // 300 leaves 260, and height 30 leaves 0.
      w->clientHeightAllowance = std::min(40, w->height);
    }
    w->enabled.store(!(style & WS_DISABLED));
    // A top-level window starts hidden even with WS_VISIBLE. ShowWindow at the end shows it, after
    // WM_CREATE, and can then see the change and invalidate it.
    w->visible.store((style & WS_CHILD) && (style & WS_VISIBLE));
    w->topmost.store(exStyle & WS_EX_TOPMOST);
    w->proc.store(w->classProc);
    // The thread that creates the first window becomes the GUI thread.
    if (!s.guiThreadSet) {
      s.guiThreadSet = true;
      s.guiThread = std::this_thread::get_id();
    }
    s.live.insert(w);
    if (w->parent) {
      w->parent->children.push_back(w);
    } else {
      s.topLevels.push_back(w);
    }
  }
  // Called outside the lock and before WM_CREATE, so the procedure finds an existing widget.
  backend.createWidget(w);

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parentHwnd;
  // The sizes have the defaults filled in but are not raised to zero as those in the model are.
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  HWND h = lf_hwnd(w);
  if (lf_callProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // The error code is set after the destruction, whose handlers might otherwise overwrite it.
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window while returning success.
  if (!lf_wnd(h)) return nullptr;
  if (!(style & WS_CHILD) && (style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
  return h;
}

BOOL DestroyWindow(HWND h) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Destruction calls window procedures and the backend directly, so other threads are turned
  // away.
  if (!lf_isGuiThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  lf_destroyTree(lf_state(), w, true);
  return TRUE;
}

BOOL IsWindow(HWND h) { return lf_wnd(h) ? TRUE : FALSE; }

BOOL ShowWindow(HWND h, int cmd) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Every command except SW_HIDE simply shows the window.
  bool show = cmd != SW_HIDE;
  // The exchange yields the previous visibility, which is also the return value; repeating a call
  // therefore syncs nothing.
  bool was = w->visible.exchange(show);
  // A top-level window that becomes visible needs a full paint including its background.
  if (show && !was && !w->parent) lf_invalidate(w, nullptr, true);
  if (show != was) lf_onGui(h, [](Wnd* x) { lf_backend().syncVisible(x); });
  return was ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND h) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!lf_isGuiThread()) return TRUE;
  if (lf_backend().isHeadless()) {
    bool pending;
    {
      std::lock_guard lock(gMutex());
      pending = w->needsPaint;
    }
    if (pending) {
      // The paint is dispatched at once, ahead of anything in the queue, and only if one is
      // pending.
      MSG m{};
      m.hwnd = h;
      m.message = WM_PAINT;
      DispatchMessageW(&m);
    }
  } else {
    lf_backend().updateNow(w);
  }
  return TRUE;
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool geometry = false;
  {
    std::lock_guard lock(gMutex());
    if (!(flags & SWP_NOMOVE)) {
      w->x = x;
      w->y = y;
      geometry = true;
    }
    if (!(flags & SWP_NOSIZE)) {
      w->width = std::max(0, cx);
      w->height = std::max(0, cy);
      // Keeps the client height from going negative when the window becomes smaller than its
      // caption.
      w->clientHeightAllowance = std::min(w->clientHeightAllowance, w->height);
      geometry = true;
    }
  }
  if (!(flags & SWP_NOZORDER)) {
    // Only the two topmost values change the model; any other window given here leaves the order
    // as it was.
    if (after == HWND_TOPMOST) {
      w->topmost.store(true);
    } else if (after == HWND_NOTOPMOST) {
      w->topmost.store(false);
    }
    lf_onGui(h, [](Wnd* v) { lf_backend().syncTopmost(v); });
  }
  if (geometry) lf_onGui(h, [](Wnd* v) { lf_backend().syncGeometry(v); });
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOW);
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  // The null insert-after handle is ignored because of SWP_NOZORDER.
  BOOL r = SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER);
  if (r && repaint) InvalidateRect(h, nullptr, TRUE);
  return r;
}

BOOL GetWindowRect(HWND h, LPRECT r) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w || !r) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  int ox = 0, oy = 0;
  // A child's position is relative to its parent's client area, so each ancestor adds its origin
  // and its caption height. A child at (10,20) in a window at (100,100) with a 40 high caption
  // starts at (110,160).
  for (Wnd* p = w->parent; p; p = p->parent) {
    ox += p->x;
    oy += p->y + p->clientHeightAllowance;
  }
  r->left = ox + w->x;
  r->top = oy + w->y;
  r->right = r->left + w->width;
  r->bottom = r->top + w->height;
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Matches the allowance set in CreateWindowExW: a client area of (0,0,300,200) gets top -40, and
  // a window of that height, 240, has 200 for its client area again.
  if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) r->top -= 40;
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT r) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w || !r) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *r = RECT{0, 0, w->width, w->height - w->clientHeightAllowance};
  return TRUE;
}

HWND GetParent(HWND h) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  return w && w->parent ? lf_hwnd(w->parent) : nullptr;
}

LONG_PTR GetWindowLongPtrW(HWND h, int index) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc.load());
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style | (w->visible.load() ? WS_VISIBLE : 0) |
                                   (w->enabled.load() ? 0 : WS_DISABLED));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent);
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND h, int index, LONG_PTR value) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The old value may itself be 0, so the error is cleared first to let a caller tell that from a
  // failure.
  SetLastError(0);
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The previous procedure is returned so that a subclass can pass messages on to it through
      // CallWindowProcW.
      return reinterpret_cast<LONG_PTR>(w->proc.exchange(reinterpret_cast<WNDPROC>(value)));
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = static_cast<int>(value);
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Calls the given procedure and not the window's current one; otherwise a subclass passing a
// message on would call itself without end.
LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc) return 0;
  return proc(h, msg, wp, lp);
}

LRESULT DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = lf_wnd(h);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_SETTEXT:
      return SetWindowTextW(h, reinterpret_cast<LPCWSTR>(lp));
    case WM_GETTEXT:
      return GetWindowTextW(h, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(h);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The begin and end pair takes the update region, so a window that draws nothing does not
      // stay pending.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Zero tells the sender that the background was not erased.
      if (!w->classBackground) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wp), &rc, w->classBackground);
      return 1;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wp);
      // Edit controls get white window colours, the other two kinds the button face; the returned
      // brush belongs to the same choice.
      int sys = msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE;
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, sys == COLOR_WINDOW ? RGB(255, 255, 255) : RGB(240, 240, 240));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(sys));
    }
    default:
      return 0;
  }
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard lock(gMutex());
  Wnd* p = lf_wndLocked(parent);
  if (!p) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Wnd* c = lf_findChild(p, id);
  if (!c) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return c ? lf_hwnd(c) : nullptr;
}

int GetDlgCtrlID(HWND h) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  return w ? w->id : 0;
}

BOOL SetWindowTextW(HWND h, LPCWSTR text) {
  uint64_t gen;
  {
    std::lock_guard lock(gMutex());
    Wnd* w = lf_wndLocked(h);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->text = lf_str(text);
    // Raised under the same lock that stores the text, so the number captured below names exactly
    // this text.
    gen = ++w->textGeneration;
  }
  // A later change (typed or set) carries its own update; an older one must
  // not overwrite it when it finally reaches the GUI thread.
  lf_onGui(h, [gen](Wnd* w) {
    {
      std::lock_guard lock(gMutex());
      // If two calls give generations 5 and 6 before the GUI thread runs, the first task sees 6
      // and returns, and the second one syncs.
      if (w->textGeneration != gen) return;
    }
    lf_backend().syncText(w);
  });
  return TRUE;
}

int GetWindowTextW(HWND h, LPWSTR buf, int max) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!buf || max <= 0) return 0;
  // One unit is kept for the terminator: "hello" with max 4 gives "hel" and returns 3.
  size_t n = std::min(w->text.size(), static_cast<size_t>(max - 1));
  std::copy_n(w->text.data(), n, buf);
  buf[n] = 0;
  return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND h) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(w->text.size());
}

BOOL EnableWindow(HWND h, BOOL enable) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool was = w->enabled.exchange(enable != FALSE);
  if (was != (enable != FALSE)) {
    if (!enable) {
      std::lock_guard lock(gMutex());
      // A disabled window must not keep the focus.
      if (lf_state().focus == w) lf_state().focus = nullptr;
    }
    lf_onGui(h, [](Wnd* x) { lf_backend().syncEnabled(x); });
  }
  // As on Windows, the result tells whether the window was disabled before, not whether the call
  // worked.
  return was ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND h) {
  Wnd* w = lf_wnd(h);
  return w && w->enabled.load() ? TRUE : FALSE;
}

BOOL CheckDlgButton(HWND parent, int id, UINT check) {
  HWND c = GetDlgItem(parent, id);
  Wnd* w = lf_wnd(c);
  if (!w) return FALSE;
  // Changes the state without notifying the parent, like BM_SETCHECK.
  w->checked.store(check == BST_CHECKED);
  lf_onGui(c, [](Wnd* x) { lf_backend().syncChecked(x); });
  return TRUE;
}

UINT IsDlgButtonChecked(HWND parent, int id) {
  Wnd* w = lf_wnd(GetDlgItem(parent, id));
  if (!w) return 0;
  return w->checked.load() ? BST_CHECKED : BST_UNCHECKED;
}

HWND SetFocus(HWND h) {
  State& s = lf_state();
  Wnd* prev;
  Wnd* w = nullptr;
  {
    std::lock_guard lock(s.mutex);
    prev = s.focus;
    if (h) {
      w = lf_wndLocked(h);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // An invalid handle leaves the focus where it was, while a null handle clears it.
        return nullptr;
      }
    }
    s.focus = w;
  }
  if (w && lf_isGuiThread()) lf_backend().setFocus(w);
  return prev ? lf_hwnd(prev) : nullptr;
}

HWND GetFocus() {
  std::lock_guard lock(gMutex());
  Wnd* f = lf_state().focus;
  return f ? lf_hwnd(f) : nullptr;
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
BOOL GetMessageW(LPMSG msg, HWND, UINT, UINT) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // With wait set this returns only once there is a message, so its result needs no check.
  lf_nextMessage(msg, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND, UINT, UINT, UINT removeFlag) {
  if (!msg) return FALSE;
  return lf_nextMessage(msg, (removeFlag & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  Wnd* w = lf_wnd(msg->hwnd);
  if (!w) return 0;
  if (msg->message != WM_PAINT) return lf_callProc(w, msg->message, msg->wParam, msg->lParam);
  uint64_t gen;
  {
    std::lock_guard lock(gMutex());
    // Remembered before the paint, to tell an area the procedure left pending from one invalidated
    // while it ran.
    gen = w->paintGeneration;
  }
  LRESULT r = lf_callProc(w, WM_PAINT, msg->wParam, msg->lParam);
  // A procedure that does not validate would be asked again and again.
  std::lock_guard lock(gMutex());
  // An unchanged generation means the procedure ignored the paint, so the request is dropped. If
  // it went from 7 to 8 meanwhile, the new request stays and brings another WM_PAINT.
  if (lf_wndLocked(msg->hwnd) && w->needsPaint && w->paintGeneration == gen) {
    w->needsPaint = false;
    w->eraseNeeded = false;
    lf_removeFromPaintOrder(lf_state(), w);
  }
  return r;
}

int TranslateAcceleratorW(HWND, HACCEL, LPMSG) { return 0; }

BOOL PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // A null handle is allowed and posts a message to no window, which DispatchMessageW then
  // ignores.
  if (h && !lf_wnd(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Item it;
  it.msg.hwnd = h;
  it.msg.message = msg;
  it.msg.wParam = wp;
  it.msg.lParam = lp;
  it.msg.time = GetTickCount();
  lf_pushItem(std::move(it));
  return TRUE;
}

LRESULT SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the GUI thread this is a direct call that overtakes everything in the queue.
  if (lf_isGuiThread()) return lf_callProc(w, msg, wp, lp);
  // From another thread: the state messages act on the model at once, so
  // that the caller never waits for the GUI thread; anything else waits for
  // the GUI thread as on Windows.
  switch (msg) {
    case WM_SETTEXT:
      return SetWindowTextW(h, reinterpret_cast<LPCWSTR>(lp));
    case WM_GETTEXT:
      return GetWindowTextW(h, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(h);
    case BM_GETCHECK:
      return w->checked.load() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      w->checked.store(wp == BST_CHECKED);
      lf_onGui(h, [](Wnd* x) { lf_backend().syncChecked(x); });
      return 0;
    default:
      break;
  }
  // The promise is shared because std::function needs a copyable task and a promise can only be
  // moved.
  auto done = std::make_shared<std::promise<LRESULT>>();
  auto result = done->get_future();
  lf_postTask([h, msg, wp, lp, done] {
    Wnd* x = lf_wnd(h);
    // A window destroyed in the meantime still gets an answer, 0; otherwise the sender would wait
    // forever.
    done->set_value(x ? lf_callProc(x, msg, wp, lp) : 0);
  });
  // Blocks until the GUI thread reaches the task, so the caller must not hold the state mutex or
  // anything else that thread needs.
  return result.get();
}

void PostQuitMessage(int code) {
  State& s = lf_state();
  bool needWake;
  {
    std::lock_guard lock(s.mutex);
    // Quit is a flag and not a queue item, so messages posted before it, and even after it, are
    // still delivered first. A second call only replaces the code.
    s.quitPosted = true;
    s.quitCode = code;
    needWake = !s.wakeArmed;
    s.wakeArmed = true;
  }
  s.queueChanged.notify_all();
  if (needWake) {
    if (Backend* b = lf_backendIfChosen()) b->wake();
  }
}

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  Wnd* w = lf_wnd(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  lf_invalidate(w, r, erase != FALSE);
  return TRUE;
}

namespace win32impl {
// BeginPaint's side of the paint state: takes and clears the update region.
RECT lf_takeUpdateRect(Wnd* w, bool* erase) {
  std::lock_guard lock(gMutex());
  // A paint nobody asked for gets an empty rectangle.
  RECT r = w->needsPaint ? w->updateRect : RECT{0, 0, 0, 0};
  *erase = w->eraseNeeded;
  // Cleared before the drawing starts, so that an invalidation made while drawing counts as a new
  // request.
  w->needsPaint = false;
  w->eraseNeeded = false;
  lf_removeFromPaintOrder(lf_state(), w);
  return r;
}
}  // namespace win32impl

// ---------------------------------------------------------------------------
// Test hooks
// ---------------------------------------------------------------------------
namespace win32test {

void reset() {
  State& s = lf_state();
  std::vector<Wnd*> tops;
  {
    std::lock_guard lock(s.mutex);
    // Copied, since each destruction erases its window from the original list.
    tops = s.topLevels;
  }
  // Windows go without WM_DESTROY or WM_NCDESTROY, so no procedure under test runs here.
  for (Wnd* w : tops) lf_destroyTree(s, w, false);
  std::lock_guard lock(s.mutex);
  s.classes.clear();
  s.queue.clear();
  s.paintOrder.clear();
  s.quitPosted = false;
  s.quitCode = 0;
  s.wakeArmed = false;
  // The next thread to create a window becomes the GUI thread, so each test may run on its own.
  s.guiThreadSet = false;
  s.focus = nullptr;
}

Paint paint(HWND h) {
  if (!lf_wnd(h)) return {};
  // Invalidates everything first, so the result covers the whole client area with its background,
  // whatever was pending.
  InvalidateRect(h, nullptr, TRUE);
  MSG m{};
  m.hwnd = h;
  m.message = WM_PAINT;
  DispatchMessageW(&m);
  return lastPaint(h);
}

Paint lastPaint(HWND h) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  return w ? w->lastPaint : Paint{};
}

bool paintPending(HWND h, RECT* r) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  if (!w || !w->needsPaint) return false;
  if (r) *r = w->updateRect;
  return true;
}

PumpResult pump(int maxMessages) {
  PumpResult r;
  MSG m;
  // Ends at the limit, at WM_QUIT or when nothing is left, and never blocks. Internal tasks run
  // inside lf_nextMessage and do not count toward the limit.
  while (r.dispatched < maxMessages && lf_nextMessage(&m, true, false)) {
    if (m.message == WM_QUIT) {
      r.quit = true;
      r.exitCode = static_cast<int>(m.wParam);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    ++r.dispatched;
  }
  return r;
}

int postedCount() {
  std::lock_guard lock(gMutex());
  int n = 0;
  // Internal tasks are left out, and a pending quit or paint is not in this queue at all.
  for (const auto& it : lf_state().queue) n += it.isTask ? 0 : 1;
  return n;
}

bool click(HWND control) {
  Wnd* w = lf_wnd(control);
  // False means the control could not take the click; true says nothing about what its handler
  // did.
  if (!w || !lf_acceptsInput(w)) return false;
  lf_userClick(w);
  return true;
}

bool typeChar(HWND edit, WCHAR ch) {
  Wnd* w = lf_wnd(edit);
  if (!w || !lf_acceptsInput(w)) return false;
  // Goes through the current procedure, so a subclass sees the key just as it would see a typed
  // one.
  lf_callProc(w, WM_CHAR, ch, 1);
  return true;
}

bool typeText(HWND edit, const std::u16string& text) {
  Wnd* w = lf_wnd(edit);
  if (!w || !lf_acceptsInput(w)) return false;
  for (char16_t c : text) {
    // Acceptance is checked for each character, so if a handler disables the edit midway, the
    // earlier characters remain typed.
    if (!typeChar(edit, c)) return false;
  }
  return true;
}

// The edit itself inserts nothing for this character; it matters to a subclass that watches for
// it.
bool pressEnter(HWND edit) { return typeChar(edit, 13); }

// Only asks: a procedure may handle WM_CLOSE and keep the window open.
LRESULT closeBox(HWND h) { return SendMessageW(h, WM_CLOSE, 0, 0); }

namespace {
// Copies the fields under the caller's lock, so the result stays valid after the control is gone.
ControlState lf_stateOf(Wnd* w) {
  ControlState c;
  c.hwnd = lf_hwnd(w);
  c.id = w->id;
  c.className = w->className;
  c.style = w->style;
  c.text = w->text;
  c.checked = w->checked.load();
  c.enabled = w->enabled.load();
  c.visible = w->visible.load();
  c.x = w->x;
  c.y = w->y;
  c.width = w->width;
  c.height = w->height;
  // True as long as the current procedure differs from the one the class supplied.
  c.subclassed = w->proc.load() != w->classProc;
  return c;
}
}  // namespace

std::vector<ControlState> controls(HWND parent) {
  std::lock_guard lock(gMutex());
  std::vector<ControlState> r;
  Wnd* p = lf_wndLocked(parent);
  if (!p) return r;
  // Direct children only, in the order of their creation.
  for (Wnd* c : p->children) r.push_back(lf_stateOf(c));
  return r;
}

ControlState control(HWND h) {
  std::lock_guard lock(gMutex());
  Wnd* w = lf_wndLocked(h);
  return w ? lf_stateOf(w) : ControlState{};
}

HWND findControl(HWND parent, int id) {
  std::lock_guard lock(gMutex());
  Wnd* p = lf_wndLocked(parent);
  // A stale parent gives null here, which lf_findChild accepts.
  Wnd* c = lf_findChild(p, id);
  return c ? lf_hwnd(c) : nullptr;
}

bool isTopmost(HWND h) {
  Wnd* w = lf_wnd(h);
  return w && w->topmost.load();
}

}  // namespace win32test
