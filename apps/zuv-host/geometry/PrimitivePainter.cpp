/*
 * Draws stored primitives one at a time through a borrowed QPainter. Paint picks a draw method by
 * kind and hands it spans or values read from the store. The methods share two pieces of painter
 * state: the brush is NoBrush between calls, and the current pen colour is cached so that runs of
 * one colour skip setting it. The world transform is copied at construction, so the painter's
 * transform has to stay the same for as long as this object paints.
 */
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

void PrimitivePainter::Paint(const Primitives& store, const Primitive& p) {
  switch (p.kind) {
    case Kind::Stroke: DrawStroke(store.Points(p), p.Has(kClosed), p.color); break;
    case Kind::Fill: DrawFill(store, p); break;
    case Kind::Text: DrawText(store.Text(p), p.color); break;
    case Kind::Point: DrawPoint(store.Points(p)[0], p.Has(kMarker), p.color); break;
    case Kind::Ellipse: DrawEllipse(store.EllipseOf(p), p.color); break;
    case Kind::Segments: DrawSegments(store.Points(p), p.color); break;
  }
}

void PrimitivePainter::SetPen(QRgb color) {
  // The cache holds as long as pen changes go through here; penSet_ makes the first call set a pen
  // even for colour 0.
  if (penSet_ && color == pen_) return;
  // Width 0 and cosmetic keep lines one device pixel wide at any zoom.
  QPen pen(QColor::fromRgba(color), 0);
  pen.setCosmetic(true);
  p_.setPen(pen);
  pen_ = color;
  penSet_ = true;
}

void PrimitivePainter::DrawStroke(std::span<const QPointF> points, bool closed, QRgb color) {
  if (points.empty()) return;
  SetPen(color);
  if (points.size() == 1) {
    p_.drawPoint(points[0]);
    return;
  }
  if (closed)
    p_.drawPolygon(points.data(), static_cast<int>(points.size()));
  else
    p_.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void PrimitivePainter::DrawFill(const Primitives& store, const Primitive& f) {
  QPainterPath path;
  path.setFillRule(f.Has(kWinding) ? Qt::WindingFill : Qt::OddEvenFill);
  for (std::size_t k = 0, n = store.Count(f); k < n; ++k) {
    const std::span<const QPointF> ring = store.RingPoints(f, k);
    // A lone point has no outline; two points still give a line that the pen shows.
    if (ring.size() < 2) continue;
    path.moveTo(ring[0]);
    for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i]);
    path.closeSubpath();
  }
  const QColor c = f.Has(kMask) ? background_ : QColor::fromRgba(f.color);
  // The outline too, so that a fill thinner than a pixel still shows.
  SetPen(c.rgba());
  p_.setBrush(c);
  p_.drawPath(path);
  // Strokes drawn as polygons would be filled if the brush stayed set.
  p_.setBrush(Qt::NoBrush);
}

void PrimitivePainter::DrawText(const TextRun& t, QRgb color) {
  if (t.text.isEmpty()) return;
  // Length in the scene of one text unit upwards: 2 scene units at 1.2 pixels per unit give 2.4
  // pixels, under the limit of 3, so a line is drawn.
  const QPointF up = t.toScene.map(QPointF(0, 1)) - t.toScene.map(QPointF(0, 0));
  const double pixels = std::hypot(up.x(), up.y()) * scale_;
  // Negated so that a NaN height also takes the line branch.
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
  // The pen was set past the cache, so the next SetPen must set it afresh.
  penSet_ = false;
}

void PrimitivePainter::DrawPoint(QPointF position, bool marker, QRgb color) {
  SetPen(color);
  const QPointF d = world_.map(position);
  const double r = marker ? kCrossPixels + 1 : kCrossPixels;
  p_.save();
  // Drawing in device pixels keeps the cross the same size at any zoom: arms of 3 pixels, or 4
  // with a square of side 8 for a marker.
  p_.resetTransform();
  p_.drawLine(QPointF(d.x() - r, d.y()), QPointF(d.x() + r, d.y()));
  p_.drawLine(QPointF(d.x(), d.y() - r), QPointF(d.x(), d.y() + r));
  if (marker) p_.drawRect(QRectF(d.x() - r, d.y() - r, 2 * r, 2 * r));
  p_.restore();
}

void PrimitivePainter::DrawEllipse(const Ellipse& e, QRgb color) {
  SetPen(color);
  const std::vector<QPointF> pts = EllipsePoints(e, EllipseSegments(e, scale_));
  p_.drawPolyline(pts.data(), static_cast<int>(pts.size()));
}

void PrimitivePainter::DrawSegments(std::span<const QPointF> points, QRgb color) {
  if (points.size() < 2) return;
  SetPen(color);
  // Points are taken in pairs, so an odd last one is dropped: 5 points give 2 lines.
  p_.drawLines(points.data(), static_cast<int>(points.size() / 2));
}

}  // namespace zuv::hostapp::geom
