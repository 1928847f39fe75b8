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

  void Paint(const Primitive& p);

  // Texts whose height is under this many pixels are drawn as a line along
  // their baseline.
  static constexpr double kMinTextPixels = 3.0;
  static constexpr double kCrossPixels = 3.0;

 private:
  void Draw(const Stroke& s, QRgb color);
  void Draw(const Fill& f, QRgb color);
  void Draw(const TextRun& t, QRgb color);
  void Draw(const PointMark& m, QRgb color);
  void Draw(const Ellipse& e, QRgb color);
  void Draw(const Segments& s, QRgb color);
  void SetPen(QRgb color);

  QPainter& p_;
  double scale_;
  QColor background_;
  QTransform world_;
  QRgb pen_ = 0;
  bool penSet_ = false;
};

}  // namespace zuv::hostapp::geom
