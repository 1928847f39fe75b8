// The control-state view of Qt widgets, saved and restored through the
// settings routines: a small test dialog with a control array, and F_MAIN's
// marked controls.
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

#include "DialogFixture.h"
#include "platform/toolkit/WidgetForm.h"
#include "settings/ZUV_FORMS.h"

namespace zuv::testing {
namespace {

// A dialog with an option button array in a frame, a marked label, a marked
// button (no value, no list), an empty marked list and an unmarked box.
struct TestDialog {
  // Each widget gets the window or the frame as its parent, so the window member owns them all and
  // the raw pointers stay valid as long as the dialog. The order of creation is the order in which
  // the first test expects the controls.
  TestDialog() {
    window.setObjectName("F_TEST");
    auto* frame = new QGroupBox("Modus", &window);
    frame->setObjectName("Frame1");
    for (int i = 0; i < 3; ++i) {
      auto* option = new QRadioButton(QString("Option %1").arg(i), frame);
      // All three buttons share one object name; the Index property tells them apart and leads to
      // keys such as OPT_Mode(0).
      option->setObjectName("OPT_Mode");
      option->setProperty("Index", i);
      // The mark counts in upper or lower case and also in the middle of other text. The bare
      // "Save" on TXT_Free does not count.
      option->setProperty("Tag", i == 1 ? "xxREGSAVEyy" : "regsave");
      options.push_back(option);
    }
    caption = new QLabel("Anfang", &window);
    caption->setObjectName("LBL_Caption");
    caption->setProperty("Tag", "RegSave");
    button = new QPushButton("Los", &window);
    button->setObjectName("CMD_Go");
    button->setProperty("Tag", "RegSave");
    list = new QListWidget(&window);
    list->setObjectName("LST_Empty");
    list->setProperty("Tag", "RegSave");
    unmarked = new QLineEdit("frei", &window);
    unmarked->setObjectName("TXT_Free");
    unmarked->setProperty("Tag", "Save");
  }
  QWidget window;
  std::vector<QRadioButton*> options;
  QLabel* caption;
  QPushButton* button;
  QListWidget* list;
  QLineEdit* unmarked;
};

TEST(WidgetFormTest, ControlsComeInControlOrderWithTheirProperties) {
  TestDialog d;
  toolkit::WidgetForm form(&d.window, "F_TEST");
  std::vector<std::string> seen;
  for (settings::FormControl* c : form.Controls()) {
    std::string entry = c->ClassName() + " " + c->Name();
    // Index() throws for a control outside an array; its entry then stays without parentheses.
    try {
      entry += "(" + std::to_string(c->Index()) + ")";
    } catch (const std::runtime_error&) {
    }
    seen.push_back(entry);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Frame Frame1", "OptionButton OPT_Mode(0)",
                                            "OptionButton OPT_Mode(1)", "OptionButton OPT_Mode(2)",
                                            "Label LBL_Caption", "CommandButton CMD_Go",
                                            "ListBox LST_Empty", "TextBox TXT_Free"}));
  // Positions follow the list above: 1 is the first option button, 5 the command button and 6 the
  // empty list. A property that a control type lacks throws instead of giving a default.
  auto controls = form.Controls();
  EXPECT_THROW(controls[1]->ListIndex(), std::runtime_error);
  EXPECT_THROW(controls[5]->MainValue(), std::runtime_error);
  EXPECT_EQ(controls[6]->ListCount(), 0);
  EXPECT_THROW(controls[1]->SetMainValue(settings::SettingValue("kein Wahrheitswert")),
               std::runtime_error);
}

class ControlStateTest : public DialogTest {};

TEST_F(ControlStateTest, ControlArrayMembersAndValueControlsRoundTrip) {
  {
    TestDialog d;
    d.options[2]->setChecked(true);
    d.caption->setText("Ende");
    toolkit::WidgetForm form(&d.window, "F_TEST");
    settings::ZUV_SAVECONTROLS(form);
  }
  EXPECT_EQ(Stored("F_TEST\\OPT_Mode(0)"), "False");
  EXPECT_EQ(Stored("F_TEST\\OPT_Mode(1)"), "False");
  EXPECT_EQ(Stored("F_TEST\\OPT_Mode(2)"), "True");
  EXPECT_EQ(Stored("F_TEST\\LBL_Caption"), "Ende");
  EXPECT_FALSE(Stored("F_TEST\\CMD_Go")) << "no value and no list: nothing saved";
  EXPECT_EQ(Stored("F_TEST\\LST_Empty"), "-1") << "a list without a selection";
  EXPECT_FALSE(Stored("F_TEST\\TXT_Free"));

  Store("F_TEST\\OPT_Mode(0)", "Unsinn");  // no truth value: that member stays as it is
  TestDialog d;
  // Option 0 starts out checked. Its stored text cannot be read as a truth value, and the restore
  // must still go on to option 2; checking that one clears option 0, because radio buttons in one
  // frame exclude each other.
  d.options[0]->setChecked(true);
  toolkit::WidgetForm form(&d.window, "F_TEST");
  settings::ZUV_RESTORECONTROLS(form);
  EXPECT_TRUE(d.options[2]->isChecked());
  EXPECT_EQ(d.caption->text().toStdString(), "Ende");
  EXPECT_EQ(d.list->currentRow(), -1);
  EXPECT_EQ(d.unmarked->text().toStdString(), "frei");
}

TEST_F(ControlStateTest, ElementTypeRestoreTakesValidIndexesAndFallsBackToTheFirst) {
  // The list holds Blockreferenz, Kreis, Punkt and Text at 0 to 3, so -1 and 4 lie just outside
  // and fall back to the first entry, as does text that is no number. "1.0" is read as the number
  // 1 and gives Kreis.
  const std::pair<const char*, const char*> cases[] = {
      {"2", "Punkt"}, {"3", "Text"}, {"-1", "Blockreferenz"}, {"4", "Blockreferenz"},
      {"abc", "Blockreferenz"}, {"1.0", "Kreis"}};
  for (auto [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    Store("F_MAIN\\COMB_EntityType", stored);
    Loaded();
    EXPECT_EQ(Control<QComboBox>("COMB_EntityType")->currentText().toStdString(), expected);
    // Unloading saves the current index under the same key, so each pass has to store its own text
    // before it loads the dialog.
    dialog->Unload();
    dialog.reset();
  }
}

TEST_F(ControlStateTest, FileNameComesBackExactlyAndUnloadSavesBoth) {
  Store("F_MAIN\\TXT_FileName", "/Daten/Äußere Punkte.TXT");
  Loaded();
  auto* box = Control<QLineEdit>("TXT_FileName");
  EXPECT_EQ(box->text().toStdString(), "/Daten/Äußere Punkte.TXT");
  // The new name differs from the stored one in case alone, umlaut included, so a comparison that
  // ignored case would keep the old spelling.
  box->setText("/daten/äußere punkte.txt");
  Control<QComboBox>("COMB_EntityType")->setCurrentIndex(2);
  dialog->Unload();
  EXPECT_EQ(Stored("F_MAIN\\TXT_FileName"), "/daten/äußere punkte.txt");
  EXPECT_EQ(Stored("F_MAIN\\COMB_EntityType"), "2");
}

}  // namespace
}  // namespace zuv::testing
