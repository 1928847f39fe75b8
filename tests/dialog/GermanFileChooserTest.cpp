// The file chooser under a German locale: Qt's German texts, and "Alle
// Dateien (*.*)" listing files with and without an extension.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <set>

#include "platform/toolkit/QtCommonDialog.h"
#include "support/ZUV_FILEDIALOG.h"

namespace {

// Opens Qt's file dialog through ZUV_SHOWFILEDIALOG and examines its texts and file list while it
// is up. That call blocks, so OnFileDialog queues an action beforehand and queues itself again
// until a QFileDialog is the active modal widget. The action then runs inside the dialog's event
// loop, collects what it sees into locals of the test and rejects the dialog. The collected values
// are compared after the call has returned.
void OnFileDialog(std::function<void(QFileDialog*)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      OnFileDialog(act);
      return;
    }
    act(dialog);
  });
}

// The names the dialog's list shows in its current folder.
std::set<std::string> Listed(QFileDialog* dialog) {
  auto* view = dialog->findChild<QListView*>("listView");
  std::set<std::string> names;
  if (!view) return names;
  // The model is a tree of folders, so rows are counted below the view's root index, which is the
  // folder on display.
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row)
    names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
  return names;
}

TEST(GermanFileChooser, SpeaksGermanAndAllFilesListsNamesWithoutExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"punkte.txt", "README", "plan.dxf"})
    std::ofstream(dir.filePath(name).toStdString()) << "x";

  zuv::toolkit::QtCommonDialog component(nullptr);
  std::set<std::string> textFiles, allFiles;
  QStringList texts;
  OnFileDialog([&](QFileDialog* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    if (auto* box = dialog->findChild<QDialogButtonBox*>())
      for (QAbstractButton* b : box->buttons()) texts << b->text();
    // Qt fills the file list asynchronously, hence the wait of up to 5 seconds. One name is
    // expected because only punkte.txt matches *.txt; after a timeout the comparison at the end
    // fails.
    QTest::qWaitFor([&] { return Listed(dialog).size() == 1; }, 5000);
    textFiles = Listed(dialog);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    types->setCurrentIndex(1);  // as the user picks it
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, and the file
    // dialog applies its filter on that signal.
    emit types->activated(1);
    // README contains no dot, so a literal *.* pattern would stop at two names. Reaching three
    // needs the pattern *.
    QTest::qWaitFor([&] { return Listed(dialog).size() == 3; }, 5000);
    allFiles = Listed(dialog);
    dialog->reject();
  });
  EXPECT_EQ(zuv::support::ZUV_SHOWFILEDIALOG(component, "SAVE", "txt", true,
                                             "Datei speichern unter", dir.path().toStdString(),
                                             false, ""),
            "");
  EXPECT_EQ(textFiles, (std::set<std::string>{"punkte.txt"}));
  EXPECT_EQ(allFiles, (std::set<std::string>{"README", "plan.dxf", "punkte.txt"}));
  // An ampersand marks a shortcut letter and may stand inside a word, where it would break the
  // search for the plain text.
  const QString joined = texts.join(QLatin1Char('|')).remove(QLatin1Char('&'));
  for (const char* german : {"Suchen in:", "Dateiname:", "Speichern", "Abbrechen"})
    EXPECT_TRUE(joined.contains(QString::fromUtf8(german))) << german << " in " << joined.toStdString();
}

}  // namespace
