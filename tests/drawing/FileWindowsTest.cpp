// A file read through windows mapped in place gives exactly what the same
// bytes give from memory, wherever the windows end; a file that grows while
// read is read on, and one shortened under a window fails the load instead
// of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drawing/ByteSource.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "platform/drawing/TagReader.h"
#include "tests/drawing/DescribeDrawing.h"

namespace {

using namespace zuv::drawing;
namespace fs = std::filesystem;

using zuv::drawing_tests::Describe;

template <class Load>
std::string Outcome(Load load) {
  try {
    return Describe(*load());
  } catch (const DxfError& e) {
    std::string what = e.what();
    return "error: " + what.substr(what.find(": ") + 2);  // without the name
  }
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zuv_windows_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& data, const std::string& name = "d.dxf") {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
    return p;
  }
  fs::path dir_;
};

// A drawing of many circles on two layers, with a record longer than the
// longest one the reader passes over in one window, and one of a single
// long text.
std::string LongRecordsDrawing() {
  std::string s = "  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < 400; ++i) {
    s += "  0\nCIRCLE\n  8\n" + std::string(i % 3 ? "WALL" : "DOOR") + "\n 10\n" +
         std::to_string(i) + ".25\n 20\n-" + std::to_string(i * 7) + "\n 30\n0.0\n 40\n1.5\n";
    if (i == 200) {
      s += "  0\nMTEXT\n  8\nTEXT\n 10\n1\n 20\n2\n 30\n3\n";
      for (int k = 0; k < 400; ++k) s += "  3\n" + std::string(240, 'a' + k % 26) + "\n";
      s += "  1\nend\n";
    }
    if (i == 300) s += "  0\nTEXT\n  8\nTEXT\n 10\n1\n 20\n2\n 30\n3\n  1\n" + std::string(60000, 'x') + "\n";
  }
  return s + "  0\nENDSEC\n  0\nEOF\n";
}

TEST_F(FileWindows, EveryWindowGivesWhatMemoryGives) {
  std::vector<std::pair<std::string, std::string>> drawings;
  for (const auto& e : fs::directory_iterator(ZUV_DXF_FIXTURES))
    if (e.path().extension() == ".dxf") drawings.emplace_back(e.path().filename(), ReadAll(e.path()));
  std::sort(drawings.begin(), drawings.end());
  ASSERT_GT(drawings.size(), 20u);
  // Lines ended by CR alone and by LF CR; cut copies (errors at every kind
  // of place, the end of a window included).
  const std::string lf = LongRecordsDrawing();
  std::string cr = lf, lfcr;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  for (char c : lf) lfcr += c == '\n' ? std::string("\n\r") : std::string(1, c);
  drawings.emplace_back("long records", lf);
  drawings.emplace_back("cr", cr);
  drawings.emplace_back("lfcr", lfcr);
  const std::string blocks = ReadAll(fs::path(ZUV_DXF_FIXTURES) / "blocks_r2000.dxf");
  for (std::size_t cut : {4095u, 4096u, 4097u, 9000u, 12289u})
    drawings.emplace_back("cut " + std::to_string(cut), blocks.substr(0, cut));

  for (const auto& drawing : drawings) {
    const std::string& name = drawing.first;
    const std::string& data = drawing.second;  // not a structured binding: clang 14 cannot capture one
    const fs::path file = Write(data);
    for (const std::string_view only : {std::string_view{}, std::string_view{"AcDbCircle"}}) {
      LoadOptions o;
      o.threads = 1;
      o.onlyClass = only;
      const std::string expected = Outcome([&] { return LoadDxfData(data, "t.dxf", o); });
      for (std::size_t shown : {std::size_t{4096}, std::size_t{10000}, kShown}) {
        SCOPED_TRACE(name + ", class " + std::string(only) + ", windows of " + std::to_string(shown));
        EXPECT_EQ(Outcome([&] {
                    auto source = OpenFileSource(file.string(), shown);
                    return LoadDxfFrom(*source, "t.dxf", o);
                  }),
                  expected);
      }
    }
  }
}

TEST_F(FileWindows, AFileThatGrowsWhileReadIsReadOn) {
  const std::string data = LongRecordsDrawing();
  const std::string expected = Outcome([&] { return LoadDxfData(data, "t.dxf"); });
  for (std::size_t at : {std::size_t{1000}, data.size() - 10}) {
    SCOPED_TRACE(at);
    const fs::path file = Write(data.substr(0, at));
    auto source = OpenFileSource(file.string(), 8192);
    std::ofstream(file, std::ios::binary | std::ios::app) << data.substr(at);
    LoadOptions o;
    o.threads = 1;
    EXPECT_EQ(Outcome([&] { return LoadDxfFrom(*source, "t.dxf", o); }), expected);
  }
}

TEST_F(FileWindows, AFileShortenedUnderAWindowFailsTheLoad) {
  const std::string data = LongRecordsDrawing();
  for (std::size_t cut : {std::size_t{0}, std::size_t{5000}, data.size() / 2}) {
    SCOPED_TRACE(cut);
    const fs::path file = Write(data);
    auto source = OpenFileSource(file.string(), 1 << 20);
    const char* p = source->begin();
    ASSERT_TRUE(source->Ensure(p, 1));  // the first window is mapped
    fs::resize_file(file, cut);
    LoadOptions o;
    o.threads = 1;
    EXPECT_EQ(Outcome([&] { return LoadDxfFrom(*source, "t.dxf", o); }),
              "error: the file was shortened while it was read");
  }
}

TEST_F(FileWindows, ABusErrorOutsideTheWindowsStillEndsTheProcess) {
  const fs::path file = Write(LongRecordsDrawing());
  const fs::path other = Write(std::string(8192, 'x'), "other");
  EXPECT_EXIT(
      {
        auto source = OpenFileSource(file.string(), 1 << 20);
        const char* p = source->begin();
        source->Ensure(p, 1);
        const int fd = ::open(other.c_str(), O_RDONLY);
        auto* q = static_cast<volatile const char*>(::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, fd, 0));
        fs::resize_file(other, 0);
        (void)q[4096];
        std::exit(0);
      },
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer's handler, there before ours, reports it and ends the
      // process (by exit or abort, as its options say).
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); },
      "AddressSanitizer: BUS");
#else
      ::testing::KilledBySignal(SIGBUS), "");
#endif
}

}  // namespace
