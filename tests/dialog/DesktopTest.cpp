// What a user meets on a desktop: every text whole at the fixed geometry,
// names for assistive technology, keys held with Alt or Ctrl that never
// type, Escape in an open list, a minimised dialog brought back, and
// pictures that stay sharp at higher scale factors.
#include <QAbstractItemView>
#include <QAccessible>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>

#include "DialogFixture.h"

namespace zuv::testing {
namespace {

// Where a control's text goes, in the control's own coordinates.
QRect TextArea(QWidget* w) {
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    // initFrom fills in only the general widget state, such as rectangle, font metrics and
    // palette; whatever is specific to the control type has to be set by hand.
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  }
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.subControls = QStyle::SC_All;
    // The edit field leaves out the arrow button, so a text that would run under the arrow counts
    // as clipped.
    QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    if (box->isEditable()) field = box->lineEdit()->geometry();  // the line edit's own margins
    return field;
  }
  return w->contentsRect();
}

TEST_F(DialogTest, EveryTextFitsItsControlAndEveryControlLiesInTheClientArea) {
  // Longer names, some with umlauts, are in the drawing before the dialog loads, so the list is
  // not measured with the short "0" alone.
  UseDrawing([](drawing::DrawingBuilder& b) {
    for (const char* layer : {"0", "Schächte", "Bäume", "Vermessungspunkte", "Beschriftung"})
      b.AddLayer(layer);
  });
  Loaded().Show(false);
  QWidget* window = dialog->Window();
  SCOPED_TRACE("dialog font " + QFontInfo(window->font()).family().toStdString() + " " +
               std::to_string(window->font().pointSizeF()) + " pt");
  const QRect client = window->rect();
  int checked = 0;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Skips unnamed helper widgets, the parts that Qt names with the prefix qt_, and separate
    // windows such as the popup of a list, which need not lie inside the dialog.
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
        w->isWindow())
      continue;
    const std::string name = w->objectName().toStdString();
    // A control inside a frame has coordinates relative to that frame, so its position is
    // converted to the window's before the comparison.
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(client.contains(inWindow)) << name << " lies outside the client area";

    const QFontMetrics metrics = w->fontMetrics();
    const QRect area = TextArea(w);
    QStringList texts;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->wordWrap()) {
        // Wraps the text at the available width. The result grows in height when the text needs
        // more lines than fit, and in width when a single word is wider than the label.
        const QRect needed = metrics.boundingRect(area, Qt::TextWordWrap | int(label->alignment()),
                                                  label->text());
        EXPECT_LE(needed.height(), area.height()) << name << ": the wrapped text is cut off";
        EXPECT_LE(needed.width(), area.width()) << name;
        ++checked;
        continue;
      }
      texts << label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      texts << button->text();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      // Measures every entry and not just the current one, since the user can select any of them.
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
      QStyleOptionGroupBox option;
      option.initFrom(frame);
      option.text = frame->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, frame);
      EXPECT_GE(label.width(), metrics.horizontalAdvance(frame->title())) << name;
      EXPECT_TRUE(frame->rect().contains(label)) << name;
      ++checked;
      continue;
    } else if (qobject_cast<QLineEdit*>(w)) {
      // Measures a sample path instead of the current content, which may be empty and would then
      // be skipped below.
      texts << QStringLiteral("/home/anwender/punkte.txt");
    }
    for (const QString& text : texts) {
      if (text.isEmpty()) continue;
      EXPECT_LE(metrics.horizontalAdvance(text), area.width())
          << name << ": \"" << text.toStdString() << "\" is clipped (" << area.width() << " px)";
      EXPECT_LE(metrics.height(), area.height()) << name << ": \"" << text.toStdString() << "\"";
      ++checked;
    }
  }
  // The panels are measured against the status bar that holds them, whether or not they have names
  // of their own.
  auto* bar = Control<QStatusBar>("StatusBar1");
  for (QLabel* panel : bar->findChildren<QLabel*>()) {
    const QRect inBar(panel->mapTo(bar, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(bar->rect().contains(inBar)) << panel->objectName().toStdString();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width())
        << panel->objectName().toStdString() << ": \"" << panel->text().toStdString() << "\"";
    ++checked;
  }
  // The loops would pass without testing anything if no control were found; this lower limit turns
  // that into a failure.
  EXPECT_GE(checked, 20);
}

TEST_F(DialogTest, AssistiveTechnologyNamesEveryFieldAfterItsLabel) {
  Loaded().Show(false);
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog->Window());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Dialog);
  EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "ZUV_Vennrik");

  const std::pair<const char*, const char*> fields[] = {{"COMB_EntityType", "Label2"},
                                                        {"COMB_EntityLayer", "Label3"},
                                                        {"COMB_BlockRefName", "Label4"},
                                                        {"TXT_FileName", "Label5"}};
  for (auto [fieldName, labelName] : fields) {
    SCOPED_TRACE(fieldName);
    QWidget* field = Control(fieldName);
    auto* label = Control<QLabel>(labelName);
    // The buddy link ties the label to its field. The accessibility relation is checked separately
    // below, because that is what a screen reader gets to see.
    EXPECT_EQ(label->buddy(), field);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(iface, nullptr);
    bool labelled = false;
    for (const auto& [other, relation] : iface->relations(QAccessible::Label))
      labelled = labelled || other->object() == label;
    EXPECT_TRUE(labelled) << "labelled by " << labelName;
    QString expected = label->text();
    // The visible label may end in a colon, which does not belong in the spoken name.
    expected.remove(QLatin1Char(':'));
    // The text fields themselves (the file box, the filter boxes' edit
    // fields) carry the label's name, never the frame's title.
    QWidget* edit = field;
    // In an editable box the inner line edit takes the keyboard input, so it needs the name as
    // well as the box around it. A box without a line edit is covered by the accessibleName check
    // alone.
    if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit()) edit = box->lineEdit();
    if (edit != field || qobject_cast<QLineEdit*>(field)) {
      QAccessibleInterface* editIface = QAccessible::queryAccessibleInterface(edit);
      ASSERT_NE(editIface, nullptr);
      EXPECT_EQ(editIface->text(QAccessible::Name).toStdString(), expected.toStdString());
    }
    EXPECT_EQ(field->accessibleName().toStdString(), expected.toStdString());
  }

  auto* select = Control<QPushButton>("CMD_SelectFile");
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(select);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "Datei wählen ...");
  // The button shows only a picture, with neither text nor tooltip, so its accessible name has to
  // be set separately.
  EXPECT_TRUE(select->toolTip().isEmpty());
  EXPECT_TRUE(select->text().isEmpty());
}

TEST_F(DialogTest, KeysHeldWithAltOrCtrlNeverTypeWhileAltGrCharactersDo) {
  Loaded().Show(false);
  auto* file = Control<QLineEdit>("TXT_FileName");
  auto* layers = Control<QComboBox>("COMB_EntityLayer");
  auto* types = Control<QComboBox>("COMB_EntityType");
  types->setCurrentIndex(0);
  for (QLineEdit* edit : {file, layers->lineEdit()}) {
    edit->setText(QStringLiteral("a"));
    edit->setFocus();
    // Puts the cursor behind the "a" with nothing selected, so a character that gets through is
    // appended and shows up in the comparison.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(edit->text().toStdString(), "a") << edit->parentWidget()->objectName().toStdString();
    // AltGr on X11 (no Alt reported), and as Ctrl+Alt where a system reports it so.
    QTest::keyClick(edit, '@');
    // The text is passed explicitly because the character comes from the keyboard layout and not
    // from the key with its modifiers. Ctrl and Alt together must therefore let it through, while
    // either of them alone types nothing.
    QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_BracketLeft, QStringLiteral("["),
                        Qt::ControlModifier | Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_BracketLeft, QStringLiteral("["),
                        Qt::ControlModifier | Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_currency, QString::fromUtf8("€"),
                        Qt::GroupSwitchModifier);
    EXPECT_EQ(edit->text().toStdString(), "a@[€");
    // Editing keys held with Ctrl still work.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the whole text and Delete removes it, so an empty field shows that both keys
    // took effect.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text().toStdString(), "");
  }
  // In the element type list Alt+K would pick "Kreis" by its first letter.
  types->setFocus();
  QTest::keyClick(types, Qt::Key_K, Qt::AltModifier);
  // Ctrl+P would pick "Punkt" in the same way.
  QTest::keyClick(types, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(types->currentText().toStdString(), "Blockreferenz");
  // Without a modifier the same letter does select, which shows that the list was reacting to keys
  // and that the modifiers made the difference above.
  QTest::keyClick(types, Qt::Key_K);
  EXPECT_EQ(types->currentText().toStdString(), "Kreis");
}

TEST_F(DialogTest, EscapeClosesAnOpenListBeforeTheDialog) {
  Loaded().Show(false);
  QWidget* window = dialog->Window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* layers = Control<QComboBox>("COMB_EntityLayer");
  layers->setFocus();
  layers->showPopup();
  QWidget* popup = QApplication::activePopupWidget();
  // Without an open list the first Escape would go to the dialog and the test would prove nothing.
  ASSERT_NE(popup, nullptr);
  // The key goes to the view inside the popup, which has the keyboard while the list is open.
  QTest::keyClick(static_cast<QWidget*>(layers->view()), Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(dialog->IsLoaded());
  EXPECT_TRUE(window->isVisible());
  // With the list closed, the same key now reaches the dialog and unloads it.
  QTest::keyClick(layers->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->IsLoaded());
}

TEST_F(DialogTest, ShowBringsBackAMinimisedDialog) {
  Loaded().Show(false);
  QWidget* window = dialog->Window();
  window->showMinimized();
  ASSERT_TRUE(window->isMinimized());
  dialog->FormVisible(true, true);
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());
  // Whether the window is active depends on the desktop, so that flag is masked out; what remains
  // must be neither minimised, maximised nor full screen.
  EXPECT_EQ(window->windowState() & ~Qt::WindowActive, Qt::WindowNoState);
}

TEST_F(DialogTest, PicturesHavePixmapsForHigherScaleFactors) {
  Loaded();
  const QIcon icon = dialog->Window()->windowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  const QIcon folder = Control<QPushButton>("CMD_SelectFile")->icon();
  for (qreal scale : {1.0, 1.25, 1.5, 2.0}) {
    // The second argument is the device pixel ratio, and width() counts real pixels: 16 at 1.25
    // gives 20, at 1.5 gives 24 and at 2.0 gives 32. QIcon may return a smaller pixmap than
    // requested but does not enlarge one, so a missing size shows up as a width that is too small.
    const QPixmap pixmap = folder.pixmap(QSize(16, 16), scale);
    EXPECT_EQ(pixmap.width(), qRound(16 * scale)) << scale;
  }
}

}  // namespace
}  // namespace zuv::testing
