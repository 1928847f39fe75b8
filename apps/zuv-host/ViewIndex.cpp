#include "ViewIndex.h"

// Boost 1.74's R-tree still includes a header it has deprecated.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <algorithm>
#include <cmath>
#include <span>

namespace zuv::hostapp {
namespace bgi = boost::geometry::index;

// Single precision: a box takes 16 bytes, not 32.
using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
using Box = boost::geometry::model::box<Point>;
using Value = std::pair<Box, std::uint32_t>;

struct ViewIndex::Tree {
  bgi::rtree<Value, bgi::rstar<16, 4>> tree;
};

namespace {
bool Finite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom());
}
// Liang-Barsky: whether the segment a-b meets the closed rectangle r.
bool SegmentMeets(QPointF a, QPointF b, const QRectF& r) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  double t0 = 0, t1 = 1;
  const auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  return clip(-dx, a.x() - r.left()) && clip(dx, r.right() - a.x()) &&
         clip(-dy, a.y() - r.top()) && clip(dy, r.bottom() - a.y());
}

bool PointsMeet(std::span<const QPointF> pts, bool closed, bool pairs, const QRectF& r) {
  if (pts.size() == 1) return r.contains(pts[0]);
  const std::size_t step = pairs ? 2 : 1;
  for (std::size_t i = 0; i + 1 < pts.size(); i += step)
    if (SegmentMeets(pts[i], pts[i + 1], r)) return true;
  return closed && pts.size() > 2 && SegmentMeets(pts.back(), pts.front(), r);
}

// The nearest floats below and above v.
float Down(double v) {
  float f = static_cast<float>(v);
  if (double(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float Up(double v) {
  float f = static_cast<float>(v);
  if (double(f) < v) f = std::nextafter(f, INFINITY);
  return f;
}
// Coordinates this far out are kept in double precision.
constexpr double kFloatReach = 1e30;

// A box holding e.
Box Outward(const geom::Primitives::Extent& e) {
  return Box(Point(Down(e.x0), Down(e.y0)), Point(Up(e.x1), Up(e.y1)));
}
Box Outward(const QRectF& r) {
  const QRectF n = r.normalized();
  return Outward(geom::Primitives::Extent{n.left(), n.top(), n.right(), n.bottom()});
}

bool Inside(const Box& b, const QRectF& a) {
  return a.left() <= b.min_corner().get<0>() && b.max_corner().get<0>() <= a.right() &&
         a.top() <= b.min_corner().get<1>() && b.max_corner().get<1>() <= a.bottom();
}
}  // namespace

bool ViewIndex::Meets(std::uint32_t i, const QRectF& area) const {
  const geom::Primitive& p = primitives_->items[i];
  if (p.kind == geom::Kind::Stroke)
    return PointsMeet(primitives_->Points(p), p.Has(geom::kClosed), false, area);
  if (p.kind == geom::Kind::Segments) return PointsMeet(primitives_->Points(p), false, true, area);
  return true;
}

ViewIndex::~ViewIndex() = default;

std::size_t ViewIndex::Size() const { return tree_->tree.size() + large_.size(); }

ViewIndex::ViewIndex(const geom::Primitives& primitives)
    : primitives_(&primitives), tree_(std::make_unique<Tree>()) {
  const auto& items = primitives.items;
  const auto toLarge = [&](std::uint32_t i, const geom::Primitives::Extent& box) {
    const geom::Primitive& p = items[i];
    Large l{box.x0, box.y0, box.x1, box.y1, i, false, false, false};
    if (p.kind == geom::Kind::Stroke && p.count == 2) {
      const QPointF a = primitives.Points(p)[0];
      l.line = true;
      l.ax1 = a.x() == l.x1;
      l.ay1 = a.y() == l.y1;
    }
    large_.push_back(l);
  };
  // Every box, rounded; boxes too far out for single precision go to the
  // flat list now.
  std::vector<Value> values;
  values.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const geom::Primitives::Extent box = primitives.ExtentOf(items[i]);
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) ||
        !std::isfinite(box.y1))
      continue;
    const auto index = static_cast<std::uint32_t>(i);
    if (std::max({std::abs(box.x0), std::abs(box.x1), std::abs(box.y0), std::abs(box.y1)}) >=
        kFloatReach) {
      toLarge(index, box);
      continue;
    }
    values.emplace_back(Outward(box), index);
  }
  // The size above which a box goes to the flat list: that of the largest
  // quarter (of a sample of a large drawing).
  const auto size = [](const Value& v) {
    return std::max(double(v.first.max_corner().get<0>()) - v.first.min_corner().get<0>(),
                    double(v.first.max_corner().get<1>()) - v.first.min_corner().get<1>());
  };
  if (values.size() >= 64) {
    constexpr std::size_t kSample = 1 << 16;
    const std::size_t stride = std::max<std::size_t>(1, values.size() / kSample);
    std::vector<double> sample;
    for (std::size_t k = 0; k < values.size(); k += stride) sample.push_back(size(values[k]));
    const auto at = sample.begin() + std::ptrdiff_t(sample.size() * 3 / 4);
    std::nth_element(sample.begin(), at, sample.end());
    const double large = *at;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (size(values[k]) <= large) {
        values[kept++] = values[k];
        continue;
      }
      const std::uint32_t i = values[k].second;
      toLarge(i, primitives.ExtentOf(items[i]));
    }
    values.resize(kept);
  }
  std::sort(large_.begin(), large_.end(),
            [](const Large& a, const Large& b) { return a.index < b.index; });
  large_.shrink_to_fit();
  // The range constructor packs the tree (sort-tile-recursive), far faster
  // to build and to query than inserting one by one.
  tree_->tree = decltype(tree_->tree)(values.begin(), values.end());
}

bool ViewIndex::Meets(const Large& l, const QRectF& a) const {
  if (l.x1 < a.left() || l.x0 > a.right() || l.y1 < a.top() || l.y0 > a.bottom()) return false;
  if (l.line) {
    const QPointF from(l.ax1 ? l.x1 : l.x0, l.ay1 ? l.y1 : l.y0);
    const QPointF to(l.ax1 ? l.x0 : l.x1, l.ay1 ? l.y0 : l.y1);
    return SegmentMeets(from, to, a);
  }
  return Meets(l.index, a);
}

template <class F>
void ViewIndex::ForEach(const QRectF& area, F&& f) const {
  if (!Finite(area)) return;
  const QRectF a = area.normalized();
  const auto& tree = tree_->tree;
  const bool solid = a.width() > 0 && a.height() > 0;
  for (auto it = tree.qbegin(bgi::intersects(Outward(a))); it != tree.qend(); ++it) {
    const Box& b = it->first;
    const std::uint32_t i = it->second;
    bool meets;
    if (solid && Inside(b, a)) {
      meets = true;
    } else if (const geom::Primitive& p = primitives_->items[i];
               p.kind == geom::Kind::Stroke || p.kind == geom::Kind::Segments) {
      meets = Meets(i, a);
    } else {
      // The rounded box meets the area: the exact one may not.
      const geom::Primitives::Extent e = primitives_->ExtentOf(p);
      meets = !(e.x1 < a.left() || e.x0 > a.right() || e.y1 < a.top() || e.y0 > a.bottom());
    }
    if (meets && !f(i, double(b.max_corner().get<0>()) - b.min_corner().get<0>(),
                    double(b.max_corner().get<1>()) - b.min_corner().get<1>()))
      return;
  }
  for (const Large& l : large_)
    if (Meets(l, a) && !f(l.index, l.x1 - l.x0, l.y1 - l.y0)) return;
}

bool ViewIndex::Query(const QRectF& area, std::vector<std::uint32_t>& out, std::size_t limit,
                      Spans* spans) const {
  out.clear();
  if (spans) spans->wide = 0;
  const double halfWidth = spans ? spans->frame.width() / 2 : 0;
  const double halfHeight = spans ? spans->frame.height() / 2 : 0;
  bool complete = true;
  ForEach(area, [&](std::uint32_t i, double w, double h) {
    if (out.size() >= limit) {
      complete = false;
      return false;
    }
    out.push_back(i);
    if (spans && (w > halfWidth || h > halfHeight)) ++spans->wide;
    return true;
  });
  std::sort(out.begin(), out.end());
  return complete;
}

std::size_t ViewIndex::Count(const QRectF& area, std::size_t limit) const {
  std::size_t n = 0;
  if (limit == 0) return 0;
  ForEach(area, [&](std::uint32_t, double, double) { return ++n < limit; });
  return n;
}

std::size_t ViewIndex::Bytes() const {
  // Leaves hold up to 16 values in nodes of 17 slots; inner nodes add about
  // a sixteenth more.
  return tree_->tree.size() * sizeof(Value) * 17 / 16 * 17 / 16 + large_.capacity() * sizeof(Large) +
         sizeof(*this);
}

}  // namespace zuv::hostapp
