#include "platform/drawing/ByteSource.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/drawing/TagReader.h"

namespace zuv::drawing {
namespace {

// A regular file is read with pread from its own position, so that several
// sources can share one descriptor; anything else with read().
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, bool owner, bool seekable, std::uint64_t size, std::uint64_t offset,
             std::size_t window = kWindow)
      : fd_(fd), owner_(owner), seekable_(seekable), size_(size), pos_(offset) {
    base_ = offset;
    window_ = window;
  }
  ~FileSource() override {
    if (owner_) ::close(fd_);
  }
  bool Seekable() const noexcept override { return seekable_; }
  std::uint64_t Size() const noexcept override { return size_; }
  std::unique_ptr<ByteSource> OpenSource(std::uint64_t offset, std::size_t window) const override {
    if (!seekable_) return ByteSource::OpenSource(offset, window);
    return std::make_unique<FileSource>(fd_, false, true, size_, offset, window);
  }

 protected:
  std::size_t Read(char* dst, std::size_t n) override {
    for (;;) {
      const ssize_t got = seekable_ ? ::pread(fd_, dst, n, static_cast<off_t>(pos_))
                                    : ::read(fd_, dst, n);
      if (got >= 0) {
        pos_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (errno == EINTR) continue;
      throw TagError(std::string("read failed: ") + std::strerror(errno));
    }
  }
  void Reposition(std::uint64_t offset) override {
    if (!seekable_) ByteSource::Reposition(offset);
    pos_ = offset;
  }

 private:
  int fd_;
  bool owner_;
  bool seekable_;
  std::uint64_t size_;
  std::uint64_t pos_;
};

class MemSource final : public ByteSource {
 public:
  explicit MemSource(std::string_view data, std::size_t offset = 0, std::size_t window = kWindow)
      : data_(data), pos_(offset) {
    base_ = offset;
    window_ = window;
  }
  bool Seekable() const noexcept override { return true; }
  std::uint64_t Size() const noexcept override { return data_.size(); }
  std::unique_ptr<ByteSource> OpenSource(std::uint64_t offset, std::size_t window) const override {
    return std::make_unique<MemSource>(data_, std::min<std::uint64_t>(offset, data_.size()),
                                       window);
  }

 protected:
  std::size_t Read(char* dst, std::size_t n) override {
    const std::size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  void Reposition(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, data_.size()));
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ByteSource::Refill(const char*& keep) {
  if (eof_) return false;
  const std::size_t from = static_cast<std::size_t>(keep - buf_.data());
  const std::size_t kept = size_ - from;
  if (from > 0 && kept > 0) std::memmove(buf_.data(), buf_.data() + from, kept);
  base_ += from;
  size_ = kept;
  if (buf_.size() - size_ < window_) buf_.resize(size_ + window_);
  const std::size_t got = Read(buf_.data() + size_, buf_.size() - size_);
  if (crLineEnds_) std::replace(buf_.data() + size_, buf_.data() + size_ + got, '\r', '\n');
  size_ += got;
  keep = buf_.data();
  if (got == 0) eof_ = true;
  return got > 0;
}

bool ByteSource::Ensure(const char*& p, std::size_t n) {
  while (static_cast<std::size_t>(end() - p) < n)
    if (!Refill(p)) return false;
  return true;
}

void ByteSource::Restart(std::uint64_t offset) {
  Reposition(offset);
  size_ = 0;
  base_ = offset;
  eof_ = false;
}

void ByteSource::Reposition(std::uint64_t) {
  throw TagError("the input cannot be read out of order");
}

std::unique_ptr<ByteSource> ByteSource::OpenSource(std::uint64_t, std::size_t) const {
  throw TagError("the input cannot be read out of order");
}

std::unique_ptr<ByteSource> ByteSource::OpenAt(std::uint64_t offset, std::size_t window) const {
  std::unique_ptr<ByteSource> s = OpenSource(offset, window);
  s->crLineEnds_ = crLineEnds_;
  return s;
}

void ByteSource::UseCrLineEnds() {
  crLineEnds_ = true;
  std::replace(buf_.data(), buf_.data() + size_, '\r', '\n');
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TagError(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<FileSource>(fd, true, regular,
                                      regular ? static_cast<std::uint64_t>(st.st_size) : 0, 0);
}

std::unique_ptr<ByteSource> MemorySource(std::string_view data) {
  return std::make_unique<MemSource>(data);
}

}  // namespace zuv::drawing
