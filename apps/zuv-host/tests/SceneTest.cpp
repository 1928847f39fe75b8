// The view geometry turned into scene content: transforms of block
// references, arcs and bulges, colours and layers, and the limits that keep a
// hostile drawing from hanging the host.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/AciColor.h"
#include "DrawingLoader.h"
#include "DrawingScene.h"
#include "geometry/TextLayout.h"

namespace zuv::hostapp {
namespace {

namespace view = drawing::view;
using host::Point;

constexpr double kEps = 1e-9;

void ExpectPoint(const Point& actual, const Point& expected) {
  EXPECT_NEAR(actual.X, expected.X, kEps);
  EXPECT_NEAR(actual.Y, expected.Y, kEps);
  EXPECT_NEAR(actual.Z, expected.Z, kEps);
}

void ExpectRect(const QRectF& r, double x0, double y0, double x1, double y1, double eps = 1e-6) {
  EXPECT_NEAR(r.left(), x0, eps);
  EXPECT_NEAR(r.top(), y0, eps);
  EXPECT_NEAR(r.right(), x1, eps);
  EXPECT_NEAR(r.bottom(), y1, eps);
}

view::Shape On(std::string_view layer, view::Geometry g, std::int16_t color = 256) {
  return view::Shape{layer, color, std::move(g)};
}

std::vector<const geom::Primitive*> Of(const SceneContent& c, geom::Kind kind) {
  std::vector<const geom::Primitive*> r;
  for (const geom::Primitive& p : c.items)
    if (p.kind == kind) r.push_back(&p);
  return r;
}

QRectF Bounds(const SceneContent& c) {
  QRectF r;
  for (const geom::Primitive& p : c.items) r |= c.Box(p);
  return r;
}

TEST(InsertTransform, MapsBlockPointsLikeTheHost) {
  // Block point (2, 0), base point (1, 0): one unit along the block's X.
  struct Case {
    const char* what;
    view::Insert insert;
    Point expected;
  };
  view::Insert plain;
  plain.insertion = {10, 20, 0};
  view::Insert rotated = plain;
  rotated.rotation = 90;
  view::Insert scaled = rotated;
  scaled.scale = {3, 2, 1};
  view::Insert flipped = plain;  // seen from below: OCS X is world -X
  flipped.extrusion = {0, 0, -1};
  view::Insert lifted = plain;
  lifted.insertion = {10, 20, 5};
  const Case cases[] = {
      {"plain", plain, {11, 20, 0}},
      {"rotated", rotated, {10, 21, 0}},
      {"scaled then rotated", scaled, {10, 23, 0}},
      {"extrusion 0,0,-1", flipped, {-11, 20, 0}},
      {"elevation", lifted, {11, 20, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPoint(Affine3::ForInsert(c.insert, {1, 0, 0}).Apply({2, 0, 0}), c.expected);
  }
}

TEST(InsertTransform, SpacesMultipleInsertCopiesAlongTheRotatedAxes) {
  view::Insert m;
  m.insertion = {0, 0, 0};
  m.rotation = 90;
  m.scale = {2, 2, 1};  // spacing is not scaled
  m.columns = 3;
  m.rows = 2;
  m.columnSpacing = 10;
  m.rowSpacing = 5;
  ExpectPoint(Affine3::ForInsert(m, {}, 2, 1).Apply({0, 0, 0}), {-5, 20, 0});
}

TEST(SceneContent, ShiftsTheSceneToTheExtentsCentre) {
  view::ViewGeometry g;
  g.modelSpace.push_back(On("0", view::Line{{5'819'400, 392'100, 0}, {5'819'500, 392'200, 0}}));
  g.hasExtents = true;
  g.extentsMin = {5'819'400, 392'100, 0};
  g.extentsMax = {5'819'500, 392'200, 0};
  const SceneContent c = BuildSceneContent(g);
  EXPECT_EQ(c.origin, QPointF(5'819'450, 392'150));
  ExpectRect(c.bounds, -50, -50, 50, 50);
}

TEST(SceneContent, DrawsArcsAndBulgesCounterClockwise) {
  view::ViewGeometry g;
  g.modelSpace.push_back(On("0", view::Arc{{0, 0, 0}, 1.0, 0, 90}));
  SceneContent quarter = BuildSceneContent(g);
  ExpectRect(Bounds(quarter), 0, 0, 1, 1, 1e-9);

  // From (0,0) to (2,0) with bulge 1: a half circle, counter-clockwise, so
  // it runs below the chord.
  view::ViewGeometry h;
  view::Polyline half;
  half.vertices = {{{0, 0, 0}, 1.0}, {{2, 0, 0}, 0.0}};
  h.modelSpace.push_back(On("0", half));
  ExpectRect(Bounds(BuildSceneContent(h)), 0, -1, 2, 0, 1e-3);
}

TEST(SceneContent, ExpandsBlocksWithTheirLayersAndColours) {
  view::ViewGeometry g;
  g.layers = {{"0", 7, true}, {"Türen", 3, true}, {"Aus", 1, false}};
  view::Block door{"TÜR", {0, 0, 0}, {}};
  door.shapes.push_back(On("0", view::Line{{0, 0, 0}, {1, 0, 0}}));          // insert's layer
  door.shapes.push_back(On("0", view::Line{{0, 0, 0}, {0, 1, 0}}, 0));       // insert's colour
  door.shapes.push_back(On("Aus", view::Line{{0, 0, 0}, {5, 5, 0}}));        // its layer is off
  g.blocks.push_back(door);
  view::Insert ins;
  ins.block = "TÜR";
  ins.insertion = {10, 10, 0};
  g.modelSpace.push_back(On("Türen", ins, 5));
  g.modelSpace.push_back(On("Aus", ins));  // the whole insert is off

  const SceneContent c = BuildSceneContent(g);
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[0].color, AciColor(3).rgba());  // by layer "Türen"
  EXPECT_EQ(c.items[1].color, AciColor(5).rgba());  // by block: the insert's blue
  EXPECT_EQ(c.items[0].entity, 0u);                  // the model-space insert
  ExpectRect(c.bounds, 10, 10, 11, 11);
}

TEST(SceneContent, MarksInsertsThatCannotBeDrawn) {
  view::ViewGeometry g;
  view::Block loop{"LOOP", {}, {}};
  view::Insert self;
  self.block = "LOOP";
  loop.shapes.push_back(On("0", self));
  loop.shapes.push_back(On("0", view::Line{{0, 0, 0}, {1, 0, 0}}));
  g.blocks.push_back(loop);
  view::Insert top = self;
  top.insertion = {3, 4, 0};
  g.modelSpace.push_back(On("0", top));
  view::Insert missing;
  missing.block = "NIRGENDS";
  missing.insertion = {7, 8, 0};
  g.modelSpace.push_back(On("0", missing));

  const SceneContent c = BuildSceneContent(g);
  // The cycle is cut at its second level; the missing block is a marker.
  std::vector<QPointF> markers;
  for (const geom::Primitive* p : Of(c, geom::Kind::Point))
    if (p->Has(geom::kMarker)) markers.push_back(c.Points(*p)[0]);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0], QPointF(3, 4));
  EXPECT_EQ(markers[1], QPointF(7, 8));
  EXPECT_FALSE(c.truncated);
}

TEST(SceneContent, StopsExpandingAtTheShapeBudget) {
  view::ViewGeometry g;
  view::Block b{"B", {}, {On("0", view::Line{{0, 0, 0}, {1, 0, 0}})}};
  g.blocks.push_back(b);
  view::Insert grid;
  grid.block = "B";
  grid.columns = 100'000;
  grid.rows = 100'000;
  grid.columnSpacing = grid.rowSpacing = 2;
  g.modelSpace.push_back(On("0", grid));
  const SceneContent c = BuildSceneContent(g, SceneLimits{.maxNesting = 16, .maxShapes = 1000});
  EXPECT_TRUE(c.truncated);
  EXPECT_LE(c.items.size(), 1000u);
  EXPECT_GT(c.items.size(), 400u);  // each copy costs one, its line one
}

TEST(SceneContent, PlacesTextsByTheirAlignmentCode) {
  struct Case {
    std::int16_t code;
    int h, v;  // left, centre, right; baseline, bottom, middle, top
  };
  // left, centre, right, middle, then top/middle/bottom rows.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0},  {4, 1, 2},
                        {6, 0, 3}, {8, 2, 3}, {10, 1, 2}, {12, 0, 1}, {14, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    view::ViewGeometry g;
    view::Text t;
    t.text = "Küche";
    t.height = 2;
    t.position = {10, 20, 0};
    t.alignment = c.code;
    g.modelSpace.push_back(On("0", t));
    const SceneContent content = BuildSceneContent(g);
    ASSERT_EQ(content.items.size(), 1u);
    ASSERT_EQ(content.items[0].kind, geom::Kind::Text);
    const geom::TextRun run = content.Text(content.items[0]);
    EXPECT_EQ(run.text, QStringLiteral("Küche"));
    const QRectF box = content.Box(0);
    const double x[] = {box.left(), box.center().x(), box.right()};
    EXPECT_NEAR(x[c.h], 10, 1e-9);
    // Baseline, bottom of the box, half and full text height above it.
    const double y[] = {run.toScene.map(QPointF(0, 0)).y(), box.top(),
                        run.toScene.map(QPointF(0, 0.5)).y(), run.toScene.map(QPointF(0, 1)).y()};
    EXPECT_NEAR(y[c.v], 20, 1e-9);
    EXPECT_NEAR(run.toScene.map(QPointF(0, 1)).y() - run.toScene.map(QPointF(0, 0)).y(), 2, 1e-9);
  }
  // Rotated 90 degrees: the baseline points up, the text's up to -X.
  view::ViewGeometry g;
  view::Text t;
  t.text = "Küche";
  t.height = 2;
  t.rotation = 90;
  g.modelSpace.push_back(On("0", t));
  const SceneContent rotated = BuildSceneContent(g);
  const geom::TextRun run = rotated.Text(rotated.items.at(0));
  const QPointF along = run.toScene.map(QPointF(1, 0)) - run.toScene.map(QPointF(0, 0));
  const QPointF up = run.toScene.map(QPointF(0, 1)) - run.toScene.map(QPointF(0, 0));
  EXPECT_NEAR(along.x(), 0, kEps);
  EXPECT_NEAR(along.y(), 2, kEps);
  EXPECT_NEAR(up.x(), -2, kEps);
}

TEST(SceneContent, ReadsMultilineTextWithoutFormatCodes) {
  EXPECT_EQ(geom::PlainMText("{\\fArial|b1;Schacht} S1\\PDeckel 34,20\\~m \\S1^2;"),
            QStringLiteral("Schacht S1\nDeckel 34,20\u00a0m 1/2"));
}

TEST(SceneContent, DrawsAllOfTheSampleDrawing) {
  const LoadedDrawing loaded = LoadDrawing(ZUV_SAMPLE_DRAWING);
  const SceneContent& c = loaded.content;
  // Every block reference found its block; nothing was cut short.
  std::size_t points = 0, markers = 0;
  for (const geom::Primitive* p : Of(c, geom::Kind::Point)) ++(p->Has(geom::kMarker) ? markers : points);
  EXPECT_EQ(markers, 0u);
  EXPECT_FALSE(c.truncated);
  EXPECT_EQ(points, 60u);
  EXPECT_GE(Of(c, geom::Kind::Text).size(), 86u);  // 85 in model space, the north arrow's "N"
  // The plot lies around the origin of the scene; survey coordinates stay
  // in `origin`.
  EXPECT_NEAR(c.origin.x(), 392161, 2);
  EXPECT_NEAR(c.origin.y(), 5819442, 2);
  EXPECT_LT(c.bounds.width(), 200);
  EXPECT_LT(c.bounds.height(), 200);
  EXPECT_TRUE(c.bounds.contains(QPointF(0, 0)));
}

}  // namespace
}  // namespace zuv::hostapp
