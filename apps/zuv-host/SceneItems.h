// The graphics item that paints a batch of primitives (geometry/) in the
// Qt scene, with the primitive painter.
#pragma once

#include <QGraphicsItem>
#include <vector>

#include "geometry/Primitives.h"

namespace zuv::hostapp {

class PrimitivesItem : public QGraphicsItem {
 public:
  explicit PrimitivesItem(std::vector<geom::Primitive> items);

  QRectF boundingRect() const override { return bounds_; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
             QWidget* widget) override;
  const std::vector<geom::Primitive>& Items() const { return items_; }

 private:
  std::vector<geom::Primitive> items_;
  QRectF bounds_;
};

}  // namespace zuv::hostapp
