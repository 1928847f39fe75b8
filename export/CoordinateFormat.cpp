#include "export/CoordinateFormat.h"

#include <array>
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
};

constexpr int kMaxPow5 = 27;  // 5^27 < 2^63
constexpr auto kPow5 = [] {
  std::array<std::uint64_t, kMaxPow5 + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kMaxPow5; ++i) p[i] = p[i - 1] * 5;
  return p;
}();

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly n decimal digits of v (leading zeros included) so that they
// end just before end; returns the first of them.
[[gnu::always_inline]] inline char* WriteDigits(char* end, std::uint64_t v, int n) noexcept {
  while (n > 8) {
    std::uint32_t chunk = static_cast<std::uint32_t>(v % 100000000);
    v /= 100000000;
    for (int i = 0; i < 4; ++i) {
      end -= 2;
      std::memcpy(end, kPairs + 2 * (chunk % 100), 2);
      chunk /= 100;
    }
    n -= 8;
  }
  std::uint32_t rest = static_cast<std::uint32_t>(v);
  for (; n >= 2; n -= 2) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (n) *--end = static_cast<char>('0' + rest % 10);
  return end;
}

// Where m * 2^q lies between two integers after scaling by 10^s: the whole
// part, and how the rest compares with one half (-1 below, 0 exactly, +1
// above). False when the scaling does not fit the exact arithmetic here.
struct Scaled {
  u128 whole;
  int restVsHalf;
};

bool Scale(std::uint64_t m, int q, int s, Scaled& out) noexcept {
  if (s >= 0) {
    if (s > kMaxPow5) return false;
    // m * 2^q * 10^s = (m * 5^s) * 2^(q + s)
    const u128 p = static_cast<u128>(m) * kPow5[s];  // < 2^116
    const int t = q + s;
    if (t >= 0) {  // at least 2^52 * 2^t: far more than 15 digits
      out = {~static_cast<u128>(0), -1};
      return true;
    }
    const int sh = -t;
    if (sh >= 128) {
      out = {0, -1};
      return true;
    }
    const u128 rest = p & ((static_cast<u128>(1) << sh) - 1);
    const u128 half = static_cast<u128>(1) << (sh - 1);
    out = {p >> sh, rest < half ? -1 : rest == half ? 0 : 1};
    return true;
  }
  const int k = -s;
  if (k > kMaxPow5) return false;
  // m * 2^q / 10^k = m * 2^(q - k) / 5^k
  const int r = q - k;
  u128 num, den;
  if (r >= 0) {
    if (r > 74) return false;
    num = static_cast<u128>(m) << r;
    den = kPow5[k];
  } else {
    if (-r > 64) return false;
    num = m;
    den = static_cast<u128>(kPow5[k]) << -r;
  }
  const u128 whole = num / den;
  const u128 twiceRest = (num - whole * den) * 2;
  out = {whole, twiceRest < den ? -1 : twiceRest == den ? 0 : 1};
  return true;
}

constexpr auto kInvPow10 = [] {
  std::array<double, 16> p{};
  double v = 1.0;
  for (double& x : p) {
    x = 1.0 / v;
    v *= 10.0;
  }
  return p;
}();

// n / 10^k and n % 10^k for n < 2^53 and k in [0, 15], through a double
// estimate that is off by at most one (no integer division on this path).
inline std::uint64_t DivPow10(std::uint64_t n, int k, std::uint64_t& rest) noexcept {
  const std::uint64_t d = kPow10[k];
  std::uint64_t q = static_cast<std::uint64_t>(static_cast<double>(n) * kInvPow10[k]);
  if (q * d > n) --q;
  rest = n - q * d;
  if (rest >= d) {
    ++q;
    rest -= d;
  }
  return q;
}

// A rounded decimal: count significant digits in n (no trailing zeros),
// the first of them at the decimal exponent e.
struct Decimal {
  std::uint64_t n;
  int e;
  int count;
};

// The magnitude rounded to p significant digits as C's printf rounds it.
// False when the exact arithmetic here cannot decide (an exact tie, a
// subnormal or non-finite value, an exponent out of its reach).
bool Round(double magnitude, int p, Decimal& out) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7FF) return false;
  const std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  const int q = biased - 1075;  // magnitude = m * 2^q, 2^52 <= m < 2^53

  // Decimal exponent e with 10^e <= magnitude < 10^(e+1): estimated from the
  // binary one, then settled by the exact whole part.
  int e = ((q + 52) * 78913) >> 18;  // floor((q + 52) * log10(2))
  const std::uint64_t low = kPow10[p - 1], high = kPow10[p];
  std::uint64_t n = 0;
  for (int attempt = 0;; ++attempt) {
    Scaled sc;
    if (attempt == 3 || !Scale(m, q, p - 1 - e, sc)) return false;
    if (sc.whole >= high) { ++e; continue; }
    if (sc.whole < low) { --e; continue; }
    if (sc.restVsHalf == 0) return false;  // an exact tie
    n = static_cast<std::uint64_t>(sc.whole) + (sc.restVsHalf > 0 ? 1 : 0);
    break;
  }
  if (n == high) {  // 99...95 rounded up to the next power of ten
    n = low;
    ++e;
  }
  int count = p;
  while (n % 10 == 0) {
    n /= 10;
    --count;
  }
  out = {n, e, count};
  return true;
}

// The length of "%.<p>G" for the rounded decimal, without the sign.
std::size_t GeneralLength(const Decimal& d, int p) noexcept {
  if (d.e >= -4 && d.e < p) {
    if (d.e < 0) return static_cast<std::size_t>(1 - d.e + d.count);  // 0.000ddd
    const int frac = d.count - (d.e + 1);
    return static_cast<std::size_t>(d.e + 1 + (frac > 0 ? frac + 1 : 0));
  }
  const int absExp = d.e < 0 ? -d.e : d.e;
  return static_cast<std::size_t>(1 + (d.count > 1 ? d.count : 0) + 2 + (absExp >= 100 ? 3 : 2));
}

// Writes "%.<p>G" of the rounded decimal so that it ends just before end.
void WriteGeneral(const Decimal& d, int p, char* end) noexcept {
  char* at = end;
  if (d.e >= -4 && d.e < p) {  // positional
    if (d.e < 0) {
      at = WriteDigits(at, d.n, d.count);
      for (int i = 0; i < -d.e - 1; ++i) *--at = '0';
      *--at = '.';
      *--at = '0';
    } else if (d.count <= d.e + 1) {  // integral
      WriteDigits(at, d.n * kPow10[d.e + 1 - d.count], d.e + 1);
    } else {
      const int frac = d.count - (d.e + 1);
      std::uint64_t fraction;
      const std::uint64_t whole = DivPow10(d.n, frac, fraction);
      at = WriteDigits(at, fraction, frac);
      *--at = '.';
      WriteDigits(at, whole, d.e + 1);
    }
    return;
  }
  const int absExp = d.e < 0 ? -d.e : d.e;  // d.ddddE+XX
  at = WriteDigits(at, static_cast<std::uint64_t>(absExp), absExp >= 100 ? 3 : 2);
  *--at = d.e < 0 ? '-' : '+';
  *--at = 'E';
  std::uint64_t tail;
  const std::uint64_t first = DivPow10(d.n, d.count - 1, tail);
  if (d.count > 1) {
    at = WriteDigits(at, tail, d.count - 1);
    *--at = '.';
  }
  *--at = static_cast<char>('0' + first);
}

// "%.<p>G" through the standard library (locale-independent), for what
// Round leaves; upper-cased as %G writes it. 0 when longer than 20.
std::size_t GeneralLibrary(double value, int p, char* end) noexcept {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, p);
  const std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  if (n > kFieldWidth) return 0;
  for (std::size_t i = 0; i < n; ++i)
    if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] = static_cast<char>(buf[i] - 32);
  std::memcpy(end - n, buf, n);
  return n;
}

// The number text, written so that it ends just before end; returns its
// length, at most 20: with 15 significant digits, or as many fewer as it
// takes to fit.
std::size_t TextBackwards(double value, char* end) noexcept {
  if (value == 0.0) {  // negative zero included
    end[-1] = '0';
    return 1;
  }
  const bool negative = std::signbit(value);
  const double magnitude = negative ? -value : value;
  for (int p = 15; p > 0; --p) {
    Decimal d;
    if (Round(magnitude, p, d)) {
      const std::size_t n = GeneralLength(d, p) + (negative ? 1 : 0);
      if (n > kFieldWidth) continue;
      WriteGeneral(d, p, end);
      if (negative) end[-static_cast<std::ptrdiff_t>(n)] = '-';
      return n;
    }
    if (const std::size_t n = GeneralLibrary(value, p, end)) return n;
  }
  return 0;  // unreachable: "-1E-308" has 7 characters
}

// 8 decimal digits of v < 10^8 in one word, the first digit in the lowest
// byte, so that storing the word writes them in reading order.
inline std::uint64_t Digits8(std::uint32_t v) noexcept {
  const std::uint64_t merged = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  const std::uint64_t top = ((merged * 10486ULL) >> 20) & ((0x7FULL << 32) | 0x7FULL);
  const std::uint64_t hundreds = ((merged - 100ULL * top) << 16) + top;
  std::uint64_t tens = (hundreds * 103ULL) >> 10;
  tens &= (0xFULL << 48) | (0xFULL << 32) | (0xFULL << 16) | 0xFULL;
  tens += (hundreds - 10ULL * tens) << 8;
  return tens + 0x3030303030303030ULL;
}

// The last n (1 to 16) digits of the 16-digit text (high, low) at p. Writes
// up to 8 bytes past p + n.
inline void StoreLastDigits(char* p, std::uint64_t high, std::uint64_t low, int n) noexcept {
  if (n <= 8) {
    const std::uint64_t w = low >> (8 * (8 - n));
    std::memcpy(p, &w, 8);
  } else {
    const std::uint64_t w = high >> (8 * (16 - n));
    std::memcpy(p, &w, 8);
    std::memcpy(p + n - 8, &low, 8);
  }
}

// The field of a value that is 0 or positional from 1 up to 2^49, without
// branches on the digits: the whole part comes straight from the mantissa,
// the fraction is rounded exactly to the digits left of the 15. Writes the
// 20 characters at field and scratch up to kLineSlack bytes after them.
// False (nothing written) for other values, exact ties, and a carry into a
// new digit.
[[gnu::always_inline]] inline bool FastField(double value, char* field) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t blanks = 0x2020202020202020ULL;
  if ((bits << 1) == 0) {  // zero of either sign
    std::memcpy(field, &blanks, 8);
    std::memcpy(field + 8, &blanks, 8);
    std::memcpy(field + 12, &blanks, 8);
    field[19] = '0';
    return true;
  }
  const int q = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
  if (q < -52 || q > -4) return false;  // below 1, or at least 2^49
  const int negative = static_cast<int>(bits >> 63);
  const std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  const int fracBits = -q;
  std::uint64_t whole = m >> fracBits;
  const std::uint64_t fraction = m & ((1ULL << fracBits) - 1);

  // Digits of the whole part: the bit length gives the count or one less.
  int wholeDigits = ((64 - std::countl_zero(whole)) * 1233) >> 12;
  if (whole >= kPow10[wholeDigits]) ++wholeDigits;
  if (wholeDigits > 14) return false;
  const int fracDigits = 15 - wholeDigits;  // 1 to 14

  // fraction * 2^q * 10^f = fraction * 5^f * 2^(q + f); the shift -(q + f)
  // lies between 3 and 38 for these magnitudes, so the rounded digits and
  // the rest both come from 64-bit words of the product.
  const u128 scaled = static_cast<u128>(fraction) * kPow5[fracDigits];
  const int shift = fracBits - fracDigits;
  const std::uint64_t scaledLow = static_cast<std::uint64_t>(scaled);
  const std::uint64_t scaledHigh = static_cast<std::uint64_t>(scaled >> 64);
  const std::uint64_t rest = scaledLow & ((1ULL << shift) - 1);
  const std::uint64_t half = 1ULL << (shift - 1);
  if (rest == half) return false;
  std::uint64_t frac = ((scaledLow >> shift) | (scaledHigh << (64 - shift))) + (rest > half ? 1 : 0);
  if (frac == kPow10[fracDigits]) {  // the fraction rounds up to one
    ++whole;
    frac = 0;
    if (whole == kPow10[wholeDigits]) return false;  // one digit more
  }

  const std::uint64_t kZeros = 0x3030303030303030ULL;
  const std::uint64_t wholeLow = Digits8(static_cast<std::uint32_t>(whole % 100000000));
  const std::uint64_t wholeHigh =
      wholeDigits > 8 ? Digits8(static_cast<std::uint32_t>(whole / 100000000)) : kZeros;
  const std::uint64_t fracLow = Digits8(static_cast<std::uint32_t>(frac % 100000000));
  const std::uint64_t fracHigh =
      fracDigits > 8 ? Digits8(static_cast<std::uint32_t>(frac / 100000000)) : kZeros;
  // Trailing zeros of the fraction: '0' bytes at the high end of its text.
  const std::uint64_t zerosLow = fracLow ^ kZeros;
  const std::uint64_t zerosHigh = fracHigh ^ kZeros;
  const int trailing = zerosLow ? std::countl_zero(zerosLow) / 8
                                : 8 + (zerosHigh ? std::countl_zero(zerosHigh) / 8 : 8);
  const int shown = trailing >= fracDigits ? 0 : fracDigits - trailing;
  const int length = negative + wholeDigits + (shown ? shown + 1 : 0);

  std::memcpy(field, &blanks, 8);
  std::memcpy(field + 8, &blanks, 8);
  std::memcpy(field + 12, &blanks, 8);
  char* at = field + kFieldWidth - length;
  *at = '-';  // overwritten by the first digit when positive
  at += negative;
  StoreLastDigits(at, wholeHigh, wholeLow, wholeDigits);
  at += wholeDigits;
  *at++ = '.';  // past the field when no fraction is shown
  StoreLastDigits(at, fracHigh, fracLow, fracDigits);
  return true;
}

// The field at field; may scratch kLineSlack bytes after it.
[[gnu::always_inline]] inline void WriteField(double value, char* field) noexcept {
  if (FastField(value, field)) return;
  char buf[kFieldWidth];
  const std::size_t n = TextBackwards(value, buf + kFieldWidth);
  std::memset(field, ' ', kFieldWidth - n);
  std::memcpy(field + (kFieldWidth - n), buf + kFieldWidth - n, n);
}

}  // namespace

std::size_t NumberText(double value, char* out) noexcept {
  char field[kFieldWidth + kLineSlack];
  WriteField(value, field);
  std::size_t start = 0;
  while (field[start] == ' ') ++start;
  std::memcpy(out, field + start, kFieldWidth - start);
  return kFieldWidth - start;
}

void FormatField(double value, char* out) noexcept {
  char field[kFieldWidth + kLineSlack];
  WriteField(value, field);
  std::memcpy(out, field, kFieldWidth);
}

void FormatLine(const host::Point& point, char* out) noexcept {
  // Left to right: each field's scratch lies where the next is written.
  WriteField(point.X, out);
  out[kFieldWidth] = ' ';
  WriteField(point.Y, out + kFieldWidth + 1);
  out[2 * kFieldWidth + 1] = ' ';
  WriteField(point.Z, out + 2 * kFieldWidth + 2);
  out[kLineWidth] = '\r';
  out[kLineWidth + 1] = '\n';
}

std::string CoordinateField(double value) {
  std::string s(kFieldWidth, ' ');
  FormatField(value, s.data());
  return s;
}

std::string CoordinateLine(const host::Point& point) {
  std::string s(kLineBytes + kLineSlack, ' ');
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
