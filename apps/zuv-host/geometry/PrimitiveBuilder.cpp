#include "PrimitiveBuilder.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <iterator>
#include <optional>
#include <vector>

namespace zuv::hostapp::geom {

namespace {

}  // namespace

void AnchorSample::Add(const view::ShapeList& shapes, std::size_t first) {
  for (std::size_t i = (first + stride - 1) / stride * stride - first; i < shapes.size();
       i += stride) {
    const std::optional<Point> a = view::AnchorOf(shapes[i]);
    if (a) Add(QPointF(a->X, a->Y));
  }
}

void AnchorSample::Add(std::span<const std::array<double, 2>> anchors, std::size_t first) {
  for (std::size_t i = (first + stride - 1) / stride * stride - first; i < anchors.size();
       i += stride)
    Add(QPointF(anchors[i][0], anchors[i][1]));
}

void AnchorSample::Add(QPointF a) {
  if (!Finite(a)) return;
  xs.push_back(a.x());
  ys.push_back(a.y());
}

std::optional<QPointF> AnchorSample::Median() {
  if (xs.empty()) return std::nullopt;
  const auto mid = std::ptrdiff_t(xs.size() / 2);
  std::nth_element(xs.begin(), xs.begin() + mid, xs.end());
  std::nth_element(ys.begin(), ys.begin() + mid, ys.end());
  return QPointF(xs[std::size_t(mid)], ys[std::size_t(mid)]);
}

// The scene's origin and the memory budget, before any range is drawn.
void Builder::Begin() {
  Begin(g_.modelSpace.size(), [&] {
    AnchorSample sample(g_.modelSpace.size());
    sample.Add(g_.modelSpace, 0);
    return sample.Median();
  });
}

void Builder::Begin(std::size_t n, const std::function<std::optional<QPointF>()>& median) {
  modelSpace_ = n;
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
      if (const auto anchor = median()) out_.origin = *anchor;
  }
  const std::size_t perEntity = limits_.bytesPerEntity;
  maxBytes_ = limits_.maxBytes + (perEntity == 0 || n < SIZE_MAX / perEntity ? n * perEntity
                                                                              : SIZE_MAX / 2);
  // Within it no pool of the store passes its 32-bit offsets.
  maxBytes_ = std::min(maxBytes_, Primitives::kMaxBytes);
}

void Builder::Shape(const view::Insert& ins, const Context& ctx, std::string_view layer, QRgb color,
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
void Builder::AddRays() {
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
bool Builder::ClipSegment(const QRectF& r, QPointF& a, QPointF& b) {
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
void Builder::Rescale(double unit) {
  out_.unit = unit;
  const double f = 1.0 / unit;
  out_.Scale(f);
  out_.bounds = QTransform::fromScale(f, f).mapRect(out_.bounds);
}

}  // namespace zuv::hostapp::geom
