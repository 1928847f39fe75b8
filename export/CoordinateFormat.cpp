#include "export/CoordinateFormat.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ZUV_PORTABLE_DIGITS)
#include <emmintrin.h>
#endif

#include "support/Ascii.h"

namespace zuv::exporting {
namespace {

using u128 = unsigned __int128;
// Texts are composed in words whose lowest byte is the first character.
static_assert(std::endian::native == std::endian::little);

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

// "%.<p>G" through the standard library (exact and locale-independent), for
// the values the positional and exponent fields leave; upper-cased as %G
// writes it. 0 when longer than 20.
std::size_t GeneralLibrary(double value, int p, char* end) noexcept {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, p);
  const std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  if (n > kFieldWidth) return 0;
  for (std::size_t i = 0; i < n; ++i)
    buf[i] = ascii::ToUpper(buf[i]);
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
  for (int p = 15; p > 0; --p)
    if (const std::size_t n = GeneralLibrary(value, p, end)) return n;
  return 0;  // unreachable: "-1E-308" has 7 characters
}


// The 16 decimal digits of n < 10^16 (leading zeros included) as a 16-byte
// text, the first character in the lowest byte, and how many '0' characters
// it ends with (16 for n = 0).
struct DigitText {
  u128 text;
  int trailingZeros;
};

#if defined(__SSE2__) && !defined(ZUV_PORTABLE_DIGITS)
// Both halves of eight digits at once in 16-bit lanes: each group of four
// digits is divided by 1000, 100, 10 and 1 through multiplications by
// reciprocals, and the tens taken off.
inline DigitText SixteenDigits(std::uint64_t n) noexcept {
  const std::uint64_t upper = n / 100000000;
  const __m128i halves = _mm_set_epi64x(static_cast<long long>(n - upper * 100000000),
                                        static_cast<long long>(upper));
  const __m128i high4 =
      _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(static_cast<int>(0xd1b71759))), 45);
  const __m128i low4 = _mm_sub_epi32(halves, _mm_mul_epu32(high4, _mm_set1_epi32(10000)));
  const __m128i groups = _mm_unpacklo_epi32(_mm_unpacklo_epi16(high4, low4),
                                            _mm_unpackhi_epi16(high4, low4));  // 4 x 4 digits
  const __m128i times4 = _mm_slli_epi16(groups, 2);
  const __m128i pairs = _mm_unpacklo_epi16(times4, times4);
  const __m128i reciprocals =
      _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
  const __m128i shifts =
      _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
  const auto split = [&](__m128i quads) {  // two groups, each in four lanes
    const __m128i prefixes = _mm_mulhi_epu16(_mm_mulhi_epu16(quads, reciprocals), shifts);
    return _mm_sub_epi16(prefixes,
                         _mm_slli_epi64(_mm_mullo_epi16(prefixes, _mm_set1_epi16(10)), 16));
  };
  const __m128i digits = _mm_add_epi8(
      _mm_packus_epi16(split(_mm_unpacklo_epi32(pairs, pairs)),
                       split(_mm_unpackhi_epi32(pairs, pairs))),
      _mm_set1_epi8('0'));
  const unsigned zeros =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_set1_epi8('0'))));
  const std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
  const std::uint64_t high =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
  return {(static_cast<u128>(high) << 64) | low,
          std::countl_zero(static_cast<std::uint16_t>(~zeros))};
}
#else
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

inline DigitText SixteenDigits(std::uint64_t n) noexcept {
  const std::uint64_t upper = n / 100000000;
  const std::uint64_t kZeros = 0x3030303030303030ULL;
  const std::uint64_t low = Digits8(static_cast<std::uint32_t>(upper));
  const std::uint64_t high = Digits8(static_cast<std::uint32_t>(n - upper * 100000000));
  const std::uint64_t zerosHigh = high ^ kZeros, zerosLow = low ^ kZeros;
  const int trailing =
      (std::countl_zero(zerosHigh) + (zerosHigh ? 0 : std::countl_zero(zerosLow))) >> 3;
  return {(static_cast<u128>(high) << 64) | low, trailing};
}
#endif

// Byte masks and fillers for placing a text of up to 16 characters in a
// 16-byte word, the first character in the lowest byte.
constexpr u128 kAllBytes = ~static_cast<u128>(0);
constexpr auto kLowBytes = [] {  // the lowest k bytes
  std::array<u128, 17> t{};
  for (int k = 1; k <= 16; ++k) t[k] = kAllBytes >> (8 * (16 - k));
  return t;
}();
constexpr auto kPointAt = [] {  // '.' in byte k; none past the word
  std::array<u128, 17> t{};
  for (int k = 0; k < 16; ++k) t[k] = static_cast<u128>('.') << (8 * k);
  return t;
}();
// Blanks in the bytes before a text that starts at byte k, and the sign
// just before it when negative and there is room.
constexpr auto kLeadIn = [] {
  std::array<std::array<u128, 16>, 2> t{};
  const u128 blanks = kAllBytes / 0xFF * ' ';
  for (int k = 0; k < 16; ++k) {
    t[0][k] = t[1][k] = blanks & kLowBytes[k];
    if (k > 0) t[1][k] ^= static_cast<u128>(' ' ^ '-') << (8 * (k - 1));
  }
  return t;
}();

// Per binary exponent of a value in [1, 2^50): the digit count of the
// binade's smallest whole part, and the bits of the power of ten at which
// the count grows by one.
struct WholeDigits {
  std::uint64_t nextPowerBits;
  int digits;
};
constexpr auto kWholeDigits = [] {
  std::array<WholeDigits, 50> t{};
  for (int k = 0; k < 50; ++k) {
    int d = 1;
    while (d < 16 && kPow10[d] <= (1ULL << k)) ++d;
    t[k] = {std::bit_cast<std::uint64_t>(static_cast<double>(kPow10[d])), d};
  }
  return t;
}();

// The field of a value that is 0 or whose magnitude lies in [1, 1E15): the
// 15 significant digits come from one 64x64-bit product, rounded exactly
// (an exact tie to even, as printf rounds), and the text is composed in
// registers and written with two stores at fixed places. False (nothing
// written) for other values and for a carry into a 16th digit.
[[gnu::always_inline]] inline bool FastField(double value, char* field) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = bits & ~(1ULL << 63);
  constexpr std::uint64_t kOne = std::bit_cast<std::uint64_t>(1.0);
  constexpr std::uint64_t kLimit = std::bit_cast<std::uint64_t>(1e15);
  const std::uint64_t blanks = 0x2020202020202020ULL;
  if (magnitude - kOne >= kLimit - kOne) [[unlikely]] {
    if (magnitude != 0) return false;
    std::memcpy(field, &blanks, 8);  // zero of either sign
    std::memcpy(field + 8, &blanks, 8);
    std::memcpy(field + 12, &blanks, 8);
    field[19] = '0';
    return true;
  }
  const int negative = static_cast<int>(bits >> 63);
  const int binade = static_cast<int>(magnitude >> 52) - 1023;  // 0 to 49 here
  const std::uint64_t m = (magnitude & ((1ULL << 52) - 1)) | (1ULL << 52);
  const WholeDigits& wd = kWholeDigits[binade];
  const int wholeDigits = wd.digits + (magnitude >= wd.nextPowerBits);  // 1 to 15

  // value * 10^f = m * 5^f * 2^(f + binade - 52), f = 15 - wholeDigits; the
  // right shift lies between 3 and 38 for these magnitudes.
  const int f = 15 - wholeDigits;
  const u128 product = static_cast<u128>(m) * kPow5[f];
  const int shift = 52 - binade - f;
  const std::uint64_t low = static_cast<std::uint64_t>(product);
  const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
  std::uint64_t n = (low >> shift) | (high << (64 - shift));
  const std::uint64_t dropped = low << (64 - shift);  // the rest, left-aligned
  constexpr std::uint64_t kHalf = 1ULL << 63;
  n += (dropped > kHalf) | ((dropped == kHalf) & n);
  if (n >= kPow10[15]) [[unlikely]] return false;  // rounded up to one digit more

  // The 15 digits (behind the '0' that leads the 16), moved up so that the
  // text ends at the last byte: the trailing zeros of the fraction, or the
  // whole fraction when none of it shows, fall off the top. The fraction
  // then moves one byte further for the point.
  const DigitText text = SixteenDigits(n);
  const int start = text.trailingZeros < f ? text.trailingZeros : f + 1;  // text's first byte
  const u128 digits = (text.text >> 8) << (8 * start);
  const u128 wholePart = kLowBytes[start + wholeDigits];
  const u128 right = (digits & wholePart) | ((digits & ~wholePart) << 8) |
                     kPointAt[start + wholeDigits] | kLeadIn[negative][start];
  const std::uint32_t left = (negative & (start == 0)) ? 0x2D202020U : 0x20202020U;  // "   -"
  std::memcpy(field, &left, 4);
  std::memcpy(field + 4, &right, 16);
  return true;
}

// A whole number of scaled units and how the dropped rest compares with
// half a unit (above, exactly) and with nothing.
struct Truncated {
  std::uint64_t whole;
  bool aboveHalf, half, exact;
};

// The same value in units ten times larger.
inline Truncated DropDigit(const Truncated& t) noexcept {
  const std::uint64_t whole = t.whole / 10;
  const int digit = static_cast<int>(t.whole - whole * 10);
  return {whole, digit > 5 || (digit == 5 && !t.exact), digit == 5 && t.exact,
          digit == 0 && t.exact};
}

inline std::uint64_t RoundedToEven(const Truncated& t) noexcept {
  return t.whole + (t.aboveHalf | (t.half & (t.whole & 1)));
}

// The exponent form "d.ddddE-XX" of the values that survey data hold most
// often in it: magnitudes from 1E-13 up to 1E-4, and whole numbers from 2^53
// up to 2^64. Composed like the positional field: the mantissa right-aligned
// in the first 16 bytes (one whole digit), the exponent in the last four.
// False (nothing written) for other values and for a carry into a new power
// of ten.
bool ExponentField(double value, char* field) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = bits & ~(1ULL << 63);
  constexpr std::uint64_t kTiny = std::bit_cast<std::uint64_t>(1e-13);
  constexpr std::uint64_t kSmall = std::bit_cast<std::uint64_t>(1e-4);
  constexpr std::uint64_t kHuge = std::bit_cast<std::uint64_t>(9007199254740992.0);  // 2^53
  constexpr std::uint64_t kLimit = std::bit_cast<std::uint64_t>(18446744073709551616.0);  // 2^64
  const bool tiny = magnitude - kTiny < kSmall - kTiny;
  if (!tiny && magnitude - kHuge >= kLimit - kHuge) return false;
  const int negative = static_cast<int>(bits >> 63);
  const int q = static_cast<int>(magnitude >> 52) - 1075;
  const std::uint64_t m = (magnitude & ((1ULL << 52) - 1)) | (1ULL << 52);

  // floor(log10) or one less: the value scaled to 15 or 16 whole digits.
  int e = ((q + 52) * 78913) >> 18;
  Truncated t;
  if (tiny) {  // m * 2^q * 10^s = m * 5^s * 2^(q + s), s from 19 to 27
    const int s = 14 - e;
    if (s > kMaxPow5) return false;
    const u128 product = static_cast<u128>(m) * kPow5[s];
    const int shift = -(q + s);  // about 45 to 70
    const u128 rest = product & ((static_cast<u128>(1) << shift) - 1);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    t = {static_cast<std::uint64_t>(product >> shift), rest > half, rest == half, rest == 0};
  } else {  // a whole number m * 2^q below 2^64 divided by 10^(e - 14)
    const std::uint64_t whole = m << q;
    const std::uint64_t unit = kPow10[e - 14];
    const std::uint64_t quotient = whole / unit;
    const std::uint64_t rest = whole - quotient * unit;
    t = {quotient, 2 * rest > unit, 2 * rest == unit, rest == 0};
  }
  if (t.whole >= kPow10[15]) {
    t = DropDigit(t);
    ++e;
  }
  if (t.whole < kPow10[14]) return false;  // the estimate was one too high
  std::uint64_t n = RoundedToEven(t);
  if (n >= kPow10[15]) return false;
  DigitText text = SixteenDigits(n);
  if (negative && text.trailingZeros == 0) {  // 21 characters: one digit fewer
    n = RoundedToEven(DropDigit(t));
    if (n >= kPow10[14]) return false;
    text = SixteenDigits(n * 10);
  }

  const int start = text.trailingZeros < 14 ? text.trailingZeros : 15;
  const u128 digits = (text.text >> 8) << (8 * start);
  const u128 wholePart = kLowBytes[start + 1];
  const u128 mantissa = (digits & wholePart) | ((digits & ~wholePart) << 8) |
                        kPointAt[start + 1] | kLeadIn[negative][start];
  const int absExp = e < 0 ? -e : e;  // 2 digits here
  const char exponent[4] = {'E', e < 0 ? '-' : '+', kPairs[2 * absExp], kPairs[2 * absExp + 1]};
  std::memcpy(field, &mantissa, 16);
  std::memcpy(field + 16, exponent, 4);
  return true;
}

// The field at field; may scratch kLineSlack bytes after it.
[[gnu::always_inline]] inline void WriteField(double value, char* field) noexcept {
  if (FastField(value, field) || ExponentField(value, field)) return;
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

std::string CoordinateLine(const host::Point& point) {
  std::string s(kLineBytes + kLineSlack, ' ');
  FormatLine(point, s.data());
  s.resize(kLineWidth);
  return s;
}

bool TextUsesInsertionPoint(std::int32_t alignment) noexcept {
  return alignment == 0 || alignment == 3 || alignment == 5;
}

host::Point EntityPoint(const host::AcadEntity& entity, std::string_view chosenClassName) {
  if (chosenClassName == kCircleClass) return entity.GetPoint("Center");
  if (chosenClassName == kPointClass) return entity.GetPoint("Coordinates");
  if (chosenClassName == kBlockReferenceClass) return entity.GetPoint("InsertionPoint");
  if (chosenClassName == kTextClass) {
    const std::int32_t alignment = entity.GetInteger("Alignment");
    return entity.GetPoint(TextUsesInsertionPoint(alignment) ? "InsertionPoint"
                                                             : "TextAlignmentPoint");
  }
  throw host::HostError(host::err::InvalidProcedureCall,
                        "No point for the class " + std::string(chosenClassName));
}

}  // namespace zuv::exporting
