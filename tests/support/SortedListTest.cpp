#include "support/SortedList.h"

#include <gtest/gtest.h>

namespace zuv::support {
namespace {

using List = std::vector<std::string>;

TEST(SortedList, CaseInsensitiveAndStable) {
  EXPECT_EQ(SortedList({"*", "wall", "0", "WALL", "Türen", "Wall_1", "tür", "10", "1A", "Wall"}),
            (List{"*", "0", "10", "1A", "tür", "Türen", "wall", "WALL", "Wall", "Wall_1"}));
  EXPECT_EQ(SortedList({"b", "A", "a", "B"}), (List{"A", "a", "b", "B"}));
  EXPECT_EQ(SortedList({}), List{});
}

TEST(SortedList, PunctuationSortsByCode) {
  // "$" (0x24) sorts ahead of "*" (0x2A), "_" (0x5F) after the letters.
  EXPECT_EQ(SortedList({"*", "_x", "$DIM", "Z"}), (List{"$DIM", "*", "Z", "_x"}));
}

}  // namespace
}  // namespace zuv::support
