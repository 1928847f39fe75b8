// The drawing view: a QGraphicsView over a scene in drawing units (Y up).
// Pan by dragging with the left or middle button or with the arrow keys,
// zoom with the wheel around the cursor or with + and -, zoom to extents
// with Home or a middle double-click.
//
// The view keeps its own camera (centre and scale) and shows exactly the
// visible part of the scene, instead of scrolling over the whole scene:
// QGraphicsView's scroll positions are integers, and a drawing with stray
// coordinates of 1e20 would overflow them.
//
// A drawing that takes long to paint is painted into a picture once per
// camera position; while the user drags or turns the wheel, the view moves
// and scales that picture and paints the drawing anew only when the user
// pauses.
#pragma once

#include <QGraphicsView>
#include <QPixmap>
#include <QTimer>

namespace zuv::hostapp {

class DrawingView : public QGraphicsView {
  Q_OBJECT

 public:
  explicit DrawingView(QWidget* parent = nullptr);

  // Shows the scene (owned by the caller) and zooms to extents; unit is
  // drawing units per scene unit.
  void ShowScene(QGraphicsScene* scene, const QRectF& extents, double unit = 1.0);
  void ZoomExtents();
  // Multiplies the scale by factor, keeping the scene point under
  // viewPos where it is.
  void ZoomAt(const QPoint& viewPos, double factor);
  // Moves the drawing by a number of pixels.
  void PanBy(const QPointF& pixels);
  // The current scale: pixels per scene unit.
  double Scale() const { return scale_; }
  QPointF Centre() const { return centre_; }

 signals:
  // The scene coordinates under the cursor, for the status bar.
  void CursorMoved(QPointF scenePoint);
  // A left click that did not pan, at these scene coordinates.
  void Clicked(QPointF scenePoint);
  // The camera moved or zoomed, or the view was resized.
  void CameraChanged();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Puts the camera into the view's transform and visible scene rect.
  void Apply();
  double MaxScale() const;
  double MinScale() const;
  // The user moves the view: show the picture, repaint after a pause.
  void Interacting();

  QRectF extents_;
  double unit_ = 1.0;
  QPointF centre_;
  double scale_ = 1.0;
  bool panning_ = false;
  QPoint lastPanPos_;
  QPoint pressPos_;
  bool slow_ = false;         // the last full paint took long
  bool interacting_ = false;
  QTimer settle_;             // ends interacting_ after a pause
  QPixmap picture_;           // the drawing at pictureCentre_/pictureScale_
  QPointF pictureCentre_;
  double pictureScale_ = 0;
};

}  // namespace zuv::hostapp
