// The QMessageBox port under a German locale: title, buttons in German,
// icon, the first button the default, closing counts as Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/toolkit/ModalOwner.h"
#include "platform/toolkit/QtMessageBox.h"

namespace {

using zuv::ports::MsgAnswer;
using zuv::ports::MsgButtons;
using zuv::ports::MsgIcon;

// Runs the check on the box once it is up, then acts on it.
void OnBox(std::function<void(QMessageBox*)> act) {
  // The port's Show blocks in the box's own event loop, so the check has to be queued before Show
  // is called and runs inside that loop.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      // Queued again on each pass until a message box is the active modal widget; the cast also
      // yields null for a modal widget of another type.
      OnBox(act);
      return;
    }
    act(box);
  });
}

std::vector<std::string> ButtonTexts(QMessageBox* box) {
  std::vector<std::string> texts;
  // The ampersand marks the keyboard shortcut in a button's text and is not part of the wording
  // compared here.
  for (QAbstractButton* b : box->buttons()) texts.push_back(b->text().remove('&').toStdString());
  // Platforms order the buttons differently, so the texts are compared alphabetically: Abbrechen,
  // Ja, Nein.
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(QtMessageBoxTest, QuestionBoxInGermanWithYesAsDefaultAndCloseAsCancel) {
  zuv::toolkit::QtMessageBox port;
  OnBox([](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle().toStdString(), "ZUV_Vennrik");
    EXPECT_EQ(box->text().toStdString(), "Datei existiert bereits, überschreiben?");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(ButtonTexts(box), (std::vector<std::string>{"Abbrechen", "Ja", "Nein"}));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    // Closed without pressing a button; with a Cancel button present this has to come back as
    // MsgAnswer::Cancel.
    box->close();
  });
  EXPECT_EQ(port.Show("Datei existiert bereits, überschreiben?", MsgButtons::YesNoCancel,
                      MsgIcon::None),
            MsgAnswer::Cancel);

  OnBox([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  EXPECT_EQ(port.Show("?", MsgButtons::YesNoCancel, MsgIcon::None), MsgAnswer::No);
  OnBox([](QMessageBox* box) { box->defaultButton()->click(); });
  EXPECT_EQ(port.Show("?", MsgButtons::YesNoCancel, MsgIcon::None), MsgAnswer::Yes);
}

TEST(QtMessageBoxTest, RefusalShowsOkWithTheStopIcon) {
  zuv::toolkit::QtMessageBox port;
  OnBox([](QMessageBox* box) {
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(ButtonTexts(box), (std::vector<std::string>{"OK"}));
    // With OK as the only button, closing counts as Ok, not as Cancel.
    box->close();
  });
  EXPECT_EQ(port.Show("Kein Dateiname angegeben, Abbruch", MsgButtons::Ok, MsgIcon::Stop),
            MsgAnswer::Ok);
}

TEST(QtMessageBoxTest, OwnedBoxIsCentredOverItsOwnerWideEnoughForItsTitleAndGivesTheFocusBack) {
  QWidget owner;
  owner.setGeometry(200, 150, 465, 272);
  auto* first = new QLineEdit(&owner);
  auto* second = new QLineEdit(&owner);
  second->move(0, 40);
  owner.show();
  second->setFocus();
  // Lets the window's activation and the focus change arrive before the box opens, so there is a
  // focus to give back.
  QApplication::processEvents();
  zuv::toolkit::QtMessageBox port([&owner]() -> QWidget* { return &owner; });
  // Filled in from inside the callback, since the box can no longer be asked once Show has
  // returned.
  QRect boxGeometry;
  int titleWidth = 0;
  OnBox([&](QMessageBox* box) {
    boxGeometry = box->frameGeometry();
    titleWidth = zuv::toolkit::WidthForTitle(box->windowTitle(), box->font());
    EXPECT_EQ(box->parentWidget(), &owner);
    first->setFocus();  // the box itself takes the focus on a desktop
    box->close();
  });
  EXPECT_EQ(port.Show("1 Entities geschrieben", MsgButtons::Ok, MsgIcon::None), MsgAnswer::Ok);
  // The distance is the sum over both axes, so 2 allows one pixel of rounding in each, as when odd
  // and even sizes are halved.
  EXPECT_LE((boxGeometry.center() - owner.frameGeometry().center()).manhattanLength(), 2)
      << "box at " << boxGeometry.x() << "," << boxGeometry.y();
  EXPECT_GE(boxGeometry.width(), titleWidth);
  QApplication::processEvents();
  // The callback moved the focus to the first field, so finding it on the second shows that it was
  // put back and did not merely stay.
  EXPECT_EQ(QApplication::focusWidget(), second);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The last argument 0 keeps a platform already chosen in the environment. All these settings
  // have to precede the QApplication, which reads them as it starts.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A German-speaking user.
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LANGUAGE", "de", 1);
  // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the caller would
  // undo the German setting.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
