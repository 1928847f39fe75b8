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


double ConvertCheckedNumber(std::string_view v) noexcept {
  const char* b = v.data();
  const char* e = b + v.size();
  if (b < e && *b == '+') ++b;
  // Exact fast path (Clinger): at most 15 significant digits and a power of
  // ten up to 22 are exact doubles, so one multiplication or division rounds
  // correctly. Covers "0.0" and rounded values; the rest goes to from_chars.
  if (e - b <= 16) {
    const char* q = b;
    const bool negative = q < e && *q == '-';
    if (negative) ++q;
    std::uint64_t m = 0;
    int digits = 0, scale = 0;
    bool ok = true;
    for (; q < e && IsDigit(*q); ++q) {
      if (m != 0 || *q != '0') ++digits;
      m = m * 10 + static_cast<unsigned>(*q - '0');
      if (digits > 15) ok = false;
    }
    if (ok && q < e && *q == '.') {
      for (++q; q < e && IsDigit(*q); ++q) {
        if (m != 0 || *q != '0') ++digits;
        m = m * 10 + static_cast<unsigned>(*q - '0');
        --scale;
        if (digits > 15) {
          ok = false;
          break;
        }
      }
    }
    if (ok && q == e && scale >= -22) {
      static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      const double value = static_cast<double>(m) / kPow10[-scale];
      return negative ? -value : value;
    }
  }
  double d = 0.0;
  const auto [ptr, ec] = std::from_chars(b, e, d);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double: zero; too large: infinite (rejected by the check).
    for (const char* p = b; p < e; ++p)
      if ((*p == 'e' || *p == 'E') && p + 1 < e && p[1] == '-') return (*b == '-') ? -0.0 : 0.0;
    return (*b == '-') ? -HUGE_VAL : HUGE_VAL;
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
