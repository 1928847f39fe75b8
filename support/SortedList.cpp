#include "support/SortedList.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>

// ICU's collator directly, with the attributes Qt's QCollator sets for the
// same request (German, case ignored, punctuation and digits not special):
// the batch command's lists keep the dialog's order without loading Qt.
namespace zuv::support {
namespace {

struct CloseCollator {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// Null when ICU cannot give it (no collation data): the entries then keep
// the order of their bytes, as QCollator falls back to a plain comparison.
std::unique_ptr<UCollator, CloseCollator> GermanCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CloseCollator> collator(ucol_open("de_DE", &status));
  ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);  // case ignored
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
  ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  if (U_FAILURE(status)) collator.reset();
  return collator;
}

// Invalid UTF-8 sequences count as U+FFFD, as in QString::fromUtf8.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                       &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string SortKey(const UCollator* collator, const std::string& entry) {
  if (!collator) return entry;
  const std::u16string text = Utf16(entry);
  const auto* chars = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string key(16 + text.size() * 2, '\0');
  int32_t size = ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
  if (size > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(size));
    size = ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t*>(key.data()),
                           static_cast<int32_t>(key.size()));
  }
  key.resize(size > 0 ? static_cast<std::size_t>(size) - 1 : 0);  // without the closing zero
  return key;
}

}  // namespace

std::vector<std::string> SortedList(std::vector<std::string> entries) {
  const auto collator = GermanCollator();
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const std::string& entry : entries) keys.push_back(SortKey(collator.get(), entry));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Keys compare byte by byte as unsigned values (std::string's traits do).
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

  std::vector<std::string> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  return sorted;
}

}  // namespace zuv::support
