// 3D affine maps from object, block and world coordinates to the scene.
#pragma once

#include <QPointF>
#include <QTransform>

#include "platform/drawing/Drawing.h"

namespace zuv::hostapp::geom {

// p' = M p + t (row-major M).
struct Affine3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  host::Point t;

  host::Point Apply(const host::Point& p) const;
  host::Point ApplyLinear(const host::Point& v) const;
  // this after other: (this * other)(p) = this(other(p)).
  Affine3 operator*(const Affine3& other) const;
  // The map of the plane z = elevation of the source onto world XY.
  QTransform PlanTransform(double elevation) const;
  // Plan view of a point and of a direction.
  QPointF Plan(const host::Point& p) const {
    const host::Point w = Apply(p);
    return {w.X, w.Y};
  }
  QPointF PlanLinear(const host::Point& v) const {
    const host::Point w = ApplyLinear(v);
    return {w.X, w.Y};
  }

  static Affine3 Translation(const host::Point& t);
  static Affine3 Scale(double x, double y, double z);
  static Affine3 RotationZ(double degrees);
  // Object coordinates of that extrusion to world coordinates.
  static Affine3 FromExtrusion(const host::Point& extrusion);
  // Block coordinates to the insert's world coordinates for one copy
  // (column, row) of a block reference.
  static Affine3 ForInsert(const drawing::view::Insert& insert,
                           const host::Point& basePoint, int column = 0, int row = 0);
};

}  // namespace zuv::hostapp::geom
