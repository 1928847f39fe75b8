// The drawing view: paints the drawing's primitives in drawing units (Y up).
// Pan by dragging with the left or middle button or with the arrow keys,
// zoom with the wheel around the cursor or with + and -, zoom to extents
// with Home or a middle double-click.
//
// The view keeps its own camera (centre and scale in scene units, see
// geometry/Primitives.h) and paints into frames: pictures of the visible
// area and a margin around it, so that a pan shows what was painted before
// and a repaint that changes nothing (an overlay, an expose) only copies a
// frame. What a frame shows comes from a visible-area index (ViewIndex), so
// a frame of a zoomed-in view paints only the primitives on screen.
//
// A frame with more primitives than the paint budget is painted on a
// worker thread; until it is there the view shows the coarse picture (the
// whole drawing, painted once at the extents scale of the view) and the
// last frame, moved and scaled to where they belong now. At the extents
// scale and below, the coarse picture is what the view shows. So a huge
// drawing never leaves a blank area after a pan or a zoom, and the window
// never waits for more than the budget's worth of painting.
//
// Overlays: a subclass paints over the drawing in PaintOverlay (viewport
// pixels, after the drawing, on every paint); call viewport()->update() to
// have it painted anew, which copies the frame and costs no drawing.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/Primitives.h"

namespace zuv::hostapp {

class ViewIndex;

class DrawingView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit DrawingView(QWidget* parent = nullptr);
  ~DrawingView() override;

  // Shows the primitives and zooms to their extents.
  void ShowPrimitives(std::shared_ptr<const geom::Primitives> primitives);
  void ZoomExtents();
  // Fits a scene rectangle into the view, centred.
  void ShowArea(const QRectF& sceneRect);
  // Multiplies the scale by factor, keeping the scene point under
  // viewPos where it is.
  void ZoomAt(const QPoint& viewPos, double factor);
  // Moves the drawing by a number of pixels.
  void PanBy(const QPointF& pixels);
  // The current scale: pixels per scene unit.
  double Scale() const { return scale_; }
  QPointF Centre() const { return centre_; }

  // Viewport pixels and scene coordinates (Y up).
  QPointF mapToScene(const QPointF& viewPos) const;
  QPointF mapToScene(const QPoint& viewPos) const { return mapToScene(QPointF(viewPos)); }
  QPoint mapFromScene(const QPointF& scenePoint) const;
  // The part of the scene the viewport shows.
  QRectF VisibleSceneRect() const;
  // The same in drawing (world) coordinates: scene * unit + origin.
  QRectF VisibleArea() const;
  QBrush backgroundBrush() const { return background_; }

  // Primitives painted on the GUI thread for one frame at most; a frame
  // with more goes to the worker. 0 (the default): as much as the last
  // frames painted in about 8 ms, a primitive that spans much of the frame
  // counted as many small ones.
  void SetPaintBudget(std::size_t primitives) { fixedBudget_ = primitives; }
  std::size_t Budget() const;
  // Forgets the frames, so that the next paint paints the drawing anew
  // (the coarse picture stays).
  void Invalidate();
  // Nothing left to paint: the index, the coarse picture and the frame of
  // the current camera are there (or not needed).
  bool Settled() const;

  // What the last paint did, for the benchmark and the tests.
  struct PaintStats {
    enum class Kind { Copy, Painted, Coarse, Interim } kind = Kind::Copy;
    std::size_t primitives = 0;  // painted on the GUI thread
  };
  PaintStats LastPaint() const { return last_; }

 signals:
  // The scene coordinates under the cursor, for the status bar.
  void CursorMoved(QPointF scenePoint);
  // A left click that did not pan, at these scene coordinates.
  void Clicked(QPointF scenePoint);
  // The camera moved or zoomed, or the view was resized.
  void CameraChanged();
  // A picture painted on the worker has arrived (and is being shown).
  void PictureArrived();

 protected:
  // Paints over the drawing, in viewport pixels. Default: nothing.
  virtual void PaintOverlay(QPainter& painter);

  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // A picture of a scene rectangle at a scale (pixels per scene unit).
  struct Frame {
    QImage image;
    QRectF scene;
    double scale = 0;
    bool Valid() const { return !image.isNull() && scale > 0; }
  };
  struct Content {
    std::shared_ptr<const geom::Primitives> primitives;
    std::shared_ptr<const ViewIndex> index;  // null: not built (yet)
  };

  double MaxScale() const;
  double MinScale() const;
  double ExtentsScale() const;
  void Apply();
  // The scene rectangle a frame for the current camera covers.
  QRectF FrameRect(double margin) const;
  // Where a frame lies in the viewport now.
  QRectF Placed(const Frame& frame) const;
  bool Covers(const Frame& frame) const;
  // What a frame paints, in drawing order, and the Work() of it.
  struct Order {
    std::vector<std::uint32_t> ids;
    double work = 0;
  };
  // Whether a frame of area is within the budget; with order, also what
  // it paints.
  bool Cheap(const QRectF& area, Order* order = nullptr) const;
  static QRectF Padded(const QRectF& area, double scale);
  // Drawings with more primitives get a coarse picture.
  std::size_t CoarseMinimum() const;
  struct RenderTiming {
    std::size_t primitives = 0;
    double work = 0;  // Work() of them
    double ns = 0;    // painting them
  };
  // Of n primitives, `wide` spanning more than half the frame.
  static double Work(std::size_t n, std::size_t wide);
  void Learn(const RenderTiming& timing);
  void PaintInterim(QPainter& painter);
  void DrawScaled(QPainter& painter, const Frame& frame) const;
  void RequestFrame();
  void RequestCoarse();
  void StartPreparing();

  // Paints order (null: what meets frame.scene, or everything without an
  // index) into frame.image; false when cancelled.
  // Bands beyond the first go to helpers (none: one band).
  static bool Render(const Content& content, Frame& frame, qreal dpr, const QColor& background,
                     QThreadPool* helpers, const Order* order,
                     const std::atomic<std::uint64_t>* generation, std::uint64_t mine,
                     const std::function<void(const Frame&)>& partial = {},
                     RenderTiming* timing = nullptr);

  Content content_;
  QColor background_{33, 40, 48};
  QPointF centre_;
  double scale_ = 1.0;
  bool panning_ = false;
  QPoint lastPanPos_;
  QPoint pressPos_;
  std::size_t fixedBudget_ = 0;
  double nsPerPrimitive_ = 2000;  // per unit of Work, learnt from the frames painted
  PaintStats last_;

  Frame frame_;   // the last exact frame
  Frame coarse_;  // the whole drawing at (about) the extents scale

  // Helpers for the bands of frames painted on the GUI thread and on the
  // worker, apart so that the GUI thread never waits for the worker's.
  QThreadPool guiBands_;
  QThreadPool workerBands_;
  QThreadPool workers_;
  QThreadPool indexer_;  // the visible-area index of new content
  // Bumped to cancel: a job whose number is no longer current stops.
  std::atomic<std::uint64_t> frameGeneration_{0};
  std::atomic<std::uint64_t> contentGeneration_{0};
  bool preparing_ = false;     // index and first coarse picture on the worker
  bool coarseRunning_ = false;
  double coarseRunningScale_ = 0;
  bool frameRunning_ = false;
  double frameRunningScale_ = 0;
  QRectF frameRunningRect_;
  QTimer coarseDelay_;  // re-paints the coarse picture once a resize settles
};

}  // namespace zuv::hostapp
