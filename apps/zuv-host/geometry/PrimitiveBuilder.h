// Private to the primitives' files: the builder that draws view geometry
// as primitives (BuildPrimitives.cpp drives it on ranges and threads).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AciColor.h"
#include "BuildPrimitives.h"
#include "Curves.h"
#include "Hatch.h"
#include "TextLayout.h"
#include "Transform.h"

namespace zuv::hostapp::geom {

namespace view = drawing::view;
using host::Point;

inline constexpr double kDegree = std::numbers::pi / 180.0;
// Leader arrows without a size of their own (the metric DIMASZ).
inline constexpr double kDefaultArrowSize = 2.5;
// Pattern segments of one hatch at most.
inline constexpr std::size_t kMaxHatchSegments = 200'000;

inline bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
inline bool Finite(const QRectF& r) { return Finite(r.topLeft()) && Finite(r.bottomRight()); }


// The entities' anchors (a point where each lies, in its own coordinates)
// of every `stride`-th shape of model space, a sample of 100,000 or more of
// a large one, and the median of them by axis: a scene origin near most of
// the entities.
struct AnchorSample {
  explicit AnchorSample(std::size_t modelSpace)
      : stride(std::max<std::size_t>(1, modelSpace / 100'000)) {}
  // A piece of model space whose first shape is model-space shape `first`,
  // or its anchors (view::ModelSpacePieces::Anchors).
  void Add(const view::ShapeList& shapes, std::size_t first);
  void Add(std::span<const std::array<double, 2>> anchors, std::size_t first);
  std::optional<QPointF> Median();

  std::size_t stride;
  std::vector<double> xs, ys;

 private:
  void Add(QPointF anchor);
};

class Builder {
 public:
  // Ranges drawn side by side tell each other what they spent, now and
  // then, so that together they stop near the budget, not at a multiple of
  // it; one that finds the whole spent stops as if cut (and then the ranges
  // are drawn again in turn).
  struct Shared {
    std::atomic<std::size_t> shapes{0}, bytes{0};
  };

  Builder(const view::ViewGeometry& g, const Limits& limits)
      : g_(g), limits_(limits), patternBudget_(limits.maxPatternSegments) {
    auto names = std::make_shared<Names>();
    for (const view::Block& b : g.blocks) names->blocks.try_emplace(b.name, &b);
    for (const view::LayerStyle& l : g.layers) names->layers.try_emplace(l.name, &l);
    names_ = std::move(names);
  }

  Primitives Build() {
    Begin();
    DrawRange(0, g_.modelSpace.size());
    return Finish();
  }

  // The scene's origin and the memory budget, before any range is drawn.
  void Begin();
  // The same for a model space of n shapes that the geometry does not
  // hold; `median` gives MedianAnchor's point of it, asked only when the
  // extents span more than the scene may.
  void Begin(std::size_t n, const std::function<std::optional<QPointF>()>& median);

  // A builder for a range of model space, with the same origin and budget.
  std::unique_ptr<Builder> ForRange(Shared& shared) const {
    auto b = std::unique_ptr<Builder>(new Builder(g_, limits_, names_));
    b->shared_ = &shared;
    b->out_.origin = out_.origin;
    b->maxBytes_ = maxBytes_;
    b->modelSpace_ = modelSpace_;
    return b;
  }

  void DrawRange(std::size_t from, std::size_t to) { DrawShapes(g_.modelSpace, from, to, 0); }

  // Shapes [from, to) of a piece of model space whose first shape is
  // model-space shape `first`.
  void DrawShapes(const view::ShapeList& shapes, std::size_t from, std::size_t to,
                  std::size_t first) {
    Context top;
    top.toScene = Affine3::Translation({-out_.origin.x(), -out_.origin.y(), 0});
    for (std::size_t i = from; i < to && !out_.truncated; ++i) {
      const std::uint32_t record = shapes[i].record;
      entity_ = record != drawing::view::kNoRecord ? record : static_cast<EntityIndex>(first + i);
      Draw(shapes[i], top, 0);
      if (out_.truncated) out_.omitted = modelSpace_ - (first + i);
    }
  }

  // Whether ranges drawn apart, each within the whole budget, drew what
  // one builder drawing them in turn would: no limit was reached by any of
  // them, nor by all together.
  static bool WithinLimits(const std::vector<std::unique_ptr<Builder>>& ranges,
                           const Limits& limits) {
    Spent spent;
    for (const auto& r : ranges)
      if (!r->AddTo(spent, limits)) return false;
    return true;
  }

  // What ranges drawn so far spent together. AddTo adds this range's: false
  // when it reached a limit, or the ranges up to it together did; the ranges
  // before it then drew what one builder drawing them in turn would.
  struct Spent {
    std::size_t shapes = 0, bytes = 0, pattern = 0;
  };
  bool AddTo(Spent& spent, const Limits& limits) const {
    if (out_.truncated || patternRefused_) return false;
    spent.shapes += shapes_;
    spent.bytes += out_.bytes;
    spent.pattern += limits.maxPatternSegments - patternBudget_;
    return spent.shapes <= limits.maxShapes && spent.bytes <= maxBytes_ &&
           spent.pattern <= limits.maxPatternSegments;
  }

  // Takes the counts, bounds and rays of ranges drawn after the ones taken
  // so far; `items` is the place of their primitives, which the caller
  // moves there.
  void Take(Builder& r) {
    shapes_ += r.shapes_;
    out_.bytes += r.out_.bytes;
    patternBudget_ -= limits_.maxPatternSegments - r.patternBudget_;
    if (r.hasBounds_) {
      if (!hasBounds_) {
        min_ = r.min_;
        max_ = r.max_;
        hasBounds_ = true;
      } else {
        min_ = QPointF(std::min(min_.x(), r.min_.x()), std::min(min_.y(), r.min_.y()));
        max_ = QPointF(std::max(max_.x(), r.max_.x()), std::max(max_.y(), r.max_.y()));
      }
    }
    rays_.insert(rays_.end(), r.rays_.begin(), r.rays_.end());
  }
  Primitives& Out() { return out_; }

  Primitives Finish() {
    if (hasBounds_) bounds_ = QRectF(min_, max_);
    out_.bounds = bounds_;
    AddRays();
    const double size = std::max(out_.bounds.width(), out_.bounds.height());
    if (size > limits_.maxSceneSize) Rescale(size / limits_.maxSceneSize);
    out_.ShrinkToFit();
    return std::move(out_);
  }

 private:
  struct Context {
    Affine3 toScene;
    std::string_view layer;     // the insert's layer, for shapes on layer "0"
    QRgb color = AciColor(7).rgba();  // the insert's colour, for colour by block
    bool inBlock = false;
  };

  bool Spend() {
    if (out_.truncated) return false;
    if (shapes_ >= limits_.maxShapes) {
      out_.truncated = true;
      return false;
    }
    ++shapes_;
    if (shared_ && ++unsharedShapes_ >= kShareShapes) return Share();
    return true;
  }

  static constexpr std::size_t kShareShapes = 4096, kShareBytes = 1 << 20;
  bool Share() {
    const std::size_t shapes = shared_->shapes.fetch_add(unsharedShapes_) + unsharedShapes_;
    const std::size_t bytes = shared_->bytes.fetch_add(unsharedBytes_) + unsharedBytes_;
    unsharedShapes_ = unsharedBytes_ = 0;
    if (shapes > limits_.maxShapes || bytes > maxBytes_) out_.truncated = true;
    return !out_.truncated;
  }

  void Draw(const view::Shape& s, const Context& ctx, int depth) {
    if (!Spend()) return;
    std::string_view layer = s.layer;
    if (ctx.inBlock && layer == "0") layer = ctx.layer;
    const auto& layers = names_->layers;
    auto it = layers.find(layer);
    const view::LayerStyle* style = it == layers.end() ? nullptr : it->second;
    if (style && !style->visible) return;
    QRgb color;
    if (s.color == 256)
      color = style ? AciColor(std::abs(style->color)).rgba() : AciColor(7).rgba();
    else if (s.color == 0)
      color = ctx.color;
    else
      color = AciColor(std::abs(s.color)).rgba();
    if (s.trueColor) color = 0xff000000u | (s.trueColor & 0xFFFFFFu);
    view::Visit([&](const auto& geo) { Shape(geo, ctx, layer, color, depth); }, s.geometry);
  }

  // --- output -------------------------------------------------------------
  // Whether a primitive of that box and size is drawn: spends its bytes and
  // widens the bounds; the caller adds it then.
  bool Admit(const QRectF& box, std::size_t bytes) {
    if (!Finite(box) || out_.truncated) return false;
    if (bytes > maxBytes_ - out_.bytes) {
      out_.truncated = true;
      return false;
    }
    out_.bytes += bytes;
    if (shared_ && (unsharedBytes_ += bytes) >= kShareBytes && !Share()) return false;
    Include(box);
    return true;
  }

  template <class S>
  void Emit(const S& shape, QRgb color, const QRectF& box) {
    if (Admit(box, PrimitiveBytes(shape))) out_.Add(shape, color, entity_);
  }

  void AddStroke(QRgb color, std::vector<QPointF> pts, bool closed) {
    if (pts.empty()) return;
    const QRectF box = PointsBounds(pts);
    Emit(Stroke{std::move(pts), closed}, color, box);
  }

  void AddEllipse(QRgb color, const Ellipse& e) { Emit(e, color, EllipseBounds(e)); }

  void AddFill(QRgb color, const Fill& f) {
    std::vector<QPointF> all;
    for (const Ring& r : f.rings) all.insert(all.end(), r.begin(), r.end());
    if (all.empty()) return;
    Emit(f, color, PointsBounds(all));
  }

  void AddSegments(QRgb color, std::vector<QPointF> pts) {
    if (pts.size() < 2) return;
    const QRectF box = PointsBounds(pts);
    Emit(Segments{std::move(pts)}, color, box);
  }

  void AddText(QRgb color, const TextRun& run) { Emit(run, color, TextBox(run)); }

  void AddPoint(QRgb color, QPointF q, bool marker) {
    Emit(PointMark{q, marker}, color, QRectF(q, QSizeF(0, 0)));
  }

  // The corners are kept apart (not as a QRectF, whose width rounds), so
  // that ranges drawn apart give the same bounds.
  void Include(const QRectF& r) {
    if (!hasBounds_) {
      min_ = r.topLeft();
      max_ = r.bottomRight();
      hasBounds_ = true;
      return;
    }
    min_ = QPointF(std::min(min_.x(), r.left()), std::min(min_.y(), r.top()));
    max_ = QPointF(std::max(max_.x(), r.right()), std::max(max_.y(), r.bottom()));
  }

  // --- shapes -------------------------------------------------------------
  void Shape(const view::Line& l, const Context& ctx, std::string_view, QRgb color, int);
  Ellipse ArcInScene(const Affine3& toScene, const Point& center, double r, double t0,
                     double t1);
  void Shape(const view::Circle& c, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Arc& a, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Polyline& pl, const Context& ctx, std::string_view, QRgb color, int);
  void WidePolyline(const view::Polyline& pl, const QTransform& plan, QRgb color);
  static bool Inside(const Ring& r, QPointF p);
  static double SignedArea(const Ring& r);
  void MeshGrid(const view::Polyline& pl, const Context& ctx, QRgb color);
  void Polyface(const view::Polyline& pl, const Context& ctx, QRgb color);
  void Shape(const view::PointShape& pt, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Text& t, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Ellipse& el, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Spline& sp, const Context& ctx, std::string_view, QRgb color, int);
  static std::vector<Point> SplinePoints(const view::Spline& sp);
  static Ring LoopRing(const view::HatchLoop& loop);
  static Ring JoinEdges(std::vector<Ring> parts);
  void Shape(const view::Hatch& h, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Face& f, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::RayShape& r, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::MLeader& m, const Context& ctx, std::string_view layer, QRgb color,
             int depth);
  void Shape(const view::Leader& l, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Mesh& m, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Wipeout& w, const Context& ctx, std::string_view, QRgb color, int);
  void Shape(const view::Insert& ins, const Context& ctx, std::string_view layer, QRgb color,
             int depth);

  void AddRays();
  static bool ClipSegment(const QRectF& r, QPointF& a, QPointF& b);
  void Rescale(double unit);

  const view::ViewGeometry& g_;
  Limits limits_;
  Primitives out_;
  // Blocks and layers by name, shared by the builders of ranges.
  struct Names {
    std::unordered_map<std::string_view, const view::Block*> blocks;
    std::unordered_map<std::string_view, const view::LayerStyle*> layers;
  };
  Builder(const view::ViewGeometry& g, const Limits& limits, std::shared_ptr<const Names> names)
      : g_(g), limits_(limits), names_(std::move(names)),
        patternBudget_(limits.maxPatternSegments) {}
  std::shared_ptr<const Names> names_;
  Shared* shared_ = nullptr;  // ranges side by side only
  std::size_t unsharedShapes_ = 0, unsharedBytes_ = 0;
  std::vector<const view::Block*> stack_;
  struct Ray {
    QPointF start;
    QPointF direction;  // unit length
    bool bothWays;
    QRgb color;
    EntityIndex entity;
  };
  std::vector<Ray> rays_;
  std::unordered_map<const view::Hatch*, std::vector<QPointF>> patterns_;
  std::size_t patternBudget_ = 0;
  bool patternRefused_ = false;  // a hatch showed its boundary for the budget
  std::size_t shapes_ = 0;
  std::size_t maxBytes_ = 0;
  std::size_t modelSpace_ = 0;  // shapes in model space (Begin)
  EntityIndex entity_ = kNoEntity;
  bool hasBounds_ = false;
  QPointF min_, max_;  // of everything emitted
  QRectF bounds_;
};

}  // namespace zuv::hostapp::geom
