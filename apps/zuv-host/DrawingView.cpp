#include "DrawingView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zuv::hostapp {
namespace {
// Scale limits in pixels per drawing unit; beyond them Qt's transforms lose
// precision or the drawing shrinks to a dot.
constexpr double kMinScale = 1e-9;
constexpr double kMaxScale = 1e7;
constexpr double kWheelStep = 1.2;  // per notch of 120 eighths of a degree
}  // namespace

DrawingView::DrawingView(QWidget* parent) : QGraphicsView(parent) {
  setRenderHint(QPainter::Antialiasing, true);
  setRenderHint(QPainter::TextAntialiasing, true);
  setBackgroundBrush(QColor(33, 40, 48));
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::AnchorViewCenter);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setDragMode(QGraphicsView::NoDrag);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void DrawingView::ShowScene(QGraphicsScene* scene, const QRectF& extents) {
  extents_ = extents;
  setScene(scene);
  if (scene) {
    // A generous scene rect so that panning is not stopped at the drawing's
    // edge (the scroll bars are hidden).
    QRectF r = extents.isValid() ? extents : scene->itemsBoundingRect();
    double margin = std::max({r.width(), r.height(), 1.0}) * 10.0;
    scene->setSceneRect(r.adjusted(-margin, -margin, margin, margin));
  }
  ZoomExtents();
}

void DrawingView::ZoomExtents() {
  if (!scene()) return;
  QRectF r = extents_.isValid() && !extents_.isEmpty()
                 ? extents_
                 : scene()->itemsBoundingRect();
  if (r.isNull()) r = QRectF(-1, -1, 2, 2);
  if (r.width() <= 0) r.adjust(-0.5, 0, 0.5, 0);
  if (r.height() <= 0) r.adjust(0, -0.5, 0, 0.5);
  if (viewport()->width() < 2 || viewport()->height() < 2) {
    fitPending_ = true;  // fit again once the view has its size
  }
  // Drawing Y points up: flip the view.
  QRectF view = viewport()->rect();
  double s = std::min(view.width() / r.width(), view.height() / r.height()) * 0.95;
  s = std::clamp(s, kMinScale, MaxScale());
  setTransform(QTransform::fromScale(s, -s));
  centerOn(r.center());
}

void DrawingView::ZoomAt(const QPoint& viewPos, double factor) {
  double s = Scale();
  double target = std::clamp(s * factor, kMinScale, MaxScale());
  if (target == s || s == 0) return;
  factor = target / s;
  const QPointF before = mapToScene(viewPos);
  scale(factor, factor);
  // The view's position is kept by its scroll bars: scroll so that the
  // scene point under the cursor comes back under it.
  const QPointF drift = viewportTransform().map(before) - QPointF(viewPos);
  ScrollBy(std::lround(drift.x()), std::lround(drift.y()));
}

void DrawingView::ScrollBy(int dx, int dy) {
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
  verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

double DrawingView::MaxScale() const {
  // Scroll bar positions are ints: keep the scene under 2^30 pixels.
  QRectF r = scene() ? scene()->sceneRect() : QRectF();
  double size = std::max({r.width(), r.height(), 1.0});
  return std::min(kMaxScale, double(1 << 30) / size);
}

double DrawingView::Scale() const { return std::abs(transform().m11()); }

void DrawingView::wheelEvent(QWheelEvent* event) {
  double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) {
    event->ignore();
    return;
  }
  ZoomAt(event->position().toPoint(), std::pow(kWheelStep, notches));
  event->accept();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    panning_ = true;
    lastPanPos_ = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QGraphicsView::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  QPoint pos = event->position().toPoint();
  if (panning_) {
    // Whole pixels through the scroll bars: no drift however long the drag.
    const QPoint delta = pos - lastPanPos_;
    ScrollBy(-delta.x(), -delta.y());
    lastPanPos_ = pos;
  }
  emit CursorMoved(mapToScene(pos));
  QGraphicsView::mouseMoveEvent(event);
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
  if (panning_ && (event->button() == Qt::LeftButton ||
                   event->button() == Qt::MiddleButton)) {
    panning_ = false;
    viewport()->unsetCursor();
    event->accept();
    return;
  }
  QGraphicsView::mouseReleaseEvent(event);
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    ZoomExtents();
    event->accept();
    return;
  }
  QGraphicsView::mouseDoubleClickEvent(event);
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home: ZoomExtents(); return;
    case Qt::Key_Plus: ZoomAt(viewport()->rect().center(), kWheelStep); return;
    case Qt::Key_Minus: ZoomAt(viewport()->rect().center(), 1 / kWheelStep); return;
    default: QGraphicsView::keyPressEvent(event);
  }
}

void DrawingView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  if (fitPending_ && viewport()->width() >= 2 && viewport()->height() >= 2) {
    fitPending_ = false;
    ZoomExtents();
  }
}

}  // namespace zuv::hostapp
