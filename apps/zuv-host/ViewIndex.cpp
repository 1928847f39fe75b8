#include "ViewIndex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zuv::hostapp {
namespace bgi = boost::geometry::index;

namespace {
// Single precision no nearer to zero than v in the given direction.
float Down(double v) {
  const double c = std::clamp(v, -double(FLT_MAX), double(FLT_MAX));
  float f = static_cast<float>(c);
  if (double(f) > c) f = std::nextafter(f, -FLT_MAX);
  return f;
}
float Up(double v) {
  const double c = std::clamp(v, -double(FLT_MAX), double(FLT_MAX));
  float f = static_cast<float>(c);
  if (double(f) < c) f = std::nextafter(f, FLT_MAX);
  return f;
}
bool Finite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom());
}
}  // namespace

ViewIndex::Box ViewIndex::ToBox(const QRectF& r) {
  const QRectF n = r.normalized();
  return Box(Point(Down(n.left()), Down(n.top())), Point(Up(n.right()), Up(n.bottom())));
}

ViewIndex::ViewIndex(const geom::Primitives& primitives) {
  std::vector<Value> values;
  values.reserve(primitives.items.size());
  for (std::size_t i = 0; i < primitives.items.size(); ++i) {
    const QRectF& box = primitives.items[i].box;
    if (!Finite(box)) continue;
    values.emplace_back(ToBox(box), static_cast<std::uint32_t>(i));
  }
  // The range constructor packs the tree (sort-tile-recursive), far faster
  // to build and to query than inserting one by one.
  tree_ = decltype(tree_)(values.begin(), values.end());
}

bool ViewIndex::Query(const QRectF& area, std::vector<std::uint32_t>& out,
                      std::size_t limit) const {
  out.clear();
  if (!Finite(area)) return true;
  bool complete = true;
  for (auto it = tree_.qbegin(bgi::intersects(ToBox(area))); it != tree_.qend(); ++it) {
    if (out.size() >= limit) {
      complete = false;
      break;
    }
    out.push_back(it->second);
  }
  std::sort(out.begin(), out.end());
  return complete;
}

std::size_t ViewIndex::Count(const QRectF& area, std::size_t limit) const {
  if (!Finite(area)) return 0;
  std::size_t n = 0;
  for (auto it = tree_.qbegin(bgi::intersects(ToBox(area))); it != tree_.qend() && n < limit; ++it)
    ++n;
  return n;
}

std::size_t ViewIndex::Bytes() const {
  // Leaves hold up to 16 values in nodes of 17 slots; inner nodes add about
  // a sixteenth more.
  return tree_.size() * sizeof(Value) * 17 / 16 * 17 / 16 + sizeof(*this);
}

}  // namespace zuv::hostapp
