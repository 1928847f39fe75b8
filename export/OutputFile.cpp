#include "export/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

namespace zuv::exporting {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path that a write through `path` ends in: symbolic links followed (a
// dangling one to where it points), so that the link itself stays a link.
// Gives the path unchanged when the links go in a circle or cannot be read.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return path;
    const std::string link(buffer, static_cast<std::size_t>(n));
    current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
  }
  return path;
}

// The temporary files being written, for RemoveTemporaries; after it no
// new one is made.
std::mutex temporariesMutex;
std::set<std::string> temporaries;
bool stopping = false;

// Removes the temporary file (or renames it into place: step) and forgets
// it, in one step against RemoveTemporaries.
template <class Step>
auto Untrack(const std::string& path, Step step) {
  std::lock_guard lock(temporariesMutex);
  temporaries.erase(path);
  return step();
}

void RemoveTemporary(const std::string& path) {
  Untrack(path, [&] { return ::unlink(path.c_str()); });
}

// Puts the temporary file in place of target. With keepAppeared, a file
// that has taken the name meanwhile stays (false, errno EEXIST).
bool PutInPlace(const std::string& temporary, const std::string& target, bool keepAppeared) {
  if (!keepAppeared) return ::rename(temporary.c_str(), target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse the replacement: a hard link can.
  if (::link(temporary.c_str(), target.c_str()) != 0) {
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    return ::rename(temporary.c_str(), target.c_str()) == 0;
  }
  ::unlink(temporary.c_str());
  return true;
}

// Creates a new, empty file beside target with a name of its own; -1 and
// errno on failure.
int CreateTemporary(const std::string& target, mode_t mode, std::string& name) {
  std::lock_guard lock(temporariesMutex);
  if (stopping) {
    errno = EINTR;
    return -1;
  }
  static std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32));
  const std::string base = NameOf(target);
  // Hidden, and short enough for the file system's name limit.
  const std::string prefix =
      FolderOf(target) + "/." + (base.size() <= 200 ? base : std::string("zuv-export")) + ".";
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = prefix;
    std::uint64_t bits = random();
    for (int i = 0; i < 8; ++i, bits >>= 6) candidate += kChars[bits % (sizeof kChars - 1)];
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      name = std::move(candidate);
      temporaries.insert(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

OutputFile::OpenStatus OutputFile::Open(const std::string& path, Options options) {
  Discard();
  error_ = 0;
  options_ = options;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const int statError = errno;
  std::string target = path;
  if (exists && S_ISREG(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  } else if (!exists && statError == ENOENT) {
    target = FollowLinks(path);  // a dangling link: where it points
  }
  if ((exists && !S_ISREG(st.st_mode)) || (!exists && statError != ENOENT)) {
    // A device, a pipe, a folder, or a path that cannot be looked at: what
    // opening it in place gives.
    stream_ = std::fopen(path.c_str(), "wb");
    if (!stream_) {
      error_ = errno;
      return OpenStatus::CannotCreate;
    }
    return OpenStatus::Opened;
  }

  // A new file gets the usual permissions; a replacement keeps the old
  // file's, and its owner where we may set it.
  const int fd = CreateTemporary(target, exists ? S_IRUSR | S_IWUSR : 0666, temporary_);
  if (fd < 0) {
    error_ = errno;
    temporary_.clear();
    const bool refused = error_ == EACCES || error_ == EPERM || error_ == EROFS;
    return exists && refused ? OpenStatus::CannotReplace : OpenStatus::CannotCreate;
  }
  if (exists) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the new file belongs to us.
    }
    ::fchmod(fd, st.st_mode & 07777);
  }
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    error_ = errno;
    ::close(fd);
    RemoveTemporary(temporary_);
    temporary_.clear();
    return OpenStatus::CannotCreate;
  }
  target_ = target;
  isNew_ = !exists;
  return OpenStatus::Opened;
}

OutputFile::CommitStatus OutputFile::Commit() {
  if (!stream_) return CommitStatus::WriteFailed;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (!written) error_ = errno;
  if (written && options_.sync && !temporary_.empty() && ::fdatasync(::fileno(stream_)) != 0) {
    written = false;
    error_ = errno;
  }
  if (std::fclose(stream_) != 0 && written) {
    written = false;
    error_ = errno;
  }
  stream_ = nullptr;
  if (temporary_.empty()) return written ? CommitStatus::Committed : CommitStatus::WriteFailed;
  if (!written) {
    RemoveTemporary(temporary_);
    temporary_.clear();
    return CommitStatus::WriteFailed;
  }
  const bool keepAppeared = options_.keepAppeared && isNew_;
  if (!Untrack(temporary_, [&] { return PutInPlace(temporary_, target_, keepAppeared); })) {
    error_ = errno;
    RemoveTemporary(temporary_);
    temporary_.clear();
    return keepAppeared && error_ == EEXIST ? CommitStatus::Appeared : CommitStatus::ReplaceFailed;
  }
  temporary_.clear();
  return CommitStatus::Committed;
}

std::string CannotReplaceText(const std::string& fileName, int error) {
  std::string text = "Kann Datei " + fileName + " nicht ersetzen";
  if (error == EROFS) text += ", das Dateisystem ist schreibgeschützt";
  else if (error == EACCES || error == EPERM) text += ", keine Berechtigung im Ordner";
  else if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  return text + ", Abbruch";
}

void OutputFile::Discard() noexcept {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) RemoveTemporary(temporary_);
  temporary_.clear();
}

void OutputFile::RemoveTemporaries() noexcept {
  std::lock_guard lock(temporariesMutex);
  stopping = true;
  for (const std::string& path : temporaries) ::unlink(path.c_str());
  temporaries.clear();
}

}  // namespace zuv::exporting
