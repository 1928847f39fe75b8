/*
 * Keeps a drawing's primitives in compact shared pools. Each Add writes a 16-byte record to items,
 * whose first is an index into the pool chosen by its kind and flags, and appends the data there;
 * the readers follow the same flags back. Round ellipses and texts drop the axis that can be
 * rebuilt bit for bit from the other. Counts too large for a record go to longCounts, keyed by
 * first and pool. Append and Scale rewrite these indexes, so any new pool or flag has to be
 * handled there as well.
 */
#include "Primitives.h"

#include <algorithm>
#include <bit>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "Curves.h"
#include "TextLayout.h"

namespace zuv::hostapp::geom {

// Pins the layout, since PrimitiveBytes counts with these sizes and a stray field or padding would
// grow each record.
static_assert(sizeof(Primitive) == 16);
static_assert(sizeof(Primitives::StoredText) == 64 && sizeof(Primitives::RoundText) == 48);

QRectF PointsBounds(std::span<const QPointF> pts) {
  // No points give a null rectangle at the origin, not an invalid one.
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

// v of a round shape from u: a quarter turn to the left or to the right,
// and whether that gives back v to the bit (then it need not be kept).
QPointF QuarterTurn(QPointF u, bool mirrored) {
  // Subtracting from 0.0 instead of negating turns a zero into +0.0, not -0.0. For u = (2, 0) the
  // left turn is (0, 2) and the right turn is (0, -2), both with a positive zero.
  return mirrored ? QPointF(u.y(), 0.0 - u.x()) : QPointF(0.0 - u.y(), u.x());
}
// Compares bits, so 0.0 and -0.0 differ and a NaN equals itself. A plain == would let a dropped
// value come back with another sign of zero.
bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool Same(QPointF a, QPointF b) { return Same(a.x(), b.x()) && Same(a.y(), b.y()); }
// 0: v does not follow from u; else kRound, with kMirrored for a right turn.
std::uint8_t RoundFlags(QPointF u, QPointF v) {
  // The left turn is tried first, so u = v = (0, 0), which fits both, is not marked as mirrored.
  if (Same(QuarterTurn(u, false), v)) return kRound;
  if (Same(QuarterTurn(u, true), v)) return kRound | kMirrored;
  return 0;
}
constexpr double kWhole = 2 * std::numbers::pi;
// The flags that name the ellipse's pool.
std::uint8_t EllipseFlags(const Ellipse& e) {
  const std::uint8_t round = RoundFlags(e.u, e.v);
  // A circle's angles are not stored, so they have to be exactly 0.0 and kWhole. A full turn that
  // starts elsewhere stays an arc.
  if (!round || !Same(e.t0, 0.0) || !Same(e.t1, kWhole)) return round;
  const std::uint8_t circle = kCircle | (round & kMirrored);
  // An axis circle keeps just u.x and gets u.y back as +0.0, so a -0.0 here needs the larger
  // Circle entry. With u = (5, 0) and v = (0, 5) over a full turn, the single number 5 is enough.
  // A negative u.x is kept with its sign.
  return Same(e.u.y(), 0.0) ? circle | kAxis : circle;
}
std::size_t EllipseEntryBytes(std::uint8_t flags) {
  // kCircle is tested before kRound, in the same order as Add and EllipseOf; the sizes are right
  // only while the three agree.
  if (flags & kCircle)
    return flags & kAxis ? sizeof(Primitives::AxisCircle) : sizeof(Primitives::Circle);
  return flags & kRound ? sizeof(Primitives::Arc) : sizeof(Ellipse);
}

bool Projective(const QTransform& m) {
  // The six-number forms assume a third column of exactly 0, 0, 1; anything else needs a
  // Projection entry.
  return !Same(m.m13(), 0.0) || !Same(m.m23(), 0.0) || !Same(m.m33(), 1.0);
}
// The flags that name a run's pool.
std::uint8_t TextFlags(const QTransform& m) {
  // A projective run is never round, because RoundText has no place for the third column.
  return Projective(m) ? 0 : RoundFlags({m.m11(), m.m12()}, {m.m21(), m.m22()});
}

// Tells apart long counts whose first is the same number in different pools. These values are
// stored in LongCount, and Append maps each of them to its base.
enum Pool : std::uint32_t { kPoints, kRings, kTexts, kRoundTexts };
Pool PoolOf(const Primitive& p) {
  switch (p.kind) {
    case Kind::Fill: return kRings;
    case Kind::Text: return p.Has(kRound) ? kRoundTexts : kTexts;
    default: return kPoints;
  }
}

std::size_t LongBytes(std::size_t count) {
  // A count equal to kLongCount is already long, because that value is the mark in the record.
  // Record and the text Add draw the limit at the same place.
  return count >= kLongCount ? sizeof(Primitives::LongCount) : 0;
}
std::size_t PointBytes(std::size_t n) {
  // With 16-byte points, a stroke of 3 points takes 16 + 48 = 64 bytes.
  return sizeof(Primitive) + n * sizeof(QPointF) + LongBytes(n);
}
// A fill's points lie in its rings, which it counts.
std::size_t FillBytes(std::size_t points, std::size_t rings) {
  return sizeof(Primitive) + points * sizeof(QPointF) + rings * sizeof(Primitives::RingRef) +
         LongBytes(rings);
}
std::size_t TextBytes(std::uint8_t flags, bool projective, std::size_t text, std::size_t family) {
  // The family name is charged to each run although the store keeps each name once, so the sum
  // over many runs can exceed what is held. A plain run of 5 characters in a family of 5 takes 16
  // + 64 + 20 = 100 bytes.
  return sizeof(Primitive) +
         (flags & kRound ? sizeof(Primitives::RoundText) : sizeof(Primitives::StoredText)) +
         (projective ? sizeof(Primitives::Projection) : 0) + LongBytes(text) +
         (text + family) * sizeof(char16_t);
}

void Room(std::size_t size, std::size_t more) {
  // Subtracting on the right avoids an overflow of size + more, provided size is already within
  // kMaxEntries. Filling the pool exactly is allowed.
  if (more > Primitives::kMaxEntries - size)
    throw std::length_error("the drawing's primitives exceed the store's 32-bit offsets");
}

}  // namespace

// These overloads give the size a primitive will take before it is added; they use the same flag
// functions as Add, so the pool they count is the one Add will choose.
std::size_t PrimitiveBytes(const Stroke& s) { return PointBytes(s.points.size()); }
std::size_t PrimitiveBytes(const Segments& s) { return PointBytes(s.points.size()); }
std::size_t PrimitiveBytes(const PointMark&) { return PointBytes(1); }
std::size_t PrimitiveBytes(const Ellipse& e) {
  return sizeof(Primitive) + EllipseEntryBytes(EllipseFlags(e));
}
std::size_t PrimitiveBytes(const TextRun& t) {
  return TextBytes(TextFlags(t.toScene), Projective(t.toScene), std::size_t(t.text.size()),
                   std::size_t(t.family.size()));
}
std::size_t PrimitiveBytes(const Fill& f) {
  std::size_t n = 0;
  for (const auto& ring : f.rings) n += ring.size();
  return FillBytes(n, f.rings.size());
}

std::size_t PrimitiveBytes(const Primitives& store, const Primitive& p) {
  switch (p.kind) {
    case Kind::Stroke:
    case Kind::Segments:
    case Kind::Point: return PointBytes(store.Count(p));
    // A fill's count is its rings; the points come from the span that covers them all.
    case Kind::Fill: return FillBytes(store.Points(p).size(), store.Count(p));
    case Kind::Ellipse: return sizeof(Primitive) + EllipseEntryBytes(p.flags);
    case Kind::Text: {
      // The round flag decides which pool first refers to, so it has to be tested before either is
      // indexed.
      const Primitives::TextStyle style =
          p.Has(kRound) ? store.roundTexts[p.first].style : store.texts[p.first].style;
      return TextBytes(p.flags, style.projective, store.Count(p),
                       std::size_t(store.families[style.family].size()));
    }
  }
  return sizeof(Primitive);
}

Primitive Primitives::Record(Kind kind, std::uint8_t flags, QRgb color, EntityIndex entity,
                             std::size_t count, std::size_t first) {
  // Builds the record but leaves pushing it to the caller. The caller must have checked its own
  // pool with Room, since first is narrowed to 32 bits here, and must pass the pool's size from
  // before its data goes in.
  Room(items.size(), 1);
  Primitive p{kind, flags, 0, color, entity, static_cast<std::uint32_t>(first)};
  if (count < kLongCount) {
    p.count = static_cast<std::uint32_t>(count);
  } else {
    p.count = kLongCount;
    // The pair of first and pool is unique among long primitives: an empty one can share its first
    // with the next, but a long one takes up entries of its own.
    longCounts.push_back({p.first, PoolOf(p), count});
  }
  return p;
}

std::size_t Primitives::LongCountOf(const Primitive& p) const {
  const std::uint32_t pool = PoolOf(p);
  // A linear search. Without a match the record's own count is the answer.
  for (const LongCount& l : longCounts)
    if (l.first == p.first && l.pool == pool) return l.count;
  return p.count;
}

void Primitives::Add(const Stroke& s, QRgb color, EntityIndex entity) {
  // Checked before the record is pushed, so a full pool leaves no record pointing at absent
  // points. The other Add methods check their pools first too.
  Room(points.size(), s.points.size());
  items.push_back(Record(Kind::Stroke, s.closed ? kClosed : 0, color, entity, s.points.size(),
                         points.size()));
  points.insert(points.end(), s.points.begin(), s.points.end());
}

void Primitives::Add(const Segments& s, QRgb color, EntityIndex entity) {
  Room(points.size(), s.points.size());
  items.push_back(Record(Kind::Segments, 0, color, entity, s.points.size(), points.size()));
  points.insert(points.end(), s.points.begin(), s.points.end());
}

void Primitives::Add(const PointMark& m, QRgb color, EntityIndex entity) {
  Room(points.size(), 1);
  items.push_back(Record(Kind::Point, m.marker ? kMarker : 0, color, entity, 1, points.size()));
  points.push_back(m.position);
}

void Primitives::Add(const Ellipse& e, QRgb color, EntityIndex entity) {
  const std::uint8_t flags = EllipseFlags(e);
  // Shared by the four ellipse pools: the index is read from pool.size() before the entry is
  // pushed, so it names that entry.
  const auto add = [&](auto& pool, auto&& entry) {
    Room(pool.size(), 1);
    items.push_back(Record(Kind::Ellipse, flags, color, entity, 1, pool.size()));
    pool.push_back(entry);
  };
  // From the most compact form to the general one; the flags recorded are the ones this chain
  // tests, so EllipseOf finds the same pool.
  if (flags & kAxis) add(axisCircles, AxisCircle{e.center, e.u.x()});
  else if (flags & kCircle) add(circles, Circle{e.center, e.u});
  else if (flags & kRound) add(arcs, Arc{e.center, e.u, e.t0, e.t1});
  else add(ellipses, e);
}

Ellipse Primitives::EllipseOf(const Primitive& p) const {
  // The missing axis and angles are rebuilt with the same QuarterTurn and kWhole that EllipseFlags
  // compared against, so the result equals the ellipse that was added, bit for bit, until Scale
  // changes it.
  const bool mirrored = p.Has(kMirrored);
  if (p.Has(kCircle)) {
    if (p.Has(kAxis)) {
      const AxisCircle& c = axisCircles[p.first];
      const QPointF u(c.r, 0.0);
      return Ellipse{c.center, u, QuarterTurn(u, mirrored), 0.0, kWhole};
    }
    const Circle& c = circles[p.first];
    return Ellipse{c.center, c.u, QuarterTurn(c.u, mirrored), 0.0, kWhole};
  }
  if (p.Has(kRound)) {
    const Arc& a = arcs[p.first];
    return Ellipse{a.center, a.u, QuarterTurn(a.u, mirrored), a.t0, a.t1};
  }
  return ellipses[p.first];
}

void Primitives::Add(const Fill& f, QRgb color, EntityIndex entity) {
  std::size_t n = 0;
  for (const auto& ring : f.rings) n += ring.size();
  Room(points.size(), n);
  Room(rings.size(), f.rings.size());
  const std::uint8_t flags = (f.mask ? kMask : 0) | (f.winding ? kWinding : 0);
  // The record counts rings and points at the first of them; the rings in turn point at the
  // points.
  items.push_back(Record(Kind::Fill, flags, color, entity, f.rings.size(), rings.size()));
  for (const auto& ring : f.rings) {
    // Rings go in one after another with no gap, which Points relies on. With 10 points already
    // stored, rings of 4 and 3 points become {10, 4} and {14, 3}.
    rings.push_back({static_cast<std::uint32_t>(points.size()), static_cast<std::uint32_t>(ring.size())});
    points.insert(points.end(), ring.begin(), ring.end());
  }
}

// Returns the index of a family name, adding it at first use. Indexes stay valid because families
// are only added, so runs can keep the number instead of the string.
std::uint32_t Primitives::Family(const QString& family) {
  const auto it = familyIndex.constFind(family);
  if (it != familyIndex.constEnd()) return *it;
  if (families.size() >= kMaxFamilies)
    throw std::length_error("the drawing's texts name too many fonts for the store");
  const auto index = static_cast<std::uint32_t>(families.size());
  families.push_back(family);
  familyIndex.insert(family, index);
  return index;
}

// Puts a run's entry into the pool its transform allows and points p at it.
void Primitives::StoreText(Primitive& p, const QTransform& m, double width, std::uint32_t text,
                           TextStyle style) {
  // The pool is chosen anew from m, whatever flags p had. The caller sets the count afterwards,
  // and can key a long one only then, because p.first is decided here.
  const std::uint8_t flags = TextFlags(m);
  p.flags = flags;
  style.projective = Projective(m);
  if (flags & kRound) {
    Room(roundTexts.size(), 1);
    p.first = static_cast<std::uint32_t>(roundTexts.size());
    roundTexts.push_back({{m.m11(), m.m12()}, {m.dx(), m.dy()}, width, text, style});
    return;
  }
  Room(texts.size(), 1);
  p.first = static_cast<std::uint32_t>(texts.size());
  // Keyed by the index the entry is about to get. Indexes grow, so projections stay sorted by
  // text, as the binary search in ProjectionOf needs.
  if (style.projective) projections.push_back({p.first, m.m13(), m.m23(), m.m33()});
  texts.push_back({m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy(), width, text, style});
}

void Primitives::Add(const TextRun& t, QRgb color, EntityIndex entity) {
  const auto length = std::size_t(t.text.size());
  Room(chars.size(), length);
  TextStyle style{};
  style.family = Family(t.family);
  style.bold = t.bold;
  style.italic = t.italic;
  const auto text = static_cast<std::uint32_t>(chars.size());
  // Count and first are placeholders of 0: the pool is unknown until StoreText has looked at the
  // transform, and a long count filed now would carry the wrong key.
  Primitive p = Record(Kind::Text, 0, color, entity, 0, 0);
  StoreText(p, t.toScene, t.width, text, style);
  if (length < kLongCount) p.count = static_cast<std::uint32_t>(length);
  else {
    p.count = kLongCount;
    longCounts.push_back({p.first, PoolOf(p), length});
  }
  const auto* begin = reinterpret_cast<const char16_t*>(t.text.utf16());
  chars.insert(chars.end(), begin, begin + length);
  items.push_back(p);
}

void Primitives::ReserveFor(std::span<const Primitives* const> others) {
  // Sizes each pool once for a whole series of Append calls, which would otherwise reallocate step
  // by step. The member pointer lets one lambda serve vectors of different types.
  const auto reserve = [&](auto member) {
    std::size_t total = (this->*member).size();
    for (const Primitives* o : others) total += (o->*member).size();
    (this->*member).reserve(total);
  };
  reserve(&Primitives::items);
  reserve(&Primitives::points);
  reserve(&Primitives::rings);
  reserve(&Primitives::ellipses);
  reserve(&Primitives::arcs);
  reserve(&Primitives::circles);
  reserve(&Primitives::axisCircles);
  reserve(&Primitives::texts);
  reserve(&Primitives::roundTexts);
  reserve(&Primitives::chars);
}

void Primitives::Append(const Primitives& o) {
  const auto size = [](const auto& v) { return static_cast<std::uint32_t>(v.size()); };
  // These checks precede any change, and also make sure that the 32-bit index shifts below cannot
  // wrap. The store o has to be a different one, as its vectors are read while these grow.
  Room(items.size(), o.items.size());
  Room(points.size(), o.points.size());
  Room(rings.size(), o.rings.size());
  Room(ellipses.size(), o.ellipses.size());
  Room(arcs.size(), o.arcs.size());
  Room(circles.size(), o.circles.size());
  Room(axisCircles.size(), o.axisCircles.size());
  Room(texts.size(), o.texts.size());
  Room(roundTexts.size(), o.roundTexts.size());
  Room(chars.size(), o.chars.size());
  // Taken before any pool grows: an index in o plus the old size here is its new index. A stroke
  // with first 5 appended to a store of 100 points gets first 105.
  const std::uint32_t pointBase = size(points), ringBase = size(rings),
                      ellipseBase = size(ellipses), arcBase = size(arcs),
                      circleBase = size(circles), axisBase = size(axisCircles),
                      textBase = size(texts), roundBase = size(roundTexts), charBase = size(chars);
  const auto base = [&](const Primitive& p) -> std::uint32_t {
    switch (p.kind) {
      case Kind::Stroke:
      case Kind::Segments:
      case Kind::Point: return pointBase;
      case Kind::Fill: return ringBase;
      case Kind::Text: return p.Has(kRound) ? roundBase : textBase;
      case Kind::Ellipse:
        if (p.Has(kCircle)) return p.Has(kAxis) ? axisBase : circleBase;
        return p.Has(kRound) ? arcBase : ellipseBase;
    }
    return 0;
  };
  items.reserve(items.size() + o.items.size());
  for (Primitive p : o.items) {
    // The flags stay as they were, since entries move to the same kind of pool.
    p.first += base(p);
    items.push_back(p);
  }
  // Shifted by the same base as the record they belong to, or LongCountOf would no longer find
  // them.
  for (LongCount l : o.longCounts) {
    l.first += l.pool == kPoints ? pointBase
               : l.pool == kRings ? ringBase
               : l.pool == kTexts ? textBase
                                  : roundBase;
    longCounts.push_back(l);
  }
  points.insert(points.end(), o.points.begin(), o.points.end());
  rings.reserve(rings.size() + o.rings.size());
  // Rings hold point indexes of their own, so they shift by pointBase while the fill's record
  // shifts by ringBase.
  for (RingRef r : o.rings) rings.push_back({r.first + pointBase, r.count});
  ellipses.insert(ellipses.end(), o.ellipses.begin(), o.ellipses.end());
  arcs.insert(arcs.end(), o.arcs.begin(), o.arcs.end());
  circles.insert(circles.end(), o.circles.begin(), o.circles.end());
  axisCircles.insert(axisCircles.end(), o.axisCircles.begin(), o.axisCircles.end());
  // Families by their index in other.
  std::vector<std::uint32_t> family(o.families.size());
  // The same name can have another number in each store: family 0 of o may be family 3 here, or be
  // new and added at the end.
  for (std::size_t k = 0; k < o.families.size(); ++k) family[k] = Family(o.families[k]);
  const auto restyle = [&](auto& t) {
    t.text += charBase;
    t.style.family = family[t.style.family];
  };
  texts.reserve(texts.size() + o.texts.size());
  for (StoredText t : o.texts) {
    restyle(t);
    texts.push_back(t);
  }
  roundTexts.reserve(roundTexts.size() + o.roundTexts.size());
  for (RoundText t : o.roundTexts) {
    restyle(t);
    roundTexts.push_back(t);
  }
  // Shifted keys start at textBase, above all the existing ones, so appending keeps the order that
  // ProjectionOf searches by.
  for (Projection q : o.projections) {
    q.text += textBase;
    projections.push_back(q);
  }
  chars.insert(chars.end(), o.chars.begin(), o.chars.end());
}

void Primitives::ShrinkToFit() {
  // Indexes stay the same but the data may move, so spans from Points and texts from Text must not
  // be kept across this call.
  items.shrink_to_fit();
  points.shrink_to_fit();
  rings.shrink_to_fit();
  ellipses.shrink_to_fit();
  arcs.shrink_to_fit();
  circles.shrink_to_fit();
  axisCircles.shrink_to_fit();
  texts.shrink_to_fit();
  roundTexts.shrink_to_fit();
  chars.shrink_to_fit();
  families.shrink_to_fit();
  projections.shrink_to_fit();
  longCounts.shrink_to_fit();
}

void Primitives::Scale(double f) {
  // Covers strokes, segments, point marks and fills at once, as they share this pool.
  for (QPointF& q : points) q *= f;
  for (Ellipse& e : ellipses) {
    e.center *= f;
    e.u *= f;
    e.v *= f;
  }
  // A round shape's v follows from u: a quarter turn of u * f is the
  // quarter turn of u, times f. So does an axis circle's: (r * f, 0).
  for (Arc& a : arcs) {
    a.center *= f;
    a.u *= f;
  }
  for (Circle& c : circles) {
    c.center *= f;
    c.u *= f;
  }
  for (AxisCircle& c : axisCircles) {
    c.center *= f;
    c.r *= f;
  }
  // Runs as QTransform scales them. A round run whose scaled axes no
  // longer follow from each other (a zero of the other sign) moves to
  // texts, leaving its old entry unused.
  const QTransform scale = QTransform::fromScale(f, f);
  for (Primitive& p : items) {
    if (p.kind != Kind::Text) continue;
    // Scene scaling comes after the run's own transform. The width is left alone because it is in
    // text units, which toScene already scales.
    const QTransform m = TextTransform(p) * scale;
    if (!p.Has(kRound)) {
      StoredText& s = texts[p.first];
      // Updated in place, even if the scaled axes would now count as round; p keeps its flags and
      // index.
      s = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy(), s.width, s.text, s.style};
      if (s.style.projective) *ProjectionOf(p.first) = {p.first, m.m13(), m.m23(), m.m33()};
      continue;
    }
    RoundText& r = roundTexts[p.first];
    // With unchanged flags the second axis still follows from x, so storing x and the position is
    // enough.
    if (TextFlags(m) == p.flags) {
      r.x = {m.m11(), m.m12()};
      r.at = {m.dx(), m.dy()};
      continue;
    }
    // Copies, because StoreText overwrites p and may grow roundTexts when the turn changes sides,
    // which would leave r dangling.
    const Primitive old = p;
    const RoundText moved = r;
    StoreText(p, m, moved.width, moved.text, moved.style);
    // The long count was filed under the old index and pool, so it is filed again under the new
    // ones. The characters stay where they are.
    if (p.count == kLongCount)
      for (LongCount& l : longCounts)
        if (l.first == old.first && l.pool == kRoundTexts) l = {p.first, PoolOf(p), l.count};
  }
}

const Primitives::Projection* Primitives::ProjectionOf(std::uint32_t text) const {
  // Needs projections sorted by text, which StoreText and Append maintain. A run without an entry
  // gives nullptr.
  const auto it = std::lower_bound(projections.begin(), projections.end(), text,
                                   [](const Projection& q, std::uint32_t t) { return q.text < t; });
  return it != projections.end() && it->text == text ? &*it : nullptr;
}
Primitives::Projection* Primitives::ProjectionOf(std::uint32_t text) {
  return const_cast<Projection*>(std::as_const(*this).ProjectionOf(text));
}

QTransform Primitives::TextTransform(const Primitive& p) const {
  if (p.Has(kRound)) {
    const RoundText& r = roundTexts[p.first];
    const QPointF y = QuarterTurn(r.x, p.Has(kMirrored));
    return QTransform(r.x.x(), r.x.y(), y.x(), y.y(), r.at.x(), r.at.y());
  }
  const StoredText& s = texts[p.first];
  if (!s.style.projective) return QTransform(s.m11, s.m12, s.m21, s.m22, s.dx, s.dy);
  // Not null: StoreText sets the projective flag and adds the entry together.
  const Projection& q = *ProjectionOf(p.first);
  return QTransform(s.m11, s.m12, q.m13, s.m21, s.m22, q.m23, s.dx, s.dy, q.m33);
}

std::span<const QPointF> Primitives::Points(const Primitive& p) const {
  switch (p.kind) {
    case Kind::Stroke:
    case Kind::Segments:
    case Kind::Point: return {points.data() + p.first, Count(p)};
    case Kind::Fill: {
      const std::size_t n = Count(p);
      // An empty fill's first may lie past the end of rings, so no ring is read.
      if (n == 0) return {};
      const RingRef& a = rings[p.first];
      const RingRef& b = rings[p.first + n - 1];
      // From the start of the first ring to the end of the last: {10, 4} and {14, 3} give 14 + 3 -
      // 10 = 7 points.
      return {points.data() + a.first, std::size_t(b.first) + b.count - a.first};
    }
    default: return {};
  }
}

std::span<const QPointF> Primitives::RingPoints(const Primitive& p, std::size_t ring) const {
  // The ring must be below Count(p); a larger index would reach the next fill's rings.
  const RingRef& r = rings[p.first + ring];
  return {points.data() + r.first, r.count};
}

TextRun Primitives::Text(const Primitive& p) const {
  TextRun t;
  std::uint32_t at;
  TextStyle style;
  if (p.Has(kRound)) {
    const RoundText& r = roundTexts[p.first];
    const QPointF y = QuarterTurn(r.x, p.Has(kMirrored));
    t.toScene = QTransform(r.x.x(), r.x.y(), y.x(), y.y(), r.at.x(), r.at.y());
    t.width = r.width;
    at = r.text;
    style = r.style;
  } else {
    const StoredText& s = texts[p.first];
    t.toScene = s.style.projective ? TextTransform(p)
                                   : QTransform(s.m11, s.m12, s.m21, s.m22, s.dx, s.dy);
    t.width = s.width;
    at = s.text;
    style = s.style;
  }
  if (const std::size_t n = Count(p))
    t.text = QString::fromRawData(reinterpret_cast<const QChar*>(chars.data() + at), qsizetype(n));
  t.family = families[style.family];
  t.bold = style.bold;
  t.italic = style.italic;
  return t;
}

Primitives::Extent Primitives::ExtentOf(const Primitive& p) const {
  switch (p.kind) {
    case Kind::Ellipse:
    case Kind::Text: {
      const QRectF r = Box(p);
      return {r.left(), r.top(), r.right(), r.bottom()};
    }
    case Kind::Point: {
      const QPointF& q = points[p.first];
      return {q.x(), q.y(), q.x(), q.y()};
    }
    default: {
      const std::span<const QPointF> pts = Points(p);
      // An empty primitive reports the origin, so a union of extents would be stretched to (0, 0)
      // unless the caller leaves it out.
      if (pts.empty()) return {0, 0, 0, 0};
      // Edges come straight from the points. A QRectF keeps a width instead of the right edge, so
      // right() could differ from the largest x by rounding.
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
    // A rectangle of zero size counts as empty in Qt, so QRectF::united would ignore a point
    // mark's box.
    case Kind::Point: return QRectF(points[p.first], QSizeF(0, 0));
    case Kind::Ellipse: return EllipseBounds(EllipseOf(p));
    case Kind::Text: return TextBox(Text(p));
    default: return PointsBounds(Points(p));
  }
}

}  // namespace zuv::hostapp::geom
