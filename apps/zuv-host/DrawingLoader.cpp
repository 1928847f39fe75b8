#include "DrawingLoader.h"

#include <malloc.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "platform/drawing/DxfReader.h"

namespace zuv::hostapp {

LoadedDrawing LoadDrawing(const QString& path) {
  LoadedDrawing r;
  r.path = path;
  const std::filesystem::path file(path.toStdU16String());
  QElapsedTimer timer;
  timer.start();
  // The primitives on every core the process may use. Where the reader
  // reads in parts, they are drawn from model space piece by piece while it
  // loads, so that the drawing never holds model space's shapes whole.
  geom::PrimitiveSink sink;
  r.drawing = drawing::LoadDxf(
      file, drawing::LoadOptions{.viewGeometry = true, .modelSpace = &sink});
  r.readMs = timer.nsecsElapsed() / 1e6 - sink.Milliseconds();
  timer.restart();
  // Nothing needs the view geometry after the primitives: handed over,
  // model space given back as it is drawn, the rest freed, and its room
  // given back to the system (malloc's arenas would keep it for the
  // process).
  std::unique_ptr<drawing::view::ViewGeometry> g = r.drawing->TakeView();
  if (sink.Taken()) {
    r.content = sink.TakePrimitives();
  } else if (g) {
    r.content = geom::BuildPrimitives(std::move(g), {}, {.count = 0});
  }
  g.reset();
  ::malloc_trim(0);
  r.primitivesMs = timer.nsecsElapsed() / 1e6 + sink.Milliseconds();
  r.linearPrecision = ReadLinearPrecision(path);
  return r;
}

void KeepMemoryLean() { ::mallopt(M_TRIM_THRESHOLD, 1 << 20); }

std::optional<int> ReadLinearPrecision(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // The header comes first and is small; a header beyond this is not read.
  constexpr int kMaxLines = 200000;
  bool pending = false;  // the variable's name has been read
  QByteArray previous;
  for (int i = 0; i < kMaxLines && !f.atEnd(); ++i) {
    const QByteArray line = f.readLine(4096).trimmed();
    if (i == 0 && line.startsWith("AutoCAD Binary DXF")) return std::nullopt;
    if (previous == "0" && (line == "ENDSEC" || line == "EOF")) return std::nullopt;
    if (line == "$LUPREC") {
      pending = true;
    } else if (pending && previous == "70") {
      bool ok = false;
      const int value = line.toInt(&ok);
      if (ok && value >= 0 && value <= 8) return value;
      return std::nullopt;
    } else if (pending && previous == "9") {
      return std::nullopt;  // the next variable
    }
    previous = line;
  }
  return std::nullopt;
}

DrawingLoader::DrawingLoader(QObject* parent) : QObject(parent) {
  qRegisterMetaType<std::shared_ptr<zuv::hostapp::LoadedDrawing>>();
}

DrawingLoader::~DrawingLoader() {
  for (QThread* t : threads_) {
    t->wait();
    delete t;
  }
}

void DrawingLoader::Start(const QString& path) {
  const unsigned generation = ++generation_;
  busy_ = true;
  QThread* thread = QThread::create([this, path, generation] {
    std::shared_ptr<LoadedDrawing> result;
    QString error;
    try {
      result = std::make_shared<LoadedDrawing>(LoadDrawing(path));
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = tr("Unknown failure while reading %1.").arg(path);
    }
    // To the GUI thread; the loader outlives its workers (its destructor
    // waits for them), so `this` is valid when the call runs.
    QMetaObject::invokeMethod(
        this,
        [this, path, result, error, generation] {
          if (generation != generation_) return;  // cancelled or replaced
          busy_ = false;
          if (result)
            emit Loaded(result);
          else
            emit Failed(path, error);
        },
        Qt::QueuedConnection);
  });
  threads_.push_back(thread);
  connect(thread, &QThread::finished, this, [this, thread] {
    thread->wait();
    threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
    delete thread;
  });
  thread->start();
}

void DrawingLoader::Cancel() {
  ++generation_;
  busy_ = false;
}

}  // namespace zuv::hostapp
