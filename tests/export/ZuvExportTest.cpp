// The batch command, run as a program on a small drawing (data/batch.dxf).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProgramRun.h"

namespace {
namespace fs = std::filesystem;

// Runs the export program as a child process on one DXF drawing and compares its exit status,
// standard output and standard error with exact expectations. Each test works in a temporary
// directory of its own, which the fixture makes before the test and removes after it. The tests
// rely on three statuses: 0 for success, 1 for an export that stops with a message, 2 for a bad
// command line or an unreadable drawing.
const std::string kDrawing = ZUV_EXPORT_DATA "/batch.dxf";

using zuv::test::Quote;
using zuv::test::ReadFile;
using zuv::test::Result;

class ZuvExport : public ::testing::Test {
 protected:
  // Process id plus test name keep test processes running at the same time out of each other's
  // directories. "config" must exist beforehand, since fs::is_empty throws on a missing path.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zuv_batch_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "config");
  }
  // The error_code overload keeps a failed cleanup from throwing out of the fixture.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Result Run(const std::vector<std::string>& args) {
    return zuv::test::RunProgram(ZUV_EXPORT_PROGRAM, dir_, args);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Pads on the left to 20 columns. Text may have at most 20 characters: "-1.2345678901234E-15" just
// fits, while 21 would wrap the unsigned subtraction and make std::string throw.
std::string Field(const std::string& text) { return std::string(20 - text.size(), ' ') + text; }
// A record is 3 * 20 digits columns, 2 separators and CRLF, 64 bytes in all.
std::string Line(const char* x, const char* y, const char* z) {
  return Field(x) + " " + Field(y) + " " + Field(z) + "\r\n";
}

TEST_F(ZuvExport, ListsInTheDialogsOrder) {
  Result r = Run({kDrawing, "--list-layers"});
  EXPECT_EQ(r.status, 0) << r.err;
  // German collation: punctuation ahead of digits and letters, "_" ahead of "-".
  EXPECT_EQ(r.out, "_b\n*\n0\n10\n1A\na\nDefpoints\nTüren\nWALL\nWall_1\nwall-2\nXWALL\n");
  r = Run({kDrawing, "--list-blocks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "*\nDoor\ndoor_2\nWindow\n");  // no *Model_Space, *Paper_Space, *U
}

TEST_F(ZuvExport, ExportsLikeTheRun) {
  // With "-" the records go to standard output and the count to standard error, so both can be
  // compared exactly. Lower-case "kreis" and "wall*" also pin down that case is ignored.
  Result r = Run({kDrawing, "--type", "kreis", "--layer", "wall*", "--output", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Line("1234.5", "-67.25", "0") + Line("0.3", "125", "0") +
                       Line("-1.2345678901234E-15", "3512345.12345679", "0"));
  EXPECT_EQ(r.err, "3 Entities geschrieben\n");

  r = Run({kDrawing, "--type=Blockreferenz", "--block=door*", "--output", Path("out.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "2 Entities geschrieben\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), Line("100", "200", "0") + Line("500", "600", "0"));

  // "?" has to match the whole "ü", which takes two bytes in UTF-8.
  r = Run({kDrawing, "--type", "TEXT", "--layer", "T?ren", "--output", "-"});
  EXPECT_EQ(r.out, Line("4", "5", "0") + Line("7", "8", "0"));  // alignment point for centred text
  EXPECT_TRUE(fs::is_empty(dir_ / "config"));  // the user's settings are left alone
}

TEST_F(ZuvExport, ExistingOutputNeedsForce) {
  // The temporary stream closes at the end of the statement, so "old" is on disk before the
  // program starts.
  std::ofstream(Path("out.txt")) << "old";
  Result r = Run({kDrawing, "--type", "Punkt", "--output", Path("out.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "Datei existiert bereits, überschreiben?");
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("out.txt")), "old");

  r = Run({kDrawing, "--type", "Punkt", "--output", Path("out.txt"), "--force"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "1 Entities geschrieben\n");
  EXPECT_EQ(ReadFile(Path("out.txt")), Line("1", "2", "3"));
}

TEST_F(ZuvExport, RunsThatEndWithoutTheCountFail) {
  struct Case { std::vector<std::string> args; std::string err; };
  // A directory already fails on opening, whereas /dev/full opens and fails on writing, which
  // reaches the other message. Both exist and --force is absent, yet the overwrite question is not
  // expected.
  const Case cases[] = {
      {{"--layer", "WALL[", "--output", Path("a.txt")}, "Ungültiges Filtermuster: WALL[, Abbruch\n"},
      {{"--output", dir_.string()},
       "Kann Datei " + dir_.string() + " nicht zum Schreiben öffnen, Abbruch\n"},
      {{"--output", "/dev/full"}, "Fehler beim Schreiben der Datei /dev/full, Abbruch\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{kDrawing, "--type", "Kreis"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // The bad pattern has to be rejected before the output file is created.
  EXPECT_FALSE(fs::exists(Path("a.txt")));
}

TEST_F(ZuvExport, UsageErrorsAndUnreadableDrawings) {
  // Group code 10 needs a number, so reading fails inside the circle.
  std::ofstream(Path("broken.dxf")) << "  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 10\nnot a number\n";
  const std::vector<std::string> cases[] = {
      {},
      {kDrawing},
      {kDrawing, "--type", "Kreis"},
      {kDrawing, "--output", "-"},
      {kDrawing, "--type", "Linie", "--output", "-"},
      {kDrawing, "--type", "Kreis", "--output", "-", "--colour", "red"},
      {kDrawing, "--type"},
      {kDrawing, kDrawing, "--list-layers"},
      {kDrawing, "--list-layers", "--list-blocks"},
      {kDrawing, "--list-layers", "--type", "Kreis"},
      {Path("missing.dxf"), "--list-layers"},
      {Path("broken.dxf"), "--type", "Kreis", "--output", "-"},
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_TRUE(r.out.empty());
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(r.err.rfind("zuv-export: ", 0), 0u) << r.err;
  }
  EXPECT_NE(Run({Path("broken.dxf"), "--list-layers"}).err.find("broken.dxf"), std::string::npos);
}

TEST_F(ZuvExport, HelpAndVersion) {
  Result r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ZUV_Vennrik 1.1.1\n");
  r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: zuv-export DRAWING --type TYPE --output FILE", 0), 0u);
}

}  // namespace
