#include "export/FilterPattern.h"

#include <gtest/gtest.h>

#include "support/TextCase.h"

namespace zuv::exporting {
namespace {

// Texts are upper-cased by the caller, as the run does.
bool Match(const char* pattern, const char* text) {
  return FilterPattern(pattern).Matches(text::UpperCase(text));
}

TEST(FilterPattern, Language) {
  struct Case { const char* pattern; const char* text; bool match; };
  const Case cases[] = {
      {"wall*", "WALL", true},
      {"wall*", "Wall_1", true},
      {"wall*", "wall-2", true},
      {"wall*", "XWALL", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "0", false},
      {"WALL", "WALLS", false},       // the whole text
      {"*WALL*", "XWALL_1", true},
      {"*a*b", "xaybab", true},
      {"*a*b", "xaybax", false},
      {"1#", "15", true},
      {"1#", "1A", false},
      {"1#", "1", false},
      {"##", "١٢", false},            // only 0 to 9 are digits
      {"?", "Ü", true},               // one character, not one byte
      {"??", "Ü", false},
      {"T?REN", "Türen", true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "dx", true},
      {"[!abc]x", "ax", false},
      {"[a-c]", "B", true},           // the list is upper-cased too
      {"[a-c]", "d", false},
      {"[0-9A-F]#", "E7", true},
      {"[-a]", "-", true},            // hyphen at the start
      {"[a-]", "-", true},            // hyphen at the end
      {"[!-]", "-", false},
      {"[*?#[]", "*", true},          // literal inside a list
      {"[*?#[]", "[", true},
      {"[*?#[]", "x", false},
      {"a[]b", "ab", true},           // empty list: the empty text
      {"a[]b", "axb", false},
      {"[!]", "x", true},
      {"[!]", "", false},
      {"!]", "!]", true},             // literal outside a list
      {"ä*", "ÄRGER", true},
      {"[à-å]", "Ä", true},           // ranges by code point, upper-cased
      {"Wall_Über", "WALL_ÜBER", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  }
}

TEST(FilterPattern, MalformedPatternsAreRefused) {
  for (const char* bad : {"[", "WALL[", "[!", "[abc", "[z-a]", "x[9-0]*", "[a-c][c-a]"}) {
    EXPECT_THROW(FilterPattern{bad}, PatternError) << bad;
  }
  for (const char* good : {"]", "[]", "[a-a]", "[]]", "[!]"}) {
    EXPECT_NO_THROW(FilterPattern{good}) << good;
  }
}

}  // namespace
}  // namespace zuv::exporting
