// Load time, throughput and peak memory of the DXF reader.
//
//   zuv-bench-reader DRAWING [RUNS] [--view] [--threads N]
//
// Loads DRAWING RUNS times (default 5; with --view also keeping the view
// geometry, as the drawing host program does; with --threads N reading the
// ENTITIES section on N threads, default 1), and prints the median load
// time, the throughput in MB/s (10^6 bytes), the process's peak resident set
// size, the size of an entity record and the entity counts by class name.
// With N > 1 it also loads the drawing once on one thread and compares the
// two drawings record by record (a checksum over every record, layer and
// block, and with --view over every field of the view geometry); it fails
// when they differ.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "platform/drawing/ViewDump.h"

namespace {

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Reference on the same machine and run: read the file and count its lines
// (the floor for any reader that looks at every byte).
double CountLinesSeconds(const std::string& file, std::size_t& lines) {
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return 0.0;
  std::vector<char> buf(1 << 20);
  lines = 0;
  for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) {
    const char* p = buf.data();
    const char* e = p + got;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', e - p)))) {
      ++lines;
      ++p;
    }
  }
  ::close(fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// FNV-1a over everything the drawing reports: layers, blocks, and each
// record's class name, layer, block name, points, alignment and kind.
struct Checksum {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void Add(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  void Add(std::string_view s) {
    const std::uint64_t n = s.size();
    Add(&n, sizeof n);
    Add(s.data(), s.size());
  }
};

std::uint64_t DrawingChecksum(const zuv::drawing::Drawing& d) {
  Checksum c;
  for (std::size_t i = 0; i < d.LayerCount(); ++i) c.Add(d.LayerName(i));
  for (std::size_t i = 0; i < d.BlockCount(); ++i) c.Add(d.BlockName(i));
  for (const zuv::drawing::EntityRecord& r : d.Entities()) {
    c.Add(d.Text(r.objectName));
    c.Add(d.Text(r.layer));
    c.Add(d.Text(r.BlockName()));
    const zuv::drawing::Point second = d.TextAlignmentPoint(r);
    const double v[6] = {r.first.X, r.first.Y, r.first.Z, second.X, second.Y, second.Z};
    c.Add(v, sizeof v);
    c.Add(&r.alignment, sizeof r.alignment);
    c.Add(&r.kind, sizeof r.kind);
  }
  if (const auto* view = d.View())
    zuv::drawing::DumpView(*view, [&](std::string_view text) { c.Add(text.data(), text.size()); });
  return c.h;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zuv::drawing;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DRAWING [RUNS] [--threads N] [--view]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  int runs = 5;
  LoadOptions options;
  options.threads = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--view") options.viewGeometry = true;
    else if (arg == "--threads" && i + 1 < argc)
      options.threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    else runs = std::max(1, std::atoi(argv[i]));
  }
  std::error_code sizeError;
  const double bytes = static_cast<double>(std::filesystem::file_size(file, sizeError));
  if (sizeError) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), sizeError.message().c_str());
    return 1;
  }
  const long rssBefore = PeakRssKiB();

  std::vector<double> seconds;
  std::size_t entities = 0, capacity = 0, layers = 0, blocks = 0, textBytes = 0;
  std::map<std::string, std::size_t> byClass;
  std::uint64_t checksum = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::shared_ptr<Drawing> d;
    try {
      d = LoadDxf(file, options);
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
      checksum = DrawingChecksum(*d);
      auto ms = d->ModelSpace();
      while (const auto* e = ms->Next()) ++byClass[std::string(e->ObjectName())];
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::vector<double> reference;
  std::size_t lines = 0;
  for (int i = 0; i < runs; ++i) reference.push_back(CountLinesSeconds(file, lines));
  std::sort(reference.begin(), reference.end());
  const double referenceMedian = reference[reference.size() / 2];
  const double median = seconds[seconds.size() / 2];
  const long peakKiB = PeakRssKiB();

  std::printf("file                 %s\n", file.c_str());
  std::printf("file size            %.1f MB\n", bytes / 1e6);
  std::printf("runs                 %d%s, %u thread%s\n", runs,
              options.viewGeometry ? " (with view geometry)" : "", options.threads,
              options.threads == 1 ? "" : "s");
  std::printf("load time (median)   %.3f s (best %.3f s)\n", median, seconds.front());
  std::printf("throughput           %.0f MB/s (target >= 400)\n", bytes / median / 1e6);
  std::printf("reference            read and count %zu lines: %.3f s, %.0f MB/s (load is %.1fx that)\n",
              lines, referenceMedian, bytes / referenceMedian / 1e6, median / referenceMedian);
  std::printf("peak RSS             %.1f MB (before loading %.1f MB; target <= file size %.1f MB)\n",
              peakKiB / 1024.0 * 1.048576, rssBefore / 1024.0 * 1.048576, bytes / 1e6);
  std::printf("entity record        %zu bytes (target <= 40); %zu model-space entities,\n"
              "                     %.1f bytes each as allocated\n",
              sizeof(EntityRecord), entities,
              entities ? static_cast<double>(capacity) / entities : 0.0);
  std::printf("interned texts       %zu bytes; %zu layers, %zu blocks\n", textBytes, layers, blocks);
  for (const auto& [name, n] : byClass) std::printf("  %-24s %zu\n", name.c_str(), n);
  std::printf("checksum             %016llx\n", static_cast<unsigned long long>(checksum));
  if (options.threads > 1) {
    LoadOptions one = options;
    one.threads = 1;
    const std::uint64_t sequential = DrawingChecksum(*LoadDxf(file, one));
    std::printf("one thread           %016llx: %s\n", static_cast<unsigned long long>(sequential),
                sequential == checksum ? "the same drawing" : "DIFFERENT drawings");
    if (sequential != checksum) return 1;
  }
  return 0;
}
