#pragma once
// Setting objects: every setting of the program is one global object named by
// its key (the objects themselves are declared in foundation/catalogue.h).
// Code reads and writes the `value` member directly.
//
// Settings may be assigned on one thread (the window's, a run's end) while
// others read them (the painter, the main loop, the readers), so every value
// is safe to share: numbers and flags are atomics, and a StringParameter's
// value is a GuardedText: every read takes a whole copy and every assignment
// replaces the text whole, under its own lock.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace twk {

// A text that one thread may replace while others read it. Reads return
// copies; there is no way to hold a reference into the guarded text.
class GuardedText {
public:
  GuardedText() = default;
  GuardedText(std::string text) : text_(std::move(text)) {}
  GuardedText(const char* text) : text_(text) {}
  GuardedText(const GuardedText& other) : text_(other.get()) {}
  GuardedText& operator=(const GuardedText& other);
  GuardedText& operator=(std::string text);
  GuardedText& operator=(const char* text) { return *this = std::string(text); }
  GuardedText& operator=(std::string_view text) { return *this = std::string(text); }

  std::string get() const;
  operator std::string() const { return get(); }
  bool empty() const;
  std::size_t size() const;
  void clear() { *this = std::string(); }

  friend bool operator==(const GuardedText& a, std::string_view b) { return a.get() == b; }
  friend bool operator==(const GuardedText& a, const GuardedText& b) { return a.get() == b.get(); }

private:
  mutable std::mutex mutex_;
  std::string text_;
};

class Parameter {
public:
  explicit Parameter(std::string key) : key(std::move(key)) {}
  virtual ~Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // Removes this key's entry from parameters.xml (settings.cpp).
  void removeFromFile() const;

  std::string key;
};

class StringParameter : public Parameter {
public:
  StringParameter(std::string key, std::string defaultText)
      : Parameter(std::move(key)), defaultValue(defaultText), min(defaultText), max(defaultText),
        value(defaultText) {}

  // parameters.xml (settings.cpp)
  bool read(const pugi::xml_document& doc);
  bool readFolder(const pugi::xml_document& doc);
  void addInitial(pugi::xml_node node);
  void save() const;
  void log() const;

  std::string defaultValue;
  std::string min; // never used
  std::string max; // never used
  GuardedText value;
};

class IntParameter : public Parameter {
public:
  IntParameter(std::string key, int32_t defaultValue, int32_t min, int32_t max)
      : Parameter(std::move(key)), defaultValue(defaultValue), min(min), max(max), value(defaultValue) {}

  // value = v clamped into [min, max]; nothing is saved or shown.
  void set(int32_t v);

  bool read(const pugi::xml_document& doc, bool log);
  void addInitial(pugi::xml_node node);
  void save() const;
  void log() const;

  int32_t defaultValue;
  int32_t min;
  int32_t max;
  std::atomic<int32_t> value;
};

class FloatParameter : public Parameter {
public:
  FloatParameter(std::string key, float defaultValue, float min, float max)
      : Parameter(std::move(key)), defaultValue(defaultValue), min(min), max(max), value(defaultValue) {}

  float defaultValue;
  float min;
  float max;
  std::atomic<float> value;
};

class BoolParameter : public Parameter {
public:
  BoolParameter(std::string key, bool defaultValue)
      : Parameter(std::move(key)), defaultValue(defaultValue), min(defaultValue), max(defaultValue),
        value(defaultValue) {}

  bool read(const pugi::xml_document& doc);
  void addInitial(pugi::xml_node node);
  void save() const;
  void log() const;

  bool defaultValue;
  bool min;
  bool max;
  std::atomic<bool> value;
};

// The part of a window-bound setting that owns its child control of the main
// window. The window dies with the main window, never with this object.
class ParameterControl {
public:
  ParameterControl(uint16_t controlId, int32_t y) : controlId(controlId), y(y) {}
  virtual ~ParameterControl() = default;
  ParameterControl(const ParameterControl&) = delete;
  ParameterControl& operator=(const ParameterControl&) = delete;

  // Creates the disabled edit box (x, y) width x 16, subclasses it with
  // subclassProc and keeps the previous procedure in oldProc.
  void createEdit(HWND parent, HINSTANCE instance, int x, int width, WNDPROC subclassProc);

  uint16_t controlId;
  int32_t y;
  HWND hwnd = nullptr;
  WNDPROC oldProc = nullptr;
};

class CheckBoxParameter : public BoolParameter, public ParameterControl {
public:
  CheckBoxParameter(std::string key, bool defaultValue, uint16_t controlId, int32_t y)
      : BoolParameter(std::move(key), defaultValue), ParameterControl(controlId, y) {}

  // Creates the enabled 12 x 12 checkbox at (x, y + 2) showing value.
  void createControl(HWND parent, HINSTANCE instance, int x);
  // When id is this checkbox's: toggles the check mark and value, saves, true.
  bool onClick(HWND parent, uint16_t id);
  // value = checked; the check mark follows; nothing is saved.
  void setChecked(bool checked);
};

class EditIntParameter : public IntParameter, public ParameterControl {
public:
  EditIntParameter(std::string key, int32_t defaultValue, int32_t min, int32_t max, uint16_t controlId,
                   int32_t y)
      : IntParameter(std::move(key), defaultValue, min, max), ParameterControl(controlId, y) {}

  // Shows the value in the edit box (the parent's child with controlId) and
  // repaints the parent's parameter band. No effect before the box exists.
  void showValue() const;
};

class EditFloatParameter : public FloatParameter, public ParameterControl {
public:
  EditFloatParameter(std::string key, float defaultValue, float min, float max, uint16_t controlId,
                     int32_t y)
      : FloatParameter(std::move(key), defaultValue, min, max), ParameterControl(controlId, y) {}

  void showValue() const;
};

class EditStringParameter : public StringParameter, public ParameterControl {
public:
  EditStringParameter(std::string key, std::string defaultText, uint16_t controlId, int32_t y)
      : StringParameter(std::move(key), std::move(defaultText)), ParameterControl(controlId, y) {}

  void showValue() const;
};

class ButtonParameter : public Parameter, public ParameterControl {
public:
  ButtonParameter(std::string caption, uint16_t controlId, int32_t y)
      : Parameter(std::move(caption)), ParameterControl(controlId, y) {}

  // Creates the disabled push button (x, y) width x 20 with the key as caption.
  void createControl(HWND parent, HINSTANCE instance, int x, int width);
};

} // namespace twk

template <>
struct fmt::formatter<twk::GuardedText> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const twk::GuardedText& text, Ctx& ctx) const {
    const std::string copy = text.get();
    return fmt::formatter<std::string_view>::format(copy, ctx);
  }
};
