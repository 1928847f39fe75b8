// Reading the ENTITIES section in parts on several threads gives exactly the
// drawing (or the error) of the sequential read: on every fixture, on a
// drawing made to tempt the part boundaries, on damaged copies of it, from
// memory, from a file and from a pipe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

using namespace zuv::drawing;
namespace fs = std::filesystem;

// Everything a drawing holds that a caller can see, ids included.
std::string Describe(const Drawing& d) {
  std::ostringstream out;
  out.precision(17);
  out << "strings";
  for (std::size_t i = 0; i < d.Strings().Size(); ++i)
    out << " [" << d.Strings().View(static_cast<StringPool::Id>(i)) << "]";
  out << "\nlayers";
  for (std::size_t i = 0; i < d.LayerCount(); ++i) out << " [" << d.LayerName(i) << "]";
  out << "\nblocks";
  for (std::size_t i = 0; i < d.BlockCount(); ++i) out << " [" << d.BlockName(i) << "]";
  out << "\n";
  for (const EntityRecord& r : d.Entities()) {
    out << r.objectName << ' ' << r.layer << ' ' << r.blockName << ' '
        << static_cast<int>(r.kind) << ' ' << r.alignment << ' ' << r.first.X << ' '
        << r.first.Y << ' ' << r.first.Z << ' ' << r.second.X << ' ' << r.second.Y << ' '
        << r.second.Z << "\n";
  }
  return out.str();
}

template <class LoadFn>
std::string Outcome(LoadFn load) {
  try {
    return Describe(*load());
  } catch (const DxfError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string FromData(const std::string& data, unsigned threads, std::size_t chunk) {
  LoadOptions o;
  o.threads = threads;
  o.chunkBytes = chunk;
  return Outcome([&] { return LoadDxfData(data, "t.dxf", o); });
}

std::string Sequential(const std::string& data) { return FromData(data, 1, 0); }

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
std::string TemptingDrawing() {
  std::string s;
  auto tag = [&](const std::string& code, const std::string& value) {
    s += code + "\n" + value + "\n";
  };
  tag("  0", "SECTION");
  tag("  2", "HEADER");
  tag("  9", "$ACADVER");
  tag("  1", "AC1015");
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
  for (int i = 0; i < 240; ++i) {
    const std::string n = std::to_string(i);
    const std::string layer = i < 120 ? (i % 3 ? "WALL" : "0") : (i % 2 ? "Late" : "LATE" + n);
    switch (i % 8) {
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
    }
  }
  tag("  0", "ENDSEC");
  // A second ENTITIES section continues model space.
  tag("  0", "SECTION");
  tag("  2", "ENTITIES");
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

TEST(ParallelLoad, EveryFixtureGivesTheSequentialDrawing) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(ZUV_DXF_FIXTURES)) {
    if (entry.path().extension() != ".dxf") continue;
    ++files;
    const std::string data = ReadAll(entry.path());
    const std::string expected = Sequential(data);
    for (unsigned threads : {2u, 4u})
      for (std::size_t chunk : {37u, 500u, 4000u})
        ASSERT_EQ(FromData(data, threads, chunk), expected)
            << entry.path().filename() << ", " << threads << " threads, parts of " << chunk;
  }
  EXPECT_GT(files, 0u);
}

TEST(ParallelLoad, PartBoundariesAnywhereGiveTheSequentialDrawing) {
  const std::string data = TemptingDrawing();
  const std::string expected = Sequential(data);
  ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
  // Every size moves the boundaries onto other bytes; 1 makes thousands.
  for (std::size_t chunk : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u, 377u, 610u,
                            987u, 1597u, 2584u, 4181u})
    ASSERT_EQ(FromData(data, 4, chunk), expected) << "parts of " << chunk;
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
      const std::string expected = Sequential(copy);
      if (expected.rfind("error", 0) == 0) ++failures;
      ASSERT_EQ(FromData(copy, 3, 400), expected) << "damage at line " << l + 1;
    }
  }
  EXPECT_GT(failures, 50u);  // the copies do exercise the error path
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

}  // namespace
