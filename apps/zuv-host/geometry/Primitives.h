// What the drawing view paints: plain primitives in scene coordinates, made
// from the drawing's view geometry by the geometry module (curves, hatches,
// text layout, block expansion) and painted by the view. No widgets here.
//
// Scene coordinates are world XY minus `origin`, divided by `unit` (see
// DrawingScene.h for why).
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace zuv::hostapp::geom {

// The model-space entity a primitive was made from, as its position in the
// drawing's model space (the order ModelSpace() enumerates); primitives of
// an expanded block carry the index of the block reference.
using EntityIndex = std::uint32_t;
inline constexpr EntityIndex kNoEntity = 0xFFFFFFFFu;

// An open or closed polyline, painted one pixel wide.
struct Stroke {
  std::vector<QPointF> points;
  bool closed = false;
};

// A filled area: its rings under the odd-even rule (islands are holes).
struct Fill {
  std::vector<std::vector<QPointF>> rings;
  bool mask = false;  // covers what lies below in the background colour
  bool winding = false;  // non-zero rule instead: overlapping rings stay filled
};

// One line of text. Text units: x along the baseline from the start of the
// run, y upwards, 1 = the text height.
struct TextRun {
  QString text;
  QString family;           // font family the drawing asks for; empty: default
  bool bold = false;
  bool italic = false;
  QTransform toScene;       // text units to scene coordinates
  double width = 0.0;       // advance width in text units
};

// A point entity (a small cross of constant size on screen), or a marker
// for a block reference whose block could not be drawn.
struct PointMark {
  QPointF position;
  bool marker = false;
};

// An elliptic arc, any affine image of a circular arc:
//   p(t) = center + u cos t + v sin t,  t from t0 to t1 (radians, t1 > t0).
// A circle has |u| = |v| = r and u perpendicular to v. Kept analytic so that
// the painter can choose the number of segments for the zoom.
struct Ellipse {
  QPointF center;
  QPointF u;
  QPointF v;
  double t0 = 0.0;
  double t1 = 0.0;
};

// Separate line segments: points[2k] to points[2k + 1] (hatch pattern lines,
// mesh edges), painted one pixel wide.
struct Segments {
  std::vector<QPointF> points;
};

struct Primitive {
  // New kinds are added at the end of the list; a visitor must handle all.
  std::variant<Stroke, Fill, TextRun, PointMark, Ellipse, Segments> shape;
  QRgb color = 0xff000000u;
  EntityIndex entity = kNoEntity;
  QRectF box;  // scene bounds (for a point: its position, empty size)
};

struct Primitives {
  QPointF origin;               // world XY of scene (0, 0)
  double unit = 1.0;            // world units per scene unit
  QRectF bounds;                // scene bounds of everything drawn
  std::vector<Primitive> items; // drawing order: file order, blocks in place
  bool truncated = false;       // block expansion stopped at a limit
  std::size_t omitted = 0;      // model-space entities not drawn, or not whole, for it
  std::size_t bytes = 0;        // memory the items hold (PrimitiveBytes)
};

}  // namespace zuv::hostapp::geom
