// Setting objects: value rules and the child controls of the main window.
#include "foundation/parameters.h"

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/text.h"

#include <fmt/format.h>

namespace twk {

namespace {

// The parameter band of the main window, repainted when an edit box shows a
// new value so that the labels next to it follow.
constexpr RECT parameterBand{0, 112, 880, 392};

// Sets text as the edit box's text and repaints the band. The box is the
// parent window's child with controlId; before the control exists there is
// no parent to address and nothing is shown.
void lf_showText(const ParameterControl& control, const std::string& text) {
  if (control.hwnd == nullptr)
    return;
  std::u16string wide;
  try {
    wide = win32::gf_wideFromUtf8(text);
  } catch (const win32::Utf8ConversionException& e) {
    gf_logLine(e.what());
    return;
  }
  HWND parent = GetParent(control.hwnd);
  SetWindowTextW(GetDlgItem(parent, control.controlId), wide.c_str());
  InvalidateRect(parent, &parameterBand, TRUE);
}

HMENU lf_menuId(uint16_t controlId) {
  return reinterpret_cast<HMENU>(static_cast<uintptr_t>(controlId));
}

} // namespace

GuardedText& GuardedText::operator=(const GuardedText& other) {
  if (this != &other)
    *this = other.get();
  return *this;
}

GuardedText& GuardedText::operator=(std::string text) {
  std::lock_guard lock(mutex_);
  text_.swap(text);
  return *this; // the old text dies outside the lock
}

std::string GuardedText::get() const {
  std::lock_guard lock(mutex_);
  return text_;
}

bool GuardedText::empty() const {
  std::lock_guard lock(mutex_);
  return text_.empty();
}

std::size_t GuardedText::size() const {
  std::lock_guard lock(mutex_);
  return text_.size();
}

void IntParameter::set(int32_t v) {
  if (v < min)
    value = min;
  else if (v > max)
    value = max;
  else
    value = v;
}

void ParameterControl::createEdit(HWND parent, HINSTANCE instance, int x, int width,
                                  WNDPROC subclassProc) {
  hwnd = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, width, 16, parent,
                         lf_menuId(controlId), instance, nullptr);
  if (hwnd == nullptr)
    return;
  if (subclassProc != nullptr)
    oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  EnableWindow(hwnd, FALSE);
}

void CheckBoxParameter::createControl(HWND parent, HINSTANCE instance, int x) {
  hwnd = CreateWindowExW(0, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, x, y + 2, 12, 12,
                         parent, lf_menuId(controlId), instance, nullptr);
  if (hwnd == nullptr)
    return;
  CheckDlgButton(parent, controlId, value ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(hwnd, TRUE);
}

bool CheckBoxParameter::onClick(HWND parent, uint16_t id) {
  if (id != controlId)
    return false;
  const bool wasChecked = IsDlgButtonChecked(parent, controlId) == BST_CHECKED;
  CheckDlgButton(parent, controlId, wasChecked ? BST_UNCHECKED : BST_CHECKED);
  value = !wasChecked;
  save();
  return true;
}

void CheckBoxParameter::setChecked(bool checked) {
  value = checked;
  if (hwnd != nullptr)
    SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void EditIntParameter::showValue() const {
  lf_showText(*this, fmt::format("{}", value));
}

void EditFloatParameter::showValue() const {
  lf_showText(*this, gf_floatText(value));
}

void EditStringParameter::showValue() const {
  lf_showText(*this, value.get());
}

void ButtonParameter::createControl(HWND parent, HINSTANCE instance, int x, int width) {
  std::u16string caption;
  try {
    caption = win32::gf_wideFromUtf8(key);
  } catch (const win32::Utf8ConversionException& e) {
    gf_logLine(e.what()); // the captions are fixed ASCII texts
  }
  hwnd = CreateWindowExW(0, u"button", caption.c_str(), WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, x, y,
                         width, 20, parent, lf_menuId(controlId), instance, nullptr);
  if (hwnd != nullptr)
    EnableWindow(hwnd, FALSE);
}

} // namespace twk

