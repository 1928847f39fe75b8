/*
 * Finds the file that an address in this process was loaded from.
 */
#include "platform/component/Server.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace zuv::component {

std::string LibraryPathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  // Resolves symbolic links and relative names; the file must exist.
  const auto path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::string() : path.string();
}

}  // namespace zuv::component
