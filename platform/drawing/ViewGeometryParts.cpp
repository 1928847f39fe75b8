#include "platform/drawing/ViewGeometryBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/drawing/Ocs.h"
#include "platform/drawing/ViewShapeReaders.h"

namespace zuv::drawing {

void ViewGeometryBuilder::Grow(const Point& p) {
  if (Finite(p)) Grow(p, p);
}

// The same as growing by every point of the extents min..max in turn: of
// equal values (0 and -0) the first one stays.
void ViewGeometryBuilder::Grow(const Point& min, const Point& max) {
  if (!grown_) {
    view_.extentsMin = min;
    view_.extentsMax = max;
    grown_ = true;
    return;
  }
  view_.extentsMin = {std::min(view_.extentsMin.X, min.X), std::min(view_.extentsMin.Y, min.Y),
                      std::min(view_.extentsMin.Z, min.Z)};
  view_.extentsMax = {std::max(view_.extentsMax.X, max.X), std::max(view_.extentsMax.Y, max.Y),
                      std::max(view_.extentsMax.Z, max.Z)};
}

void ViewGeometryBuilder::Measure(const view::Shape& s) {
  view::Visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, view::Line>) {
          Grow(g.start);
          Grow(g.end);
        } else if constexpr (std::is_same_v<G, view::Arc> || std::is_same_v<G, view::Circle>) {
          const Point c = Ocs(g.extrusion).ToWorld(g.center);
          Grow({c.X - g.radius, c.Y - g.radius, c.Z});
          Grow({c.X + g.radius, c.Y + g.radius, c.Z});
        } else if constexpr (std::is_same_v<G, view::Polyline>) {
          const Ocs ocs(g.extrusion);
          for (const auto& v : g.vertices) Grow(g.is3d ? v.position : ocs.ToWorld(v.position));
        } else if constexpr (std::is_same_v<G, view::PointShape>) {
          Grow(g.position);
        } else if constexpr (std::is_same_v<G, view::Text>) {
          Grow(Ocs(g.extrusion).ToWorld(g.position));
        } else if constexpr (std::is_same_v<G, view::Insert>) {
          Grow(Ocs(g.extrusion).ToWorld(g.insertion));
        } else if constexpr (std::is_same_v<G, view::Ellipse>) {
          Grow(g.center);
        } else if constexpr (std::is_same_v<G, view::Spline>) {
          for (const Point& p : g.control) Grow(p);
          for (const Point& p : g.fit) Grow(p);
        } else if constexpr (std::is_same_v<G, view::Hatch>) {
          const Ocs ocs(g.extrusion);
          for (const view::HatchLoop& l : g.loops) {
            for (const auto& v : l.vertices) Grow(ocs.ToWorld(v.position));
            for (const auto& edge : l.edges)
              Grow(ocs.ToWorld({edge.a.X, edge.a.Y, g.elevation}));
          }
        } else if constexpr (std::is_same_v<G, view::Face>) {
          const Ocs ocs(g.extrusion);
          for (const Point& p : g.corners) Grow(g.filled ? ocs.ToWorld(p) : p);
        } else if constexpr (std::is_same_v<G, view::Leader>) {
          for (const Point& p : g.vertices) Grow(p);
        } else if constexpr (std::is_same_v<G, view::Mesh>) {
          for (const Point& p : g.vertices) Grow(p);
        } else if constexpr (std::is_same_v<G, view::Wipeout>) {
          for (const Point& p : g.boundary) Grow(p);
        } else if constexpr (std::is_same_v<G, view::MLeader>) {
          for (const auto& l : g.lines)
            for (const Point& p : l) Grow(p);
          if (g.text) Grow(g.text->position);
        }
      },
      s.geometry);
}

void ViewGeometryBuilder::MeasureModelSpace() {
  for (; measured_ < view_.modelSpace.size(); ++measured_) Measure(view_.modelSpace[measured_]);
}

void ViewGeometryBuilder::FinishExtents() {
  auto valid = [](const Point& lo, const Point& hi) {
    return std::isfinite(lo.X) && std::isfinite(hi.X) && std::abs(lo.X) < 1e19 &&
           std::abs(hi.X) < 1e19 && lo.X <= hi.X && lo.Y <= hi.Y;
  };
  if (hasExtMin_ && hasExtMax_ && valid(extMin_, extMax_)) {
    view_.hasExtents = true;
    view_.extentsMin = extMin_;
    view_.extentsMax = extMax_;
    return;
  }
  MeasureModelSpace();
  view_.hasExtents = grown_;
}

view::ViewGeometry ViewGeometryBuilder::Finish() {
  shapes_ = nullptr;
  FinishExtents();
  return std::move(view_);
}

ViewGeometryBuilder::ViewGeometryBuilder(DrawingBuilder& drawing, Part& part,
                                         std::uint64_t bytes, bool keepShapes)
    : b_(drawing), part_(&part), keepShapes_(keepShapes), nextRecord_(1) {
  part.view = std::make_unique<Part::View>();
  // The part's records have their room from the parts' reader. Kept
  // shapes: all parts are alive at once, each freed as it is merged, in
  // mappings of their own that go back to the system at once, with room for
  // as many entities as a part of plain entities of 64 bytes holds (address
  // space only, where unused), which spares the copies of growing.
  const std::size_t expected = static_cast<std::size_t>(bytes / 64);
  if (keepShapes_) {
    view_.modelSpace.UseMappings(view::ShapeList::Mapping::Own);
    view_.modelSpace.reserve(expected);
  } else {
    view_.modelSpace.reserve(kRun);
  }
}

// A run of the part's shapes, complete (no polyline waits for vertices):
// handed over, or measured with their anchors kept; then dropped, so that
// the part holds one run at a time.
void ViewGeometryBuilder::PassOnRun() {
  Part::View& v = *part_->view;
  if (part_->handOver) {
    part_->handOver(view_.modelSpace, v.layers, v.count);
  } else {
    MeasureModelSpace();
    const auto anchors = view::PlanAnchors(view_.modelSpace);
    v.anchors.insert(v.anchors.end(), anchors.begin(), anchors.end());
  }
  v.count += view_.modelSpace.size();
  view_.modelSpace.clear();
  v.layers.clear();
  measured_ = 0;
}

// A mapping of its own, filled on all threads; without huge pages: a fresh
// process's first load waited for them (0.10 to 0.20 s against 0.10 to
// 0.13 s on 15 threads), and later loads were as fast either way.
void ViewGeometryBuilder::ReserveModelSpace(std::size_t n) {
  view_.modelSpace.UseMappings(view::ShapeList::Mapping::Own);
  view_.modelSpace.reserve(view_.modelSpace.size() + n);
  view_.modelSpace.UseMappings(view::ShapeList::Mapping::None);
}

std::string_view ViewGeometryBuilder::Name(std::string_view text) {
  if (!part_) return b_.ViewText(text);
  StringPool& names = part_->view->names;
  const auto [id, added] = names.Insert(text);
  const std::string_view name = names.View(id);
  if (added) part_->symbols.push_back({Part::Kind::ViewName, name, {}});
  return name;
}

void ViewGeometryBuilder::FinishPart() {
  shapes_ = nullptr;
  Part::View& v = *part_->view;
  if (keepShapes_) {
    MeasureModelSpace();
    v.count = view_.modelSpace.size();
    v.shapes = std::move(view_.modelSpace);
  } else {
    PassOnRun();
    view_.modelSpace = view::ShapeList();
    v.layers = decltype(v.layers)();  // room given back, not kept
  }
  v.records = nextRecord_ - 1;
  v.grown = grown_;
  v.min = view_.extentsMin;
  v.max = view_.extentsMax;
}

std::size_t ViewGeometryBuilder::AdoptPart(const Part::View& part, std::uint32_t& firstRecord) {
  MeasureModelSpace();
  if (part.grown) Grow(part.min, part.max);
  firstRecord = nextRecord_;
  nextRecord_ += part.records;
  const std::size_t at = view_.modelSpace.size() + adopted_;
  adopted_ += part.shapes.size();
  view_.modelSpace.reserve(at + part.shapes.size());
  return at;
}

view::ShapeList ViewGeometryBuilder::TakeModelSpace() {
  MeasureModelSpace();
  view::ShapeList shapes = std::move(view_.modelSpace);
  view_.modelSpace = view::ShapeList();
  measured_ = 0;
  return shapes;
}

void ViewGeometryBuilder::AddAdopted() {
  view_.modelSpace.AddConstructed(adopted_);
  adopted_ = 0;
  measured_ = view_.modelSpace.size();
}

}  // namespace zuv::drawing
