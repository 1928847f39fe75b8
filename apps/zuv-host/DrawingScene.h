// Turns a drawing's view geometry into what the view paints: plan view
// (world XY), block references expanded from their definitions, colours
// resolved. Building needs no widgets and may run on a worker thread;
// PopulateScene then makes the graphics items on the GUI thread.
//
// Scene coordinates are world coordinates minus `origin`, so that survey
// coordinates of millions of units keep their precision in the view, and
// divided by `unit` when the drawing spans more than a million units (stray
// entities at 1e20): Qt's transforms take scales below 1e-6 for singular.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <vector>

#include "platform/drawing/Drawing.h"

class QGraphicsScene;

namespace zuv::hostapp {

// A 3D affine map: p' = M p + t (row-major M).
struct Affine3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  host::Point t;

  host::Point Apply(const host::Point& p) const;
  host::Point ApplyLinear(const host::Point& v) const;
  // this after other: (this * other)(p) = this(other(p)).
  Affine3 operator*(const Affine3& other) const;
  // The map of the plane z = elevation of the source onto world XY.
  QTransform PlanTransform(double elevation) const;

  static Affine3 Translation(const host::Point& t);
  // Object coordinates of that extrusion to world coordinates.
  static Affine3 FromExtrusion(const host::Point& extrusion);
  // Block coordinates to the insert's world coordinates for one copy
  // (column, row) of a block reference.
  static Affine3 ForInsert(const drawing::view::Insert& insert,
                           const host::Point& basePoint, int column = 0, int row = 0);
};

struct SceneText {
  QString text;       // lines separated by '\n'
  QPointF position;   // scene coordinates of the alignment point
  QPointF baseline;   // direction and length of one text unit along the line
  QPointF up;         // direction and length of one text height upwards
  int hAlign = 0;     // 0 left, 1 centre, 2 right
  int vAlign = 0;     // 0 baseline, 1 bottom, 2 middle, 3 top
  QColor color;
};

struct SceneContent {
  QPointF origin;             // world XY of scene (0, 0)
  double unit = 1.0;          // world units per scene unit
  QRectF bounds;              // scene bounds of everything drawn
  struct Strokes {
    QColor color;
    QPainterPath path;
  };
  std::vector<Strokes> strokes;  // one path per colour
  struct Points {
    QColor color;
    std::vector<QPointF> points;
  };
  std::vector<Points> points;    // point entities, per colour
  std::vector<QPointF> markers;  // block references that could not be drawn
  std::vector<SceneText> texts;
  std::size_t shapeCount = 0;    // primitives drawn, blocks expanded
  bool truncated = false;        // the expansion budget ran out
};

struct SceneLimits {
  int maxNesting = 16;                   // block-in-block depth
  std::size_t maxShapes = 4'000'000;     // primitives in total
  double maxSceneSize = 1e6;             // larger drawings get a unit > 1
};

SceneContent BuildSceneContent(const drawing::view::ViewGeometry& geometry,
                               const SceneLimits& limits = {});

// Adds the items for content to scene (which owns them).
void PopulateScene(QGraphicsScene& scene, const SceneContent& content);

}  // namespace zuv::hostapp
