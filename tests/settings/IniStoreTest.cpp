/*
 * Tests the settings store that keeps one INI file per application, against real files in a
 * temporary folder. Values are written through one store object and read back through another,
 * through QSettings or as raw bytes, so that the file itself is what is checked. Further tests
 * cover files the store cannot use, where a read gives the default and a write throws, and files
 * edited by hand. Where a second process or another locale is needed, StartHelper runs a helper
 * program and WaitFor collects its exit code.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"
#include "settings/ZUV_REGISTRY.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace zuv::settings {
namespace {

// The application name is also the file name, giving ZUV_VENNRIK.ini.
constexpr const char* kApp = "ZUV_VENNRIK";

// Binary mode keeps the bytes as they are, which the byte-for-byte comparisons need. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the helper program with the given arguments and extra environment;
// returns its process id.
pid_t StartHelper(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                  int stdoutFd = -1) {
  // The argument array below holds pointers into these strings, so the vector must be complete
  // before the pointers are taken and must outlive the spawn call. The same goes for envStore.
  std::vector<std::string> argStore{ZUV_SETTINGS_HELPER};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The given variables replace inherited ones of the same name.
  std::vector<std::string> envStore(extraEnv);
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // The name keeps its "=", so that a given "LC_ALL=..." replaces just LC_ALL and not a variable
    // whose name merely begins the same way.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extraEnv) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) envStore.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Makes the helper's standard output the given descriptor, usually a pipe's write end. With -1
  // the helper shares the output of the test.
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = 0;
  // posix_spawn takes argv[0] as a path without searching PATH, and reports failure through its
  // return value, not through errno.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argStore[0]);
  return pid;
}

// Also reaps the process. A helper ended by a signal gives -1, which no exit code can be, so
// comparing with 0 catches both kinds of failure.
int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class IniStore : public ::testing::Test {
 protected:
  // The folder and its files are removed when the fixture is destroyed, so tests do not see each
  // other's settings.
  QTemporaryDir dir;
  std::string Dir() const { return dir.path().toStdString(); }
};

// The keys include pairs that differ only in letter case or in slash against backslash; they must
// stay separate entries. The values include blanks at both ends, quotes, a line break, and texts
// with a special meaning to QSettings or in INI files.
TEST_F(IniStore, KeysAndValuesRoundTripExactly) {
  IniSettingsStore store(Dir());
  const std::vector<std::string> keys = {
      "F_MAIN\\TXT_FileName", "F_MAIN\\OPT_Mode(2)", "f_main\\txt_filename", "F_MAIN/TXT_FileName",
      "\\Lead", "Trail\\", "Dou\\\\ble", "100%", "Straße", "Form_X", "a b=c;d",
  };
  const std::vector<std::string> values = {
      "C:\\Temp\\out.txt", "120,5", "  blanks  ", "", "@Invalid()", "\"quoted\"", "Größe", "a;b=c", "x\ny",
      "KESTROVAHATHEUTENICHTSZUTUN", "#1",
  };
  for (std::size_t i = 0; i < keys.size(); ++i) store.Write(kApp, "1", keys[i], values[i]);

  // A new store object has to take the values from the file, not from anything the writer still
  // holds.
  IniSettingsStore reader(Dir());
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(reader.Read(kApp, "1", keys[i], "-"), values[i]) << keys[i];
  // The beginning of a key is not a key itself, and neither another section nor another
  // application sees the value.
  EXPECT_EQ(reader.Read(kApp, "1", "F_MAIN", "-"), "-");
  EXPECT_EQ(reader.Read(kApp, "0", "F_MAIN\\TXT_FileName", "-"), "-");
  EXPECT_EQ(reader.Read("OTHER", "1", "Form_X", "-"), "-");
}

// Files that earlier versions wrote through QSettings read the same.
TEST_F(IniStore, ReadsWhatQSettingsWrote) {
  const std::vector<std::pair<QString, std::string>> values = {
      {"1/F_MAIN/TXT_FileName", "/home/anwender/Punkte, neu.txt"},
      {"1/LayerName", "  blanks  "},
      {"1/BlockName", "C:\\Temp\\out.txt"},
      {"1/Form_X", "@at"},
      {"1/Quote", "a \"b\" c"},
      {"1/Umlaut", "Größe;Maß=1"},
      {"1/Lines", "x,\ny"},
      {"1/Empty", ""},
      {QString::fromUtf8("1/Stra\u00dfe b"), "key"},
  };
  {
    // The inner block ends the life of this object before the store reads; its destructor writes
    // pending changes to the file.
    QSettings old(dir.path() + QStringLiteral("/ZUV_VENNRIK.ini"), QSettings::IniFormat);
    for (const auto& [key, value] : values) old.setValue(key, QString::fromStdString(value));
  }
  IniSettingsStore store(Dir());
  // This key is checked on its own because QSettings separates groups by a slash, while the
  // store's callers use a backslash.
  EXPECT_EQ(store.Read(kApp, "1", "F_MAIN\\TXT_FileName", "-"), values[0].second);
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Drops the leading "1/", which is the section and is passed separately.
    const std::string key = values[i].first.mid(2).toStdString();
    EXPECT_EQ(store.Read(kApp, "1", key, "-"), values[i].second) << key;
  }
}

TEST_F(IniStore, FileReadsNaturally) {
  IniSettingsStore store(Dir());
  store.Write(kApp, "1", "F_MAIN\\TXT_FileName", "C:\\Temp\\out.txt");
  store.Write(kApp, "1", "Form_X", "990");
  EXPECT_EQ(store.FilePath(kApp), Dir() + "/ZUV_VENNRIK.ini");
  const std::string text = ReadFile(store.FilePath(kApp));
  // The searches include the line breaks, so the section and keys must start their lines. The
  // backslash in the key must stand in the file singly, not escaped.
  EXPECT_NE(text.find("[1]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nF_MAIN\\TXT_FileName="), std::string::npos) << text;
  EXPECT_NE(text.find("\nForm_X=990\n"), std::string::npos) << text;
}

// Both objects exist before the first write. Each must notice the other's change, so a store may
// not answer from what it read or wrote earlier.
TEST_F(IniStore, ValuesWrittenElsewhereAreSeenAtOnce) {
  IniSettingsStore first(Dir()), second(Dir());
  first.Write(kApp, "1", "LayerName", "A*");
  EXPECT_EQ(second.Read(kApp, "1", "LayerName", "-"), "A*");
  second.Write(kApp, "1", "LayerName", "B*");
  EXPECT_EQ(first.Read(kApp, "1", "LayerName", "-"), "B*");
}

TEST_F(IniStore, DefaultLocationFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", (Dir() + "/cfg").c_str(), 1);
  // Drops the store in use, so that the save below sets up the default one from the variable just
  // changed. The "cfg" folder does not exist yet and is created on the way.
  SetCurrentStore(nullptr);
  EXPECT_TRUE(ZUV_SAVESETTING("Form_Y", std::int16_t{15}));
  EXPECT_NE(ReadFile(Dir() + "/cfg/ZUV_VENNRIK.ini").find("Form_Y=15"), std::string::npos);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// Records the store's notices.
struct RecordedNotices : ports::MessageBoxPort {
  std::vector<std::string> texts;
  ports::MsgAnswer Show(std::string_view text, ports::MsgButtons, ports::MsgIcon) override {
    // The text is copied, since a view need not outlive the call.
    texts.emplace_back(text);
    return ports::MsgAnswer::Ok;
  }
};

// The notice port is set before the store is used, so that the first message is already recorded.
// The recorded texts are cleared between the cases, so each count covers one file.
TEST_F(IniStore, UnusableFilesGiveDefaultsAreToldOnceAndKept) {
  auto notices = std::make_shared<RecordedNotices>();
  SetStoreNoticePort(notices);
  IniSettingsStore store(Dir());
  // An empty key and an application name with a path in it are refused by exception. They raise no
  // notice: the count of 1 below belongs to the folder alone.
  EXPECT_THROW(store.Write(kApp, "1", "", "x"), std::runtime_error);
  EXPECT_THROW(store.Read("../x", "1", "Key", "-"), std::runtime_error);

  // A folder where the file should be.
  ASSERT_TRUE(QDir(dir.path()).mkdir("BLOCKED.ini"));
  EXPECT_EQ(store.Read("BLOCKED", "1", "Key", "-"), "-");
  // The write fails as well but adds no second notice for the same file.
  EXPECT_THROW(store.Write("BLOCKED", "1", "Key", "x"), std::runtime_error);
  ASSERT_EQ(notices->texts.size(), 1u);
  EXPECT_EQ(notices->texts[0], "Die Einstellungsdatei " + Dir() +
                                   "/BLOCKED.ini ist ein Ordner. Es gelten die Voreinstellungen.");

  // A file that is no INI file: defaults, one notice naming it, never overwritten.
  const std::string broken = Dir() + "/BROKEN.ini";
  // The temporary stream closes at the end of the statement, so the content is in the file before
  // the store opens it. The unclosed "[1" stands on the second line, which the notice names.
  std::ofstream(broken) << "; mine\n[1\nKey=value\n";
  const std::string before = ReadFile(broken);
  notices->texts.clear();
  EXPECT_EQ(store.Read("BROKEN", "1", "Key", "-"), "-");
  EXPECT_EQ(store.Read("BROKEN", "1", "Key", "-"), "-");
  EXPECT_THROW(store.Write("BROKEN", "1", "Key", "x"), std::runtime_error);
  EXPECT_EQ(ReadFile(broken), before);
  ASSERT_EQ(notices->texts.size(), 1u);
  EXPECT_EQ(notices->texts[0], "Die Einstellungsdatei " + broken +
                                   " ist fehlerhaft (Zeile 2: Abschnittsname ohne \"]\"). Es gelten die "
                                   "Voreinstellungen; die Datei bleibt unverändert.");

  // A device in its place is not read without end.
  ASSERT_EQ(::symlink("/dev/zero", (Dir() + "/ZERO.ini").c_str()), 0);
  notices->texts.clear();
  // The device delivers bytes without end, so the size limit has to apply while reading.
  EXPECT_EQ(store.Read("ZERO", "1", "Key", "-"), "-");
  ASSERT_EQ(notices->texts.size(), 1u);
  EXPECT_NE(notices->texts[0].find("ZERO.ini ist fehlerhaft (größer als 1024 KiB)"), std::string::npos);

  if (geteuid() != 0) {  // root reads and writes any file (the fault table runs these unprivileged)
    notices->texts.clear();
    store.Write(kApp, "1", "Key", "x");
    // Readable but not writable: reads still give the value, both writes throw, and together they
    // cause one notice.
    chmod(store.FilePath(kApp).c_str(), 0400);
    EXPECT_EQ(store.Read(kApp, "1", "Key", "-"), "x");
    EXPECT_THROW(store.Write(kApp, "1", "Key", "y"), std::runtime_error);
    EXPECT_THROW(store.Write(kApp, "1", "Other", "y"), std::runtime_error);
    EXPECT_EQ(store.Read(kApp, "1", "Key", "-"), "x");
    chmod(store.FilePath(kApp).c_str(), 0);
    // Without read permission the default comes back although the file holds the key, with a
    // second notice for this different fault.
    EXPECT_EQ(store.Read(kApp, "1", "Key", "-"), "-");
    chmod(store.FilePath(kApp).c_str(), 0600);
    EXPECT_EQ(notices->texts.size(), 2u);  // not writable, then not readable
  }
  // The port was set by a free function and not on this store, so it is taken back for the tests
  // that follow.
  SetStoreNoticePort({});
}

TEST_F(IniStore, HandWrittenFilesKeepTheirValuesCommentsAndOrder) {
  const std::string path = Dir() + "/ZUV_VENNRIK.ini";
  const std::string handWritten =
      "; Einstellungen von Hand\n"
      "[1]\n"
      "# Ausgabe\n"
      "F_MAIN\\TXT_FileName=/home/anwender/Punkte, neu.txt\n"
      "LayerName = Wand;Decke \n"
      "BlockName=\"T*\"\n"
      "Escaped=C:\\\\Temp\\\\a\n"
      "Form_X=990\n"
      "\n"
      "[0]\n"
      "Form_Y=15\n";
  std::ofstream(path) << handWritten;
  IniSettingsStore store(Dir());
  // Unquoted values keep commas and semicolons; a semicolon inside a value starts no comment.
  // Blanks around the value and enclosing quotes are dropped, and a doubled backslash reads as
  // one.
  EXPECT_EQ(store.Read(kApp, "1", "F_MAIN\\TXT_FileName", "-"), "/home/anwender/Punkte, neu.txt");
  EXPECT_EQ(store.Read(kApp, "1", "LayerName", "-"), "Wand;Decke");
  EXPECT_EQ(store.Read(kApp, "1", "BlockName", "-"), "T*");
  EXPECT_EQ(store.Read(kApp, "1", "Escaped", "-"), "C:\\Temp\\a");
  EXPECT_EQ(store.Read(kApp, "0", "Form_Y", "-"), "15");

  // Writing the value read leaves the file as it was, byte for byte.
  store.Write(kApp, "1", "F_MAIN\\TXT_FileName", "/home/anwender/Punkte, neu.txt");
  store.Write(kApp, "1", "Form_X", "990");
  EXPECT_EQ(store.Read(kApp, "1", "F_MAIN\\TXT_FileName", "-"), "/home/anwender/Punkte, neu.txt");
  // A changed value changes its line only; a new key joins its section.
  store.Write(kApp, "1", "Form_X", "1200");
  // Section "0" already has a Form_Y, but that does not count for section "1". The new line goes
  // after the last entry of its section, before the blank line.
  store.Write(kApp, "1", "Form_Y", "30");
  // Section "2" does not exist yet, so it is appended at the end after a blank line.
  store.Write(kApp, "2", "Form_Y", "45");
  const std::string now = ReadFile(path);
  std::string expected = handWritten;
  // "Form_X=990" is 10 characters long; the changed line and the new one take its place.
  expected.replace(expected.find("Form_X=990"), 10, "Form_X=1200\nForm_Y=30");
  expected += "\n[2]\nForm_Y=45\n";
  EXPECT_EQ(now, expected);

  // What QSettings reads of the values the store wrote.
  QSettings check(QString::fromStdString(path), QSettings::IniFormat);
  EXPECT_EQ(check.value("1/Form_X").toString(), QStringLiteral("1200"));
  EXPECT_EQ(check.value("2/Form_Y").toString(), QStringLiteral("45"));
}

TEST_F(IniStore, TwoProcessesWritingAtOnceLoseNothing) {
  // Every value is replaced by one of the same length, so the file keeps its
  // size and only its time tells the processes that it has changed.
  constexpr int kCount = 25;
  const std::string count = std::to_string(kCount);
  // The first round runs one helper after the other, so that the file and its keys exist before
  // the second round.
  for (const char* prefix : {"A", "B"})
    ASSERT_EQ(WaitFor(StartHelper({"write", Dir(), prefix, "old", count})), 0);
  // Both helpers are started before either is waited for, so that their writes can overlap.
  const pid_t a = StartHelper({"write", Dir(), "A", "new", count});
  const pid_t b = StartHelper({"write", Dir(), "B", "new", count});
  ASSERT_EQ(WaitFor(a), 0);
  ASSERT_EQ(WaitFor(b), 0);

  IniSettingsStore store(Dir());
  QSettings check(QString::fromStdString(store.FilePath(kApp)), QSettings::IniFormat);
  ASSERT_EQ(check.status(), QSettings::NoError);
  // 25 keys for each of the two prefixes and the one shared key make 51.
  EXPECT_EQ(check.allKeys().size(), 2 * kCount + 1);
  for (const char* prefix : {"A", "B"})
    for (int i = 0; i < kCount; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(store.Read(kApp, "1", std::string("F_MAIN\\") + prefix + "(" + n + ")", "missing"),
                std::string(prefix) + "-new-" + n);
    }
  // Both processes write this key, so either may come last, but the value must be one of the two
  // in full.
  const std::string shared = store.Read(kApp, "1", "Shared", "missing");
  EXPECT_TRUE(shared == "A-new" || shared == "B-new") << shared;
  // The lock file must be gone once both writers have finished.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.FilePath(kApp) + ".write.lock")));
}

// The locale is given through the environment of a separate process, which leaves the locale of
// the test itself alone.
TEST(FloatTextForm, UsesTheUsersDecimalSeparator) {
  struct Case { const char* locale; const char* value; const char* expected; };
  const Case cases[] = {
      {"de_DE.UTF-8", "120.5", "120,5 120,5\n"},
      {"de_DE.UTF-8", "990", "990 990\n"},
      {"de_DE.UTF-8", "0.000015", "1,5E-05 1,5E-05\n"},
      {"en_US.UTF-8", "0.1", "0.1 0.1\n"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = StartHelper({"textform", c.value}, {std::string("LC_ALL=") + c.locale}, fds[1]);
    // The parent must close its own write end, or the read loop would wait forever for the end of
    // the data.
    close(fds[1]);
    std::string out;
    char buf[256];
    // Reads until the helper closes its end, and before waiting for it, so the helper cannot block
    // on a full pipe.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    ASSERT_EQ(WaitFor(pid), 0);
    EXPECT_EQ(out, c.expected) << c.locale << " " << c.value;
  }
}

}  // namespace
}  // namespace zuv::settings
