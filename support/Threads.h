// Threads for work split into parts: how many cores the process may use,
// and running one piece of work on several threads at once.
#pragma once

#include <sched.h>

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace zuv::support {

// Cores this process may run on (taskset and cpusets narrow them), at least 1.
inline unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Runs `work` on the calling thread and up to count - 1 more (fewer when a
// thread cannot be started); returns when all have finished.
template <class Work>
void RunOnThreads(std::size_t count, Work& work) {
  std::vector<std::thread> pool;
  pool.reserve(count);  // no allocation once a thread runs
  for (std::size_t i = 1; i < count; ++i) {
    try {
      pool.emplace_back(std::ref(work));
    } catch (...) {
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace zuv::support
