// The view's paint path: the visible-area index, frames painted on the
// worker with the coarse picture standing in, resizing, the visible area in
// drawing coordinates, the overlay hook, and the memory cap of the block
// expansion.
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <span>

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

// Whether primitive i meets area by its exact box and, for strokes and
// segments, by one of its segments (Qt's line intersection); with its box's
// width and height.
bool ScanMeets(const geom::Primitives& p, std::uint32_t i, const QRectF& area, double& width,
               double& height) {
  const geom::Primitive& item = p.items[i];
  const geom::Primitives::Extent e = p.ExtentOf(item);
  const double x0 = std::min(e.x0, e.x1), x1 = std::max(e.x0, e.x1);
  const double y0 = std::min(e.y0, e.y1), y1 = std::max(e.y0, e.y1);
  width = x1 - x0;
  height = y1 - y0;
  const QRectF a = area.normalized();
  if (!std::isfinite(x0 + x1 + y0 + y1) || x1 < a.left() || x0 > a.right() || y1 < a.top() ||
      y0 > a.bottom())
    return false;
  if (a.left() <= x0 && x1 <= a.right() && a.top() <= y0 && y1 <= a.bottom()) return true;
  if (item.kind != geom::Kind::Stroke && item.kind != geom::Kind::Segments) return true;
  const std::span<const QPointF> pts = p.Points(item);
  if (pts.size() == 1) return true;
  const std::size_t step = item.kind == geom::Kind::Segments ? 2 : 1;
  for (std::size_t k = 0; k + 1 < pts.size(); k += step)
    if (Crosses(pts[k], pts[k + 1], a)) return true;
  return item.Has(geom::kClosed) && pts.size() > 2 && Crosses(pts.back(), pts.front(), a);
}

// Every kind of primitive in clusters of very different size and distance
// from the origin (the index keeps boxes in 16 bits within their node's
// box), lines from each cluster to far beyond the others, and what the
// index keeps apart: a box beyond 1e30 and one that is not finite.
TEST(ViewIndex, AnswersLikeAScanAtEveryScaleAndDistance) {
  geom::Primitives p;
  std::mt19937 random(13);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  struct Cluster {
    QPointF centre;
    double size;  // of the cluster; its primitives about a hundredth
  };
  const Cluster clusters[] = {{{0, 0}, 1e-7}, {{3000, -2000}, 100}, {{1e12, -1e12}, 1e4},
                              {{-5e5, 7e5}, 1e6}};
  const auto near = [&](const Cluster& c, double spread) {
    return c.centre + QPointF(uniform(-spread, spread), uniform(-spread, spread));
  };
  for (const Cluster& c : clusters) {
    const double s = c.size / 100;
    for (int i = 0; i < 1500; ++i) {
      const QPointF a = near(c, c.size);
      switch (i % 7) {
        case 0: p.Add(geom::PointMark{a, i % 2 == 0}, 0xffffffffu, 0); break;
        case 1: {
          std::vector<QPointF> pts{a};
          for (int k = 0; k < 2 + i % 4; ++k) pts.push_back(pts.back() + QPointF(uniform(-s, s), uniform(-s, s)));
          p.Add(geom::Stroke{pts, i % 3 == 0}, 0xffffffffu, 0);
          break;
        }
        case 2:
          p.Add(geom::Segments{{a, a + QPointF(s, s / 3), a + QPointF(0, s), a + QPointF(s / 2, -s)}},
                0xffffffffu, 0);
          break;
        case 3: {
          const double r = uniform(0.1, 3) * s;
          p.Add(geom::Ellipse{a, {r, 0}, {0, i % 2 ? r : r / 2}, 0, i % 3 ? 2 * M_PI : 1.5},
                0xffffffffu, 0);
          break;
        }
        case 4:
          p.Add(geom::Fill{{{a, a + QPointF(s, 0), a + QPointF(s, s)}}, false, false}, 0xffffffffu, 0);
          break;
        case 5:
          p.Add(geom::TextRun{"ab", "", false, false, QTransform(s, 0, 0, s, a.x(), a.y()), 1.2},
                0xffffffffu, 0);
          break;
        default: {
          // Lines of every length: within the cluster, to its edge, far out.
          const double length = s * std::pow(10.0, uniform(0, 6));
          const double angle = uniform(0, 2 * M_PI);
          Line(p, a, a + length * QPointF(std::cos(angle), std::sin(angle)));
        }
      }
    }
    for (int i = 0; i < 60; ++i) {
      const double far = std::pow(10.0, uniform(15, 20));
      Line(p, near(c, c.size), QPointF(i % 2 ? far : -far, i % 3 ? far : uniform(-1e3, 1e3)));
    }
  }
  p.Add(geom::PointMark{{2e30, 0}, false}, 0xffffffffu, 0);
  Line(p, {-1, -1}, {1e31, 1});
  p.Add(geom::PointMark{{NAN, 0}, false}, 0xffffffffu, 0);

  const ViewIndex index(p);
  EXPECT_EQ(index.Size(), p.items.size() - 1);
  std::vector<QRectF> areas{QRectF(-1e40, -1e40, 2e40, 2e40), QRectF(1.9e30, -1, 2e29, 2)};
  for (const Cluster& c : clusters) {
    for (int i = 0; i < 40; ++i) {
      const double w = c.size * std::pow(10.0, uniform(-4, 0.5));
      areas.emplace_back(near(c, c.size), QSizeF(w, w * uniform(0.2, 2)));
    }
  }
  std::vector<std::uint32_t> got;
  for (const QRectF& area : areas) {
    SCOPED_TRACE(testing::Message() << area.x() << " " << area.y() << " " << area.width());
    std::vector<std::uint32_t> expected;
    std::size_t wide = 0;
    for (std::uint32_t i = 0; i < p.items.size(); ++i) {
      double w = 0, h = 0;
      if (!ScanMeets(p, i, area, w, h)) continue;
      expected.push_back(i);
      wide += w > area.width() / 2 || h > area.height() / 2;
    }
    ViewIndex::Spans spans{area};
    EXPECT_TRUE(index.Query(area, got, SIZE_MAX, &spans));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(spans.wide, wide);
    EXPECT_EQ(index.Count(area, SIZE_MAX), expected.size());
  }
}

// More primitives than the index works out in one go, the larger boxes
// and those it leaves out spread among the smaller ones.
TEST(ViewIndex, AnswersLikeAScanForManyPrimitives) {
  geom::Primitives p;
  std::mt19937 random(29);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const auto at = [&] { return QPointF(uniform(0, 1e4), uniform(0, 1e4)); };
  for (int i = 0; i < 300000; ++i) {
    const QPointF a = at();
    if (i % 4999 == 0) {
      p.Add(geom::PointMark{{i % 2 ? NAN : 3e30, 0}, false}, 0xffffffffu, 0);
    } else if (i % 40 == 0) {
      Line(p, a, at());
    } else if (i % 61 == 0) {
      const double r = uniform(100, 3000);
      p.Add(geom::Ellipse{a, {r, 0}, {0, r}, 0, 2 * M_PI}, 0xffffffffu, 0);
    } else if (i % 3 == 0) {
      p.Add(geom::PointMark{a, false}, 0xffffffffu, 0);
    } else {
      Line(p, a, a + QPointF(uniform(-3, 3), uniform(-3, 3)));
    }
  }
  const ViewIndex index(p);
  std::vector<QRectF> areas{QRectF(-1, -1, 2e4, 2e4)};
  for (int i = 0; i < 8; ++i) {
    const double w = std::pow(10.0, uniform(0, 3.5));
    areas.emplace_back(at(), QSizeF(w, w * uniform(0.3, 3)));
  }
  std::vector<std::uint32_t> got;
  for (const QRectF& area : areas) {
    SCOPED_TRACE(testing::Message() << area.x() << " " << area.y() << " " << area.width());
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < p.items.size(); ++i) {
      double w = 0, h = 0;
      if (ScanMeets(p, i, area, w, h)) expected.push_back(i);
    }
    EXPECT_TRUE(index.Query(area, got));
    EXPECT_EQ(got, expected);
  }
}

// Boxes of no width or height, many at one place, areas of no width, and
// areas that meet a node's box but none of what it holds.
TEST(ViewIndex, AnswersExactlyForEmptyBoxesAndEmptyCornersOfNodes) {
  geom::Primitives p;
  // 0-299: points at the four corners of a square, a few units apart.
  for (int i = 0; i < 300; ++i) {
    const QPointF corner((i % 4) / 2 * 1000.0, (i % 4) % 2 * 1000.0);
    p.Add(geom::PointMark{corner + QPointF(i % 7, i % 5), false}, 0xffffffffu, 0);
  }
  // 300-399: one place, a hundred times.
  for (int i = 0; i < 100; ++i) p.Add(geom::PointMark{{500, 500}, false}, 0xffffffffu, 0);
  Line(p, {200, 700}, {200, 700});  // 400: no length
  Line(p, {100, 300}, {900, 300});  // 401: no height
  Line(p, {300, 100}, {300, 900});  // 402: no width
  // 403, 404: along two sides of a square, its inner corner empty.
  Line(p, {2000, 2000}, {3000, 2000});
  Line(p, {2000, 2000}, {2000, 3000});
  const ViewIndex index(p);
  std::vector<std::uint32_t> hundred(100);
  std::iota(hundred.begin(), hundred.end(), 300u);
  const auto with = [&](std::vector<std::uint32_t> more) {
    std::vector<std::uint32_t> v = hundred;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  std::vector<std::uint32_t> got;
  const struct {
    QRectF area;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {QRectF(20, 20, 960, 960), with({400, 401, 402})},          // between the corners
      {QRectF(450, 450, 40, 40), {}},                             // ... off the lines
      {QRectF(500, 500, 10, 10), hundred},                        // touches the place
      {QRectF(std::nextafter(500.0, 501.0), 490, 10, 20), {}},    // just beside it
      {QRectF(500, 0, 0, 1000), with({401})},                     // no width
      {QRectF(0, 300, 150, 0), {401}},                            // no height, along 401
      {QRectF(190, 690, 10, 10), {400}},                          // the line of no length
      {QRectF(2100, 2100, 800, 800), {}},                         // the empty corner
      {QRectF(2100, 1990, 10, 10), {403}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.x() << " " << c.area.y());
    index.Query(c.area, got);
    EXPECT_EQ(got, c.expected);
  }
}

// Wide answers are told by their exact boxes, not by the coarser ones the
// index keeps: circles 20 units wide, far apart, against a frame of a little
// more than twice that.
TEST(ViewIndex, CountsWideAnswersByTheirExactBoxes) {
  geom::Primitives p;
  for (int i = 0; i < 400; ++i) p.Add(geom::PointMark{{i * 10.0, 0}, false}, 0xffffffffu, 0);
  for (int i = 0; i < 100; ++i)
    p.Add(geom::Ellipse{{i * 1e5, 5e5}, {10, 0}, {0, 10}, 0, 2 * M_PI}, 0xffffffffu, 0);
  const ViewIndex index(p);
  std::vector<std::uint32_t> got;
  for (const double half : {19.99, 20.001}) {
    SCOPED_TRACE(half);
    ViewIndex::Spans spans{QRectF(0, 0, 2 * half, 1e9)};
    index.Query(QRectF(-1e7, -1e7, 2e7, 2e7), got, SIZE_MAX, &spans);
    EXPECT_EQ(got.size(), 500u);
    EXPECT_EQ(spans.wide, half < 20 ? 100u : 0u);
  }
}

// A cut answer: as many as the limit, in drawing order, each a real answer;
// complete only when nothing was left out.
TEST(ViewIndex, ALimitCutsTheAnswerAndSaysSo) {
  geom::Primitives p;
  for (int i = 0; i < 2000; ++i) {
    if (i % 3)
      p.Add(geom::PointMark{{double(i % 50), double(i / 50)}, false}, 0xffffffffu, 0);
    else
      Line(p, {double(i % 50), -1e6}, {double(i % 50) + 1, 1e6});
  }
  const ViewIndex index(p);
  const QRectF area(10.5, 5.5, 20, 20);
  std::vector<std::uint32_t> all;
  ASSERT_TRUE(index.Query(area, all));
  const std::size_t n = all.size();
  ASSERT_GT(n, 100u);
  std::vector<std::uint32_t> got;
  for (const std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(7), n - 1, n, n + 1}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(index.Query(area, got, limit), limit >= n);
    EXPECT_EQ(got.size(), std::min(limit, n));
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
    EXPECT_EQ(index.Count(area, limit), std::min(limit, n));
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
