// The fault-injection table: faults a careless or hostile user can cause,
// each run against the real pieces (the add-in loaded through the component
// client with its real message boxes and file chooser, the batch command as a
// program, the settings store in a second process), each with what must hold
// afterwards: no crash, no lost file, and a message.
//
// Full disks are small tmpfs mounts in a mount namespace of this test's own
// where the test may make one (root), else a file size limit; a folder or
// file that the user may not write is tried as the user nobody where the test
// runs as root (setpriv), else by its permissions.
//
// Faults of the DXF reader (names, line length, extrusion) and of the batch
// command's listing are tested with their modules.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/component/AddinClient.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "tests/component/TempConfigHome.h"

namespace zuv {
namespace {
namespace fs = std::filesystem;
using component::Ref;
using host::_Application;

bool privateMounts = false;  // this process has a mount namespace of its own

const std::string kDrawing = ZUV_EXPORT_DATA "/batch.dxf";
constexpr std::int16_t kCannotUnload = 365;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string Quote(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'') q.append("'\\''");
    else q.push_back(c);
  }
  return q + '\'';
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

struct Result {
  int status;
  std::string out, err;
};

// Runs a shell command line; as the user nobody when unprivileged is set and
// the test runs as root.
Result Shell(const fs::path& work, const std::string& command, bool unprivileged = false) {
  std::string line = command;
  if (unprivileged && ::geteuid() == 0)
    line = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  // Standard error through a pipe: a file size limit of the command must not
  // stop its messages.
  line = "( " + line + "; echo $? >" + Quote((work / "status").string()) + " ) 2>&1 >" +
         Quote((work / "stdout").string()) + " | cat >" + Quote((work / "stderr").string());
  std::system(line.c_str());
  const std::string status = ReadFile(work / "status");
  Result r{status.empty() ? -1 : std::atoi(status.c_str()), ReadFile(work / "stdout"),
           ReadFile(work / "stderr")};
  for (const char* name : {"status", "stdout", "stderr"}) fs::remove(work / name);
  return r;
}

void ChownToNobody(const fs::path& p) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
  }
}

// A folder on a tmpfs of `kib` KiB, or nothing where no mount can be made.
bool MountTmpfs(const fs::path& dir, int kib, bool readOnly = false) {
  if (!privateMounts) return false;
  const std::string options = "size=" + std::to_string(kib) + "k";
  if (::mount("zuv-faults", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  if (readOnly && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return false;
  return true;
}

// Fills the file system of dir up to the last block.
void Fill(const fs::path& dir) {
  std::FILE* f = std::fopen((dir / "filler").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
}

// A file size limit while it lives: writes past `bytes` fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  struct rlimit saved_ {};
  void (*handler_)(int);
};

// The host: its active document is the batch test drawing.
class DrawingHost final : public host::AcadApplication {
 public:
  std::shared_ptr<host::AcadDocument> document = drawing::LoadDxf(kDrawing);
  std::shared_ptr<host::AcadDocument> ActiveDocument() override { return document; }
};

void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<QWidget*> DialogWindows() {
  std::vector<QWidget*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("F_MAIN")) found.push_back(w);
  return found;
}

// Answers the modal windows that open while it lives, one step each, in the
// order they open; a window that needs no step is closed by its default way
// out. Records the text of every message box.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(10);
  }
  std::vector<std::string> texts;
  std::size_t StepsRun() const { return next_; }

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_ || modal->objectName() == QLatin1String("F_MAIN")) return;
    if (!modal->isVisible()) return;
    last_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) texts.push_back(box->text().toStdString());
    if (next_ < steps_.size()) {
      steps_[next_++](modal);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->button(box->escapeButton() ? box->standardButton(box->escapeButton()) : QMessageBox::Ok)->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

void Click(QWidget* modal, QMessageBox::StandardButton button) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->button(button), nullptr);
  box->button(button)->click();
}

class FaultTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zuv-faults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    work = pattern;
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    settingsFile = fs::path(std::getenv("XDG_CONFIG_HOME")) / "ZUV_VENNRIK.ini";
    std::error_code ec;
    fs::remove_all(settingsFile, ec);
  }
  void TearDown() override {
    if (addin && !DialogWindows().empty()) {
      std::shared_ptr<host::AcadApplication> app = host;
      std::string unload = "#UNLOAD_DLL";
      std::int16_t modal = 0;
      addin->AppCommand(app, unload, modal);
      Settle();
    }
    EXPECT_TRUE(DialogWindows().empty()) << "the dialog is unloaded in the end";
    for (const fs::path& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::remove_all(settingsFile, ec);
  }

  std::int16_t Call(const std::string& command, std::int16_t modal = 0) {
    std::shared_ptr<host::AcadApplication> app = host;
    std::string text = command;
    return addin->AppCommand(app, text, modal);
  }
  QWidget* Dialog() {
    const auto windows = DialogWindows();
    return windows.size() == 1 ? windows[0] : nullptr;
  }
  template <class T>
  T* Control(const char* name) {
    QWidget* dialog = Dialog();
    return dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
  }
  // Opens the dialog for circles into `file`.
  void OpenDialog(const fs::path& file) {
    ASSERT_EQ(Call("#START_DLG"), 0);
    Settle();
    ASSERT_NE(Dialog(), nullptr);
    Control<QComboBox>("COMB_EntityType")->setCurrentText(QStringLiteral("Kreis"));
    Control<QLineEdit>("TXT_FileName")->setText(QString::fromStdString(file.string()));
  }
  void ClickStart() { Control<QPushButton>("CMD_Start")->click(); }
  bool Mount(const fs::path& dir, int kib, bool readOnly = false) {
    fs::create_directories(dir);
    if (!MountTmpfs(dir, kib, readOnly)) return false;
    mounts.push_back(dir);
    return true;
  }
  std::string Batch(const fs::path& out) {
    return Quote(ZUV_EXPORT_PROGRAM) + " " + Quote(kDrawing) + " --type Kreis --output " +
           Quote(out.string()) + " --force";
  }

  fs::path work, settingsFile;
  std::vector<fs::path> mounts;
  std::shared_ptr<DrawingHost> host = std::make_shared<DrawingHost>();
  Ref<_Application> addin = component::CreateAddin();
};

// ---------------------------------------------------------------------------
// 1. "#UNLOAD_DLL" while a modal window of the add-in is open: refused with
// 365, the window and the dialog go on; afterwards the unload works.

TEST_F(FaultTable, Unload_DuringEachModalWindowOfTheAddinIsRefused) {
  const fs::path existing = work / "old.txt";
  struct Case {
    const char* window;
    std::function<void()> setUp, open;
    std::vector<ModalScript::Step> answers;  // after the refused unload in the first window
    std::string firstText;                   // the first box's text, if a box
  };
  std::vector<std::int16_t> results;
  const auto refuse = [&](std::function<void(QWidget*)> close) -> ModalScript::Step {
    return [this, &results, close](QWidget* modal) {
      results.push_back(Call("#UNLOAD_DLL"));
      results.push_back(Call("#UNLOAD_DLL", 1));
      results.push_back(Call("#SHOW"));  // a re-show is harmless
      close(modal);
    };
  };
  const std::vector<Case> cases = {
      {"an error message", [&] { Control<QLineEdit>("TXT_FileName")->clear(); }, [&] { ClickStart(); },
       {}, "Kein Dateiname angegeben, Abbruch"},
      {"the overwrite question of START", [&] { WriteFile(existing, "old"); }, [&] { ClickStart(); },
       {}, "Datei existiert bereits, überschreiben?"},
      {"the count message", [&] { fs::remove(existing); }, [&] { ClickStart(); }, {}, "5 Entities geschrieben"},
      {"the file chooser", [] {}, [&] { Control<QPushButton>("CMD_SelectFile")->click(); }, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    OpenDialog(existing);
    c.setUp();
    results.clear();
    ModalScript script({refuse([&](QWidget* m) {
      if (qobject_cast<QMessageBox*>(m))
        Click(m, c.firstText.rfind("Datei existiert", 0) == 0 ? QMessageBox::Yes : QMessageBox::Ok);
      else
        qobject_cast<QDialog*>(m)->reject();
    })});
    c.open();
    Settle();
    EXPECT_EQ(script.StepsRun(), 1u);
    if (!c.firstText.empty()) {
      ASSERT_FALSE(script.texts.empty());
      EXPECT_EQ(script.texts[0], c.firstText);
    }
    EXPECT_EQ(results, (std::vector<std::int16_t>{kCannotUnload, kCannotUnload, 0}));
    ASSERT_NE(Dialog(), nullptr) << "the dialog is still there";
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_EQ(Call("#UNLOAD_DLL"), 0) << "once the window has closed";
    Settle();
    EXPECT_TRUE(DialogWindows().empty());
  }
  EXPECT_EQ(ReadFile(existing).size(), 5u * 64) << "the export after Yes went on";
}

TEST_F(FaultTable, Unload_DuringTheFileChoosersOverwriteQuestionIsRefused) {
  const fs::path existing = work / "chosen.txt";
  WriteFile(existing, "old");
  OpenDialog(work / "other.txt");
  std::vector<std::int16_t> results;
  ModalScript script({
      [&](QWidget* m) {
        auto* chooser = qobject_cast<QFileDialog*>(m);
        ASSERT_NE(chooser, nullptr);
        // Typed, as the dialog's own selection may still be settling.
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(existing.string()));
        static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
      },
      [&](QWidget* m) {
        results.push_back(Call("#UNLOAD_DLL"));
        Click(m, QMessageBox::Cancel);
      },
  });
  Control<QPushButton>("CMD_SelectFile")->click();
  Settle();
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_EQ(script.texts[0], "Datei existiert bereits, überschreiben?");
  EXPECT_EQ(results, std::vector<std::int16_t>{kCannotUnload});
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
  Settle();
  EXPECT_EQ(ReadFile(existing), "old");
}

TEST_F(FaultTable, Unload_DuringTheModalDialogItselfUnloadsIt) {
  std::int16_t nested = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = Dialog();
    if (nested == -1 && dialog && dialog->isVisible() && dialog->isModal()) nested = Call("#UNLOAD_DLL");
  });
  poll.start(10);
  QTimer::singleShot(5000, [&] {  // never hang
    if (QWidget* d = Dialog()) d->close();
  });
  EXPECT_EQ(Call("#START_DLG", 1), 0);
  poll.stop();
  EXPECT_EQ(nested, 0);
  Settle();
  EXPECT_TRUE(DialogWindows().empty());
}

// ---------------------------------------------------------------------------
// 2. A full disk while replacing a file: the old file stays whole, the write
// failure is reported, no temporary file is left.

TEST_F(FaultTable, FullDisk_BatchForceKeepsTheOldFile) {
  const fs::path disk = work / "disk";
  const bool tmpfs = Mount(disk, 64);
  const fs::path out = disk / "out.txt";
  WriteFile(out, "old");
  if (tmpfs) Fill(disk);
  const std::string command =
      tmpfs ? Batch(out) : "sh -c " + Quote("trap '' XFSZ; ulimit -f 0; exec " + Batch(out));
  const Result r = Shell(work, command);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Fehler beim Schreiben der Datei " + out.string() + ", Abbruch\n");
  EXPECT_EQ(ReadFile(out), "old");
  EXPECT_EQ(Names(disk), (tmpfs ? std::vector<std::string>{"filler", "out.txt"}
                                : std::vector<std::string>{"out.txt"}));
}

TEST_F(FaultTable, FullDisk_DialogAfterYesKeepsTheOldFile) {
  const fs::path disk = work / "disk";
  const bool tmpfs = Mount(disk, 64);
  const fs::path out = disk / "out.txt";
  WriteFile(out, "old");
  if (tmpfs) Fill(disk);
  OpenDialog(out);
  ModalScript script({[](QWidget* m) { Click(m, QMessageBox::Yes); }});
  {
    std::optional<FileSizeLimit> limit;
    if (!tmpfs) limit.emplace(100);
    ClickStart();
  }
  Settle();
  EXPECT_EQ(script.texts, (std::vector<std::string>{
                              "Datei existiert bereits, überschreiben?",
                              "Fehler beim Schreiben der Datei " + out.string() + ", Abbruch"}));
  EXPECT_EQ(ReadFile(out), "old");
  EXPECT_EQ(Names(disk), (tmpfs ? std::vector<std::string>{"filler", "out.txt"}
                                : std::vector<std::string>{"out.txt"}));
}

// ---------------------------------------------------------------------------
// 3. A folder that does not let the old file be replaced: told, file kept.

TEST_F(FaultTable, ReadOnlyFolder_BatchForceTellsAndKeeps) {
  const fs::path folder = work / "readonly";
  fs::create_directories(folder);
  const fs::path out = folder / "out.txt";
  WriteFile(out, "old");
  ChownToNobody(out);  // nobody may write the file, not the folder
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  Result r = Shell(work, Batch(out), true);
  EXPECT_EQ(r.status, 1);
  // One message naming the file ("... nicht ersetzen, keine Berechtigung im
  // Ordner, Abbruch" from the run; the batch command may open the file itself).
  EXPECT_EQ(r.err.rfind("Kann Datei " + out.string() + " nicht ", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.size() > 9 && r.err.ends_with(", Abbruch\n") &&
              r.err.find('\n') == r.err.size() - 1)
      << r.err;
  EXPECT_EQ(ReadFile(out), "old");

  const fs::path fresh = folder / "new.txt";
  r = Shell(work, Batch(fresh), true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Kann Datei " + fresh.string() + " nicht zum Schreiben öffnen, Abbruch\n");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"out.txt"});
  fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(FaultTable, ReadOnlyFolder_DialogAfterYesTellsAndKeeps) {
  const fs::path folder = work / "readonly";
  std::string reason = "keine Berechtigung im Ordner";
  fs::create_directories(folder);
  const fs::path out = folder / "out.txt";
  if (::geteuid() == 0) {
    // Root may write any folder: a read-only file system instead.
    if (!Mount(folder, 64)) GTEST_SKIP() << "needs a mount namespace when run as root";
    WriteFile(out, "old");
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    reason = "das Dateisystem ist schreibgeschützt";
  } else {
    WriteFile(out, "old");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  OpenDialog(out);
  ModalScript script({[](QWidget* m) { Click(m, QMessageBox::Yes); }});
  ClickStart();
  Settle();
  EXPECT_EQ(script.texts,
            (std::vector<std::string>{"Datei existiert bereits, überschreiben?",
                                      "Kann Datei " + out.string() + " nicht ersetzen, " + reason + ", Abbruch"}));
  EXPECT_EQ(ReadFile(out), "old");
  if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_all);
}

// ---------------------------------------------------------------------------
// 4.-6. The settings store.

// Runs the store helper on the settings of `dir` as nobody (or as the
// unprivileged user the test runs as).
Result StoreScript(const fs::path& work, const fs::path& dir, const std::vector<std::string>& ops) {
  std::string command = Quote(ZUV_SETTINGS_HELPER) + " script " + Quote(dir.string());
  for (const auto& op : ops) command.append(" ").append(Quote(op));
  return Shell(work, command, true);
}

TEST_F(FaultTable, Settings_ReadableNotWritableGivesItsValuesAndTellsOnce) {
  const fs::path dir = work / "config";
  fs::create_directories(dir);
  ChownToNobody(dir);
  const fs::path file = dir / "ZUV_VENNRIK.ini";
  WriteFile(file, "[1]\nKey=x, y\n");
  ChownToNobody(file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Result r = StoreScript(work, dir, {"read:Key", "write:Key=z", "read:Key", "write:Other=1", "read:Key"});
  EXPECT_EQ(r.out, "x, y\nfailed\nx, y\nfailed\nx, y\n");
  EXPECT_EQ(r.err, "Die Einstellungsdatei " + file.string() +
                       " kann nicht geschrieben werden (schreibgeschützt). Geänderte Einstellungen werden "
                       "nicht gespeichert.\n");
  EXPECT_EQ(ReadFile(file), "[1]\nKey=x, y\n");
}

TEST_F(FaultTable, Settings_MadeUnreadableBetweenTwoReads) {
  const fs::path dir = work / "config";
  fs::create_directories(dir);
  ChownToNobody(dir);
  const fs::path file = dir / "ZUV_VENNRIK.ini";
  WriteFile(file, "; mine\n[1]\nKey=x\n");
  ChownToNobody(file);
  const Result r = StoreScript(work, dir, {"read:Key", "chmod:0", "read:Key", "write:Key=z", "read:Key"});
  EXPECT_EQ(r.out, "x\n-\nfailed\n-\n");
  EXPECT_EQ(r.err, "Die Einstellungsdatei " + file.string() +
                       " kann nicht gelesen werden (keine Berechtigung). Es gelten die Voreinstellungen; die "
                       "Datei bleibt unverändert.\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(file), "; mine\n[1]\nKey=x\n");
}

TEST_F(FaultTable, Settings_ReadOnlyFileTheDialogOpensAndTellsOnce) {
  const std::string content = "[1]\nF_MAIN\\TXT_FileName=/home/anwender/a.txt\n";
  WriteFile(settingsFile, content);
  fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ModalScript script({});
  EXPECT_EQ(Call("#START_DLG"), 0);
  Settle();
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Control<QLineEdit>("TXT_FileName")->text(), QStringLiteral("/home/anwender/a.txt"));
  EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
  Settle();
  EXPECT_EQ(script.texts, std::vector<std::string>{"Die Einstellungsdatei " + settingsFile.string() +
                                                   " kann nicht geschrieben werden (schreibgeschützt). "
                                                   "Geänderte Einstellungen werden nicht gespeichert."});
  fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(settingsFile), content);
}

TEST_F(FaultTable, Settings_BrokenFileOrFolderTheDialogOpensWithDefaultsAndTells) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string text;
  };
  const std::string broken = "; mine\n[1\nLayerName=A*\n";
  const Case cases[] = {
      {"[1 without ]", [&] { WriteFile(settingsFile, broken); },
       "Die Einstellungsdatei " + settingsFile.string() +
           " ist fehlerhaft (Zeile 2: Abschnittsname ohne \"]\"). Es gelten die Voreinstellungen; die Datei "
           "bleibt unverändert."},
      {"a folder", [&] { fs::remove(settingsFile); fs::create_directories(settingsFile); },
       "Die Einstellungsdatei " + settingsFile.string() + " ist ein Ordner. Es gelten die Voreinstellungen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ModalScript script({});
    EXPECT_EQ(Call("#START_DLG"), 0);
    Settle();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Control<QComboBox>("COMB_EntityLayer")->currentText(), QStringLiteral("*"));
    EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
    Settle();
    EXPECT_EQ(script.texts, std::vector<std::string>{c.text});
  }
  EXPECT_TRUE(fs::is_directory(settingsFile));
  fs::remove(settingsFile);
  cases[0].make();  // told once: a second run shows nothing more
  ModalScript script({});
  EXPECT_EQ(Call("#START_DLG"), 0);
  EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
  Settle();
  EXPECT_TRUE(script.texts.empty());
  EXPECT_EQ(ReadFile(settingsFile), broken);
}

TEST_F(FaultTable, Settings_HandWrittenValueWithACommaAndCommentsSurviveTheDialog) {
  const std::string content =
      "; von Hand\n[1]\nF_MAIN\\TXT_FileName=/home/anwender/Punkte, neu.txt\n# Ende\n";
  WriteFile(settingsFile, content);
  EXPECT_EQ(Call("#START_DLG"), 0);
  Settle();
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Control<QLineEdit>("TXT_FileName")->text(), QStringLiteral("/home/anwender/Punkte, neu.txt"));
  EXPECT_EQ(Call("#UNLOAD_DLL"), 0);
  Settle();
  const std::string now = ReadFile(settingsFile);
  EXPECT_EQ(now.rfind("; von Hand\n[1]\nF_MAIN\\TXT_FileName=/home/anwender/Punkte, neu.txt\n", 0), 0u) << now;
  EXPECT_NE(now.find("# Ende\n"), std::string::npos) << now;
}

}  // namespace
}  // namespace zuv

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Before any thread exists: a mount namespace of this process's own, so
  // that its tmpfs mounts are seen by it and its children only.
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
    zuv::privateMounts = true;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zuv::test::TempConfigHome home;
  QApplication qt(argc, argv);
  try {
    zuv::component::EnsureAddinRegistered(ZUV_ADDIN_LIB);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot register the add-in: %s\n", e.what());
    return 1;
  }
  return RUN_ALL_TESTS();
}
