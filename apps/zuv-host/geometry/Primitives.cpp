#include "Primitives.h"

#include <algorithm>
#include <bit>
#include <numbers>

#include "Curves.h"
#include "TextLayout.h"

namespace zuv::hostapp::geom {

QRectF PointsBounds(std::span<const QPointF> pts) {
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

namespace {

// v of a whole circle from u: a quarter turn to the left or to the right,
// and whether that gives e's v to the bit (then it need not be kept).
QPointF QuarterTurn(QPointF u, bool mirrored) {
  return mirrored ? QPointF(u.y(), 0.0 - u.x()) : QPointF(0.0 - u.y(), u.x());
}
bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool Same(QPointF a, QPointF b) { return Same(a.x(), b.x()) && Same(a.y(), b.y()); }
constexpr double kWhole = 2 * std::numbers::pi;
// 0: not such a circle; else its flags.
std::uint8_t CircleFlags(const Ellipse& e) {
  if (!Same(e.t0, 0.0) || !Same(e.t1, kWhole)) return 0;
  if (Same(QuarterTurn(e.u, false), e.v)) return kCircle;
  if (Same(QuarterTurn(e.u, true), e.v)) return kCircle | kMirrored;
  return 0;
}

constexpr std::size_t PointBytes(std::size_t n) { return sizeof(Primitive) + n * sizeof(QPointF); }
constexpr std::size_t TextBytes(std::size_t text, std::size_t family) {
  return sizeof(Primitive) + sizeof(Primitives::StoredText) + (text + family) * sizeof(char16_t);
}

}  // namespace

std::size_t PrimitiveBytes(const Stroke& s) { return PointBytes(s.points.size()); }
std::size_t PrimitiveBytes(const Segments& s) { return PointBytes(s.points.size()); }
std::size_t PrimitiveBytes(const PointMark&) { return PointBytes(1); }
std::size_t PrimitiveBytes(const Ellipse& e) {
  return sizeof(Primitive) + (CircleFlags(e) ? sizeof(Primitives::Circle) : sizeof(Ellipse));
}
std::size_t PrimitiveBytes(const TextRun& t) {
  return TextBytes(std::size_t(t.text.size()), std::size_t(t.family.size()));
}
std::size_t PrimitiveBytes(const Fill& f) {
  std::size_t n = 0;
  for (const auto& ring : f.rings) n += ring.size();
  return PointBytes(n) + f.rings.size() * sizeof(Primitives::RingRef);
}

std::size_t PrimitiveBytes(const Primitives& store, const Primitive& p) {
  switch (p.kind) {
    case Kind::Stroke:
    case Kind::Segments:
    case Kind::Point: return PointBytes(p.count);
    case Kind::Fill: return PointBytes(store.Points(p).size()) + p.count * sizeof(Primitives::RingRef);
    case Kind::Ellipse:
      return sizeof(Primitive) + (p.Has(kCircle) ? sizeof(Primitives::Circle) : sizeof(Ellipse));
    case Kind::Text: {
      const Primitives::StoredText& t = store.texts[p.first];
      return TextBytes(t.textLength, t.familyLength);
    }
  }
  return sizeof(Primitive);
}

namespace {
Primitive Record(Kind kind, std::uint8_t flags, QRgb color, EntityIndex entity, std::size_t count,
                 std::size_t first) {
  return Primitive{kind, flags, color, entity, static_cast<std::uint32_t>(count), first};
}
}  // namespace

void Primitives::Add(const Stroke& s, QRgb color, EntityIndex entity) {
  items.push_back(Record(Kind::Stroke, s.closed ? kClosed : 0, color, entity, s.points.size(),
                         points.size()));
  points.insert(points.end(), s.points.begin(), s.points.end());
}

void Primitives::Add(const Segments& s, QRgb color, EntityIndex entity) {
  items.push_back(Record(Kind::Segments, 0, color, entity, s.points.size(), points.size()));
  points.insert(points.end(), s.points.begin(), s.points.end());
}

void Primitives::Add(const PointMark& m, QRgb color, EntityIndex entity) {
  items.push_back(Record(Kind::Point, m.marker ? kMarker : 0, color, entity, 1, points.size()));
  points.push_back(m.position);
}

void Primitives::Add(const Ellipse& e, QRgb color, EntityIndex entity) {
  if (const std::uint8_t circle = CircleFlags(e)) {
    items.push_back(Record(Kind::Ellipse, circle, color, entity, 1, circles.size()));
    circles.push_back({e.center, e.u});
    return;
  }
  items.push_back(Record(Kind::Ellipse, 0, color, entity, 1, ellipses.size()));
  ellipses.push_back(e);
}

Ellipse Primitives::EllipseOf(const Primitive& p) const {
  if (!p.Has(kCircle)) return ellipses[p.first];
  const Circle& c = circles[p.first];
  return Ellipse{c.center, c.u, QuarterTurn(c.u, p.Has(kMirrored)), 0.0, kWhole};
}

void Primitives::Add(const Fill& f, QRgb color, EntityIndex entity) {
  const std::uint8_t flags = (f.mask ? kMask : 0) | (f.winding ? kWinding : 0);
  items.push_back(Record(Kind::Fill, flags, color, entity, f.rings.size(), rings.size()));
  for (const auto& ring : f.rings) {
    rings.push_back({points.size(), ring.size()});
    points.insert(points.end(), ring.begin(), ring.end());
  }
}

void Primitives::Add(const TextRun& t, QRgb color, EntityIndex entity) {
  StoredText s;
  const auto* text = reinterpret_cast<const char16_t*>(t.text.utf16());
  const auto* family = reinterpret_cast<const char16_t*>(t.family.utf16());
  s.textLength = static_cast<std::uint32_t>(t.text.size());
  s.familyLength = static_cast<std::uint32_t>(t.family.size());
  // Runs one after another mostly share their font: its name once.
  const StoredText* last = texts.empty() ? nullptr : &texts.back();
  if (last && last->familyLength == s.familyLength &&
      std::equal(family, family + s.familyLength, chars.begin() + std::ptrdiff_t(last->family))) {
    s.family = last->family;
  } else {
    s.family = chars.size();
    chars.insert(chars.end(), family, family + s.familyLength);
  }
  s.text = chars.size();
  chars.insert(chars.end(), text, text + s.textLength);
  const QTransform& m = t.toScene;
  const double values[9] = {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(),
                            m.m23(), m.m31(), m.m32(), m.m33()};
  std::copy(std::begin(values), std::end(values), s.m);
  s.width = t.width;
  s.bold = t.bold;
  s.italic = t.italic;
  items.push_back(Record(Kind::Text, 0, color, entity, 1, texts.size()));
  texts.push_back(s);
}

void Primitives::Append(const Primitives& o) {
  const std::uint64_t pointBase = points.size(), ringBase = rings.size(),
                      ellipseBase = ellipses.size(), circleBase = circles.size(),
                      textBase = texts.size(), charBase = chars.size();
  items.reserve(items.size() + o.items.size());
  for (Primitive p : o.items) {
    switch (p.kind) {
      case Kind::Stroke:
      case Kind::Segments:
      case Kind::Point: p.first += pointBase; break;
      case Kind::Fill: p.first += ringBase; break;
      case Kind::Ellipse: p.first += p.Has(kCircle) ? circleBase : ellipseBase; break;
      case Kind::Text: p.first += textBase; break;
    }
    items.push_back(p);
  }
  points.insert(points.end(), o.points.begin(), o.points.end());
  rings.reserve(rings.size() + o.rings.size());
  for (RingRef r : o.rings) rings.push_back({r.first + pointBase, r.count});
  ellipses.insert(ellipses.end(), o.ellipses.begin(), o.ellipses.end());
  circles.insert(circles.end(), o.circles.begin(), o.circles.end());
  texts.reserve(texts.size() + o.texts.size());
  for (StoredText t : o.texts) {
    t.text += charBase;
    t.family += charBase;
    texts.push_back(t);
  }
  chars.insert(chars.end(), o.chars.begin(), o.chars.end());
}

void Primitives::ShrinkToFit() {
  items.shrink_to_fit();
  points.shrink_to_fit();
  rings.shrink_to_fit();
  ellipses.shrink_to_fit();
  circles.shrink_to_fit();
  texts.shrink_to_fit();
  chars.shrink_to_fit();
}

std::span<const QPointF> Primitives::Points(const Primitive& p) const {
  switch (p.kind) {
    case Kind::Stroke:
    case Kind::Segments:
    case Kind::Point: return {points.data() + p.first, p.count};
    case Kind::Fill: {
      if (p.count == 0) return {};
      const RingRef& a = rings[p.first];
      const RingRef& b = rings[p.first + p.count - 1];
      return {points.data() + a.first, b.first + b.count - a.first};
    }
    default: return {};
  }
}

std::span<const QPointF> Primitives::RingPoints(const Primitive& p, std::size_t ring) const {
  const RingRef& r = rings[p.first + ring];
  return {points.data() + r.first, r.count};
}

TextRun Primitives::Text(const Primitive& p) const {
  const StoredText& s = texts[p.first];
  const auto chars16 = [&](std::uint64_t at, std::uint32_t n) {
    return n ? QString::fromRawData(reinterpret_cast<const QChar*>(chars.data() + at), n) : QString();
  };
  TextRun t;
  t.text = chars16(s.text, s.textLength);
  t.family = chars16(s.family, s.familyLength);
  t.bold = s.bold;
  t.italic = s.italic;
  t.toScene = QTransform(s.m[0], s.m[1], s.m[2], s.m[3], s.m[4], s.m[5], s.m[6], s.m[7], s.m[8]);
  t.width = s.width;
  return t;
}

Primitives::Extent Primitives::ExtentOf(const Primitive& p) const {
  switch (p.kind) {
    case Kind::Ellipse:
    case Kind::Text: {
      const QRectF r = Box(p);
      return {r.left(), r.top(), r.right(), r.bottom()};
    }
    default: {
      const std::span<const QPointF> pts = Points(p);
      if (pts.empty()) return {0, 0, 0, 0};
      Extent e{pts[0].x(), pts[0].y(), pts[0].x(), pts[0].y()};
      for (const QPointF& q : pts) {
        e.x0 = std::min(e.x0, q.x());
        e.x1 = std::max(e.x1, q.x());
        e.y0 = std::min(e.y0, q.y());
        e.y1 = std::max(e.y1, q.y());
      }
      return e;
    }
  }
}

QRectF Primitives::Box(const Primitive& p) const {
  switch (p.kind) {
    case Kind::Point: return QRectF(points[p.first], QSizeF(0, 0));
    case Kind::Ellipse: return EllipseBounds(EllipseOf(p));
    case Kind::Text: return TextBox(Text(p));
    default: return PointsBounds(Points(p));
  }
}

}  // namespace zuv::hostapp::geom
