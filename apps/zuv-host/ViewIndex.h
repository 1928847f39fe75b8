// The drawing view's visible-area index: which primitives may show in a
// scene rectangle, in drawing order, without looking at the others.
//
// Packed R-trees in flat arrays (built top-down, each node's children and
// primitives in a row, so that a node is found by its number): every node
// box is kept in 16 bits a coordinate within the box of the node above,
// rounded outwards, so that a node holds all that its primitives' exact
// boxes give.
//
// - The smaller boxes (up to four times the size of the largest quarter):
//   the leaves hold only the primitives' positions. A leaf inside the area
//   answers them all; one that meets its edge tries each with its exact box
//   (or its segments), after the rest (an answer cut at a limit may not
//   need them).
// - The larger ones (boxes that overlap many others) in trees whose leaves
//   also keep each primitive's own box, or for a line its two ends, in 16
//   bits a coordinate within the leaf's box: most are told from these
//   alone, and only those near the area's edge are tried exactly. Lines are
//   in trees by length (a factor of 16 each), so that a leaf's box is not
//   much longer than its lines; the longest lines (longer than a 65536th of
//   all lines' extent, at most an eighth of them), whose 16-bit ends would
//   leave too many in doubt near a small area, keep their ends exactly.
// - Boxes too far out for that arithmetic: a list, tried exactly.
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
  // Bytes the index holds.
  std::size_t Bytes() const;

  // A box in 16 bits a coordinate within an enclosing box (for a line's
  // ends: a is (x0, y0), b is (x1, y1)).
  struct QBox {
    std::uint16_t x0, y0, x1, y1;
  };
  // What a tree's leaves keep of each primitive besides its position.
  enum class Leaves : std::uint8_t { Positions, Boxes, Lines, Ends };
  struct Tree {
    Leaves leaves = Leaves::Positions;
    std::vector<std::uint32_t> ids;  // leaf after leaf
    std::vector<QBox> own;           // Boxes, Lines: one per id
    std::vector<QPointF> ends;       // Ends: two per id
    // levels[0] the leaves, each level's nodes in a row, the last level
    // the root's children; the root's box in double precision.
    std::vector<std::vector<QBox>> levels;
    double root[4] = {0, 0, 0, 0};
    std::size_t Bytes() const;
  };

 private:
  struct Walk;
  bool Exact(std::uint32_t i, Walk& w) const;
  void Visit(const Tree& tree, Walk& w) const;
  void Leaf(const Tree& tree, std::size_t leaf, const double box[4], Walk& w) const;
  void Run(const QRectF& area, Walk& w) const;

  const geom::Primitives* primitives_ = nullptr;
  Tree small_, boxes_;
  std::vector<Tree> lines_;  // the longest first
  std::vector<std::uint32_t> far_;
};

}  // namespace zuv::hostapp
