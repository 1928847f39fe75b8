// What the host paints over the drawing view, on a transparent widget of its
// own above the view's viewport: the hint of an empty view, the focus frame,
// a marker at each selected entity's export point and the inspected point.
// Points are in world coordinates; the overlay maps them through the view's
// camera, so the view's own painting is not involved.
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace zuv::hostapp {

class DrawingView;

class ViewOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit ViewOverlay(DrawingView* view);

  // World = scene * unit + origin, as the scene content has it.
  void SetMapping(QPointF origin, double unit);
  // The text shown while no drawing is open; empty once one is.
  void SetHint(const QString& hint);
  void SetSelection(std::vector<QPointF> points);
  void SetInspected(std::optional<QPointF> point);
  const std::vector<QPointF>& Selection() const { return selection_; }
  // Where a world point is on the viewport.
  QPointF ToViewport(QPointF world) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  DrawingView* view_;
  QPointF origin_;
  double unit_ = 1.0;
  QString hint_;
  std::vector<QPointF> selection_;
  std::optional<QPointF> inspected_;
};

}  // namespace zuv::hostapp
