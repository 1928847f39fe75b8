// Number text of ASCII DXF values: the scans on the reader's hot path, the
// full check of a value line and the conversion.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zuv::drawing {

inline bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

// A decimal number: [sign] digits [. digits] [e [sign] digits], at least one
// digit before the exponent, whose value is a finite double.
bool IsFiniteNumber(std::string_view v) noexcept;

// Converts a number that IsFiniteNumber (or ScanPlainNumber) has accepted;
// a value too small for a double becomes zero.
double ConvertCheckedNumber(std::string_view text) noexcept;

// An integer group's value: an optionally signed integer, or a decimal
// number with a whole value (some writers put "1.0" into integer groups).
// False for anything else, a fraction included.
bool ParseIntegerValue(std::string_view v, std::int64_t& value) noexcept;

// Skips decimal digits, eight at a time where the buffer allows.
inline const char* SkipDigits(const char* q, const char* e) {
  constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ull, zeros = 0x3030303030303030ull,
                          six = 0x0606060606060606ull;
  while (e - q >= 8) {
    std::uint64_t x;
    std::memcpy(&x, q, 8);
    // Per byte: non-zero unless the byte is '0'..'9'.
    const std::uint64_t other = ((x & high) ^ zeros) | (((x + six) & high) ^ zeros);
    if (other != 0) return q + (std::countr_zero(other) >> 3);
    q += 8;
  }
  while (q < e && IsDigit(*q)) ++q;
  return q;
}

// The common number layout, "-123.456" or "1.5E-09", ending the line: scans
// it and returns the line end, or nullptr when the line has another layout
// or does not end within [q, e). digits and exponent feed the overflow check.
inline const char* ScanPlainNumber(const char* q, const char* e, bool& mayOverflow) {
  if (q < e && *q == '-') ++q;
  const char* d0 = q;
  q = SkipDigits(q, e);
  const std::ptrdiff_t integerDigits = q - d0;
  std::ptrdiff_t digits = integerDigits;
  if (q < e && *q == '.') {
    const char* f0 = ++q;
    q = SkipDigits(q, e);
    digits += q - f0;
  }
  if (digits == 0) return nullptr;
  mayOverflow = integerDigits >= 300;
  if (q < e && (*q == 'E' || *q == 'e')) {
    ++q;
    bool negative = false;
    if (q < e && (*q == '-' || *q == '+')) negative = *q++ == '-';
    const char* x0 = q;
    int exponent = 0;
    while (q < e && IsDigit(*q) && q - x0 < 6) exponent = exponent * 10 + (*q++ - '0');
    if (q == x0) return nullptr;
    if (!negative && exponent + digits >= 300) mayOverflow = true;
  }
  if (q < e && *q == '\r') ++q;
  if (q < e && *q == '\n') return q;
  return nullptr;
}

// "-12" or "0" ending the line.
inline const char* ScanPlainInteger(const char* q, const char* e, std::int64_t& value) {
  bool negative = false;
  if (q < e && *q == '-') {
    negative = true;
    ++q;
  }
  const char* d0 = q;
  std::int64_t v = 0;
  while (q < e && IsDigit(*q) && q - d0 < 18) v = v * 10 + (*q++ - '0');
  if (q == d0) return nullptr;
  if (q < e && *q == '\r') ++q;
  if (q < e && *q == '\n') {
    value = negative ? -v : v;
    return q;
  }
  return nullptr;
}

// A group code written in three columns, right-aligned ("  0", " 10",
// "330"), as most writers do; -1 for any other layout.
inline int ThreeColumnCode(const char* p) {
  const unsigned d0 = static_cast<unsigned>(p[0] - '0'), d1 = static_cast<unsigned>(p[1] - '0'),
                 d2 = static_cast<unsigned>(p[2] - '0');
  if (d2 >= 10) return -1;
  if (d1 < 10) {
    if (d0 < 10) return static_cast<int>(d0 * 100 + d1 * 10 + d2);
    return p[0] == ' ' ? static_cast<int>(d1 * 10 + d2) : -1;
  }
  return (p[0] == ' ' && p[1] == ' ') ? static_cast<int>(d2) : -1;
}

}  // namespace zuv::drawing
