#include "support/SortedList.h"

#include <algorithm>
#include <utility>

#include "support/TextCase.h"

namespace zuv::support {

std::vector<std::string> SortedList(std::vector<std::string> entries) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(entries.size());
  for (auto& e : entries) {
    std::string key = text::UpperCase(e);
    keyed.emplace_back(std::move(key), std::move(e));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
  return entries;
}

}  // namespace zuv::support
