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

// A batch of CAD texts in one item: QGraphicsView's cost per item is far
// higher than a text that is too small to be drawn.
class TextsItem : public QGraphicsItem {
 public:
  explicit TextsItem(std::vector<SceneText> texts);

  QRectF boundingRect() const override { return bounds_; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
             QWidget* widget) override;
  // The scene box of text i.
  QRectF TextBounds(std::size_t i) const { return entries_[i].bounds; }

 private:
  struct Entry {
    SceneText text;
    QStringList lines;
    QRectF local;   // the text's box in font units (reference font, y down)
    QRectF bounds;  // local mapped to the scene
    QTransform glyphs;  // font units to scene units
  };
  std::vector<Entry> entries_;
  QRectF bounds_;
};

}  // namespace zuv::hostapp
