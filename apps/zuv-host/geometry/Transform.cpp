/*
 * Builds affine maps from block and object coordinates to world coordinates and flattens them to
 * 2D for the plan view. The factories start from the identity and overwrite matrix entries or the
 * translation; ForInsert chains them with operator*, so a point then needs a single Apply.
 */
#include "Transform.h"

#include <cmath>
#include <numbers>

#include "platform/drawing/Ocs.h"

namespace zuv::hostapp::geom {

using host::Point;

Point Affine3::Apply(const Point& p) const {
  Point r = ApplyLinear(p);
  return {r.X + t.X, r.Y + t.Y, r.Z + t.Z};
}

Point Affine3::ApplyLinear(const Point& v) const {
  return {m[0][0] * v.X + m[0][1] * v.Y + m[0][2] * v.Z,
          m[1][0] * v.X + m[1][1] * v.Y + m[1][2] * v.Z,
          m[2][0] * v.X + m[2][1] * v.Y + m[2][2] * v.Z};
}

Affine3 Affine3::operator*(const Affine3& o) const {
  Affine3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
  // The inner translation needs this map's matrix as well as its own shift: M(Mo p + to) + t.
  r.t = Apply(o.t);
  return r;
}

// QTransform multiplies row vectors, so the matrix goes in transposed; elevation only adds a
// constant shift, nonzero when the plane is tilted.
QTransform Affine3::PlanTransform(double elevation) const {
  // (x, y) -> M (x, y, elevation) + t, keeping world X and Y.
  return QTransform(m[0][0], m[1][0], m[0][1], m[1][1],
                    m[0][2] * elevation + t.X, m[1][2] * elevation + t.Y);
}

Affine3 Affine3::Translation(const Point& t) {
  Affine3 a;
  a.t = t;
  return a;
}

Affine3 Affine3::Scale(double x, double y, double z) {
  Affine3 a;
  a.m[0][0] = x;
  a.m[1][1] = y;
  a.m[2][2] = z;
  return a;
}

Affine3 Affine3::RotationZ(double degrees) {
  const double rad = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  Affine3 a;
  a.m[0][0] = c;
  a.m[0][1] = -s;
  a.m[1][0] = s;
  a.m[1][1] = c;
  return a;
}

Affine3 Affine3::FromExtrusion(const Point& extrusion) {
  const drawing::Ocs ocs(extrusion);
  Affine3 a;
  // The axes become columns, so object (1, 0, 0) lands on AxisX.
  const Point* axes[3] = {&ocs.AxisX(), &ocs.AxisY(), &ocs.AxisZ()};
  for (int j = 0; j < 3; ++j) {
    a.m[0][j] = axes[j]->X;
    a.m[1][j] = axes[j]->Y;
    a.m[2][j] = axes[j]->Z;
  }
  return a;
}

Affine3 Affine3::ForInsert(const drawing::view::Insert& ins, const Point& base, int column,
                           int row) {
  // Turned 90 degrees with column spacing 10, column 2 is offset by (0, 20, 0), whatever the
  // scale.
  const Affine3 rotate = RotationZ(ins.rotation);
  // Copies of a multiple insert are spaced along the rotated axes, unscaled.
  const Point offset = rotate.ApplyLinear({column * ins.columnSpacing, row * ins.rowSpacing, 0});
  const Point at{ins.insertion.X + offset.X, ins.insertion.Y + offset.Y,
                 ins.insertion.Z + offset.Z};
  // Read from the right: the base point moves to the origin first, so scaling and rotation leave
  // it there and it lands exactly on the insertion point.
  return FromExtrusion(ins.extrusion) * Translation(at) * rotate *
         Scale(ins.scale.X, ins.scale.Y, ins.scale.Z) * Translation({-base.X, -base.Y, -base.Z});
}

}  // namespace zuv::hostapp::geom
