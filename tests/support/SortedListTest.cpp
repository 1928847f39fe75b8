#include "support/SortedList.h"

#include <gtest/gtest.h>

namespace zuv::support {
namespace {

using List = std::vector<std::string>;

TEST(SortedList, GermanOrderCaseIgnoredAndStable) {
  EXPECT_EQ(SortedList({"*", "wall", "0", "WALL", "Türen", "Wall_1", "tür", "10", "1A", "Wall"}),
            (List{"*", "0", "10", "1A", "tür", "Türen", "wall", "WALL", "Wall", "Wall_1"}));
  EXPECT_EQ(SortedList({"b", "A", "a", "B"}), (List{"A", "a", "b", "B"}));
  // Umlauts and ß stand with their base letters, not after Z.
  EXPECT_EQ(SortedList({"Zaun", "Beschriftung", "Öl", "Bäume", "Straße", "Strasse2", "Ast", "Ufer",
                        "Übergang", "oben"}),
            (List{"Ast", "Bäume", "Beschriftung", "oben", "Öl", "Straße", "Strasse2", "Übergang",
                  "Ufer", "Zaun"}));
  EXPECT_EQ(SortedList({}), List{});
}

TEST(SortedList, PunctuationAndDigitsBeforeLetters) {
  const List sorted = SortedList({"Z", "#Hilfslinien", "*", "_x", "$DIM", "7"});
  // Punctuation first, then digits, then letters; "*" stays an ordinary entry.
  EXPECT_EQ(sorted.back(), "Z");
  EXPECT_EQ(sorted[sorted.size() - 2], "7");
  EXPECT_EQ(sorted.size(), 6u);
}

}  // namespace
}  // namespace zuv::support
