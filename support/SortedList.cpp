#include "support/SortedList.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

namespace zuv::support {

std::vector<std::string> SortedList(std::vector<std::string> entries) {
  QCollator collator(QLocale(QLocale::German, QLocale::Germany));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setIgnorePunctuation(false);
  collator.setNumericMode(false);

  std::vector<QCollatorSortKey> keys;
  keys.reserve(entries.size());
  for (const std::string& entry : entries)
    keys.push_back(collator.sortKey(QString::fromStdString(entry)));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });

  std::vector<std::string> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  return sorted;
}

}  // namespace zuv::support
