#include "export/ExportRun.h"
#include "export/OutputFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeDocument.h"
#include "export/CoordinateFormat.h"

namespace zuv::exporting {
namespace {
namespace fs = std::filesystem;
using test::Circle;
using test::FakeDocument;
using test::FakeEntity;
using test::Insert;
using ::testing::ElementsAre;

// Circles are the default type, so a test that is not about types sets a layer filter at the most.
// The block filter starts as "*", which the first test sees being stored.
struct Inputs : TextInputs {
  Inputs() { type = "Kreis"; }
};

// One message as the user would see it. Equality covers text, buttons and icon together, and the
// stream operator makes a failed ElementsAre readable.
struct Shown {
  std::string text;
  MsgButtons buttons;
  MsgIcon icon;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Shown& s) {
    return o << '"' << s.text << "\" buttons " << int(s.buttons) << " icon " << int(s.icon);
  }
};

// Records every message; answers questions from a script, OK otherwise.
struct ScriptedMessages : MessageBoxPort {
  std::vector<Shown> shown;
  // Taken from the front, one for each question. Messages with only an OK button use none of them.
  std::deque<MsgAnswer> answers;
  // Called after the message is recorded and before it is answered, so a test can look at the disk
  // while the message is still up.
  std::function<void()> onShow;
  MsgAnswer Show(std::string_view text, MsgButtons buttons, MsgIcon icon) override {
    shown.push_back({std::string(text), buttons, icon});
    if (onShow) onShow();
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    // A question without a scripted answer fails the test, but still gets Cancel so that the run
    // ends with the old file kept.
    if (answers.empty()) ADD_FAILURE() << "unexpected question: " << text;
    MsgAnswer a = answers.empty() ? MsgAnswer::Cancel : answers.front();
    if (!answers.empty()) answers.pop_front();
    return a;
  }
};

// Keeps pairs in the order they were saved and never merges equal keys, so order and repeated
// saves both show.
struct RecordedSettings : SettingsWriter {
  std::vector<std::pair<std::string, std::string>> saved;
  void SaveText(std::string_view key, std::string_view value) override {
    saved.emplace_back(key, value);
  }
};

// A run that cleans up after itself leaves the pair true, false, whether it succeeds, refuses or
// throws.
struct RecordedPointer : WaitPointer {
  std::vector<bool> calls;
  void SetWaiting(bool waiting) override { calls.push_back(waiting); }
};

Shown Stop(std::string text) { return {std::move(text), MsgButtons::Ok, MsgIcon::Stop}; }
Shown Count(std::string text) { return {std::move(text), MsgButtons::Ok, MsgIcon::None}; }
const Shown kOverwriteQuestion{"Datei existiert bereits, überschreiben?", MsgButtons::YesNoCancel,
                               MsgIcon::None};

// The expected bytes of one line. It uses the same CoordinateLine as the library, so tests built
// on it check which points are written and in what order; the number format itself is spelled out
// by hand only in the first test.
std::string Line(double x, double y, double z) { return CoordinateLine({x, y, z}) + "\r\n"; }

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps test processes that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("zuv_export_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    inputs.file = (dir_ / "out.txt").string();
    doc = std::make_shared<FakeDocument>();
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // hide the test's own result.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Builds a fresh context per call around the same fixture members, so filters that the run
  // rewrites can be read from inputs afterwards. With overwriteConfirmed an existing file is
  // replaced without a question, and a stream that is not null takes the output in place of the
  // named file.
  ExportResult Run(bool overwriteConfirmed = false, std::FILE* stream = nullptr) {
    ExportContext context{inputs, messages, settings, &pointer, doc, overwriteConfirmed, stream};
    return RunExport(context);
  }
  // Binary mode keeps the CR LF ends. A file that is missing also reads as "", so tests that care
  // about existence check it separately.
  std::string Output() const {
    std::ifstream in(inputs.file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the next line runs.
  void WriteExisting(const std::string& content) { std::ofstream(inputs.file) << content; }

  fs::path dir_;
  Inputs inputs;
  ScriptedMessages messages;
  RecordedSettings settings;
  RecordedPointer pointer;
  std::shared_ptr<FakeDocument> doc;
};

TEST_F(ExportRunTest, WritesMatchingEntitiesInModelSpaceOrder) {
  // With the filter " wall* " the first, fourth and fifth entities match: case and outer spaces do
  // not count, but the pattern must fit from the start of the name, which rules out XWALL. The
  // point is on the right layer but of the wrong class.
  doc->entities = {
      Circle("WALL", {1234.5, -67.25, 0}),
      Circle("XWALL", {1, 1, 1}),
      FakeEntity("AcDbPoint", "WALL").With("Coordinates", host::Point{9, 9, 9}),
      Circle("Wall_1", {0.1 + 0.2, 125, -0.0}),
      Circle("wall-2", {-1e15, 1e-5, 3}),
  };
  inputs.layer = " wall* ";
  const ExportResult r = Run();
  EXPECT_EQ(r.outcome, ExportOutcome::Written);
  EXPECT_EQ(r.written, 3);
  EXPECT_EQ(Output(), Line(1234.5, -67.25, 0) + Line(0.3, 125, 0) + Line(-1e15, 1e-5, 3));
  // Three right-aligned fields of 20 characters, two separating spaces and CR LF make 20 + 1 + 20
  // + 1 + 20 + 2 = 64 bytes.
  EXPECT_EQ(Output().substr(0, 64), std::string(14, ' ') + "1234.5 " + std::string(14, ' ') +
                                        "-67.25 " + std::string(19, ' ') + "0\r\n");
  EXPECT_THAT(messages.shown, ElementsAre(Count("3 Entities geschrieben")));
  // Stored as typed, spaces included, although matching ignores them.
  EXPECT_THAT(settings.saved, ElementsAre(std::pair<std::string, std::string>{"LayerName", " wall* "},
                                          std::pair<std::string, std::string>{"BlockName", "*"}));
  EXPECT_EQ(inputs.layer, " wall* ");  // only empty filters change
  EXPECT_THAT(pointer.calls, ElementsAre(true, false));
}

// A host that hands out every entity's layer and block name in one reused
// buffer: the same address and length stand for different names.
class ReusedBufferDocument : public host::AcadDocument {
 public:
  struct Item {
    std::string layer, block;
    host::Point at;
  };
  std::vector<Item> items;

  std::unique_ptr<host::EntityEnumerator> ModelSpace() const override {
    struct Entity : host::AcadEntity {
      // The longest name used here has 15 characters. The buffers hold no terminating zero, so a
      // name's end is known only from its size.
      char layer[16] = {}, block[16] = {};
      std::size_t layerSize = 0, blockSize = 0;
      host::Point at;
      std::string_view ObjectName() const override { return kBlockReferenceClass; }
      // An empty layer is returned as a view with a null data pointer, not as a view of length 0
      // into the buffer.
      std::string_view Layer() const override {
        return layerSize ? std::string_view(layer, layerSize) : std::string_view();
      }
      host::MemberValue GetMember(std::string_view name) const override {
        if (name == "name") return std::string_view(block, blockSize);
        return at;
      }
    };
    struct Enumerator : host::EntityEnumerator {
      // Refers to the document's list without copying it, so the document must outlive the
      // enumeration.
      const std::vector<Item>& all;
      std::size_t next = 0;
      Entity entity;
      explicit Enumerator(const std::vector<Item>& a) : all(a) {}
      // Returns the same entity on each step with its contents overwritten. A name view kept from
      // the step before then shows the new name.
      const host::AcadEntity* Next() override {
        if (next == all.size()) return nullptr;
        const Item& item = all[next++];
        entity.layerSize = item.layer.copy(entity.layer, sizeof entity.layer);
        entity.blockSize = item.block.copy(entity.block, sizeof entity.block);
        entity.at = item.at;
        return &entity;
      }
    };
    return std::make_unique<Enumerator>(items);
  }
  std::unique_ptr<host::NamedEnumerator> Layers() const override { return nullptr; }
  std::unique_ptr<host::NamedEnumerator> Blocks() const override { return nullptr; }
};

TEST_F(ExportRunTest, NamesInAReusedHostBufferAreMatchedByTheirText) {
  auto reused = std::make_shared<ReusedBufferDocument>();
  // WALL and ROOF share address and length, as do A1, B1 and A2 and the two names of 15
  // characters. A match remembered by address and length alone would accept ROOF after WALL. The
  // first, fourth, sixth and eighth items fit "w*" and "a*", hence 4 lines.
  reused->items = {{"WALL", "A1", {1, 0, 0}}, {"ROOF", "A1", {2, 0, 0}},
                   {"WALL", "B1", {3, 0, 0}}, {"WALL", "A2", {4, 0, 0}},
                   {"ROOF", "A2", {5, 0, 0}}, {"WALLS", "A12345678901234", {6, 0, 0}},
                   {"WALLS", "B12345678901234", {7, 0, 0}}, {"WALL", "A1", {8, 0, 0}}};
  inputs.type = "Blockreferenz";
  inputs.layer = "w*";
  inputs.block = "a*";
  ExportContext context{inputs, messages, settings, &pointer, reused, false, nullptr};
  EXPECT_EQ(RunExport(context).written, 4);
  EXPECT_EQ(Output(), Line(1, 0, 0) + Line(4, 0, 0) + Line(6, 0, 0) + Line(8, 0, 0));

  // An empty name handed out without an address is matched like any other.
  reused->items = {{"", "A1", {9, 0, 0}}};
  // The block filter is still "a*", so A1 passes and the result depends on "*" accepting the empty
  // layer. The first run left a file, which is why this context has the overwrite confirmed.
  inputs.layer = "*";
  ExportContext again{inputs, messages, settings, &pointer, reused, true, nullptr};
  EXPECT_EQ(RunExport(again).written, 1);
}

// A host that numbers its layers: each layer's name is asked for and
// matched once, however many entities it holds.
TEST_F(ExportRunTest, NumberedLayersAreMatchedOncePerNumber) {
  struct Document : host::AcadDocument {
    std::vector<std::string> layers{"WALL", "wall_2", "ROOF", "Wall"};
    int entities = 0;
    // Mutable because Layer() counts its calls through a pointer to a const document.
    mutable int layerReads = 0;
    std::unique_ptr<host::EntityEnumerator> ModelSpace() const override {
      struct Entity : host::AcadEntity {
        const Document* doc = nullptr;
        std::uint32_t layer = 0;
        host::Point at;
        std::string_view ObjectName() const override { return kCircleClass; }
        std::string_view Layer() const override {
          ++doc->layerReads;
          return doc->layers[layer];
        }
        // The index into layers serves as the number: equal numbers mean equal names, which is
        // what lets the run reuse a match.
        std::uint32_t LayerId() const override { return layer; }
        host::MemberValue GetMember(std::string_view) const override { return at; }
      };
      struct Enumerator : host::EntityEnumerator {
        Entity entity;
        int next = 0, count = 0;
        const host::AcadEntity* Next() override {
          if (next == count) return nullptr;
          // Entities go round the four layers in turn, and x is the entity's own number, so the
          // output shows which ones were taken.
          entity.layer = static_cast<std::uint32_t>(next % entity.doc->layers.size());
          entity.at = {double(next++), 0, 0};
          return &entity;
        }
      };
      auto e = std::make_unique<Enumerator>();
      // Must be set before the first Next(), which already reads the layer count through it.
      e->entity.doc = this;
      e->count = entities;
      return e;
    }
    std::unique_ptr<host::NamedEnumerator> Layers() const override { return nullptr; }
    std::unique_ptr<host::NamedEnumerator> Blocks() const override { return nullptr; }
  };
  auto numbered = std::make_shared<Document>();
  numbered->entities = 400;
  inputs.layer = "wall*";
  ExportContext context{inputs, messages, settings, &pointer, numbered, false, nullptr};
  // Three of the four layers fit "wall*", so 400 / 4 * 3 = 300 lines. The four reads include ROOF:
  // a rejection is remembered as well as a match.
  EXPECT_EQ(RunExport(context).written, 300);
  EXPECT_EQ(numbered->layerReads, 4);
  // Number 2 lies on ROOF, so the third line written is number 3.
  EXPECT_EQ(Output().substr(0, 3 * 64), Line(0, 0, 0) + Line(1, 0, 0) + Line(3, 0, 0));
}

TEST_F(ExportRunTest, BlockFilterAppliesToBlockReferencesOnly) {
  doc->entities = {
      Insert("0", "Door", {1, 0, 0}),
      Insert("0", "Window", {2, 0, 0}),
      Insert("0", "door_2", {3, 0, 0}),
      Insert("WALL", "Door", {4, 0, 0}),
      Circle("0", {5, 0, 0}),
  };
  // Type names are compared without regard to case, here in lower case and below in capitals.
  inputs.type = "blockreferenz";
  inputs.layer = "0";
  inputs.block = "door*";
  // Door and door_2 pass both filters. Window fails the block filter, the Door on WALL fails the
  // layer filter and the circle is of another class.
  EXPECT_EQ(Run().written, 2);
  EXPECT_EQ(Output(), Line(1, 0, 0) + Line(3, 0, 0));

  inputs.type = "KREIS";
  // No circle is called Window, yet the circle is written, because this filter is not applied to
  // its class.
  inputs.block = "Window";
  EXPECT_EQ(Run(true).written, 1);
  EXPECT_EQ(Output(), Line(5, 0, 0));
}

TEST_F(ExportRunTest, EmptyFiltersBecomeAsteriskAfterBeingStored) {
  doc->entities = {Circle("A", {1, 2, 3}), Circle("B", {4, 5, 6})};
  inputs.layer = "";
  // Spaces alone count as empty, but the settings receive them unchanged since they are saved
  // before the "*" is put in.
  inputs.block = "   ";
  EXPECT_EQ(Run().written, 2);
  EXPECT_EQ(inputs.layer, "*");
  EXPECT_EQ(inputs.block, "*");
  EXPECT_THAT(settings.saved, ElementsAre(std::pair<std::string, std::string>{"LayerName", ""},
                                          std::pair<std::string, std::string>{"BlockName", "   "}));
}

TEST_F(ExportRunTest, MissingInputsAreRefusedWithoutTouchingAnything) {
  struct Case { std::string file, type; Shown message; ExportOutcome outcome; };
  const Case cases[] = {
      {"", "Kreis", Stop("Kein Dateiname angegeben, Abbruch"), ExportOutcome::NoFileName},
      {"   ", "Kreis", Stop("Kein Dateiname angegeben, Abbruch"), ExportOutcome::NoFileName},
      {"out.txt", "", Stop("Kein Elementtyp angegeben, Abbruch"), ExportOutcome::NoEntityType},
      {"out.txt", "  ", Stop("Kein Elementtyp angegeben, Abbruch"), ExportOutcome::NoEntityType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.file + "' / '" + c.type + "'");
    // Blank names go in exactly as they are; putting the folder in front would turn them into
    // usable paths.
    inputs.file = c.file.empty() || c.file[0] == ' ' ? c.file : (dir_ / c.file).string();
    inputs.type = c.type;
    inputs.layer = "";
    messages.shown.clear();
    settings.saved.clear();
    pointer.calls.clear();
    EXPECT_EQ(Run().outcome, c.outcome);
    EXPECT_THAT(messages.shown, ElementsAre(c.message));
    // Both filters are stored even when the run is refused, so saving comes before the checks of
    // file name and type.
    EXPECT_EQ(settings.saved.size(), 2u);
    EXPECT_EQ(inputs.layer, "");  // before the filters are settled
    EXPECT_THAT(pointer.calls, ElementsAre(true, false));
  }
  // Checked once after the loop: none of the four refusals may create a file.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ExportRunTest, ExistingFile) {
  struct Case {
    const char* name;
    bool confirmed;
    std::vector<MsgAnswer> answers;
    bool readOnly;
    bool replaced;
  };
  const Case cases[] = {
      {"confirmed: replaced without a question", true, {}, false, true},
      {"Yes", false, {MsgAnswer::Yes}, false, true},
      {"Yes on a read-only file", false, {MsgAnswer::Yes}, true, true},
      {"No", false, {MsgAnswer::No}, false, false},
      {"Cancel", false, {MsgAnswer::Cancel}, false, false},
  };
  doc->entities = {Circle("0", {1, 2, 3})};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A replacement keeps the old file's permissions, so after the read-only case WriteExisting
    // could not open the file for writing. Removing it gives each case a fresh one.
    fs::remove(inputs.file);
    WriteExisting("old");
    // Only the file is read-only. The folder stays writable, and that is enough to put a new file
    // in its place.
    if (c.readOnly) fs::permissions(inputs.file, fs::perms::owner_read);
    messages.shown.clear();
    messages.answers.assign(c.answers.begin(), c.answers.end());
    const ExportResult r = Run(c.confirmed);
    std::vector<Shown> expected;
    // The question comes first and the count follows only after a replacement. No and Cancel end
    // the run without a further message.
    if (!c.confirmed) expected.push_back(kOverwriteQuestion);
    if (c.replaced) expected.push_back(Count("1 Entities geschrieben"));
    EXPECT_EQ(messages.shown, expected);
    EXPECT_EQ(r.outcome, c.replaced ? ExportOutcome::Written : ExportOutcome::FileKept);
    EXPECT_EQ(Output(), c.replaced ? Line(1, 2, 3) : "old");
  }
}

TEST_F(ExportRunTest, UnknownEntityTypeEndsSilentlyAfterTheFileIsSettled) {
  doc->entities = {Circle("0", {1, 2, 3})};
  // The space gets past the check for an empty type but finds no entry in the type table, so the
  // run stops without a message and without creating the file.
  inputs.type = " Kreis";  // not trimmed for the table
  EXPECT_EQ(Run().outcome, ExportOutcome::UnknownEntityType);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(fs::exists(inputs.file));

  WriteExisting("old");
  inputs.type = "Linie";
  EXPECT_EQ(Run(true).outcome, ExportOutcome::UnknownEntityType);
  EXPECT_EQ(Output(), "old");  // replaced only by a complete new file
}

TEST_F(ExportRunTest, MalformedPatternIsRefusedBeforeTheFileIsTouched) {
  doc->entities = {Circle("0", {1, 2, 3}), Insert("0", "Door", {4, 5, 6})};
  WriteExisting("old");
  // The message quotes the pattern as the matcher uses it, trimmed and in capitals: " wall[ "
  // becomes WALL[.
  inputs.layer = " wall[ ";
  EXPECT_EQ(Run(true).outcome, ExportOutcome::InvalidPattern);
  EXPECT_THAT(messages.shown, ElementsAre(Stop("Ungültiges Filtermuster: WALL[, Abbruch")));
  EXPECT_EQ(Output(), "old");

  messages.shown.clear();
  inputs.layer = "*";
  inputs.type = "Blockreferenz";
  // A range that runs backwards is refused just like an unclosed bracket.
  inputs.block = "[z-a]";
  EXPECT_EQ(Run(true).outcome, ExportOutcome::InvalidPattern);
  EXPECT_THAT(messages.shown, ElementsAre(Stop("Ungültiges Filtermuster: [Z-A], Abbruch")));
  EXPECT_EQ(Output(), "old");

  // The block filter means nothing for circles, so it cannot stop them.
  messages.shown.clear();
  // inputs.block still holds "[z-a]" here.
  inputs.type = "Kreis";
  EXPECT_EQ(Run(true).outcome, ExportOutcome::Written);
  EXPECT_EQ(Output(), Line(1, 2, 3));
}

TEST_F(ExportRunTest, OpenAndWriteFailures) {
  doc->entities = {Circle("0", {1, 2, 3})};
  // A missing folder is not created; opening the file fails and the message names the full path.
  inputs.file = (dir_ / "no such folder" / "out.txt").string();
  EXPECT_EQ(Run().outcome, ExportOutcome::OpenFailed);
  EXPECT_THAT(messages.shown,
              ElementsAre(Stop("Kann Datei " + inputs.file + " nicht zum Schreiben öffnen, Abbruch")));

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  messages.shown.clear();
  // This device opens normally and then fails each write with "no space left". The run is not
  // confirmed, yet the only message expected is the write error: a device brings no overwrite
  // question.
  inputs.file = "/dev/full";
  EXPECT_EQ(Run().outcome, ExportOutcome::WriteFailed);
  EXPECT_THAT(messages.shown, ElementsAre(Stop("Fehler beim Schreiben der Datei /dev/full, Abbruch")));
  EXPECT_TRUE(fs::exists("/dev/full"));  // a device is no file to delete
  // Two pairs, one per run, as the recorder is not cleared in between.
  EXPECT_THAT(pointer.calls, ElementsAre(true, false, true, false));
}

// What a replacement leaves: the new content, or the old file untouched, and
// never a temporary file.
TEST_F(ExportRunTest, ReplacementKeepsTheOldFileUntilTheNewOneIsComplete) {
  // 2000 lines of 64 bytes are 128000 bytes, far above the limit of 8192 set below, so the write
  // must fail partway.
  for (int i = 0; i < 2000; ++i) doc->entities.push_back(Circle("0", {double(i), 0, 0}));
  // Lists everything in the folder, so a temporary file left behind shows up as an extra name.
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) found.push_back(e.path().filename().string());
    return found;
  };

  // A full disk, as a file size limit: the write fails, the old file stays.
  WriteExisting("old");
  {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the run can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportResult r = Run(true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.outcome, ExportOutcome::WriteFailed);
  }
  EXPECT_THAT(messages.shown,
              ElementsAre(Stop("Fehler beim Schreiben der Datei " + inputs.file + ", Abbruch")));
  EXPECT_EQ(Output(), "old");
  EXPECT_THAT(names(), ElementsAre("out.txt"));

  // A host failure in the middle of the walk.
  doc->entities.push_back(FakeEntity("AcDbCircle", "0"));  // no centre
  // The faulty circle is the last of 2001, so the failure comes when the other 2000 have been
  // walked. It is removed again below because the later runs need a drawing that exports in full.
  EXPECT_THROW(Run(true), host::HostError);
  EXPECT_EQ(Output(), "old");
  EXPECT_THAT(names(), ElementsAre("out.txt"));
  doc->entities.pop_back();

  // A replacement keeps the old file's permissions, and a link stays a link.
  fs::permissions(inputs.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The link's target is relative and is resolved from the link's folder, not from the working
  // directory.
  fs::create_symlink("out.txt", dir_ / "link.txt");
  const std::string file = inputs.file;
  inputs.file = (dir_ / "link.txt").string();
  messages.shown.clear();
  EXPECT_EQ(Run(true).outcome, ExportOutcome::Written);
  inputs.file = file;
  // Read through the real name, which shows that the content went to the link's target.
  EXPECT_EQ(Output().size(), 2000u * kLineBytes);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Unordered, because a directory listing has no fixed order.
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("out.txt", "link.txt"));
  fs::remove(dir_ / "link.txt");

  // A dangling link gets its file; a device, also through a link, is written in place.
  fs::create_symlink("later.txt", dir_ / "link.txt");
  inputs.file = (dir_ / "link.txt").string();
  // Not confirmed on purpose: a dangling link counts as no existing file, and a question would
  // fail the test in ScriptedMessages.
  EXPECT_EQ(Run().outcome, ExportOutcome::Written);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "later.txt"), 2000u * kLineBytes);
  fs::remove(dir_ / "link.txt");
  fs::remove(dir_ / "later.txt");
  fs::create_symlink("/dev/null", dir_ / "null");
  for (const std::string& device : {std::string("/dev/null"), (dir_ / "null").string()}) {
    inputs.file = device;
    EXPECT_EQ(Run().outcome, ExportOutcome::Written) << device;
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "null"));
  fs::remove(dir_ / "null");
  inputs.file = file;

  // A folder that does not let the old file be replaced: told, and kept.
  if (::geteuid() != 0) {  // root may write in any folder (the fault table runs it unprivileged)
    WriteExisting("old");
    // Without write permission no entry in the folder can be created or renamed, although the old
    // file itself is writable.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    messages.shown.clear();
    const ExportResult r = Run(true);
    // Restored before the checks, and needed by TearDown to delete the folder.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(r.outcome, ExportOutcome::OpenFailed);
    EXPECT_THAT(messages.shown, ElementsAre(Stop("Kann Datei " + inputs.file +
                                                 " nicht ersetzen, keine Berechtigung im Ordner, Abbruch")));
    EXPECT_EQ(Output(), "old");
  }
}

// The batch command's output file: a new file does not replace one that
// took its name meanwhile, unless asked to.
TEST_F(ExportRunTest, OutputFileKeepsAFileThatAppearedWhenAsked) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    fs::remove(inputs.file);
    OutputFile file;
    ASSERT_EQ(file.Open(inputs.file, {.sync = true, .keepAppeared = keep}), OutputFile::OpenStatus::Opened);
    std::fputs("new", file.Stream());
    // The name was free when Open ran and is taken before Commit, so only Commit can notice. With
    // keepAppeared it reports Appeared and leaves the other file; without it the new content wins.
    WriteExisting("appeared");
    EXPECT_EQ(file.Commit(), keep ? OutputFile::CommitStatus::Appeared : OutputFile::CommitStatus::Committed);
    EXPECT_EQ(Output(), keep ? "appeared" : "new");
    // Counted while file is still alive, so Commit itself must have cleared the temporary file,
    // also when it did not replace anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "a temporary file stays";
  }
}

TEST_F(ExportRunTest, CountsBeyondSixteenBits) {
  // More lines than one batch of lines holds (formatted on several threads
  // where the machine has them), and more than 32767; every line in its
  // place, including those at the ends of each thread's stretch.
  const auto point = [](int i) {
    // The mix reaches different number forms: x is positional, y negative from i = 1 on, and z is
    // small or, at multiples of 7, about 1E+16 and so in exponent form.
    return host::Point{i * 1.37 - 5000, -0.001 * i, i % 7 ? 1e-7 * i : 1e16 + i};
  };
  // Odd numbers lie on A, so the filter "a" keeps 150000 of the 300000, and the expected text
  // below starts at 1 and goes up by 2.
  for (int i = 0; i < 300000; ++i) doc->entities.push_back(Circle(i % 2 ? "A" : "B", point(i)));
  inputs.layer = "a";
  const ExportResult r = Run();
  EXPECT_EQ(r.written, 150000);
  EXPECT_THAT(messages.shown, ElementsAre(Count("150000 Entities geschrieben")));
  const std::string out = Output();
  ASSERT_EQ(out.size(), 150000u * kLineBytes);
  std::string expected;
  for (int i = 1; i < 300000; i += 2) expected += CoordinateLine(point(i)) + "\r\n";
  // A plain comparison, because EXPECT_EQ would print both texts of 9.6 million bytes on failure.
  EXPECT_TRUE(out == expected) << "a line differs from its point's line";
  struct stat st {};
  ASSERT_EQ(::stat(inputs.file.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes. The 65536 on top leaves room for the file system's
  // rounding, but not for a large reserve that was never cut back.
  EXPECT_LE(st.st_blocks * 512, static_cast<long long>(out.size()) + 65536)
      << "space reserved while writing is given back";

  inputs.layer = "*";
  messages.shown.clear();
  EXPECT_EQ(Run(true).written, 300000);
  EXPECT_THAT(messages.shown, ElementsAre(Count("300000 Entities geschrieben")));
}

TEST_F(ExportRunTest, NoMatchLeavesAnEmptyFile) {
  doc->entities = {Circle("XWALL", {1, 2, 3}),
                   FakeEntity("AcDbLine", "WALL").FailingLayer()};  // other classes: layer unread
  // Without a wildcard the pattern must equal the whole name, so XWALL does not match. Finding
  // nothing still counts as written and gives a file of 0 bytes.
  inputs.layer = "WALL";
  EXPECT_EQ(Run().outcome, ExportOutcome::Written);
  EXPECT_THAT(messages.shown, ElementsAre(Count("0 Entities geschrieben")));
  EXPECT_TRUE(fs::exists(inputs.file));
  EXPECT_EQ(fs::file_size(inputs.file), 0u);
}

TEST_F(ExportRunTest, FileIsClosedBeforeTheCountMessage) {
  doc->entities = {Circle("0", {1, 2, 3})};
  std::string seen;
  // Reads the file through a stream of its own while the count is on show. One line is short
  // enough to sit in a write buffer, so it is seen only if the file was flushed by then.
  messages.onShow = [&] { seen = Output(); };
  Run();
  EXPECT_EQ(seen, Line(1, 2, 3));
}

TEST_F(ExportRunTest, HostFailureLeavesAfterTheCommonExit) {
  // The first circle is good, so the failure comes after a line has been produced. That line must
  // not survive as a partial file.
  doc->entities = {Circle("0", {1, 2, 3}), FakeEntity("AcDbCircle", "0")};  // no centre
  try {
    Run();
    FAIL() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.Number(), host::err::MemberNotSupported);
  }
  EXPECT_FALSE(fs::exists(inputs.file));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_THAT(pointer.calls, ElementsAre(true, false));

  // With no drawing at all the run fails with a different error number, and again leaves no file.
  doc = nullptr;
  try {
    Run();
    FAIL() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.Number(), host::err::ObjectVariableNotSet);
  }
  EXPECT_FALSE(fs::exists(inputs.file));
}

TEST_F(ExportRunTest, StreamOutputSkipsTheFileChecks) {
  doc->entities = {Circle("0", {1, 2, 3})};
  // Not empty, so it passes the file name check. No file of that name may appear in the working
  // directory, which the last line confirms.
  inputs.file = "-";
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(Run(false, stream).outcome, ExportOutcome::Written);
  // The run leaves the caller's stream open and positioned after the text, so the test rewinds it
  // to read and closes it itself.
  std::rewind(stream);
  char buf[128] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buf, n), Line(1, 2, 3));
  EXPECT_FALSE(fs::exists("-"));
}

}  // namespace
}  // namespace zuv::exporting
