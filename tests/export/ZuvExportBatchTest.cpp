// The batch command on many drawings: output folder, failures, summary and
// exit status, parallel runs against one-drawing runs, --count, CSV.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "CsvExport.h"
#include "export/CoordinateFormat.h"
#include "export/ExportRun.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

#include "ProgramRun.h"

namespace {
namespace fs = std::filesystem;

// Runs the built export program as a child process and checks what a caller sees: exit status,
// both output streams and the files left behind. Each fixture test works in its own temporary
// folder, copies or generates drawings there, and starts the program through a shell, on a
// pseudo-terminal or by fork and exec. Expected contents mostly come from a second route, such as
// a one-drawing run to standard output or the drawing library called in-process. The CSV helpers
// parse the output back, and one plain test calls the CSV writer directly.
const std::string kSample = ZUV_EXPORT_SAMPLE;
const std::string kBatchDrawing = ZUV_EXPORT_DATA "/batch.dxf";

using zuv::test::Quote;
using zuv::test::ReadFile;
using zuv::test::Result;

// A set makes the comparison independent of directory order. Leftover temporary files show up as
// extra names, which is how the tests detect them. Not recursive, and it throws if the folder is
// missing.
std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A drawing of `count` circles, points and texts with varied coordinates on
// a few layers (one with a comma and quotes, one with an umlaut), R2007 so
// that names are UTF-8.
void WriteDrawing(const fs::path& file, int count, unsigned seed) {
  // The filter w* used below picks the first two of these four, so a filtered CSV also contains
  // the name that needs quoting.
  static const char* const kLayers[] = {"WALL", "Wand, \"alt\"", "Türen", "0"};
  // A fixed seed gives the same drawing on every run of one build, so a failure can be repeated.
  std::mt19937_64 rnd(seed);
  std::uniform_real_distribution<double> coord(-4e6, 4e6);
  std::uniform_real_distribution<double> small(-1.0, 1.0);
  std::ofstream out(file, std::ios::binary);
  out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1021\n  0\nENDSEC\n"
         "  0\nSECTION\n  2\nENTITIES\n";
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // to_chars cannot run out of room.
  char num[32];
  const auto value = [&](int code, double v) {
    // to_chars writes the shortest text that reads back to the same double, which the bit-for-bit
    // CSV test relies on. It adds no terminating zero, hence the string_view with an explicit
    // length.
    const auto end = std::to_chars(num, num + sizeof num, v).ptr;
    out << code << '\n' << std::string_view(num, end - num) << '\n';
  };
  for (int i = 0; i < count; ++i) {
    static const char* const kKinds[] = {"CIRCLE", "POINT", "TEXT"};
    const int kind = static_cast<int>(rnd() % 3);
    out << "  0\n" << kKinds[kind] << "\n  8\n" << kLayers[rnd() % 4] << '\n';
    value(10, coord(rnd));
    // Every seventh y is below 1e-12 in magnitude and every fifth z is exactly zero, so tiny and
    // zero values appear beside coordinates in the millions. Entity 35 has both.
    value(20, i % 7 == 0 ? small(rnd) * 1e-12 : coord(rnd));
    value(30, i % 5 == 0 ? 0.0 : small(rnd) * 1000);
    // Group 40 is the radius of a circle but the height of a text, so it is written per kind; a
    // point has neither.
    if (kind == 0) value(40, 1.5);
    if (kind == 2) out << " 40\n2.5\n  1\nT" << i << '\n';
  }
  out << "  0\nENDSEC\n  0\nEOF\n";
}

class ZuvExportBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes running at the same time apart. The folder is
    // removed first because an earlier process with the same id may have left one behind.
    dir_ = fs::temp_directory_path() /
           ("zuv_batch2_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
  }
  void TearDown() override {
    // The error_code overload does not throw, so a failed cleanup does not turn into a test
    // failure.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs the program through the shell; `prefix` and `suffix` go before the
  // program (shell settings) and after the arguments (redirections).
  Result Run(const std::vector<std::string>& args, const std::string& prefix = "",
             const std::string& suffix = "") {
    return zuv::test::RunProgram(ZUV_EXPORT_PROGRAM, dir_, args, prefix, suffix);
  }
  // Runs the program on a terminal; everything it prints, and the status.
  Result RunOnTerminal(const std::vector<std::string>& args) {
    // forkpty connects the child's standard input, output and error to one terminal, so both
    // output streams arrive mixed in out and err stays empty. The terminal also turns each line
    // feed into CR LF, so callers should search for text without its line end.
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      // The pointers borrow from args, which outlives the exec call. execv wants non-const
      // pointers but does not modify the strings, and needs the closing null.
      std::vector<char*> argv{const_cast<char*>(ZUV_EXPORT_PROGRAM)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Result r{-1, {}, {}};
    if (pid < 0) return r;
    char buf[4096];
    // Reading comes before waitpid, because a child that fills the terminal's buffer would block
    // and never exit. Once the child's side is closed, Linux reports an error here rather than end
    // of file; either one ends the loop.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) r.out.append(buf, n);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ::close(master);
    // A child ended by a signal has no exit status and yields -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Copy(const std::string& from, const std::string& name) {
    fs::create_directories((dir_ / name).parent_path());
    fs::copy_file(from, dir_ / name, fs::copy_options::overwrite_existing);
  }

  fs::path dir_;
};

// Mixes a good drawing, a broken one and one whose output already exists, then repeats the run
// with --force and without the broken one. The counts follow from the data: the sample has 56
// circles and the batch drawing 5.
TEST_F(ZuvExportBatch, FolderWithABrokenDrawingAndAnExistingOutput) {
  Copy(kSample, "plans/lageplan.dxf");
  Copy(kBatchDrawing, "plans/batch.dxf");
  Copy(kSample, "plans/zweiter.dxf");
  // Group 10 needs a number, so reading fails inside the entity section. The temporary stream
  // closes at the end of the statement, so the text is on disk before the program starts.
  std::ofstream(Path("plans/kaputt.dxf")) << "  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 10\nnot a number\n";
  fs::create_directories(dir_ / "out");
  std::ofstream(Path("out/zweiter.txt")) << "old";
  // Reference output for the files written below; lageplan and zweiter are copies of this sample.
  const Result single = Run({kSample, "--type", "Kreis", "--output", "-"});
  const Result singleBatch = Run({kBatchDrawing, "--type", "Kreis", "--output", "-"});
  ASSERT_EQ(single.status, 0);
  const std::vector<std::string> all{Path("plans/lageplan.dxf"), Path("plans/kaputt.dxf"),
                                     Path("plans/batch.dxf"), Path("plans/zweiter.dxf"),
                                     "--type", "Kreis", "--output-dir", Path("out")};

  Result r = Run(all);
  // The existing zweiter.txt fails too, which alone would give 1, so the status for an unreadable
  // drawing takes precedence.
  EXPECT_EQ(r.status, 2);  // a drawing could not be read
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::set<std::string>{"lageplan.txt", "batch.txt", "zweiter.txt"}));
  EXPECT_EQ(ReadFile(Path("out/lageplan.txt")), single.out);
  EXPECT_EQ(ReadFile(Path("out/batch.txt")), singleBatch.out);
  EXPECT_EQ(ReadFile(Path("out/zweiter.txt")), "old");
  EXPECT_NE(r.err.find("zuv-export: " + Path("plans/kaputt.dxf") + ": line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zuv-export: " + Path("plans/zweiter.dxf") +
                       ": Datei existiert bereits, überschreiben?\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  // Comparing from the last match to the end also proves that nothing follows the summary. Done
  // are lageplan and batch: 56 + 5 = 61.
  EXPECT_EQ(r.err.substr(r.err.rfind("zuv-export: 2 of 4")),
            "zuv-export: 2 of 4 drawings done, 61 entities written, 2 failed\n");

  // The lambda extends a copy and leaves the original list alone. With --force zweiter is written
  // as well, so 56 + 5 + 56 = 117 and just the broken drawing fails.
  r = Run([&] { auto a = all; a.push_back("--force"); return a; }());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(Path("out/zweiter.txt")), single.out);
  EXPECT_NE(r.err.find("3 of 4 drawings done, 117 entities written, 1 failed\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Datei existiert"), std::string::npos);

  // Without the broken one: an existing file alone is status 1.
  std::ofstream(Path("out/zweiter.txt")) << "old";
  r = Run({Path("plans/lageplan.dxf"), Path("plans/zweiter.dxf"), "--type", "Kreis", "--output-dir",
           Path("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zweiter.dxf: Datei existiert bereits"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Path("out/zweiter.txt")), "old");
  r = Run({Path("plans/lageplan.dxf"), Path("plans/zweiter.dxf"), "--type", "Kreis", "--output-dir",
           Path("out"), "--force"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zuv-export: 2 of 2 drawings done, 112 entities written\n");
  // batch.txt is still there from the earlier runs; this run did not name that drawing and leaves
  // its file alone.
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::set<std::string>{"lageplan.txt", "batch.txt", "zweiter.txt"}));

  // --quiet: nothing when all went well, the failures otherwise.
  r = Run({Path("plans/lageplan.dxf"), "--type", "Kreis", "--output-dir", Path("out"), "--force", "--quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = Run({Path("plans/lageplan.dxf"), "--type", "Kreis", "--output-dir", Path("out"), "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Datei existiert bereits"), std::string::npos);
}

// Each argument list must be refused with status 2 and a message that starts with the program's
// name, and the whole set must leave neither the output folder nor x.txt behind.
TEST_F(ZuvExportBatch, UsageErrorsBeforeAnythingIsWritten) {
  Copy(kSample, "a/plan.dxf");
  Copy(kBatchDrawing, "b/plan.DXF");
  const std::string a = Path("a/plan.dxf"), b = Path("b/plan.DXF"), out = Path("out");
  // In the first case plan.dxf and plan.DXF lie in different folders, but both map to plan.txt in
  // the single output folder.
  const std::vector<std::string> cases[] = {
      {a, b, "--type", "Kreis", "--output-dir", out},  // two drawings, one name
      {a, a, "--type", "Kreis", "--output-dir", out},
      {a, b, "--type", "Kreis", "--output", Path("x.txt")},
      {a, "--type", "Kreis", "--output="},
      {a, "--type", "Kreis", "--output", ""},
      {a, "--type", "Kreis", "--output-dir="},
      {a, "--type", "Kreis", "--output", Path("x.txt"), "--output-dir", out},
      {a, "--type", "Kreis", "--format", "xls", "--output", Path("x.txt")},
      {a, b, "--list-layers"},
      {a, "--list-layers", "--count"},
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(r.err.rfind("zuv-export: ", 0), 0u) << r.err;
  }
  EXPECT_NE(Run(cases[0]).err.find(a + " and " + b + " would both write"), std::string::npos);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(Path("x.txt")));
}

// Many drawings in parallel give the files the one-drawing command writes,
// in both formats; --count gives the number of lines.
TEST_F(ZuvExportBatch, ParallelRunsEqualOneDrawingRuns) {
  std::vector<std::string> drawings;
  for (int i = 0; i < 24; ++i) {
    drawings.push_back(Path("plans/p" + std::to_string(i) + ".dxf"));
    fs::create_directories(dir_ / "plans");
    // Sizes cycle from 3000 to 5000 entities, so the drawings take different times and may finish
    // out of order; i = 7 gives 4000. The seed differs per drawing, so output stored under the
    // wrong name would be noticed.
    WriteDrawing(drawings.back(), 3000 + 500 * (i % 5), 100 + i);
  }
  for (const char* format : {"fixed", "csv"}) {
    for (const char* type : {"Kreis", "Text"}) {
      std::vector<std::string> args = drawings;
      const std::string out = Path(std::string("out-") + format + type);
      // One type in three and two layers in four remain, about 500 of 3000 entities.
      args.insert(args.end(), {"--type", type, "--layer", "w*", "--format", format, "--output-dir", out});
      const Result batch = Run(args);
      ASSERT_EQ(batch.status, 0) << batch.err;
      args = drawings;
      args.insert(args.end(), {"--type", type, "--layer", "w*", "--count"});
      const Result count = Run(args);
      ASSERT_EQ(count.status, 0) << count.err;
      // The count output has one line per drawing, number then path, in argument order, and a
      // total line last. Extraction stops at white space, so the paths must not contain any.
      std::istringstream counts(count.out);
      long long total = 0;
      for (const std::string& d : drawings) {
        const std::string ext = std::string(format) == "csv" ? ".csv" : ".txt";
        const std::string name = fs::path(d).stem().string() + ext;
        const Result one = Run({d, "--type", type, "--layer", "w*", "--format", format, "--output", "-"});
        ASSERT_EQ(one.status, 0);
        EXPECT_EQ(ReadFile(fs::path(out) / name), one.out) << name;
        long long n = 0;
        std::string shown;
        counts >> n >> shown;
        EXPECT_EQ(shown, d);
        const auto lines = std::count(one.out.begin(), one.out.end(), '\n');
        // The CSV starts with a header line that is not an entity, hence one less. Counting line
        // feeds works because none of the generated layer names contains one.
        EXPECT_EQ(n, std::string(format) == "csv" ? lines - 1 : lines) << name;
        // Guards against a filter that matches nothing, where empty files would equal empty
        // output.
        EXPECT_GT(n, 0);
        total += n;
      }
      long long shownTotal = 0;
      std::string word;
      counts >> shownTotal >> word;
      EXPECT_EQ(shownTotal, total);
      EXPECT_EQ(word, "total");
      EXPECT_EQ(FilesIn(out).size(), drawings.size());  // no temporary file left
    }
  }
  // Counting one drawing must print nothing to standard error and must not write a text file next
  // to the drawing.
  const Result one = Run({drawings[0], "--type", "Kreis", "--count"});
  EXPECT_EQ(one.err, "");
  EXPECT_FALSE(fs::exists(Path("plans/p0.txt")));
}

// A small RFC 4180 reader: fields of each record.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // One pass with a single state, inside or outside quotes. Commas and line ends separate only
  // outside quotes, so "Wand, ""alt""" comes back as the one field Wand, "alt".
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote stands for one quote; the increment consumes the second, which would
      // otherwise be taken as the closing one.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field.push_back(text[++i]);
      else if (c == '"') quoted = false;
      else field.push_back(c);
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      // A moved-from string has unspecified contents, so it is cleared before the next field.
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
    } else {
      // A lone CR or LF outside quotes lands here and becomes part of the field, so wrong line
      // ends show up as wrong fields or in the check below.
      field.push_back(c);
    }
  }
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record lacks CR LF";
  return records;
}

// Accepts the text only if all of it is a number. On failure it records a test failure and returns
// 0, so the caller carries on.
double Number(const std::string& text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
  return v;
}

// The CSV read back gives the drawing's numbers bit for bit, which format
// to the fixed-width file's lines; names come back as they are.
TEST_F(ZuvExportBatch, CsvReadsBackToTheDrawingsNumbers) {
  using namespace zuv::exporting;
  WriteDrawing(Path("p.dxf"), 4000, 7);
  struct Case { std::string drawing, type, layer, block; };
  const Case cases[] = {{Path("p.dxf"), "Punkt", "*", "*"},
                        {Path("p.dxf"), "Text", "*", "*"},
                        {kSample, "Kreis", "*", "*"},
                        {kBatchDrawing, "Blockreferenz", "*", "door*"},
                        {kBatchDrawing, "Kreis", "*", "*"}};
  std::set<std::string> layersSeen;
  for (const Case& c : cases) {
    // --force is needed because every case writes the same out.csv.
    const Result csv = Run({c.drawing, "--type", c.type, "--layer", c.layer, "--block", c.block,
                            "--format", "csv", "--output", Path("out.csv"), "--force"});
    const Result fixed = Run({c.drawing, "--type", c.type, "--layer", c.layer, "--block", c.block,
                              "--output", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(fixed.status, 0);
    const auto records = ReadCsv(ReadFile(Path("out.csv")));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], (std::vector<std::string>{"X", "Y", "Z", "Elementtyp", "Layer", "BlockName"}));

    // The drawing's own points, in model-space order.
    const auto drawing = zuv::drawing::LoadDxf(c.drawing);
    const std::string_view className = ChosenClassName(c.type);
    // The expected rows come from reading the drawing directly, without the export's own filter or
    // writers.
    std::vector<std::pair<zuv::host::Point, std::string>> expected;
    auto entities = drawing->ModelSpace();
    while (const zuv::host::AcadEntity* e = entities->Next()) {
      if (e->ObjectName() != className) continue;
      const std::string name = className == kBlockReferenceClass ? std::string(e->GetText("name")) : "";
      // Counterpart of the filter door*, which ignores case. It knows just the spellings Door and
      // door, so a block named DOOR in the data would need a further condition here.
      if (className == kBlockReferenceClass && name.rfind("Door", 0) != 0 && name.rfind("door", 0) != 0)
        continue;
      expected.emplace_back(EntityPoint(*e, className), std::string(e->Layer()));
    }
    // One header plus one record per entity. It must stop the test on a mismatch, since the loop
    // indexes expected by record number.
    ASSERT_EQ(records.size(), expected.size() + 1);
    std::string lines;
    for (std::size_t i = 1; i < records.size(); ++i) {
      const auto& r = records[i];
      ASSERT_EQ(r.size(), 6u);
      const zuv::host::Point p{Number(r[0]), Number(r[1]), Number(r[2])};
      const zuv::host::Point& want = expected[i - 1].first;
      // Comparing bytes is stricter than ==, which would treat -0 and 0 as equal.
      EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0) << r[0] << ' ' << r[1] << ' ' << r[2];
      EXPECT_EQ(r[3], c.type);
      EXPECT_EQ(r[4], expected[i - 1].second);
      layersSeen.insert(r[4]);
      // The numbers read from the CSV are formatted again as fixed-width lines, so the comparison
      // after the loop ties the two formats together.
      lines += CoordinateLine(p) + "\r\n";
    }
    EXPECT_EQ(lines, fixed.out);
    if (className == kBlockReferenceClass) {
      // The filter ignores case, but the names must be written as the drawing spells them.
      EXPECT_EQ(records[1][5], "Door");
      EXPECT_EQ(records[2][5], "door_2");
    }
  }
  // Confirms that the layers with a comma, quotes and an umlaut really passed through the loop, so
  // the name comparison covered them.
  EXPECT_TRUE(layersSeen.count("Wand, \"alt\""));
  EXPECT_TRUE(layersSeen.count("Türen"));
}

TEST(CsvText, QuotingAndShortestNumbers) {
  struct FieldCase { std::string_view in, out; };
  // A comma, quote, CR or LF causes quoting, and inner quotes are doubled; blanks and umlauts do
  // not. Thus Zoll "12" becomes "Zoll ""12""".
  const FieldCase fields[] = {{"WALL", "WALL"}, {"", ""},          {"a,b", "\"a,b\""},
                              {"Zoll \"12\"", "\"Zoll \"\"12\"\"\""}, {"a\nb", "\"a\nb\""},
                              {"a\rb", "\"a\rb\""}, {"Türen ü", "Türen ü"}, {" x ", " x "}};
  for (const FieldCase& c : fields) {
    std::string line;
    zuv::batch::AppendCsvField(line, c.in);
    EXPECT_EQ(line, c.out);
  }
  struct NumberCase { double in; std::string_view out; };
  // Shortest digits that read back to the same double: 0.1 + 0.2 needs all 17, 1234.5 just five.
  // The sign of -0 is kept, and the list reaches both the smallest and the largest magnitudes.
  const NumberCase numbers[] = {{0.1 + 0.2, "0.30000000000000004"}, {1234.5, "1234.5"}, {-0.0, "-0"},
                                {5e-324, "5e-324"}, {3512345.123456789, "3512345.123456789"},
                                {1e21, "1e+21"}, {-1.7976931348623157e308, "-1.7976931348623157e+308"}};
  for (const NumberCase& c : numbers) {
    std::string line;
    zuv::batch::AppendCsvNumber(line, c.in);
    EXPECT_EQ(line, c.out);
  }
}

// A write that fails midway (a file size limit stands in for a full disk)
// leaves the old file and no temporary one, with the message.
TEST_F(ZuvExportBatch, FailedWriteKeepsTheOldFile) {
  Copy(kSample, "plans/lageplan.dxf");
  fs::create_directories(dir_ / "out");
  std::ofstream(Path("out/lageplan.txt")) << "old";
  // The shell ignores SIGXFSZ and the program inherits that across exec, so crossing the size
  // limit makes the write fail instead of killing the process. Without the trap there would be no
  // message to check.
  const Result r = Run({Path("plans/lageplan.dxf"), "--type", "Kreis", "--output-dir", Path("out"), "--force"},
                       "trap '' XFSZ; ulimit -f 2; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fehler beim Schreiben der Datei " + Path("out/lageplan.txt") + ", Abbruch"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(Path("out/lageplan.txt")), "old");
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::set<std::string>{"lageplan.txt"}));

  // The same failure for a single --output file, where the message must be the whole of standard
  // error.
  const Result one = Run({Path("plans/lageplan.dxf"), "--type", "Kreis", "--output",
                          Path("out/lageplan.txt"), "--force"},
                         "trap '' XFSZ; ulimit -f 2; ");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "Fehler beim Schreiben der Datei " + Path("out/lageplan.txt") + ", Abbruch\n");
  EXPECT_EQ(ReadFile(Path("out/lageplan.txt")), "old");
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::set<std::string>{"lageplan.txt"}));
}

TEST_F(ZuvExportBatch, StandardOutputFailuresAreReported) {
  // The suffix follows the redirection to the capture file, and the later one wins. /dev/full
  // accepts the open but fails writes for lack of space; >&- closes the descriptor altogether.
  for (const char* redirect : {" >/dev/full", " >&-"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kSample, "--list-layers"},
          std::vector<std::string>{kSample, "--type", "Kreis", "--count"}}) {
      const Result r = Run(args, "", redirect);
      EXPECT_EQ(r.status, 1) << redirect;
      EXPECT_EQ(r.err.rfind("zuv-export: cannot write to standard output", 0), 0u) << r.err;
    }
  }
}

TEST_F(ZuvExportBatch, ProgressLineOnlyOnATerminal) {
  Copy(kSample, "plans/a.dxf");
  Copy(kSample, "plans/b.dxf");
  const std::vector<std::string> args{Path("plans/a.dxf"), Path("plans/b.dxf"), "--type", "Kreis",
                                      "--output-dir", Path("out"), "--force"};
  Result r = RunOnTerminal(args);
  EXPECT_EQ(r.status, 0);
  // The sequence returns to the line start and erases to its end, so each progress text replaces
  // the one before. The first shows 0 of 2.
  EXPECT_NE(r.out.find("\r\033[K0/2 drawings, 0 entities, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" MB/s\r\033[K"), std::string::npos) << r.out;  // cleared at the end
  EXPECT_NE(r.out.find("2 of 2 drawings done, 112 entities written"), std::string::npos) << r.out;
  auto quiet = args;
  quiet.push_back("--quiet");
  r = RunOnTerminal(quiet);
  EXPECT_EQ(r.status, 0);
  // Covers both streams, as the terminal receives them together.
  EXPECT_EQ(r.out, "");
  r = Run(args);  // not a terminal: the summary alone
  EXPECT_EQ(r.err, "zuv-export: 2 of 2 drawings done, 112 entities written\n");
}

// A signal ends the call: the finished files stay, no temporary file does.
// A pipe that nobody writes stands in for a drawing still being read.
TEST_F(ZuvExportBatch, SignalLeavesOnlyCompleteFiles) {
  Copy(kSample, "plans/a.dxf");
  Copy(kBatchDrawing, "plans/b.dxf");
  // Reading a pipe without a writer blocks, so this third drawing stays unfinished until the
  // signal arrives.
  ASSERT_EQ(::mkfifo(Path("plans/c.dxf").c_str(), 0600), 0);
  // Forked here rather than started through Run, which waits for the program and gives no process
  // id to signal.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::execl(ZUV_EXPORT_PROGRAM, ZUV_EXPORT_PROGRAM, Path("plans/a.dxf").c_str(), Path("plans/b.dxf").c_str(),
            Path("plans/c.dxf").c_str(), "--type", "Kreis", "--output-dir", Path("out").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Waits until both real drawings are written, at most 1000 steps of 10 ms, about ten seconds.
  // After a timeout the signal is still sent, and the folder check below reports what is absent.
  for (int i = 0; i < 1000 && !(fs::exists(Path("out/a.txt")) && fs::exists(Path("out/b.txt"))); ++i)
    ::usleep(10'000);
  ::kill(pid, SIGTERM);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // The program must die from the signal itself, not exit with a number, so that its caller can
  // tell it was stopped.
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
  // Must be read before the Run call below, which redirects its own standard error to this same
  // file.
  EXPECT_EQ(ReadFile(Path("stderr")), "zuv-export: stopped; files not complete were removed\n");
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadFile(Path("out/a.txt")), Run({kSample, "--type", "Kreis", "--output", "-"}).out);
}

// A folder the user may not write to: nothing written, the message, the old
// file as it was (run as an unprivileged user when the test runs as root).
TEST_F(ZuvExportBatch, ReadOnlyFolderIsReported) {
  std::string prefix;
  // Root bypasses permission bits, so as root the program has to run under an unprivileged id for
  // the write to be refused.
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root without setpriv";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  Copy(kSample, "plans/lageplan.dxf");
  fs::create_directories(dir_ / "out");
  std::ofstream(Path("out/lageplan.txt")) << "old";
  // The unprivileged user must be able to pass through the test folder to reach the drawing.
  fs::permissions(dir_, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  fs::permissions(dir_ / "out", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  // Run as an ordinary user, the test owns the folder, so the owner's write bit has to go.
  if (::geteuid() != 0) fs::permissions(dir_ / "out", fs::perms::owner_write, fs::perm_options::remove);
  const std::string out = Path("out/lageplan.txt");
  // First replacing an existing file, then creating a new one; both must fail with the same
  // message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{Path("plans/lageplan.dxf"), "--type", "Kreis", "--output", out, "--force"},
        std::vector<std::string>{Path("plans/lageplan.dxf"), "--type", "Kreis", "--output", Path("out/neu.txt")}}) {
    const std::string cmd = prefix + "env " + Quote(ZUV_EXPORT_PROGRAM) + [&] {
      std::string a;
      for (const auto& s : args) {
        a.push_back(' ');
        a.append(Quote(s));
      }
      return a;
    }() + " 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) err.append(buf, n);
    // pclose returns a wait status like waitpid, so it needs the same decoding. Index 4 in the
    // next check is the output path.
    const int raw = ::pclose(p);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << err;
    EXPECT_EQ(err, "Kann Datei " + args[4] + " nicht zum Schreiben öffnen, Abbruch\n");
  }
  // Restored so that TearDown can delete the folder's contents; its cleanup ignores errors and
  // would leave them behind silently.
  fs::permissions(dir_ / "out", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ReadFile(out), "old");
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::set<std::string>{"lageplan.txt"}));
}

}  // namespace
