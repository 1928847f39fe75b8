#include "platform/drawing/MappedWindow.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace zuv::drawing {
namespace {

// The windows mapped at one time, for the SIGBUS handler to look up. Each
// is only read by the thread that maps it, so a fault in a window happens
// on the thread that set its slot.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<std::uintptr_t> lost{0};  // the first page read as zeros
};
constexpr int kSlots = 64;
Slot slots[kSlots];

struct sigaction before {};
bool installed = false;
std::once_flag installOnce;
const std::uintptr_t kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));

void OnBus(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code > 0) {  // a fault, not a signal sent
    for (Slot& s : slots) {
      const std::uintptr_t end = s.end.load(std::memory_order_acquire);
      const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
      if (at < begin || at >= end) continue;
      // Zeros from the page on to the window's end; the access that faulted
      // is made again and reads them.
      const std::uintptr_t page = at & ~(kPage - 1);
      if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        break;
      std::uintptr_t none = 0;
      s.lost.compare_exchange_strong(none, page);
      return;
    }
  }
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(sig, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
    return;
  }
  // As without a handler: a fault happens again on return and ends the
  // process; a signal sent is sent again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &dfl, nullptr);
  if (info->si_code <= 0) ::raise(SIGBUS);
}

// Installs the handler once; true while it is still the one in place.
bool GuardInPlace() noexcept {
  std::call_once(installOnce, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    installed = ::sigaction(SIGBUS, &sa, &before) == 0;
  });
  if (!installed) return false;
  struct sigaction now {};
  return ::sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) &&
         now.sa_sigaction == OnBus;
}

}  // namespace

bool MappedWindow::Map(int fd, std::uint64_t offset, std::size_t bytes) noexcept {
  if (bytes == 0 || !GuardInPlace()) return false;
  if (slot_ < 0) {
    for (int i = 0; i < kSlots && slot_ < 0; ++i) {
      bool free = false;
      if (slots[i].taken.compare_exchange_strong(free, true)) slot_ = i;
    }
    if (slot_ < 0) return false;
  }
  const std::uint64_t start = offset / kPage * kPage;
  const std::size_t length = bytes + static_cast<std::size_t>(offset - start);
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  if (p == MAP_FAILED) {
    if (!map_) {
      slots[slot_].taken.store(false);
      slot_ = -1;
    }
    return false;
  }
  Unmap();
  Slot& s = slots[slot_];
  s.lost.store(0, std::memory_order_relaxed);
  s.begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
  s.end.store(reinterpret_cast<std::uintptr_t>(p) + length, std::memory_order_release);
  map_ = p;
  length_ = length;
  mapOffset_ = start;
  data_ = static_cast<const char*>(p) + (offset - start);
  return true;
}

void MappedWindow::Unmap() noexcept {
  if (!map_) return;
  Slot& s = slots[slot_];
  s.end.store(0, std::memory_order_release);
  s.begin.store(0, std::memory_order_release);
  if (!lost_ && s.lost.load() != 0) {
    lostOffset_ = LostOffset();
    lost_ = true;
  }
  ::munmap(map_, length_);
  map_ = nullptr;
  data_ = nullptr;
}

void MappedWindow::Reset() noexcept {
  if (slot_ < 0) return;
  Unmap();
  slots[slot_].taken.store(false);
  slot_ = -1;
}

bool MappedWindow::Lost() const noexcept {
  return lost_ || (slot_ >= 0 && slots[slot_].lost.load() != 0);
}

std::uint64_t MappedWindow::LostOffset() const noexcept {
  if (lost_ || slot_ < 0) return lostOffset_;
  const std::uintptr_t page = slots[slot_].lost.load();
  return page ? mapOffset_ + (page - reinterpret_cast<std::uintptr_t>(map_)) : 0;
}

}  // namespace zuv::drawing
