// The drawing view's visible-area index: which primitives may show in a
// scene rectangle, in drawing order, without looking at the others.
//
// Small primitives are in a packed R-tree (Boost.Geometry) over their boxes
// in single precision, rounded outwards, so that the tree's answer holds
// all that the exact boxes give; a primitive whose rounded box is not inside
// the area is then tried with its exact box (or its segments). The largest
// quarter of the boxes is kept out of the tree in a flat list, in double
// precision, that every query scans: boxes that cover much of the drawing
// overlap each other, and an R-tree over them would visit most of its nodes
// anyway.
//
// Lines and polylines whose box reaches beyond the rectangle are answered
// only when one of their segments meets it: a long diagonal line's box
// covers much that the line never crosses.
//
// The index refers to the primitives it was made from: they must outlive it.
#pragma once

#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/Primitives.h"

namespace zuv::hostapp {

class ViewIndex {
 public:
  explicit ViewIndex(const geom::Primitives& primitives);
  ~ViewIndex();
  ViewIndex(const ViewIndex&) = delete;
  ViewIndex& operator=(const ViewIndex&) = delete;

  std::size_t Size() const;
  // Positions in primitives.items of what meets area, ascending (the
  // drawing order). Stops after limit answers and returns false then.
  // With spans, also how many of the answers have a box wider or taller
  // than half of spans->frame (they cost more to paint).
  struct Spans {
    QRectF frame;
    std::size_t wide = 0;
  };
  bool Query(const QRectF& area, std::vector<std::uint32_t>& out,
             std::size_t limit = SIZE_MAX, Spans* spans = nullptr) const;
  // How many primitives meet area, counting no further than limit.
  std::size_t Count(const QRectF& area, std::size_t limit) const;
  // Bytes the index holds (an estimate from its element count).
  std::size_t Bytes() const;

 private:
  struct Tree;  // the R-tree (Boost.Geometry, kept out of this header)
  struct Large {
    double x0, y0, x1, y1;  // box
    std::uint32_t index;
    // A single segment a-b, its ends corners of the box (so that the scan
    // needs no primitive): a's x is x1 (else x0), a's y is y1 (else y0).
    bool line, ax1, ay1;
  };
  // Whether primitive i, whose box meets area, really does.
  bool Meets(std::uint32_t i, const QRectF& area) const;
  bool Meets(const Large& l, const QRectF& area) const;
  // Calls f(i, width, height) for what meets area until f returns false.
  template <class F>
  void ForEach(const QRectF& area, F&& f) const;

  const geom::Primitives* primitives_ = nullptr;
  std::unique_ptr<Tree> tree_;
  std::vector<Large> large_;
};

}  // namespace zuv::hostapp
