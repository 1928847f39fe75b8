// The lowest layer of DXF reading: turns the bytes of an ASCII or binary DXF
// file into (group code, value) tags, and knows where each tag came from
// (line in ASCII, byte offset in binary) for error messages.
//
// Input is read through a bounded buffer (ByteSource), so a large file never
// sits in memory as a whole. A tag's text view is valid until the next call
// of Next().
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/ByteSource.h"
#include "platform/drawing/DxfNumbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuv::drawing {

// The value type a group code carries (DXF reference, "group code value
// types"). Unknown: no value type is defined for the code.
enum class ValueType : std::uint8_t { String, Double, Int16, Int32, Int64, Bool, Binary, Unknown };
inline constexpr int kMaxGroupCode = 1071;
extern const std::array<ValueType, kMaxGroupCode + 1> kGroupCodeTypes;
inline ValueType GroupCodeType(int code) noexcept {
  if (code < 0 || code > kMaxGroupCode) return ValueType::Unknown;
  return kGroupCodeTypes[code];
}

// Converts a number that the ASCII reader has already checked (DxfNumbers.h).
double ConvertCheckedNumber(std::string_view text) noexcept;

struct Tag {
  int code = 0;
  ValueType type = ValueType::String;
  std::string_view text;  // the value's text (ASCII); String and Binary values
  std::int64_t integer = 0;  // Int16, Int32, Int64, Bool
  // Double values: the binary reader converts them at once; the ASCII reader
  // checks them and leaves the conversion to Number(), so that values nobody
  // asks for cost no conversion.
  double number = 0.0;
  bool converted = false;
  // An ASCII number in the usual layout, whose magnitude is below 1e300.
  bool plain = false;
  double Number() const noexcept { return converted ? number : ConvertCheckedNumber(text); }
};

// A failure at a known place in the input; the loader adds the file name.
class TagError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest line (ASCII) or text (binary) the reader takes, in bytes. DXF
// texts hold at most 2049 characters (MTEXT and binary data are cut into
// chunks of a few hundred), which even as \U+XXXX escapes stay far below;
// a longer line is refused, so the input buffer never grows past it.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

inline constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// ASCII DXF: a group code line (blanks allowed around the number) and a value
// line, ended by LF, CR LF or LF CR (a source with UseCrLineEnds for CR
// alone). Numeric values are checked here; an integer group also takes a
// decimal number with a whole value.
class AsciiTagReader {
 public:
  explicit AsciiTagReader(ByteSource& source);
  // A reader that starts inside the input, at the start of a group code
  // line, after `linesBefore` lines (which line numbers count on from).
  AsciiTagReader(ByteSource& source, std::uint64_t linesBefore);
  // Reads the next tag; false at the end of input (between tags).
  bool Next(Tag& tag);
  // Passes over the rest of a record whose values nobody uses, in the usual
  // layout, without making tags: the value of each group 8 (a layer) goes to
  // onLayer, except after a group 101 (an embedded object). Stops before the next group code 0 line (the next
  // Next() reads it) and returns true. Anything that Next() might refuse or
  // that needs a closer look (a code or value in another layout, a number
  // that may leave the range of doubles, the end of input, a record longer
  // than kMaxLineBytes) returns false with the reader back where it was, to
  // read the record tag by tag.
  template <class OnLayer>
  bool SkimRecord(OnLayer&& onLayer);
  // Input offset of the last tag's group code line.
  std::uint64_t TagOffset() const noexcept {
    return src_.base() + static_cast<std::uint64_t>(tagBegin_ - src_.begin());
  }
  // Continues at `offset`, the start of a group code line after
  // `linesBefore` lines (seekable sources).
  void JumpTo(std::uint64_t offset, std::uint64_t linesBefore);
  ByteSource& Source() noexcept { return src_; }
  // Line of the last tag's group code (1-based).
  std::uint64_t Line() const noexcept { return line_; }
  std::uint64_t Place() const noexcept { return line_; }
  std::string Where() const { return Describe(line_); }
  static std::string Describe(std::uint64_t line) { return "line " + std::to_string(line); }

 private:
  [[noreturn]] void Fail(std::uint64_t line, const std::string& what) const;
  // Refuses a line longer than kMaxLineBytes, wherever the reading window
  // happens to cut it.
  [[noreturn, gnu::cold, gnu::noinline]] void LineTooLong(std::uint64_t line);
  // A group code line in any layout but the usual three columns (read
  // inline), and its errors: kept out of the hot path of Next().
  [[gnu::cold, gnu::noinline]] int ParseCode(const char* p, const char* nl, bool noValue);
  // Refuses a value line that does not fit its group code's type.
  [[noreturn, gnu::cold, gnu::noinline]] void BadValue(int code, ValueType type,
                                                       std::string_view v) const;
  // A number in its usual layout, read in one pass; false for anything else.
  bool Fast(Tag& tag, int code, ValueType type, const char* vb, const char* e);
  void Value(Tag& tag, int code, ValueType type, const char* vb, const char* ve);
  // Reads on; refuses a line that has grown past kMaxLineBytes from `from`
  // (the line numbered `line`) without its end.
  void MoreInput(const char* from, std::uint64_t line);

  ByteSource& src_;
  const char* p_;
  const char* tagBegin_;
  std::uint64_t line_ = 0;   // group code line of the current tag
  std::uint64_t lines_ = 0;  // lines consumed
};

#if defined(__SSE2__)
namespace skim {

// Bytes of the 32 at lo, hi that equal c, as bits.
inline std::uint32_t Mask(__m128i lo, __m128i hi, char c) {
  const __m128i b = _mm_set1_epi8(c);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, b))) |
         (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, b))) << 16);
}

// The tag at p, whose code line (LF, or CR LF with kValueStart 5) ends
// before kValueStart: true when its value line ends within the 32 bytes and
// needs nothing more than this look (not a layer, not an embedded object; a
// number or integer in the usual layout), with `next` the offset after it.
template <unsigned kValueStart>
inline bool Look(const char* p, __m128i lo, __m128i hi, std::uint32_t ends, int code,
                 unsigned& next) {
  constexpr std::uint32_t kCode = (1u << kValueStart) - 1u;
  const std::uint32_t valueEnds = ends & ~kCode;
  if (valueEnds == 0) return false;
  const unsigned nl = static_cast<unsigned>(std::countr_zero(valueEnds));
  next = nl + 1;
  const ValueType type = GroupCodeType(code);
  if (type == ValueType::String || type == ValueType::Binary || type == ValueType::Unknown)
    return code != 8 && code != 101;
  // CR LF: the value ends before the CR.
  const unsigned ve = kValueStart == 5 && p[nl - 1] == '\r' ? nl - 1 : nl;
  const std::uint32_t value = ((1u << ve) - 1u) & ~kCode;  // the value's bytes
  // Digits, and at most a leading minus and (in numbers) one point.
  const __m128i nine = _mm_set1_epi8(9), zero = _mm_set1_epi8('0');
  const __m128i dlo = _mm_sub_epi8(lo, zero), dhi = _mm_sub_epi8(hi, zero);
  const std::uint32_t digits =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(dlo, nine), dlo))) |
      (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(dhi, nine), dhi))) << 16);
  const bool minus = p[kValueStart] == '-';
  std::uint32_t other = value & ~digits;
  if (minus) other &= ~(1u << kValueStart);
  if (type == ValueType::Double)
    return (digits & value) != 0 && (other & (other - 1)) == 0 && (other & ~Mask(lo, hi, '.')) == 0;
  // At most 18 digits, as Next() takes them in one pass.
  return (digits & value) != 0 && other == 0 && ve - kValueStart - minus <= 18;
}

}  // namespace skim
#endif

template <class OnLayer>
bool AsciiTagReader::SkimRecord(OnLayer&& onLayer) {
  // A tag is looked at with this many bytes ahead (unless the input ends):
  // more than any number in the usual layout takes.
  constexpr std::ptrdiff_t kAhead = 256;
  constexpr auto kLong = static_cast<std::ptrdiff_t>(kMaxLineBytes);
  const char* start = p_;  // kept in the window, to go back to
  const char* p = p_;
  const char* e = src_.end();
  std::uint64_t tags = 0;
  bool embedded = false;
  // Reads on, keeping the record; false for a record or line too long to
  // keep.
  auto readOn = [&] {
    if (p - start > kLong || e - p > kLong) return false;
    const std::ptrdiff_t at = p - start;
    src_.Refill(start);
    p_ = start;
    p = start + at;
    e = src_.end();
    return true;
  };
  for (;;) {
    if (e - p < kAhead && !src_.AtEnd()) {
      if (!readOn()) break;
      continue;
    }
#if defined(__SSE2__)
    // The usual tag in one look at 32 bytes: a three-column code line, and
    // a number or a text whose line ends within them.
    if (e - p >= 32) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const std::uint32_t ends = skim::Mask(lo, hi, '\n');
      const int code = ThreeColumnCode(p);
      unsigned next = 0;
      if (code > 0 && ((ends & 0xFu) == 0x8u ? skim::Look<4>(p, lo, hi, ends, code, next)
                       : (ends & 0x1Fu) == 0x10u && p[3] == '\r' &&
                             skim::Look<5>(p, lo, hi, ends, code, next))) {
        p += next;
        ++tags;
        continue;
      }
    }
#endif
    // Any other code line of a few leading blanks, up to four digits and a
    // line end (LF or CR LF).
    const char* vb = p;
    while (vb < e && *vb == ' ' && vb - p < 8) ++vb;
    const char* digits = vb;
    int code = 0;
    while (vb < e && IsDigit(*vb) && vb - digits < 4) code = code * 10 + (*vb++ - '0');
    if (vb == digits || code > kMaxGroupCode) break;
    if (vb < e && *vb == '\r') ++vb;
    if (vb >= e || *vb != '\n') break;
    ++vb;
    if (code == 0) {
      p_ = p;
      lines_ += 2 * tags;
      return true;
    }
    const char* nl;
    const ValueType type = GroupCodeType(code);
    if (type == ValueType::Double) {
      bool mayOverflow = false;
      nl = ScanPlainNumber(vb, e, mayOverflow);
      if (mayOverflow) break;
    } else if (type == ValueType::Int16 || type == ValueType::Int32 ||
               type == ValueType::Int64 || type == ValueType::Bool) {
      std::int64_t v;
      nl = ScanPlainInteger(vb, e, v);
    } else {
      nl = static_cast<const char*>(std::memchr(vb, '\n', static_cast<std::size_t>(e - vb)));
      if (!nl && !src_.AtEnd()) {  // a long text line
        if (!readOn()) break;
        continue;
      }
      if (nl && code == 8 && !embedded) {
        // The value as Next() gives it: without a CR at either end.
        const char* b = vb;
        const char* ve = nl;
        if (ve > b && ve[-1] == '\r') --ve;
        if (ve > b && b[0] == '\r') ++b;
        onLayer(std::string_view{b, static_cast<std::size_t>(ve - b)});
      }
      if (code == 101) embedded = true;
    }
    if (!nl || nl - vb > kLong) break;
    p = nl + 1;
    ++tags;
  }
  p_ = start;
  return false;
}

// Binary DXF after the sentinel: 1-byte group codes with the 255 escape (R12
// style) or 2-byte codes, detected from the first tag; values typed by code.
class BinaryTagReader {
 public:
  // The source is positioned at the sentinel.
  explicit BinaryTagReader(ByteSource& source);
  bool Next(Tag& tag);
  // Byte offset of the last tag's group code.
  std::uint64_t Offset() const noexcept { return offset_; }
  std::uint64_t Place() const noexcept { return offset_; }
  std::string Where() const { return Describe(offset_); }
  static std::string Describe(std::uint64_t offset) {
    return "byte offset " + std::to_string(offset);
  }

 private:
  [[noreturn]] void Fail(std::uint64_t offset, const std::string& what) const;

  ByteSource& src_;
  const char* p_;
  bool shortCodes_ = false;
  std::uint64_t offset_ = 0;
};

}  // namespace zuv::drawing
