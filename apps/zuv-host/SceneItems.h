// Graphics items of the drawing view that QGraphicsScene has no ready
// equivalent for: point crosses and markers of a constant size on screen,
// and CAD texts (height, baseline direction, alignment).
#pragma once

#include <QFont>
#include <QGraphicsItem>
#include <vector>

#include "DrawingScene.h"

namespace zuv::hostapp {

// Many points, each drawn as a small cross (or, for markers, a square with
// a cross) of a fixed number of pixels whatever the zoom.
class PointsItem : public QGraphicsItem {
 public:
  enum class Style { Cross, Marker };
  PointsItem(std::vector<QPointF> points, QColor color, Style style);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
             QWidget* widget) override;

 private:
  static double Scale(const QTransform& t);

  std::vector<QPointF> points_;
  QColor color_;
  Style style_;
  QRectF bounds_;
};

class TextItem : public QGraphicsItem {
 public:
  explicit TextItem(SceneText text);

  QRectF boundingRect() const override { return bounds_; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
             QWidget* widget) override;
  const SceneText& Text() const { return text_; }

 private:
  // From font units (pixels of the reference font, y down) to scene units.
  QTransform GlyphTransform() const;

  SceneText text_;
  QStringList lines_;
  QRectF local_;   // the text's box in font units
  QRectF bounds_;  // local_ mapped to the scene
};

}  // namespace zuv::hostapp
