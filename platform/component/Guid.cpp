/*
 * Formats identifiers as fixed-width text; the braced form wraps the key form, so the two cannot
 * drift apart.
 */
#include "platform/component/Guid.h"

#include <cstdio>

namespace zuv::component {

std::string ToKeyString(const Guid& g) {
  // Needs 37 bytes: 32 digits, 4 hyphens and the terminating null.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string ToString(const Guid& guid) {
  std::string text(1, '{');
  text += ToKeyString(guid);
  text += '}';
  return text;
}

}  // namespace zuv::component
