// The geometry module on hand-made view geometry: curves, hatch pattern
// clipping, text layout and the drawn extents.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "BuildPrimitives.h"
#include "Curves.h"
#include "Hatch.h"
#include "Render.h"
#include "TextLayout.h"

namespace zuv::hostapp::geom {
namespace {

namespace view = drawing::view;
using host::Point;

double Length(QPointF v) { return std::hypot(v.x(), v.y()); }

double SegmentsLength(std::span<const QPointF> s) {
  double total = 0;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) total += Length(s[i + 1] - s[i]);
  return total;
}

view::ViewGeometry With(view::Geometry g) {
  view::ViewGeometry v;
  v.modelSpace.push_back(view::Shape{"0", 7, std::move(g)});
  return v;
}

QRectF BoundsOf(const Primitives& p) {
  QRectF r;
  for (const Primitive& item : p.items) r |= p.Box(item);
  return r;
}

TEST(Curves, EllipticArcBoundsAndRationalSplines) {
  // Upper half of an ellipse 2 x 1 turned by 90 degrees: x in [-1, 0].
  const Ellipse e{QPointF(0, 0), QPointF(0, 2), QPointF(-1, 0), 0, std::numbers::pi};
  const QRectF b = EllipseBounds(e);
  EXPECT_NEAR(b.left(), -1, 1e-12);
  EXPECT_NEAR(b.right(), 0, 1e-12);
  EXPECT_NEAR(b.top(), -2, 1e-12);
  EXPECT_NEAR(b.bottom(), 2, 1e-12);

  // A quarter circle as a rational quadratic B-spline.
  const Point ctrl[] = {{20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
  const double knots[] = {0, 0, 0, 1, 1, 1};
  const double weights[] = {1, std::sqrt(0.5), 1};
  const auto pts = EvaluateSpline(2, knots, ctrl, weights);
  ASSERT_GT(pts.size(), 8u);
  for (const Point& p : pts) EXPECT_NEAR(std::hypot(p.X, p.Y), 20, 1e-9);
  // Knots out of order are refused, not evaluated.
  const double bad[] = {0, 0, 1, 0, 1, 1};
  EXPECT_TRUE(EvaluateSpline(2, bad, ctrl, {}).empty());
}

TEST(Curves, FitPointSplinesPassThroughTheirPoints) {
  std::vector<Point> fit = {{0, 0, 0}, {10, 30, 0}, {20, 10, 0}, {35, 50, 0}, {40, 0, 0}};
  std::vector<Point> many;  // a long one: the banded solve
  for (int i = 0; i < 600; ++i) many.push_back({i * 1.0, 10 * std::sin(i * 0.3), 0});
  for (bool tangents : {false, true}) {
    SCOPED_TRACE(tangents);
    const auto long_ = InterpolateFitPoints(many, {}, {});
    ASSERT_GT(long_.size(), many.size());
    for (std::size_t k = 0; k < many.size(); k += 37) {
      double best = 1e9;
      for (const Point& p : long_) best = std::min(best, std::hypot(p.X - many[k].X, p.Y - many[k].Y));
      EXPECT_LT(best, 1e-6) << k;
    }
    const auto pts = InterpolateFitPoints(fit, tangents ? Point{0, 1, 0} : Point{},
                                          tangents ? Point{1, 0, 0} : Point{});
    ASSERT_GT(pts.size(), fit.size());
    for (const Point& f : fit) {
      double best = 1e9;
      for (const Point& p : pts) best = std::min(best, std::hypot(p.X - f.X, p.Y - f.Y));
      EXPECT_LT(best, 1e-6);
    }
    if (tangents) {  // leaves the first point upwards
      EXPECT_NEAR(pts[1].X, 0, 0.05);
      EXPECT_GT(pts[1].Y, 0);
    }
  }
}

TEST(HatchPattern, LinesStopAtTheBoundaryAndLeaveIslandsFree) {
  const std::vector<Ring> rings = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                   {{3, 3}, {7, 3}, {7, 7}, {3, 7}}};
  std::vector<QPointF> solid, dashed, turned;
  const PatternLine horizontal{0, QPointF(0, 0.5), QPointF(0, 1), {}};
  ASSERT_TRUE(ClipPattern(rings, std::vector{horizontal}, solid, 100000));
  EXPECT_NEAR(SegmentsLength(solid), 100 - 16, 1e-9);
  for (const QPointF& p : solid) {
    EXPECT_FALSE(p.x() > 3 + 1e-9 && p.x() < 7 - 1e-9 && p.y() > 3 && p.y() < 7);
    EXPECT_TRUE(QRectF(0, 0, 10, 10).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p));
  }
  const PatternLine dashes{0, QPointF(0, 0.5), QPointF(0, 1), {1, -1}};
  ASSERT_TRUE(ClipPattern(rings, std::vector{dashes}, dashed, 100000));
  EXPECT_NEAR(SegmentsLength(dashed), 42, 1e-9);
  // 45 degrees, spacing sqrt(2)/2 across: the area over the spacing.
  const PatternLine diagonal{45, QPointF(0, 0), QPointF(-0.5, 0.5), {}};
  ASSERT_TRUE(ClipPattern(rings, std::vector{diagonal}, turned, 100000));
  EXPECT_NEAR(SegmentsLength(turned), 84 / (std::sqrt(2) / 2), 1.0);
  // The limit stops a pattern far too dense to draw.
  std::vector<QPointF> dense;
  const PatternLine fine{0, QPointF(0, 0), QPointF(0, 1e-3), {}};
  EXPECT_FALSE(ClipPattern(rings, std::vector{fine}, dense, 1000));
  EXPECT_EQ(dense.size(), 2000u);
}

// A boundary path whose edges are stored in no order and direction (as a
// parts library's writer stored a triangle: A-B, A-C, B-C) still encloses
// its area: pattern lines and a solid fill fill the triangle.
TEST(HatchPattern, EdgesInAnyOrderAndDirectionCloseTheirPath) {
  const auto line = [](Point a, Point b) {
    view::HatchEdge e;
    e.a = a;
    e.b = b;
    return e;
  };
  view::HatchLoop loop;
  loop.edges = {line({5, 0, 0}, {0, 8, 0}), line({5, 0, 0}, {10, 8, 0}), line({0, 8, 0}, {10, 8, 0})};
  view::Hatch pattern;
  pattern.loops = {loop};
  pattern.pattern = {{0, 0, 0.5, 0, 1, {}}};  // horizontal lines at y = 0.5, 1.5, ...
  const Primitives lines = BuildPrimitives(With(pattern));
  ASSERT_EQ(lines.items.size(), 1u);
  ASSERT_EQ(lines.items[0].kind, Kind::Segments);
  // Across the triangle at height y: 10 * y / 8 wide; eight lines.
  double want = 0;
  for (double y = 0.5; y < 8; y += 1) want += 10 * y / 8;
  EXPECT_NEAR(SegmentsLength(lines.Points(lines.items[0])) * lines.unit, want, 1e-6);

  view::Hatch solid;
  solid.loops = {loop};
  solid.solid = true;
  const Primitives fill = BuildPrimitives(With(solid));
  ASSERT_EQ(fill.items.size(), 1u);
  ASSERT_EQ(fill.items[0].kind, Kind::Fill);
  ASSERT_EQ(fill.items[0].count, 1u);
  double area = 0;
  const std::span<const QPointF> r = fill.RingPoints(fill.items[0], 0);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const QPointF a = r[i] * lines.unit, b = r[(i + 1) % r.size()] * lines.unit;
    area += a.x() * b.y() - b.x() * a.y();
  }
  EXPECT_NEAR(std::abs(area) / 2, 40, 1e-6);
}

TEST(HatchPattern, ManyReferencesShareOneBudgetThenShowTheBoundary) {
  view::Hatch h;
  view::HatchLoop loop;
  loop.flags = 1;
  loop.vertices = {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}};
  h.loops.push_back(loop);
  h.pattern.push_back({0, 0, 0.5, 0, 1, {}});  // ten lines
  view::ViewGeometry g;
  g.blocks.push_back({"H", {}, {view::Shape{"0", 7, h}}});
  for (int i = 0; i < 3; ++i) {
    view::Insert in;
    in.block = "H";
    in.insertion = {20.0 * i, 0, 0};
    g.modelSpace.push_back({"0", 7, in});
  }
  Limits limits;
  limits.maxPatternSegments = 25;  // two references' worth
  const Primitives p = BuildPrimitives(g, limits);
  ASSERT_EQ(p.items.size(), 3u);
  for (int i : {0, 1}) {
    ASSERT_EQ(p.items[i].kind, Kind::Segments);
    EXPECT_EQ(p.Points(p.items[i]).size(), 20u);
  }
  EXPECT_NEAR(p.Box(1).left(), 20, 1e-9);
  ASSERT_EQ(p.items[2].kind, Kind::Stroke);
  EXPECT_TRUE(p.items[2].Has(kClosed));
  EXPECT_NEAR(p.Box(2).left(), 40, 1e-9);
}

TEST(HatchPattern, StylesFillEveryLevelTheOutermostOrTheOuterOnly) {
  // Three nested squares 30, 20 and 10 wide: solid fills by style.
  view::Hatch h;
  h.solid = true;
  for (double r : {15.0, 10.0, 5.0}) {
    view::HatchLoop loop;
    loop.vertices = {{{-r, -r, 0}}, {{r, -r, 0}}, {{r, r, 0}}, {{-r, r, 0}}};
    h.loops.push_back(loop);
  }
  for (const auto& [style, rings] : {std::pair{0, 3u}, std::pair{1, 2u}, std::pair{2, 1u}}) {
    SCOPED_TRACE(style);
    h.style = static_cast<std::int16_t>(style);
    const Primitives p = BuildPrimitives(With(h));
    ASSERT_EQ(p.items.size(), 1u);
    ASSERT_EQ(p.items[0].kind, Kind::Fill);
    EXPECT_EQ(p.items[0].count, rings);
  }
}

TEST(Colours, TrueColourReplacesTheIndex) {
  view::ViewGeometry g;
  view::Shape s{"0", 1, view::Line{{0, 0, 0}, {1, 1, 0}}};
  s.trueColor = 0x1000000u | 0x336699u;
  g.modelSpace.push_back(s);
  g.modelSpace.push_back({"0", 1, view::Line{{0, 0, 0}, {1, 1, 0}}});
  const Primitives p = BuildPrimitives(g);
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[0].color, qRgb(0x33, 0x66, 0x99));
  EXPECT_EQ(p.items[1].color, qRgb(255, 0, 0));
}

TEST(TextLayout, MTextWrapsAtItsWidthAndHangsFromItsAttachmentPoint) {
  view::Text t;
  t.multiline = true;
  t.text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  t.height = 2;
  for (std::int16_t attachment : {1, 5, 9}) {
    SCOPED_TRACE(attachment);
    view::TextFormat f;
    f.width = 20;
    f.attachment = attachment;
    t.format = std::make_shared<view::TextFormat>(f);
    const Primitives p = BuildPrimitives(With(t));
    ASSERT_GE(p.items.size(), 4u);  // at least four lines
    const QRectF box = BoundsOf(p);
    EXPECT_LE(box.width(), 20.5);
    switch (attachment) {
      case 1: EXPECT_GE(box.left(), -0.3); EXPECT_LE(box.top() + box.height(), 0.8); break;
      case 5: EXPECT_NEAR(box.center().x(), 0, 2.5); EXPECT_NEAR(box.center().y(), 0, 1.5); break;
      case 9: EXPECT_LE(box.right(), 0.3); EXPECT_GE(box.top(), -1); break;
    }
  }
}

TEST(TextLayout, MTextCodesSetHeightColourAndStack) {
  view::Text t;
  t.multiline = true;
  t.height = 2;
  t.text = "{\\C1;rot} \\H3;hoch\\P\\S1/2;";
  const MTextLayout l = LayoutMText(t);
  ASSERT_EQ(l.runs.size(), 4u);  // "rot", "hoch", "1", "2"; the lone space shows nothing
  EXPECT_EQ(l.runs[0].run.text, QStringLiteral("rot"));
  EXPECT_EQ(l.runs[0].color, qRgb(255, 0, 0));
  EXPECT_EQ(l.runs[1].run.text, QStringLiteral("hoch"));
  EXPECT_EQ(l.runs[1].color, 0u);  // the entity's own
  const auto height = [](const TextRun& r) {
    return Length(r.toScene.map(QPointF(0, 1)) - r.toScene.map(QPointF(0, 0)));
  };
  EXPECT_NEAR(height(l.runs[1].run), 3, 1e-9);
  // The stack: numerator above denominator, a bar between, on line two.
  EXPECT_GT(l.runs[2].run.toScene.map(QPointF(0, 0)).y(), l.runs[3].run.toScene.map(QPointF(0, 0)).y());
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_LT(l.lines[0].y(), l.runs[1].run.toScene.map(QPointF(0, 0)).y());
}

TEST(TextLayout, MTextParagraphsAlignWithinTheirWidth) {
  view::Text t;
  t.multiline = true;
  t.height = 2;
  t.text = "links\\P\\pxqc;Mitte\\P\\pxqr;rechts";
  view::TextFormat f;
  f.width = 40;
  t.format = std::make_shared<view::TextFormat>(f);
  const MTextLayout l = LayoutMText(t);
  ASSERT_EQ(l.runs.size(), 3u);
  const auto box = [&](int i) { return TextBox(l.runs[i].run); };
  EXPECT_NEAR(box(0).left(), 0, 0.5);
  EXPECT_NEAR(box(1).center().x(), 20, 0.5);
  EXPECT_NEAR(box(2).right(), 40, 0.5);
}

TEST(TextLayout, MTextSeenFromBelowStaysAtItsWorldInsertionPoint) {
  view::Text t;
  t.multiline = true;
  t.text = "unten";
  t.height = 3;
  t.position = {70, 50, 0};
  t.extrusion = {0, 0, -1};
  view::TextFormat f;
  f.direction = {1, 0, 0};
  f.attachment = 7;  // bottom left
  t.format = std::make_shared<view::TextFormat>(f);
  const QRectF box = BoundsOf(BuildPrimitives(With(t)));
  EXPECT_NEAR(box.left(), 70, 0.5);
  EXPECT_GT(box.right(), 75);
}

TEST(TextLayout, FittedAndAlignedTextsSpanTheirTwoPoints) {
  view::Text t;
  t.text = "Fit";
  t.height = 3;
  view::TextFormat f;
  f.first = {5, 55, 0};
  t.format = std::make_shared<view::TextFormat>(f);
  t.position = {45, 55, 0};
  t.alignment = 5;  // fit: the height stays
  std::vector<TextRun> runs = LayoutText(t);
  ASSERT_EQ(runs.size(), 1u);
  QRectF box = TextBox(runs[0]);
  EXPECT_NEAR(runs[0].toScene.map(QPointF(0, 0)).x(), 5, 1e-9);
  // The glyphs' ink ends at the second point (the advance a little after).
  EXPECT_NEAR(runs[0].toScene.map(QPointF(runs[0].width, 0)).x(), 45, 3);
  EXPECT_LT(box.height(), 5);
  t.alignment = 3;  // aligned: the height grows with the width
  runs = LayoutText(t);
  EXPECT_NEAR(runs[0].toScene.map(QPointF(runs[0].width, 0)).x(), 45, 3);
  EXPECT_GT(Length(runs[0].toScene.map(QPointF(0, 1)) - runs[0].toScene.map(QPointF(0, 0))), 10);
  // Backwards: the run goes from the insertion point to the left.
  t.alignment = 0;
  t.position = {80, 40, 0};
  f.mirrorX = true;
  t.format = std::make_shared<view::TextFormat>(f);
  runs = LayoutText(t);
  box = TextBox(runs[0]);
  EXPECT_NEAR(box.right(), 80, 1e-9);
}

TEST(Extents, CountTheDrawnTextButNotConstructionLines) {
  view::ViewGeometry g;
  view::Text big;
  big.text = "Grundstück";
  big.height = 50;
  big.position = {0, 0, 0};
  g.modelSpace.push_back({"0", 7, big});
  g.modelSpace.push_back({"0", 7, view::RayShape{{0, 0, 0}, {1, 1, 0}, true}});
  const Primitives p = BuildPrimitives(g);
  EXPECT_GT(p.bounds.width(), 200);   // the text's box, not its insertion point
  EXPECT_NEAR(p.bounds.height(), 50 * 1.4, 25);
  EXPECT_LT(p.bounds.width(), 1000);  // the construction line is not counted
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_GT(p.Box(1).width(), 1000);  // but drawn far past the text
}

// A frame on the window's edges shows on all four sides of the picture
// (a parts-library drawing lost its right and bottom border at extents).
TEST(Render, LinesOnTheWindowEdgesStayInThePicture) {
  view::ViewGeometry g;
  for (const auto& [a, b] : {std::pair<Point, Point>{{0, 0, 0}, {100, 0, 0}},
                             {{100, 0, 0}, {100, 80, 0}},
                             {{100, 80, 0}, {0, 80, 0}},
                             {{0, 80, 0}, {0, 0, 0}}})
    g.modelSpace.push_back({"0", 7, view::Line{a, b}});
  const Primitives p = BuildPrimitives(g);
  const QImage image = Render(p, WorldBounds(p), 500, 400);
  const auto inkAlong = [&](int x0, int y0, int dx, int dy, int n) {
    int ink = 0;
    for (int i = 0; i < n; ++i)
      ink += image.pixel(x0 + i * dx, y0 + i * dy) != kBackground;
    return ink;
  };
  EXPECT_GT(inkAlong(0, 0, 1, 0, 500), 450);    // top
  EXPECT_GT(inkAlong(0, 399, 1, 0, 500), 450);  // bottom
  EXPECT_GT(inkAlong(0, 0, 0, 1, 400), 350);    // left
  EXPECT_GT(inkAlong(499, 0, 0, 1, 400), 350);  // right
  EXPECT_EQ(inkAlong(1, 200, 1, 0, 498), 0);    // nothing inside
}

}  // namespace
}  // namespace zuv::hostapp::geom
