// File checks on the local file system. Neither routine throws or shows a
// message; both answer only through their result. Paths are UTF-8 texts.
#pragma once

#include <string_view>

namespace zuv::support {

// True when a regular file (symbolic links followed) of that path exists; a
// folder, a device, a missing path and any failure answer false.
bool ZUV_FILEEXISTS(std::string_view Path) noexcept;

// Deletes the file when ZUV_FILEEXISTS would answer true, also when it is
// marked read-only. True when nothing failed, whether a file was deleted or
// there was none; false when the deletion was refused (the file stays).
bool ZUV_DELETEFILE(std::string_view Path) noexcept;

}  // namespace zuv::support
