// Renders primitives into an image for a window of the drawing: the
// offscreen path of the pixel tests and of the ink comparison tool.
#pragma once

#include <QImage>
#include <QRectF>

#include "Primitives.h"

namespace zuv::hostapp::geom {

// The background colour of the drawing view.
inline constexpr QRgb kBackground = 0xff212830u;

// Paints every primitive into a width x height image showing `window`
// (world coordinates, y up), fitted and centred, no margin: its edges lie on
// the centres of the outermost pixels that its aspect fills.
QImage Render(const Primitives& p, const QRectF& window, int width, int height,
              QRgb background = kBackground);

// The world rectangle of what is drawn (p.bounds back in world units).
QRectF WorldBounds(const Primitives& p);

}  // namespace zuv::hostapp::geom
