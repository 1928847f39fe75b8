/*
 * Runs one table through field extraction and separator counting, so that both must agree on where
 * the separators lie.
 */
#include "support/ZUV_STRING.h"

#include <gtest/gtest.h>

namespace zuv::support {
namespace {

// Index 0 is the first field and -1 the last. Other indexes outside the fields give an empty
// string, so -2 is not the last but one.
struct SplitCase {
  const char* source;
  std::int32_t index;
  const char* separator;
  const char* field;
  std::int32_t count;
};

// Matching resumes after each separator found: "aaaa" split by "aa" matches at 0 and 2, which
// gives count 2 and an empty last field.
TEST(ZuvString, SplitTable) {
  const SplitCase cases[] = {
      {"red|green|blue", 1, "|", "green", 2},
      {"red|green|blue", -1, "|", "blue", 2},
      {"red|green|blue", 3, "|", "", 2},
      {"red|green|blue", -2, "|", "", 2},
      {"red", 0, "|", "red", 0},
      {"red", -1, "|", "red", 0},
      {"red||blue", 1, "|", "", 2},
      {"|blue", 0, "|", "", 1},
      {"red|", -1, "|", "", 1},
      {"", 0, "|", "", 0},
      {"red|green", 0, "", "", 0},   // empty separator: one field, no result
      {"aaa", 0, "aa", "", 1},        // occurrences do not overlap
      {"aaa", 1, "aa", "a", 1},
      {"aaa", -1, "aa", "a", 1},
      {"aaaa", -1, "aa", "", 2},
      {"a::b::c", 2, "::", "c", 2},
      {"Start_Dlg", 0, "d", "Start_Dlg", 0},  // case counts
      {"\\START_DLG\\x", 1, "\\", "START_DLG", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " / " + std::to_string(c.index) + " / " + c.separator);
    EXPECT_EQ(ZUV_GETFIELD(c.source, c.index, c.separator), c.field);
    EXPECT_EQ(ZUV_SEPARATORCOUNT(c.source, c.separator), c.count);
  }
}

}  // namespace
}  // namespace zuv::support
