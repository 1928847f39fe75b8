// The tag layer: ASCII and binary splitting, value checks, places in errors,
// values that straddle the read buffer's chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/drawing/TagReader.h"

namespace {

using namespace zuv::drawing;

// An owned copy of one tag, so that a whole input can be compared after the reader has moved on.
// The line is that of the group code, not of the value below it.
struct Read {
  int code;
  std::string text;
  std::uint64_t line;
};

// Drains the reader until Next returns false. A TagError is not caught here, so AsciiError can use
// the same loop for inputs that must fail.
std::vector<Read> ReadAscii(const std::string& data) {
  auto src = MemorySource(data);
  AsciiTagReader r(*src);
  std::vector<Read> out;
  Tag t;
  while (r.Next(t)) out.push_back({t.code, std::string(t.text), r.Line()});
  return out;
}

// Returns the message of the TagError. Input that reads through gives "no error", which holds none
// of the expected fragments, so the caller's find then fails the test.
std::string AsciiError(const std::string& data) {
  try {
    ReadAscii(data);
  } catch (const TagError& e) {
    return e.what();
  }
  return "no error";
}

TEST(AsciiTagReader, LineEndsBlanksAndTheLastLine) {
  const std::string data =
      "\xEF\xBB\xBF  0\r\nSECTION\r\n"  // byte order mark, CR LF
      "\t2 \n  padded value \n"       // blanks around the code; value kept as is
      "999\ncomment\n"
      "  1\n\n"                       // empty value
      "0\nEOF";                       // no final line end
  const std::vector<Read> tags = ReadAscii(data);
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[0].code, 0);
  EXPECT_EQ(tags[0].text, "SECTION");
  EXPECT_EQ(tags[1].code, 2);
  EXPECT_EQ(tags[1].text, "  padded value ");
  // A 999 comment is handed on like other tags; this layer does not drop it.
  EXPECT_EQ(tags[2].code, 999);
  EXPECT_EQ(tags[3].text, "");
  EXPECT_EQ(tags[4].text, "EOF");
  EXPECT_EQ(tags[4].line, 9u);
}

TEST(AsciiTagReader, NumbersAreCheckedWhereTheCodeWantsOne) {
  struct Good {
    std::string text;
    double value;
  } good[] = {{"1", 1},          {"-1.5", -1.5},       {".5", 0.5},       {"1.", 1},
              {"1e5", 1e5},      {"1.5E-09", 1.5e-9},  {" +2 \r", 2},     {"1e-400", 0},
              {"3456789.123456789012", 3456789.123456789012},
              {"-0.000012345678901234", -0.000012345678901234},
              // Too small for a double without an exponent: zero, not infinite.
              {"0." + std::string(400, '0') + "1", 0}, {"-0." + std::string(330, '0') + "5e3", 0},
              {"0.0001e-320", 0}, {"1000e-330", 0}};
  for (const Good& g : good) {
    SCOPED_TRACE(g.text);
    // Code 10 asks for a double. The value " +2 \r" turns the line end into CR LF, so blanks and a
    // CR around a number are covered too.
    const std::string data = " 10\n" + g.text + "\n";
    auto src = MemorySource(data);
    AsciiTagReader r(*src);
    Tag t;
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.type, ValueType::Double);
    // Compares within a few units in the last place, and -0 equals 0, so the sign of an
    // underflowed value is not checked.
    EXPECT_DOUBLE_EQ(t.Number(), g.value);
  }
  // A 1 with its long run of zeros overflows a double without having an exponent, and must fail
  // just as 1e999 does. Underflow above is accepted as zero, overflow is not.
  for (const char* bad : {"", "abc", "1.2.3", "nan", "inf", "-infinity", "1e999",
                          "1" "000000000000000000000000000000000000000000000000000000000000000"
                          "000000000000000000000000000000000000000000000000000000000000000000"
                          "000000000000000000000000000000000000000000000000000000000000000000"
                          "000000000000000000000000000000000000000000000000000000000000000000"
                          "000000000000000000000000000000000000000000000000000000000000000000",
                          "0x10", "1,5", "1e", "--1", "1 2"}) {
    SCOPED_TRACE(bad);
    // The bad value is the fourth line, after 0, POINT and 20. A value error names the value's own
    // line, while Line() gives the code's.
    const std::string e = AsciiError("0\nPOINT\n 20\n" + std::string(bad) + "\n");
    EXPECT_NE(e.find("line 4:"), std::string::npos) << e;
    EXPECT_NE(e.find("group code 20"), std::string::npos) << e;
  }
  // 1E300 is a whole number but too large for a 64-bit integer, so accepting decimals must include
  // a range check. 0.1E1X starts as a valid 1 and fails for what trails it.
  for (const char* bad : {"1.5", "0.1E1X", "1E300", "x", "", "7 7", "1.0.0"}) {
    SCOPED_TRACE(bad);
    const std::string e = AsciiError(" 70\n" + std::string(bad) + "\n");
    EXPECT_NE(e.find("line 2:"), std::string::npos) << e;
    EXPECT_NE(e.find("group code 70 needs an integer"), std::string::npos) << e;
  }
  // Some exporters write integer groups as decimals; a whole value is taken.
  for (auto [text, value] : std::initializer_list<std::pair<const char*, std::int64_t>>{
           {"1.0", 1}, {"0.0", 0}, {"-3.000", -3}, {" 256.", 256}, {"2E1", 20}, {"+7.0", 7}}) {
    SCOPED_TRACE(text);
    const std::string data = " 62\n" + std::string(text) + "\n";
    auto s = MemorySource(data);
    AsciiTagReader r(*s);
    Tag t;
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.integer, value);
  }
  const std::string ints = " 70\n   -7 \n290\n1\n";
  auto src = MemorySource(ints);
  AsciiTagReader r(*src);
  Tag t;
  ASSERT_TRUE(r.Next(t));
  EXPECT_EQ(t.integer, -7);
  ASSERT_TRUE(r.Next(t));
  EXPECT_EQ(t.integer, 1);
}

TEST(AsciiTagReader, BadGroupCodesAndCutFiles) {
  const struct {
    std::string data;
    std::string expected;
  } cases[] = {
      {"0\nSECTION\nHELLO\nx\n", "line 3: expected a group code"},
      {"0\nSECTION\n1 0\nx\n", "line 3: expected a group code"},
      {"0\nSECTION\n5000\nx\n", "line 3: group code 5000 does not exist"},
      {"0\nSECTION\n-1\nx\n", "line 3: group code -1 does not exist"},
      {"0\nSECTION\n  2", "line 3: the file ends after a group code"},
      {"0\nSECTION\n  2\n", "line 3: the file ends after a group code"},
  };
  for (const auto& c : cases) {
    const std::string e = AsciiError(c.data);
    EXPECT_NE(e.find(c.expected), std::string::npos) << e;
  }
}

// Many tags of varied length and one value longer than a read chunk, so that
// tags straddle every kind of chunk boundary.
TEST(AsciiTagReader, TagsAcrossReadChunks) {
  std::string data;
  std::vector<std::string> values;
  // The lengths cycle through 23 steps plus the digits of i, which makes some 3 MB in all, so
  // several reads are needed and their ends fall at varied places within a tag.
  for (int i = 0; i < 150000; ++i) {
    values.push_back(std::string(static_cast<std::size_t>(i % 23), 'a' + i % 26) +
                     std::to_string(i));
    // Two bytes under the limit, so this value must still be accepted.
    if (i == 70000) values.back() = std::string(kMaxLineBytes - 2, 'L');
    // Odd tags end in CR LF and even ones in LF, so a chunk may also end between a CR and its LF.
    data += (i % 2 ? "  1\r\n" : "1\n") + values.back() + (i % 2 ? "\r\n" : "\n");
  }
  auto src = MemorySource(data);
  AsciiTagReader r(*src);
  Tag t;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(r.Next(t)) << i;
    // A plain comparison keeps a failure from printing a value of about 64 KB; the index is enough
    // to find it.
    ASSERT_TRUE(t.text == values[i]) << i;
    ASSERT_EQ(r.Line(), 2 * i + 1);
  }
  EXPECT_FALSE(r.Next(t));
}

// Binary DXF writer for the tests.
class Bin {
 public:
  explicit Bin(bool shortCodes = false) : short_(shortCodes) { s.assign(kBinarySentinel); }
  // Writes the code low byte first. With short codes, one byte serves below 255 and 0xFF announces
  // a two-byte code: 1071 is 0x042F and becomes FF 2F 04. 255 itself needs the long form because
  // its byte is the mark.
  Bin& Code(int code) {
    if (short_ && code < 255) {
      s += static_cast<char>(code);
    } else {
      if (short_) s += '\xFF';
      s += static_cast<char>(code & 0xFF);
      s += static_cast<char>(code >> 8);
    }
    return *this;
  }
  // The zero byte ends the text, so v must not contain one.
  Bin& Str(int code, const std::string& v) {
    Code(code);
    s += v;
    s += '\0';
    return *this;
  }
  // The type of v sets how many bytes are written, so callers must pass the exact width the group
  // code wants. A plain int for code 70 would write four bytes instead of two and shift what
  // follows.
  template <class T>
  Bin& Val(int code, T v) {
    Code(code);
    char raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    s.append(raw, sizeof v);
    return *this;
  }
  // Public so that tests can append raw bytes, cut the stream short or take its size as the offset
  // of the next tag.
  std::string s;

 private:
  bool short_;
};

// The reader is not told the code width; it has to find it from the stream.
TEST(BinaryTagReader, TypedValuesWithBothCodeWidths) {
  for (bool shortCodes : {false, true}) {
    SCOPED_TRACE(shortCodes ? "1-byte codes" : "2-byte codes");
    Bin b(shortCodes);
    b.Str(0, "SECTION").Val(10, 1.25).Val(70, std::int16_t{-3}).Val(90, std::int32_t{70000});
    // 1 << 40 does not fit in 32 bits, so a reader that took only four bytes would be caught.
    b.Val(160, std::int64_t{1} << 40).Val(290, std::uint8_t{1}).Str(1000, "xdata");
    b.Code(310);
    // A binary chunk starts with its length, here 3, and has no end mark. The zero byte among its
    // data must not end it.
    b.s += '\x03';
    b.s += std::string("\x00\x01\x02", 3);
    b.Val(1071, std::int32_t{-5});
    auto src = MemorySource(b.s);
    BinaryTagReader r(*src);
    Tag t;
    ASSERT_TRUE(r.Next(t));
    // The sentinel takes 22 bytes, so the first code starts at offset 22 with either width.
    EXPECT_EQ(r.Offset(), 22u);
    EXPECT_EQ(t.text, "SECTION");
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.Number(), 1.25);
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.integer, -3);
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.integer, 70000);
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.integer, std::int64_t{1} << 40);
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.integer, 1);
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.code, 1000);
    EXPECT_EQ(t.text, "xdata");
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.type, ValueType::Binary);
    EXPECT_EQ(t.text, std::string("\x00\x01\x02", 3));
    ASSERT_TRUE(r.Next(t));
    EXPECT_EQ(t.integer, -5);
    EXPECT_FALSE(r.Next(t));
  }
}

TEST(BinaryTagReader, FailuresNameTheByteOffset) {
  Bin unknown;
  unknown.Str(0, "SECTION");
  const std::size_t at = unknown.s.size();
  unknown.Code(85).Str(1, "x");
  Bin cut;
  cut.Str(0, "SECTION").Val(10, 2.0);
  // Leaves five of the double's eight bytes. The sentinel's 22 bytes and the 10 of the SECTION tag
  // put the cut tag at offset 32, and the error names that start, not the place where the bytes
  // ran out.
  cut.s.resize(cut.s.size() - 3);
  Bin nan;
  nan.Str(0, "SECTION").Val(20, std::numeric_limits<double>::quiet_NaN());
  const struct {
    std::string data;
    std::string expected;
  } cases[] = {
      {unknown.s, "byte offset " + std::to_string(at) + ": unknown group code 85"},
      {cut.s, "byte offset 32: the file ends inside the value of group code 10"},
      {nan.s, "byte offset 32: group code 20 holds a non-finite number"},
  };
  for (const auto& c : cases) {
    std::string e = "no error";
    try {
      auto src = MemorySource(c.data);
      BinaryTagReader r(*src);
      Tag t;
      while (r.Next(t)) {
      }
    } catch (const TagError& err) {
      e = err.what();
    }
    EXPECT_NE(e.find(c.expected), std::string::npos) << e;
  }
}

TEST(BinaryTagReader, StringAcrossAChunk) {
  Bin b;
  // Exactly the limit, which is still allowed; only a longer text is refused.
  const std::string big(kMaxLineBytes, 'x');
  b.Str(0, "SECTION");
  // The big text straddles the end of the first 1 MiB read.
  while (b.s.size() < ByteSource::kWindow - 1000) b.Str(1, std::string(1000, 'f'));
  // Each filler takes 1003 bytes, so the loop stops at 32 + 1045 * 1003 = 1048167, which is 409
  // bytes before the 1 MiB mark.
  const std::size_t before = b.s.size();
  b.Str(1, big).Str(1, "b");
  auto src = MemorySource(b.s);
  BinaryTagReader r(*src);
  Tag t;
  // Skips the fillers by size. The assertion ends the test if the tags run out before the big text
  // is found.
  do ASSERT_TRUE(r.Next(t));
  while (t.text.size() != big.size());
  EXPECT_TRUE(t.text == big);
  EXPECT_EQ(r.Offset(), before);
  ASSERT_TRUE(r.Next(t));
  EXPECT_EQ(t.text, "b");
}

// Input without line ends (or text ends) is refused once a line exceeds the
// limit: the buffer does not grow with it.
class Endless final : public ByteSource {
 public:
  explicit Endless(std::string head) : head_(std::move(head)) {}
  std::size_t Served() const { return served_; }

 protected:
  // Serves the rest of the head, then fills up with x. It returns n each time, so the reader never
  // sees an end and only its own limit can stop it.
  std::size_t Read(char* dst, std::size_t n) override {
    std::size_t k = 0;
    for (; k < n && pos_ < head_.size(); ++k) dst[k] = head_[pos_++];
    std::memset(dst + k, 'x', n - k);
    served_ += n;
    return n;
  }

 private:
  std::string head_;
  std::size_t pos_ = 0;
  std::size_t served_ = 0;
};

TEST(TagReaders, LineLongerThanTheLimitIsRefusedAtOnce) {
  // The run of x falls in turn into a value, a group code and a binary text. The binary head needs
  // its explicit length of 12 because it contains zero bytes.
  const struct {
    std::string head;
    bool binary;
    const char* expected;
  } cases[] = {
      {"  0\nSECTION\n  1\n", false, "line 4: a line longer than 65536 bytes"},
      {"  0\nSECTION\n", false, "line 3: a line longer than 65536 bytes"},
      {std::string(kBinarySentinel) + std::string("\0\0SECTION\0\x01\0", 12), true,
       "byte offset 32: the text of group code 1 is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Endless src(c.head);
    Tag t;
    try {
      if (c.binary) {
        BinaryTagReader r(src);
        while (r.Next(t)) {
        }
      } else {
        AsciiTagReader r(src);
        while (r.Next(t)) {
        }
      }
      ADD_FAILURE() << "no error";
    } catch (const TagError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    // Counts the bytes handed out, not those parsed. The limit is far smaller than a window, so a
    // few reads must be enough to refuse the line.
    EXPECT_LE(src.Served(), 3 * ByteSource::kWindow);
  }
}

}  // namespace
