// The view's zoom and pan, and the window's drawing loading and add-in
// errors, on the offscreen platform.
#include <QApplication>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "DrawingScene.h"
#include "DrawingView.h"
#include "HostApplication.h"
#include "MainWindow.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp {
namespace {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_.addRect(QRectF(0, 0, 100, 50));
    view_.resize(400, 300);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    view_.ShowScene(&scene_, QRectF(0, 0, 100, 50));
  }
  QGraphicsScene scene_;
  DrawingView view_;
};

TEST_F(ViewTest, ZoomToExtentsFitsTheDrawingWithYUp) {
  const QRect vp = view_.viewport()->rect();
  const QPoint topLeft = view_.mapFromScene(QPointF(0, 50));
  const QPoint bottomRight = view_.mapFromScene(QPointF(100, 0));
  EXPECT_TRUE(vp.contains(topLeft));
  EXPECT_TRUE(vp.contains(bottomRight));
  EXPECT_LT(topLeft.y(), bottomRight.y()) << "drawing Y must point up";
  // The wider side fills nearly the whole view.
  EXPECT_GT(bottomRight.x() - topLeft.x(), vp.width() * 0.9);
}

TEST_F(ViewTest, WheelZoomsAroundTheCursor) {
  const QPoint cursor(90, 70);
  const QPointF under = view_.mapToScene(cursor);
  const double before = view_.Scale();
  QWheelEvent wheel(cursor, view_.viewport()->mapToGlobal(cursor), QPoint(), QPoint(0, 240),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_.viewport(), &wheel);
  EXPECT_NEAR(view_.Scale(), before * 1.44, before * 1e-6);
  const QPointF after = view_.mapToScene(cursor);
  // Within a pixel: the view moves in whole scroll steps.
  EXPECT_LT(QLineF(under, after).length() * view_.Scale(), 1.5);

  view_.ZoomExtents();
  EXPECT_NEAR(view_.Scale(), before, before * 1e-9);
}

TEST_F(ViewTest, DragPansTheDrawingWithTheMouse) {
  const QPoint from(200, 150), to(260, 110);
  const QPointF grabbed = view_.mapToScene(from);
  QTest::mousePress(view_.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view_.viewport(), QPoint(230, 130));
  QTest::mouseMove(view_.viewport(), to);
  QTest::mouseRelease(view_.viewport(), Qt::LeftButton, {}, to);
  EXPECT_LT(QLineF(view_.mapToScene(to), grabbed).length() * view_.Scale(), 1.5);
}

TEST(ViewLimits, StrayCoordinatesOfE20StillPaintZoomAndPan) {
  namespace view = drawing::view;
  view::ViewGeometry g;
  const auto line = [](double x0, double y0, double x1, double y1) {
    return view::Shape{"0", 256, view::Line{{x0, y0, 0}, {x1, y1, 0}}};
  };
  g.modelSpace = {line(0, 0, 100, 0), line(100, 0, 100, 50), line(-1e20, -1e20, 1e20, 1e20)};
  const SceneContent content = BuildSceneContent(g);
  ASSERT_GT(content.unit, 1e13);
  QGraphicsScene scene;
  PopulateScene(scene, content);
  DrawingView v;
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.ShowScene(&scene, content.bounds, content.unit);
  const auto shown = [&](double x, double y) {
    return v.mapFromScene((QPointF(x, y) - content.origin) / content.unit);
  };
  EXPECT_TRUE(v.viewport()->rect().contains(shown(9e19, 9e19)));
  EXPECT_TRUE(v.viewport()->rect().contains(shown(-9e19, -9e19)));
  // It paints: the background, not an empty white widget.
  EXPECT_EQ(v.viewport()->grab().toImage().pixelColor(3, 3), v.backgroundBrush().color());

  // Zoom in on the house, aiming at it at every step, far past what integer
  // scroll positions could hold; the point under the cursor stays there.
  for (int i = 0; i < 30; ++i) {
    const QPoint cursor = shown(50, 25);
    const QPointF fixed = v.mapToScene(cursor);
    v.ZoomAt(cursor, 10);
    // Within a pixel or two: the view puts its origin on whole pixels.
    EXPECT_LT(QLineF(v.mapToScene(cursor), fixed).length() * v.Scale(), 1.5) << "step " << i;
  }
  EXPECT_GT(v.Scale() / content.unit, 1e3) << "pixels per drawing unit";
  EXPECT_TRUE(v.viewport()->rect().contains(shown(50, 25)));
  const QPoint at = shown(50, 25);
  v.PanBy(QPointF(40, -30));
  EXPECT_LE((shown(50, 25) - at - QPoint(40, -30)).manhattanLength(), 1);
}

// An item as slow to paint as a drawing of a million entities.
class SlowItem : public QGraphicsRectItem {
 public:
  using QGraphicsRectItem::QGraphicsRectItem;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
    ++paints;
    QThread::msleep(80);
    QGraphicsRectItem::paint(painter, option, widget);
  }
  int paints = 0;
};

TEST(ViewLimits, ASlowDrawingIsNotRepaintedOnEveryMouseMove) {
  QGraphicsScene scene;
  auto* item = new SlowItem(QRectF(0, 0, 100, 50));
  scene.addItem(item);
  DrawingView v;
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.ShowScene(&scene, QRectF(0, 0, 100, 50));
  v.viewport()->repaint();  // learns that painting is slow
  v.viewport()->repaint();  // paints the picture
  const int before = item->paints;

  const QPoint from(200, 150);
  const QPointF grabbed = v.mapToScene(from);
  QTest::mousePress(v.viewport(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 5; ++i) {
    QTest::mouseMove(v.viewport(), from + QPoint(10 * i, 4 * i));
    v.viewport()->repaint();
  }
  QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, from + QPoint(50, 20));
  EXPECT_EQ(item->paints, before) << "the drag moved the picture";
  EXPECT_LT(QLineF(v.mapToScene(from + QPoint(50, 20)), grabbed).length() * v.Scale(), 1.5);

  // After a pause the drawing is painted anew, once.
  QTest::qWait(400);
  v.viewport()->repaint();
  EXPECT_EQ(item->paints, before + 1);
}

// Answers the next message box with OK and keeps its text.
class MessageBoxAnswer {
 public:
  MessageBoxAnswer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          text_ = box->text();
          box->accept();
        }
      }
    });
    timer_.start(20);
  }
  QString Text() const { return text_; }

 private:
  QTimer timer_;
  QString text_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    app_ = std::make_shared<HostApplication>();
    window_ = std::make_unique<MainWindow>(
        app_, std::make_unique<AddinConnection>(app_, dir_.filePath("nicht-da/libZUV_Vennrik17.so")
                                                          .toStdString()));
  }
  // Opens path and waits until the load has ended; returns its outcome.
  bool Open(const QString& path) {
    QSignalSpy ended(window_.get(), &MainWindow::DrawingLoadEnded);
    window_->OpenDrawing(path);
    if (!ended.wait(20000)) return false;
    return ended.at(0).at(0).toBool();
  }
  QTemporaryDir dir_;
  std::shared_ptr<HostApplication> app_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowTest, EachOpenedDrawingBecomesTheActiveDocument) {
  EXPECT_EQ(app_->ActiveDocument(), nullptr);
  ASSERT_TRUE(Open(ZUV_SAMPLE_DRAWING));
  const auto first = app_->ActiveDocument();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(window_->DrawingPath(), QStringLiteral(ZUV_SAMPLE_DRAWING));

  const QString copy = dir_.filePath("kopie.dxf");
  ASSERT_TRUE(QFile::copy(ZUV_SAMPLE_DRAWING, copy));
  ASSERT_TRUE(Open(copy));
  EXPECT_NE(app_->ActiveDocument(), first);
  EXPECT_NE(app_->ActiveDocument(), nullptr);
}

TEST_F(WindowTest, ADrawingThatCannotBeReadShowsTheReadersErrorAndKeepsTheLastOne) {
  ASSERT_TRUE(Open(ZUV_SAMPLE_DRAWING));
  const auto loaded = app_->ActiveDocument();

  const QString bad = dir_.filePath("kaputt.dxf");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 10\nkeine Zahl\n");
  f.close();
  MessageBoxAnswer answer;
  EXPECT_FALSE(Open(bad));
  EXPECT_TRUE(answer.Text().contains("kaputt.dxf")) << answer.Text().toStdString();
  EXPECT_EQ(app_->ActiveDocument(), loaded);
  EXPECT_EQ(window_->DrawingPath(), QStringLiteral(ZUV_SAMPLE_DRAWING));
}

TEST_F(WindowTest, AMissingAddinLibraryIsReportedNotCalled) {
  MessageBoxAnswer answer;
  EXPECT_EQ(window_->SendCommand("#START_DLG", false), std::nullopt);
  EXPECT_TRUE(answer.Text().contains("nicht-da/libZUV_Vennrik17.so")) << answer.Text().toStdString();
}

}  // namespace
}  // namespace zuv::hostapp
