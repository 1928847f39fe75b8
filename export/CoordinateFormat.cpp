#include "export/CoordinateFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zuv::exporting {
namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kPow10[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};
constexpr std::uint64_t kLow15 = kPow10[14];   // smallest 15-digit number
constexpr std::uint64_t kHigh15 = kPow10[15];  // smallest 16-digit number

// The general form through the standard library, for whatever the fast path
// leaves: exponent form, exact ties, non-finite values. Upper-cases "e",
// "inf" and "nan" as %G does.
std::size_t GeneralText(double value, int precision, char* out) noexcept {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  for (std::size_t i = 0; i < n; ++i)
    if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] = static_cast<char>(buf[i] - 32);
  if (n > kFieldWidth) return n;  // caller tries again with fewer digits
  std::memcpy(out, buf, n);
  return n;
}

// Positional "%.15G" for magnitudes that round to [1E-4, 1E15): the 15
// significant digits come from exact integer arithmetic on the double's
// mantissa. Returns 0 when the value is outside that range or lies exactly
// halfway between two 15-digit numbers (left to the standard library).
std::size_t FastPositional(double magnitude, char* out) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7FF) return 0;  // zero, subnormal, non-finite
  const std::uint64_t mantissa = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  const int q = biased - 1075;  // magnitude = mantissa * 2^q
  // Decimal exponent estimate from the binary one; corrected below.
  int e = ((q + 52) * 78913) >> 18;  // floor(b * log10(2)) for |b| < 1000
  if (e < -5 || e > 14) return 0;

  std::uint64_t digits = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int s = 14 - e;
    if (s < 0 || s > 19) return 0;
    const int shift = -q;
    if (shift <= 0 || shift >= 128) return 0;
    const u128 scaled = static_cast<u128>(mantissa) * kPow10[s];  // < 2^117
    const u128 whole = scaled >> shift;
    if (whole >= kHigh15) { ++e; continue; }
    if (whole < kLow15) { --e; continue; }
    const u128 rest = scaled & ((static_cast<u128>(1) << shift) - 1);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    if (rest == half) return 0;
    digits = static_cast<std::uint64_t>(whole) + (rest > half ? 1 : 0);
    if (digits == kHigh15) {  // 999...95 rounded up to the next power of ten
      digits = kLow15;
      ++e;
    }
    break;
  }
  if (digits == 0 || e < -4 || e > 14) return 0;

  char d[15];
  for (int i = 14; i >= 0; --i) {
    d[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  int last = 14;  // last significant digit, trailing zeros dropped
  while (last > 0 && d[last] == '0') --last;

  std::size_t n = 0;
  if (e >= 0) {
    for (int i = 0; i <= e; ++i) out[n++] = d[i];
    if (last > e) {
      out[n++] = '.';
      for (int i = e + 1; i <= last; ++i) out[n++] = d[i];
    }
  } else {
    out[n++] = '0';
    out[n++] = '.';
    for (int i = 0; i < -e - 1; ++i) out[n++] = '0';
    for (int i = 0; i <= last; ++i) out[n++] = d[i];
  }
  return n;  // at most 15 digits, a point and 3 leading zeros: 20
}

}  // namespace

std::size_t NumberText(double value, char* out) noexcept {
  if (value == 0.0) {  // negative zero included
    out[0] = '0';
    return 1;
  }
  std::size_t sign = 0;
  double magnitude = value;
  if (std::signbit(value)) {
    magnitude = -value;
    sign = 1;
  }
  char buf[kFieldWidth + 1];  // room for the sign in front of the digits
  const std::size_t n = FastPositional(magnitude, buf + 1);
  if (n != 0 && n + sign <= kFieldWidth) {
    buf[0] = '-';
    std::memcpy(out, buf + 1 - sign, n + sign);
    return n + sign;
  }
  // Too long (such as -0.000123456789012345) or not for the fast path.
  for (int precision = 15; precision > 1; --precision) {
    const std::size_t m = GeneralText(value, precision, out);
    if (m <= kFieldWidth) return m;
  }
  return GeneralText(value, 1, out);  // at most 7 characters: -1E-308
}

void FormatField(double value, char* out) noexcept {
  char text[kFieldWidth];
  const std::size_t n = NumberText(value, text);
  std::memset(out, ' ', kFieldWidth - n);
  std::memcpy(out + (kFieldWidth - n), text, n);
}

void FormatLine(const host::Point& point, char* out) noexcept {
  FormatField(point.X, out);
  out[kFieldWidth] = ' ';
  FormatField(point.Y, out + kFieldWidth + 1);
  out[2 * kFieldWidth + 1] = ' ';
  FormatField(point.Z, out + 2 * kFieldWidth + 2);
  out[kLineWidth] = '\r';
  out[kLineWidth + 1] = '\n';
}

std::string CoordinateField(double value) {
  std::string s(kFieldWidth, ' ');
  FormatField(value, s.data());
  return s;
}

std::string CoordinateLine(const host::Point& point) {
  std::string s(kLineBytes, ' ');
  FormatLine(point, s.data());
  s.resize(kLineWidth);
  return s;
}

host::Point EntityPoint(const host::AcadEntity& entity, std::string_view chosenClassName) {
  if (chosenClassName == kCircleClass) return entity.GetPoint("Center");
  if (chosenClassName == kPointClass) return entity.GetPoint("Coordinates");
  if (chosenClassName == kBlockReferenceClass) return entity.GetPoint("InsertionPoint");
  if (chosenClassName == kTextClass) {
    const std::int32_t alignment = entity.GetInteger("Alignment");
    return entity.GetPoint(alignment == 0 || alignment == 3 || alignment == 5
                               ? "InsertionPoint"
                               : "TextAlignmentPoint");
  }
  throw host::HostError(host::err::InvalidProcedureCall,
                        "No point for the class " + std::string(chosenClassName));
}

}  // namespace zuv::exporting
