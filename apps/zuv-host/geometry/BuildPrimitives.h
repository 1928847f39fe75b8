// Turns a drawing's view geometry into primitives: plan view (world XY),
// block references expanded from their definitions, curves, hatches and
// texts laid out, colours resolved. Needs no widgets and may run on a
// worker thread (it measures texts with QtGui's font metrics).
#pragma once

#include <cstddef>
#include <memory>

#include "Primitives.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp::geom {

struct Limits {
  int maxNesting = 16;                   // block-in-block depth
  std::size_t maxShapes = 4'000'000;     // shapes drawn in total, blocks expanded
  double maxSceneSize = 1e6;             // larger drawings get a unit > 1
  std::size_t maxPatternSegments = 4'000'000;  // hatch pattern lines in total;
                                               // past it hatches show their boundary
  // Memory the primitives may take (PrimitiveBytes): a base, and as much
  // again for every model-space entity, so that a small drawing whose
  // blocks nest deep stays small and a large one is drawn whole.
  std::size_t maxBytes = 192u << 20;
  std::size_t bytesPerEntity = 512;
};

// Several threads (0: one per usable core) draw ranges of model space of
// at least `minRange` shapes side by side and join them in order: the same
// primitives as one thread gives (where a limit is reached, the ranges are
// drawn again in turn).
struct Threads {
  unsigned count = 1;
  std::size_t minRange = 4096;
};

Primitives BuildPrimitives(const drawing::view::ViewGeometry& geometry, const Limits& limits = {},
                           const Threads& threads = {});

// The same primitives from geometry handed over: model space's shapes are
// given back as they are drawn (ShapeList::Discard), and the geometry is
// freed on return, so that the geometry and the primitives are not held
// whole at once.
Primitives BuildPrimitives(std::unique_ptr<drawing::view::ViewGeometry> geometry,
                           const Limits& limits = {}, const Threads& threads = {});

// The colour of block references that could not be drawn.
inline constexpr QRgb kMarkerColor = 0xffff8c00u;

}  // namespace zuv::hostapp::geom
