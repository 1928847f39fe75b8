#include "PrimitivePainter.h"

#include <QPainterPath>
#include <cmath>

#include "Curves.h"
#include "Fonts.h"

namespace zuv::hostapp::geom {

PrimitivePainter::PrimitivePainter(QPainter& painter, double pixelsPerUnit, QColor background)
    : p_(painter), scale_(pixelsPerUnit), background_(background), world_(painter.worldTransform()) {
  p_.setBrush(Qt::NoBrush);
}

void PrimitivePainter::Paint(const Primitive& p) {
  std::visit([&](const auto& shape) { Draw(shape, p.color); }, p.shape);
}

void PrimitivePainter::SetPen(QRgb color) {
  if (penSet_ && color == pen_) return;
  QPen pen(QColor::fromRgba(color), 0);
  pen.setCosmetic(true);
  p_.setPen(pen);
  pen_ = color;
  penSet_ = true;
}

void PrimitivePainter::Draw(const Stroke& s, QRgb color) {
  if (s.points.empty()) return;
  SetPen(color);
  if (s.points.size() == 1) {
    p_.drawPoint(s.points[0]);
    return;
  }
  if (s.closed)
    p_.drawPolygon(s.points.data(), static_cast<int>(s.points.size()));
  else
    p_.drawPolyline(s.points.data(), static_cast<int>(s.points.size()));
}

void PrimitivePainter::Draw(const Fill& f, QRgb color) {
  QPainterPath path;
  path.setFillRule(f.winding ? Qt::WindingFill : Qt::OddEvenFill);
  for (const auto& ring : f.rings) {
    if (ring.size() < 2) continue;
    path.moveTo(ring[0]);
    for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i]);
    path.closeSubpath();
  }
  const QColor c = f.mask ? background_ : QColor::fromRgba(color);
  // The outline too, so that a fill thinner than a pixel still shows.
  SetPen(c.rgba());
  p_.setBrush(c);
  p_.drawPath(path);
  p_.setBrush(Qt::NoBrush);
}

void PrimitivePainter::Draw(const TextRun& t, QRgb color) {
  if (t.text.isEmpty()) return;
  const QPointF up = t.toScene.map(QPointF(0, 1)) - t.toScene.map(QPointF(0, 0));
  const double pixels = std::hypot(up.x(), up.y()) * scale_;
  if (!(pixels >= kMinTextPixels)) {
    // Too small to read: a line where the text is.
    SetPen(color);
    p_.drawLine(t.toScene.map(QPointF(0, 0.4)), t.toScene.map(QPointF(t.width, 0.4)));
    return;
  }
  const FontFace& face = Face(t.family, t.bold, t.italic);
  const double f = 1.0 / face.cap;
  // Font pixels (y down) to text units (y up), then on to the device.
  const QTransform glyphs = QTransform(f, 0, 0, -f, 0, 0) * t.toScene * world_;
  p_.save();
  p_.setTransform(glyphs);
  p_.setFont(face.font);
  p_.setPen(QColor::fromRgba(color));
  p_.drawText(QPointF(0, 0), t.text);
  p_.restore();
  penSet_ = false;
}

void PrimitivePainter::Draw(const PointMark& m, QRgb color) {
  SetPen(color);
  const QPointF d = world_.map(m.position);
  const double r = m.marker ? kCrossPixels + 1 : kCrossPixels;
  p_.save();
  p_.resetTransform();
  p_.drawLine(QPointF(d.x() - r, d.y()), QPointF(d.x() + r, d.y()));
  p_.drawLine(QPointF(d.x(), d.y() - r), QPointF(d.x(), d.y() + r));
  if (m.marker) p_.drawRect(QRectF(d.x() - r, d.y() - r, 2 * r, 2 * r));
  p_.restore();
}

void PrimitivePainter::Draw(const Ellipse& e, QRgb color) {
  SetPen(color);
  const std::vector<QPointF> pts = EllipsePoints(e, EllipseSegments(e, scale_));
  p_.drawPolyline(pts.data(), static_cast<int>(pts.size()));
}

void PrimitivePainter::Draw(const Segments& s, QRgb color) {
  if (s.points.size() < 2) return;
  SetPen(color);
  p_.drawLines(s.points.data(), static_cast<int>(s.points.size() / 2));
}

}  // namespace zuv::hostapp::geom
