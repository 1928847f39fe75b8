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

// The same primitives from model space handed over in pieces by a load
// (drawing::LoadOptions::modelSpace): each piece is drawn on the thread that
// read it and given back, so that model space is never held whole. Where a
// limit is reached, the pieces before the one that reached it are kept and
// the rest is read again and drawn in turn.
Primitives BuildPrimitives(const drawing::view::ViewGeometry& geometry,
                           drawing::view::ModelSpacePieces& modelSpace, const Limits& limits = {});

// What a load hands model space to: draws it (the above) while the load
// runs.
class PrimitiveSink final : public drawing::view::ModelSpaceSink {
 public:
  explicit PrimitiveSink(const Limits& limits = {}) : limits_(limits) {}
  void Take(const drawing::view::ViewGeometry& geometry,
            drawing::view::ModelSpacePieces& modelSpace) override;
  // Whether the load handed model space over; the primitives then are here
  // (TakePrimitives), and the view geometry holds no model space.
  bool Taken() const noexcept { return taken_; }
  Primitives TakePrimitives() { return std::move(primitives_); }
  double Milliseconds() const noexcept { return ms_; }  // spent in Take

 private:
  Limits limits_;
  bool taken_ = false;
  Primitives primitives_;
  double ms_ = 0.0;
};

// The colour of block references that could not be drawn.
inline constexpr QRgb kMarkerColor = 0xffff8c00u;

}  // namespace zuv::hostapp::geom
