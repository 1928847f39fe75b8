// The number reading of the settings store: a decimal number with optional
// exponent, or an "&H" / "&O" whole number, read from the start of a text
// with all blanks, tabs and line feeds removed.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "settings/ZUV_REGISTRY.h"

namespace zuv::settings {
namespace {

struct Reading {
  double value = 0;
  std::size_t length = 0;  // characters read; 0 when nothing was read
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

std::string RemoveBlanks(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  return s;
}

Reading ReadWhole(std::string_view s, int base) {
  Reading r;
  std::size_t i = 2;
  for (; i < s.size(); ++i) {
    const int d = DigitValue(s[i], base);
    if (d < 0) break;
    r.value = r.value * base + d;
  }
  if (i > 2) r.length = i;
  return r;
}

Reading ReadPrefix(std::string_view s) {
  if (s.size() >= 2 && s[0] == '&') {
    if (s[1] == 'H' || s[1] == 'h') return ReadWhole(s, 16);
    if (s[1] == 'O' || s[1] == 'o') return ReadWhole(s, 8);
    return {};
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return {};
  // An exponent counts only when it has at least one digit.
  bool exponentNegative = false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponentNegative = s[j++] == '-';
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  Reading r;
  r.length = i;
  double magnitude = 0;
  const auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + i, magnitude, std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range)
    magnitude = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
  r.value = negative ? -magnitude : magnitude;
  return r;
}

}  // namespace

double ReadNumber(std::string_view text) {
  return ReadPrefix(RemoveBlanks(text)).value;
}

bool IsNumberText(std::string_view text) {
  const std::string s = RemoveBlanks(text);
  const Reading r = ReadPrefix(s);
  return r.length > 0 && r.length == s.size();
}

}  // namespace zuv::settings
