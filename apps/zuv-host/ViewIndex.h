// The drawing view's visible-area index: which primitives may show in a
// scene rectangle, in drawing order, without looking at the others.
//
// A packed R-tree (Boost.Geometry) over the primitives' boxes. The boxes are
// held in single precision, rounded outwards, so the index answers every
// primitive that meets the rectangle (and now and then one just outside).
#pragma once

#include <QRectF>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/Primitives.h"

namespace zuv::hostapp {

class ViewIndex {
 public:
  ViewIndex() = default;
  explicit ViewIndex(const geom::Primitives& primitives);

  std::size_t Size() const { return tree_.size(); }
  // Positions in primitives.items of what meets area, ascending (the
  // drawing order). Stops after limit answers and returns false then.
  bool Query(const QRectF& area, std::vector<std::uint32_t>& out,
             std::size_t limit = SIZE_MAX) const;
  // How many primitives meet area, counting no further than limit.
  std::size_t Count(const QRectF& area, std::size_t limit) const;
  // Bytes the index holds (an estimate from its element count).
  std::size_t Bytes() const;

 private:
  using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
  using Box = boost::geometry::model::box<Point>;
  using Value = std::pair<Box, std::uint32_t>;
  static Box ToBox(const QRectF& r);

  boost::geometry::index::rtree<Value, boost::geometry::index::rstar<16, 4>> tree_;
};

}  // namespace zuv::hostapp
