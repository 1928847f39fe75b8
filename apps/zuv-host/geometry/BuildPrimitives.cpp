#include "BuildPrimitives.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <numbers>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "AciColor.h"
#include "Curves.h"
#include "Hatch.h"
#include "TextLayout.h"
#include "Transform.h"
#include "support/Threads.h"

namespace zuv::hostapp::geom {

namespace view = drawing::view;
using host::Point;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Leader arrows without a size of their own (the metric DIMASZ).
constexpr double kDefaultArrowSize = 2.5;
// Pattern segments of one hatch at most.
constexpr std::size_t kMaxHatchSegments = 200'000;

bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
bool Finite(const QRectF& r) { return Finite(r.topLeft()) && Finite(r.bottomRight()); }

QRectF PointsBounds(const std::vector<QPointF>& pts) {
  if (pts.empty()) return {};
  double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
  for (const QPointF& p : pts) {
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// A point where an entity lies (in its own coordinates, which is near
// enough to find where most entities are), if its kind has one.
template <class G>
std::optional<QPointF> Anchor(const G& g) {
  const auto plan = [](const Point& p) { return QPointF(p.X, p.Y); };
  if constexpr (requires { { g.start } -> std::convertible_to<const Point&>; })
    return plan(g.start);
  else if constexpr (requires { { g.center } -> std::convertible_to<const Point&>; })
    return plan(g.center);
  else if constexpr (requires { { g.position } -> std::convertible_to<const Point&>; })
    return plan(g.position);
  else if constexpr (requires { { g.insertion } -> std::convertible_to<const Point&>; })
    return plan(g.insertion);
  else if constexpr (requires { { g.vertices[0].position } -> std::convertible_to<const Point&>; })
    return g.vertices.empty() ? std::nullopt : std::optional(plan(g.vertices[0].position));
  else
    return std::nullopt;
}

// The median of the entities' anchors, by axis (of a sample of a large
// model space).
std::optional<QPointF> MedianAnchor(const view::ShapeList& shapes) {
  constexpr std::size_t kSample = 100'000;
  const std::size_t stride = std::max<std::size_t>(1, shapes.size() / kSample);
  std::vector<double> xs, ys;
  for (std::size_t i = 0; i < shapes.size(); i += stride) {
    const std::optional<QPointF> a =
        view::Visit([](const auto& g) { return Anchor(g); }, shapes[i].geometry);
    if (!a || !Finite(*a)) continue;
    xs.push_back(a->x());
    ys.push_back(a->y());
  }
  if (xs.empty()) return std::nullopt;
  const auto mid = std::ptrdiff_t(xs.size() / 2);
  std::nth_element(xs.begin(), xs.begin() + mid, xs.end());
  std::nth_element(ys.begin(), ys.begin() + mid, ys.end());
  return QPointF(xs[std::size_t(mid)], ys[std::size_t(mid)]);
}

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
  void Begin() {
    if (g_.hasExtents) {
      out_.origin = QPointF((g_.extentsMin.X + g_.extentsMax.X) / 2,
                            (g_.extentsMin.Y + g_.extentsMax.Y) / 2);
      if (!Finite(out_.origin)) out_.origin = QPointF();
      // A drawing that a few stray entities make huge: the centre of its
      // extents may lie far from everything, and world coordinates minus
      // that centre keep no more than a few digits. Its entities' median
      // point keeps the precision where most of them are.
      const double span = std::max(g_.extentsMax.X - g_.extentsMin.X,
                                   g_.extentsMax.Y - g_.extentsMin.Y);
      if (!(span <= limits_.maxSceneSize))
        if (const auto median = MedianAnchor(g_.modelSpace)) out_.origin = *median;
    }
    const std::size_t n = g_.modelSpace.size();
    const std::size_t perEntity = limits_.bytesPerEntity;
    maxBytes_ = limits_.maxBytes + (perEntity == 0 || n < SIZE_MAX / perEntity ? n * perEntity
                                                                                : SIZE_MAX / 2);
  }

  // A builder for a range of model space, with the same origin and budget.
  std::unique_ptr<Builder> ForRange(Shared& shared) const {
    auto b = std::unique_ptr<Builder>(new Builder(g_, limits_, names_));
    b->shared_ = &shared;
    b->out_.origin = out_.origin;
    b->maxBytes_ = maxBytes_;
    return b;
  }

  void DrawRange(std::size_t from, std::size_t to) {
    Context top;
    top.toScene = Affine3::Translation({-out_.origin.x(), -out_.origin.y(), 0});
    const std::size_t n = g_.modelSpace.size();
    for (std::size_t i = from; i < to && !out_.truncated; ++i) {
      const std::uint32_t record = g_.modelSpace[i].record;
      entity_ = record != drawing::view::kNoRecord ? record : static_cast<EntityIndex>(i);
      Draw(g_.modelSpace[i], top, 0);
      if (out_.truncated) out_.omitted = n - i;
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
  void Shape(const view::Line& l, const Context& ctx, std::string_view, QRgb color, int) {
    AddStroke(color, {ctx.toScene.Plan(l.start), ctx.toScene.Plan(l.end)}, false);
  }

  // A circular arc in object coordinates at an elevation as an ellipse in
  // the scene (non-uniform block scales make it one).
  Ellipse ArcInScene(const Affine3& toScene, const Point& center, double r, double t0,
                     double t1) {
    Ellipse e;
    e.center = toScene.Plan(center);
    e.u = toScene.PlanLinear({r, 0, 0});
    e.v = toScene.PlanLinear({0, r, 0});
    e.t0 = t0;
    e.t1 = t1;
    return e;
  }

  void Shape(const view::Circle& c, const Context& ctx, std::string_view, QRgb color, int) {
    if (!(c.radius > 0) || !std::isfinite(c.radius)) return;
    const Affine3 m = ctx.toScene * Affine3::FromExtrusion(c.extrusion);
    AddEllipse(color, ArcInScene(m, c.center, c.radius, 0, 2 * std::numbers::pi));
  }

  void Shape(const view::Arc& a, const Context& ctx, std::string_view, QRgb color, int) {
    if (!(a.radius > 0) || !std::isfinite(a.radius)) return;
    double sweep = std::fmod(a.endAngle - a.startAngle, 360.0);
    if (!std::isfinite(sweep)) return;
    if (sweep <= 0) sweep += 360.0;
    const Affine3 m = ctx.toScene * Affine3::FromExtrusion(a.extrusion);
    const double t0 = a.startAngle * kDegree;
    AddEllipse(color, ArcInScene(m, a.center, a.radius, t0, t0 + sweep * kDegree));
  }

  void Shape(const view::Polyline& pl, const Context& ctx, std::string_view, QRgb color, int) {
    const auto& v = pl.vertices;
    if (v.empty()) return;
    std::vector<QPointF> pts;
    if (pl.meshColumns > 0 && pl.meshRows > 0) {
      MeshGrid(pl, ctx, color);
      return;
    }
    if (pl.polyface) {
      Polyface(pl, ctx, color);
      return;
    }
    if (pl.is3d) {
      pts.reserve(v.size());
      for (const view::Vertex& x : v) pts.push_back(ctx.toScene.Plan(x.position));
      AddStroke(color, std::move(pts), pl.closed);
      return;
    }
    // 2D: bulges in object coordinates, then to the scene.
    const QTransform plan =
        (ctx.toScene * Affine3::FromExtrusion(pl.extrusion)).PlanTransform(v[0].position.Z);
    const std::size_t segments = pl.closed ? v.size() : v.size() - 1;
    bool wide = false;
    for (std::size_t i = 0; i < segments; ++i)
      wide |= v[i].startWidth > 0 || v[i].endWidth > 0;
    if (wide) {
      WidePolyline(pl, plan, color);
      return;
    }
    pts.push_back(QPointF(v[0].position.X, v[0].position.Y));
    for (std::size_t i = 0; i < segments; ++i) {
      const Point& a = v[i].position;
      const Point& b = v[(i + 1) % v.size()].position;
      AppendBulge(pts, QPointF(a.X, a.Y), QPointF(b.X, b.Y), v[i].bulge);
    }
    for (QPointF& p : pts) p = plan.map(p);
    AddStroke(color, std::move(pts), false);
  }

  // Each segment of a polyline with widths as a filled band, and at each
  // vertex between two bands the wedges that mitre them; all filled under
  // the non-zero rule so that their overlaps stay filled.
  void WidePolyline(const view::Polyline& pl, const QTransform& plan, QRgb color) {
    const auto& v = pl.vertices;
    const std::size_t segments = pl.closed ? v.size() : v.size() - 1;
    struct End {
      QPointF at, normal;
      double half = 0;
    };
    std::vector<std::pair<End, End>> ends;  // start and end of each band
    Fill fill;
    fill.winding = true;
    const auto add = [&](Ring ring) {
      for (QPointF& p : ring) p = plan.map(p);
      if (SignedArea(ring) < 0) std::reverse(ring.begin(), ring.end());
      fill.rings.push_back(std::move(ring));
    };
    for (std::size_t i = 0; i < segments; ++i) {
      const QPointF a(v[i].position.X, v[i].position.Y);
      const Point& bp = v[(i + 1) % v.size()].position;
      const QPointF b(bp.X, bp.Y);
      const double w0 = std::max(v[i].startWidth, 0.0) / 2, w1 = std::max(v[i].endWidth, 0.0) / 2;
      std::vector<QPointF> centre{a};
      AppendBulge(centre, a, b, v[i].bulge);
      Ring left, right;
      QPointF firstNormal, lastNormal;
      const std::size_t n = centre.size();
      for (std::size_t k = 0; k < n; ++k) {
        // The normal from the neighbouring points along the centre line.
        const QPointF d = centre[std::min(k + 1, n - 1)] - centre[k > 0 ? k - 1 : 0];
        const double len = std::hypot(d.x(), d.y());
        if (!(len > 0)) continue;
        const QPointF normal(-d.y() / len, d.x() / len);
        if (left.empty()) firstNormal = normal;
        lastNormal = normal;
        const double w = w0 + (w1 - w0) * static_cast<double>(k) / static_cast<double>(n - 1);
        left.push_back(centre[k] + normal * w);
        right.push_back(centre[k] - normal * w);
      }
      if (left.size() < 2) continue;
      ends.push_back({{a, firstNormal, w0}, {b, lastNormal, w1}});
      Ring band(left.begin(), left.end());
      band.insert(band.end(), right.rbegin(), right.rend());
      add(std::move(band));
    }
    const std::size_t joints = pl.closed ? ends.size() : (ends.empty() ? 0 : ends.size() - 1);
    for (std::size_t i = 0; i < joints; ++i) {
      const End& e1 = ends[i].second;
      const End& e2 = ends[(i + 1) % ends.size()].first;
      if (e1.half <= 0 || e2.half <= 0) continue;
      const QPointF c = e1.at;
      const double d = 1 + QPointF::dotProduct(e1.normal, e2.normal);
      for (double side : {1.0, -1.0}) {
        const QPointF p1 = c + e1.normal * (side * e1.half), p2 = c + e2.normal * (side * e2.half);
        if (d < 0.25) {  // a sharp turn: bevelled
          add({c, p1, p2});
          continue;
        }
        const QPointF mitre = c + (e1.normal + e2.normal) * (side * (e1.half + e2.half) / 2 / d);
        add({c, p1, mitre, p2});
      }
    }
    if (!fill.rings.empty()) AddFill(color, std::move(fill));
  }

  // Even-odd point in polygon.
  static bool Inside(const Ring& r, QPointF p) {
    bool in = false;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      const QPointF& a = r[i];
      const QPointF& b = r[j];
      if ((a.y() > p.y()) != (b.y() > p.y()) &&
          p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
        in = !in;
    }
    return in;
  }

  static double SignedArea(const Ring& r) {
    double a = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const QPointF& p = r[i];
      const QPointF& q = r[(i + 1) % r.size()];
      a += p.x() * q.y() - q.x() * p.y();
    }
    return a / 2;
  }

  void MeshGrid(const view::Polyline& pl, const Context& ctx, QRgb color) {
    const std::size_t rows = static_cast<std::size_t>(pl.meshRows);
    const std::size_t cols = static_cast<std::size_t>(pl.meshColumns);
    if (rows * cols > pl.vertices.size() || rows > pl.vertices.size()) return;
    const auto at = [&](std::size_t r, std::size_t c) {
      return ctx.toScene.Plan(pl.vertices[r * cols + c].position);
    };
    std::vector<QPointF> segments;
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t c = 0; c < cols; ++c) {
        if (c + 1 < cols || (pl.closedColumns && cols > 2)) {
          segments.push_back(at(r, c));
          segments.push_back(at(r, (c + 1) % cols));
        }
        if (r + 1 < rows || (pl.closed && rows > 2)) {
          segments.push_back(at(r, c));
          segments.push_back(at((r + 1) % rows, c));
        }
      }
    if (!segments.empty()) AddSegments(color, std::move(segments));
  }

  void Polyface(const view::Polyline& pl, const Context& ctx, QRgb color) {
    std::vector<QPointF> v;
    v.reserve(pl.vertices.size());
    for (const view::Vertex& x : pl.vertices) v.push_back(ctx.toScene.Plan(x.position));
    std::vector<QPointF> segments;
    const auto& f = pl.faces;
    for (std::size_t i = 0; i < f.size();) {
      const std::size_t n = static_cast<std::size_t>(std::max(f[i], 0));
      if (i + 1 + n > f.size()) break;
      for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t a = f[i + 1 + k], b = f[i + 1 + (k + 1) % n];
        if (a < 0) continue;  // a hidden edge
        const std::size_t ia = static_cast<std::size_t>(a) - 1;
        const std::size_t ib = static_cast<std::size_t>(std::abs(b)) - 1;
        if (a == 0 || b == 0 || ia >= v.size() || ib >= v.size() || ia == ib) continue;
        segments.push_back(v[ia]);
        segments.push_back(v[ib]);
      }
      i += 1 + n;
    }
    if (!segments.empty()) AddSegments(color, std::move(segments));
  }

  void Shape(const view::PointShape& pt, const Context& ctx, std::string_view, QRgb color, int) {
    const QPointF q = ctx.toScene.Plan(pt.position);
    AddPoint(color, q, false);
  }

  void Shape(const view::Text& t, const Context& ctx, std::string_view, QRgb color, int) {
    if (t.text.empty() || !(t.height > 0) || !std::isfinite(t.height)) return;
    if (!t.multiline) {
      // Runs in object coordinates at the text's elevation.
      const QTransform plan =
          (ctx.toScene * Affine3::FromExtrusion(t.extrusion)).PlanTransform(t.position.Z);
      // %%u and %%o in the text: under- and overlined.
      const bool under = t.text.find("%%u") != std::string::npos || t.text.find("%%U") != std::string::npos;
      const bool over = t.text.find("%%o") != std::string::npos || t.text.find("%%O") != std::string::npos;
      for (TextRun& r : LayoutText(t)) {
        r.toScene = r.toScene * plan;
        std::vector<QPointF> lines;
        for (const auto& [on, y] : {std::pair{under, -0.2}, std::pair{over, 1.2}}) {
          if (!on) continue;
          lines.push_back(r.toScene.map(QPointF(0, y)));
          lines.push_back(r.toScene.map(QPointF(r.width, y)));
        }
        AddText(color, std::move(r));
        if (!lines.empty()) AddSegments(color, std::move(lines));
      }
      return;
    }
    // MTEXT: its insertion point and direction are world coordinates; the
    // plane's Y axis is the extrusion cross the direction.
    Point x = t.Format().direction;
    Point z = t.extrusion;
    const double nz = std::sqrt(z.X * z.X + z.Y * z.Y + z.Z * z.Z);
    if (!(nz > 0) || !std::isfinite(nz)) z = {0, 0, 1};
    else z = {z.X / nz, z.Y / nz, z.Z / nz};
    // Only the part of the direction in the plane counts.
    const double along = x.X * z.X + x.Y * z.Y + x.Z * z.Z;
    x = {x.X - along * z.X, x.Y - along * z.Y, x.Z - along * z.Z};
    const double nx = std::sqrt(x.X * x.X + x.Y * x.Y + x.Z * x.Z);
    if (!(nx > 0) || !std::isfinite(nx)) return;
    x = {x.X / nx, x.Y / nx, x.Z / nx};
    const Point y{z.Y * x.Z - z.Z * x.Y, z.Z * x.X - z.X * x.Z, z.X * x.Y - z.Y * x.X};
    const QPointF sx = ctx.toScene.PlanLinear(x), sy = ctx.toScene.PlanLinear(y);
    const QPointF at = ctx.toScene.Plan(t.position);
    const QTransform plane(sx.x(), sx.y(), sy.x(), sy.y(), at.x(), at.y());
    MTextLayout layout = LayoutMText(t);
    const view::TextFormat& format = t.Format();
    if (format.background && !layout.runs.empty()) {
      // The box behind the text: its runs, a margin of (scale - 1) / 2
      // text heights around, the reference width where it has one.
      QRectF box;
      for (const MTextLayout::Run& r : layout.runs) box |= TextBox(r.run);
      const double margin = (format.backgroundScale - 1) / 2 * t.height;
      if (format.width > 0) {
        const int h = (std::clamp<int>(format.attachment, 1, 9) - 1) % 3;
        const double left = -format.width * h / 2.0;
        box.setLeft(std::min(box.left(), left));
        box.setRight(std::max(box.right(), left + format.width));
      }
      box.adjust(-margin, -margin, margin, margin);
      Fill f;
      f.rings.push_back({plane.map(box.topLeft()), plane.map(box.topRight()),
                         plane.map(box.bottomRight()), plane.map(box.bottomLeft())});
      f.mask = format.background == 2;
      QRgb fill = color;
      if (format.backgroundTrueColor) fill = 0xff000000u | (format.backgroundTrueColor & 0xFFFFFFu);
      else if (format.backgroundAci >= 1 && format.backgroundAci <= 255) fill = AciColor(format.backgroundAci).rgba();
      AddFill(fill, std::move(f));
    }
    for (MTextLayout::Run& r : layout.runs) {
      r.run.toScene = r.run.toScene * plane;
      AddText(r.color ? r.color : color, std::move(r.run));
    }
    if (!layout.lines.empty()) {
      for (QPointF& p : layout.lines) p = plane.map(p);
      AddSegments(color, std::move(layout.lines));
    }
  }

  void Shape(const view::Ellipse& el, const Context& ctx, std::string_view, QRgb color, int) {
    if (!(el.ratio > 0) || !std::isfinite(el.ratio)) return;
    Point z = el.extrusion;
    const double nz = std::sqrt(z.X * z.X + z.Y * z.Y + z.Z * z.Z);
    if (!(nz > 0) || !std::isfinite(nz)) z = {0, 0, 1};
    else z = {z.X / nz, z.Y / nz, z.Z / nz};
    const Point& m = el.majorAxis;
    const Point minor{(z.Y * m.Z - z.Z * m.Y) * el.ratio, (z.Z * m.X - z.X * m.Z) * el.ratio,
                      (z.X * m.Y - z.Y * m.X) * el.ratio};
    Ellipse e;
    e.center = ctx.toScene.Plan(el.center);
    e.u = ctx.toScene.PlanLinear(m);
    e.v = ctx.toScene.PlanLinear(minor);
    e.t0 = el.start;
    e.t1 = el.end;
    if (!std::isfinite(e.t0) || !std::isfinite(e.t1)) return;
    e.t0 = std::fmod(e.t0, 2 * std::numbers::pi);
    e.t1 = std::fmod(e.t1, 2 * std::numbers::pi);
    while (e.t1 <= e.t0 + 1e-12) e.t1 += 2 * std::numbers::pi;
    AddEllipse(color, e);
  }

  void Shape(const view::Spline& sp, const Context& ctx, std::string_view, QRgb color, int) {
    std::vector<Point> pts = SplinePoints(sp);
    std::vector<QPointF> out;
    out.reserve(pts.size());
    for (const Point& p : pts) out.push_back(ctx.toScene.Plan(p));
    AddStroke(color, std::move(out), false);
  }

  static std::vector<Point> SplinePoints(const view::Spline& sp) {
    std::vector<Point> pts;
    if (!sp.control.empty())
      pts = EvaluateSpline(sp.degree, sp.knots, sp.control, sp.weights);
    if (pts.empty() && sp.fit.size() >= 2) {
      const Point none{};
      pts = InterpolateFitPoints(sp.fit, sp.tangents.size() == 2 ? sp.tangents[0] : none,
                                 sp.tangents.size() == 2 ? sp.tangents[1] : none);
      if (sp.closed && !pts.empty()) pts.push_back(pts.front());
    }
    if (pts.empty()) pts = sp.control;  // inconsistent knots: the control polygon
    return pts;
  }

  // A hatch boundary path as a ring in object coordinates.
  static Ring LoopRing(const view::HatchLoop& loop) {
    Ring ring;
    if (!loop.vertices.empty()) {
      const auto& v = loop.vertices;
      ring.push_back(QPointF(v[0].position.X, v[0].position.Y));
      for (std::size_t i = 0; i < v.size(); ++i) {
        const Point& a = v[i].position;
        const Point& b = v[(i + 1) % v.size()].position;
        AppendBulge(ring, QPointF(a.X, a.Y), QPointF(b.X, b.Y), v[i].bulge);
      }
      return ring;
    }
    // Each edge's points from its start to its end, joined below.
    std::vector<Ring> parts;
    parts.reserve(loop.edges.size());
    for (const view::HatchEdge& e : loop.edges) {
      using K = view::HatchEdge::Kind;
      Ring& part = parts.emplace_back();
      switch (e.kind) {
        case K::Line:
          part.emplace_back(e.a.X, e.a.Y);
          part.emplace_back(e.b.X, e.b.Y);
          break;
        case K::Arc:
        case K::Ellipse: {
          double sweep = std::fmod(e.end - e.start, 360.0);
          if (!std::isfinite(sweep)) break;
          if (sweep <= 0) sweep += 360.0;
          if (std::abs(e.end - e.start) >= 360.0) sweep = 360.0;
          const QPointF c(e.a.X, e.a.Y);
          Ellipse el;
          el.center = c;
          double ratio = 1;
          if (e.kind == K::Arc) {
            el.u = QPointF(e.radius, 0);
            el.v = QPointF(0, e.radius);
          } else {
            ratio = e.radius;
            el.u = QPointF(e.b.X, e.b.Y);
            el.v = QPointF(-e.b.Y * ratio, e.b.X * ratio);
          }
          // Angles to parameters of the ellipse.
          const auto param = [&](double deg) {
            const double a = deg * kDegree;
            return std::atan2(std::sin(a) / ratio, std::cos(a));
          };
          double t0 = param(e.start);
          double t1 = t0 + sweep * kDegree;
          if (e.kind == K::Ellipse) {
            t1 = param(e.end);
            while (t1 <= t0 + 1e-12) t1 += 2 * std::numbers::pi;
            if (sweep >= 360.0) t1 = t0 + 2 * std::numbers::pi;
          }
          el.t0 = t0;
          el.t1 = t1;
          std::vector<QPointF> pts = EllipsePoints(el, std::max(8, static_cast<int>(std::ceil((t1 - t0) / (2 * std::numbers::pi) * 72))));
          if (!e.ccw) std::reverse(pts.begin(), pts.end());
          part = std::move(pts);
          break;
        }
        case K::Spline:
          if (e.spline)
            for (const Point& p : SplinePoints(*e.spline)) part.emplace_back(p.X, p.Y);
          break;
      }
      if (part.empty()) parts.pop_back();
    }
    return JoinEdges(std::move(parts));
  }

  // The edges of a boundary path joined end to start. Some writers store a
  // path's edges in no particular order or direction (a triangle as
  // A-B, A-C, B-C); in file order such a path would enclose nothing. Each
  // next edge is the one, in file order if it fits, that starts or (turned
  // round) ends nearest the ring's end.
  static Ring JoinEdges(std::vector<Ring> parts) {
    Ring ring;
    if (parts.empty()) return ring;
    QRectF box = PointsBounds(parts[0]);
    for (const Ring& p : parts) box |= PointsBounds(p);
    const double tolerance = 1e-6 * std::max({box.width(), box.height(), 1e-300});
    const auto gap = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    // Searching is quadratic; long paths are taken as they come.
    const bool search = parts.size() <= 1024;
    std::vector<bool> used(parts.size(), false);
    ring = std::move(parts[0]);
    used[0] = true;
    for (std::size_t n = 1, next = 1; n < parts.size(); ++n) {
      while (next < parts.size() && used[next]) ++next;
      const QPointF end = ring.back();
      std::size_t best = next;
      bool flip = gap(parts[next].back(), end) < gap(parts[next].front(), end);
      double bestGap = std::min(gap(parts[next].front(), end), gap(parts[next].back(), end));
      if (search && bestGap > tolerance) {
        for (std::size_t i = next + 1; i < parts.size() && bestGap > tolerance; ++i) {
          if (used[i]) continue;
          const double start = gap(parts[i].front(), end), stop = gap(parts[i].back(), end);
          if (std::min(start, stop) < bestGap) {
            best = i;
            flip = stop < start;
            bestGap = std::min(start, stop);
          }
        }
      }
      Ring& part = parts[best];
      if (flip) std::reverse(part.begin(), part.end());
      ring.insert(ring.end(), part.begin(), part.end());
      used[best] = true;
    }
    return ring;
  }

  void Shape(const view::Hatch& h, const Context& ctx, std::string_view, QRgb color, int) {
    std::vector<Ring> rings;
    for (const view::HatchLoop& l : h.loops) {
      Ring r = LoopRing(l);
      if (r.size() >= 3) rings.push_back(std::move(r));
    }
    if (rings.empty()) return;
    // Style "outermost" (1) fills the outer paths and their first islands,
    // "ignore" (2) the outer paths only; "normal" (0) every level.
    if ((h.style == 1 || h.style == 2) && rings.size() > 1 && rings.size() <= 500) {
      const std::size_t keep = h.style == 1 ? 1 : 0;  // deepest level kept
      std::vector<Ring> kept;
      for (std::size_t i = 0; i < rings.size(); ++i) {
        std::size_t depth = 0;
        for (std::size_t j = 0; j < rings.size(); ++j)
          if (j != i && Inside(rings[j], rings[i][0])) ++depth;
        if (depth <= keep) kept.push_back(rings[i]);
      }
      rings = std::move(kept);
    }
    const QTransform plan =
        (ctx.toScene * Affine3::FromExtrusion(h.extrusion)).PlanTransform(h.elevation);
    if (h.solid || h.pattern.empty()) {
      if (!h.solid) return;  // a pattern without lines draws nothing
      Fill f;
      for (Ring& r : rings) {
        for (QPointF& p : r) p = plan.map(p);
        f.rings.push_back(std::move(r));
      }
      AddFill(color, std::move(f));
      return;
    }
    // Pattern lines in the hatch's own coordinates, once for a hatch that
    // many block references show.
    auto cached = patterns_.find(&h);
    if (cached == patterns_.end()) {
      std::vector<PatternLine> lines;
      for (const view::PatternLine& pl : h.pattern)
        lines.push_back({pl.angle, QPointF(pl.baseX, pl.baseY), QPointF(pl.offsetX, pl.offsetY),
                         pl.dashes});
      std::vector<QPointF> segments;
      ClipPattern(rings, lines, segments, kMaxHatchSegments);
      cached = patterns_.emplace(&h, std::move(segments)).first;
    }
    const std::vector<QPointF>& local = cached->second;
    if (local.empty()) return;
    if (local.size() / 2 > patternBudget_) {
      // Past the budget for pattern lines: the boundary shows where it is.
      patternRefused_ = true;
      for (Ring& r : rings) {
        for (QPointF& p : r) p = plan.map(p);
        AddStroke(color, std::move(r), true);
      }
      return;
    }
    patternBudget_ -= local.size() / 2;
    std::vector<QPointF> segments(local.size());
    for (std::size_t i = 0; i < local.size(); ++i) segments[i] = plan.map(local[i]);
    AddSegments(color, std::move(segments));
  }

  void Shape(const view::Face& f, const Context& ctx, std::string_view, QRgb color, int) {
    if (f.filled) {
      const Affine3 m = ctx.toScene * Affine3::FromExtrusion(f.extrusion);
      Ring ring;
      for (const Point& p : f.corners) {
        const QPointF q = m.Plan(p);
        if (ring.empty() || q != ring.back()) ring.push_back(q);
      }
      if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      Fill fill;
      fill.rings.push_back(std::move(ring));
      AddFill(color, std::move(fill));
      return;
    }
    std::vector<QPointF> segments;
    for (int i = 0; i < 4; ++i) {
      if (f.hiddenEdges & (1 << i)) continue;
      const QPointF a = ctx.toScene.Plan(f.corners[i]), b = ctx.toScene.Plan(f.corners[(i + 1) % 4]);
      if (a == b) continue;
      segments.push_back(a);
      segments.push_back(b);
    }
    if (!segments.empty()) AddSegments(color, std::move(segments));
  }

  void Shape(const view::RayShape& r, const Context& ctx, std::string_view, QRgb color, int) {
    const QPointF a = ctx.toScene.Plan(r.start);
    QPointF d = ctx.toScene.PlanLinear(r.direction);
    const double n = std::hypot(d.x(), d.y());
    if (!(n > 0) || !std::isfinite(n) || !Finite(a)) return;  // seen end-on: nothing in plan
    rays_.push_back({a, d / n, r.bothWays, color, entity_});
  }

  void Shape(const view::MLeader& m, const Context& ctx, std::string_view layer, QRgb color,
             int depth) {
    for (const auto& line : m.lines) {
      view::Leader l;
      l.vertices = line;
      l.arrow = m.arrows;
      l.arrowSize = m.arrowSize;
      Shape(l, ctx, layer, color, depth);
    }
    if (m.text) Shape(*m.text, ctx, layer, color, depth);
  }

  void Shape(const view::Leader& l, const Context& ctx, std::string_view, QRgb color, int) {
    if (l.vertices.size() < 2) return;
    std::vector<Point> path = l.vertices;
    if (l.spline && path.size() > 2) path = InterpolateFitPoints(path, {}, {});
    std::vector<QPointF> pts;
    for (const Point& p : path) pts.push_back(ctx.toScene.Plan(p));
    const QPointF tip = pts[0];
    const QPointF next = ctx.toScene.Plan(l.vertices[1]);
    AddStroke(color, std::move(pts), false);
    if (!l.arrow) return;
    const QPointF dir = next - tip;
    const double length = std::hypot(dir.x(), dir.y());
    if (!(length > 0)) return;
    // The arrow's size in the leader's units: as its style overrides say,
    // else the metric default, at most half the first segment; mapped like
    // the leader.
    const Point w0 = l.vertices[0], w1 = l.vertices[1];
    const double worldLength = std::sqrt((w1.X - w0.X) * (w1.X - w0.X) + (w1.Y - w0.Y) * (w1.Y - w0.Y) +
                                         (w1.Z - w0.Z) * (w1.Z - w0.Z));
    double size = l.arrowSize > 0 ? l.arrowSize : kDefaultArrowSize;
    size = std::min(size, worldLength / 2);
    if (!(worldLength > 0)) return;
    const double f = size / worldLength;
    const QPointF along = dir * f;
    const QPointF across(-along.y() / 6, along.x() / 6);  // a third as wide as long
    Fill arrow;
    arrow.rings.push_back({tip, tip + along + across, tip + along - across});
    AddFill(color, std::move(arrow));
  }

  void Shape(const view::Mesh& m, const Context& ctx, std::string_view, QRgb color, int) {
    std::vector<QPointF> v;
    v.reserve(m.vertices.size());
    for (const Point& p : m.vertices) v.push_back(ctx.toScene.Plan(p));
    std::vector<QPointF> segments;
    for (std::size_t i = 0; i < m.faces.size();) {
      const std::size_t n = static_cast<std::size_t>(std::max(m.faces[i], 0));
      if (i + 1 + n > m.faces.size()) break;
      for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t a = m.faces[i + 1 + k], b = m.faces[i + 1 + (k + 1) % n];
        if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= v.size() ||
            static_cast<std::size_t>(b) >= v.size())
          continue;
        segments.push_back(v[a]);
        segments.push_back(v[b]);
      }
      i += 1 + n;
    }
    if (!segments.empty()) AddSegments(color, std::move(segments));
  }

  void Shape(const view::Wipeout& w, const Context& ctx, std::string_view, QRgb color, int) {
    Ring ring;
    for (const Point& p : w.boundary) ring.push_back(ctx.toScene.Plan(p));
    if (ring.size() < 3) return;
    Fill f;
    f.rings.push_back(std::move(ring));
    f.mask = true;
    AddFill(color, std::move(f));
  }

  void Shape(const view::Insert& ins, const Context& ctx, std::string_view layer, QRgb color,
             int depth) {
    const auto& blocks = names_->blocks;
    auto it = blocks.find(ins.block);
    const view::Block* block = it == blocks.end() ? nullptr : it->second;
    const bool cyclic = block && std::find(stack_.begin(), stack_.end(), block) != stack_.end();
    if (!block || cyclic || depth >= limits_.maxNesting) {
      const QPointF q = (ctx.toScene * Affine3::FromExtrusion(ins.extrusion)).Plan(ins.insertion);
      AddPoint(kMarkerColor, q, true);
      return;
    }
    stack_.push_back(block);
    Context inner;
    inner.layer = layer;
    inner.color = color;
    inner.inBlock = true;
    const int columns = std::max(ins.columns, 1), rows = std::max(ins.rows, 1);
    for (int r = 0; r < rows && !out_.truncated; ++r) {
      for (int c = 0; c < columns && !out_.truncated; ++c) {
        if ((r > 0 || c > 0) && !Spend()) break;
        inner.toScene = ctx.toScene * Affine3::ForInsert(ins, block->basePoint, c, r);
        for (const view::Shape& s : block->shapes) Draw(s, inner, depth + 1);
      }
    }
    stack_.pop_back();
  }

  // Rays and construction lines reach far past the rest of the drawing
  // (and count nothing towards its extents): cut at a hundred times its
  // size around it.
  void AddRays() {
    if (rays_.empty()) return;
    QRectF b = hasBounds_ ? bounds_ : QRectF();
    for (const Ray& r : rays_) {
      if (!hasBounds_) b = QRectF(r.start, QSizeF(0, 0));
      b |= QRectF(r.start, QSizeF(0, 0)).normalized();
    }
    const double size = std::max({b.width(), b.height(), 1.0});
    const QRectF clip = b.adjusted(-100 * size, -100 * size, 100 * size, 100 * size);
    const double reach = 2 * std::hypot(clip.width(), clip.height());
    for (const Ray& r : rays_) {
      QPointF a = r.bothWays ? r.start - r.direction * reach : r.start;
      QPointF e = r.start + r.direction * reach;
      if (!ClipSegment(clip, a, e)) continue;
      out_.Add(Stroke{{a, e}, false}, r.color, r.entity);
    }
  }

  // Liang-Barsky: a to b cut to r; false when nothing is left.
  static bool ClipSegment(const QRectF& r, QPointF& a, QPointF& b) {
    double t0 = 0, t1 = 1;
    const QPointF d = b - a;
    const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    const QPointF a0 = a;
    a = a0 + d * t0;
    b = a0 + d * t1;
    return true;
  }

  // Divides every scene coordinate by unit.
  void Rescale(double unit) {
    out_.unit = unit;
    const double f = 1.0 / unit;
    const QTransform t = QTransform::fromScale(f, f);
    for (QPointF& q : out_.points) q *= f;
    for (Ellipse& e : out_.ellipses) {
      e.center *= f;
      e.u *= f;
      e.v *= f;
    }
    // A circle's v follows from u: a quarter turn of u * f is the quarter
    // turn of u, times f.
    for (Primitives::Circle& c : out_.circles) {
      c.center *= f;
      c.u *= f;
    }
    for (Primitives::StoredText& s : out_.texts) {
      const QTransform m = QTransform(s.m[0], s.m[1], s.m[2], s.m[3], s.m[4], s.m[5], s.m[6],
                                      s.m[7], s.m[8]) *
                           t;
      const double values[9] = {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(),
                                m.m23(), m.m31(), m.m32(), m.m33()};
      std::copy(std::begin(values), std::end(values), s.m);
    }
    out_.bounds = t.mapRect(out_.bounds);
  }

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
  EntityIndex entity_ = kNoEntity;
  bool hasBounds_ = false;
  QPointF min_, max_;  // of everything emitted
  QRectF bounds_;
};




// Draws model space in ranges on several threads. With `discard` (the
// geometry's model space, handed over), the shapes of each range are given
// back once it and all before it are drawn within the limits; where a limit
// is reached then, the ranges before the one that reached it are kept and
// the rest is drawn in turn, from shapes that are all still there. Without
// it, everything is drawn again in turn.
Primitives Draw(const view::ViewGeometry& geometry, const Limits& limits, const Threads& parallel,
                view::ShapeList* discard) {
  constexpr std::size_t kRangesPerThread = 4;  // taken in turn: a busy core holds up one
  const std::size_t n = geometry.modelSpace.size();
  const unsigned threads = parallel.count ? parallel.count : support::UsableCores();
  const std::size_t count = std::min<std::size_t>(std::size_t(threads) * kRangesPerThread,
                                                  n / std::max<std::size_t>(parallel.minRange, 1));
  Builder whole(geometry, limits);
  // From `from` on in turn, each piece given back once drawn, and all that
  // is left once a limit is reached.
  const auto inTurn = [&](std::size_t from) {
    constexpr std::size_t kPiece = 16384;
    for (; from < n && !whole.Out().truncated; from += kPiece) {
      const std::size_t to = std::min(n, from + kPiece);
      whole.DrawRange(from, to);
      discard->Discard(from, to);
    }
    discard->Discard(from, n);
  };
  if (threads <= 1 || count <= 1) {
    if (!discard) return whole.Build();
    whole.Begin();
    inTurn(0);
    return whole.Finish();
  }

  whole.Begin();
  std::vector<std::unique_ptr<Builder>> ranges;
  ranges.reserve(count);
  Builder::Shared shared;
  for (std::size_t k = 0; k < count; ++k) ranges.push_back(whole.ForRange(shared));
  const auto first = [&](std::size_t k) { return n * k / count; };
  enum State : std::uint8_t { kPending, kDrawn, kFailed };
  std::vector<State> state(count, kPending);
  // Ranges given back so far, from the first; what they spent together.
  std::mutex givingBack;
  std::size_t givenBack = 0;
  Builder::Spent spent;
  bool keep = false;  // a range reached a limit: the rest is kept
  const auto done = [&](std::size_t k, State s) {
    std::lock_guard lock(givingBack);
    state[k] = s;
    if (!discard) return;
    for (; !keep && givenBack < count && state[givenBack] != kPending; ++givenBack) {
      if (state[givenBack] == kFailed || !ranges[givenBack]->AddTo(spent, limits)) {
        keep = true;
        break;
      }
      discard->Discard(first(givenBack), first(givenBack + 1));
    }
  };
  std::atomic<std::size_t> next{0};
  auto draw = [&]() noexcept {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) {
      State s = kDrawn;
      try {
        ranges[k]->DrawRange(first(k), first(k + 1));
        ranges[k]->Out().ShrinkToFit();  // no room held past the join
      } catch (...) {
        s = kFailed;
      }
      try {
        done(k, s);
      } catch (...) {  // a range not given back stays: sound
        std::lock_guard lock(givingBack);
        keep = true;
      }
    }
  };
  support::RunOnThreads(std::min<std::size_t>(threads, count), draw);
  // A limit reached (or a failure) depends on what came before: the ranges
  // up to the first that reached one are kept, the rest drawn in turn.
  std::size_t kept = 0;
  Builder::Spent total;
  while (kept < count && state[kept] == kDrawn && ranges[kept]->AddTo(total, limits)) ++kept;
  if (kept < count) {
    ranges.resize(discard ? kept : 0);
    ::malloc_trim(0);  // the ranges' memory, before it is taken again
    if (!discard) return Builder(geometry, limits).Build();
  }

  // Appended in order, each range freed once appended: the primitives are
  // held about once (reserved room is not touched before it is filled).
  Primitives& out = whole.Out();
  const auto reserve = [&](auto member) {
    std::size_t total = 0;
    for (const auto& r : ranges) total += (r->Out().*member).size();
    (out.*member).reserve(total);
  };
  reserve(&Primitives::items);
  reserve(&Primitives::points);
  reserve(&Primitives::rings);
  reserve(&Primitives::ellipses);
  reserve(&Primitives::circles);
  reserve(&Primitives::texts);
  reserve(&Primitives::chars);
  for (auto& r : ranges) {
    whole.Take(*r);
    out.Append(r->Out());
    r.reset();
    // A range's room went back to malloc's arenas, which keep it; given
    // back to the system, the primitives are held once, not twice.
    ::malloc_trim(0);
  }
  if (kept < count) inTurn(first(kept));
  return whole.Finish();
}

}  // namespace

Primitives BuildPrimitives(const view::ViewGeometry& geometry, const Limits& limits,
                           const Threads& parallel) {
  return Draw(geometry, limits, parallel, nullptr);
}

Primitives BuildPrimitives(std::unique_ptr<view::ViewGeometry> geometry, const Limits& limits,
                           const Threads& parallel) {
  if (!geometry) return {};
  Primitives out = Draw(*geometry, limits, parallel, &geometry->modelSpace);
  geometry.reset();
  return out;
}

}  // namespace zuv::hostapp::geom
