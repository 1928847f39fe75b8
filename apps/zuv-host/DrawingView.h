// The drawing view: a QGraphicsView over a scene in drawing units (Y up).
// Pan by dragging with the left or middle button, zoom with the wheel
// around the cursor, zoom to extents with Home or a middle double-click.
// Scene coordinates may be shifted from drawing coordinates (see
// DrawingScene) so that large survey coordinates stay precise.
#pragma once

#include <QGraphicsView>

namespace zuv::hostapp {

class DrawingView : public QGraphicsView {
  Q_OBJECT

 public:
  explicit DrawingView(QWidget* parent = nullptr);

  // Shows the scene (owned by the caller) and zooms to its extents.
  void ShowScene(QGraphicsScene* scene, const QRectF& extents);
  void ZoomExtents();
  // Multiplies the scale by factor, keeping the scene point under
  // viewPos where it is.
  void ZoomAt(const QPoint& viewPos, double factor);
  // The current scale: pixels per drawing unit.
  double Scale() const;

 signals:
  // The drawing coordinates under the cursor, for the status bar.
  void CursorMoved(QPointF drawingPoint);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double MaxScale() const;
  void ScrollBy(int dx, int dy);

  QRectF extents_;
  bool panning_ = false;
  QPoint lastPanPos_;
  bool fitPending_ = false;
};

}  // namespace zuv::hostapp
