// zuv-render-view: draws a DXF drawing's model space as zuv-host's view
// does, into a PNG, for comparisons with other renderers.
//
//   zuv-render-view DRAWING OUT.png [WIDTH HEIGHT] [--window X0 Y0 X1 Y1]
//
// Without --window the drawn extents are shown. Prints the window used.
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "BuildPrimitives.h"
#include "Render.h"
#include "platform/drawing/DxfReader.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QRectF window;
  const qsizetype w = args.indexOf(QStringLiteral("--window"));
  if (w >= 0 && w + 4 < args.size()) {
    window = QRectF(QPointF(args[w + 1].toDouble(), args[w + 2].toDouble()),
                    QPointF(args[w + 3].toDouble(), args[w + 4].toDouble()));
    args.remove(w, 5);
  }
  if (args.size() != 2 && args.size() != 4) {
    std::fprintf(stderr, "usage: zuv-render-view DRAWING OUT.png [WIDTH HEIGHT] [--window X0 Y0 X1 Y1]\n");
    return 2;
  }
  const int width = args.size() == 4 ? args[2].toInt() : 1000;
  const int height = args.size() == 4 ? args[3].toInt() : 800;
  try {
    const auto drawing = zuv::drawing::LoadDxf(std::filesystem::path(args[0].toStdU16String()),
                                               zuv::drawing::LoadOptions{.viewGeometry = true});
    if (!drawing->View()) throw std::runtime_error("no view geometry");
    const auto prims = zuv::hostapp::geom::BuildPrimitives(*drawing->View());
    if (window.isNull()) window = zuv::hostapp::geom::WorldBounds(prims);
    const QImage image = zuv::hostapp::geom::Render(prims, window, width, height);
    if (!image.save(args[1])) throw std::runtime_error("cannot write the image");
    std::printf("window %.17g %.17g %.17g %.17g\nprimitives %zu\n", window.left(), window.top(),
                window.right(), window.bottom(), prims.items.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuv-render-view: %s\n", e.what());
    return 1;
  }
  return 0;
}
