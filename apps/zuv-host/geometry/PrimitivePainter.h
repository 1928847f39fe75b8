// Paints primitives with a QPainter whose world transform maps scene
// coordinates to device pixels. Used by the drawing view and by the pixel
// tests; QtGui only.
#pragma once

#include <QColor>
#include <QPainter>

#include "Primitives.h"

namespace zuv::hostapp::geom {

class PrimitivePainter {
 public:
  // pixelsPerUnit: device pixels per scene unit (for point crosses, curve
  // segments and texts too small to read); background: what masks paint.
  PrimitivePainter(QPainter& painter, double pixelsPerUnit, QColor background);

  // A primitive of store.
  void Paint(const Primitives& store, const Primitive& p);

  // Texts whose height is under this many pixels are drawn as a line along
  // their baseline.
  static constexpr double kMinTextPixels = 3.0;
  static constexpr double kCrossPixels = 3.0;

 private:
  void DrawStroke(std::span<const QPointF> points, bool closed, QRgb color);
  void DrawFill(const Primitives& store, const Primitive& p);
  void DrawText(const TextRun& t, QRgb color);
  void DrawPoint(QPointF position, bool marker, QRgb color);
  void DrawEllipse(const Ellipse& e, QRgb color);
  void DrawSegments(std::span<const QPointF> points, QRgb color);
  void SetPen(QRgb color);

  QPainter& p_;
  double scale_;
  QColor background_;
  QTransform world_;
  QRgb pen_ = 0;
  bool penSet_ = false;
};

}  // namespace zuv::hostapp::geom
