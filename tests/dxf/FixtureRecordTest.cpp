// Loads every drawing in fixtures/ and compares what the model reports through
// the host interface with what ezdxf read from the same file (the .rec file
// next to it, written by make_fixtures.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/AcadHost.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

namespace fs = std::filesystem;
using zuv::host::AcadDocument;
using zuv::host::HostError;
using zuv::host::MemberValue;
using zuv::host::Point;

// Turns each drawing into one parameterised test, whose parameter is the file's stem as found by
// FixtureNames. The test parses the record into an ExpectedDrawing, loads the drawing with and
// without view geometry, and compares layers, blocks and model-space entities by position.
// ExpectEntity checks one entity and hands each recorded member to ExpectMember. For fully
// recorded classes it also demands that the unrecorded members are refused. A second suite checks
// that drawings and records come in pairs.
const fs::path kFixtures = ZUV_DXF_FIXTURES;

// The members tried on a fully recorded class. A name missing here is never checked for being
// refused, only for its value where a record lists it.
constexpr std::array<std::string_view, 6> kMemberNames = {
    "name", "InsertionPoint", "Center", "Coordinates", "Alignment", "TextAlignmentPoint"};
// Classes whose records list every member they have.
constexpr std::array<std::string_view, 5> kFullyRecorded = {
    "AcDbCircle", "AcDbPoint", "AcDbText", "AcDbBlockReference", "AcDbMInsertBlock"};
// The classes the export selects.
constexpr std::array<std::string_view, 4> kExportClasses = {
    "AcDbCircle", "AcDbPoint", "AcDbText", "AcDbBlockReference"};

template <class List>
bool Contains(const List& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

struct ExpectedMember {
  std::string name;
  std::vector<std::string> values;
};

struct ExpectedEntity {
  std::string objectName;  // "!": any class the export does not select
  std::string layer;
  std::vector<ExpectedMember> members;
};

struct ExpectedDrawing {
  std::vector<std::string> layers;
  std::vector<std::string> blocks;
  std::vector<ExpectedEntity> entities;
};

// Keeps empty fields: "a\t\tb" gives three, and an empty line gives one empty field, so the result
// always has an element 0.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    // On the last field tab is npos and the count becomes huge; substr clips it to the end of the
    // line. "layer\t0" gives "layer" from 0 to 5, then "0" from 6 on.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Parses strictly: an unknown keyword or a wrong field count throws instead of being skipped, so a
// damaged record cannot quietly weaken the comparison.
ExpectedDrawing ReadRecord(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  ExpectedDrawing d;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so an error names the line as an editor
    // shows it.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    const std::string where = file.filename().string() + ":" + std::to_string(lineNo);
    if (f[0] == "layer" && f.size() == 2) {
      d.layers.push_back(f[1]);
    } else if (f[0] == "block" && f.size() == 2) {
      d.blocks.push_back(f[1]);
    } else if (f[0] == "entity" && f.size() == 3) {
      d.entities.push_back({f[1], f[2], {}});
    } else if (f[0] == "member" && f.size() >= 3 && !d.entities.empty()) {
      // A member belongs to the entity line last read, and one before any entity is rejected.
      // "member\tCenter\t1\t2\t3" gives the name Center and the values 1, 2, 3; at least one value
      // is certain here.
      d.entities.back().members.push_back({f[1], {f.begin() + 2, f.end()}});
    } else {
      throw std::runtime_error(where + ": unreadable record line");
    }
  }
  return d;
}

// Drains the enumerator and copies the names in the order it yields them, so the comparison with
// the record depends on order.
std::vector<std::string> Names(std::unique_ptr<zuv::host::NamedEnumerator> e) {
  std::vector<std::string> names;
  while (const auto* item = e->Next()) names.emplace_back(item->Name());
  return names;
}

double ToDouble(const std::string& s) {
  std::size_t used = 0;
  double v = std::stod(s, &used);
  // stod stops at the first character it cannot use: for "1.5x" it returns 1.5 with used at 3 of
  // 4, which is refused here.
  if (used != s.size()) throw std::runtime_error("not a number in record: " + s);
  return v;
}

::testing::AssertionResult Near(double actual, double expected) {
  // Relative for large values, absolute below 1: at 5000000 a difference of 0.005 passes, near
  // zero only 1e-9. A NaN fails, because the comparison below is then false.
  double tolerance = 1e-9 * std::max({1.0, std::fabs(actual), std::fabs(expected)});
  if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  // With 17 digits two different doubles never print alike.
  msg.precision(17);
  msg << actual << " differs from " << expected;
  return ::testing::AssertionFailure() << msg.str();
}

// A failed ASSERT leaves only this function, so the caller still checks the entity's other
// members.
void ExpectMember(const zuv::host::AcadEntity& entity, const ExpectedMember& m) {
  SCOPED_TRACE("member " + m.name);
  MemberValue value;
  try {
    value = entity.GetMember(m.name);
  } catch (const HostError& e) {
    ADD_FAILURE() << "refused: " << e.what();
    return;
  }
  if (m.name == "name") {
    ASSERT_TRUE(std::holds_alternative<std::string_view>(value));
    EXPECT_EQ(std::get<std::string_view>(value), m.values.at(0));
  } else if (m.name == "Alignment") {
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(value));
    EXPECT_EQ(std::get<std::int32_t>(value), std::stoi(m.values.at(0)));
  } else {
    ASSERT_TRUE(std::holds_alternative<Point>(value));
    // Guards the three index accesses below.
    ASSERT_EQ(m.values.size(), 3u);
    const Point p = std::get<Point>(value);
    EXPECT_TRUE(Near(p.X, ToDouble(m.values[0]))) << "X";
    EXPECT_TRUE(Near(p.Y, ToDouble(m.values[1]))) << "Y";
    EXPECT_TRUE(Near(p.Z, ToDouble(m.values[2]))) << "Z";
  }
}

void ExpectEntity(const zuv::host::AcadEntity& entity, const ExpectedEntity& want) {
  if (want.objectName == "!") {
    EXPECT_FALSE(Contains(kExportClasses, entity.ObjectName())) << entity.ObjectName();
  } else {
    EXPECT_EQ(entity.ObjectName(), want.objectName);
  }
  EXPECT_EQ(entity.Layer(), want.layer);
  for (const ExpectedMember& m : want.members) ExpectMember(entity, m);
  // "!" is not in the list, so such an entity is done once its recorded members have been
  // compared.
  if (!Contains(kFullyRecorded, want.objectName)) return;
  // The reverse check: if a circle's record lists only Center, the other five names must each be
  // refused, and with MemberNotSupported rather than another host error.
  for (std::string_view name : kMemberNames) {
    bool recorded = std::any_of(want.members.begin(), want.members.end(),
                                [&](const ExpectedMember& m) { return m.name == name; });
    if (recorded) continue;
    try {
      entity.GetMember(name);
      ADD_FAILURE() << "member " << name << " answered; the host has none";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Number(), zuv::host::err::MemberNotSupported) << name;
    }
  }
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() == ".dxf") names.push_back(entry.path().stem().string());
  }
  // Directory order is unspecified; sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

class FixtureRecord : public ::testing::TestWithParam<std::string> {};

// Keeping the view geometry must not change what the host interface reports.
TEST_P(FixtureRecord, ModelMatchesEzdxfReading) {
  const fs::path dxf = kFixtures / (GetParam() + ".dxf");
  const ExpectedDrawing want = ReadRecord(kFixtures / (GetParam() + ".rec"));
  for (bool viewGeometry : {false, true}) {
    SCOPED_TRACE(viewGeometry ? "with view geometry" : "without view geometry");
    std::shared_ptr<AcadDocument> doc = zuv::drawing::LoadDxf(dxf, {.viewGeometry = viewGeometry});
    ASSERT_TRUE(doc);

    EXPECT_EQ(Names(doc->Layers()), want.layers);
    EXPECT_EQ(Names(doc->Blocks()), want.blocks);

    auto entities = doc->ModelSpace();
    std::size_t index = 0;
    while (const auto* entity = entities->Next()) {
      // Surplus entities are still counted though there is nothing to compare them with, so the
      // check after the loop reports the real total.
      if (index < want.entities.size()) {
        SCOPED_TRACE("model-space entity " + std::to_string(index) + " (" +
                     want.entities[index].objectName + ")");
        ExpectEntity(*entity, want.entities[index]);
      }
      ++index;
    }
    EXPECT_EQ(index, want.entities.size()) << "model-space entities";
  }
}

// The stem becomes the test name, and GoogleTest accepts only letters, digits and underscores
// there, so drawings must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Drawings, FixtureRecord, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return info.param; });

TEST(FixtureSet, EveryDrawingHasItsRecord) {
  const std::vector<std::string> names = FixtureNames();
  EXPECT_FALSE(names.empty()) << kFixtures;
  for (const auto& name : names) EXPECT_TRUE(fs::exists(kFixtures / (name + ".rec"))) << name;
  // A record without its drawing would go unnoticed otherwise, since FixtureNames looks only for
  // .dxf files.
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() == ".rec") {
      EXPECT_TRUE(fs::exists(fs::path(entry.path()).replace_extension(".dxf"))) << entry.path();
    }
  }
}

}  // namespace
