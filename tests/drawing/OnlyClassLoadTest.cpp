// A load that keeps one class of model-space records (LoadOptions::onlyClass)
// gives exactly those records of the whole load, the same layers, blocks and
// warnings, and the same errors, on one thread and in parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

using namespace zuv::drawing;
namespace fs = std::filesystem;
namespace classes = zuv::host::classes;

constexpr std::string_view kClasses[] = {classes::Circle, classes::Point, classes::Text,
                                         classes::BlockReference, classes::MInsertBlock};

// What a caller sees, by text; records only of class `only` (empty: all).
std::string Describe(const Drawing& d, std::string_view only) {
  std::ostringstream out;
  out.precision(17);
  out << "layers";
  for (std::size_t i = 0; i < d.LayerCount(); ++i) out << " [" << d.LayerName(i) << "]";
  out << "\nblocks";
  for (std::size_t i = 0; i < d.BlockCount(); ++i) out << " [" << d.BlockName(i) << "]";
  out << "\nwarnings";
  for (const LoadWarning& w : d.Warnings()) out << " [" << w.message << "]";
  out << "\n";
  for (const EntityRecord& r : d.Entities()) {
    if (!only.empty() && d.Text(r.objectName) != only) continue;
    out << d.Text(r.objectName) << ' ' << d.Text(r.layer) << ' ' << d.Text(r.blockName) << ' '
        << static_cast<int>(r.kind) << ' ' << r.alignment << ' ' << r.first.X << ' '
        << r.first.Y << ' ' << r.first.Z << ' ' << r.second.X << ' ' << r.second.Y << ' '
        << r.second.Z << "\n";
  }
  return out.str();
}

std::string Outcome(const std::string& data, std::string_view keep, std::string_view shown,
                    unsigned threads, std::size_t chunk = 0) {
  LoadOptions o;
  o.threads = threads;
  o.chunkBytes = chunk;
  o.onlyClass = keep;
  try {
    return Describe(*LoadDxfData(data, "t.dxf", o), shown);
  } catch (const DxfError& e) {
    return std::string("error: ") + e.what();
  }
}

void ExpectSameAsWholeLoad(const std::string& data, const std::string& what) {
  for (std::string_view cls : kClasses) {
    SCOPED_TRACE(what + ", " + std::string(cls));
    const std::string whole = Outcome(data, {}, cls, 1);
    EXPECT_EQ(Outcome(data, cls, {}, 1), whole);
    EXPECT_EQ(Outcome(data, cls, {}, 4, 64), whole);
  }
}

TEST(OnlyClassLoad, EveryFixtureGivesTheWholeLoadsRecordsOfThatClass) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(ZUV_DXF_FIXTURES)) {
    if (entry.path().extension() != ".dxf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ExpectSameAsWholeLoad(data, entry.path().filename().string());
    ++files;
  }
  EXPECT_GT(files, 10u);
}

std::string Drawing(const std::string& entities) {
  return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Record(const std::string& type, const std::vector<std::pair<int, std::string>>& tags) {
  std::string s = "0\n" + type + "\n8\nWALL\n";
  for (const auto& [code, value] : tags) s += std::to_string(code) + "\n" + value + "\n";
  return s;
}

// The one error a record outside the kept class can raise: its point leaves
// the range of doubles in world coordinates.
TEST(OnlyClassLoad, RecordsNotKeptRaiseTheirErrorsAsInTheWholeLoad) {
  const std::string circle = Record("CIRCLE", {{10, "1.5"}, {20, "2.5"}, {30, "0"}, {40, "1"}});
  const std::pair<int, std::string> oblique[] = {{210, "0.6"}, {220, "0"}, {230, "0.8"}};
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> tags;
  } cases[] = {
      {"two huge numbers that overflow", {{10, "0"}, {20, "-1.7e308"}, {30, "1.7e308"}}},
      {"huge in digits, overflows", {{20, "-" + std::string(309, '1') + ".5"}, {30, "1.7e308"}}},
      {"one huge number, in range", {{10, "1.7e308"}, {20, "1"}, {30, "0"}}},
      {"huge and small numbers, in range", {{10, "12.5"}, {20, "-1e308"}, {30, "1.6e308"}}},
      {"small numbers", {{10, "123456.789"}, {20, "-1e-300"}, {30, "42"}}},
      // A group given twice: the later, huge value is the one that counts.
      {"a small number overwritten by a huge one", {{10, "0"}, {20, "1"}, {20, "-1.7e308"}, {30, "1.7e308"}}},
  };
  for (const Case& c : cases) {
    for (const std::string type : {"TEXT", "POINT", "INSERT", "ARC", "MTEXT"}) {
      auto tags = c.tags;
      if (type == "INSERT") tags.push_back({2, "B"});
      if (type != "POINT")
        for (const auto& t : oblique) tags.push_back(t);
      const std::string data = Drawing(circle + Record(type, tags) + circle);
      ExpectSameAsWholeLoad(data, std::string(c.what) + ", " + type);
    }
  }
  // The cases above include failing loads.
  const std::string failing =
      Drawing(circle + Record("TEXT", {{10, "0"}, {20, "-1.7e308"}, {30, "1.7e308"},
                                       {210, "0.6"}, {220, "0"}, {230, "0.8"}}));
  EXPECT_EQ(Outcome(failing, classes::Circle, {}, 1).rfind("error: t.dxf: line ", 0), 0u)
      << Outcome(failing, classes::Circle, {}, 1);
}

}  // namespace
