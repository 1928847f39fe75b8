/*
 * Splits a DXF byte stream into tags, with one reader for the text form and one for the binary
 * form. Both keep p_ at the start of the next unread tag and move it on once a whole tag lies in
 * the source's window; when bytes run short they refill, which may move the window, and work from
 * the updated pointer. The text reader first tries a one-pass scan for plain numbers and falls
 * back to finding the line end and checking the value in full. The table of group codes decides
 * how a value is read, and malformed input ends in a TagError that carries its line or byte
 * offset.
 */
#include "platform/drawing/TagReader.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/drawing/DxfNumbers.h"
#include "support/Ascii.h"

namespace zuv::drawing {

// BinaryTagReader copies value bytes straight into native variables, which gives the right numbers
// just on a machine of this byte order.
static_assert(std::endian::native == std::endian::little, "binary DXF values are little-endian");

// ---------------------------------------------------------------------------
namespace {

// Later calls of set() override earlier ones, so the order matters: 310 to 319 become Binary after
// 300 to 369 were made String. The first call is needed because a zeroed entry would mean String;
// codes in the gaps, such as 80 to 89, keep Unknown.
constexpr std::array<ValueType, kMaxGroupCode + 1> MakeCodeTable() {
  std::array<ValueType, kMaxGroupCode + 1> types{};
  auto set = [&types](int from, int to, ValueType t) {
    for (int c = from; c <= to; ++c) types[static_cast<std::size_t>(c)] = t;
  };
  set(0, kMaxGroupCode, ValueType::Unknown);
  set(0, 9, ValueType::String);
  set(10, 59, ValueType::Double);
  set(60, 79, ValueType::Int16);
  set(90, 99, ValueType::Int32);
  set(100, 109, ValueType::String);
  set(110, 149, ValueType::Double);
  set(160, 169, ValueType::Int64);
  set(170, 179, ValueType::Int16);
  set(210, 239, ValueType::Double);
  set(270, 289, ValueType::Int16);
  set(290, 299, ValueType::Bool);
  set(300, 369, ValueType::String);
  set(310, 319, ValueType::Binary);
  set(370, 389, ValueType::Int16);
  set(390, 399, ValueType::String);
  set(400, 409, ValueType::Int16);
  set(410, 419, ValueType::String);
  set(420, 429, ValueType::Int32);
  set(430, 439, ValueType::String);
  set(440, 459, ValueType::Int32);
  set(460, 469, ValueType::Double);
  set(470, 481, ValueType::String);
  set(999, 1009, ValueType::String);
  set(1004, 1004, ValueType::Binary);
  set(1010, 1059, ValueType::Double);
  set(1060, 1070, ValueType::Int16);
  set(1071, 1071, ValueType::Int32);
  return types;
}

// The text from b to e without the blanks around it.
inline std::string_view TrimBlanks(const char* b, const char* e) {
  return ascii::TrimLineBlanks({b, static_cast<std::size_t>(e - b)});
}

// Makes a value fit for an error message: at most 40 bytes, with control bytes written out, so
// 0x1B appears as \x1B. Bytes from 0x80 up pass through unchanged.
std::string Shown(std::string_view v) {
  std::string s;
  for (char c : v.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    } else {
      s += c;
    }
  }
  if (v.size() > 40) s += "...";
  return s;
}

const char* TypeName(ValueType t) {
  switch (t) {
    case ValueType::Double: return "a number";
    case ValueType::Bool: return "a flag (0 or 1)";
    default: return "an integer";
  }
}

}  // namespace

constexpr std::array<ValueType, kMaxGroupCode + 1> kGroupCodeTypes = MakeCodeTable();

// ---------------------------------------------------------------------------
AsciiTagReader::AsciiTagReader(ByteSource& source)
    : src_(source), p_(source.begin()), tagBegin_(p_) {
  // Skips a UTF-8 byte order mark, which would otherwise be taken as part of the first group code.
  // The length is tested again because the input may hold fewer than three bytes.
  src_.Ensure(p_, 3);
  if (src_.end() - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  tagBegin_ = p_;
}

AsciiTagReader::AsciiTagReader(ByteSource& source, std::uint64_t linesBefore)
    : src_(source), p_(source.begin()), tagBegin_(p_), line_(linesBefore), lines_(linesBefore) {}

void AsciiTagReader::JumpTo(std::uint64_t offset, std::uint64_t linesBefore) {
  src_.Restart(offset);
  // Pointers into the old window mean nothing after Restart(), so both are taken afresh.
  p_ = tagBegin_ = src_.begin();
  line_ = lines_ = linesBefore;
}


void AsciiTagReader::Fail(std::uint64_t line, const std::string& what) const {
  throw TagError("line " + std::to_string(line) + ": " + what);
}

namespace {

// The first LF in [p, e), or nullptr. Most value lines are short: the first
// 16 bytes are searched inline, the rest by memchr.
inline const char* FindLineEnd(const char* p, const char* e) {
#if defined(__SSE2__)
  if (e - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    // Bit i of the mask stands for byte i, so the lowest set bit is the first line end: a mask of
    // 0x44 gives p + 2.
    if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  return p < e ? static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)))
               : nullptr;
}

}  // namespace

// Expects line_ to be the group code's line already; the value stands on the line after it, hence
// the + 1.
void AsciiTagReader::BadValue(int code, ValueType type, std::string_view v) const {
  if (type == ValueType::Double)
    Fail(line_ + 1, "group code " + std::to_string(code) + " needs a finite number, found \"" +
                        Shown(v) + "\"");
  Fail(line_ + 1, "group code " + std::to_string(code) + " needs " + TypeName(type) +
                      ", found \"" + Shown(v) + "\"");
}

void AsciiTagReader::LineTooLong(std::uint64_t line) {
  // Set before the throw so that Line() and Where() also name the offending line.
  line_ = line;
  Fail(line, "a line longer than " + std::to_string(kMaxLineBytes) +
                 " bytes (not a DXF file, or a damaged one)");
}

// Returns a code from 0 to kMaxGroupCode or throws; with noValue set it throws in every case. That
// test comes last, so garbage at the end of the input is reported as garbage and not as a missing
// value.
int AsciiTagReader::ParseCode(const char* p, const char* nl, bool noValue) {
  if (nl - p > static_cast<std::ptrdiff_t>(kMaxLineBytes)) LineTooLong(lines_ + 1);
  // An optionally signed integer with blanks around it.
  int code = 0;
  const char* c = p;
  while (c < nl && ascii::IsLineBlank(*c)) ++c;
  const bool negative = c < nl && *c == '-';
  if (negative) ++c;
  // Seven digits at most keep the sum below 10,000,000, well inside an int. An eighth digit stops
  // the scan short of nl and is refused below.
  const char* digits = c;
  while (c < nl && IsDigit(*c) && c - digits < 7) code = code * 10 + (*c++ - '0');
  const bool hadDigits = c > digits;
  while (c < nl && ascii::IsLineBlank(*c)) ++c;
  line_ = lines_ + 1;
  if (!hadDigits || c != nl)
    Fail(line_, "expected a group code, found \"" + Shown(TrimBlanks(p, nl)) +
                    "\" (not a DXF file, or a damaged one)");
  if (negative || code > kMaxGroupCode)
    Fail(line_, "group code " + std::string(negative ? "-" : "") + std::to_string(code) +
                    " does not exist in DXF (damaged file?)");
  if (noValue) Fail(line_, "the file ends after a group code, without its value (truncated file?)");
  return code;
}

// On false, neither the tag nor the reader's position has changed, so Next() can read the same
// value the slower way. A number that may overflow takes that way too, for the full check in
// Value().
[[gnu::always_inline]] inline bool AsciiTagReader::Fast(Tag& tag, int code, ValueType type, const char* vb, const char* e) {
  const char* end = nullptr;
  if (type == ValueType::Double) {
    bool mayOverflow = false;
    end = ScanPlainNumber(vb, e, mayOverflow);
    if (!end || mayOverflow || end - vb > static_cast<std::ptrdiff_t>(kMaxLineBytes)) return false;
    tag.converted = false;
    tag.plain = true;
  } else if (type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64 ||
             type == ValueType::Bool) {
    std::int64_t v;
    end = ScanPlainInteger(vb, e, v);
    if (!end) return false;
    tag.integer = v;
  } else {
    return false;
  }
  tag.code = code;
  tag.type = type;
  // The scan ends at the LF, so for "12.5" with CR LF the byte before it is dropped and the text
  // is "12.5".
  tag.text = {vb, static_cast<std::size_t>((end[-1] == '\r' ? end - 1 : end) - vb)};
  line_ = lines_ + 1;
  lines_ += 2;
  p_ = end + 1;
  return true;
}

[[gnu::always_inline]] inline void AsciiTagReader::Value(Tag& tag, int code, ValueType type, const char* vb, const char* ve) {
  tag.code = code;
  tag.type = type;
  // One CR is taken off at either end. A line that is just a CR loses it here, and the next test
  // then sees an empty range.
  if (ve > vb && ve[-1] == '\r') --ve;
  if (ve > vb && vb[0] == '\r') ++vb;  // LF CR line ends
  switch (type) {
    case ValueType::String:
    case ValueType::Binary:
    case ValueType::Unknown:
      // Text keeps its surrounding blanks, unlike the numeric values below, which are trimmed
      // before they are checked.
      tag.text = {vb, static_cast<std::size_t>(ve - vb)};
      return;
    case ValueType::Double: {
      const std::string_view v = TrimBlanks(vb, ve);
      if (!IsFiniteNumber(v)) BadValue(code, type, v);
      tag.text = v;
      tag.converted = false;
      tag.plain = false;
      return;
    }
    default: {
      const std::string_view v = TrimBlanks(vb, ve);
      std::int64_t i;
      if (!ParseIntegerValue(v, i)) BadValue(code, type, v);
      tag.integer = i;
      tag.text = v;
      return;
    }
  }
}

// Every pass starts again from p_, which stays at the tag's group code until the tag is complete.
// A refill in the middle of a tag therefore costs a second look at its first line but loses
// nothing.
bool AsciiTagReader::Next(Tag& tag) {
  for (;;) {
    const char* p = p_;
    const char* e = src_.end();
    const char* nl1;
    // The usual layout, such as two blanks and a 0. The first three bytes are tested too, so that
    // p + 3 is sure to be the first line end.
    if (e - p >= 4 && p[3] == '\n' && p[0] != '\n' && p[1] != '\n' && p[2] != '\n')
      nl1 = p + 3;
    else
      nl1 = p < e ? static_cast<const char*>(std::memchr(p, '\n', e - p)) : nullptr;
    bool noValue = false;
    // An LF as the last byte of the window also counts as incomplete, since the value line after
    // it has not been seen.
    if (!nl1 || nl1 + 1 == e) {
      if (!src_.AtEnd()) {
        MoreInput(p, lines_ + 1);
        continue;
      }
      // The input ends here: a last group code without its value.
      if (!nl1 && TrimBlanks(p, e).empty()) return false;
      if (!nl1) nl1 = e;
      noValue = true;
    }
    // Three columns ended by LF or CR LF.
    int code = ((nl1 == p + 3 || (nl1 == p + 4 && p[3] == '\r')) && !noValue) ? ThreeColumnCode(p) : -1;
    if (code < 0) code = ParseCode(p, nl1, noValue);
    tagBegin_ = p;
    const ValueType type = GroupCodeType(code);
    const char* vb = nl1 + 1;
    if (Fast(tag, code, type, vb, e)) return true;

    const char* nl2 = FindLineEnd(vb, e);
    if (!nl2) {
      if (!src_.AtEnd()) {
        MoreInput(vb, lines_ + 2);
        continue;
      }
      nl2 = e;  // a last value line without its line end
    }
    if (nl2 - vb > static_cast<std::ptrdiff_t>(kMaxLineBytes)) LineTooLong(lines_ + 2);
    // Must come before Value(), whose error message counts from line_.
    line_ = lines_ + 1;
    lines_ += 2;
    // Without a final LF, nl2 is e itself, and stepping over it would leave the window.
    p_ = nl2 < e ? nl2 + 1 : e;
    Value(tag, code, type, vb, nl2);
    return true;
  }
}

void AsciiTagReader::MoreInput(const char* from, std::uint64_t line) {
  // Checked before reading on, so an endless line is refused instead of growing the buffer.
  if (static_cast<std::size_t>(src_.end() - from) > kMaxLineBytes) LineTooLong(line);
  // Passes p_ and not from: when the value line is cut off, its group code line must stay in the
  // window as well, because Next() reads the tag again from there.
  src_.Refill(p_);
}

// ---------------------------------------------------------------------------
BinaryTagReader::BinaryTagReader(ByteSource& source) : src_(source), p_(source.begin()) {
  if (!src_.Ensure(p_, kBinarySentinel.size()) ||
      std::string_view(p_, kBinarySentinel.size()) != kBinarySentinel)
    Fail(0, "not a binary DXF file");
  p_ += kBinarySentinel.size();
  offset_ = kBinarySentinel.size();
  if (src_.Ensure(p_, 2)) {
    const auto b0 = static_cast<unsigned char>(p_[0]);
    const auto b1 = static_cast<unsigned char>(p_[1]);
    // A two-byte file that opens with code 0 or 999 starts with 00 00 or E7 03 (0x03E7 is 999).
    // With one-byte codes, the 0 is followed by the first letter of its text, so the second byte
    // is not zero.
    shortCodes_ = !((b0 == 0 && b1 == 0) || (b0 == 0xE7 && b1 == 0x03));
  }
}


void BinaryTagReader::Fail(std::uint64_t offset, const std::string& what) const {
  throw TagError("byte offset " + std::to_string(offset) + ": " + what);
}

bool BinaryTagReader::Next(Tag& tag) {
  const char* p = p_;
  if (!src_.Ensure(p, 1)) {
    p_ = p;
    offset_ = src_.base() + static_cast<std::uint64_t>(p - src_.begin());
    return false;
  }
  offset_ = src_.base() + static_cast<std::uint64_t>(p - src_.begin());
  // Reads through p at each call, as Ensure() may have moved it along with the window.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  std::size_t head;
  int code;
  if (shortCodes_) {
    // The escape byte is followed by a two-byte code, low byte first: FF E8 03 gives 0x03E8, which
    // is 1000.
    if (byte(0) == 255) {
      if (!src_.Ensure(p, 3)) Fail(offset_, "the file ends inside a group code (truncated file?)");
      code = byte(1) | (byte(2) << 8);
      head = 3;
    } else {
      code = byte(0);
      head = 1;
    }
  } else {
    if (!src_.Ensure(p, 2)) Fail(offset_, "the file ends inside a group code (truncated file?)");
    code = static_cast<std::int16_t>(byte(0) | (byte(1) << 8));
    head = 2;
  }
  tag.code = code;
  const ValueType type = GroupCodeType(code);
  tag.type = type;
  auto need = [&](std::size_t n) {
    if (!src_.Ensure(p, head + n))
      Fail(offset_, "the file ends inside the value of group code " + std::to_string(code) +
                        " (truncated file?)");
  };
  // The type of the argument sets how many bytes are read; its value is overwritten. memcpy is
  // used because values follow codes of one to three bytes and need not be aligned. Signed types
  // keep their sign when widened: FE FF as an Int16 becomes -2.
  auto fixed = [&](auto value) {
    need(sizeof value);
    std::memcpy(&value, p + head, sizeof value);
    p_ = p + head + sizeof value;
    return value;
  };
  switch (type) {
    // Without a type the length of the value is unknown, so the next tag could not be found. The
    // ASCII reader can pass such codes on as text, since the line end bounds them.
    case ValueType::Unknown:
      Fail(offset_, "unknown group code " + std::to_string(code) + " (damaged file?)");
    case ValueType::Double: {
      const double d = fixed(double{});
      if (!std::isfinite(d))
        Fail(offset_, "group code " + std::to_string(code) + " holds a non-finite number");
      tag.number = d;
      tag.converted = true;
      return true;
    }
    case ValueType::Int16: tag.integer = fixed(std::int16_t{}); return true;
    case ValueType::Int32: tag.integer = fixed(std::int32_t{}); return true;
    case ValueType::Int64: tag.integer = fixed(std::int64_t{}); return true;
    case ValueType::Bool: tag.integer = fixed(std::uint8_t{}); return true;
    case ValueType::Binary: {
      // The length byte has to be in the window before it can say how much more to ask for. With a
      // two-byte code and length 3, the data starts at p + 3 and the next tag at p + 6.
      need(1);
      const std::size_t len = byte(head);
      need(1 + len);
      tag.text = {p + head + 1, len};
      p_ = p + head + 1 + len;
      return true;
    }
    case ValueType::String: {
      // Kept as an offset, since Refill() may move p. The search goes on where it stopped, so long
      // texts are not scanned again from their start.
      std::size_t scanned = 0;
      for (;;) {
        const char* from = p + head + scanned;
        const char* e = src_.end();
        const void* nul = from < e ? std::memchr(from, 0, e - from) : nullptr;
        if (nul) {
          const char* z = static_cast<const char*>(nul);
          tag.text = {p + head, static_cast<std::size_t>(z - (p + head))};
          p_ = z + 1;
          return true;
        }
        scanned = static_cast<std::size_t>(e - (p + head));
        if (scanned > kMaxLineBytes)
          Fail(offset_, "the text of group code " + std::to_string(code) + " is longer than " +
                            std::to_string(kMaxLineBytes) + " bytes (damaged file?)");
        if (!src_.Refill(p))
          Fail(offset_, "the file ends inside the text of group code " + std::to_string(code) +
                            " (truncated file?)");
      }
    }
  }
  return false;
}

}  // namespace zuv::drawing
