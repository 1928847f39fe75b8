#include "platform/drawing/DxfNumbers.h"

#include <charconv>
#include <cmath>

namespace zuv::drawing {

// Checked by hand because most values of a file are never converted; only
// exponents that may overflow are converted here.
bool IsFiniteNumber(std::string_view v) noexcept {
  const char* s = v.data();
  const char* e = s + v.size();
  if (s < e && (*s == '-' || *s == '+')) ++s;
  const char* d0 = s;
  while (s < e && static_cast<unsigned>(*s - '0') < 10) ++s;
  const std::size_t integerDigits = static_cast<std::size_t>(s - d0);
  std::size_t digits = integerDigits;
  if (s < e && *s == '.') {
    const char* f0 = ++s;
    while (s < e && static_cast<unsigned>(*s - '0') < 10) ++s;
    digits += static_cast<std::size_t>(s - f0);
  }
  if (digits == 0) return false;
  if (s == e) return integerDigits < 300 || std::isfinite(ConvertCheckedNumber(v));
  if (*s != 'e' && *s != 'E') return false;
  ++s;
  bool negative = false;
  if (s < e && (*s == '-' || *s == '+')) negative = *s++ == '-';
  const char* x0 = s;
  int exponent = 0;
  while (s < e && static_cast<unsigned>(*s - '0') < 10) {
    if (exponent < 100000) exponent = exponent * 10 + (*s - '0');
    ++s;
  }
  if (s == x0 || s != e) return false;
  if (negative || exponent + static_cast<int>(digits) < 300) return true;
  return std::isfinite(ConvertCheckedNumber(v));
}


namespace {

// The power of ten of a checked number's first non-zero digit ("0.05" -2,
// "120" 2, "1e-400" -400); 0 for zero.
long DecimalExponent(std::string_view v) {
  const char* s = v.data();
  const char* e = s + v.size();
  if (s < e && (*s == '-' || *s == '+')) ++s;
  long integerDigits = 0, fractionDigits = 0;
  long firstInteger = -1, firstFraction = -1;  // index of the first non-zero digit
  bool fraction = false;
  for (; s < e && *s != 'e' && *s != 'E'; ++s) {
    if (*s == '.') {
      fraction = true;
    } else if (fraction) {
      if (*s != '0' && firstInteger < 0 && firstFraction < 0) firstFraction = fractionDigits;
      ++fractionDigits;
    } else {
      if (*s != '0' && firstInteger < 0) firstInteger = integerDigits;
      ++integerDigits;
    }
  }
  long power;
  if (firstInteger >= 0) power = integerDigits - firstInteger - 1;
  else if (firstFraction >= 0) power = -(firstFraction + 1);
  else return 0;
  if (s < e) {
    ++s;
    const bool negative = s < e && *s == '-';
    if (s < e && (*s == '-' || *s == '+')) ++s;
    long exponent = 0;
    for (; s < e && exponent < 1000000; ++s) exponent = exponent * 10 + (*s - '0');
    power += negative ? -exponent : exponent;
  }
  return power;
}

}  // namespace

double ConvertCheckedNumber(std::string_view v) noexcept {
  const char* b = v.data();
  const char* e = b + v.size();
  if (b < e && *b == '+') ++b;
  // Plain from_chars: measured faster in the reader benchmark than an exact
  // fast path for short decimals in front of it (bench/reader/README.md).
  double d = 0.0;
  const auto [ptr, ec] = std::from_chars(b, e, d);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double: zero; too large: infinite (rejected by the check).
    const bool negative = *b == '-';
    return DecimalExponent(v) < 0 ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
  }
  return d;
}

bool ParseIntegerValue(std::string_view v, std::int64_t& value) noexcept {
  const char* b = v.data();
  const char* e = b + v.size();
  if (b < e && *b == '+') ++b;
  const auto [ptr, ec] = std::from_chars(b, e, value);
  if (ec == std::errc() && ptr == e && b != e) return true;
  if (!IsFiniteNumber(v)) return false;
  const double d = ConvertCheckedNumber(v);
  // Whole and within the range of 64-bit integers (2^63 is exact).
  if (d != std::trunc(d) || !(std::fabs(d) < 9223372036854775808.0)) return false;
  value = static_cast<std::int64_t>(d);
  return true;
}

}  // namespace zuv::drawing
