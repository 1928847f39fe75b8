// Reading the ENTITIES section in parts on several threads gives exactly the
// drawing (or the error) of the sequential read, with and without view
// geometry: on every fixture, on a drawing made to tempt the part
// boundaries, on damaged copies of it, from memory, from a file and from a
// pipe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "platform/drawing/ViewDump.h"
#include "tests/drawing/DescribeDrawing.h"

namespace {

using namespace zuv::drawing;
namespace fs = std::filesystem;

using zuv::drawing_tests::Describe;

template <class LoadFn>
std::string Outcome(LoadFn load) {
  try {
    return Describe(*load());
  } catch (const DxfError& e) {
    return std::string("error: ") + e.what();
  }
}

// Takes model space in pieces and puts it together again: the geometry
// the load would have kept. What the pieces answer out of step with each
// other goes to `faults`.
struct Reassemble : view::ModelSpaceSink {
  void Take(const view::ViewGeometry& g, view::ModelSpacePieces& pieces) override {
    taken = true;
    geometry = g;
    if (!g.modelSpace.empty()) faults += "model space not empty; ";
    const std::size_t n = pieces.Pieces();
    std::vector<std::vector<std::array<double, 2>>> anchors(n);
    for (std::size_t k = 0; k < n; ++k)
      anchors[k].assign(pieces.Anchors(k).begin(), pieces.Anchors(k).end());
    std::vector<view::ShapeList> got(n);
    std::vector<std::size_t> firsts(n);
    pieces.ReadAll([&](std::size_t k, std::size_t first, const view::ShapeList& shapes) {
      got[k] = shapes;
      firsts[k] = first;
    });
    for (std::size_t k = 0; k < n; ++k) {
      if (firsts[k] != geometry.modelSpace.size()) faults += "piece " + std::to_string(k) + " first; ";
      const auto plan = view::PlanAnchors(got[k]);
      if (plan.size() != anchors[k].size() ||
          (!plan.empty() && std::memcmp(plan.data(), anchors[k].data(), plan.size() * 16) != 0))
        faults += "piece " + std::to_string(k) + " anchors; ";
      for (const view::Shape& s : got[k]) geometry.modelSpace.push_back(s);
    }
    if (geometry.modelSpace.size() != pieces.Shapes()) faults += "shapes counted; ";
    // In turn from the middle: the same pieces again.
    pieces.ReadInTurn(n / 2, [&](std::size_t k, std::size_t first, const view::ShapeList& shapes) {
      view::ViewGeometry a, b;
      a.modelSpace = shapes;
      b.modelSpace = got[k];
      if (first != firsts[k] || DumpView(a) != DumpView(b))
        faults += "piece " + std::to_string(k) + " in turn; ";
      return k + 1 < n;
    });
  }
  bool taken = false;
  view::ViewGeometry geometry;
  std::string faults;
};

// `handOver`: model space handed over in pieces (LoadOptions::modelSpace)
// and put together again; counts the loads that did in `handedOver`.
std::size_t handedOver = 0;
std::string FromData(const std::string& data, unsigned threads, std::size_t chunk,
                     bool view = false, bool handOver = false) {
  LoadOptions o;
  o.threads = threads;
  o.chunkBytes = chunk;
  o.viewGeometry = view;
  Reassemble pieces;
  if (handOver) o.modelSpace = &pieces;
  try {
    const auto d = LoadDxfData(data, "t.dxf", o);
    handedOver += pieces.taken;
    return pieces.faults + Describe(*d, pieces.taken ? &pieces.geometry : nullptr);
  } catch (const DxfError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string Sequential(const std::string& data, bool view = false) {
  return FromData(data, 1, 0, view);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An R2000 drawing whose entities tempt a reader that looks for record
// starts: values "0" (layer 0, a text), values that are capital words,
// comments, blanks around codes, CR LF, a lower-case record type, paper
// space, sub-entities, layers missing from the table in mixed case (first use
// decides their order), names that only the late part of the file uses, and
// a second ENTITIES section.
std::string TemptingDrawing(int entities = 300) {
  std::string s;
  auto tag = [&](const std::string& code, const std::string& value) {
    s += code + "\n" + value + "\n";
  };
  tag("  0", "SECTION");
  tag("  2", "HEADER");
  tag("  9", "$ACADVER");
  tag("  1", "AC1015");
  tag("  9", "$DWGCODEPAGE");
  tag("  3", "ANSI_1251");
  tag("  0", "ENDSEC");
  tag("  0", "SECTION");
  tag("  2", "TABLES");
  tag("  0", "TABLE");
  tag("  2", "BLOCK_RECORD");
  tag("  0", "BLOCK_RECORD");
  tag("  5", "1F");
  tag("  2", "*Model_Space");
  tag("  0", "ENDTAB");
  tag("  0", "TABLE");
  tag("  2", "LAYER");
  tag("  0", "LAYER");
  tag("  2", "WALL");
  tag("  0", "ENDTAB");
  tag("  0", "ENDSEC");
  tag("  0", "SECTION");
  tag("  2", "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const std::string n = std::to_string(i);
    const std::string layer = i < entities / 2 ? (i % 3 ? "WALL" : "0") : (i % 2 ? "Late" : "LATE" + n);
    switch (i % 10) {
      case 0:
        tag("  0", "CIRCLE");
        tag("330", "1F");
        tag("  8", layer);
        tag(" 10", n + ".5");
        tag(" 20", "-" + n);
        tag(" 30", "0.0");
        break;
      case 1:
        tag("  0", "TEXT");
        tag("  8", layer);
        tag(" 10", n);
        tag(" 20", "1e-3");
        tag("  1", i % 16 == 1 ? "0" : "  0");
        tag(" 72", "1");
        tag(" 11", "2.25");
        tag(" 21", n);
        break;
      case 2:
        tag("999", "0");
        tag("  0", "POINT");
        tag("  8", layer);
        tag("  1", "CIRCLE");
        tag(" 10", n);
        break;
      case 3:
        tag("  0", "INSERT");
        tag("  8", layer);
        tag("  2", i < 120 ? "Door" : "Window" + std::to_string(i % 5));
        tag(" 10", n);
        tag(" 66", "1");
        tag("  0", "ATTRIB");
        tag("  8", "AttLayer" + n);
        tag("  1", "0");
        tag("  0", "SEQEND");
        break;
      case 4:
        tag("  0", "CIRCLE");
        tag(" 67", "1");  // paper space
        tag("  8", "PaperOnly" + n);
        tag(" 10", n);
        break;
      case 5:
        tag("  0", "circle");  // not a type we know
        tag("  8", layer);
        break;
      case 6:
        s += " 0 \r\nCIRCLE\r\n  8\r\n" + layer + "\r\n 10\r\n" + n + "\r\n";
        break;
      case 7:
        tag("  0", "LINE");
        tag("  8", layer);
        tag(" 10", n);
        tag(" 11", "0");
        break;
      case 8:  // a polyline (every other one in paper space) and its vertices
        tag("  0", "POLYLINE");
        if (i % 20 == 8) tag(" 67", "1");
        tag("  8", i % 20 == 18 ? "\xd1\xf2\xe5\xed\xe0" : layer);  // "Стена" in code page 1251
        tag(" 66", "1");
        tag(" 10", "0");
        tag(" 20", "0");
        tag(" 30", n);
        for (int v = 0; v < 3; ++v) {
          tag("  0", "VERTEX");
          tag("  8", layer);
          // -0 and 0 by turns: the extents keep the first of equal values.
          tag(" 10", (i + v) % 3 ? "-0.0" : "0.0");
          tag(" 20", std::to_string(v));
          tag(" 42", v == 1 ? "0.5" : "0");
        }
        tag("  0", "SEQEND");
        tag("  8", layer);
        break;
      case 9:  // drawn through a block only the view names, and a text to decode
        tag("  0", "DIMENSION");
        tag("  8", layer);
        tag("  2", "*D" + std::to_string(i % 7));
        tag(" 12", n);
        tag("  0", "TEXT");
        tag("  8", layer);
        tag("  1", "\xcf\xee\xeb " + n);  // "Пол"
        tag(" 10", "-0.0");
        break;
    }
  }
  tag("  0", "ENDSEC");
  // A second ENTITIES section continues model space; its first record is an
  // attribute, of the first section's last block reference.
  tag("  0", "SECTION");
  tag("  2", "ENTITIES");
  tag("  0", "ATTRIB");
  tag("  1", "Stray");
  tag(" 10", "1");
  for (int i = 0; i < 30; ++i) {
    tag("  0", "CIRCLE");
    tag("  8", i % 2 ? "Second" : "WALL");
    tag(" 10", std::to_string(i) + ".25");
  }
  tag("  0", "ENDSEC");
  tag("  0", "SECTION");
  tag("  2", "OBJECTS");
  for (int i = 0; i < 40; ++i) {
    tag("  0", "DICTIONARY");
    tag("  3", "0");
  }
  tag("  0", "ENDSEC");
  tag("  0", "EOF");
  return s;
}

// The reader's fixtures, the host's (every kind of view geometry) and
// drawings of other programs (a parts library with polylines, block
// references and attributes), where installed.
std::vector<fs::path> Fixtures() {
  std::vector<fs::path> files;
  for (const char* dir : {ZUV_DXF_FIXTURES, ZUV_GEOMETRY_FIXTURES})
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".dxf") files.push_back(entry.path());
  const fs::path library = "/usr/share/librecad/library";
  if (fs::is_directory(library))
    for (const char* dir : {"block", "kinetics", "misc", "plan", "sheets"})
      if (fs::is_directory(library / dir))
        for (const auto& entry : fs::recursive_directory_iterator(library / dir))
          if (entry.path().extension() == ".dxf" && files.size() < 400) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ParallelLoad, EveryFixtureGivesTheSequentialDrawing) {
  const std::vector<fs::path> files = Fixtures();
  ASSERT_GT(files.size(), 50u);
  for (const fs::path& file : files) {
    const std::string data = ReadAll(file);
    for (bool view : {false, true}) {
      const std::string expected = Sequential(data, view);
      for (unsigned threads : {2u, 4u})
        for (std::size_t chunk : {37u, 500u, 4000u})
          ASSERT_EQ(FromData(data, threads, chunk, view), expected)
              << file << (view ? " with" : " without") << " view geometry, " << threads
              << " threads, parts of " << chunk;
    }
    const std::string expected = Sequential(data, true);
    for (std::size_t chunk : {37u, 4000u})
      ASSERT_EQ(FromData(data, 3, chunk, true, true), expected)
          << file << ", model space handed over, parts of " << chunk;
  }
}

// Model space handed over in pieces: the pieces put together are the view
// geometry's model space, also where sections read on one thread lie
// between parts (the drawing's second ENTITIES section) and where a part is
// read again by the merge (damage). An error comes before any hand-over.
TEST(ParallelLoad, ModelSpaceHandedOverInPiecesIsTheSequentialOne) {
  const std::string data = TemptingDrawing();
  const std::string expected = Sequential(data, true);
  handedOver = 0;
  for (std::size_t chunk : {1u, 13u, 144u, 987u, 4181u})
    ASSERT_EQ(FromData(data, 4, chunk, true, true), expected) << "parts of " << chunk;
  EXPECT_EQ(handedOver, 5u);
  std::vector<std::size_t> lineStarts{0};
  for (std::size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == '\n') lineStarts.push_back(i + 1);
  for (std::size_t l = 20; l + 1 < lineStarts.size(); l += 97) {
    const std::size_t b = lineStarts[l], e = lineStarts[l + 1];
    for (const std::string& copy :
         {data.substr(0, b) + data.substr(e), data.substr(0, b) + "  0\n" + data.substr(e)})
      ASSERT_EQ(FromData(copy, 3, 400, true, true), Sequential(copy, true))
          << "damage at line " << l + 1;
  }
}

TEST(ParallelLoad, PartBoundariesAnywhereGiveTheSequentialDrawing) {
  const std::string data = TemptingDrawing();
  for (bool view : {false, true}) {
    const std::string expected = Sequential(data, view);
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
    // Every size moves the boundaries onto other bytes; 1 makes thousands.
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u, 377u,
                              610u, 987u, 1597u, 2584u, 4181u})
      ASSERT_EQ(FromData(data, 4, chunk, view), expected)
          << "parts of " << chunk << (view ? " with view geometry" : "");
  }
}

// Parts of the size the reader chooses (at least 1 MiB): the parts' records
// and shapes then live in mappings of their own.
TEST(ParallelLoad, PartsOfTheirOwnSizeGiveTheSequentialDrawing) {
  const std::string data = TemptingDrawing(60000);
  ASSERT_GT(data.size(), 3u << 20);  // four parts
  for (bool view : {false, true})
    EXPECT_EQ(FromData(data, 4, 0, view), Sequential(data, view)) << (view ? "with view geometry" : "");
}

// The drawing tempts the view's merge where it can go wrong: the shapes'
// layers (a decoded one among them), block names only the view knows,
// record numbers across parts and sections, extents of -0 and 0.
TEST(ParallelLoad, TheTemptingDrawingHasWhatTheViewMergeMustCarry) {
  const auto d = LoadDxfData(TemptingDrawing(), "t.dxf", {.viewGeometry = true, .threads = 1});
  const view::ViewGeometry& v = *d->View();
  bool decodedLayer = false, dimension = false, polyline = false;
  for (const view::Shape& s : v.modelSpace) {
    decodedLayer |= s.layer == "Стена";
    if (const auto* in = std::get_if<view::Insert>(&s.geometry)) dimension |= in->block == "*D2";
    if (const auto* p = std::get_if<view::Polyline>(&s.geometry))
      polyline |= p->vertices.size() == 3;
  }
  EXPECT_TRUE(decodedLayer && dimension && polyline);
  EXPECT_EQ(v.modelSpace.back().record, d->Entities().size() - 1);
  const auto stray = std::find_if(v.modelSpace.begin(), v.modelSpace.end(), [](const view::Shape& s) {
    const auto* t = std::get_if<view::Text>(&s.geometry);
    return t && t->text == "Stray";
  });
  ASSERT_NE(stray, v.modelSpace.end());
  EXPECT_NE(stray->record, view::kNoRecord);
  // Of the -0 and 0 that follow, the first one stays: a LINE's 0.
  ASSERT_TRUE(v.hasExtents);
  EXPECT_EQ(v.extentsMin.X, 0.0);
  EXPECT_FALSE(std::signbit(v.extentsMin.X));
}

// Texts keep their alignment points (a table of their own in each part,
// joined in file order) whatever lies between them and wherever the parts
// meet: texts with an alignment point of their own, with one equal to the
// insertion point or none, attribute definitions, block references (whose
// name shares the texts' slot) and circles.
TEST(ParallelLoad, TextsKeepTheirAlignmentPointsAcrossParts) {
  constexpr int kEntities = 400;
  std::string data = "0\nSECTION\n2\nENTITIES\n";
  auto tag = [&](int code, const std::string& value) {
    data += std::to_string(code) + "\n" + value + "\n";
  };
  const auto blockOf = [](int i) {
    std::string name = "B";
    name += std::to_string(i % 4);
    return name;
  };
  for (int i = 0; i < kEntities; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:  // centred in the middle: its own point
        tag(0, "TEXT"); tag(8, "T"); tag(10, n); tag(20, "1"); tag(72, "1"); tag(73, "2");
        tag(11, n + ".5"); tag(21, "2"); tag(31, "-" + n);
        break;
      case 1:  // left: the insertion point
        tag(0, "TEXT"); tag(8, "T"); tag(10, n); tag(20, "3");
        break;
      case 2:  // an attribute definition, bottom right (74, not 73)
        tag(0, "ATTDEF"); tag(8, "A"); tag(10, n); tag(20, "4"); tag(72, "2"); tag(73, "3");
        tag(74, "1"); tag(11, "-" + n); tag(21, "5");
        break;
      case 3:
        tag(0, "INSERT"); tag(8, "I"); tag(2, blockOf(i)); tag(10, n);
        break;
      case 4:  // right, its alignment point equal to the insertion point
        tag(0, "TEXT"); tag(8, "T"); tag(10, n); tag(20, "6"); tag(72, "2"); tag(11, n);
        tag(21, "6");
        break;
      case 5:
        tag(0, "CIRCLE"); tag(8, "C"); tag(10, n);
        break;
    }
  }
  data += "0\nENDSEC\n0\nEOF\n";

  for (const auto& [threads, chunk] : {std::pair{1u, 0u}, {4u, 97u}, {4u, 1000u}, {3u, 4096u}}) {
    SCOPED_TRACE(testing::Message() << threads << " threads, parts of " << chunk);
    LoadOptions o;
    o.threads = threads;
    o.chunkBytes = chunk;
    const auto d = LoadDxfData(data, "t.dxf", o);
    ASSERT_EQ(d->Entities().size(), static_cast<std::size_t>(kEntities));
    for (int i = 0; i < kEntities; ++i) {
      SCOPED_TRACE(i);
      const Drawing::EntityRef e = d->Entity(static_cast<std::size_t>(i));
      const double x = i;
      switch (i % 6) {
        case 0:
          EXPECT_EQ(e.GetPoint("InsertionPoint"), (Point{x, 1, 0}));
          EXPECT_EQ(e.GetPoint("TextAlignmentPoint"), (Point{x + 0.5, 2, -x}));
          EXPECT_EQ(e.GetInteger("Alignment"), 10);
          break;
        case 1:
          EXPECT_EQ(e.GetPoint("TextAlignmentPoint"), (Point{x, 3, 0}));
          EXPECT_EQ(e.GetInteger("Alignment"), 0);
          break;
        case 2:
          EXPECT_EQ(e.ObjectName(), "AcDbAttributeDefinition");
          EXPECT_EQ(e.GetPoint("InsertionPoint"), (Point{x, 4, 0}));
          EXPECT_EQ(e.GetPoint("TextAlignmentPoint"), (Point{-x, 5, 0}));
          EXPECT_EQ(e.GetInteger("Alignment"), 14);
          break;
        case 3:
          EXPECT_EQ(e.GetText("name"), blockOf(i));
          EXPECT_EQ(e.GetPoint("InsertionPoint"), (Point{x, 0, 0}));
          break;
        case 4:
          EXPECT_EQ(e.GetPoint("TextAlignmentPoint"), (Point{x, 6, 0}));
          EXPECT_EQ(e.GetInteger("Alignment"), 2);
          break;
        case 5:
          EXPECT_EQ(e.GetPoint("Center"), (Point{x, 0, 0}));
          break;
      }
    }
  }
}

// Damage anywhere in the file: a cut, a lost line (everything after it is
// out of step), a line replaced by a word or by a group code 0. The parallel
// read must fail with the same message (same line) or give the same drawing.
TEST(ParallelLoad, DamagedCopiesFailOrLoadAsSequentially) {
  const std::string data = TemptingDrawing();
  std::vector<std::size_t> lineStarts{0};
  for (std::size_t i = 0; i < data.size(); ++i)
    if (data[i] == '\n' && i + 1 < data.size()) lineStarts.push_back(i + 1);
  auto lineEnd = [&](std::size_t l) {
    return l + 1 < lineStarts.size() ? lineStarts[l + 1] : data.size();
  };
  std::size_t failures = 0;
  for (std::size_t l = 20; l < lineStarts.size(); l += 37) {
    const std::size_t b = lineStarts[l], e = lineEnd(l);
    const std::vector<std::string> copies = {
        data.substr(0, b + (e - b) / 2),
        data.substr(0, b) + data.substr(e),
        data.substr(0, b) + "x1\n" + data.substr(e),
        data.substr(0, b) + "  0\n" + data.substr(e),
    };
    for (const std::string& copy : copies) {
      for (bool view : {false, true}) {
        const std::string expected = Sequential(copy, view);
        if (expected.rfind("error", 0) == 0) ++failures;
        ASSERT_EQ(FromData(copy, 3, 400, view), expected)
            << "damage at line " << l + 1 << (view ? " with view geometry" : "");
      }
    }
  }
  EXPECT_GT(failures, 100u);  // the copies do exercise the error path
}

TEST(ParallelLoad, ErrorNamesItsLineInALatePart) {
  std::string data = TemptingDrawing();
  const std::string good = " 10\n200.5\n";
  const std::size_t at = data.find(good);
  ASSERT_NE(at, std::string::npos);
  data.replace(at, good.size(), " 10\nabc\n");
  // The value line after " 10".
  const auto line = 2 + std::count(data.begin(), data.begin() + static_cast<long>(at), '\n');
  const std::string outcome = FromData(data, 4, 200);
  EXPECT_NE(outcome.find("t.dxf: line " + std::to_string(line) + ":"), std::string::npos)
      << outcome;
  EXPECT_EQ(outcome, Sequential(data));
}

class ParallelFileLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zuv_parallel_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ParallelFileLoad, FileAndPipeGiveTheSequentialDrawing) {
  const std::string data = TemptingDrawing();
  const std::string expected = Sequential(data);
  LoadOptions o;
  o.threads = 4;
  o.chunkBytes = 300;

  const fs::path file = dir_ / "d.dxf";
  std::ofstream(file, std::ios::binary) << data;
  EXPECT_EQ(Outcome([&] { return LoadDxf(file, o); }), expected);

  // A pipe cannot be read out of order: read sequentially.
  const fs::path fifo = dir_ / "pipe.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << data; });
  const std::string fromPipe = Outcome([&] { return LoadDxf(fifo, o); });
  writer.join();
  EXPECT_EQ(fromPipe, expected);
}

// Model space handed over is read from the file again: a file changed in
// the meantime fails the load, it does not hand over other shapes.
TEST_F(ParallelFileLoad, FileChangedBeforeModelSpaceIsReadAgainFails) {
  const fs::path file = dir_ / "d.dxf";
  std::ofstream(file, std::ios::binary) << TemptingDrawing();
  struct Changing : Reassemble {
    void Take(const view::ViewGeometry& g, view::ModelSpacePieces& pieces) override {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << TemptingDrawing(310);
      Reassemble::Take(g, pieces);
    }
    fs::path path;
  } sink;
  sink.path = file;
  LoadOptions o{.viewGeometry = true, .threads = 4, .chunkBytes = 300, .modelSpace = &sink};
  const std::string outcome = Outcome([&] { return LoadDxf(file, o); });
  EXPECT_NE(outcome.find("error: " + file.string() + ": line "), std::string::npos) << outcome;
  EXPECT_NE(outcome.find("the file changed while it was read"), std::string::npos) << outcome;
}

}  // namespace
