// The primitive store: every shape given back to the bit from whichever
// form it is kept in, the bytes that form takes, and the forms kept through
// Append and Scale.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "BuildPrimitives.h"
#include "Fonts.h"

namespace zuv::hostapp::geom {
namespace {

namespace view = drawing::view;

using Bits = std::pair<std::uint64_t, std::uint64_t>;
Bits B(double a, double b) { return {std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)}; }
Bits B(QPointF p) { return B(p.x(), p.y()); }

std::vector<Bits> MatrixBits(const QTransform& m) {
  return {B(m.m11(), m.m12()), B(m.m13(), m.m21()), B(m.m22(), m.m23()), B(m.m31(), m.m32()),
          B(m.m33(), 0)};
}

void ExpectSame(const Ellipse& a, const Ellipse& b) {
  EXPECT_EQ(B(a.center), B(b.center));
  EXPECT_EQ(B(a.u), B(b.u));
  EXPECT_EQ(B(a.v), B(b.v));
  EXPECT_EQ(B(a.t0, a.t1), B(b.t0, b.t1));
}

void ExpectSame(const TextRun& a, const TextRun& b) {
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.family, b.family);
  EXPECT_EQ(a.bold, b.bold);
  EXPECT_EQ(a.italic, b.italic);
  EXPECT_EQ(B(a.width, 0), B(b.width, 0));
  EXPECT_EQ(MatrixBits(a.toScene), MatrixBits(b.toScene));
}

const double kWhole = 2 * std::numbers::pi;

// Whole circles take the smallest forms, arcs of circles a smaller one,
// where v is u turned a quarter either way to the bit.
TEST(PrimitiveStore, GivesBackEllipsesToTheBitFromTheSmallestFormThatHoldsThem) {
  const double r = 2.5, c = std::cos(0.6), s = std::sin(0.6);
  const QPointF at(3.5e6, -5.7e6);
  struct Case {
    const char* what;
    Ellipse e;
    std::size_t entry;  // bytes of its pool entry
  };
  const Case cases[] = {
      {"circle in plan", {at, {r, 0}, {0, r}, 0, kWhole}, 24},
      {"seen from below", {at, {-r, 0}, {0, r}, 0, kWhole}, 24},
      {"turned", {at, {r * c, r * s}, {-s * r, c * r}, 0, kWhole}, 32},
      {"u along x with a negative zero", {at, {r, -0.0}, {0, r}, 0, kWhole}, 32},
      {"arc", {at, {r, 0}, {0, r}, 0.5, kWhole}, 48},
      {"turned arc seen from below", {at, {r * c, r * s}, {s * r, 0.0 - c * r}, 1, 2}, 48},
      {"a zero of the other sign", {at, {r, 0}, {-0.0, r}, 0, kWhole}, 64},
      {"scaled apart", {at, {r, 0}, {0, 2 * r}, 0, kWhole}, 64},
  };
  Primitives p;
  for (const Case& k : cases) p.Add(k.e, 0xff00ff00u, 7);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    ExpectSame(p.EllipseOf(p.items[i]), cases[i].e);
    EXPECT_EQ(PrimitiveBytes(p, p.items[i]), sizeof(Primitive) + cases[i].entry);
    EXPECT_EQ(PrimitiveBytes(cases[i].e), PrimitiveBytes(p, p.items[i]));
    EXPECT_EQ(p.items[i].color, 0xff00ff00u);
    EXPECT_EQ(p.items[i].entity, 7u);
  }
  EXPECT_EQ(p.axisCircles.size() + p.circles.size() + p.arcs.size() + p.ellipses.size(),
            std::size(cases));
  // The builder's circles in plan and seen from below are whole circles.
  view::ViewGeometry g;
  g.modelSpace.push_back({"0", 7, view::Circle{{1, 2, 0}, 0.7}});
  g.modelSpace.push_back({"0", 7, view::Circle{{1, 2, 0}, 0.7, {0, 0, -1}}});
  const Primitives built = BuildPrimitives(g);
  ASSERT_EQ(built.items.size(), 2u);
  EXPECT_TRUE(built.items[0].Has(kCircle));
  EXPECT_TRUE(built.items[1].Has(kCircle));
}

// Runs only turned, scaled and moved keep one axis; any other transform is
// kept whole, a projective one too. Fonts are kept once.
TEST(PrimitiveStore, GivesBackTextRunsToTheBitFromTheSmallestFormThatHoldsThem) {
  const double c = std::cos(0.6), s = std::sin(0.6), h = 2.5;
  struct Case {
    const char* what;
    QTransform m;
    std::size_t entry;
  };
  const Case cases[] = {
      {"upright", QTransform(h, 0, 0, h, 3.5e6, -5.7e6), 48},
      {"turned", QTransform(h * c, h * s, -h * s, h * c, 1, 2), 48},
      {"mirrored", QTransform(-h, 0, 0, h, 1, 2), 48},
      {"a zero of the other sign", QTransform(h, 0, -0.0, h, 1, 2), 64},
      {"wide", QTransform(2 * h, 0, 0, h, 1, 2), 64},
      {"oblique", QTransform(h, 0, 0.3 * h, h, 1, 2), 64},
      {"projective", QTransform(h, 0, 0.001, 0, h, 0, 1, 2, 1), 64 + 32},
  };
  Primitives p;
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TextRun t{QStringLiteral("Raum %1").arg(i), i % 2 ? QStringLiteral("Liberation Sans") : QString(),
              i % 3 == 0, i % 3 == 1, cases[i].m, 0.61 * double(i + 1)};
    p.Add(t, 0xff00ff00u, EntityIndex(i));
    runs.push_back(t);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    ExpectSame(p.Text(p.items[i]), runs[i]);
    const std::size_t chars = 2 * std::size_t(runs[i].text.size() + runs[i].family.size());
    EXPECT_EQ(PrimitiveBytes(p, p.items[i]), sizeof(Primitive) + cases[i].entry + chars);
    EXPECT_EQ(PrimitiveBytes(runs[i]), PrimitiveBytes(p, p.items[i]));
    EXPECT_EQ(p.items[i].entity, i);
  }
  EXPECT_EQ(p.families.size(), 2u);
  EXPECT_EQ(p.roundTexts.size(), 3u);
}

// A run's font name is a string of its own, which the faces the painter
// keeps by name for a thread's life hold on to past the store.
TEST(PrimitiveStore, FontNamesOutliveTheStore) {
  QString family;
  const FontFace* face = nullptr;
  {
    Primitives p;
    p.Add(TextRun{QStringLiteral("A"), QString::fromLatin1("Zuv Store Test Sans"), false, false,
                  QTransform(), 0.7},
          0xffffffffu, 0);
    family = p.Text(p.items[0]).family;
    face = &Face(family);
  }
  const auto* name = reinterpret_cast<const char16_t*>(family.constData());
  EXPECT_EQ(std::u16string(name, std::size_t(family.size())), u"Zuv Store Test Sans");
  EXPECT_EQ(&Face(QStringLiteral("Zuv Store Test Sans")), face);
}

// A stroke, fill or run with more elements than a record holds keeps its
// count aside, also once appended to another store.
TEST(PrimitiveStore, KeepsCountsPastTheRecordsFieldThroughAppend) {
  const std::size_t n = kLongCount + 2;
  Stroke longStroke;
  longStroke.points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) longStroke.points.emplace_back(double(i), -double(i));
  Fill manyRings;
  manyRings.rings.resize(kLongCount);
  manyRings.rings.back() = {{1, 1}};
  const TextRun longText{QString(qsizetype(kLongCount), QChar(u'x')), QStringLiteral("Liberation Sans"),
                         false, false, QTransform(), 40.0};
  // What the store holds for them, their counts aside included.
  EXPECT_EQ(PrimitiveBytes(longStroke),
            sizeof(Primitive) + n * sizeof(QPointF) + sizeof(Primitives::LongCount));
  EXPECT_EQ(PrimitiveBytes(manyRings), sizeof(Primitive) + sizeof(QPointF) +
                                           kLongCount * sizeof(Primitives::RingRef) +
                                           sizeof(Primitives::LongCount));

  Primitives part;
  part.Add(longStroke, 0xff0000ffu, 1);
  part.Add(Segments{{{0, 0}, {5, 5}}}, 0xff0000ffu, 2);
  part.Add(manyRings, 0xff0000ffu, 3);
  part.Add(longText, 0xff0000ffu, 4);
  Primitives whole;
  whole.Add(Stroke{{{7, 7}, {8, 8}, {9, 9}}, false}, 0xffffffffu, 0);
  whole.Add(Fill{{{{0, 0}, {1, 0}, {1, 1}}}}, 0xffffffffu, 0);
  whole.Add(TextRun{QStringLiteral("A"), QStringLiteral("DejaVu Sans"), false, false, QTransform(), 0.7},
            0xffffffffu, 0);
  whole.Append(part);
  for (const Primitives* s : {&part, &whole}) {
    const std::size_t at = s == &whole ? 3 : 0;
    const Primitives& q = *s;
    const std::span<const QPointF> pts = q.Points(q.items[at]);
    ASSERT_EQ(pts.size(), n);
    EXPECT_EQ(pts.back(), longStroke.points.back());
    EXPECT_EQ(q.Points(q.items[at + 1]).size(), 2u);
    EXPECT_EQ(q.Points(q.items[at + 1])[1], QPointF(5, 5));
    ASSERT_EQ(q.Count(q.items[at + 2]), std::size_t(kLongCount));
    EXPECT_EQ(q.RingPoints(q.items[at + 2], kLongCount - 1)[0], QPointF(1, 1));
    EXPECT_EQ(q.Text(q.items[at + 3]).text, longText.text);
    EXPECT_EQ(q.Text(q.items[at + 3]).family, longText.family);
    EXPECT_EQ(PrimitiveBytes(q, q.items[at]), PrimitiveBytes(longStroke));
    EXPECT_EQ(PrimitiveBytes(q, q.items[at + 2]), PrimitiveBytes(manyRings));
    EXPECT_EQ(PrimitiveBytes(q, q.items[at + 3]), PrimitiveBytes(longText));
  }
  EXPECT_EQ(whole.Points(whole.items[0]).size(), 3u);
  EXPECT_EQ(whole.Text(whole.items[2]).family, QStringLiteral("DejaVu Sans"));
}

// Scale maps every shape as QTransform::fromScale does, whichever form it
// is kept in; a round run whose scaled axes do not follow from each other
// any more (a 90-degree turn with a cosine of -0) is kept whole then.
TEST(PrimitiveStore, ScaleMapsEveryFormAsAScaleTransformDoes) {
  const double f = 1.0 / 3.7, c = std::cos(0.6), s = std::sin(0.6);
  Primitives p;
  p.Add(Stroke{{{1e6, 3}, {-7, 0.1}}, true}, 0xffffffffu, 0);
  p.Add(Fill{{{{0, 0}, {1.3, 0}, {1, 1}}, {{0.2, 0.2}, {0.3, 0.25}, {0.2, 0.3}}}}, 0xffffffffu, 1);
  p.Add(PointMark{{5.1, -0.0}, true}, 0xffffffffu, 2);
  const Ellipse ellipses[] = {
      {{1, 2}, {2.5, 0}, {0, 2.5}, 0, kWhole},
      {{1, 2}, {2.5 * c, 2.5 * s}, {-2.5 * s, 2.5 * c}, 0, kWhole},
      {{1, 2}, {2.5, 0}, {0, -2.5}, 0.25, 1.5},
      {{1, 2}, {2.5, 0}, {0, 1.5}, 0.25, 1.5},
  };
  for (const Ellipse& e : ellipses) p.Add(e, 0xffffffffu, 3);
  const QTransform transforms[] = {
      QTransform(0.35, 0, 0, 0.35, 3.5e6, 1),   // round
      QTransform(-0.0, 0.35, -0.35, -0.0, 1, 1),  // round, not once scaled
      QTransform(0.7, 0, 0, 0.35, 1, 1),
      QTransform(0.35, 0, 0.001, 0, 0.35, 0, 1, 2, 1),
  };
  for (const QTransform& m : transforms)
    p.Add(TextRun{QStringLiteral("Tür"), QString(), true, false, m, 1.5}, 0xffffffffu, 4);
  ASSERT_EQ(p.roundTexts.size(), 2u);

  Primitives scaled = p;
  scaled.Scale(f);
  const QTransform scale = QTransform::fromScale(f, f);
  ASSERT_EQ(scaled.items.size(), p.items.size());
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    SCOPED_TRACE(i);
    const Primitive& was = p.items[i];
    const Primitive& now = scaled.items[i];
    EXPECT_EQ(now.kind, was.kind);
    switch (was.kind) {
      case Kind::Ellipse: {
        Ellipse e = p.EllipseOf(was);
        e.center *= f;
        e.u *= f;
        e.v *= f;
        ExpectSame(scaled.EllipseOf(now), e);
        EXPECT_EQ(now.flags, was.flags);
        break;
      }
      case Kind::Text: {
        TextRun t = p.Text(was);
        t.toScene = t.toScene * scale;
        ExpectSame(scaled.Text(now), t);
        break;
      }
      default: {
        const std::span<const QPointF> a = p.Points(was), b = scaled.Points(now);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(B(b[k]), B(a[k] * f));
        EXPECT_EQ(now.flags, was.flags);
      }
    }
  }
  EXPECT_TRUE(scaled.items[7].Has(kRound));
  EXPECT_FALSE(scaled.items[8].Has(kRound));
}

}  // namespace
}  // namespace zuv::hostapp::geom
