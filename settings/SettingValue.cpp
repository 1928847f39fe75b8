/*
 * Converts a setting value, held as one alternative of a variant, to its type name, text, number
 * or truth value, and compares two values. A value may refer to a form control instead of holding
 * data; the conversions and the comparison then use the control's main value at the time of the
 * call, so the result follows the control's current state. Control guards each such access and
 * throws for a null reference.
 */
#include "settings/SettingValue.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "settings/FormControls.h"
#include "settings/ZUV_REGISTRY.h"
#include "support/Ascii.h"
#include "support/TextCase.h"

namespace zuv::settings {
namespace {

FormControl& Control(const ControlRef& ref) {
  if (ref.control == nullptr) throw std::runtime_error("setting value refers to no control");
  return *ref.control;
}

std::string DecimalSeparator() {
  return QLocale::system().decimalPoint().toStdString();
}

// A whole value below 10^digits is written as its digits; anything else in
// the shortest general form with that many significant digits.
template <typename F>
std::string FloatText(F v, int digits) {
  if (!std::isfinite(v)) throw std::runtime_error("a value that is not a finite number has no text form");
  if (v == 0) return "0";  // negative zero included
  char buf[64];
  std::to_chars_result r;
  // With 7 digits, 1234567 is written in full, while 12345678 takes the other branch and becomes
  // "1.234568E+07". The bound also keeps the cast to long long in range for the digit counts used
  // here, 7 and 15.
  if (v == std::trunc(v) && std::fabs(v) < std::pow(10.0, digits)) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
  } else {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  }
  std::string text(buf, r.ptr);
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    // to_chars writes a point whatever the locale; the system's separator replaces it, so 2.5
    // reads "2,5" on a German system. Infinity and NaN were refused above, so an "e" can only
    // start an exponent.
    if (c == '.') out += DecimalSeparator();
    else if (c == 'e') out += 'E';
    else out += c;
  }
  return out;
}


}  // namespace

std::string SettingValue::TypeName() const {
  struct Visitor {
    std::string operator()(std::int16_t) const { return "INTEGER"; }
    std::string operator()(std::int32_t) const { return "LONG"; }
    std::string operator()(float) const { return "SINGLE"; }
    std::string operator()(double) const { return "DOUBLE"; }
    std::string operator()(bool) const { return "BOOLEAN"; }
    std::string operator()(const std::string&) const { return "STRING"; }
    // A control reports its class, not the type of its main value: a text box gives "TEXTBOX", not
    // "STRING".
    std::string operator()(const ControlRef& c) const { return text::UpperCase(Control(c).ClassName()); }
  };
  return std::visit(Visitor{}, value_);
}

std::string SettingValue::TextForm() const {
  struct Visitor {
    std::string operator()(std::int16_t v) const { return std::to_string(v); }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(float v) const { return FloatText(v, 7); }
    std::string operator()(double v) const { return FloatText(v, 15); }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const ControlRef& c) const { return Control(c).MainValue().TextForm(); }
  };
  return std::visit(Visitor{}, value_);
}

// A truth value does not count as a number here, although AsNumber converts it.
bool SettingValue::IsNumber() const {
  return std::holds_alternative<std::int16_t>(value_) || std::holds_alternative<std::int32_t>(value_) ||
         std::holds_alternative<float>(value_) || std::holds_alternative<double>(value_);
}

std::string SettingValue::AsText() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  return TextForm();
}

double SettingValue::AsNumber() const {
  struct Visitor {
    double operator()(std::int16_t v) const { return v; }
    double operator()(std::int32_t v) const { return v; }
    double operator()(float v) const { return v; }
    double operator()(double v) const { return v; }
    // True counts as -1, so in ValuesEqual it equals the number -1 and not 1.
    double operator()(bool v) const { return v ? -1.0 : 0.0; }
    // Reads only the leading number: "12abc" gives 12, and a text that starts with no number gives
    // 0 instead of an error.
    double operator()(const std::string& v) const { return ReadNumber(v); }
    double operator()(const ControlRef& c) const { return Control(c).MainValue().AsNumber(); }
  };
  return std::visit(Visitor{}, value_);
}

bool SettingValue::AsBoolean() const {
  if (const auto* b = std::get_if<bool>(&value_)) return *b;
  if (IsNumber()) return AsNumber() != 0;
  if (const auto* c = std::get_if<ControlRef>(&value_)) return Control(*c).MainValue().AsBoolean();
  const std::string_view text = ascii::TrimWhitespace(std::get<std::string>(value_));
  if (ascii::EqualsIgnoreCase(text, "True")) return true;
  if (ascii::EqualsIgnoreCase(text, "False")) return false;
  // The whole text must be a number here, so "2" is true and "0" false, while "12abc" and an empty
  // text reach the throw below.
  if (IsNumberText(text)) return ReadNumber(text) != 0;
  throw std::runtime_error("the text \"" + std::get<std::string>(value_) + "\" is not a truth value");
}

bool ValuesEqual(const SettingValue& a, const SettingValue& b) {
  // A control is replaced by its main value and the comparison starts again; when both sides are
  // controls, a is resolved first, then b.
  if (a.IsControl()) return ValuesEqual(Control(std::get<ControlRef>(a.Value())).MainValue(), b);
  if (b.IsControl()) return ValuesEqual(a, Control(std::get<ControlRef>(b.Value())).MainValue());
  if (a.IsText() || b.IsText()) {
    // A text equals only a text; a number or truth value never equals a text.
    return a.IsText() && b.IsText() && std::get<std::string>(a.Value()) == std::get<std::string>(b.Value());
  }
  if (a.IsBoolean() && b.IsBoolean()) return a.AsBoolean() == b.AsBoolean();
  // Mixed kinds meet as double. A float is widened exactly, so the float 0.1 does not equal the
  // double 0.1, while 0.5 matches in both.
  return a.AsNumber() == b.AsNumber();
}

}  // namespace zuv::settings
