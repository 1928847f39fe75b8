/*
 * Checks upper-casing and trimming of UTF-8 text against fixed expected strings, including input
 * that is not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "support/TextCase.h"

using zuv::text::Trim;
using zuv::text::UpperCase;

TEST(TextCase, UpperCasesAsciiAndDiacritics) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"wall*", "WALL*"},
      {"Türen", "TÜREN"},
      {"Wall_Über", "WALL_ÜBER"},
      {"straße", "STRAßE"},  // ß has no single upper-case letter
      {"ελλάδα", "ΕΛΛΆΔΑ"},
      {"[a-c]", "[A-C]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.in), c.out) << c.in;
  }
}

TEST(TextCase, KeepsBytesThatAreNotUtf8) {
  // The byte FC cannot occur in UTF-8, so it must pass through unchanged while the ASCII letters
  // after it are still raised.
  const std::string latin1 = "T\xfcren";  // ü in Latin-1, not UTF-8
  EXPECT_EQ(UpperCase(latin1), "T\xfcREN");
}

TEST(TextCase, TrimRemovesSpacesOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim("   "), "");
}
