#include "Hatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuv::hostapp::geom {

namespace {
double Dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// Lines of one family at most: a denser pattern than this over the boundary
// would paint solid anyway.
constexpr double kMaxLines = 20000;
// Line-edge intersection tests of one hatch at most, so that a boundary of
// many edges with a fine pattern cannot stall the drawing.
constexpr double kMaxWork = 5e7;
}  // namespace

bool ClipPattern(std::span<const Ring> rings, std::span<const PatternLine> lines,
                 std::vector<QPointF>& out, std::size_t maxSegments) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Ring& r : rings)
    for (QPointF p : r) {
      x0 = std::min(x0, p.x());
      y0 = std::min(y0, p.y());
      x1 = std::max(x1, p.x());
      y1 = std::max(y1, p.y());
    }
  if (!(x1 >= x0) || !(y1 >= y0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0))
    return true;
  const QPointF corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  double edges = 0;
  for (const Ring& r : rings) edges += static_cast<double>(r.size());
  const double maxLines =
      std::max(1.0, std::min(kMaxLines, kMaxWork / std::max(edges, 1.0) /
                                            std::max<double>(static_cast<double>(lines.size()), 1.0)));
  std::vector<double> hits;
  for (const PatternLine& pl : lines) {
    const double a = pl.angle * std::numbers::pi / 180.0;
    const QPointF d(std::cos(a), std::sin(a));
    const QPointF n(-d.y(), d.x());
    double spacing = Dot(pl.offset, n);
    const double shift = Dot(pl.offset, d);
    if (!std::isfinite(spacing) || !std::isfinite(shift)) continue;
    if (std::abs(spacing) < 1e-12 * std::max(x1 - x0, y1 - y0) || spacing == 0) continue;
    double lo = INFINITY, hi = -INFINITY;
    for (QPointF c : corners) {
      const double s = Dot(c - pl.base, n);
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    double k0 = std::ceil(lo / spacing), k1 = std::floor(hi / spacing);
    if (k0 > k1) std::swap(k0, k1);
    if (!std::isfinite(k0) || !std::isfinite(k1)) continue;
    if (k1 - k0 > maxLines) {  // too dense: keep every n-th line
      const double step = std::ceil((k1 - k0) / maxLines);
      spacing *= step;
      k0 = std::ceil(lo / spacing);
      k1 = std::floor(hi / spacing);
      if (k0 > k1) std::swap(k0, k1);
    }
    double period = 0;
    for (double dash : pl.dashes) period += std::abs(dash);
    const bool dashed = !pl.dashes.empty() && period > 0 && std::isfinite(period);
    for (double k = k0; k <= k1; ++k) {
      const QPointF origin = pl.base + pl.offset * (k * (spacing / Dot(pl.offset, n)));
      hits.clear();
      for (const Ring& r : rings) {
        const std::size_t m = r.size();
        if (m < 2) continue;
        for (std::size_t i = 0; i < m; ++i) {
          const QPointF p = r[i], q = r[(i + 1) % m];
          const double dp = Dot(p - origin, n), dq = Dot(q - origin, n);
          // Half-open: a vertex on the line counts once.
          if ((dp > 0) == (dq > 0)) continue;
          const double f = dp / (dp - dq);
          hits.push_back(Dot(p - origin, d) + f * Dot(q - p, d));
        }
      }
      if (hits.size() < 2) continue;
      std::sort(hits.begin(), hits.end());
      for (std::size_t i = 0; i + 1 < hits.size(); i += 2) {
        const double t0 = hits[i], t1 = hits[i + 1];
        if (!(t1 > t0)) continue;
        // Dashes far below anything visible over a long span: solid.
        if (!dashed || (t1 - t0) / period > 1e5) {
          if (out.size() / 2 >= maxSegments) return false;
          out.push_back(origin + d * t0);
          out.push_back(origin + d * t1);
          continue;
        }
        // The dash sequence starts at the line's origin; whole periods
        // before t0 are skipped.
        double t = std::floor(t0 / period) * period;
        std::size_t j = 0;
        const std::size_t count = pl.dashes.size();
        const double dots = period * 1e-3;  // a dot: a very short dash
        while (t < t1) {
          const double len = pl.dashes[j];
          const double end = t + std::abs(len);
          if (len >= 0) {
            const double s0 = std::max(t, t0);
            const double s1 = std::min(len == 0 ? t + dots : end, t1);
            if (s1 >= s0 && (len == 0 ? t >= t0 : true)) {
              if (out.size() / 2 >= maxSegments) return false;
              out.push_back(origin + d * s0);
              out.push_back(origin + d * s1);
            }
          }
          t = end;
          j = (j + 1) % count;
        }
      }
    }
  }
  return true;
}

}  // namespace zuv::hostapp::geom
