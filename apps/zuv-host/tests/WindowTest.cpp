// The view's zoom and pan, and the window's drawing loading and add-in
// errors, on the offscreen platform.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// A rectangle of 100 x 50 scene units.
std::shared_ptr<const geom::Primitives> Rectangle() {
  auto p = std::make_shared<geom::Primitives>();
  const QRectF r(0, 0, 100, 50);
  p->Add(geom::Stroke{{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}, true},
         0xffffffffu, 0);
  p->bounds = r;
  return p;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.resize(400, 300);
    view_.show();
    // The drawing is shown only once the window is exposed, so the fit is worked out for the
    // viewport's real size. If this ASSERT fails, gtest skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    view_.ShowPrimitives(Rectangle());
  }
  DrawingView view_;
};

TEST_F(ViewTest, ZoomToExtentsFitsTheDrawingWithYUp) {
  // The drawing is 2:1 and the view about 4:3, so the width sets the scale: roughly 400 / 100 = 4
  // pixels per unit, against 300 / 50 = 6 for the height.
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
  // An angle delta of 240 is two wheel notches of 120 each; at a factor of 1.2 per notch the scale
  // grows by 1.2 * 1.2 = 1.44.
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
  // The scene point under the press must lie under the cursor at the release. Multiplying the
  // scene distance by Scale() turns it into pixels, so the tolerance does not depend on the zoom.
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
  auto built = std::make_shared<const SceneContent>(BuildSceneContent(g));
  const SceneContent& content = *built;
  // One scene unit stands for content.unit drawing units. Above 1e13, the 2e20 wide extents shrink
  // to less than 2e7 scene units.
  ASSERT_GT(content.unit, 1e13);
  DrawingView v;
  v.resize(400, 300);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.ShowPrimitives(built);
  // Maps a drawing point to a viewport pixel, first into scene units and then through the view's
  // current transform. A result goes stale with the next zoom or pan.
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
    // Aim afresh at each step: the cursor is a whole pixel, and a miss of half a pixel becomes 5
    // pixels after one tenfold zoom and 50 after two, which would soon carry the house out of
    // view.
    const QPoint cursor = shown(50, 25);
    const QPointF fixed = v.mapToScene(cursor);
    v.ZoomAt(cursor, 10);
    // Within a pixel or two: the view puts its origin on whole pixels.
    EXPECT_LT(QLineF(v.mapToScene(cursor), fixed).length() * v.Scale(), 1.5) << "step " << i;
  }
  // The full extents start at about 300 / 2e20 = 1.5e-18 pixels per drawing unit, so passing 1e3
  // takes some 21 of the 30 tenfold steps.
  EXPECT_GT(v.Scale() / content.unit, 1e3) << "pixels per drawing unit";
  EXPECT_TRUE(v.viewport()->rect().contains(shown(50, 25)));
  const QPoint at = shown(50, 25);
  v.PanBy(QPointF(40, -30));
  EXPECT_LE((shown(50, 25) - at - QPoint(40, -30)).manhattanLength(), 1);
}

// Answers the next message box with OK and keeps its text.
class MessageBoxAnswer {
 public:
  // A box that blocks its caller in a nested event loop still lets this timer fire, so it gets
  // answered from there. Create the object before the call that may open a box. If several boxes
  // appear, text_ holds the text of the last one.
  MessageBoxAnswer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        // topLevelWidgets() also lists hidden widgets; the visibility check passes over boxes
        // already closed.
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
    // The library's folder is never created, so the add-in cannot load in these tests.
    window_ = std::make_unique<MainWindow>(
        app_, std::make_unique<AddinConnection>(app_, dir_.filePath("nicht-da/libZUV_Vennrik17.so")
                                                          .toStdString()));
  }
  // Opens path and waits until the load has ended; returns its outcome.
  bool Open(const QString& path) {
    QSignalSpy ended(window_.get(), &MainWindow::DrawingLoadEnded);
    window_->OpenDrawing(path);
    // wait() runs the event loop and counts only a signal that arrives meanwhile. After 20 seconds
    // without one the result is false, as for a failed load; otherwise the signal's first argument
    // is the outcome.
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

  // The copy has the same content under another path, so the comparison below is about the
  // document object, not what it holds.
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
  // In DXF, group code 10 must be followed by a number, so the text value makes the reader fail
  // inside the circle, after a valid section start.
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
