/*
 * Checks how a form's control states are saved to and restored from the settings store, using
 * controls and a form that live in memory. A save writes the state of marked controls to section
 * "1" under the form name, a backslash and the control name. A restore reads the same keys, puts a
 * differing state into the control, and writes the control's own state when none is stored. The
 * fixture's store records those writes, so the tests compare both the control afterwards and the
 * exact list of writes. Several tests clear that list between preparing the store and calling the
 * routine under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestStores.h"
#include "settings/ZUV_FORMS.h"

namespace zuv::settings {
namespace {

using testing::StoreTest;
using testing::Written;

// A control with only the properties it is given; the others throw as a
// toolkit control without them would.
class FakeControl final : public FormControl {
 public:
  FakeControl(std::string className, std::string name, std::string tag)
      : className_(std::move(className)), name_(std::move(name)), tag_(std::move(tag)) {}

  // An empty optional stands for a property the control lacks. A set index also shows up in the
  // key: index 0 on OPT_Mode gives "OPT_Mode(0)".
  std::optional<int> index;
  std::optional<int> listIndex;
  int listCount = 0;
  std::optional<SettingValue> value;
  // Counts successful SetListIndex calls, even with the index already selected. Tests that assign
  // listIndex directly leave it unchanged.
  int clicks = 0;

  std::string ClassName() const override { return className_; }
  std::string Tag() const override { return tag_; }
  std::string Name() const override { return name_; }
  int Index() const override { return Need(index, "Index"); }
  int ListIndex() const override { return Need(listIndex, "ListIndex"); }
  // Accepts -1 (no selection) up to listCount - 1. With four entries 3 is accepted and 4 throws,
  // before the index or the click count changes.
  void SetListIndex(int i) override {
    Need(listIndex, "ListIndex");
    if (i < -1 || i >= listCount) throw std::runtime_error("invalid list index");
    listIndex = i;
    ++clicks;
  }
  // The count is a plain int, so the presence of listIndex decides whether the control has a list.
  int ListCount() const override {
    Need(listIndex, "ListCount");
    return listCount;
  }
  SettingValue MainValue() const override { return Need(value, "value"); }
  // The control keeps its kind of value: a Boolean one converts the new value to a truth value,
  // others take its text. If the conversion throws, the assignment is not reached and the old
  // value stays.
  void SetMainValue(const SettingValue& v) override {
    const SettingValue current = Need(value, "value");
    value = current.IsBoolean() ? SettingValue(v.AsBoolean()) : SettingValue(v.AsText());
  }
  // Needs a control whose value is set; unlike MainValue it does not check.
  std::string Text() const { return value->TextForm(); }

 private:
  template <typename T>
  static T Need(const std::optional<T>& p, const char* what) {
    if (!p) throw std::runtime_error(std::string("no property ") + what);
    return *p;
  }
  std::string className_, name_, tag_;
};

// The tags vary the mark. "regsave", "x;REGSAVE;y" and "RegSaveMe" count as marked, so letter case
// and surrounding text do not matter, while "Reg Save" with its blank does not count.
class FakeForm final : public Form {
 public:
  FakeForm() {
    fileName.value = SettingValue("");
    entityType.listIndex = 0;
    entityType.listCount = 4;
    mode0.index = 0;
    mode0.value = SettingValue(true);
    mode1.index = 1;
    mode1.value = SettingValue(false);
    caption.value = SettingValue("Hallo");
    // With a list count of 0, -1 is the one index this control accepts.
    emptyList.listIndex = -1;
    unmarked.value = SettingValue("bleibt");
  }
  std::string FormName() const override { return "F_TEST"; }
  // The expected write lists follow this order, so moving a control here means changing them too.
  // The pointers are to members and stay valid as long as the form does.
  std::vector<FormControl*> Controls() override {
    return {&mode0, &fileName, &entityType, &picture, &mode1, &caption, &emptyList, &unmarked};
  }

  FakeControl fileName{"TextBox", "TXT_FileName", "RegSave"};
  FakeControl entityType{"ComboBox", "COMB_EntityType", "regsave"};
  FakeControl mode0{"OptionButton", "OPT_Mode", "x;REGSAVE;y"};
  FakeControl mode1{"OptionButton", "OPT_Mode", "RegSaveMe"};
  FakeControl caption{"Label", "Label1", "RegSave"};
  FakeControl picture{"Image", "IMG_Logo", "RegSave"};  // marked, without value or list
  FakeControl emptyList{"ListBox", "LST_Empty", "RegSave"};
  FakeControl unmarked{"TextBox", "TXT_Other", "Reg Save"};
};

class Forms : public StoreTest {
 protected:
  // The test framework builds a new fixture for each test, so the form starts in the state its
  // constructor sets.
  FakeForm form;
};

// Nothing is stored yet, so the states of the controls become the stored ones. The picture has
// neither value nor list and the empty list has no entry to select; both are passed over without a
// write.
TEST_F(Forms, FirstRestoreKeepsTheControlsAndWritesTheirState) {
  ZUV_RESTORECONTROLS(form);
  EXPECT_EQ(form.fileName.Text(), "");
  EXPECT_EQ(form.entityType.listIndex, 0);
  EXPECT_EQ(form.mode0.Text(), "True");
  EXPECT_EQ(form.caption.Text(), "Hallo");
  EXPECT_EQ(form.emptyList.listIndex, -1);
  EXPECT_EQ(form.emptyList.clicks, 0);
  EXPECT_EQ(store().writes, (std::vector<Written>{{"1", "F_TEST\\OPT_Mode(0)", "True"},
                                                  {"1", "F_TEST\\TXT_FileName", ""},
                                                  {"1", "F_TEST\\COMB_EntityType", "0"},
                                                  {"1", "F_TEST\\OPT_Mode(1)", "False"},
                                                  {"1", "F_TEST\\Label1", "Hallo"}}));
}

TEST_F(Forms, SaveThenRestoreBringsTheStateBack) {
  form.fileName.value = SettingValue("/home/u/Out.TXT");
  form.entityType.listIndex = 2;
  form.mode0.value = SettingValue(false);
  form.mode1.value = SettingValue(true);
  form.caption.value = SettingValue("Neu");
  form.unmarked.value = SettingValue("anders");
  ZUV_SAVECONTROLS(form);
  // Unlike a first restore, a save also writes the empty list's -1. TXT_Other was changed too but
  // is unmarked, so it does not appear.
  EXPECT_EQ(store().writes, (std::vector<Written>{{"1", "F_TEST\\OPT_Mode(0)", "False"},
                                                  {"1", "F_TEST\\TXT_FileName", "/home/u/Out.TXT"},
                                                  {"1", "F_TEST\\COMB_EntityType", "2"},
                                                  {"1", "F_TEST\\OPT_Mode(1)", "True"},
                                                  {"1", "F_TEST\\Label1", "Neu"},
                                                  {"1", "F_TEST\\LST_Empty", "-1"}}));

  // A second form with the constructor's states shows that the values come from the store and not
  // from the form that was saved.
  FakeForm fresh;
  store().writes.clear();
  ZUV_RESTORECONTROLS(fresh);
  EXPECT_EQ(fresh.fileName.Text(), "/home/u/Out.TXT");
  EXPECT_EQ(fresh.entityType.listIndex, 2);
  EXPECT_EQ(fresh.entityType.clicks, 1);
  EXPECT_EQ(fresh.mode0.Text(), "False");
  EXPECT_EQ(fresh.mode1.Text(), "True");
  EXPECT_EQ(fresh.caption.Text(), "Neu");
  EXPECT_EQ(fresh.unmarked.Text(), "bleibt");
  // LST_Empty holds -1 both in the store and in the fresh form, and still causes no write.
  EXPECT_TRUE(store().writes.empty());  // every stored state differed from the fresh one
}

TEST_F(Forms, StoredListIndex) {
  struct Case { const char* stored; int selected; bool writesBack; };
  const Case cases[] = {
      {"2", 2, false}, {"3", 3, false}, {"-1", 0, false}, {"4", 0, false},
      {"abc", 0, true},  // reads as 0, the current entry: written again
      {"1", 1, true},    // equal to the entry already selected
  };
  // The list has entries 0 to 3, so "3" is the last one that can be selected. "-1" and "4" leave
  // the selection at 0 and are not written over.
  for (const Case& c : cases) {
    // For the stored "1" the control starts on entry 1, so that stored and current state are
    // equal; the other cases start on 0.
    form.entityType.listIndex = std::string(c.stored) == "1" ? 1 : 0;
    store().Put("1", "F_TEST\\COMB_EntityType", c.stored);
    store().writes.clear();
    ZUV_RESTORECONTROLS(form);
    EXPECT_EQ(form.entityType.listIndex, c.selected) << c.stored;
    // The restore also writes the states of other controls, so the test looks for this key instead
    // of expecting an empty list.
    const bool written = std::find_if(store().writes.begin(), store().writes.end(), [](const Written& w) {
                           return w.key == "F_TEST\\COMB_EntityType";
                         }) != store().writes.end();
    EXPECT_EQ(written, c.writesBack) << c.stored;
  }
}

// The two texts differ in letter case alone. A comparison that ignored case would take them as
// equal and leave the lower-case text in place.
TEST_F(Forms, RestoredTextIsExact) {
  form.fileName.value = SettingValue("c:\\out.txt");
  store().Put("1", "F_TEST\\TXT_FileName", "C:\\Out.TXT");
  ZUV_RESTORECONTROLS(form);
  EXPECT_EQ(form.fileName.Text(), "C:\\Out.TXT");
}

// mode0 comes first in the form's control list, so its failing conversion happens before
// TXT_FileName is restored.
TEST_F(Forms, AControlThatCannotBeRestoredIsLeftAndTheOthersGoOn) {
  store().Put("1", "F_TEST\\OPT_Mode(0)", "vielleicht");  // no truth value
  store().Put("1", "F_TEST\\IMG_Logo", "x");
  store().Put("1", "F_TEST\\TXT_FileName", "a.txt");
  ZUV_RESTORECONTROLS(form);
  EXPECT_EQ(form.mode0.Text(), "True");
  EXPECT_EQ(form.fileName.Text(), "a.txt");
  EXPECT_EQ(store().Find("1", "F_TEST\\IMG_Logo"), "x");
}

// Both routines swallow the store's exceptions, and the controls keep the states they had.
TEST_F(Forms, FailingStoreLeavesNeitherRoutine) {
  store().failReads = true;
  store().failWrites = true;
  EXPECT_NO_THROW(ZUV_SAVECONTROLS(form));
  EXPECT_NO_THROW(ZUV_RESTORECONTROLS(form));
  EXPECT_EQ(form.fileName.Text(), "");
  EXPECT_EQ(form.entityType.listIndex, 0);
}

}  // namespace
}  // namespace zuv::settings
