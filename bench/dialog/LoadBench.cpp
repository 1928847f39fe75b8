// The dialog's load step on a drawing with 10,000 layers and 10,000 block
// definitions: window creation, status bar, both filter lists (gathered,
// sorted, inserted), the restore of the marked controls and the hidden
// positioning. The unload after each load is not timed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <random>

#include "dialog/F_MAIN.h"
#include "host/M01_Declarations.h"
#include "platform/drawing/Drawing.h"
#include "settings/SettingsStore.h"

namespace {

class SilentMessages final : public zuv::ports::MessageBoxPort {
 public:
  zuv::ports::MsgAnswer Show(std::string_view, zuv::ports::MsgButtons,
                                 zuv::ports::MsgIcon) override {
    return zuv::ports::MsgAnswer::Cancel;
  }
};

class NoFileDialog final : public zuv::support::CommonDialog {
 public:
  void ShowOpen() override {}
  void ShowSave() override {}
};

std::shared_ptr<zuv::host::AcadDocument> LargeDrawing(int layers, int blocks) {
  zuv::drawing::DrawingBuilder b;
  std::mt19937 random(42);
  // Names in no particular order and of mixed case, as real drawings have.
  auto name = [&random](const char* prefix, int i) {
    std::string text = prefix + std::to_string(random() % 100000) + "_" + std::to_string(i);
    if (random() % 2) text[0] = static_cast<char>(text[0] + ('a' - 'A'));
    return text;
  };
  for (int i = 0; i < layers; ++i) b.AddLayer(name("Layer", i));
  b.AddBlock("*Model_Space");
  b.AddBlock("*Paper_Space");
  for (int i = 0; i < blocks; ++i) b.AddBlock(name("Block", i));
  return b.Build();
}

void BM_LoadStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  zuv::CurrentDocument = LargeDrawing(count, count);
  zuv::settings::SetCurrentStore(std::make_shared<zuv::settings::MemorySettingsStore>());
  zuv::dialog::DialogPorts ports;
  ports.messages = std::make_shared<SilentMessages>();
  ports.commonDialog = [](QWidget*) { return std::make_unique<NoFileDialog>(); };
  auto dialog = zuv::dialog::F_MAIN::Create(ports);
  for (auto _ : state) {
    dialog->FormVisible(true, false);  // loads, stays hidden
    state.PauseTiming();
    if (!dialog->IsLoaded()) state.SkipWithError("not loaded");
    dialog->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(2 * count);
  zuv::CurrentDocument.reset();
  zuv::settings::SetCurrentStore(nullptr);
}
BENCHMARK(BM_LoadStep)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
