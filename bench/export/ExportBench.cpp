// The export run over an in-memory drawing of 1,000,000 matching circles,
// and the number text alone. Target: at most 100 ns per written line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "export/CoordinateFormat.h"
#include "export/ExportRun.h"
#include "platform/drawing/Drawing.h"

namespace {
using namespace zuv::exporting;
namespace fs = std::filesystem;

constexpr int kEntities = 1'000'000;

// The filters are fixed: the setters drop whatever they are given, so every iteration exports with
// the same inputs.
struct Inputs : ExportInputs {
  std::string file;
  std::string FileName() const override { return file; }
  std::string EntityType() const override { return "Kreis"; }
  std::string LayerFilter() const override { return "wall*"; }
  std::string BlockFilter() const override { return "*"; }
  void SetLayerFilter(const std::string&) override {}
  void SetBlockFilter(const std::string&) override {}
};

struct QuietMessages : MessageBoxPort {
  std::string last;
  MsgAnswer Show(std::string_view text, MsgButtons, MsgIcon) override {
    last = text;
    return MsgAnswer::Ok;
  }
};

// Survey-like coordinates: seven integer digits with a full fraction, local
// values, rounded values and an occasional tiny or huge one.
double Coordinate(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // r picks the kind of value: 60% large, 20% within 1000 of zero, 15% with two decimals
  // (0.1234567 gives 1234567 / 100 = 12345.67), 3% within 5e-5 of zero and 2% up to 5e17 in size.
  const double r = u(rng);
  if (r < 0.6) return 3'400'000.0 + 200'000.0 * u(rng);
  if (r < 0.8) return -1000.0 + 2000.0 * u(rng);
  if (r < 0.95) return std::round(u(rng) * 1e7) / 100.0;
  if (r < 0.98) return (u(rng) - 0.5) * 1e-4;
  return (u(rng) - 0.5) * 1e18;
}

std::shared_ptr<zuv::drawing::Drawing> MakeDrawing() {
  zuv::drawing::DrawingBuilder b;
  // Mixed case and a non-ASCII letter; all four names must match the filter "wall*", since RunOnce
  // expects every circle to be written.
  const char* layers[] = {"WALL", "Wall_1", "wall-2", "WALL_Über"};
  for (const char* l : layers) b.AddLayer(l);
  std::mt19937_64 rng(7);
  for (int i = 0; i < kEntities; ++i) {
    const double z = i % 5 == 0 ? Coordinate(rng) : 0.0;
    b.AddCircle(layers[i % 4], {Coordinate(rng), Coordinate(rng), z});
  }
  return b.Build();
}

void RunOnce(benchmark::State& state, std::FILE* stream) {
  // Built once, on the first call and outside the timed loop, then shared by both export
  // benchmarks.
  static const auto drawing = MakeDrawing();
  Inputs inputs;
  inputs.file = stream ? "-"
                       : (fs::temp_directory_path() /
                          ("zuv_bench_export_" + std::to_string(::getpid()) + ".txt"))
                             .string();
  QuietMessages messages;
  NullSettingsWriter settings;
  for (auto _ : state) {
    ExportContext context{inputs, messages, settings, nullptr, drawing, true, stream};
    const ExportResult r = RunExport(context);
    // Both rates below assume kEntities lines per iteration, so a run that writes any other number
    // ends the benchmark with an error.
    if (r.outcome != ExportOutcome::Written || r.written != kEntities) {
      state.SkipWithError(("unexpected result: " + messages.last).c_str());
      break;
    }
  }
  if (!stream) fs::remove(inputs.file);
  // Iterations times lines over the time, inverted, gives seconds per line: 10 iterations in 1 s
  // make 1e7 lines per second, shown as 100 ns.
  state.counters["time_per_line"] = benchmark::Counter(
      static_cast<double>(kEntities), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
  state.SetBytesProcessed(state.iterations() * kEntities * static_cast<std::int64_t>(kLineBytes));
}

void BM_RunExportToFile(benchmark::State& state) { RunOnce(state, nullptr); }
void BM_RunExportToDevNull(benchmark::State& state) {
  std::FILE* devnull = std::fopen("/dev/null", "wb");
  RunOnce(state, devnull);
  // RunOnce leaves the stream open, so it is closed here, after the last iteration.
  std::fclose(devnull);
}

void BM_FormatLine(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<zuv::host::Point> points(4096);
  for (auto& p : points) p = {Coordinate(rng), Coordinate(rng), Coordinate(rng)};
  char line[kLineBytes + kLineSlack];  // FormatLine's scratch space included
  std::size_t i = 0;
  for (auto _ : state) {
    // The points are made before timing starts. Their number is a power of two, so the mask wraps
    // the index: 4096 & 4095 = 0.
    FormatLine(points[i++ & 4095], line);
    benchmark::DoNotOptimize(line);
  }
}

BENCHMARK(BM_RunExportToFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RunExportToDevNull)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FormatLine);

}  // namespace

BENCHMARK_MAIN();
