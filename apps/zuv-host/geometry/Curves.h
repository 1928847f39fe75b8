// Curve evaluation for the drawing view: circular and elliptic arcs,
// polyline bulges, B-splines with knots and weights, and splines through
// fit points. Results are plain point lists; nothing here knows Qt's
// painting.
#pragma once

#include <QPointF>
#include <QRectF>
#include <span>
#include <vector>

#include "Primitives.h"
#include "host/AcadHost.h"

namespace zuv::hostapp::geom {

// Appends the points of a counter-clockwise (y up) arc of `sweep` radians
// (negative: clockwise) from `start` radians; the start point itself only
// when withStart.
void AppendArc(std::vector<QPointF>& out, QPointF center, double radius, double start,
               double sweep, bool withStart);

// Appends the points of a polyline segment from a to b (a itself not
// appended, b last); bulge = tan(included angle / 4), positive for
// counter-clockwise.
void AppendBulge(std::vector<QPointF>& out, QPointF a, QPointF b, double bulge);

// The exact bounds of an elliptic arc.
QRectF EllipseBounds(const Ellipse& e);
// The point at parameter t.
inline QPointF EllipsePoint(const Ellipse& e, double t);
// Segments enough for a deviation under about a third of a pixel at that
// scale (pixels per unit), at least 4 and at most 2048.
int EllipseSegments(const Ellipse& e, double pixelsPerUnit);
// segments + 1 points from t0 to t1.
std::vector<QPointF> EllipsePoints(const Ellipse& e, int segments);

// Points of a rational B-spline of that degree over `knots` (size
// control.size() + degree + 1); weights empty for a non-rational one.
// Returns an empty list when the definition is inconsistent. Samples per
// knot span: 0 chooses by the number of spans.
std::vector<host::Point> EvaluateSpline(int degree, std::span<const double> knots,
                                        std::span<const host::Point> control,
                                        std::span<const double> weights,
                                        int samplesPerSpan = 0);

// The points of a cubic B-spline through the fit points, chord-length
// parameters, with the start and end tangents given (non-zero) or
// estimated from the points near each end.
std::vector<host::Point> InterpolateFitPoints(std::span<const host::Point> fit,
                                              const host::Point& startTangent,
                                              const host::Point& endTangent,
                                              int samplesPerSpan = 0);

inline QPointF EllipsePoint(const Ellipse& e, double t) {
  return e.center + e.u * std::cos(t) + e.v * std::sin(t);
}

}  // namespace zuv::hostapp::geom
