#include "DrawingScene.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include "AciColor.h"
#include "SceneItems.h"
#include "platform/drawing/Ocs.h"

namespace zuv::hostapp {

using drawing::view::ViewGeometry;
namespace view = drawing::view;
using host::Point;

// ---------------------------------------------------------------------------
Point Affine3::Apply(const Point& p) const {
  Point r = ApplyLinear(p);
  return {r.X + t.X, r.Y + t.Y, r.Z + t.Z};
}

Point Affine3::ApplyLinear(const Point& v) const {
  return {m[0][0] * v.X + m[0][1] * v.Y + m[0][2] * v.Z,
          m[1][0] * v.X + m[1][1] * v.Y + m[1][2] * v.Z,
          m[2][0] * v.X + m[2][1] * v.Y + m[2][2] * v.Z};
}

Affine3 Affine3::operator*(const Affine3& o) const {
  Affine3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
  r.t = Apply(o.t);
  return r;
}

QTransform Affine3::PlanTransform(double elevation) const {
  // (x, y) -> M (x, y, elevation) + t, keeping world X and Y.
  return QTransform(m[0][0], m[1][0], m[0][1], m[1][1],
                    m[0][2] * elevation + t.X, m[1][2] * elevation + t.Y);
}

Affine3 Affine3::Translation(const Point& t) {
  Affine3 a;
  a.t = t;
  return a;
}

Affine3 Affine3::FromExtrusion(const Point& extrusion) {
  const drawing::Ocs ocs(extrusion);
  Affine3 a;
  const Point* axes[3] = {&ocs.AxisX(), &ocs.AxisY(), &ocs.AxisZ()};
  for (int j = 0; j < 3; ++j) {
    a.m[0][j] = axes[j]->X;
    a.m[1][j] = axes[j]->Y;
    a.m[2][j] = axes[j]->Z;
  }
  return a;
}

Affine3 Affine3::ForInsert(const view::Insert& ins, const Point& base, int column, int row) {
  const double rad = ins.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  Affine3 rotate;
  rotate.m[0][0] = c;
  rotate.m[0][1] = -s;
  rotate.m[1][0] = s;
  rotate.m[1][1] = c;
  Affine3 scale;
  scale.m[0][0] = ins.scale.X;
  scale.m[1][1] = ins.scale.Y;
  scale.m[2][2] = ins.scale.Z;
  // Copies of a multiple insert are spaced along the rotated axes, unscaled.
  const Point offset = rotate.ApplyLinear({column * ins.columnSpacing, row * ins.rowSpacing, 0});
  const Point at{ins.insertion.X + offset.X, ins.insertion.Y + offset.Y,
                 ins.insertion.Z + offset.Z};
  return FromExtrusion(ins.extrusion) * Translation(at) * rotate * scale *
         Translation({-base.X, -base.Y, -base.Z});
}

// ---------------------------------------------------------------------------
namespace {

constexpr int kMaxPathElements = 20000;  // split paths so the view can cull

// Host alignment codes of single-line texts to horizontal and vertical
// placement. Aligned and fit texts span two points; their `position` is the
// second one, so they end there.
void TextPlacement(int code, bool multiline, int& h, int& v) {
  if (multiline) {
    h = 0;
    v = 3;
    return;
  }
  switch (code) {
    case 1: h = 1; v = 0; return;
    case 2: case 3: case 5: h = 2; v = 0; return;
    case 4: h = 1; v = 2; return;
    default: break;
  }
  if (code >= 6 && code <= 14) {
    h = (code - 6) % 3;
    v = 3 - (code - 6) / 3;
    return;
  }
  h = 0;
  v = 0;
}

// The readable text of an MTEXT: paragraph breaks become line breaks, the
// inline format codes go.
QString PlainMText(const std::string& raw) {
  const QString in = QString::fromStdString(raw);
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar ch = in[i];
    if (ch == u'{' || ch == u'}') continue;
    if (ch != u'\\' || i + 1 >= in.size()) {
      out += ch;
      continue;
    }
    const QChar code = in[++i];
    switch (code.unicode()) {
      case 'P': case 'X': out += u'\n'; break;
      case '~': out += u' '; break;
      case '\\': case '{': case '}': out += code; break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
      case 'S': {  // stacked fraction a^b; or a/b; or a#b;
        qsizetype end = in.indexOf(u';', i + 1);
        if (end < 0) end = in.size();
        QString frac = in.mid(i + 1, end - i - 1);
        frac.replace(u'^', u'/').replace(u'#', u'/');
        out += frac;
        i = end;
        break;
      }
      default: {  // \A1; \C1; \Ffont|b0; \H2.5x; \Q15; \T2; \W0.8; ...
        qsizetype end = in.indexOf(u';', i + 1);
        i = end < 0 ? in.size() : end;
      }
    }
  }
  return out;
}

class Builder {
 public:
  Builder(const ViewGeometry& g, const SceneLimits& limits) : g_(g), limits_(limits) {
    for (const view::Block& b : g.blocks) blocks_.try_emplace(b.name, &b);
    for (const view::LayerStyle& l : g.layers) layers_.try_emplace(l.name, &l);
  }

  SceneContent Build() {
    if (g_.hasExtents) {
      out_.origin = QPointF((g_.extentsMin.X + g_.extentsMax.X) / 2,
                            (g_.extentsMin.Y + g_.extentsMax.Y) / 2);
      if (!std::isfinite(out_.origin.x()) || !std::isfinite(out_.origin.y()))
        out_.origin = QPointF();
    }
    Context top;
    top.toScene = Affine3::Translation({-out_.origin.x(), -out_.origin.y(), 0});
    for (const view::Shape& s : g_.modelSpace) Draw(s, top, 0);
    if (hasBounds_) out_.bounds = QRectF(QPointF(x0_, y0_), QPointF(x1_, y1_));
    const double size = std::max(out_.bounds.width(), out_.bounds.height());
    if (size > limits_.maxSceneSize) Rescale(size / limits_.maxSceneSize);
    return std::move(out_);
  }

 private:
  struct Context {
    Affine3 toScene;
    std::string_view layer;  // the insert's layer, for shapes on layer "0"
    QColor color = AciColor(7);  // the insert's colour, for colour by block
    bool inBlock = false;
  };

  bool Spend() {
    if (out_.shapeCount >= limits_.maxShapes) {
      out_.truncated = true;
      return false;
    }
    ++out_.shapeCount;
    return true;
  }

  void Draw(const view::Shape& s, const Context& ctx, int depth) {
    if (!Spend()) return;
    std::string_view layer = s.layer;
    if (ctx.inBlock && layer == "0") layer = ctx.layer;
    auto it = layers_.find(layer);
    const view::LayerStyle* style = it == layers_.end() ? nullptr : it->second;
    if (style && !style->visible) return;
    QColor color;
    if (s.color == 256)
      color = style ? AciColor(std::abs(style->color)) : AciColor(7);
    else if (s.color == 0)
      color = ctx.color;
    else
      color = AciColor(std::abs(s.color));

    std::visit([&](const auto& geo) { Shape(geo, ctx, layer, color, depth); }, s.geometry);
  }

  void Shape(const view::Line& l, const Context& ctx, std::string_view, QColor color, int) {
    QPainterPath p;
    const Point a = ctx.toScene.Apply(l.start), b = ctx.toScene.Apply(l.end);
    p.moveTo(a.X, a.Y);
    p.lineTo(b.X, b.Y);
    AddPath(color, p);
  }

  void Shape(const view::Circle& c, const Context& ctx, std::string_view, QColor color, int) {
    if (!(c.radius > 0) || !std::isfinite(c.radius)) return;
    QPainterPath p;
    p.addEllipse(QPointF(c.center.X, c.center.Y), c.radius, c.radius);
    AddPath(color, Plan(ctx, c.extrusion, c.center.Z).map(p));
  }

  void Shape(const view::Arc& a, const Context& ctx, std::string_view, QColor color, int) {
    if (!(a.radius > 0) || !std::isfinite(a.radius)) return;
    double sweep = std::fmod(a.endAngle - a.startAngle, 360.0);
    if (sweep <= 0) sweep += 360.0;
    QPainterPath p;
    AppendArc(p, QPointF(a.center.X, a.center.Y), a.radius, a.startAngle, sweep, true);
    AddPath(color, Plan(ctx, a.extrusion, a.center.Z).map(p));
  }

  void Shape(const view::Polyline& pl, const Context& ctx, std::string_view, QColor color, int) {
    const auto& v = pl.vertices;
    if (v.empty()) return;
    QPainterPath p;
    if (pl.is3d) {
      for (std::size_t i = 0; i < v.size(); ++i) {
        const Point w = ctx.toScene.Apply(v[i].position);
        i == 0 ? p.moveTo(w.X, w.Y) : p.lineTo(w.X, w.Y);
      }
      if (pl.closed) p.closeSubpath();
      AddPath(color, p);
      return;
    }
    p.moveTo(v[0].position.X, v[0].position.Y);
    const std::size_t segments = pl.closed ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const Point& a = v[i].position;
      const Point& b = v[(i + 1) % v.size()].position;
      AppendSegment(p, QPointF(a.X, a.Y), QPointF(b.X, b.Y), v[i].bulge);
    }
    AddPath(color, Plan(ctx, pl.extrusion, v[0].position.Z).map(p));
  }

  void Shape(const view::PointShape& pt, const Context& ctx, std::string_view, QColor color, int) {
    const Point w = ctx.toScene.Apply(pt.position);
    if (!std::isfinite(w.X) || !std::isfinite(w.Y)) return;
    const QPointF q(w.X, w.Y);
    auto [it, added] = pointIndex_.try_emplace(color.rgba(), out_.points.size());
    if (added) out_.points.push_back({color, {}});
    out_.points[it->second].points.push_back(q);
    Include(q);
  }

  void Shape(const view::Text& t, const Context& ctx, std::string_view, QColor color, int) {
    if (t.text.empty() || !(t.height > 0)) return;
    const Affine3 toScene = ctx.toScene * Affine3::FromExtrusion(t.extrusion);
    const double rad = t.rotation * std::numbers::pi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    SceneText st;
    st.text = t.multiline ? PlainMText(t.text) : QString::fromStdString(t.text);
    const Point pos = toScene.Apply(t.position);
    const Point along = toScene.ApplyLinear({c * t.height, s * t.height, 0});
    const Point up = toScene.ApplyLinear({-s * t.height, c * t.height, 0});
    for (double v : {pos.X, pos.Y, along.X, along.Y, up.X, up.Y})
      if (!std::isfinite(v)) return;
    st.position = QPointF(pos.X, pos.Y);
    st.baseline = QPointF(along.X, along.Y);
    st.up = QPointF(up.X, up.Y);
    TextPlacement(t.alignment, t.multiline, st.hAlign, st.vAlign);
    st.color = color;
    Include(st.position);
    out_.texts.push_back(std::move(st));
  }

  void Shape(const view::Insert& ins, const Context& ctx, std::string_view layer, QColor color,
             int depth) {
    auto it = blocks_.find(ins.block);
    const view::Block* block = it == blocks_.end() ? nullptr : it->second;
    const bool cyclic = block && std::find(stack_.begin(), stack_.end(), block) != stack_.end();
    if (!block || cyclic || depth >= limits_.maxNesting) {
      AddMarker(ctx, ins);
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

  void AddMarker(const Context& ctx, const view::Insert& ins) {
    const Point w = (ctx.toScene * Affine3::FromExtrusion(ins.extrusion)).Apply(ins.insertion);
    if (!std::isfinite(w.X) || !std::isfinite(w.Y)) return;
    out_.markers.emplace_back(w.X, w.Y);
    Include(out_.markers.back());
  }

  // Divides every scene coordinate by unit.
  void Rescale(double unit) {
    out_.unit = unit;
    const double f = 1.0 / unit;
    const QTransform t = QTransform::fromScale(f, f);
    for (auto& s : out_.strokes) s.path = t.map(s.path);
    for (auto& p : out_.points)
      for (QPointF& q : p.points) q *= f;
    for (QPointF& m : out_.markers) m *= f;
    for (SceneText& text : out_.texts) {
      text.position *= f;
      text.baseline *= f;
      text.up *= f;
    }
    out_.bounds = t.mapRect(out_.bounds);
  }

  // Object coordinates at that elevation to the scene.
  static QTransform Plan(const Context& ctx, const Point& extrusion, double elevation) {
    return (ctx.toScene * Affine3::FromExtrusion(extrusion)).PlanTransform(elevation);
  }

  // Counter-clockwise (y up) arc of sweep degrees from start degrees.
  static void AppendArc(QPainterPath& p, QPointF centre, double r, double startDeg,
                        double sweepDeg, bool moveToStart) {
    const double rad = startDeg * std::numbers::pi / 180.0;
    const QPointF start = centre + QPointF(r * std::cos(rad), r * std::sin(rad));
    if (moveToStart) p.moveTo(start);
    // Qt's angles turn towards negative y; ours towards positive y.
    p.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -startDeg, -sweepDeg);
  }

  // A polyline segment from a to b; bulge = tan(included angle / 4),
  // positive for counter-clockwise.
  static void AppendSegment(QPainterPath& p, QPointF a, QPointF b, double bulge) {
    const QPointF chord = b - a;
    const double d = std::hypot(chord.x(), chord.y());
    if (bulge == 0 || !std::isfinite(bulge) || d == 0) {
      p.lineTo(b);
      return;
    }
    const QPointF normal(-chord.y() / d, chord.x() / d);  // left of a->b
    const QPointF centre = (a + b) / 2 + normal * (d * (1 - bulge * bulge) / (4 * bulge));
    const double r = std::hypot(a.x() - centre.x(), a.y() - centre.y());
    const double start = std::atan2(a.y() - centre.y(), a.x() - centre.x()) * 180 / std::numbers::pi;
    const double sweep = 4 * std::atan(bulge) * 180 / std::numbers::pi;
    AppendArc(p, centre, r, start, sweep, false);
    p.lineTo(b);  // removes the rounding gap
  }

  void AddPath(QColor color, const QPainterPath& path) {
    const QRectF r = path.controlPointRect();
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
        !std::isfinite(r.bottom()))
      return;
    auto [it, added] = strokeIndex_.try_emplace(color.rgba(), out_.strokes.size());
    if (!added && out_.strokes[it->second].path.elementCount() > kMaxPathElements) {
      it->second = out_.strokes.size();
      added = true;
    }
    if (added) out_.strokes.push_back({color, {}});
    out_.strokes[it->second].path.addPath(path);
    Include(r.topLeft());
    Include(r.bottomRight());
  }

  void Include(const QPointF& p) {
    if (!hasBounds_) {
      x0_ = x1_ = p.x();
      y0_ = y1_ = p.y();
      hasBounds_ = true;
      return;
    }
    x0_ = std::min(x0_, p.x());
    x1_ = std::max(x1_, p.x());
    y0_ = std::min(y0_, p.y());
    y1_ = std::max(y1_, p.y());
  }

  const ViewGeometry& g_;
  SceneLimits limits_;
  SceneContent out_;
  std::unordered_map<std::string_view, const view::Block*> blocks_;
  std::unordered_map<std::string_view, const view::LayerStyle*> layers_;
  std::unordered_map<QRgb, std::size_t> strokeIndex_;
  std::unordered_map<QRgb, std::size_t> pointIndex_;
  std::vector<const view::Block*> stack_;
  bool hasBounds_ = false;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

}  // namespace

SceneContent BuildSceneContent(const ViewGeometry& geometry, const SceneLimits& limits) {
  return Builder(geometry, limits).Build();
}

void PopulateScene(QGraphicsScene& scene, const SceneContent& content) {
  for (const SceneContent::Strokes& s : content.strokes) {
    QPen pen(s.color, 0);
    pen.setCosmetic(true);
    QGraphicsPathItem* item = scene.addPath(s.path, pen);
    item->setZValue(0);
  }
  // Texts in batches: few enough items for the view, small enough batches
  // for its culling to help when zoomed in.
  constexpr std::size_t kTextBatch = 2048;
  for (std::size_t i = 0; i < content.texts.size(); i += kTextBatch) {
    const auto first = content.texts.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = content.texts.begin() +
                      static_cast<std::ptrdiff_t>(std::min(i + kTextBatch, content.texts.size()));
    auto* item = new TextsItem(std::vector<SceneText>(first, last));
    item->setZValue(1);
    scene.addItem(item);
  }
  for (const SceneContent::Points& p : content.points) {
    auto* item = new PointsItem(p.points, p.color, PointsItem::Style::Cross);
    item->setZValue(2);
    scene.addItem(item);
  }
  if (!content.markers.empty()) {
    auto* item = new PointsItem(content.markers, QColor(255, 140, 0), PointsItem::Style::Marker);
    item->setZValue(3);
    scene.addItem(item);
  }
}

}  // namespace zuv::hostapp
