// Splitting a text at a separator text. Fields are numbered from 0; the scan
// runs left to right and occurrences do not overlap. Comparison is exact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::support {

// The number of the last field of Source split at Separator, which is the
// number of occurrences of Separator. 0 for an empty Source or an empty
// Separator.
std::int32_t ZUV_SEPARATORCOUNT(std::string_view Source, std::string_view Separator) noexcept;

// Field FieldIndex of Source split at Separator; -1 is the last field. Empty
// when Source or Separator is empty or the field does not exist. Never
// throws.
std::string ZUV_GETFIELD(std::string_view Source, std::int32_t FieldIndex,
                         std::string_view Separator) noexcept;

}  // namespace zuv::support
