#include "PrimitiveBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace zuv::hostapp::geom {

// A hatch boundary path as a ring in object coordinates.
Ring Builder::LoopRing(const view::HatchLoop& loop) {
  Ring ring;
  if (!loop.vertices.empty()) {
    const auto& v = loop.vertices;
    ring.push_back(QPointF(v[0].position.X, v[0].position.Y));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const Point& a = v[i].position;
      const Point& b = v[(i + 1) % v.size()].position;
      AppendBulge(ring, QPointF(a.X, a.Y), QPointF(b.X, b.Y), v[i].bulge);
    }
    return ring;
  }
  // Each edge's points from its start to its end, joined below.
  std::vector<Ring> parts;
  parts.reserve(loop.edges.size());
  for (const view::HatchEdge& e : loop.edges) {
    using K = view::HatchEdge::Kind;
    Ring& part = parts.emplace_back();
    switch (e.kind) {
      case K::Line:
        part.emplace_back(e.a.X, e.a.Y);
        part.emplace_back(e.b.X, e.b.Y);
        break;
      case K::Arc:
      case K::Ellipse: {
        double sweep = std::fmod(e.end - e.start, 360.0);
        if (!std::isfinite(sweep)) break;
        if (sweep <= 0) sweep += 360.0;
        if (std::abs(e.end - e.start) >= 360.0) sweep = 360.0;
        const QPointF c(e.a.X, e.a.Y);
        Ellipse el;
        el.center = c;
        double ratio = 1;
        if (e.kind == K::Arc) {
          el.u = QPointF(e.radius, 0);
          el.v = QPointF(0, e.radius);
        } else {
          ratio = e.radius;
          el.u = QPointF(e.b.X, e.b.Y);
          el.v = QPointF(-e.b.Y * ratio, e.b.X * ratio);
        }
        // Angles to parameters of the ellipse.
        const auto param = [&](double deg) {
          const double a = deg * kDegree;
          return std::atan2(std::sin(a) / ratio, std::cos(a));
        };
        double t0 = param(e.start);
        double t1 = t0 + sweep * kDegree;
        if (e.kind == K::Ellipse) {
          t1 = param(e.end);
          while (t1 <= t0 + 1e-12) t1 += 2 * std::numbers::pi;
          if (sweep >= 360.0) t1 = t0 + 2 * std::numbers::pi;
        }
        el.t0 = t0;
        el.t1 = t1;
        std::vector<QPointF> pts = EllipsePoints(el, std::max(8, static_cast<int>(std::ceil((t1 - t0) / (2 * std::numbers::pi) * 72))));
        if (!e.ccw) std::reverse(pts.begin(), pts.end());
        part = std::move(pts);
        break;
      }
      case K::Spline:
        if (e.spline)
          for (const Point& p : SplinePoints(*e.spline)) part.emplace_back(p.X, p.Y);
        break;
    }
    if (part.empty()) parts.pop_back();
  }
  return JoinEdges(std::move(parts));
}

// The edges of a boundary path joined end to start. Some writers store a
// path's edges in no particular order or direction (a triangle as
// A-B, A-C, B-C); in file order such a path would enclose nothing. Each
// next edge is the one, in file order if it fits, that starts or (turned
// round) ends nearest the ring's end.
Ring Builder::JoinEdges(std::vector<Ring> parts) {
  Ring ring;
  if (parts.empty()) return ring;
  QRectF box = PointsBounds(parts[0]);
  for (const Ring& p : parts) box |= PointsBounds(p);
  const double tolerance = 1e-6 * std::max({box.width(), box.height(), 1e-300});
  const auto gap = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
  // Searching is quadratic; long paths are taken as they come.
  const bool search = parts.size() <= 1024;
  std::vector<bool> used(parts.size(), false);
  ring = std::move(parts[0]);
  used[0] = true;
  for (std::size_t n = 1, next = 1; n < parts.size(); ++n) {
    while (next < parts.size() && used[next]) ++next;
    const QPointF end = ring.back();
    std::size_t best = next;
    bool flip = gap(parts[next].back(), end) < gap(parts[next].front(), end);
    double bestGap = std::min(gap(parts[next].front(), end), gap(parts[next].back(), end));
    if (search && bestGap > tolerance) {
      for (std::size_t i = next + 1; i < parts.size() && bestGap > tolerance; ++i) {
        if (used[i]) continue;
        const double start = gap(parts[i].front(), end), stop = gap(parts[i].back(), end);
        if (std::min(start, stop) < bestGap) {
          best = i;
          flip = stop < start;
          bestGap = std::min(start, stop);
        }
      }
    }
    Ring& part = parts[best];
    if (flip) std::reverse(part.begin(), part.end());
    ring.insert(ring.end(), part.begin(), part.end());
    used[best] = true;
  }
  return ring;
}

void Builder::Shape(const view::Hatch& h, const Context& ctx, std::string_view, QRgb color, int) {
  std::vector<Ring> rings;
  for (const view::HatchLoop& l : h.loops) {
    Ring r = LoopRing(l);
    if (r.size() >= 3) rings.push_back(std::move(r));
  }
  if (rings.empty()) return;
  // Style "outermost" (1) fills the outer paths and their first islands,
  // "ignore" (2) the outer paths only; "normal" (0) every level.
  if ((h.style == 1 || h.style == 2) && rings.size() > 1 && rings.size() <= 500) {
    const std::size_t keep = h.style == 1 ? 1 : 0;  // deepest level kept
    std::vector<Ring> kept;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      std::size_t depth = 0;
      for (std::size_t j = 0; j < rings.size(); ++j)
        if (j != i && Inside(rings[j], rings[i][0])) ++depth;
      if (depth <= keep) kept.push_back(rings[i]);
    }
    rings = std::move(kept);
  }
  const QTransform plan =
      (ctx.toScene * Affine3::FromExtrusion(h.extrusion)).PlanTransform(h.elevation);
  if (h.solid || h.pattern.empty()) {
    if (!h.solid) return;  // a pattern without lines draws nothing
    Fill f;
    for (Ring& r : rings) {
      for (QPointF& p : r) p = plan.map(p);
      f.rings.push_back(std::move(r));
    }
    AddFill(color, std::move(f));
    return;
  }
  // Pattern lines in the hatch's own coordinates, once for a hatch that
  // many block references show.
  auto cached = patterns_.find(&h);
  if (cached == patterns_.end()) {
    std::vector<PatternLine> lines;
    for (const view::PatternLine& pl : h.pattern)
      lines.push_back({pl.angle, QPointF(pl.baseX, pl.baseY), QPointF(pl.offsetX, pl.offsetY),
                       pl.dashes});
    std::vector<QPointF> segments;
    ClipPattern(rings, lines, segments, kMaxHatchSegments);
    cached = patterns_.emplace(&h, std::move(segments)).first;
  }
  const std::vector<QPointF>& local = cached->second;
  if (local.empty()) return;
  if (local.size() / 2 > patternBudget_) {
    // Past the budget for pattern lines: the boundary shows where it is.
    patternRefused_ = true;
    for (Ring& r : rings) {
      for (QPointF& p : r) p = plan.map(p);
      AddStroke(color, std::move(r), true);
    }
    return;
  }
  patternBudget_ -= local.size() / 2;
  std::vector<QPointF> segments(local.size());
  for (std::size_t i = 0; i < local.size(); ++i) segments[i] = plan.map(local[i]);
  AddSegments(color, std::move(segments));
}

}  // namespace zuv::hostapp::geom
