#include "platform/drawing/ViewGeometryBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include "platform/drawing/Ocs.h"

namespace zuv::drawing {
namespace {

bool Finite(const Point& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

// The host's alignment code from TEXT groups 72 (horizontal 0..5) and 73
// (vertical 0..3).
std::int16_t AlignmentCode(std::int64_t horizontal, std::int64_t vertical) {
  if (horizontal < 0 || horizontal > 5) horizontal = 0;
  if (vertical < 1 || vertical > 3 || horizontal > 2) return static_cast<std::int16_t>(horizontal);
  const std::int64_t row = 3 - vertical;
  return static_cast<std::int16_t>(6 + row * 3 + horizontal);
}

// The groups of one entity that the shapes use.
struct Fields {
  std::string_view name;
  bool hasName = false;
  Point p10, p11;
  bool has11 = false;
  Point extrusion{0, 0, 1};
  double elevation = 0.0;
  double d40 = 0.0, d41 = 1.0, d42 = 0.0, d43 = 1.0, d44 = 0.0, d45 = 0.0;
  bool has42 = false;
  double d50 = 0.0, d51 = 360.0;
  std::int64_t i70 = 0, i71 = 0, i72 = 0, i73 = 0;

  Point WithElevation(Point p) const {
    if (elevation != 0.0 && p.Z == 0.0) p.Z = elevation;
    return p;
  }
};

}  // namespace

void ViewGeometryBuilder::AddLayer(std::string_view name, std::int64_t color, std::int64_t flags,
                                   bool front) {
  view::LayerStyle style;
  style.name = b_.ViewText(name);
  style.color = static_cast<std::int16_t>(color);
  style.visible = color >= 0 && !(flags & 1);
  view_.layers.insert(front ? view_.layers.begin() : view_.layers.end(), style);
}

void ViewGeometryBuilder::SetHeaderExtents(bool hasMin, Point min, bool hasMax, Point max) {
  hasExtMin_ = hasMin;
  hasExtMax_ = hasMax;
  extMin_ = min;
  extMax_ = max;
}

void ViewGeometryBuilder::BeginBlock(std::string_view name, Point basePoint) {
  view::Block block;
  block.name = b_.ViewText(name);
  block.basePoint = basePoint;
  view_.blocks.push_back(std::move(block));
  shapes_ = &view_.blocks.back().shapes;
  pendingPolyline_ = kNone;
}

void ViewGeometryBuilder::BeginModelSpace() {
  shapes_ = &view_.modelSpace;
  pendingPolyline_ = kNone;
}

void ViewGeometryBuilder::End() {
  shapes_ = nullptr;
  pendingPolyline_ = kNone;
}

void ViewGeometryBuilder::Entity(const ViewEntity& e) {
  if (!shapes_) return;
  const DxfType type = e.type;
  const bool keepText = type == DxfType::Text || type == DxfType::MText;
  const bool lw = type == DxfType::LwPolyline;
  const bool named = type == DxfType::Insert || type == DxfType::Block;
  Fields f;
  text_.clear();
  chunks_.clear();
  vertices_.clear();
  for (const ViewTag& t : e.tags) {
    if (t.code == 101) break;  // an embedded object follows
    switch (t.code) {
      case 1: if (keepText) text_.append(t.raw); break;
      case 2: if (named && !f.hasName) { f.name = t.text; f.hasName = true; } break;
      case 3: if (type == DxfType::MText) chunks_.append(t.raw); break;
      case 10:
        f.p10.X = t.Number();
        if (lw) vertices_.push_back({{f.p10.X, 0.0, 0.0}, 0.0});
        break;
      case 20:
        f.p10.Y = t.Number();
        if (lw && !vertices_.empty()) vertices_.back().position.Y = f.p10.Y;
        break;
      case 30: f.p10.Z = t.Number(); break;
      case 11: f.has11 = true; f.p11.X = t.Number(); break;
      case 21: f.has11 = true; f.p11.Y = t.Number(); break;
      case 31: f.has11 = true; f.p11.Z = t.Number(); break;
      case 38: f.elevation = t.Number(); break;
      case 40: f.d40 = t.Number(); break;
      case 41: f.d41 = t.Number(); break;
      case 42:
        f.d42 = t.Number();
        f.has42 = true;
        if (lw && !vertices_.empty()) vertices_.back().bulge = f.d42;
        break;
      case 43: f.d43 = t.Number(); break;
      case 44: f.d44 = t.Number(); break;
      case 45: f.d45 = t.Number(); break;
      case 50: f.d50 = t.Number(); break;
      case 51: f.d51 = t.Number(); break;
      case 70: f.i70 = t.integer; break;
      case 71: f.i71 = t.integer; break;
      case 72: f.i72 = t.integer; break;
      case 73: f.i73 = t.integer; break;
      case 210: f.extrusion.X = t.Number(); break;
      case 220: f.extrusion.Y = t.Number(); break;
      case 230: f.extrusion.Z = t.Number(); break;
      default: break;
    }
  }
  auto decode = [&](const std::string& raw) { return e.decode ? (*e.decode)(raw) : raw; };

  if (type == DxfType::Vertex) {
    if (pendingPolyline_ >= shapes_->size()) return;
    auto* poly = std::get_if<view::Polyline>(&(*shapes_)[pendingPolyline_].geometry);
    if (!poly) return;
    // Face records of polyface meshes and spline frame points carry no vertex.
    if ((f.i70 & 128) && !(f.i70 & 64)) return;
    if (f.i70 & 16) return;
    Point p = f.p10;
    if (!poly->is3d && p.Z == 0.0) p.Z = polylineElevation_;
    poly->vertices.push_back({p, f.d42});
    return;
  }
  if (type != DxfType::Polyline) pendingPolyline_ = kNone;
  view::Shape s;
  s.layer = e.layer;
  s.color = e.color;
  switch (type) {
    case DxfType::Line:
      s.geometry = view::Line{f.p10, f.p11};
      break;
    case DxfType::Arc:
      s.geometry = view::Arc{f.WithElevation(f.p10), f.d40, f.d50, f.d51, f.extrusion};
      break;
    case DxfType::Circle:
      s.geometry = view::Circle{f.WithElevation(f.p10), f.d40, f.extrusion};
      break;
    case DxfType::Point:
      s.geometry = view::PointShape{f.p10};
      break;
    case DxfType::Text: {
      view::Text t;
      t.alignment = AlignmentCode(f.i72, f.i73);
      t.position = f.WithElevation(t.alignment != 0 && f.has11 ? f.p11 : f.p10);
      t.height = f.d40;
      t.rotation = f.d50;
      t.text = decode(text_);
      t.extrusion = f.extrusion;
      s.geometry = std::move(t);
      break;
    }
    case DxfType::MText: {
      view::Text t;
      t.position = f.p10;
      t.height = f.d40;
      t.rotation = f.has11 ? std::atan2(f.p11.Y, f.p11.X) * 180.0 / std::numbers::pi : f.d50;
      chunks_.append(text_);
      t.text = decode(chunks_);
      t.multiline = true;
      t.extrusion = f.extrusion;
      s.geometry = std::move(t);
      break;
    }
    case DxfType::Insert: {
      view::Insert in;
      in.block = b_.ViewText(f.name);
      in.insertion = f.WithElevation(f.p10);
      in.scale = {f.d41, f.has42 ? f.d42 : 1.0, f.d43};
      in.rotation = f.d50;
      in.extrusion = f.extrusion;
      in.columns = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i70, 1, INT32_MAX));
      in.rows = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i71, 1, INT32_MAX));
      in.columnSpacing = f.d44;
      in.rowSpacing = f.d45;
      s.geometry = in;
      break;
    }
    case DxfType::LwPolyline: {
      view::Polyline p;
      p.vertices = vertices_;
      for (auto& v : p.vertices) v.position.Z = f.elevation;
      p.closed = f.i70 & 1;
      p.extrusion = f.extrusion;
      s.geometry = std::move(p);
      break;
    }
    case DxfType::Polyline: {
      view::Polyline p;
      p.closed = f.i70 & 1;
      p.is3d = f.i70 & (8 | 16 | 64);
      p.extrusion = f.extrusion;
      polylineElevation_ = f.p10.Z != 0.0 ? f.p10.Z : f.elevation;
      s.geometry = std::move(p);
      pendingPolyline_ = shapes_->size();
      break;
    }
    default:
      return;
  }
  shapes_->push_back(std::move(s));
}

void ViewGeometryBuilder::Grow(const Point& p) {
  if (!Finite(p)) return;
  if (!grown_) {
    view_.extentsMin = view_.extentsMax = p;
    grown_ = true;
    return;
  }
  view_.extentsMin = {std::min(view_.extentsMin.X, p.X), std::min(view_.extentsMin.Y, p.Y),
                      std::min(view_.extentsMin.Z, p.Z)};
  view_.extentsMax = {std::max(view_.extentsMax.X, p.X), std::max(view_.extentsMax.Y, p.Y),
                      std::max(view_.extentsMax.Z, p.Z)};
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
  for (const view::Shape& s : view_.modelSpace) {
    std::visit(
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
          }
        },
        s.geometry);
  }
  view_.hasExtents = grown_;
}

view::ViewGeometry ViewGeometryBuilder::Finish() {
  shapes_ = nullptr;
  FinishExtents();
  return std::move(view_);
}

}  // namespace zuv::drawing
