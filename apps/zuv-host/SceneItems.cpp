#include "SceneItems.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

#include "geometry/PrimitivePainter.h"

namespace zuv::hostapp {

PrimitivesItem::PrimitivesItem(std::vector<geom::Primitive> items) : items_(std::move(items)) {
  bool first = true;
  for (const geom::Primitive& p : items_) {
    bounds_ = first ? p.box : QRectF(QPointF(std::min(bounds_.left(), p.box.left()),
                                             std::min(bounds_.top(), p.box.top())),
                                     QPointF(std::max(bounds_.right(), p.box.right()),
                                             std::max(bounds_.bottom(), p.box.bottom())));
    first = false;
  }
  // Point crosses reach a few pixels past their points; without knowing
  // the zoom, leave some room so that a single point is never culled.
  const double pad = std::max({bounds_.width(), bounds_.height(), 1.0}) * 0.01;
  bounds_.adjust(-pad, -pad, pad, pad);
  setFlag(ItemUsesExtendedStyleOption, true);
}

void PrimitivesItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                           QWidget* widget) {
  const double scale = std::sqrt(std::abs(painter->worldTransform().determinant()));
  if (!(scale > 0)) return;
  // Points and texts reach a few pixels past their boxes.
  const double pad = 8 / scale;
  const QRectF visible = option->exposedRect.adjusted(-pad, -pad, pad, pad);
  QColor background(Qt::black);
  if (scene() && !scene()->views().isEmpty())
    background = scene()->views().first()->backgroundBrush().color();
  (void)widget;
  painter->save();
  geom::PrimitivePainter paint(*painter, scale, background);
  for (const geom::Primitive& p : items_) {
    const QRectF& b = p.box;
    if (b.right() < visible.left() || b.left() > visible.right() || b.bottom() < visible.top() ||
        b.top() > visible.bottom())
      continue;
    paint.Paint(p);
  }
  painter->restore();
}

}  // namespace zuv::hostapp
