/*
 * Paints markers, a hint and a focus frame in pixels over the drawing view. The setters store
 * their value and ask for a repaint; paintEvent then maps each world point afresh, so a camera
 * change needs no more than an update. An event filter on the view and its viewport follows size
 * and focus.
 */
#include "ViewOverlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "DrawingView.h"

namespace zuv::hostapp {
namespace {
const QColor kSelection(0, 220, 255);
const QColor kInspected(255, 176, 0);
const QColor kFocus(64, 156, 255);
}  // namespace

ViewOverlay::ViewOverlay(DrawingView* view) : QWidget(view->viewport()), view_(view) {
  setObjectName(QStringLiteral("HostViewOverlay"));
  // This widget covers the whole viewport, so without this it would take the clicks and drags
  // meant for the view.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  connect(view_, &DrawingView::CameraChanged, this, qOverload<>(&QWidget::update));
  setGeometry(view_->viewport()->rect());
  raise();
}

void ViewOverlay::SetMapping(QPointF origin, double unit) {
  origin_ = origin;
  // ToViewport divides by the unit, so zero, a negative value or NaN becomes 1.
  unit_ = unit > 0 ? unit : 1.0;
  update();
}

void ViewOverlay::SetHint(const QString& hint) {
  hint_ = hint;
  update();
}

void ViewOverlay::SetSelection(std::vector<QPointF> points) {
  selection_ = std::move(points);
  update();
}

void ViewOverlay::SetInspected(std::optional<QPointF> point) {
  inspected_ = point;
  update();
}

QPointF ViewOverlay::ToViewport(QPointF world) const {
  // With origin (100, 50) and unit 2, world (110, 70) is scene (5, 10).
  const QPointF scene = (world - origin_) / unit_;
  return QPointF(view_->mapFromScene(scene));
}

bool ViewOverlay::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == view_->viewport()) setGeometry(view_->viewport()->rect());
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (watched == view_) update();
      break;
    default: break;
  }
  // Events are only observed: the base returns false, so the watched widget still handles them.
  return QWidget::eventFilter(watched, event);
}

void ViewOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Painted first, as its fill would cover the markers and the frame.
  if (!hint_.isEmpty()) {
    // No drawing: the view's background and how to get one.
    p.fillRect(rect(), view_->backgroundBrush());
    p.setPen(QColor(190, 200, 210));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    p.setFont(f);
    p.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, hint_);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  // Squares reach 4 pixels from their centre, so one centred at x = -3 still shows and must not be
  // skipped.
  const QRectF area = QRectF(rect()).adjusted(-8, -8, 8, 8);
  if (!selection_.empty()) {
    p.setPen(QPen(kSelection, 1.5));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& w : selection_) {
      const QPointF at = ToViewport(w);
      if (!area.contains(at)) continue;
      p.drawRect(QRectF(at - QPointF(4, 4), QSizeF(8, 8)));
    }
  }
  if (inspected_) {
    const QPointF at = ToViewport(*inspected_);
    p.setPen(QPen(kInspected, 2));
    p.drawEllipse(at, 9, 9);
    p.drawLine(at - QPointF(14, 0), at + QPointF(14, 0));
    p.drawLine(at - QPointF(0, 14), at + QPointF(0, 14));
  }
  if (view_->hasFocus()) {
    // The focus frame: the keys pan and zoom this view now.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kFocus, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by 1 so that both pixels of the pen's width fall inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

}  // namespace zuv::hostapp
