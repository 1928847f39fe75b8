#include "support/ZUV_FILESYSTEM.h"

#include <filesystem>
#include <system_error>

namespace zuv::support {
namespace fs = std::filesystem;

bool ZUV_FILEEXISTS(std::string_view Path) noexcept {
  try {
    if (Path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(Path), ec);
  } catch (...) {
    return false;
  }
}

bool ZUV_DELETEFILE(std::string_view Path) noexcept {
  try {
    if (!ZUV_FILEEXISTS(Path)) return true;
    // Unlinking needs no write permission on the file itself, so a
    // read-only file goes as any other.
    std::error_code ec;
    fs::remove(fs::path(Path), ec);
    return !ec;
  } catch (...) {
    return false;
  }
}

}  // namespace zuv::support
