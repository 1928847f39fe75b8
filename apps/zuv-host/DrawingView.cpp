#include "DrawingView.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zuv::hostapp {
namespace {
constexpr double kWheelStep = 1.2;  // per notch of 120 eighths of a degree
constexpr double kMaxPixelsPerUnit = 1e7;  // per drawing unit
// Qt maps the visible rect through 64-bit integers: keep the scene's
// coordinates times the scale well inside that.
constexpr double kMaxDevice = 1e15;
constexpr double kMinScale = 1e-5;
// Paints slower than this make the view move a picture while the user
// drags or zooms.
constexpr qint64 kSlowPaintMs = 60;
constexpr int kSettleMs = 250;
// An arrow key moves the drawing by this part of the view.
constexpr double kKeyPanPart = 0.125;
// A press and release closer than this (pixels) is a click, not a pan.
constexpr int kClickSlop = 4;
}  // namespace

DrawingView::DrawingView(QWidget* parent) : QGraphicsView(parent) {
  setRenderHint(QPainter::Antialiasing, true);
  setRenderHint(QPainter::TextAntialiasing, true);
  setBackgroundBrush(QColor(33, 40, 48));
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  setAlignment(Qt::AlignCenter);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setDragMode(QGraphicsView::NoDrag);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (panning_) return;  // still held: the release ends it
    interacting_ = false;
    viewport()->update();
  });
}

void DrawingView::ShowScene(QGraphicsScene* scene, const QRectF& extents, double unit) {
  extents_ = extents;
  unit_ = unit > 0 && std::isfinite(unit) ? unit : 1.0;
  picture_ = QPixmap();
  slow_ = false;
  setScene(scene);
  ZoomExtents();
}

void DrawingView::ZoomExtents() {
  QRectF r = extents_;
  if (!r.isValid() && scene()) r = scene()->itemsBoundingRect();
  if (!std::isfinite(r.width()) || !std::isfinite(r.height()) || r.isNull())
    r = QRectF(-1, -1, 2, 2);
  const double w = std::max(r.width(), r.height() * 1e-9) + 1e-12;
  const double h = std::max(r.height(), r.width() * 1e-9) + 1e-12;
  const QSizeF view = viewport()->size();
  centre_ = r.center();
  scale_ = std::min(std::max(view.width(), 16.0) / w, std::max(view.height(), 16.0) / h) * 0.95;
  Apply();
}

double DrawingView::MaxScale() const {
  const double far = std::max({std::abs(centre_.x()), std::abs(centre_.y()), 1e-300});
  return std::min(kMaxPixelsPerUnit * unit_, kMaxDevice / far);
}

double DrawingView::MinScale() const {
  // The whole drawing no smaller than a few pixels, and never so small that
  // Qt takes the transform for singular (determinant below 1e-12).
  const double size = std::max({extents_.width(), extents_.height(), 1e-9});
  return std::min(std::max(8.0 / size, kMinScale), MaxScale());
}

void DrawingView::Apply() {
  scale_ = std::clamp(scale_, MinScale(), MaxScale());
  setTransform(QTransform::fromScale(scale_, -scale_));
  const QSizeF view = viewport()->size();
  const QSizeF half(view.width() / 2 / scale_, view.height() / 2 / scale_);
  setSceneRect(QRectF(centre_.x() - half.width(), centre_.y() - half.height(),
                      2 * half.width(), 2 * half.height()));
  viewport()->update();
  emit CameraChanged();
}

void DrawingView::ZoomAt(const QPoint& viewPos, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const QPointF fixed = mapToScene(viewPos);
  const QPointF offset = centre_ - fixed;  // scene units at the old scale
  const double old = scale_;
  scale_ = std::clamp(scale_ * factor, MinScale(), MaxScale());
  centre_ = fixed + offset * (old / scale_);
  Apply();
}

void DrawingView::PanBy(const QPointF& pixels) {
  centre_ -= QPointF(pixels.x() / scale_, -pixels.y() / scale_);
  Apply();
}

void DrawingView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) {
    event->ignore();
    return;
  }
  Interacting();
  ZoomAt(event->position().toPoint(), std::pow(kWheelStep, notches));
  event->accept();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    panning_ = true;
    Interacting();
    lastPanPos_ = event->position().toPoint();
    pressPos_ = lastPanPos_;
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QGraphicsView::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (panning_) {
    PanBy(pos - lastPanPos_);
    lastPanPos_ = pos;
  }
  emit CursorMoved(mapToScene(pos));
  QGraphicsView::mouseMoveEvent(event);
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
  if (panning_ && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
    panning_ = false;
    settle_.start();
    viewport()->unsetCursor();
    event->accept();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && (at - pressPos_).manhattanLength() < kClickSlop)
      emit Clicked(mapToScene(at));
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
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomAt(viewport()->rect().center(), kWheelStep); return;
    case Qt::Key_Minus: ZoomAt(viewport()->rect().center(), 1 / kWheelStep); return;
    // The arrow moves the view over the drawing, as a scroll bar would.
    case Qt::Key_Left: PanBy({viewport()->width() * kKeyPanPart, 0}); return;
    case Qt::Key_Right: PanBy({-viewport()->width() * kKeyPanPart, 0}); return;
    case Qt::Key_Up: PanBy({0, viewport()->height() * kKeyPanPart}); return;
    case Qt::Key_Down: PanBy({0, -viewport()->height() * kKeyPanPart}); return;
    default: QGraphicsView::keyPressEvent(event);
  }
}

void DrawingView::Interacting() {
  if (slow_) interacting_ = true;
  settle_.start();
}

void DrawingView::paintEvent(QPaintEvent* event) {
  const bool current = !picture_.isNull() && pictureCentre_ == centre_ &&
                       pictureScale_ == scale_ &&
                       picture_.size() == viewport()->size() * picture_.devicePixelRatio();
  if (!slow_) {
    QElapsedTimer timer;
    timer.start();
    QGraphicsView::paintEvent(event);
    slow_ = timer.elapsed() > kSlowPaintMs;
    picture_ = QPixmap();
    return;
  }
  QPainter painter(viewport());
  if (!current && interacting_ && !picture_.isNull()) {
    // The picture where its camera puts it now: scaled about its centre.
    painter.fillRect(viewport()->rect(), backgroundBrush());
    const double f = scale_ / pictureScale_;
    const QPointF at = viewportTransform().map(pictureCentre_);
    const QSizeF size = QSizeF(picture_.size()) / picture_.devicePixelRatio() * f;
    painter.drawPixmap(QRectF(at - QPointF(size.width() / 2, size.height() / 2), size), picture_,
                       QRectF(picture_.rect()));
    return;
  }
  if (!current) {
    const qreal dpr = viewport()->devicePixelRatioF();
    QPixmap picture(viewport()->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    QPainter pp(&picture);
    pp.setRenderHints(renderHints());
    QElapsedTimer timer;
    timer.start();
    render(&pp, QRectF(QPointF(0, 0), QSizeF(viewport()->size())), viewport()->rect(),
           Qt::IgnoreAspectRatio);
    pp.end();
    slow_ = timer.elapsed() > kSlowPaintMs;
    picture_ = picture;
    pictureCentre_ = centre_;
    pictureScale_ = scale_;
  }
  painter.drawPixmap(0, 0, picture_);
}

void DrawingView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // The first real size of a view that zoomed before it was shown.
  if (event->oldSize().width() < 16 || event->oldSize().height() < 16)
    ZoomExtents();
  else
    Apply();
}

}  // namespace zuv::hostapp
