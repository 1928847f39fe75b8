// The tagged value that the settings routines take and return.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace zuv::settings {

class FormControl;

// A reference to a dialog control; its kind is the control's class name and
// its text form is the text form of its main value.
struct ControlRef {
  FormControl* control = nullptr;
};

class SettingValue {
 public:
  using Storage = std::variant<std::int16_t,   // "INTEGER"
                               std::int32_t,   // "LONG"
                               float,          // "SINGLE"
                               double,         // "DOUBLE"
                               bool,           // "BOOLEAN"
                               std::string,    // text
                               ControlRef>;    // a control

  SettingValue() : value_(std::string()) {}
  SettingValue(std::int16_t v) : value_(v) {}
  SettingValue(std::int32_t v) : value_(v) {}
  SettingValue(float v) : value_(v) {}
  SettingValue(double v) : value_(v) {}
  SettingValue(bool v) : value_(v) {}
  SettingValue(std::string v) : value_(std::move(v)) {}
  SettingValue(const char* v) : value_(std::string(v)) {}
  SettingValue(ControlRef c) : value_(c) {}

  const Storage& Value() const { return value_; }

  // The kind's type name in upper case: "INTEGER", "LONG", "SINGLE",
  // "DOUBLE", "BOOLEAN", "STRING", or the control's class name.
  std::string TypeName() const;

  // The text form that the writer stores. Floats use the decimal separator
  // of the user's locale. Throws std::runtime_error for a value without a
  // text form (a control without a main value).
  std::string TextForm() const;

  bool IsNumber() const;
  bool IsText() const { return std::holds_alternative<std::string>(value_); }
  bool IsBoolean() const { return std::holds_alternative<bool>(value_); }
  bool IsControl() const { return std::holds_alternative<ControlRef>(value_); }

  // Conversions used by callers that take the result "as text", "as a
  // number" (number reading for texts) or "as a truth value".
  std::string AsText() const;
  double AsNumber() const;
  bool AsBoolean() const;  // throws std::runtime_error when not a truth value

 private:
  Storage value_;
};

// Equality of settings: numbers by value whatever their kinds, truth values
// by value, texts character by character (letter case counts), a control by
// its main value. A text never equals a number or a truth value. Throws when
// a control has no main value.
bool ValuesEqual(const SettingValue& a, const SettingValue& b);

}  // namespace zuv::settings
