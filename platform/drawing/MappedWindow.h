// A read-only mapping of a stretch of a file that survives the file being
// cut under it. A page that can no longer be read (the file was shortened,
// or the disk failed) would end the process with SIGBUS; in a mapped window
// it reads as zeros instead, and the window tells (Lost). Faults outside
// every window go on to the handler that was there before, or end the
// process as without one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv::drawing {

class MappedWindow {
 public:
  MappedWindow() = default;
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;
  ~MappedWindow() { Reset(); }

  // Maps [offset, offset + bytes) of the file `fd` (open for reading) in
  // place of the stretch mapped before. False when it cannot (the mapping
  // fails, too many windows at once, or another SIGBUS handler has replaced
  // ours): the stretch mapped before then stays as it was.
  bool Map(int fd, std::uint64_t offset, std::size_t bytes) noexcept;
  // Unmaps; what Lost() tells stays.
  void Reset() noexcept;
  bool Mapped() const noexcept { return map_ != nullptr; }
  // The byte at `offset` of the last Map().
  const char* Data() const noexcept { return data_; }

  // Whether a page of a stretch mapped here could not be read; the file
  // offset of the first such page.
  bool Lost() const noexcept;
  std::uint64_t LostOffset() const noexcept;

 private:
  void Unmap() noexcept;  // keeps the slot

  void* map_ = nullptr;
  std::size_t length_ = 0;
  std::uint64_t mapOffset_ = 0;  // of map_
  const char* data_ = nullptr;
  int slot_ = -1;
  bool lost_ = false;  // in a stretch mapped before
  std::uint64_t lostOffset_ = 0;
};

}  // namespace zuv::drawing
