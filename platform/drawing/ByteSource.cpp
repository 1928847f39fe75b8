/*
 * Supplies input bytes through a sliding window over a file, a pipe or memory. Refill does the
 * main work: it first asks Show to map the next stretch, and when that is refused it moves the
 * kept tail into buf_ and calls Read for more. data_, size_ and base_ describe the window either
 * way, and a FileSource keeps pos_ at base_ + size_, so it can change between mapping and reading
 * without losing its place. Refill and UseCrLineEnds can move the window, so pointers into it must
 * be taken again.
 */
#include "platform/drawing/ByteSource.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/drawing/MappedWindow.h"
#include "platform/drawing/TagReader.h"

namespace zuv::drawing {
namespace {

// A regular file is read with pread from its own position, so that several
// sources can share one descriptor, or shown in mapped windows; anything
// else is read with read().
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, bool owner, bool seekable, std::uint64_t size, std::uint64_t offset,
             std::size_t window = kWindow, std::size_t shown = 0)
      : fd_(fd), owner_(owner), seekable_(seekable), fileSize_(size), pos_(offset),
        shown_(seekable ? shown : 0) {
    base_ = offset;
    window_ = window;
  }
  ~FileSource() override {
    mapped_.Reset();
    // Sources made by OpenSource borrow the descriptor with owner_ false; closing it there would
    // cut off this source and its siblings.
    if (owner_) ::close(fd_);
  }
  bool Seekable() const noexcept override { return seekable_; }
  std::uint64_t Size() const noexcept override { return fileSize_; }
  // The parts read side by side take the buffer: a window of a few MiB on
  // every thread would cost more memory than their copies cost time.
  std::unique_ptr<ByteSource> OpenSource(std::uint64_t offset, std::size_t window) const override {
    if (!seekable_) return ByteSource::OpenSource(offset, window);
    return std::make_unique<FileSource>(fd_, false, true, fileSize_, offset, window);
  }
  std::string Lost() const override {
    if (!mapped_.Lost()) return {};
    const std::uint64_t at = mapped_.LostOffset();
    struct stat st {};
    // The size is checked first, because pread past a shortened end returns 0 and not an error.
    // Only a failing pread then counts as a read error.
    if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= at)
      return "the file was shortened while it was read";
    char c;
    if (::pread(fd_, &c, 1, static_cast<off_t>(at)) < 0)
      return std::string("read failed: ") + std::strerror(errno);
    return "the file changed while it was read";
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
  bool Show(std::uint64_t at, std::size_t kept) override {
    if (shown_ == 0) return false;
    if (mapped_.Lost()) throw TagError(Lost());
    const std::uint64_t have = at + kept;  // the first byte not yet in the window
    if (have >= fileSize_) return false;   // read on: the file may have grown
    // Large windows end on a 2 MiB boundary of the file, so that a large
    // folio of the page cache can be mapped whole.
    constexpr std::uint64_t kBlock = std::uint64_t{2} << 20;
    // Example with shown_ at 4 MiB: for `at` = 1 MiB and 100 bytes kept, stop is 5 MiB, rounded
    // down to 4 MiB. When the kept bytes fill most of the window, have + shown_ / 2 wins, so half
    // a window of new bytes still comes, or what is left of the file.
    std::uint64_t stop = at + shown_;
    if (shown_ >= 2 * kBlock) stop = stop / kBlock * kBlock;
    stop = std::min<std::uint64_t>(fileSize_, std::max<std::uint64_t>(stop, have + shown_ / 2));
    if (!mapped_.Map(fd_, at, static_cast<std::size_t>(stop - at))) return false;
    data_ = mapped_.Data();
    size_ = static_cast<std::size_t>(stop - at);
    // Read goes on from here once Show refuses, right behind the mapped bytes.
    pos_ = stop;
    return true;
  }
  void Unshow() noexcept override { mapped_.Reset(); }

 private:
  int fd_;
  bool owner_;
  bool seekable_;
  std::uint64_t fileSize_;
  std::uint64_t pos_;
  std::size_t shown_;
  MappedWindow mapped_;
};

class MemSource final : public ByteSource {
 public:
  explicit MemSource(std::string_view data, std::size_t offset = 0, std::size_t window = kWindow)
      : input_(data), pos_(offset) {
    base_ = offset;
    window_ = window;
  }
  bool Seekable() const noexcept override { return true; }
  std::uint64_t Size() const noexcept override { return input_.size(); }
  std::unique_ptr<ByteSource> OpenSource(std::uint64_t offset, std::size_t window) const override {
    return std::make_unique<MemSource>(input_, std::min<std::uint64_t>(offset, input_.size()),
                                       window);
  }

 protected:
  std::size_t Read(char* dst, std::size_t n) override {
    // The subtraction cannot wrap, because OpenSource and Reposition both clamp pos_ to the
    // input's size.
    const std::size_t k = std::min(n, input_.size() - pos_);
    std::memcpy(dst, input_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  void Reposition(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, input_.size()));
  }

 private:
  std::string_view input_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ByteSource::Refill(const char*& keep) {
  if (eof_) return false;
  const std::size_t from = static_cast<std::size_t>(keep - data_);
  const std::size_t kept = size_ - from;
  base_ += from;
  // CR input skips the mapping, since the replacement below writes into the bytes and needs them
  // in buf_.
  if (!crLineEnds_ && Show(base_, kept)) {
    keep = data_;
    return true;
  }
  if (data_ != buf_.data()) {  // from a window shown to the buffer
    if (buf_.size() < kept + window_) buf_.resize(kept + window_);
    // The tail must be copied before Unshow, because `keep` still points into the mapping.
    if (kept > 0) std::memcpy(buf_.data(), keep, kept);
    Unshow();
  } else if (from > 0 && kept > 0) {
    std::memmove(buf_.data(), buf_.data() + from, kept);
  }
  size_ = kept;
  // A long kept tail makes the buffer grow: with 100000 bytes kept and a window_ of 131072 it
  // becomes 231072. This can move buf_, so data_ is set afterwards.
  if (buf_.size() - size_ < window_) buf_.resize(size_ + window_);
  data_ = buf_.data();
  const std::size_t got = Read(buf_.data() + size_, buf_.size() - size_);
  if (crLineEnds_) std::replace(buf_.data() + size_, buf_.data() + size_ + got, '\r', '\n');
  size_ += got;
  keep = buf_.data();
  if (got == 0) eof_ = true;
  return got > 0;
}

bool ByteSource::Ensure(const char*& p, std::size_t n) {
  // One Refill may bring fewer than n bytes, as a pipe often does, hence the loop. On false, p is
  // still valid and the shorter rest follows it.
  while (static_cast<std::size_t>(end() - p) < n)
    if (!Refill(p)) return false;
  return true;
}

void ByteSource::Restart(std::uint64_t offset) {
  // Goes first because it throws for a pipe, which leaves the window as it was.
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

bool ByteSource::Show(std::uint64_t, std::size_t) { return false; }

void ByteSource::UseCrLineEnds() {
  crLineEnds_ = true;
  if (data_ != buf_.data()) {  // the start of a window shown, into the buffer
    if (const std::string lost = Lost(); !lost.empty()) throw TagError(lost);
    // Only the first window_ bytes are copied; the rest is read again. A 4 MiB window at offset 0
    // shrinks to 131072 bytes and reading resumes at 131072, this time with each CR replaced in
    // Refill.
    size_ = std::min(size_, window_);
    buf_.assign(data_, data_ + size_);
    Unshow();
    data_ = buf_.data();
    Reposition(base_ + size_);
  }
  std::replace(buf_.data(), buf_.data() + size_, '\r', '\n');
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::size_t shown) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TagError(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  // A failed fstat also counts as not regular: the source then uses plain read(), reports size 0
  // and cannot be repositioned.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<FileSource>(fd, true, regular,
                                      regular ? static_cast<std::uint64_t>(st.st_size) : 0, 0,
                                      ByteSource::kWindow, shown);
}

std::unique_ptr<ByteSource> MemorySource(std::string_view data) {
  return std::make_unique<MemSource>(data);
}

}  // namespace zuv::drawing
