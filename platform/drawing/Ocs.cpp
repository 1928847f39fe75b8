#include "platform/drawing/Ocs.h"

#include <algorithm>
#include <cmath>

namespace zuv::drawing {
namespace {
using host::Point;

Point Cross(const Point& a, const Point& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// Lengths whose squares would underflow (1e-200) or overflow (1e200) are
// scaled by the largest component first; others are divided as they are,
// which keeps unit vectors such as (0.6, 0, 0.8) exact.
bool Normalise(Point& p) {
  const double squares = p.X * p.X + p.Y * p.Y + p.Z * p.Z;
  if (squares > 1e-290 && squares < 1e290) {
    const double len = std::sqrt(squares);
    p = {p.X / len, p.Y / len, p.Z / len};
    return true;
  }
  const double m = std::max({std::fabs(p.X), std::fabs(p.Y), std::fabs(p.Z)});
  if (!(m > 0.0) || !std::isfinite(m)) return false;
  const Point q{p.X / m, p.Y / m, p.Z / m};
  const double len = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z);
  p = {q.X / len, q.Y / len, q.Z / len};
  return true;
}
}  // namespace

Ocs::Ocs(const Point& extrusion) {
  Point n = extrusion;
  if (!Normalise(n)) return;
  if (n.X == 0.0 && n.Y == 0.0 && n.Z > 0.0) return;
  constexpr double limit = 1.0 / 64.0;
  Point ax = (std::fabs(n.X) < limit && std::fabs(n.Y) < limit) ? Cross({0, 1, 0}, n)
                                                                 : Cross({0, 0, 1}, n);
  Normalise(ax);
  Point ay = Cross(n, ax);
  Normalise(ay);
  world_ = false;
  ax_ = ax;
  ay_ = ay;
  az_ = n;
}

host::Point Ocs::ToWorld(const Point& p) const noexcept {
  if (world_) return p;
  return {p.X * ax_.X + p.Y * ay_.X + p.Z * az_.X,
          p.X * ax_.Y + p.Y * ay_.Y + p.Z * az_.Y,
          p.X * ax_.Z + p.Y * ay_.Z + p.Z * az_.Z};
}

}  // namespace zuv::drawing
