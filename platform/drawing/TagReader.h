// The lowest layer of DXF reading: turns the bytes of an ASCII or binary DXF
// file into (group code, value) tags, and knows where each tag came from
// (line in ASCII, byte offset in binary) for error messages.
//
// Input is read through a bounded buffer (ByteSource), so a large file never
// sits in memory as a whole. A tag's text view is valid until the next call
// of Next().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/ByteSource.h"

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
