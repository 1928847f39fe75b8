#include "support/SortedList.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <random>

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

// The dialog's lists were sorted with Qt's QCollator; the order must stay
// the one it gives. Every string of up to three symbols from an alphabet of
// case pairs, umlauts, ß, combining marks (in and out of canonical order:
// normalization), digits, punctuation and a space, in a shuffled order.
TEST(SortedList, SameOrderAsQtCollator) {
  const std::vector<std::string> alphabet = {"a", "A", "\u00e4", "\u00c4", "a\u0308", "s",
                                             "\u00df", "S", "0", "9", "_", "-", "*", " ", "\u00e9",
                                             "\u0323"};
  List entries;
  for (const std::string& a : alphabet) {
    entries.push_back(a);
    for (const std::string& b : alphabet) {
      entries.push_back(a + b);
      for (const std::string& c : alphabet) entries.push_back(a + b + c);
    }
  }
  entries.push_back("");
  entries.push_back("\xff\xfeinvalid");
  std::shuffle(entries.begin(), entries.end(), std::mt19937(13));

  QCollator collator(QLocale(QLocale::German, QLocale::Germany));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setIgnorePunctuation(false);
  collator.setNumericMode(false);
  List expected = entries;
  std::stable_sort(expected.begin(), expected.end(), [&](const std::string& x, const std::string& y) {
    return collator.sortKey(QString::fromStdString(x))
               .compare(collator.sortKey(QString::fromStdString(y))) < 0;
  });
  EXPECT_EQ(SortedList(entries), expected);
}

}  // namespace
}  // namespace zuv::support
