/*
 * Tests reading a setting with a default and saving a setting, on a store that records its writes.
 * A read looks in section "1", then in the older section "0", and falls back to the default when
 * neither has a value. The kind of the default decides how the stored text is converted before the
 * two are compared. If they are equal, the stored text is returned unconverted and the default is
 * written to section "1"; if they differ, the converted value is returned and nothing is written.
 * The tests therefore check the result's kind along with its text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TestStores.h"
#include "settings/RegistrySettingsWriter.h"
#include "settings/ZUV_REGISTRY.h"

namespace zuv::settings {
namespace {

using testing::StoreTest;
using testing::Written;

class Registry : public StoreTest {};

// The result's kind and text form together.
std::string Describe(const SettingValue& v) { return v.TypeName() + ":" + v.TextForm(); }

// The default comes back in its own kind, INTEGER, whereas a converted stored number comes back as
// DOUBLE.
TEST_F(Registry, MissingKeyReturnsAndWritesTheDefault) {
  const SettingValue result = ZUV_GETSETTING("Form_X", std::int16_t{0});
  EXPECT_EQ(Describe(result), "INTEGER:0");
  EXPECT_EQ(store().writes, (std::vector<Written>{{"1", "Form_X", "0"}}));
  EXPECT_EQ(store().reads, 2);  // sections "1" and "0"
}

TEST_F(Registry, WholeNumberDefault) {
  struct Case { const char* stored; const char* result; bool writesBack; };
  const Case cases[] = {
      {"120", "DOUBLE:120", false},
      {"0", "STRING:0", true},          // equal to the default: the stored text, unconverted
      {"120,5", "DOUBLE:120", false},   // reading stops at the comma
      {"1 20", "DOUBLE:120", false},    // blanks are removed first
      {"-2.5", "DOUBLE:-3", false},     // whole-number part by floor
      {"0.9", "STRING:0.9", true},
      {"&H10", "DOUBLE:16", false},
      {"", "STRING:", true},
      {"abc", "STRING:abc", true},
  };
  // "0.9" shows the rule: its floor is 0, which equals the default, so the text "0.9" is returned
  // and "0" is written over it. Empty text and "abc" read as 0 and go the same way. "-2.5" has the
  // floor -3, differs, and is returned as a number.
  for (const Case& c : cases) {
    // The recorded writes add up across calls, so they are cleared for each case. Put adds nothing
    // to them.
    store().writes.clear();
    store().Put("1", "Form_X", c.stored);
    EXPECT_EQ(Describe(ZUV_GETSETTING("Form_X", std::int16_t{0})), c.result) << c.stored;
    const std::vector<Written> expected =
        c.writesBack ? std::vector<Written>{{"1", "Form_X", "0"}} : std::vector<Written>{};
    EXPECT_EQ(store().writes, expected) << c.stored;
  }
}

// The text has to be skipped in both sections before the default applies. It is then replaced in
// section "1".
TEST_F(Registry, SentinelCountsAsMissing) {
  store().Put("1", "Form_Y", "KESTROVAHATHEUTENICHTSZUTUN");
  store().Put("0", "Form_Y", "KESTROVAHATHEUTENICHTSZUTUN");
  EXPECT_EQ(Describe(ZUV_GETSETTING("Form_Y", std::int16_t{0})), "INTEGER:0");
  EXPECT_EQ(store().Find("1", "Form_Y"), "0");
}

TEST_F(Registry, OlderSectionFallback) {
  store().Put("0", "Form_X", "7");
  EXPECT_EQ(Describe(ZUV_GETSETTING("Form_X", std::int16_t{0})), "DOUBLE:7");
  // A value from the older section that differs from the default is returned but not copied to the
  // current one.
  EXPECT_FALSE(store().Find("1", "Form_X"));

  store().Put("0", "Form_Y", "0");
  // Here the older value equals the default, so the default is written, and the setting now exists
  // in section "1" as well.
  EXPECT_EQ(Describe(ZUV_GETSETTING("Form_Y", std::int16_t{0})), "STRING:0");
  EXPECT_EQ(store().writes, (std::vector<Written>{{"1", "Form_Y", "0"}}));

  // The current section comes first; the older one is never changed.
  store().Put("1", "Form_X", "5");
  EXPECT_EQ(Describe(ZUV_GETSETTING("Form_X", std::int16_t{0})), "DOUBLE:5");
  EXPECT_EQ(store().Find("0", "Form_X"), "7");
}

TEST_F(Registry, TextDefault) {
  struct Case { const char* stored; const char* defaultText; bool writesBack; };
  const Case cases[] = {
      {"*", "*", true},
      {"A*", "*", false},
      {"a*", "A*", false},  // letter case counts
  };
  // In the last case a comparison ignoring letter case would find the texts equal and write "A*"
  // over the stored "a*".
  for (const Case& c : cases) {
    store().writes.clear();
    store().Put("1", "LayerName", c.stored);
    EXPECT_EQ(Describe(ZUV_GETSETTING("LayerName", c.defaultText)), std::string("STRING:") + c.stored);
    const std::vector<Written> expected =
        c.writesBack ? std::vector<Written>{{"1", "LayerName", c.defaultText}} : std::vector<Written>{};
    EXPECT_EQ(store().writes, expected) << c.stored;
  }
}

TEST_F(Registry, TruthValueDefault) {
  struct Case { const char* stored; const char* result; bool writesBack; };
  const Case cases[] = {
      {"True", "BOOLEAN:True", false},
      {"false", "STRING:false", true},
      {"-1", "BOOLEAN:True", false},
      {"0", "STRING:0", true},
  };
  // "false" and "0" both mean the default, so they come back as the stored text and the default is
  // written. "-1" is a number other than zero and so True.
  for (const Case& c : cases) {
    store().writes.clear();
    store().Put("1", "Flag", c.stored);
    EXPECT_EQ(Describe(ZUV_GETSETTING("Flag", false)), c.result) << c.stored;
    EXPECT_EQ(store().writes.size(), c.writesBack ? 1u : 0u) << c.stored;
  }
  // A text that is neither a truth value nor a number throws, unlike a whole-number default, where
  // "abc" reads as 0.
  store().Put("1", "Flag", "vielleicht");
  EXPECT_THROW(ZUV_GETSETTING("Flag", false), std::runtime_error);
}

TEST_F(Registry, FloatDefault) {
  // With a float default the fraction is kept: 2.5 is not cut to its floor as it would be with a
  // whole-number default.
  store().Put("1", "Zoom", "2.5");
  EXPECT_EQ(Describe(ZUV_GETSETTING("Zoom", 1.0f)), "DOUBLE:2.5");
  // A missing key gives the default itself, also for a value without an exact
  // decimal form.
  EXPECT_EQ(Describe(ZUV_GETSETTING("Ratio", 0.1f)), "SINGLE:0.1");
  EXPECT_EQ(store().Find("1", "Ratio"), "0.1");
}

// Saving does not compare with what is stored. The value is turned into text first, so 990.0f is
// stored as "990".
TEST_F(Registry, SaveWritesTheTextFormToTheCurrentSection) {
  EXPECT_TRUE(ZUV_SAVESETTING("Form_X", 990.0f));
  EXPECT_TRUE(ZUV_SAVESETTING("Flag", true));
  EXPECT_TRUE(ZUV_SAVESETTING("F_MAIN\\TXT_FileName", "C:\\Out.txt"));
  EXPECT_EQ(store().writes, (std::vector<Written>{{"1", "Form_X", "990"},
                                                  {"1", "Flag", "True"},
                                                  {"1", "F_MAIN\\TXT_FileName", "C:\\Out.txt"}}));
}

TEST_F(Registry, Failures) {
  // A value without a text form is not written.
  EXPECT_FALSE(ZUV_SAVESETTING("Bad", SettingValue(ControlRef{})));
  // The conversion to text fails before the store is called, so no entry is left behind.
  EXPECT_TRUE(store().writes.empty());

  store().failWrites = true;
  // Saving reports a failed write by its result and does not throw.
  EXPECT_FALSE(ZUV_SAVESETTING("Form_X", std::int16_t{1}));
  // A failing write-back leaves the reader's result alone.
  EXPECT_EQ(Describe(ZUV_GETSETTING("Form_X", std::int16_t{3})), "INTEGER:3");

  store().failReads = true;
  // A failing read does throw: the default stands for a missing value, not for a store that cannot
  // be read.
  EXPECT_THROW(ZUV_GETSETTING("Form_X", std::int16_t{0}), std::runtime_error);
}

// The writer stores to the same current section, but has no result to report a failure with, so a
// failed write passes silently.
TEST_F(Registry, ExportSettingsWriterStoresTexts) {
  RegistrySettingsWriter writer;
  writer.SaveText("LayerName", "WALL*");
  EXPECT_EQ(store().writes, (std::vector<Written>{{"1", "LayerName", "WALL*"}}));
  store().failWrites = true;
  EXPECT_NO_THROW(writer.SaveText("BlockName", "*"));
}

}  // namespace
}  // namespace zuv::settings
