// Loads a drawing and prepares its scene content on a worker thread, so
// that the window stays responsive while a large file is read.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "DrawingScene.h"

class QThread;

namespace zuv::hostapp {

struct LoadedDrawing {
  QString path;
  std::shared_ptr<drawing::Drawing> drawing;
  SceneContent content;
  // The drawing's $LUPREC (decimal places of lengths), when its header has it.
  std::optional<int> linearPrecision;
  // How long the steps took (for the benchmarks): the file read with its
  // view geometry, the primitives (with model space read again where it
  // came in pieces).
  double readMs = 0.0, primitivesMs = 0.0;
};

// $LUPREC from the HEADER section of an ASCII DXF file; nothing for a binary
// file, a file without it, or a value outside 0 to 8.
std::optional<int> ReadLinearPrecision(const QString& path);

// Loads on the calling thread; throws drawing::DxfError or std::exception.
LoadedDrawing LoadDrawing(const QString& path);

// Sets malloc so that the room a load frees goes back to the system: a fixed
// trim threshold. Left to itself, malloc raises it (and the size from which
// blocks get a mapping of their own) each time a large block is freed, and
// then keeps what the threads building the primitives freed, some tens of MB.
// Called once, at the start of the program.
void KeepMemoryLean();

class DrawingLoader : public QObject {
  Q_OBJECT

 public:
  explicit DrawingLoader(QObject* parent = nullptr);
  // Waits for loads still running (their results are dropped).
  ~DrawingLoader() override;

  // Starts loading path; a load started before is dropped. Exactly one of
  // Loaded and Failed follows, unless Cancel comes first.
  void Start(const QString& path);
  // Drops the running load's result; the worker ends in the background.
  void Cancel();
  bool Busy() const { return busy_; }

 signals:
  void Loaded(std::shared_ptr<zuv::hostapp::LoadedDrawing> result);
  void Failed(QString path, QString message);

 private:
  std::vector<QThread*> threads_;
  unsigned generation_ = 0;
  bool busy_ = false;
};

}  // namespace zuv::hostapp
