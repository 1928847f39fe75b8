// ZUV_SHOWFILEDIALOG over a scripted component, and CommonDialog1 on Qt's
// file dialog.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "DialogFixture.h"
#include "platform/toolkit/QtCommonDialog.h"

namespace zuv::testing {
namespace {

// Drives ZUV_SHOWFILEDIALOG against a scripted component first, then against the one built on Qt's
// file dialog. In the scripted tests, Component() hands out dialogs that point at the fixture's
// calls and answers, so a test queues a path or nullopt, makes the call and reads back what the
// component held when it was shown. The Qt tests check how the filter string is converted and then
// run the modal dialog. There the answer must be scheduled before the call, because the call does
// not return until the dialog closes.
class FileDialogRoutine : public ::testing::Test {
 protected:
  ScriptedCommonDialog Component() {
    ScriptedCommonDialog d;
    d.calls = &calls;
    d.answers = &answers;
    return d;
  }
  std::vector<FileDialogCall> calls;
  std::deque<std::optional<std::string>> answers;
};

TEST_F(FileDialogRoutine, FileTypeListFollowsTheExtension) {
  // When the extension contains dots, the expected pattern uses the second dot-separated piece:
  // ".txt" and "*.txt" both give txt, and "a.b.c" gives b, not c. A lone "*" gives a single entry
  // although the all-files entry is requested, as that entry would only repeat it.
  const std::pair<const char*, const char*> cases[] = {
      {"txt", "(*.txt)|*.txt|Alle Dateien (*.*)|*.*"},
      {".txt", "(*.txt)|*.txt|Alle Dateien (*.*)|*.*"},
      {"*.txt", "(*.txt)|*.txt|Alle Dateien (*.*)|*.*"},
      {"*", "(*.*)|*.*"},
      {"a.b.c", "(*.b)|*.b|Alle Dateien (*.*)|*.*"},
  };
  for (auto [extension, filter] : cases) {
    SCOPED_TRACE(extension);
    // The record is shared by all cases, so it is emptied to keep calls[0] the call of the current
    // case.
    calls.clear();
    answers = {"/x/y.txt"};
    auto d = Component();
    EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(d, "save", extension, true, "T", "/x", false, "y"),
              "/x/y.txt");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].filter, filter);
  }
  calls.clear();
  auto d = Component();
  // The last case used up its answer, so this show counts as a cancel. The filter can still be
  // checked because the component records its properties before it answers.
  support::ZUV_SHOWFILEDIALOG(d, "SAVE", "txt", false, "T", "", false, "");
  EXPECT_EQ(calls.at(0).filter, "(*.txt)|*.txt");
}

TEST_F(FileDialogRoutine, PreparesTheComponentAndShowsByMode) {
  auto d = Component();
  // Queuing after the component is built works because the component holds a pointer to the deque,
  // not a copy.
  answers = {"/chosen.csv"};
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(d, "Open", "csv", true, "Titel", "/init", true, "start.csv"),
            "/chosen.csv");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].save);
  EXPECT_EQ(calls[0].title, "Titel");
  EXPECT_EQ(calls[0].fileName, "start.csv");
  EXPECT_EQ(calls[0].initDir, "/init");
  EXPECT_EQ(calls[0].filterIndex, 1);
  EXPECT_EQ(calls[0].flags, 0x1804);
  EXPECT_TRUE(calls[0].cancelError);

  calls.clear();
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(d, "PRINT", "csv", true, "T", "", false, "given.csv"),
            "given.csv")
      << "no dialog for another mode: the name handed over";
  EXPECT_TRUE(calls.empty());
  // Unlike an unknown mode, an empty extension drops the name handed over: "given.csv" goes in and
  // an empty string comes out.
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(d, "SAVE", "", true, "T", "", false, "given.csv"), "");
  EXPECT_TRUE(calls.empty()) << "no extension: no dialog";
}

TEST_F(FileDialogRoutine, CancelAndFailuresOfTheShownDialogGiveAnEmptyResult) {
  auto d = Component();
  // CancelError is set by the routine, so nullopt makes the component throw CommonDialogCancel.
  // The result must then be empty, not the initial name "n".
  answers = {std::nullopt};
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(d, "SAVE", "txt", true, "T", "", false, "n"), "");

  // Throws something other than CommonDialogCancel, to show that an ordinary failure also ends in
  // an empty result and does not reach the caller.
  struct Failing final : support::CommonDialog {
    void ShowOpen() override { throw std::runtime_error("refused"); }
    void ShowSave() override { throw std::runtime_error("refused"); }
  } failing;
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(failing, "SAVE", "txt", true, "T", "", false, "n"), "");
}

TEST(QtCommonDialogTest, FileTypeListBecomesQtNameFilters) {
  // The dialog shows the part before the last parentheses; Qt matches with
  // the patterns inside them, where *.* lists every file.
  EXPECT_EQ(toolkit::QtNameFilters("(*.txt)|*.txt|Alle Dateien (*.*)|*.*"),
            (QStringList{"(*.txt) (*.txt)", "Alle Dateien (*.*) (*)"}));
  EXPECT_EQ(toolkit::QtNameFilters("Tabellen|*.csv;*.tsv"), (QStringList{"Tabellen (*.csv *.tsv)"}));
  // An empty description falls back to the pattern in parentheses, so the entry still has a
  // visible label.
  EXPECT_EQ(toolkit::QtNameFilters("|*.dxf"), (QStringList{"(*.dxf) (*.dxf)"}));
  EXPECT_TRUE(toolkit::QtNameFilters("").isEmpty());
  // Descriptions and patterns must come in pairs. This text splits into three pieces, which leaves
  // "dangling" without a pattern.
  EXPECT_THROW(toolkit::QtNameFilters("(*.txt)|*.txt|dangling"), std::invalid_argument);
}

// Drives Qt's file dialog: types a name and accepts, or rejects.
void AnswerFileDialog(const QString& name) {
  // A zero timer fires once an event loop runs, which here is the loop of the modal dialog opened
  // after this function returns.
  QTimer::singleShot(0, [name] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      AnswerFileDialog(name);  // not up yet
      return;
    }
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Datei speichern unter");
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"(*.txt) (*.txt)", "Alle Dateien (*.*) (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter().toStdString(), "(*.txt)");
    // The child names belong to Qt's own dialog widget. A native platform dialog would have no
    // such children to find.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0).toStdString(), "(*.txt)");
    EXPECT_EQ(types->itemText(1).toStdString(), "Alle Dateien (*.*)");
    if (name.isEmpty()) {
      dialog->reject();
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
  });
}

TEST(QtCommonDialogTest, SaveDialogReturnsThePathAndAsksNoOverwriteQuestion) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("zuv-qt-file-dialog-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(dir);
  // The chosen file must already exist, or an overwrite question could not arise. If one did
  // appear, nothing here would answer it and the call would not return.
  std::ofstream(dir / "old.txt") << "x";
  toolkit::QtCommonDialog component(nullptr);
  AnswerFileDialog("old.txt");
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(component, "SAVE", "txt", true, "Datei speichern unter",
                                        dir.string(), false, ""),
            (dir / "old.txt").string());

  AnswerFileDialog("");
  // The dialog starts with an existing file's name, so an empty result shows that rejecting
  // discards the preset name too.
  EXPECT_EQ(support::ZUV_SHOWFILEDIALOG(component, "SAVE", "txt", true, "Datei speichern unter",
                                        dir.string(), false, (dir / "old.txt").string()),
            "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zuv::testing
