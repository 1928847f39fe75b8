// Where the DXF reader's bytes come from: a file or memory, read through a
// bounded sliding window, so that a large file never sits in memory as a
// whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::drawing {

// Bytes in a sliding window. Refill keeps [keep, end) and appends more input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  const char* begin() const noexcept { return buf_.data(); }
  const char* end() const noexcept { return buf_.data() + size_; }
  // Stream offset of begin().
  std::uint64_t base() const noexcept { return base_; }
  bool AtEnd() const noexcept { return eof_; }
  // Moves [keep, end) to the front and reads more; `keep` is updated.
  // Returns false when no more bytes came (end of input).
  bool Refill(const char*& keep);
  // Reads until at least n bytes follow p, or the input ends.
  bool Ensure(const char*& p, std::size_t n);

  // Files whose lines end in CR alone: every CR is handed on as LF (one byte
  // for one, so that offsets stay those of the input), from the window on.
  void UseCrLineEnds();
  bool CrLineEnds() const noexcept { return crLineEnds_; }

  // Random access, for reading parts of the input in parallel: sources over
  // a regular file or memory have it, a pipe has not.
  virtual bool Seekable() const noexcept { return false; }
  // Input size in bytes (seekable sources).
  virtual std::uint64_t Size() const noexcept { return 0; }
  // Drops the window and continues reading at `offset` (seekable sources).
  void Restart(std::uint64_t offset);
  // An independent source over the same input, starting at `offset`, that
  // reads `window` bytes at a time; it must not outlive this one. Safe to
  // call from several threads.
  static constexpr std::size_t kWindow = 1 << 17;
  std::unique_ptr<ByteSource> OpenAt(std::uint64_t offset, std::size_t window = kWindow) const;

 protected:
  // Reads up to n bytes into dst; returns the count, 0 at the end.
  virtual std::size_t Read(char* dst, std::size_t n) = 0;
  // Moves the read position (seekable sources).
  virtual void Reposition(std::uint64_t offset);
  virtual std::unique_ptr<ByteSource> OpenSource(std::uint64_t offset, std::size_t window) const;
  std::vector<char> buf_;
  std::size_t size_ = 0;
  std::uint64_t base_ = 0;
  bool eof_ = false;
  std::size_t window_ = kWindow;

 private:
  bool crLineEnds_ = false;
};

// A file read with read() in 1 MiB chunks. Throws TagError (TagReader.h)
// when it cannot be opened or read.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);
// Bytes in memory (the caller keeps them alive).
std::unique_ptr<ByteSource> MemorySource(std::string_view data);

}  // namespace zuv::drawing
