// Blocks of memory in mappings of their own, for the drawing's large
// stores (Drawing.cpp, ShapeList.cpp).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace zuv::drawing {

inline constexpr std::size_t kMapFrom = std::size_t{1} << 20;  // bytes
inline constexpr std::size_t kHuge = std::size_t{2} << 20;     // a transparent huge page

inline std::size_t HugeRounded(std::size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

// A fresh mapping of `bytes` (a multiple of kHuge) at an address aligned to
// kHuge, marked for huge pages (`huge`): a page fault then fills 2 MiB at
// once, and faults are what filling fresh memory costs most.
inline void* MapAligned(std::size_t bytes, bool huge = true) {
  void* raw = ::mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (at + kHuge - 1) / kHuge * kHuge;
  if (aligned > at) ::munmap(raw, aligned - at);
  if (const std::size_t tail = at + kHuge - aligned; tail > 0)
    ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* p = reinterpret_cast<void*>(aligned);
  if (huge) ::madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

// Frees a mapping: first its pages, under the mapping lock held shared, so
// that threads freeing side by side (the parts of a parallel read) and
// faulting pages in do not wait for each other; then the mapping itself,
// which holds the lock alone but has little left to do.
inline void Unmap(void* p, std::size_t bytes) noexcept {
  ::madvise(p, bytes, MADV_DONTNEED);
  ::munmap(p, bytes);
}

}  // namespace zuv::drawing
