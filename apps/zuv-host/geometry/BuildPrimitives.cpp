#include "BuildPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "AciColor.h"
#include "Curves.h"
#include "TextLayout.h"
#include "Transform.h"

namespace zuv::hostapp::geom {

namespace view = drawing::view;
using host::Point;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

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

class Builder {
 public:
  Builder(const view::ViewGeometry& g, const Limits& limits) : g_(g), limits_(limits) {
    for (const view::Block& b : g.blocks) blocks_.try_emplace(b.name, &b);
    for (const view::LayerStyle& l : g.layers) layers_.try_emplace(l.name, &l);
  }

  Primitives Build() {
    if (g_.hasExtents) {
      out_.origin = QPointF((g_.extentsMin.X + g_.extentsMax.X) / 2,
                            (g_.extentsMin.Y + g_.extentsMax.Y) / 2);
      if (!Finite(out_.origin)) out_.origin = QPointF();
    }
    Context top;
    top.toScene = Affine3::Translation({-out_.origin.x(), -out_.origin.y(), 0});
    const std::size_t n = g_.modelSpace.size();
    const std::size_t perEntity = limits_.bytesPerEntity;
    maxBytes_ = limits_.maxBytes + (perEntity == 0 || n < SIZE_MAX / perEntity ? n * perEntity
                                                                                : SIZE_MAX / 2);
    for (std::size_t i = 0; i < n && !out_.truncated; ++i) {
      entity_ = static_cast<EntityIndex>(i);
      Draw(g_.modelSpace[i], top, 0);
      if (out_.truncated) out_.omitted = n - i;
    }
    out_.bounds = bounds_;
    const double size = std::max(out_.bounds.width(), out_.bounds.height());
    if (size > limits_.maxSceneSize) Rescale(size / limits_.maxSceneSize);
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
    return true;
  }

  void Draw(const view::Shape& s, const Context& ctx, int depth) {
    if (!Spend()) return;
    std::string_view layer = s.layer;
    if (ctx.inBlock && layer == "0") layer = ctx.layer;
    auto it = layers_.find(layer);
    const view::LayerStyle* style = it == layers_.end() ? nullptr : it->second;
    if (style && !style->visible) return;
    QRgb color;
    if (s.color == 256)
      color = style ? AciColor(std::abs(style->color)).rgba() : AciColor(7).rgba();
    else if (s.color == 0)
      color = ctx.color;
    else
      color = AciColor(std::abs(s.color)).rgba();
    std::visit([&](const auto& geo) { Shape(geo, ctx, layer, color, depth); }, s.geometry);
  }

  // --- output -------------------------------------------------------------
  void Emit(Primitive p) {
    if (!Finite(p.box) || out_.truncated) return;
    const std::size_t bytes = PrimitiveBytes(p);
    if (bytes > maxBytes_ - out_.bytes) {
      out_.truncated = true;
      return;
    }
    out_.bytes += bytes;
    p.entity = entity_;
    Include(p.box);
    out_.items.push_back(std::move(p));
  }

  void AddStroke(QRgb color, std::vector<QPointF> pts, bool closed) {
    if (pts.empty()) return;
    const QRectF box = PointsBounds(pts);
    Emit({Stroke{std::move(pts), closed}, color, kNoEntity, box});
  }

  void AddEllipse(QRgb color, const Ellipse& e) {
    Emit({e, color, kNoEntity, EllipseBounds(e)});
  }

  void AddText(QRgb color, TextRun run) {
    const QRectF box = TextBox(run);
    Emit({std::move(run), color, kNoEntity, box});
  }

  void Include(const QRectF& r) {
    if (!hasBounds_) {
      bounds_ = r;
      hasBounds_ = true;
      return;
    }
    bounds_ = QRectF(QPointF(std::min(bounds_.left(), r.left()), std::min(bounds_.top(), r.top())),
                     QPointF(std::max(bounds_.right(), r.right()),
                             std::max(bounds_.bottom(), r.bottom())));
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
    if (pl.is3d) {
      pts.reserve(v.size());
      for (const view::Vertex& x : v) pts.push_back(ctx.toScene.Plan(x.position));
      AddStroke(color, std::move(pts), pl.closed);
      return;
    }
    // 2D: bulges in object coordinates, then to the scene.
    const QTransform plan =
        (ctx.toScene * Affine3::FromExtrusion(pl.extrusion)).PlanTransform(v[0].position.Z);
    pts.push_back(QPointF(v[0].position.X, v[0].position.Y));
    const std::size_t segments = pl.closed ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const Point& a = v[i].position;
      const Point& b = v[(i + 1) % v.size()].position;
      AppendBulge(pts, QPointF(a.X, a.Y), QPointF(b.X, b.Y), v[i].bulge);
    }
    for (QPointF& p : pts) p = plan.map(p);
    AddStroke(color, std::move(pts), false);
  }

  void Shape(const view::PointShape& pt, const Context& ctx, std::string_view, QRgb color, int) {
    const QPointF q = ctx.toScene.Plan(pt.position);
    Emit({PointMark{q, false}, color, kNoEntity, QRectF(q, QSizeF(0, 0))});
  }

  void Shape(const view::Text& t, const Context& ctx, std::string_view, QRgb color, int) {
    if (t.text.empty() || !(t.height > 0)) return;
    const Affine3 toScene = ctx.toScene * Affine3::FromExtrusion(t.extrusion);
    std::vector<TextRun> runs = t.multiline ? LayoutMText(t) : LayoutText(t);
    // Text units of the layout are object coordinates of the text (x, y).
    const QTransform plan = toScene.PlanTransform(t.position.Z);
    for (TextRun& r : runs) {
      r.toScene = r.toScene * plan;
      AddText(color, std::move(r));
    }
  }

  void Shape(const view::Insert& ins, const Context& ctx, std::string_view layer, QRgb color,
             int depth) {
    auto it = blocks_.find(ins.block);
    const view::Block* block = it == blocks_.end() ? nullptr : it->second;
    const bool cyclic = block && std::find(stack_.begin(), stack_.end(), block) != stack_.end();
    if (!block || cyclic || depth >= limits_.maxNesting) {
      const QPointF q = (ctx.toScene * Affine3::FromExtrusion(ins.extrusion)).Plan(ins.insertion);
      Emit({PointMark{q, true}, kMarkerColor, kNoEntity, QRectF(q, QSizeF(0, 0))});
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

  // Divides every scene coordinate by unit.
  void Rescale(double unit) {
    out_.unit = unit;
    const double f = 1.0 / unit;
    const QTransform t = QTransform::fromScale(f, f);
    for (Primitive& p : out_.items) {
      std::visit(
          [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Stroke> || std::is_same_v<S, Segments>) {
              for (QPointF& q : s.points) q *= f;
            } else if constexpr (std::is_same_v<S, Fill>) {
              for (auto& ring : s.rings)
                for (QPointF& q : ring) q *= f;
            } else if constexpr (std::is_same_v<S, TextRun>) {
              s.toScene = s.toScene * t;
            } else if constexpr (std::is_same_v<S, PointMark>) {
              s.position *= f;
            } else if constexpr (std::is_same_v<S, Ellipse>) {
              s.center *= f;
              s.u *= f;
              s.v *= f;
            }
          },
          p.shape);
      p.box = t.mapRect(p.box);
    }
    out_.bounds = t.mapRect(out_.bounds);
  }

  const view::ViewGeometry& g_;
  Limits limits_;
  Primitives out_;
  std::unordered_map<std::string_view, const view::Block*> blocks_;
  std::unordered_map<std::string_view, const view::LayerStyle*> layers_;
  std::vector<const view::Block*> stack_;
  std::size_t shapes_ = 0;
  std::size_t maxBytes_ = 0;
  EntityIndex entity_ = kNoEntity;
  bool hasBounds_ = false;
  QRectF bounds_;
};

}  // namespace

std::size_t PrimitiveBytes(const Primitive& p) {
  // Shared texts are counted for every run: an upper bound.
  const auto text = [](const QString& s) {
    return s.isNull() ? std::size_t(0) : std::size_t(s.capacity()) * 2 + 32;
  };
  std::size_t n = sizeof(Primitive);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Stroke> || std::is_same_v<S, Segments>) {
          n += s.points.capacity() * sizeof(QPointF);
        } else if constexpr (std::is_same_v<S, Fill>) {
          n += s.rings.capacity() * sizeof(s.rings[0]);
          for (const auto& ring : s.rings) n += ring.capacity() * sizeof(QPointF);
        } else if constexpr (std::is_same_v<S, TextRun>) {
          n += text(s.text) + text(s.family);
        }
      },
      p.shape);
  return n;
}

Primitives BuildPrimitives(const view::ViewGeometry& geometry, const Limits& limits) {
  return Builder(geometry, limits).Build();
}

}  // namespace zuv::hostapp::geom
