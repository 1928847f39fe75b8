// The view's paint path: the visible-area index, frames painted on the
// worker with the coarse picture standing in, resizing, the visible area in
// drawing coordinates, the overlay hook, and the memory cap of the block
// expansion.
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DrawingScene.h"
#include "DrawingView.h"
#include "ViewIndex.h"

namespace zuv::hostapp {
namespace {

void Line(geom::Primitives& p, QPointF a, QPointF b, QRgb color = 0xffffffffu) {
  p.Add(geom::Stroke{{a, b}, false}, color, 0);
}

TEST(ViewIndex, AnswersWhatMeetsTheAreaInDrawingOrder) {
  // Alone, all of them are in the tree; beside many points, the larger
  // ones go to the flat list.
  for (const int points : {0, 100}) {
    SCOPED_TRACE(points);
    geom::Primitives p;
    Line(p, {0, 0}, {10, 10});                 // 0: inside
    Line(p, {-1e6, 5}, {1e6, 5});              // 1: crosses the area
    Line(p, {20, 20}, {30, 30});               // 2: outside
    Line(p, {1, 1}, {2, 1});                   // 3: inside, thin box
    p.Add(geom::PointMark{{5, 5}, false}, 0xffffffffu, 0);  // 4
    Line(p, {10.000001, 0}, {11, 1});          // 5: just right of the area
    Line(p, {1e6 + 0.01, 0}, {1e6 + 1, 0});    // 6: far out, a hundredth beyond 7
    Line(p, {1e6 - 1, 0}, {1e6, 0});           // 7: touches the far query
    Line(p, {1e6 + 0.011, 0}, {1e6 + 1, 0});   // 8: far out, beyond the first far query
    Line(p, {-100, 0}, {100, 200});            // 9: its box covers the area, it does not
    p.Add(geom::Segments{{{-50, 20}, {50, 20}, {-50, -50}, {50, 50}}}, 0xffffffffu,
          0);                                  // 10: its second segment crosses the area
    // Far out, closer together than single precision tells apart there.
    p.Add(geom::PointMark{{1e6 + 0.0104, 0.5}, false}, 0xffffffffu, 0);  // 11: inside
    p.Add(geom::PointMark{{1e6 + 0.0106, 0.5}, false}, 0xffffffffu, 0);  // 12: just beyond
    p.Add(geom::Ellipse{{1e6 + 1.0107, 0}, {1, 0}, {0, 1}, 0, 2 * M_PI}, 0xffffffffu,
          0);  // 13: a circle just beyond
    // 14: from far away to just left of a tiny area; its box's width as a
    // QRectF keeps it, the end's own coordinate does not.
    Line(p, {-1e6, -1}, {1e-9, -1});
    for (int i = 0; i < points; ++i)
      p.Add(geom::PointMark{{-500.0 - i, -500}, false}, 0xffffffffu, 0);
    const ViewIndex index(p);
    EXPECT_EQ(index.Size(), p.items.size());
    std::vector<std::uint32_t> got;
    EXPECT_TRUE(index.Query(QRectF(0, 0, 10, 10), got));
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1, 3, 4, 10}));
    // Far from the origin, boxes a hundredth apart stay apart.
    index.Query(QRectF(1e6, -1, 0.0105, 2), got);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{6, 7, 11}));
    index.Query(QRectF(1.0005e-9, -1.5, 1e-9, 1), got);
    EXPECT_TRUE(got.empty());
    index.Query(QRectF(0.9995e-9, -1.5, 1e-9, 1), got);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{14}));
    EXPECT_EQ(index.Count(QRectF(-1e7, -1e7, 2e7, 2e7), 3), 3u);
    EXPECT_FALSE(index.Query(QRectF(-1e7, -1e7, 2e7, 2e7), got, 3));
    EXPECT_TRUE(index.Query(QRectF(NAN, 0, 1, 1), got));
    EXPECT_TRUE(got.empty());
  }
}

// Whether segment a-b meets the closed rectangle r, from Qt's line
// intersection.
bool Crosses(QPointF a, QPointF b, const QRectF& r) {
  if (r.contains(a) || r.contains(b)) return true;
  const QPointF c[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  for (int i = 0; i < 4; ++i)
    if (QLineF(a, b).intersects(QLineF(c[i], c[(i + 1) % 4]), nullptr) ==
        QLineF::BoundedIntersection)
      return true;
  return false;
}

TEST(ViewIndex, AnswersLikeAScanOfEveryPrimitive) {
  // Short lines and polylines in a 1000-unit square, and long lines across
  // it and far beyond (they go to the index's flat list).
  geom::Primitives p;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> near(0, 1000), far(-1e9, 1e9), step(-5, 5);
  for (int i = 0; i < 3000; ++i) {
    const QPointF a(near(random), near(random));
    if (i % 3 == 0) {
      Line(p, a, i % 2 ? QPointF(far(random), far(random)) : QPointF(near(random), near(random)));
    } else {
      std::vector<QPointF> pts{a};
      for (int k = 0; k < 4; ++k) pts.push_back(pts.back() + QPointF(step(random), step(random)));
      p.Add(geom::Stroke{pts, i % 4 == 0}, 0xffffffffu, 0);
    }
  }
  const ViewIndex index(p);
  std::vector<std::uint32_t> got;
  for (const QRectF area : {QRectF(100, 100, 10, 10), QRectF(500, 0, 1, 1000),
                            QRectF(-1e10, -1e10, 2e10, 2e10), QRectF(2000, 2000, 50, 50)}) {
    SCOPED_TRACE(area.left());
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < p.items.size(); ++i) {
      const std::span<const QPointF> pts = p.Points(p.items[i]);
      bool meets = false;
      for (std::size_t k = 0; k + 1 < pts.size() && !meets; ++k)
        meets = Crosses(pts[k], pts[k + 1], area);
      if (p.items[i].Has(geom::kClosed) && !meets)
        meets = Crosses(pts.back(), pts.front(), area);
      if (meets) expected.push_back(i);
    }
    index.Query(area, got);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(index.Count(area, SIZE_MAX), expected.size());
  }
}

// A grid of crossed squares over 200 x 100 scene units, in colour: ink in
// every cell of the view at extents and when zoomed in.
std::shared_ptr<const geom::Primitives> Grid(int columns, int rows) {
  auto p = std::make_shared<geom::Primitives>();
  const double w = 200.0 / columns, h = 100.0 / rows;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const QPointF a(c * w, r * h), b((c + 1) * w, (r + 1) * h);
      Line(*p, a, b, 0xff00ff00u);
      Line(*p, QPointF(a.x(), b.y()), QPointF(b.x(), a.y()), 0xff00ff00u);
    }
  }
  p->bounds = QRectF(0, 0, 200, 100);
  return p;
}

// Cells of cell x cell pixels in area without any pixel other than the
// background.
int BlankCells(const QImage& image, const QRect& area, const QColor& background, int cell) {
  int blank = 0;
  for (int y = area.top(); y + cell <= area.bottom() + 1; y += cell) {
    for (int x = area.left(); x + cell <= area.right() + 1; x += cell) {
      bool ink = false;
      for (int j = 0; j < cell && !ink; ++j)
        for (int i = 0; i < cell && !ink; ++i)
          ink = image.pixelColor(x + i, y + j) != background;
      blank += !ink;
    }
  }
  return blank;
}

// Paints the viewport once and returns what it shows.
QImage Shown(DrawingView& v) { return v.viewport()->grab().toImage(); }

bool WaitSettled(DrawingView& v) {
  return QTest::qWaitFor([&] { return v.viewport()->repaint(), v.Settled(); }, 10000);
}

TEST(ViewPainting, ADrawingOverTheBudgetIsPaintedOnTheWorkerAndNeverLeftBlank) {
  DrawingView v;
  v.SetPaintBudget(200);
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.ShowPrimitives(Grid(100, 50));  // 10,000 lines
  ASSERT_TRUE(WaitSettled(v));
  const QColor bg = v.backgroundBrush().color();
  const QRect all = v.viewport()->rect();
  const QRect drawing(v.mapFromScene(QPointF(0, 100)) + QPoint(2, 2),
                      v.mapFromScene(QPointF(200, 0)) - QPoint(2, 2));
  QImage shot = Shown(v);
  // The coarse picture, or an exact frame that a paint before the coarse
  // picture was ready asked the worker for (on a loaded machine it may come
  // first).
  EXPECT_TRUE(v.LastPaint().kind == DrawingView::PaintStats::Kind::Coarse ||
              v.LastPaint().kind == DrawingView::PaintStats::Kind::Copy);
  EXPECT_EQ(BlankCells(shot, drawing, bg, 12), 0);

  // Zoomed in: the GUI thread paints nothing, the view is never blank.
  v.ZoomAt(all.center(), 6);
  shot = Shown(v);
  EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Interim);
  EXPECT_EQ(v.LastPaint().primitives, 0u);
  EXPECT_EQ(BlankCells(shot, all, bg, 12), 0);
  QSignalSpy arrived(&v, &DrawingView::PictureArrived);
  ASSERT_TRUE(arrived.wait(10000));
  shot = Shown(v);
  EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Copy);
  EXPECT_EQ(BlankCells(shot, all, bg, 12), 0);

  // A pan within the frame's margin copies the frame; a longer one shows
  // the coarse picture until the worker is done, and no blank strip.
  for (const QPointF by : {QPointF(130, 0), QPointF(-400, 250)}) {
    SCOPED_TRACE(by.x());
    v.PanBy(by);
    shot = Shown(v);
    if (by.x() > 0) {
      EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Copy);
    }
    EXPECT_EQ(v.LastPaint().primitives, 0u);
    EXPECT_EQ(BlankCells(shot, all, bg, 12), 0);
    ASSERT_TRUE(WaitSettled(v));
  }
  // The worker's frame equals what the GUI thread would paint.
  const QImage worker = Shown(v);
  v.SetPaintBudget(1'000'000);
  v.Invalidate();
  const QImage direct = Shown(v);
  EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Painted);
  // Both paint in bands of rows, split at other rows: anti-aliasing may
  // differ a little where a line crosses a band's edge.
  int differ = 0;
  for (int y = 0; y < direct.height(); ++y) {
    for (int x = 0; x < direct.width(); ++x) {
      const QColor a = worker.pixelColor(x, y), b = direct.pixelColor(x, y);
      differ += std::abs(a.green() - b.green()) > 96;
    }
  }
  EXPECT_LT(differ, direct.width() * direct.height() / 500);
}

TEST(ViewPainting, AZoomedInViewPaintsOnlyWhatIsOnScreen) {
  DrawingView v;
  v.SetPaintBudget(500);
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.ShowPrimitives(Grid(100, 50));
  ASSERT_TRUE(WaitSettled(v));
  v.ZoomAt(v.viewport()->rect().center(), 20);  // about 5 x 4 cells (and the margin)
  Shown(v);
  EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Painted);
  EXPECT_GT(v.LastPaint().primitives, 10u);
  EXPECT_LT(v.LastPaint().primitives, 200u);
  // A repaint without a camera change, as an overlay asks for, paints nothing.
  Shown(v);
  EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Copy);
}

TEST(ViewCamera, AResizeKeepsTheCentreAndWhatWasVisible) {
  DrawingView v;
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  auto p = std::make_shared<geom::Primitives>(*Grid(4, 2));
  p->origin = QPointF(3'500'000, 5'700'000);
  p->unit = 10;
  v.ShowPrimitives(p);
  v.ZoomAt(QPoint(100, 100), 3);
  const QPointF centre = v.Centre();
  for (const QSize size : {QSize(900, 500), QSize(300, 600), QSize(1200, 900)}) {
    SCOPED_TRACE(size.width());
    const QRectF before = v.VisibleSceneRect();
    v.resize(size);
    QApplication::processEvents();
    ASSERT_EQ(v.viewport()->size(), size);
    EXPECT_NEAR(v.Centre().x(), centre.x(), 1e-9);
    EXPECT_NEAR(v.Centre().y(), centre.y(), 1e-9);
    const QRectF after = v.VisibleSceneRect();
    EXPECT_TRUE(after.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(before));
    // and no more than needed: one side fits exactly.
    EXPECT_TRUE(std::abs(after.width() - before.width()) < 1e-9 ||
                std::abs(after.height() - before.height()) < 1e-9);
  }
  // The visible area in drawing coordinates: scene * unit + origin.
  const QRectF scene = v.VisibleSceneRect(), world = v.VisibleArea();
  EXPECT_NEAR(world.left(), scene.left() * 10 + 3'500'000, 1e-6);
  EXPECT_NEAR(world.bottom(), scene.bottom() * 10 + 5'700'000, 1e-6);
  EXPECT_NEAR(world.width(), scene.width() * 10, 1e-6);
  const QPointF lowLeft = v.mapToScene(QPointF(0, v.viewport()->height()));
  EXPECT_NEAR(lowLeft.x(), scene.left(), 1e-9);
  EXPECT_NEAR(lowLeft.y(), scene.top(), 1e-9);
}

class OverlayView : public DrawingView {
 public:
  QRect mark;
 protected:
  void PaintOverlay(QPainter& painter) override { painter.fillRect(mark, Qt::red); }
};

TEST(ViewPainting, AnOverlayIsPaintedOverTheDrawingWithoutPaintingItAgain) {
  OverlayView v;
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.ShowPrimitives(Grid(10, 5));
  Shown(v);
  v.mark = QRect(10, 10, 5, 5);
  const QImage shot = Shown(v);
  EXPECT_EQ(v.LastPaint().kind, DrawingView::PaintStats::Kind::Copy);
  EXPECT_EQ(shot.pixelColor(12, 12), QColor(Qt::red));
}

TEST(BlockExpansion, NineLevelsOfTenNestedInsertsStayWithinTheMemoryCap) {
  namespace view = drawing::view;
  view::ViewGeometry g;
  // B0 holds a line; Bk holds ten references to B(k-1): 10^9 lines in all.
  static const char* const kNames[] = {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"};
  view::Block b0{kNames[0], {}, {view::Shape{"0", 256, view::Line{{0, 0, 0}, {1, 0, 0}}}}};
  g.blocks.push_back(b0);
  for (int k = 1; k <= 9; ++k) {
    view::Block b{kNames[k], {}, {}};
    for (int i = 0; i < 10; ++i) {
      view::Insert ins;
      ins.block = kNames[k - 1];
      ins.insertion = {double(i) * std::pow(10.0, k - 1), 0, 0};
      b.shapes.push_back(view::Shape{"0", 256, ins});
    }
    g.blocks.push_back(b);
  }
  view::Insert top;
  top.block = "B9";
  g.modelSpace.push_back(view::Shape{"0", 256, top});
  g.modelSpace.push_back(view::Shape{"0", 256, view::Line{{0, 0, 0}, {0, 1, 0}}});

  const SceneLimits limits{.maxBytes = 8u << 20};
  const SceneContent c = BuildSceneContent(g, limits);
  EXPECT_TRUE(c.truncated);
  EXPECT_EQ(c.omitted, 2u) << "the reference, and the line after it";
  EXPECT_LE(c.bytes, limits.maxBytes + 2 * limits.bytesPerEntity);
  EXPECT_GT(c.bytes, limits.maxBytes / 2);
  std::size_t counted = 0;
  for (const geom::Primitive& p : c.items) counted += geom::PrimitiveBytes(c, p);
  EXPECT_EQ(counted, c.bytes);
  // Each line is at least the primitive and its two points.
  EXPECT_GE(c.bytes, c.items.size() * (sizeof(geom::Primitive) + 2 * sizeof(QPointF)));

}

}  // namespace
}  // namespace zuv::hostapp
