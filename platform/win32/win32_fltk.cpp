// FLTK backend of our Win32 layer: a real window on an X display. Controls
// are FLTK widgets placed as the program asked; WM_PAINT runs inside the
// window's draw() with a DC that draws through FLTK. Other threads never
// touch FLTK: they change the model and wake the GUI thread with Fl::awake.
#include <windows.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <dlfcn.h>

#include <cstdlib>

#include "win32_internal.h"

namespace win32impl {
namespace {

// Keeps FLTK widgets in step with the program's Wnd records and turns FLTK events back into window
// messages. Start-up goes through lf_makeFltkBackend, which needs Xlib and a display before it
// hands out a backend. createWidget then builds the widget for a Wnd and stores it in w->widget;
// the sync calls copy later changes of the model to it and do nothing while it is null. In the
// other direction, clicks, keys and the close box reach the window procedure through FLTK
// callbacks that hold the Wnd pointer and first test that its handle is still live. Text, position
// and size are read under gMutex, the check and state flags as atomics.
constexpr int kDefaultFontSize = 12;

// The few Xlib calls made here directly. libfltk pulls libX11 into the
// process; looking them up there keeps the link line FLTK's alone.
struct Xlib {
  Display* (*openDisplay)(const char*) = nullptr;
  Atom (*internAtom)(Display*, const char*, int) = nullptr;
  int (*sendEvent)(Display*, ::Window, int, long, XEvent*) = nullptr;
  int (*flush)(Display*) = nullptr;
  // Looks in the libraries already loaded into the process, and fails if even one function is
  // missing. lf_setAbove calls these pointers without a test, so this must have succeeded first.
  bool load() {
    openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(RTLD_DEFAULT, "XOpenDisplay"));
    internAtom = reinterpret_cast<decltype(internAtom)>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    sendEvent = reinterpret_cast<decltype(sendEvent)>(dlsym(RTLD_DEFAULT, "XSendEvent"));
    flush = reinterpret_cast<decltype(flush)>(dlsym(RTLD_DEFAULT, "XFlush"));
    return openDisplay && internAtom && sendEvent && flush;
  }
};
Xlib gX;

Fl_Color lf_flColor(COLORREF c) { return fl_rgb_color(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Null gives 12-point Helvetica. A negative height is the character size itself (-16 gives 16); a
// positive one is a cell height, of which four fifths is used, but at least 6 (20 gives 16, 5
// gives 6). Zero keeps the default size.
void lf_setFont(const GdiObj* f) {
  Fl_Font face = FL_HELVETICA;
  int size = kDefaultFontSize;
  if (f) {
    bool bold = f->fontWeight >= 600;
    if (f->fontFixed) {
      face = bold ? FL_COURIER_BOLD : FL_COURIER;
    } else {
      face = bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
    }
    // Works by addition because FLTK orders each family as plain, bold, italic, bold italic.
    if (f->fontItalic) face = static_cast<Fl_Font>(face + FL_ITALIC);
    if (f->fontHeight < 0) size = -f->fontHeight;
    if (f->fontHeight > 0) size = std::max(6, f->fontHeight * 4 / 5);
  }
  fl_font(face, size);
}

// FLTK treats '@' in labels as a symbol marker.
std::string lf_label(const std::u16string& s) {
  // Doubling the marker makes FLTK print it once: "a@b" becomes "a@@b". Testing single bytes is
  // enough, since no byte of a multi-byte UTF-8 character equals '@'.
  std::string r;
  for (char c : lf_utf8(s)) {
    r.push_back(c);
    if (c == '@') r.push_back('@');
  }
  return r;
}

// Returns a copy, so the caller can hand it to FLTK after the lock is released.
std::u16string lf_textOf(Wnd* w) {
  std::lock_guard lock(gMutex());
  return w->text;
}

// Colours a parent hands to a control through WM_CTLCOLOR*; false when it
// gives no brush, and the widget keeps FLTK's colours.
bool lf_ctlColors(Wnd* w, Fl_Color* bg, Fl_Color* fg) {
  // A top-level window has no parent to ask. On false the outputs are left untouched, so a caller
  // must preset them or ignore them.
  if (!w->parent) return false;
  win32test::ControlColors c = win32test::controlColors(lf_hwnd(w));
  if (!c.answered) return false;
  *bg = lf_flColor(c.brushColor);
  *fg = lf_flColor(c.textColor);
  return true;
}

void lf_setAbove(Fl_Window* win, bool above) {
  // Before it is shown the window has no X id to name in the message; syncVisible therefore
  // applies the topmost state again after show().
  if (!win->shown()) return;
  Atom state = gX.internAtom(fl_display, "_NET_WM_STATE", 0);
  Atom aboveAtom = gX.internAtom(fl_display, "_NET_WM_STATE_ABOVE", 0);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = fl_xid(win);
  ev.xclient.message_type = state;
  ev.xclient.format = 32;
  // Layout of a _NET_WM_STATE request: 1 adds and 0 removes the state, the next value names it,
  // and the 1 in the fourth place marks the sender as an ordinary application.
  ev.xclient.data.l[0] = above ? 1 : 0;
  ev.xclient.data.l[1] = static_cast<long>(aboveAtom);
  ev.xclient.data.l[3] = 1;
  // The window manager owns this state, so the request goes to the root window with the masks it
  // listens on, not to our own window.
  gX.sendEvent(fl_display, RootWindow(fl_display, fl_screen), 0, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
  // Xlib buffers requests; without the flush this one could sit unsent until later traffic.
  gX.flush(fl_display);
}

class TopWindow : public Fl_Double_Window {
 public:
  // The base constructor makes this window FLTK's current group; end() undoes that, so widgets
  // created later are not added to it unasked.
  TopWindow(Wnd* w, int x, int y, int cw, int ch) : Fl_Double_Window(x, y, cw, ch), wnd_(w) { end(); }

  void draw() override {
    // When only children are damaged, the background and WM_PAINT are skipped and the earlier
    // painting stays in place under them.
    if (damage() & ~FL_DAMAGE_CHILD) {
      GdiObj* bg = lf_gdi(wnd_->classBackground);
      fl_color(bg ? lf_flColor(bg->color) : FL_BLACK);
      fl_rectf(0, 0, w(), h());
      if (lf_wnd(lf_hwnd(wnd_))) {
        // The slot names the window being painted for just as long as WM_PAINT is dispatched. The
        // old value is put back afterwards, so a paint nested in another leaves the outer one's
        // slot intact.
        Wnd*& slot = lf_liveDrawSlot();
        Wnd* prev = slot;
        slot = wnd_;
        MSG m{};
        m.hwnd = lf_hwnd(wnd_);
        m.message = WM_PAINT;
        DispatchMessageW(&m);
        slot = prev;
      }
    }
    // Comes last so that the controls lie on top of what WM_PAINT drew.
    draw_children();
  }

  // FLTK also calls this when the user or window manager moves the window, and the new position is
  // copied to the model. The size is not, as size_range pins it. gMutex is taken here, which is
  // why syncGeometry releases it before resizing.
  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    if (!shown()) return;
    std::lock_guard lock(gMutex());
    if (lf_wndLocked(lf_hwnd(wnd_))) {
      wnd_->x = x;
      wnd_->y = y;
    }
  }

 private:
  Wnd* wnd_;
};

class CheckBox : public Fl_Check_Button {
 public:
  CheckBox(Wnd* w, int x, int y, int cw, int ch) : Fl_Check_Button(x, y, cw, ch), wnd_(w) {}

  void draw() override {
    Fl_Color bg = FL_WHITE, fg = FL_BLACK;
    lf_ctlColors(wnd_, &bg, &fg);
    fl_color(bg);
    fl_rectf(x(), y(), w(), h());
    // The mark is a square as large as fits, at the left and centred vertically: a 13 by 17
    // control gives a side of 13, placed 2 pixels down.
    int s = std::min(w(), h());
    int bx = x(), by = y() + (h() - s) / 2;
    fl_color(FL_WHITE);
    fl_rectf(bx, by, s, s);
    fl_color(active_r() ? fl_rgb_color(51, 51, 51) : fl_rgb_color(160, 160, 160));
    fl_rect(bx, by, s, s);
    if (value()) {
      fl_color(active_r() ? FL_BLACK : fl_rgb_color(160, 160, 160));
      fl_line_style(FL_SOLID, 2);
      // Two strokes scaled to the side: for 13 they run from (2,6) through (5,10) to (10,2) within
      // the square.
      fl_line(bx + 2, by + s / 2, bx + s / 2 - 1, by + s - 3, bx + s - 3, by + 2);
      // Line style is shared drawing state, so it is reset or later lines would come out thick.
      fl_line_style(0);
    }
  }

 private:
  Wnd* wnd_;
};

class EditBox : public Fl_Input {
 public:
  EditBox(Wnd* w, int x, int y, int cw, int ch) : Fl_Input(x, y, cw, ch), wnd_(w) {}

  // Keys travel as WM_CHAR / WM_KEYDOWN through the box's current window
  // procedure (a subclass first); only the default edit procedure lets the
  // widget act on them, so a subclass that takes Enter keeps it from the box.
  int handle(int e) override {
    // Only key presses take the detour; mouse, focus, paste and the rest go straight to the
    // widget.
    if (e != FL_KEYBOARD || !lf_wnd(lf_hwnd(wnd_))) return Fl_Input::handle(e);
    int key = Fl::event_key();
    int state = Fl::event_state();
    UINT msg = WM_CHAR;
    WPARAM wp = 0;
    if (key == FL_Enter || key == FL_KP_Enter) {
      wp = 13;
    } else if (key == FL_BackSpace) {
      wp = 8;
    } else if (key == FL_Escape) {
      wp = 27;
    } else if (key == FL_Tab) {
      return Fl_Input::handle(e);   // focus navigation stays FLTK's
    } else if ((state & FL_CTRL) && key >= 'a' && key <= 'z') {
      // Control characters number the letters from 1: Ctrl+A gives 1, Ctrl+V gives 22.
      wp = static_cast<WPARAM>(key - 'a' + 1);
    } else if (Fl::event_length() > 0 && !(state & (FL_ALT | FL_META))) {
      std::u16string u = lf_utf16(std::string(Fl::event_text(), static_cast<size_t>(Fl::event_length())));
      if (u.empty()) return Fl_Input::handle(e);
      // The message carries the first UTF-16 unit only. If the key is let through, the widget
      // still acts on the original FLTK event, not on this value.
      wp = u[0];
    } else {
      // Keys that give no text, and Alt or Meta combinations, arrive as WM_KEYDOWN.
      msg = WM_KEYDOWN;
      switch (key) {
        case FL_Left: wp = VK_LEFT; break;
        case FL_Right: wp = VK_RIGHT; break;
        case FL_Delete: wp = VK_DELETE; break;
        case FL_Home: wp = 0x24; break;
        case FL_End: wp = 0x23; break;
        case FL_Up: wp = 0x26; break;
        case FL_Down: wp = 0x28; break;
        case FL_Insert: wp = 0x2D; break;
        default: wp = static_cast<WPARAM>(key & 0xFFFF); break;
      }
    }
    // The record lives on this stack frame and is reachable through the slot only during
    // lf_callProc. Restoring the previous pointer keeps nested key handling right and leaves no
    // dangling one.
    EditForward f;
    f.wnd = wnd_;
    f.forward = [this, e] { return Fl_Input::handle(e); };
    EditForward*& slot = lf_editForwardSlot();
    EditForward* prev = slot;
    slot = &f;
    lf_callProc(wnd_, msg, wp, 1);
    slot = prev;
    // If nothing forwarded the key, 1 reports it as used, so FLTK does not offer it to other
    // widgets.
    return f.done ? f.result : 1;
  }

  void draw() override {
    Fl_Color bg, fg;
    if (lf_ctlColors(wnd_, &bg, &fg)) {
      color(bg);
      textcolor(fg);
    }
    Fl_Input::draw();
  }

 private:
  Wnd* wnd_;
};

void lf_onButton(Fl_Widget* widget, void* data) {
  auto* w = static_cast<Wnd*>(data);
  if (!lf_wnd(lf_hwnd(w))) return;
  // The mark of a plain checkbox follows the program, never the click.
  if (auto* cb = dynamic_cast<CheckBox*>(widget)) cb->value(w->checked.load() ? 1 : 0);
  lf_userClick(w);
  // The click may have run program code that destroyed the window or changed its check state, so
  // the handle is tested again before the mark is copied.
  if (lf_wnd(lf_hwnd(w))) {
    if (auto* cb = dynamic_cast<CheckBox*>(widget)) {
      cb->value(w->checked.load() ? 1 : 0);
      cb->redraw();
    }
  }
}

// Carries the user's edits from the widget to the model; syncText is the opposite direction.
void lf_onEditChanged(Fl_Widget* widget, void* data) {
  auto* w = static_cast<Wnd*>(data);
  if (!lf_wnd(lf_hwnd(w))) return;
  lf_editTextFromWidget(w, lf_utf16(static_cast<Fl_Input*>(widget)->value()));
}

// Replaces FLTK's default callback, which would hide the window. Here the window stays open unless
// the handling of WM_CLOSE closes it.
void lf_onClose(Fl_Widget*, void* data) {
  auto* w = static_cast<Wnd*>(data);
  // Escape is not the close box.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  if (lf_wnd(lf_hwnd(w))) lf_callProc(w, WM_CLOSE, 0, 0);
}

// createWidget stores the pointer as Fl_Widget*, so it must be read back as that type;
// dynamic_cast then finds the actual class.
Fl_Widget* lf_widget(Wnd* w) { return static_cast<Fl_Widget*>(w->widget); }

class FltkBackend final : public Backend {
 public:
  const char* name() const override { return "FLTK"; }
  bool isHeadless() const override { return false; }

  void createWidget(Wnd* w) override {
    int x, y, cw, ch;
    {
      std::lock_guard lock(gMutex());
      x = w->x;
      y = w->y;
      cw = std::max(1, w->width);
      // The model's height includes an allowance that the FLTK size leaves out: 400 with an
      // allowance of 30 gives 370. Both dimensions are kept at 1 or more.
      ch = std::max(1, w->height - w->clientHeightAllowance);
    }
    Fl_Group* saved = Fl_Group::current();
    // With no current group, new widgets do not attach themselves to whichever group is open;
    // children are added explicitly below and the old group is restored at the end.
    Fl_Group::current(nullptr);
    Fl_Widget* widget = nullptr;
    if (!w->parent) {
      auto* win = new TopWindow(w, x, y, cw, ch);
      // Equal minimum and maximum keep the user from resizing the window.
      win->size_range(cw, ch, cw, ch);
      win->callback(lf_onClose, w);
      win->copy_label(lf_utf8(lf_textOf(w)).c_str());
      // If the parent has no widget, or one that is not a group, no widget is made and w->widget
      // ends up null.
      widget = win;
    } else if (auto* group = dynamic_cast<Fl_Group*>(lf_widget(w->parent) ? lf_widget(w->parent) : nullptr)) {
      switch (w->kind) {
        case ControlKind::checkBox: {
          auto* cb = new CheckBox(w, x, y, cw, ch);
          cb->callback(lf_onButton, w);
          cb->value(w->checked.load() ? 1 : 0);
          widget = cb;
          break;
        }
        case ControlKind::pushButton: {
          auto* b = new Fl_Button(x, y, cw, ch);
          b->copy_label(lf_label(lf_textOf(w)).c_str());
          b->labelsize(12);
          b->callback(lf_onButton, w);
          if ((w->style & 0x0F) == BS_DEFPUSHBUTTON) b->box(FL_THIN_UP_BOX);
          widget = b;
          break;
        }
        case ControlKind::edit: {
          auto* e = new EditBox(w, x, y, cw, ch);
          e->box((w->style & WS_BORDER) ? FL_BORDER_BOX : FL_FLAT_BOX);
          // Fits the text to the box within 8 to 13: a height of 20 gives 13, 14 gives 10, and 10
          // gives 8.
          e->textsize(std::max(8, std::min(13, ch - 4)));
          e->value(lf_utf8(lf_textOf(w)).c_str());
          // Reports each edit at once, so the model does not lag until the box loses focus.
          e->when(FL_WHEN_CHANGED);
          e->callback(lf_onEditChanged, w);
          if (w->style & ES_READONLY) e->readonly(1);
          widget = e;
          break;
        }
        case ControlKind::staticText: {
          auto* b = new Fl_Box(x, y, cw, ch);
          b->copy_label(lf_label(lf_textOf(w)).c_str());
          b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
          b->labelsize(12);
          widget = b;
          break;
        }
        case ControlKind::none:
          break;
      }
      if (widget) {
        group->add(widget);
        // Flags set before the widget existed are applied now. A top-level window is not shown
        // here; that waits for syncVisible.
        if (!w->enabled.load()) widget->deactivate();
        if (!w->visible.load()) widget->hide();
      }
    }
    Fl_Group::current(saved);
    w->widget = widget;
  }

  void destroyWidget(Wnd* w) override {
    Fl_Widget* widget = lf_widget(w);
    if (!widget) return;
    // Cleared first, so that later sync calls find no widget.
    w->widget = nullptr;
    widget->hide();
    if (Fl_Group* p = widget->parent()) p->remove(widget);
    // Deletion is put off until FLTK's event loop, because this can run inside the widget's own
    // callback or key handling.
    Fl::delete_widget(widget);
  }

  void syncText(Wnd* w) override {
    Fl_Widget* widget = lf_widget(w);
    if (!widget) return;
    std::u16string t = lf_textOf(w);
    if (auto* e = dynamic_cast<Fl_Input*>(widget)) {
      std::string u = lf_utf8(t);
      // Setting the value moves the caret, so a text the box already holds is left alone.
      if (u != e->value()) e->value(u.c_str());
    } else if (!w->parent) {
      // Window titles have no symbol markers, so '@' is not doubled here.
      widget->copy_label(lf_utf8(t).c_str());
    } else {
      widget->copy_label(lf_label(t).c_str());
      widget->redraw();
    }
  }

  void syncChecked(Wnd* w) override {
    if (auto* cb = dynamic_cast<CheckBox*>(lf_widget(w))) {
      cb->value(w->checked.load() ? 1 : 0);
      cb->redraw();
    }
  }

  void syncEnabled(Wnd* w) override {
    Fl_Widget* widget = lf_widget(w);
    if (!widget) return;
    if (w->enabled.load()) {
      widget->activate();
    } else {
      widget->deactivate();
    }
    widget->redraw();
  }

  void syncVisible(Wnd* w) override {
    Fl_Widget* widget = lf_widget(w);
    if (!widget) return;
    if (w->visible.load()) {
      widget->show();
      if (auto* win = dynamic_cast<Fl_Window*>(widget)) lf_setAbove(win, w->topmost.load());
    } else {
      widget->hide();
    }
  }

  void syncGeometry(Wnd* w) override {
    Fl_Widget* widget = lf_widget(w);
    if (!widget) return;
    int x, y, cw, ch;
    {
      std::lock_guard lock(gMutex());
      x = w->x;
      y = w->y;
      cw = std::max(1, w->width);
      ch = std::max(1, w->height - w->clientHeightAllowance);
    }
    // The limits must follow the program's new size, or the window manager would go on holding the
    // window to the old one.
    if (auto* win = dynamic_cast<Fl_Window*>(widget)) win->size_range(cw, ch, cw, ch);
    widget->resize(x, y, cw, ch);
    widget->redraw();
  }

  void syncTopmost(Wnd* w) override {
    if (auto* win = dynamic_cast<Fl_Window*>(lf_widget(w))) lf_setAbove(win, w->topmost.load());
  }

  void redraw(Wnd* w) override {
    if (Fl_Widget* widget = lf_widget(w)) widget->redraw();
  }

  void setFocus(Wnd* w) override {
    if (Fl_Widget* widget = lf_widget(w)) widget->take_focus();
  }

  // Draws pending damage at once instead of at the next pass of the event loop.
  void updateNow(Wnd*) override { Fl::flush(); }

  // Blocking waits at most maxSeconds for something to happen; otherwise pending events are
  // handled without waiting.
  void processEvents(bool block, double maxSeconds) override { Fl::wait(block ? maxSeconds : 0.0); }

  // The null message carries nothing; it only makes a waiting Fl::wait return.
  void wake() override { Fl::awake(static_cast<void*>(nullptr)); }

  void fillRect(const RECT& r, COLORREF c) override {
    // Right and bottom are exclusive, so 10 to 30 is 20 pixels wide; empty or inverted rectangles
    // draw nothing.
    if (r.right <= r.left || r.bottom <= r.top) return;
    fl_color(lf_flColor(c));
    fl_rectf(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  void polyline(const std::vector<POINT>& pts, COLORREF c, int width, int style) override {
    fl_color(lf_flColor(c));
    int s = style == PS_DASH ? FL_DASH : style == PS_DOT ? FL_DOT : FL_SOLID;
    fl_line_style(s, width);
    // Joins each point to the one before it, so fewer than two points draw nothing.
    for (size_t i = 1; i < pts.size(); ++i) fl_line(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    fl_line_style(0);
  }

  void frameRect(const RECT& r, COLORREF c, int width) override {
    if (r.right <= r.left || r.bottom <= r.top) return;
    fl_color(lf_flColor(c));
    fl_line_style(FL_SOLID, width);
    fl_rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    fl_line_style(0);
  }

  void ellipse(const RECT& r, COLORREF pen, bool filled, COLORREF fill, bool outline) override {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // The fill goes first, so that the outline is not covered by it.
    if (filled) {
      fl_color(lf_flColor(fill));
      fl_pie(r.left, r.top, w, h, 0, 360);
    }
    if (outline) {
      fl_color(lf_flColor(pen));
      fl_arc(r.left, r.top, w, h, 0, 360);
    }
  }

  void text(int x, int y, const std::u16string& s, const GdiObj* font, COLORREF c, bool opaque,
            COLORREF bk) override {
    lf_setFont(font);
    std::string u = lf_utf8(s);
    int n = static_cast<int>(u.size());
    if (opaque) {
      fl_color(lf_flColor(bk));
      // The width is cut to a whole number, and the extra pixel makes up for the lost fraction:
      // 40.6 gives 41.
      fl_rectf(x, y, static_cast<int>(fl_width(u.c_str(), n)) + 1, fl_height());
    }
    fl_color(lf_flColor(c));
    // The caller's y is the top of the text while FLTK wants the baseline: with y 100, height 15
    // and descent 3 it draws at 112. The length n counts UTF-8 bytes, not characters.
    fl_draw(u.c_str(), n, x, y + fl_height() - fl_descent());
  }

  SIZE textExtent(const std::u16string& s, const GdiObj* font) override {
    lf_setFont(font);
    std::string u = lf_utf8(s);
    SIZE r;
    // Rounds to the nearest pixel. Using the same lf_setFont as text() makes the measured size
    // match what is drawn; it also changes FLTK's current font.
    r.cx = static_cast<LONG>(fl_width(u.c_str(), static_cast<int>(u.size())) + 0.5);
    r.cy = fl_height();
    return r;
  }
};

}  // namespace

// Returns null when the Xlib functions or the display cannot be had. Must be called on the GUI
// thread, since the FLTK lock taken here stays with the calling thread.
Backend* lf_makeFltkBackend() {
  // fl_open_display() ends the process when there is no display, so probe
  // with Xlib first and hand FLTK the open connection.
  if (!gX.load()) return nullptr;
  // Null selects the display named by the DISPLAY environment variable.
  Display* d = gX.openDisplay(nullptr);
  if (!d) return nullptr;
  fl_open_display(d);
  Fl::scheme("gtk+");
  Fl::lock();   // enables Fl::awake from other threads; the GUI thread holds it
  return new FltkBackend;
}

}  // namespace win32impl
