// The choice of the output file: the save dialog, the overwrite question
// loop and OverwriteConfirmed.
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DialogFixture.h"

namespace zuv::testing {
namespace {

class SelectFileTest : public DialogTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the dialog loaded further down depends on it.
    DialogTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("zuv-select-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The test's name is part of the path, so tests of this fixture do not share a folder.
    std::filesystem::create_directories(dir);
    existing = (dir / "old.txt").string();
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the dialog looks at it.
    std::ofstream(existing) << "old\n";
    // Only a path: no file is created, and the name has no extension so that an added one would be
    // noticed.
    fresh = (dir / "new").string();
    Loaded().Show(false);
    // Valid only while the dialog stays loaded; an unload and reload would build a new control.
    box = Control<QLineEdit>("TXT_FileName");
    box->setText("/start/name.txt");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    DialogTest::TearDown();
  }
  // The handler runs to its end inside this call, so the answers for the file dialog and the
  // message box must be set beforehand.
  void Click() { QTest::mouseClick(Control<QPushButton>("CMD_SelectFile"), Qt::LeftButton); }

  std::filesystem::path dir;
  std::string existing, fresh;
  QLineEdit* box = nullptr;
};

TEST_F(SelectFileTest, NewFileGoesIntoTheBoxAsChosen) {
  fileDialogAnswers = {fresh};
  Click();
  EXPECT_EQ(box->text().toStdString(), fresh) << "no extension is added";
  // A path that does not exist counts as confirmed without any question.
  EXPECT_TRUE(zuv::OverwriteConfirmed);
  ASSERT_EQ(fileDialogCalls.size(), 1u);
  const FileDialogCall& call = fileDialogCalls[0];
  EXPECT_TRUE(call.save);
  EXPECT_EQ(call.title, "Datei speichern unter");
  EXPECT_EQ(call.filter, "(*.txt)|*.txt|Alle Dateien (*.*)|*.*");
  EXPECT_EQ(call.filterIndex, 1);
  EXPECT_EQ(call.flags, 0x804);
  EXPECT_TRUE(call.cancelError);
  // The text in the box serves as both the proposed name and the starting folder, file name
  // included.
  EXPECT_EQ(call.fileName, "/start/name.txt");
  EXPECT_EQ(call.initDir, "/start/name.txt");
  EXPECT_TRUE(messages->shown.empty());
}

TEST_F(SelectFileTest, CancelKeepsTheBoxAndClearsTheConfirmation) {
  // Set beforehand so that the check below sees it being cleared and not just never set.
  zuv::OverwriteConfirmed = true;
  fileDialogAnswers = {std::nullopt};
  Click();
  EXPECT_EQ(box->text().toStdString(), "/start/name.txt");
  EXPECT_FALSE(zuv::OverwriteConfirmed);
}

TEST_F(SelectFileTest, ExistingFileAsksUntilYesCancelNewFileOrDialogCancel) {
  using A = ports::MsgAnswer;
  enum Chosen { Existing, Fresh, Cancelled };
  enum Box { Kept, TakesExisting, TakesFresh };
  // Traced for "no, then a new file": the first dialog returns the existing file, the question is
  // answered No, the second dialog returns the new path, and no further question comes. That makes
  // two dialogs, one message, the new path in the box and a confirmation.
  struct {
    const char* name;
    std::vector<Chosen> chosen;  // one per save dialog shown
    std::vector<A> answers;
    Box box;
    bool confirmed;
  } const cases[] = {
      {"yes", {Existing}, {A::Yes}, TakesExisting, true},
      {"cancel", {Existing}, {A::Cancel}, Kept, false},
      {"no, then yes", {Existing, Existing}, {A::No, A::Yes}, TakesExisting, true},
      {"no, then a new file", {Existing, Fresh}, {A::No}, TakesFresh, true},
      {"no, then dialog cancel", {Existing, Cancelled}, {A::No}, Kept, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box->setText("/start/name.txt");
    fileDialogCalls.clear();
    messages->shown.clear();
    messages->answers.assign(c.answers.begin(), c.answers.end());
    fileDialogAnswers.clear();
    for (Chosen chosen : c.chosen)
      fileDialogAnswers.push_back(chosen == Existing ? std::optional<std::string>(existing)
                                  : chosen == Fresh  ? std::optional<std::string>(fresh)
                                                     : std::nullopt);
    Click();
    ASSERT_EQ(fileDialogCalls.size(), c.chosen.size());
    for (const FileDialogCall& call : fileDialogCalls)
      EXPECT_EQ(call.fileName, "/start/name.txt") << "reopens with the box's text";
    EXPECT_EQ(box->text().toStdString(),
              c.box == TakesExisting ? existing : c.box == TakesFresh ? fresh : "/start/name.txt");
    // The flag is not reset between cases. Both cases expecting false follow one that left it
    // true, so they show it being cleared.
    EXPECT_EQ(zuv::OverwriteConfirmed, c.confirmed);
    // One question for each existing file chosen, and none for a new file or a cancelled dialog.
    EXPECT_EQ(messages->shown.size(), c.answers.size());
    ASSERT_FALSE(messages->shown.empty());
    EXPECT_EQ(messages->shown[0].text, "Datei existiert bereits, überschreiben?");
    EXPECT_EQ(messages->shown[0].buttons, ports::MsgButtons::YesNoCancel);
    EXPECT_EQ(messages->shown[0].icon, ports::MsgIcon::None);
  }
}

TEST_F(SelectFileTest, ConfirmedFileIsReplacedByTheExportWithoutAQuestion) {
  UseDrawing([](drawing::DrawingBuilder& b) {
    b.AddLayer("0");
    b.AddCircle("0", {1.5, 2, 3});
  });
  // Entry 1 is Kreis, the type of the one circle in the drawing, so the export has exactly one
  // entity to write.
  Control<QComboBox>("COMB_EntityType")->setCurrentIndex(1);
  messages->answers = {ports::MsgAnswer::Yes};
  fileDialogAnswers = {existing};
  Click();
  ASSERT_TRUE(zuv::OverwriteConfirmed);
  // Drops the question asked during the selection, so only messages from the export are counted.
  messages->shown.clear();
  QTest::mouseClick(Control<QPushButton>("CMD_Start"), Qt::LeftButton);
  // A second overwrite question would appear here as an extra message.
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, "1 Entities geschrieben");
  std::ifstream in(existing, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // The file held the 4 bytes of "old\n" before; appending instead of replacing would give 68.
  EXPECT_EQ(content.size(), 64u) << content;
  EXPECT_EQ(Stored("LayerName"), "*");
}

TEST_F(SelectFileTest, ConfirmationCoversOnlyTheChosenPathNotOneTypedAfterIt) {
  UseDrawing([](drawing::DrawingBuilder& b) {
    b.AddLayer("0");
    b.AddCircle("0", {1.5, 2, 3});
  });
  Control<QComboBox>("COMB_EntityType")->setCurrentIndex(1);
  const std::string other = (dir / "other.txt").string();
  // This file exists with known content, so an overwrite would show.
  std::ofstream(other) << "keep\n";
  fileDialogAnswers = {fresh};
  Click();
  // The flag is set, but for the path just chosen; the text typed next must not benefit from it.
  ASSERT_TRUE(zuv::OverwriteConfirmed);
  box->setText(QString::fromStdString(other));  // typed by hand afterwards
  messages->shown.clear();
  messages->answers = {ports::MsgAnswer::No};
  QTest::mouseClick(Control<QPushButton>("CMD_Start"), Qt::LeftButton);
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, "Datei existiert bereits, überschreiben?");
  std::ifstream in(other, std::ios::binary);
  // The No ended the export before the file was touched.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep\n");

  // Back at the confirmed path, which exists by now: no question.
  box->setText(QString::fromStdString(fresh));
  std::ofstream(fresh) << "from before\n";
  messages->shown.clear();
  // The No given for the other path did not withdraw the earlier confirmation, so this export
  // replaces the file and reports only its count.
  QTest::mouseClick(Control<QPushButton>("CMD_Start"), Qt::LeftButton);
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, "1 Entities geschrieben");
}

}  // namespace
}  // namespace zuv::testing
