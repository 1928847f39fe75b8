// Files the reader must refuse: each fails with DxfError naming the file and
// the line (ASCII) or byte offset (binary) where reading failed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

namespace fs = std::filesystem;
using zuv::drawing::DxfError;
using zuv::drawing::LoadDxf;

using Tags = std::vector<std::pair<std::string, std::string>>;

// ASCII DXF from (group code, value) lines, LF line ends.
std::string Ascii(const Tags& tags) {
  std::string s;
  for (const auto& [code, value] : tags) s += code + "\n" + value + "\n";
  return s;
}

// A valid drawing: one point in model space (lines 1..18).
const Tags kPointDrawing = {
    {"0", "SECTION"}, {"2", "ENTITIES"},                        // lines 1-4
    {"0", "POINT"},   {"8", "0"},                               // lines 5-8
    {"10", "1.5"},    {"20", "2.5"},     {"30", "3.5"},         // lines 9-14
    {"0", "ENDSEC"},  {"0", "EOF"}};                            // lines 15-18

// kPointDrawing with the value of tag i (line 2i+2) replaced.
std::string WithValue(std::size_t tagIndex, const std::string& value) {
  Tags tags = kPointDrawing;
  tags.at(tagIndex).second = value;
  return Ascii(tags);
}

// kPointDrawing with the group code of tag i (line 2i+1) replaced.
std::string WithCode(std::size_t tagIndex, const std::string& code) {
  Tags tags = kPointDrawing;
  tags.at(tagIndex).first = code;
  return Ascii(tags);
}

// kPointDrawing with a tag inserted before tag i (at line 2i+1).
std::string WithInserted(std::size_t tagIndex, const std::string& code, const std::string& value) {
  Tags tags = kPointDrawing;
  tags.insert(tags.begin() + tagIndex, {code, value});
  return Ascii(tags);
}

// Binary DXF, 2-byte group codes (R13 and later).
class Binary {
 public:
  Binary() { bytes_.assign("AutoCAD Binary DXF\r\n\x1a\0", 22); }
  Binary& Code(int code) {
    bytes_ += static_cast<char>(code & 0xff);
    bytes_ += static_cast<char>((code >> 8) & 0xff);
    return *this;
  }
  Binary& Str(int code, const std::string& s) {
    Code(code);
    bytes_ += s;
    bytes_ += '\0';
    return *this;
  }
  Binary& Double(int code, double v) {
    Code(code);
    char raw[8];
    std::memcpy(raw, &v, 8);
    bytes_.append(raw, 8);
    return *this;
  }
  Binary& Raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  std::size_t Size() const { return bytes_.size(); }
  std::string Bytes() const { return bytes_; }
  std::string Cut(std::size_t size) const { return bytes_.substr(0, size); }

 private:
  std::string bytes_;
};

// Binary head of a drawing with one POINT; offsets of its parts noted.
struct BinaryPoint {
  Binary b;
  std::size_t pointCode, xCode, yCode;
  BinaryPoint() {
    b.Str(0, "SECTION").Str(2, "ENTITIES");
    pointCode = b.Size();
    b.Str(0, "POINT").Str(8, "0");
    xCode = b.Size();
    b.Double(10, 1.5);
    yCode = b.Size();
    b.Double(20, 2.5).Double(30, 3.5);
  }
  std::string Complete() const { return Binary(b).Str(0, "ENDSEC").Str(0, "EOF").Bytes(); }
};

struct Case {
  const char* name;
  std::string content;
  const char* unit;  // "line" or "offset"
  // Places a reader may fairly name: the offending line or tag (for a value,
  // its group code's line or offset, or its own).
  std::vector<std::uint64_t> places;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  const BinaryPoint bp;
  std::vector<Case> c;
  // Not DXF at all.
  c.push_back({"PlainText", "Dies ist keine Zeichnung.\nZweite Zeile\n", "line", {1}});
  c.push_back({"PngHeader", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "line", {1}});
  c.push_back({"Empty", "", "line", {0, 1}});
  c.push_back({"OnlyBlankLines", "\n\n\n", "line", {1}});
  // Truncated.
  c.push_back({"EndsInsideSection", Ascii({kPointDrawing.begin(), kPointDrawing.begin() + 7}),
               "line", {13, 14, 15}});
  c.push_back({"EndsAfterGroupCode", Ascii({kPointDrawing.begin(), kPointDrawing.begin() + 6}) + "30\n",
               "line", {13, 14}});
  c.push_back({"EndsInsideHeader",
               Ascii({{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1015"}}),
               "line", {7, 8, 9}});
  c.push_back({"NoEof", Ascii({kPointDrawing.begin(), kPointDrawing.end() - 1}), "line", {15, 16, 17}});
  // Not a number where a number belongs.
  c.push_back({"LettersForCoordinate", WithValue(4, "abc"), "line", {9, 10}});
  c.push_back({"TrailingGarbage", WithValue(5, "2.5x"), "line", {11, 12}});
  c.push_back({"CommaDecimal", WithValue(6, "3,5"), "line", {13, 14}});
  c.push_back({"EmptyNumber", WithValue(4, ""), "line", {9, 10}});
  c.push_back({"IntegerNotANumber", WithInserted(4, "62", "rot"), "line", {9, 10}});
  c.push_back({"GroupCodeNotANumber", WithCode(3, "8a"), "line", {7}});
  // Not finite.
  c.push_back({"NaN", WithValue(4, "nan"), "line", {9, 10}});
  c.push_back({"Infinity", WithValue(5, "inf"), "line", {11, 12}});
  c.push_back({"MinusInfinity", WithValue(6, "-inf"), "line", {13, 14}});
  c.push_back({"Overflow", WithValue(4, "1e999"), "line", {9, 10}});
  // Finite in the file, beyond the doubles once turned into world coordinates:
  // the entity (line 5) or one of its point or extrusion groups.
  c.push_back({"WorldPointOverflow",
               Ascii({{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "CIRCLE"}, {"8", "0"},
                      {"10", "1.7e308"}, {"20", "1.7e308"}, {"30", "1.7e308"}, {"40", "1"},
                      {"210", "1"}, {"220", "1"}, {"230", "1"}, {"0", "ENDSEC"}, {"0", "EOF"}}),
               "line", {5, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22}});
  // Group codes out of range.
  c.push_back({"HugeGroupCode", WithCode(3, "99999"), "line", {7}});
  c.push_back({"GroupCodeOverflow", WithCode(3, "99999999999999999999"), "line", {7}});
  // Binary.
  c.push_back({"BinaryUnknownGroupCode",
               Binary(bp.b).Code(1200).Raw("xyz").Bytes(), "offset", {bp.b.Size()}});
  c.push_back({"BinaryCutInDouble", bp.b.Cut(bp.yCode + 2 + 3), "offset", {bp.yCode, bp.yCode + 2}});
  c.push_back({"BinaryCutInString", bp.b.Cut(bp.pointCode + 2 + 3), "offset",
               {bp.pointCode, bp.pointCode + 2}});
  c.push_back({"BinaryCutInGroupCode", bp.b.Cut(bp.xCode + 1), "offset", {bp.xCode}});
  c.push_back({"BinaryNoEnd", bp.b.Bytes(), "offset", {bp.b.Size() - 10, bp.b.Size()}});
  {
    Binary nan(bp.b);
    nan.Double(10, std::numeric_limits<double>::quiet_NaN());
    c.push_back({"BinaryNaN", nan.Bytes(), "offset", {bp.b.Size(), bp.b.Size() + 2}});
  }
  c.push_back({"BinarySentinelOnly", Binary().Bytes(), "offset", {22}});
  // R12 binary: 1-byte group codes, 255 escapes to a 2-byte one.
  {
    std::string r12("AutoCAD Binary DXF\r\n\x1a\0", 22);
    r12 += std::string("\0SECTION\0\x02" "ENTITIES\0", 19);
    std::size_t escape = r12.size();
    r12 += std::string("\xff\xb0\x04", 3);  // 1200: no value type
    r12 += "abc";
    c.push_back({"BinaryR12UnknownEscapedCode", r12, "offset", {escape}});
  }
  return c;
}

class MalformedDxf : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zuv-dxf-malformed-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& content) {
    fs::path file = dir_ / (name + ".dxf");
    std::ofstream(file, std::ios::binary).write(content.data(), content.size());
    return file;
  }

  fs::path dir_;
};

TEST_P(MalformedDxf, FailsNamingFileAndPlace) {
  const Case& c = GetParam();
  const fs::path file = Write(c.name, c.content);
  try {
    LoadDxf(file);
    FAIL() << "loaded without an error";
  } catch (const DxfError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(file.filename().string()), std::string::npos) << msg;
    const std::string unit = std::string(c.unit) + " ";
    const std::size_t pos = msg.find(unit);
    ASSERT_NE(pos, std::string::npos) << "no " << c.unit << " in: " << msg;
    const std::size_t digits = pos + unit.size();
    ASSERT_TRUE(digits < msg.size() && std::isdigit(static_cast<unsigned char>(msg[digits]))) << msg;
    const std::uint64_t at = std::stoull(msg.substr(digits));
    EXPECT_NE(std::find(c.places.begin(), c.places.end(), at), c.places.end()) << msg;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MalformedDxf, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The drawings the cases above spoil load when whole, so each case fails for
// its own fault.
TEST(MalformedDxfBase, WholeDrawingsLoad) {
  char tmpl[] = "/tmp/zuv-dxf-whole-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::pair<const char*, std::string> whole[] = {
      {"ascii.dxf", Ascii(kPointDrawing)}, {"binary.dxf", BinaryPoint().Complete()}};
  for (const auto& [name, content] : whole) {
    SCOPED_TRACE(name);
    std::ofstream(dir / name, std::ios::binary).write(content.data(), content.size());
    std::shared_ptr<zuv::host::AcadDocument> doc;
    ASSERT_NO_THROW(doc = LoadDxf(dir / name));
    auto ms = doc->ModelSpace();
    const auto* point = ms->Next();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetPoint("Coordinates"), (zuv::host::Point{1.5, 2.5, 3.5}));
    EXPECT_EQ(ms->Next(), nullptr);
  }
  fs::remove_all(dir);
}

}  // namespace
