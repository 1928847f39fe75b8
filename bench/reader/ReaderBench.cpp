// Load time, throughput and peak memory of the DXF reader.
//
//   zuv-bench-reader DRAWING [RUNS]
//
// Loads DRAWING RUNS times (default 5), one core, and prints the median load
// time, the throughput in MB/s (10^6 bytes), the process's peak resident set
// size, the size of an entity record and the entity counts by class name.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zuv::drawing;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DRAWING [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const double bytes = static_cast<double>(std::filesystem::file_size(file));
  const long rssBefore = PeakRssKiB();

  std::vector<double> seconds;
  std::size_t entities = 0, capacity = 0, layers = 0, blocks = 0, textBytes = 0;
  std::map<std::string, std::size_t> byClass;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::shared_ptr<Drawing> d;
    try {
      d = LoadDxf(file);
    } catch (const DxfError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    if (i == 0) {
      entities = d->Entities().size();
      capacity = d->EntityBytes();
      layers = d->LayerCount();
      blocks = d->BlockCount();
      textBytes = d->Strings().TextBytes();
      auto ms = d->ModelSpace();
      while (const auto* e = ms->Next()) ++byClass[std::string(e->ObjectName())];
    }
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  const long peakKiB = PeakRssKiB();

  std::printf("file                 %s\n", file.c_str());
  std::printf("file size            %.1f MB\n", bytes / 1e6);
  std::printf("runs                 %d\n", runs);
  std::printf("load time (median)   %.3f s (best %.3f s)\n", median, seconds.front());
  std::printf("throughput           %.0f MB/s (target >= 400)\n", bytes / median / 1e6);
  std::printf("peak RSS             %.1f MB (before loading %.1f MB; target <= file size %.1f MB)\n",
              peakKiB / 1024.0 * 1.048576, rssBefore / 1024.0 * 1.048576, bytes / 1e6);
  std::printf("entity record        %zu bytes (target <= 64); %zu model-space entities,\n"
              "                     %.1f bytes each as allocated\n",
              sizeof(EntityRecord), entities,
              entities ? static_cast<double>(capacity) / entities : 0.0);
  std::printf("interned texts       %zu bytes; %zu layers, %zu blocks\n", textBytes, layers, blocks);
  for (const auto& [name, n] : byClass) std::printf("  %-24s %zu\n", name.c_str(), n);
  return 0;
}
