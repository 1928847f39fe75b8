#include "DrawingLoader.h"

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
  r.drawing = drawing::LoadDxf(file, drawing::LoadOptions{.viewGeometry = true});
  if (const drawing::view::ViewGeometry* g = r.drawing->View()) r.content = BuildSceneContent(*g);
  return r;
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
      error = tr("Unbekannter Fehler beim Lesen von %1.").arg(path);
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
