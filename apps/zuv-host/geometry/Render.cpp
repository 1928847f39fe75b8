#include "Render.h"

#include <QPainter>
#include <algorithm>

#include "PrimitivePainter.h"

namespace zuv::hostapp::geom {

QRectF WorldBounds(const Primitives& p) {
  const QRectF& b = p.bounds;
  return QRectF(QPointF(b.left() * p.unit + p.origin.x(), b.top() * p.unit + p.origin.y()),
                QPointF(b.right() * p.unit + p.origin.x(), b.bottom() * p.unit + p.origin.y()));
}

QImage Render(const Primitives& p, const QRectF& window, int width, int height, QRgb background) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(background);
  const double w = std::max(window.width(), 1e-300), h = std::max(window.height(), 1e-300);
  // The window spans the pixel centres from the first to the last column
  // (row): a line on its right or bottom edge lands on the last pixel, not
  // one beyond the image.
  const double pixels = std::min(std::max(width - 1, 1) / w, std::max(height - 1, 1) / h);  // per world unit
  // Scene -> world -> device (y down), window centred.
  const QPointF c = window.center();
  QTransform t;
  t.translate(width / 2.0, height / 2.0);
  t.scale(pixels, -pixels);
  t.translate(-c.x(), -c.y());
  t.translate(p.origin.x(), p.origin.y());
  t.scale(p.unit, p.unit);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setWorldTransform(t);
  PrimitivePainter paint(painter, pixels * p.unit, QColor::fromRgba(background));
  const QRectF visible = t.inverted().mapRect(QRectF(0, 0, width, height)).adjusted(-1, -1, 1, 1);
  for (const Primitive& item : p.items) {
    const QRectF b = p.Box(item);
    if (b.right() < visible.left() || b.left() > visible.right() || b.bottom() < visible.top() ||
        b.top() > visible.bottom())
      continue;
    paint.Paint(p, item);
  }
  return image;
}

}  // namespace zuv::hostapp::geom
