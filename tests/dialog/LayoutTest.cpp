// The window and its controls as they stand after the load.
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "DialogFixture.h"
#include "ZUV_Version.h"

namespace zuv::testing {
namespace {

// Compares the loaded dialog with fixed expectations: a table of controls, the window's
// properties, the status bar panels, the Tab order and the reaction to typing. Each ControlRow
// describes one control, with its geometry relative to its parent; a null text means that the
// table loop does not compare the text. The first two tests work on a dialog that is loaded but
// hidden. The Tab and typing tests show it first, since they depend on keyboard focus.
struct ControlRow {
  const char* name;
  const char* parent;
  QRect geometry;  // pixels: twips / 15
  const char* text;
  const char* tooltip;
  const char* tag;
};

TEST_F(DialogTest, ControlsHaveTheirNamesTextsTooltipsTagsAndGeometry) {
  Loaded();
  // Positions inside Frame1 count from the frame's corner: COMB_EntityLayer at y 16 in a frame at
  // y 76 stands at y 92 in the window. As an example of the scale, a width of 443 pixels is 6645
  // twips.
  const ControlRow rows[] = {
      {"Label1", "F_MAIN", {0, 2, 443, 47}, nullptr, "", ""},
      {"Label2", "F_MAIN", {2, 54, 73, 21}, "Elementtyp:", "", ""},
      {"COMB_EntityType", "F_MAIN", {84, 50, 359, 21}, "Blockreferenz",
       "Auswahl des AutoCAD-Elementtyps, dessen Koordinaten ausgegeben werden sollen", "RegSave"},
      {"Frame1", "F_MAIN", {0, 76, 443, 63}, "Filter nach", "", ""},
      {"Label3", "Frame1", {10, 20, 73, 17}, "Layer", "", ""},
      {"COMB_EntityLayer", "Frame1", {84, 16, 357, 21}, "*",
       "Layer der auszugebenden Geometrie, Wildchar erlaubt", ""},
      {"Label4", "Frame1", {10, 42, 73, 17}, "BlockName", "", ""},
      {"COMB_BlockRefName", "Frame1", {84, 38, 357, 21}, "*",
       "Blockname der auszugebenden Geometrie, Wildchar erlaubt", ""},
      {"Label5", "F_MAIN", {2, 146, 73, 21}, "Ausgabedatei:", "", ""},
      {"TXT_FileName", "F_MAIN", {84, 142, 331, 21}, "", "Datei, die geschrieben werden soll",
       "RegSave"},
      {"CMD_SelectFile", "F_MAIN", {416, 142, 27, 21}, "", "", ""},
      {"CMD_Close", "F_MAIN", {210, 232, 127, 19}, "CANCEL", "", ""},
      {"CMD_Start", "F_MAIN", {338, 232, 127, 19}, "START", "", ""},
      {"StatusBar1", "F_MAIN", {0, 251, 465, 21}, nullptr, "", ""},
  };
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* w = Control(row.name);
    ASSERT_NE(w, nullptr);
    // Controls outside the frame must be direct children of the widget named F_MAIN; an extra
    // container in between would change the parent and could shift the geometry.
    EXPECT_EQ(w->parentWidget()->objectName().toStdString(), row.parent);
    EXPECT_EQ(w->geometry(), row.geometry);
    EXPECT_EQ(w->toolTip().toStdString(), row.tooltip);
    // A property that was never set reads as an empty string, so an empty tag in the table accepts
    // both a missing and an empty one.
    EXPECT_EQ(w->property("Tag").toString().toStdString(), row.tag);
    // Null differs from "": CMD_SelectFile has "" and so must really carry no text.
    if (!row.text) continue;
    QString text;
    // None of these classes derives from another, so at most one cast succeeds. A control of any
    // other kind would leave the text empty.
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* box = qobject_cast<QComboBox*>(w)) text = box->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(w)) text = frame->title();
    EXPECT_EQ(text.toStdString(), row.text);
  }

  QWidget* window = dialog->Window();
  EXPECT_EQ(window->windowTitle().toStdString(), "ZUV_Vennrik");
  EXPECT_EQ(window->size(), QSize(465, 272));
  // Equal minimum and maximum sizes keep the user from resizing the window, which suits controls
  // placed at fixed positions.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(window->windowIcon().pixmap(16, 16).isNull());

  auto* description = Control<QLabel>("Label1");
  EXPECT_TRUE(description->wordWrap());
  EXPECT_EQ(description->frameShape(), QFrame::Box);
  EXPECT_TRUE(description->text().startsWith(QString::fromUtf8("ZUV-Vennrik liest aus Geometriepunkten")));
  EXPECT_TRUE(description->text().endsWith(QString::fromUtf8("Text (Basispunkt).")));
  EXPECT_EQ(description->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::ToolTipBase));

  auto* select = Control<QPushButton>("CMD_SelectFile");
  EXPECT_FALSE(select->icon().isNull());
  // In a QDialog, a default or auto-default button can be triggered by Enter pressed in another
  // field. With both off, confirming a typed filter text cannot press START or CANCEL that way.
  for (const char* name : {"CMD_SelectFile", "CMD_Close", "CMD_Start"}) {
    auto* button = Control<QPushButton>(name);
    EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name;
  }

  auto* types = Control<QComboBox>("COMB_EntityType");
  EXPECT_FALSE(types->isEditable());
  // The order fixes the indexes that other tests use: 0 is Blockreferenz and 1 is Kreis.
  EXPECT_EQ(Entries(types), (std::vector<std::string>{"Blockreferenz", "Kreis", "Punkt", "Text"}));
  EXPECT_TRUE(Control<QComboBox>("COMB_EntityLayer")->isEditable());
  EXPECT_TRUE(Control<QComboBox>("COMB_BlockRefName")->isEditable());
}

TEST_F(DialogTest, StatusBarShowsCaptionWithVersionAndCopyright) {
  Loaded();
  auto* bar = Control<QStatusBar>("StatusBar1");
  const QString panels[] = {"Panel1", "Panel2", "Panel3"};
  // The panels add up to 461 pixels, 4 less than the width of the bar.
  const int widths[] = {100, 265, 96};
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    auto* panel = bar->findChild<QLabel*>(panels[i]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), widths[i]);
    texts.push_back(panel->text().toStdString());
  }
  EXPECT_EQ(texts[0], "ZUV_Vennrik (01.01.01)");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], version::Copyright);
}

// Records where the focus stands before each of eight Tab presses, beginning at the start widget.
// Eight entries are enough to show the wrap-around: with seven stops the last entry repeats the
// first, with six stops the last two repeat the first two.
std::vector<std::string> TabChain(QWidget* window, QWidget* start) {
  std::vector<std::string> chain;
  start->setFocus();
  QApplication::processEvents();
  for (int i = 0; i < 8; ++i) {
    // If an unnamed inner widget holds the focus, the nearest named ancestor is recorded. The Tab
    // key still goes to the widget that really has the focus.
    QWidget* focus = QApplication::focusWidget();
    while (focus && focus->objectName().isEmpty()) focus = focus->parentWidget();
    chain.push_back(focus ? focus->objectName().toStdString() : "(none)");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  (void)window;
  return chain;
}

TEST_F(DialogTest, TabOrderFollowsTheTabIndexAndSkipsTheHiddenBlockFilter) {
  Loaded().Show(false);
  QApplication::processEvents();
  QWidget* window = dialog->Window();
  // Qt reports a focus widget only while one of its windows is active, so the checks below have to
  // wait for activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* types = Control<QComboBox>("COMB_EntityType");
  EXPECT_EQ(QApplication::focusWidget(), types) << "the element type has the first focus";
  EXPECT_EQ(TabChain(window, types),
            (std::vector<std::string>{"COMB_EntityType", "COMB_EntityLayer", "COMB_BlockRefName",
                                      "CMD_Start", "CMD_Close", "TXT_FileName", "CMD_SelectFile",
                                      "COMB_EntityType"}));
  // Setting the index from code also has to hide the block filter, and the hidden box then drops
  // out of the chain.
  types->setCurrentIndex(1);  // Kreis hides the block filter
  EXPECT_EQ(TabChain(window, types),
            (std::vector<std::string>{"COMB_EntityType", "COMB_EntityLayer", "CMD_Start",
                                      "CMD_Close", "TXT_FileName", "CMD_SelectFile",
                                      "COMB_EntityType", "COMB_EntityLayer"}));
}

TEST_F(DialogTest, ElementTypeCannotBeTypedWhileFilterBoxesTakeAnyText) {
  Loaded().Show(false);
  auto* types = Control<QComboBox>("COMB_EntityType");
  types->setFocus();
  QTest::keyClicks(types, "xyz");
  const std::string typed = types->currentText().toStdString();
  // A combo box that is not editable treats typed letters as a search and may jump to a match. The
  // check therefore accepts any of the four entries but no other text.
  EXPECT_TRUE(typed == "Blockreferenz" || typed == "Kreis" || typed == "Punkt" || typed == "Text")
      << typed;
  auto* layers = Control<QComboBox>("COMB_EntityLayer");
  // The box starts with "*", which would otherwise remain part of the typed text.
  layers->lineEdit()->clear();
  QTest::keyClicks(layers->lineEdit(), "NOPE*[x]");
  // By default an editable QComboBox adds its text to the list on Return. The count must stay at
  // the star plus the three layers from SetUp.
  QTest::keyClick(layers->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(layers->currentText().toStdString(), "NOPE*[x]");
  EXPECT_EQ(layers->count(), 4) << "typed text is not added to the list";
}

}  // namespace
}  // namespace zuv::testing
