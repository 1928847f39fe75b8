// Hatch pattern lines clipped to a hatch's boundary: every ring of the
// boundary counts under the odd-even rule, so islands stay free.
#pragma once

#include <QPointF>
#include <span>
#include <vector>

namespace zuv::hostapp::geom {

// One line family of a pattern, as a hatch stores it (already scaled and
// turned by the hatch's pattern scale and angle): lines through base +
// k * offset along the angle (degrees), dashed by `dashes` (positive: a
// dash, negative: a gap, zero: a dot; empty: solid).
struct PatternLine {
  double angle = 0.0;
  QPointF base;
  QPointF offset;
  std::vector<double> dashes;
};

using Ring = std::vector<QPointF>;

// Appends the segments (point pairs) of the pattern inside rings to out.
// Stops at maxSegments and then returns false.
bool ClipPattern(std::span<const Ring> rings, std::span<const PatternLine> lines,
                 std::vector<QPointF>& out, std::size_t maxSegments);

}  // namespace zuv::hostapp::geom
