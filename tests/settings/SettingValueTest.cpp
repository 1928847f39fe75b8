/*
 * Tests the rules by which a setting value is read from text, turned into text and compared,
 * without a store. Reading a number is lenient and takes what it can from the start of the text,
 * while reading a truth value demands that the whole text be understood. Text forms limit the
 * digits according to the kind of number. Most tests run through a table of cases and name the
 * failing one in the message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "settings/SettingValue.h"
#include "settings/ZUV_REGISTRY.h"

namespace zuv::settings {
namespace {

// Blanks, tabs and line breaks are removed first, so "1 20" is 120 and "& H 10" is 16. Reading
// then stops at the first character that does not fit: "1e+" gives 1 because the exponent has no
// digits, and "&o8" gives 0 because 8 is no octal digit. Too large a number becomes infinity, too
// small a one 0.
TEST(NumberReading, ReadsThePrefixThatFits) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* text; double expected; };
  const Case cases[] = {
      {"", 0},          {"abc", 0},        {"12", 12},          {" 1 2 ", 12},
      {"\t1\n2", 12},   {"1 20", 120},     {"120,5", 120},      {",5", 0},
      {"-2.5", -2.5},   {"+3", 3},         {".5", 0.5},         {"5.", 5},
      {"1.2.3", 1.2},   {"1e3", 1000},     {"1E-2", 0.01},      {"2e+2x", 200},
      {"1e", 1},        {"1e+", 1},        {"-", 0},            {"--1", 0},
      {"12abc", 12},    {"&H1F", 31},      {"&hff", 255},       {"&O17", 15},
      {"&o8", 0},       {"&H", 0},         {"&X1", 0},          {"& H 10", 16},
      {"1e999", inf},   {"-1e999", -inf},  {"1e-999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.expected) << '"' << c.text << '"';
}

// "1e" and "1,5" are refused here although ReadNumber gets 1 from both, because part of the text
// is left over.
TEST(NumberReading, NumberTextMustBeReadWhole) {
  EXPECT_TRUE(IsNumberText(" -1 "));
  EXPECT_TRUE(IsNumberText("&H10"));
  EXPECT_TRUE(IsNumberText("2.5e1"));
  EXPECT_FALSE(IsNumberText(""));
  EXPECT_FALSE(IsNumberText("1,5"));
  EXPECT_FALSE(IsNumberText("1e"));
  EXPECT_FALSE(IsNumberText("."));
}

TEST(SettingValue, TextForms) {
  struct Case { SettingValue value; const char* expected; };
  const Case cases[] = {
      {std::int16_t{-5}, "-5"},
      {std::int32_t{2000000}, "2000000"},
      {990.0f, "990"},
      {-1500.0f, "-1500"},
      {0.5f, "0.5"},
      {1.0f / 3, "0.3333333"},
      {1.0 / 3, "0.333333333333333"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1e7f, "1E+07"},
      {1.5e-5, "1.5E-05"},
      {-0.0, "0"},
      {true, "True"},
      {false, "False"},
      {"C:\\Out.txt", "C:\\Out.txt"},
  };
  // Floats are given with up to 7 significant digits and doubles with up to 15. That turns 0.1 +
  // 0.2, which is slightly more than 0.3 as a double, into "0.3". A whole number with more digits
  // than that gets an exponent: 1e7f has 8 and becomes "1E+07", while the 15-digit double stays
  // plain.
  for (const Case& c : cases) EXPECT_EQ(c.value.TextForm(), c.expected) << c.expected;
  // NaN has no text form, so asking for one throws.
  EXPECT_THROW(SettingValue(std::nan("")).TextForm(), std::runtime_error);
}

// The C++ type passed in fixes the kind; the size of the number does not matter, so a 32-bit 0 is
// still LONG.
TEST(SettingValue, TypeNames) {
  EXPECT_EQ(SettingValue(std::int16_t{0}).TypeName(), "INTEGER");
  EXPECT_EQ(SettingValue(std::int32_t{0}).TypeName(), "LONG");
  EXPECT_EQ(SettingValue(0.0f).TypeName(), "SINGLE");
  EXPECT_EQ(SettingValue(0.0).TypeName(), "DOUBLE");
  EXPECT_EQ(SettingValue(false).TypeName(), "BOOLEAN");
  EXPECT_EQ(SettingValue("x").TypeName(), "STRING");
}

TEST(SettingValue, TruthValueReading) {
  struct Case { SettingValue value; bool expected; };
  const Case cases[] = {
      {"True", true},  {"TRUE", true}, {"false", false}, {" true ", true}, {"0", false},
      {"-1", true},    {"2.5", true},  {"&H0", false},   {std::int16_t{0}, false},
      {3.0, true},     {false, false},
  };
  // The words are accepted in any letter case and with blanks around them. Other texts must be
  // numbers as a whole, and anything but zero is true.
  for (const Case& c : cases) EXPECT_EQ(c.value.AsBoolean(), c.expected) << c.value.TextForm();
  for (const char* bad : {"", "yes", "Truex", "1,5"})
    EXPECT_THROW(SettingValue(bad).AsBoolean(), std::runtime_error) << bad;
}

// Numbers of different kinds are compared by value, so 0.5f equals 0.5. A text and a number are
// not equal even when they look the same, as "0" and 0 do, and texts must match in letter case.
TEST(SettingValue, Equality) {
  struct Case { SettingValue a, b; bool equal; };
  const Case cases[] = {
      {std::int16_t{0}, 0.0, true},
      {0.5f, 0.5, true},
      {std::int32_t{120}, std::int16_t{120}, true},
      {std::int16_t{1}, 1.5, false},
      {"A*", "A*", true},
      {"a*", "A*", false},
      {"0", std::int16_t{0}, false},
      {true, true, true},
      {true, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValuesEqual(c.a, c.b), c.equal) << c.a.TextForm() << " vs " << c.b.TextForm();
}

TEST(IntegerText, DigitsBeforeTheSeparator) {
  struct Case { SettingValue number; const char* expected; };
  const Case cases[] = {
      {std::int32_t{1}, "1"}, {std::int16_t{0}, "0"}, {12.5, "12"},
      {"", "0"},              {",5", "0"},            {"7,9", "7"},
  };
  // The fraction is cut off and not rounded: "7,9" gives "7". With no digit before the separator,
  // as in "" or ",5", the result is "0".
  for (const Case& c : cases) EXPECT_EQ(ZUV_INTEGERTEXT(c.number), c.expected) << c.expected;
}

}  // namespace
}  // namespace zuv::settings
