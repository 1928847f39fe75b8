// Where the DXF reader's bytes come from: a file or memory, read through a
// bounded sliding window, so that a large file never sits in memory as a
// whole. A regular file is shown in place, in windows mapped a few MiB at a
// time, where the kernel would otherwise copy it into the buffer.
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
  const char* begin() const noexcept { return data_; }
  const char* end() const noexcept { return data_ + size_; }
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

  // Why the bytes handed on may not be the input's (a mapped window of a
  // file lost pages: the file was shortened or could not be read while it
  // was read); empty when they are.
  virtual std::string Lost() const { return {}; }

 protected:
  // Reads up to n bytes into dst; returns the count, 0 at the end.
  virtual std::size_t Read(char* dst, std::size_t n) = 0;
  // Moves the read position (seekable sources).
  virtual void Reposition(std::uint64_t offset);
  virtual std::unique_ptr<ByteSource> OpenSource(std::uint64_t offset, std::size_t window) const;
  // Sources that show their input in place: makes the window start at
  // `at` with the `kept` bytes that were at the end of it and at least one
  // more, setting data_, size_; false to read into the buffer instead (the
  // window shown before is then still there). Throws TagError when the
  // window shown before lost pages.
  virtual bool Show(std::uint64_t at, std::size_t kept);
  // Gives the window shown back.
  virtual void Unshow() noexcept {}
  std::vector<char> buf_;
  const char* data_ = nullptr;  // buf_.data(), or a window shown
  std::size_t size_ = 0;
  std::uint64_t base_ = 0;
  bool eof_ = false;
  std::size_t window_ = kWindow;

 private:
  bool crLineEnds_ = false;
};

// A file: a regular one shown in windows of `shown` bytes (0: read into the
// buffer), read up to its size at opening; past that, and anything else, read
// into the buffer kWindow bytes at a time. Throws TagError (TagReader.h) when
// it cannot be opened or read.
inline constexpr std::size_t kShown = std::size_t{4} << 20;
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::size_t shown = kShown);
// Bytes in memory (the caller keeps them alive).
std::unique_ptr<ByteSource> MemorySource(std::string_view data);

}  // namespace zuv::drawing
