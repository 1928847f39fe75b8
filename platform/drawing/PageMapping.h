// Blocks of memory in mappings of their own, for the drawing's large
// stores (Drawing.cpp, ShapeList.cpp).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace zuv::drawing {

inline constexpr std::size_t kMapFrom = std::size_t{1} << 20;  // bytes
inline constexpr std::size_t kMapStep = std::size_t{2} << 20;  // mappings grow by this

inline std::size_t MapRounded(std::size_t bytes) {
  return (bytes + kMapStep - 1) / kMapStep * kMapStep;
}

// A fresh mapping of `bytes`, in small pages. Not marked for transparent
// huge pages: on a virtual machine that hands free memory back to its host,
// a fresh huge page is filled at the host's pace (2 MiB in about 2 ms, 64
// MiB in 143 ms against 1.6 ms when recycled), and after a few idle seconds
// all free memory is fresh: a run of zuv-export after idle took 44 ms with
// huge pages and 35 ms without.
inline void* MapPages(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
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
