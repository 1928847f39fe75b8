/*
 * Both functions resume their scan behind the whole separator, so they agree on where fields
 * begin: "aaa" split at "aa" has one occurrence, and field 1 as well as field -1 is "a".
 */
#include "support/ZUV_STRING.h"

#include <limits>

namespace zuv::support {

std::int32_t ZUV_SEPARATORCOUNT(std::string_view Source, std::string_view Separator) noexcept {
  if (Source.empty() || Separator.empty()) return 0;
  std::int64_t count = 0;
  for (std::size_t at = Source.find(Separator); at != std::string_view::npos;
       at = Source.find(Separator, at + Separator.size()))
    ++count;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // Counted in 64 bits and capped here, so a huge text cannot turn the result negative.
  return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

std::string ZUV_GETFIELD(std::string_view Source, std::int32_t FieldIndex,
                         std::string_view Separator) noexcept {
  if (Source.empty() || Separator.empty() || FieldIndex < -1) return {};
  try {
    if (FieldIndex == -1) {
      // Walk forwards: the last field begins behind the last occurrence that
      // the left-to-right scan finds (rfind could find an overlapping one).
      std::size_t begin = 0;
      for (std::size_t at = Source.find(Separator); at != std::string_view::npos;
           at = Source.find(Separator, begin))
        begin = at + Separator.size();
      return std::string(Source.substr(begin));
    }
    std::size_t begin = 0;
    for (std::int32_t field = 0; field < FieldIndex; ++field) {
      std::size_t at = Source.find(Separator, begin);
      if (at == std::string_view::npos) return {};
      begin = at + Separator.size();
    }
    // begin equals Source.size() when the text ends in a separator; find and substr accept that,
    // and the field is empty, as field 1 of "a." is.
    std::size_t end = Source.find(Separator, begin);
    return std::string(Source.substr(begin, end == std::string_view::npos ? end : end - begin));
  } catch (...) {
    return {};
  }
}

}  // namespace zuv::support
