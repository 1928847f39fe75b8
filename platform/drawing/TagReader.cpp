#include "platform/drawing/TagReader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zuv::drawing {

static_assert(std::endian::native == std::endian::little, "binary DXF values are little-endian");

// ---------------------------------------------------------------------------
namespace {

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

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

inline std::string_view TrimBlanks(const char* b, const char* e) {
  while (b < e && IsBlank(*b)) ++b;
  while (e > b && IsBlank(e[-1])) --e;
  return {b, static_cast<std::size_t>(e - b)};
}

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

// A regular file is read with pread from its own position, so that several
// sources can share one descriptor; anything else with read().
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, bool owner, bool seekable, std::uint64_t size, std::uint64_t offset,
             std::size_t window = kWindow)
      : fd_(fd), owner_(owner), seekable_(seekable), size_(size), pos_(offset) {
    base_ = offset;
    window_ = window;
  }
  ~FileSource() override {
    if (owner_) ::close(fd_);
  }
  bool Seekable() const noexcept override { return seekable_; }
  std::uint64_t Size() const noexcept override { return size_; }
  std::unique_ptr<ByteSource> OpenAt(std::uint64_t offset, std::size_t window) const override {
    if (!seekable_) return ByteSource::OpenAt(offset, window);
    return std::make_unique<FileSource>(fd_, false, true, size_, offset, window);
  }

 protected:
  std::size_t Read(char* dst, std::size_t n) override {
    for (;;) {
      const ssize_t got = seekable_ ? ::pread(fd_, dst, n, static_cast<off_t>(pos_))
                                    : ::read(fd_, dst, n);
      if (got >= 0) {
        pos_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (errno == EINTR) continue;
      throw TagError(std::string("read failed: ") + std::strerror(errno));
    }
  }
  void Reposition(std::uint64_t offset) override {
    if (!seekable_) ByteSource::Reposition(offset);
    pos_ = offset;
  }

 private:
  int fd_;
  bool owner_;
  bool seekable_;
  std::uint64_t size_;
  std::uint64_t pos_;
};

class MemSource final : public ByteSource {
 public:
  explicit MemSource(std::string_view data, std::size_t offset = 0, std::size_t window = kWindow)
      : data_(data), pos_(offset) {
    base_ = offset;
    window_ = window;
  }
  bool Seekable() const noexcept override { return true; }
  std::uint64_t Size() const noexcept override { return data_.size(); }
  std::unique_ptr<ByteSource> OpenAt(std::uint64_t offset, std::size_t window) const override {
    return std::make_unique<MemSource>(data_, std::min<std::uint64_t>(offset, data_.size()),
                                       window);
  }

 protected:
  std::size_t Read(char* dst, std::size_t n) override {
    const std::size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  void Reposition(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, data_.size()));
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// A decimal number: [sign] digits [. digits] [e [sign] digits], at least one
// digit before the exponent. Checked by hand because most values of a file are
// never converted; only exponents that may overflow are converted here.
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

}  // namespace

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

constexpr std::array<ValueType, kMaxGroupCode + 1> kGroupCodeTypes = MakeCodeTable();

// ---------------------------------------------------------------------------
bool ByteSource::Refill(const char*& keep) {
  if (eof_) return false;
  const std::size_t from = static_cast<std::size_t>(keep - buf_.data());
  const std::size_t kept = size_ - from;
  if (from > 0 && kept > 0) std::memmove(buf_.data(), buf_.data() + from, kept);
  base_ += from;
  size_ = kept;
  if (buf_.size() - size_ < window_) buf_.resize(size_ + window_);
  const std::size_t got = Read(buf_.data() + size_, buf_.size() - size_);
  size_ += got;
  keep = buf_.data();
  if (got == 0) eof_ = true;
  return got > 0;
}

bool ByteSource::Ensure(const char*& p, std::size_t n) {
  while (static_cast<std::size_t>(end() - p) < n)
    if (!Refill(p)) return false;
  return true;
}

void ByteSource::Restart(std::uint64_t offset) {
  Reposition(offset);
  size_ = 0;
  base_ = offset;
  eof_ = false;
}

void ByteSource::Reposition(std::uint64_t) {
  throw TagError("the input cannot be read out of order");
}

std::unique_ptr<ByteSource> ByteSource::OpenAt(std::uint64_t, std::size_t) const {
  throw TagError("the input cannot be read out of order");
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TagError(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<FileSource>(fd, true, regular,
                                      regular ? static_cast<std::uint64_t>(st.st_size) : 0, 0);
}

std::unique_ptr<ByteSource> MemorySource(std::string_view data) {
  return std::make_unique<MemSource>(data);
}

// ---------------------------------------------------------------------------
AsciiTagReader::AsciiTagReader(ByteSource& source)
    : src_(source), p_(source.begin()), tagBegin_(p_) {
  src_.Ensure(p_, 3);
  if (src_.end() - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  tagBegin_ = p_;
}

AsciiTagReader::AsciiTagReader(ByteSource& source, std::uint64_t linesBefore)
    : src_(source), p_(source.begin()), tagBegin_(p_), line_(linesBefore), lines_(linesBefore) {}

void AsciiTagReader::JumpTo(std::uint64_t offset, std::uint64_t linesBefore) {
  src_.Restart(offset);
  p_ = tagBegin_ = src_.begin();
  line_ = lines_ = linesBefore;
}


void AsciiTagReader::Fail(std::uint64_t line, const std::string& what) const {
  throw TagError("line " + std::to_string(line) + ": " + what);
}

namespace {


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

}  // namespace

bool AsciiTagReader::Next(Tag& tag) {
  for (;;) {
    const char* p = p_;
    const char* e = src_.end();
    // Group codes are mostly written in three columns ("  0", " 10", "100").
    const char* nl1;
    if (e - p >= 4 && p[3] == '\n' && p[0] != '\n' && p[1] != '\n' && p[2] != '\n')
      nl1 = p + 3;
    else
      nl1 = p < e ? static_cast<const char*>(std::memchr(p, '\n', e - p)) : nullptr;
    bool noValue = false;
    if (!nl1 || nl1 + 1 == e) {
      if (!src_.AtEnd()) {
        src_.Refill(p_);
        continue;
      }
      // The input ends here: a last group code without its value.
      if (!nl1 && TrimBlanks(p, e).empty()) return false;
      if (!nl1) nl1 = e;
      noValue = true;
    }

    int code = 0;
    // Three columns, right-aligned: "  0", " 10", "330".
    if (nl1 == p + 3) {
      const unsigned d0 = static_cast<unsigned>(p[0] - '0'), d1 = static_cast<unsigned>(p[1] - '0'),
                     d2 = static_cast<unsigned>(p[2] - '0');
      if (d2 < 10) {
        if (d1 < 10) {
          if (d0 < 10) code = static_cast<int>(d0 * 100 + d1 * 10 + d2);
          else if (p[0] == ' ') code = static_cast<int>(d1 * 10 + d2);
          else code = -1;
        } else {
          code = (p[0] == ' ' && p[1] == ' ') ? static_cast<int>(d2) : -1;
        }
      } else {
        code = -1;
      }
      if (code >= 0 && !noValue) goto haveCode;
    }
    code = 0;
    {
    // Group code: an optionally signed integer with blanks around it.
    const char* c = p;
    while (c < nl1 && IsBlank(*c)) ++c;
    bool negative = false;
    if (c < nl1 && *c == '-') {
      negative = true;
      ++c;
    }
    const char* digits = c;
    while (c < nl1 && IsDigit(*c) && c - digits < 7) code = code * 10 + (*c++ - '0');
    const bool hadDigits = c > digits;
    while (c < nl1 && IsBlank(*c)) ++c;
    if (!hadDigits || c != nl1) {
      line_ = lines_ + 1;
      Fail(line_, "expected a group code, found \"" + Shown(TrimBlanks(p, nl1)) +
                      "\" (not a DXF file, or a damaged one)");
    }
    if (negative || code > kMaxGroupCode) {
      line_ = lines_ + 1;
      Fail(line_, "group code " + std::string(negative ? "-" : "") + std::to_string(code) +
                      " does not exist in DXF (damaged file?)");
    }
    if (noValue) {
      line_ = lines_ + 1;
      Fail(line_, "the file ends after a group code, without its value (truncated file?)");
    }
    }
  haveCode:
    tagBegin_ = p;
    const ValueType type = GroupCodeType(code);
    const char* vb = nl1 + 1;

    // Fast paths for numbers in their usual layout.
    if (type == ValueType::Double) {
      bool mayOverflow = false;
      const char* end = ScanPlainNumber(vb, e, mayOverflow);
      if (end && !mayOverflow) {
        tag.code = code;
        tag.type = type;
        tag.text = {vb, static_cast<std::size_t>((end[-1] == '\r' ? end - 1 : end) - vb)};
        tag.converted = false;
        line_ = lines_ + 1;
        lines_ += 2;
        p_ = end + 1;
        return true;
      }
    } else if (type == ValueType::Int16 || type == ValueType::Int32 || type == ValueType::Int64 ||
               type == ValueType::Bool) {
      std::int64_t v;
      const char* end = ScanPlainInteger(vb, e, v);
      if (end) {
        tag.code = code;
        tag.type = type;
        tag.text = {vb, static_cast<std::size_t>((end[-1] == '\r' ? end - 1 : end) - vb)};
        tag.integer = v;
        line_ = lines_ + 1;
        lines_ += 2;
        p_ = end + 1;
        return true;
      }
    }

    const char* nl2 = static_cast<const char*>(std::memchr(vb, '\n', e - vb));
    if (!nl2) {
      if (!src_.AtEnd()) {
        src_.Refill(p_);
        continue;
      }
      nl2 = e;  // a last value line without its line end
    }
    line_ = lines_ + 1;
    lines_ += 2;
    p_ = nl2 < e ? nl2 + 1 : e;
    const char* ve = nl2;
    if (ve > vb && ve[-1] == '\r') --ve;
    tag.code = code;
    tag.type = type;
    switch (type) {
      case ValueType::String:
      case ValueType::Binary:
      case ValueType::Unknown:
        tag.text = {vb, static_cast<std::size_t>(ve - vb)};
        return true;
      case ValueType::Double: {
        const std::string_view v = TrimBlanks(vb, ve);
        if (!IsFiniteNumber(v))
          Fail(line_ + 1, "group code " + std::to_string(code) +
                              " needs a finite number, found \"" + Shown(v) + "\"");
        tag.text = v;
        tag.converted = false;
        return true;
      }
      default: {
        const std::string_view v = TrimBlanks(vb, ve);
        const char* b = v.data();
        const char* vEnd = b + v.size();
        if (b < vEnd && *b == '+') ++b;
        std::int64_t i;
        const auto [ptr, ec] = std::from_chars(b, vEnd, i);
        if (ec != std::errc() || ptr != vEnd || b == vEnd)
          Fail(line_ + 1, "group code " + std::to_string(code) + " needs " + TypeName(type) +
                              ", found \"" + Shown(v) + "\"");
        tag.integer = i;
        tag.text = v;
        return true;
      }
    }
  }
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
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  std::size_t head;
  int code;
  if (shortCodes_) {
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
  auto fixed = [&](auto value) {
    need(sizeof value);
    std::memcpy(&value, p + head, sizeof value);
    p_ = p + head + sizeof value;
    return value;
  };
  switch (type) {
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
      need(1);
      const std::size_t len = byte(head);
      need(1 + len);
      tag.text = {p + head + 1, len};
      p_ = p + head + 1 + len;
      return true;
    }
    case ValueType::String: {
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
        if (!src_.Refill(p))
          Fail(offset_, "the file ends inside the text of group code " + std::to_string(code) +
                            " (truncated file?)");
      }
    }
  }
  return false;
}

}  // namespace zuv::drawing
