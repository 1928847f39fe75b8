#include "ViewIndex.h"

// Boost 1.74's R-tree still includes a header it has deprecated.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <algorithm>
#include <cmath>
#include <variant>

namespace zuv::hostapp {
namespace bgi = boost::geometry::index;

using Point = boost::geometry::model::point<double, 2, boost::geometry::cs::cartesian>;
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

bool PointsMeet(const std::vector<QPointF>& pts, bool closed, bool pairs, const QRectF& r) {
  if (pts.size() == 1) return r.contains(pts[0]);
  const std::size_t step = pairs ? 2 : 1;
  for (std::size_t i = 0; i + 1 < pts.size(); i += step)
    if (SegmentMeets(pts[i], pts[i + 1], r)) return true;
  return closed && pts.size() > 2 && SegmentMeets(pts.back(), pts.front(), r);
}
}  // namespace

bool ViewIndex::Meets(std::uint32_t i, const QRectF& area) const {
  const geom::Primitive& p = (*items_)[i];
  if (area.contains(p.box)) return true;
  if (const auto* s = std::get_if<geom::Stroke>(&p.shape))
    return PointsMeet(s->points, s->closed, false, area);
  if (const auto* s = std::get_if<geom::Segments>(&p.shape))
    return PointsMeet(s->points, false, true, area);
  return true;
}

static Box ToBox(const QRectF& r) {
  const QRectF n = r.normalized();
  return Box(Point(n.left(), n.top()), Point(n.right(), n.bottom()));
}

ViewIndex::~ViewIndex() = default;

std::size_t ViewIndex::Size() const { return tree_->tree.size() + large_.size(); }

ViewIndex::ViewIndex(const geom::Primitives& primitives)
    : items_(&primitives.items), tree_(std::make_unique<Tree>()) {
  const auto& items = primitives.items;
  // The size above which a box goes to the flat list: that of the largest
  // quarter.
  std::vector<double> sizes;
  sizes.reserve(items.size());
  for (const geom::Primitive& p : items)
    if (Finite(p.box)) sizes.push_back(std::max(p.box.width(), p.box.height()));
  double large = INFINITY;
  if (sizes.size() >= 64) {
    const auto at = sizes.begin() + std::ptrdiff_t(sizes.size() * 3 / 4);
    std::nth_element(sizes.begin(), at, sizes.end());
    large = *at;
  }
  std::vector<Value> values;
  values.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const QRectF box = items[i].box.normalized();
    if (!Finite(box)) continue;
    const auto index = static_cast<std::uint32_t>(i);
    if (std::max(box.width(), box.height()) <= large) {
      values.emplace_back(ToBox(box), index);
      continue;
    }
    Large l{box.left(), box.top(), box.right(), box.bottom(), index, false, {}, {}};
    if (const auto* s = std::get_if<geom::Stroke>(&items[i].shape); s && s->points.size() == 2) {
      l.line = true;
      l.a = s->points[0];
      l.b = s->points[1];
    }
    large_.push_back(l);
  }
  // The range constructor packs the tree (sort-tile-recursive), far faster
  // to build and to query than inserting one by one.
  tree_->tree = decltype(tree_->tree)(values.begin(), values.end());
}

bool ViewIndex::Meets(const Large& l, const QRectF& a) const {
  if (l.x1 < a.left() || l.x0 > a.right() || l.y1 < a.top() || l.y0 > a.bottom()) return false;
  if (l.line) return a.contains(QRectF(QPointF(l.x0, l.y0), QPointF(l.x1, l.y1))) ||
                     SegmentMeets(l.a, l.b, a);
  return Meets(l.index, a);
}

template <class F>
void ViewIndex::ForEach(const QRectF& area, F&& f) const {
  if (!Finite(area)) return;
  const QRectF a = area.normalized();
  const auto& tree = tree_->tree;
  for (auto it = tree.qbegin(bgi::intersects(ToBox(a))); it != tree.qend(); ++it)
    if (Meets(it->second, a) && !f(it->second)) return;
  for (const Large& l : large_)
    if (Meets(l, a) && !f(l.index)) return;
}

bool ViewIndex::Query(const QRectF& area, std::vector<std::uint32_t>& out,
                      std::size_t limit) const {
  out.clear();
  bool complete = true;
  ForEach(area, [&](std::uint32_t i) {
    if (out.size() >= limit) {
      complete = false;
      return false;
    }
    out.push_back(i);
    return true;
  });
  std::sort(out.begin(), out.end());
  return complete;
}

std::size_t ViewIndex::Count(const QRectF& area, std::size_t limit) const {
  std::size_t n = 0;
  if (limit == 0) return 0;
  ForEach(area, [&](std::uint32_t) { return ++n < limit; });
  return n;
}

std::size_t ViewIndex::Bytes() const {
  // Leaves hold up to 16 values in nodes of 17 slots; inner nodes add about
  // a sixteenth more.
  return tree_->tree.size() * sizeof(Value) * 17 / 16 * 17 / 16 + large_.capacity() * sizeof(Large) +
         sizeof(*this);
}

}  // namespace zuv::hostapp
