/*
 * Compares member names by ASCII case folding: Open and OPEN match.
 */
#include "platform/component/Dispatch.h"

#include "support/Ascii.h"

namespace zuv::component {

bool SameMemberName(std::string_view a, std::string_view b) noexcept {
  return ascii::EqualsIgnoreCase(a, b);
}

}  // namespace zuv::component
