// What the drawing view paints: plain primitives in scene coordinates, made
// from the drawing's view geometry by the geometry module (curves, hatches,
// text layout, block expansion) and painted by the view. No widgets here.
//
// Scene coordinates are world XY minus `origin`, divided by `unit` (see
// DrawingScene.h for why).
//
// A drawing has millions of primitives, so they are held compactly: a
// primitive is a small fixed record (its kind, colour, entity and where its
// data lies), and the data of all of them lies in a few shared pools (points,
// fill rings, ellipses, text runs and their characters). A primitive's box is
// not kept; Box() works it out from its data (the visible-area index keeps
// the boxes it needs).
#pragma once

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zuv::hostapp::geom {

// The model-space entity a primitive was made from, as its position in the
// drawing's model space (the order ModelSpace() enumerates); primitives of
// an expanded block carry the index of the block reference.
using EntityIndex = std::uint32_t;
inline constexpr EntityIndex kNoEntity = 0xFFFFFFFFu;

// The shapes as they are added to the store.

// An open or closed polyline, painted one pixel wide.
struct Stroke {
  std::vector<QPointF> points;
  bool closed = false;
};

// A filled area: its rings under the odd-even rule (islands are holes).
struct Fill {
  std::vector<std::vector<QPointF>> rings;
  bool mask = false;  // covers what lies below in the background colour
  bool winding = false;  // non-zero rule instead: overlapping rings stay filled
};

// One line of text. Text units: x along the baseline from the start of the
// run, y upwards, 1 = the text height.
struct TextRun {
  QString text;
  QString family;           // font family the drawing asks for; empty: default
  bool bold = false;
  bool italic = false;
  QTransform toScene;       // text units to scene coordinates
  double width = 0.0;       // advance width in text units
};

// A point entity (a small cross of constant size on screen), or a marker
// for a block reference whose block could not be drawn.
struct PointMark {
  QPointF position;
  bool marker = false;
};

// An elliptic arc, any affine image of a circular arc:
//   p(t) = center + u cos t + v sin t,  t from t0 to t1 (radians, t1 > t0).
// A circle has |u| = |v| = r and u perpendicular to v. Kept analytic so that
// the painter can choose the number of segments for the zoom.
struct Ellipse {
  QPointF center;
  QPointF u;
  QPointF v;
  double t0 = 0.0;
  double t1 = 0.0;
};

// Separate line segments: points[2k] to points[2k + 1] (hatch pattern lines,
// mesh edges), painted one pixel wide.
struct Segments {
  std::vector<QPointF> points;
};

// New kinds are added at the end of the list; a painter must handle all.
enum class Kind : std::uint32_t { Stroke, Fill, Text, Point, Ellipse, Segments };

// Flags of a primitive, by kind.
inline constexpr std::uint8_t kClosed = 1;   // Stroke
inline constexpr std::uint8_t kMask = 2;     // Fill
inline constexpr std::uint8_t kWinding = 4;  // Fill
inline constexpr std::uint8_t kMarker = 8;   // Point
// Ellipse: a whole circle kept as its centre and u (in circles), v being u
// turned a quarter to the left (or, kMirrored, to the right); with kAxis u
// is (r, 0) and only r is kept (in axisCircles).
inline constexpr std::uint8_t kCircle = 16;
inline constexpr std::uint8_t kMirrored = 32;
// Ellipse: a circular arc, v following from u as for a circle (in arcs).
// Text: a run only turned, scaled and moved, its y axis following from its
// x axis likewise (in roundTexts).
inline constexpr std::uint8_t kRound = 64;
inline constexpr std::uint8_t kAxis = 128;  // Ellipse with kCircle

// 16 bytes. Stroke, Segments, Point: `count` points from points[first];
// Fill: `count` rings from rings[first]; Text: its run (texts[first], or
// roundTexts[first] with kRound) of `count` characters; Ellipse: its entry
// in the pool its flags name. A count of kLongCount or more is kept aside
// (Primitives::Count gives it).
struct Primitive {
  Kind kind : 3 = Kind::Stroke;
  std::uint32_t flags : 8 = 0;
  std::uint32_t count : 21 = 0;
  QRgb color = 0xff000000u;
  EntityIndex entity = kNoEntity;
  std::uint32_t first = 0;

  bool Has(std::uint8_t flag) const { return (flags & flag) != 0; }
};
inline constexpr std::uint32_t kLongCount = (1u << 21) - 1;

struct Primitives {
  QPointF origin;               // world XY of scene (0, 0)
  double unit = 1.0;            // world units per scene unit
  QRectF bounds;                // scene bounds of everything drawn
  std::vector<Primitive> items; // drawing order: file order, blocks in place
  bool truncated = false;       // block expansion stopped at a limit
  std::size_t omitted = 0;      // model-space entities not drawn, or not whole, for it
  std::size_t bytes = 0;        // memory the items hold (PrimitiveBytes)

  // Entries a pool may hold: its offsets are 32-bit. Add throws
  // std::length_error rather than pass it; kMaxBytes of PrimitiveBytes
  // cannot (every entry counts at least two bytes).
  static constexpr std::size_t kMaxEntries = 0xFFFFFFFFu;
  static constexpr std::size_t kMaxBytes = 2 * kMaxEntries;

  // The pools. A fill's rings, and their points, lie one after another.
  struct RingRef {
    std::uint32_t first = 0;  // in points
    std::uint32_t count = 0;
  };
  struct Circle {
    QPointF center, u;
  };
  struct AxisCircle {
    QPointF center;
    double r;
  };
  struct Arc {
    QPointF center, u;
    double t0, t1;
  };
  // A run's font, and whether its transform is projective (its third
  // column in projections).
  static constexpr std::size_t kMaxFamilies = std::size_t{1} << 29;
  struct TextStyle {
    std::uint32_t family : 29;  // in families
    std::uint32_t bold : 1, italic : 1, projective : 1;
  };
  struct StoredText {
    double m11, m12, m21, m22, dx, dy;  // toScene
    double width;
    std::uint32_t text;  // in chars
    TextStyle style;
  };
  struct RoundText {
    QPointF x, at;  // toScene's x axis and translation
    double width;
    std::uint32_t text;
    TextStyle style;
  };
  struct Projection {
    std::uint32_t text;  // in texts
    double m13, m23, m33;
  };
  // Counts of kLongCount or more, by the pool `first` refers to.
  struct LongCount {
    std::uint32_t first;
    std::uint32_t pool;
    std::uint64_t count;
  };
  std::vector<QPointF> points;
  std::vector<RingRef> rings;
  std::vector<Ellipse> ellipses;
  std::vector<Arc> arcs;
  std::vector<Circle> circles;
  std::vector<AxisCircle> axisCircles;
  std::vector<StoredText> texts;
  std::vector<RoundText> roundTexts;
  std::vector<char16_t> chars;
  std::vector<QString> families;
  std::vector<Projection> projections;  // by text
  std::vector<LongCount> longCounts;
  QHash<QString, std::uint32_t> familyIndex;  // in families, for Add

  // Appends a primitive (no bytes counted, no bounds widened).
  void Add(const Stroke& s, QRgb color, EntityIndex entity);
  void Add(const Fill& f, QRgb color, EntityIndex entity);
  void Add(const TextRun& t, QRgb color, EntityIndex entity);
  void Add(const PointMark& m, QRgb color, EntityIndex entity);
  void Add(const Ellipse& e, QRgb color, EntityIndex entity);
  void Add(const Segments& s, QRgb color, EntityIndex entity);
  // Appends everything of other, drawn after what is here (origin, unit,
  // bounds and counts stay as they are).
  void Append(const Primitives& other);
  // Makes room in every pool for what these will append (room is not
  // touched before it is filled).
  void ReserveFor(std::span<const Primitives* const> others);
  // Gives back what the pools reserved beyond what they hold.
  void ShrinkToFit();
  // Multiplies every scene coordinate by f (> 0), as QTransform::fromScale
  // maps them (origin, unit and bounds stay as they are).
  void Scale(double f);

  // A primitive's data. Points: of a stroke, segments or point, and of a
  // fill all its rings' points in a row.
  std::span<const QPointF> Points(const Primitive& p) const;
  std::span<const QPointF> RingPoints(const Primitive& p, std::size_t ring) const;
  // Stroke, Segments, Point: its points; Fill: its rings; Text: its
  // characters; Ellipse: 1.
  std::size_t Count(const Primitive& p) const {
    return p.count != kLongCount ? p.count : LongCountOf(p);
  }
  Ellipse EllipseOf(const Primitive& p) const;
  // The run, its strings referring to the store's characters.
  TextRun Text(const Primitive& p) const;
  // Scene bounds (for a point: its position, empty size).
  QRectF Box(const Primitive& p) const;
  // The same as corners, which a QRectF (position and size) does not keep
  // exactly: those of points are the points' own coordinates.
  struct Extent {
    double x0, y0, x1, y1;
  };
  Extent ExtentOf(const Primitive& p) const;
  QRectF Box(std::size_t i) const { return Box(items[i]); }

 private:
  std::size_t LongCountOf(const Primitive& p) const;
  Primitive Record(Kind kind, std::uint8_t flags, QRgb color, EntityIndex entity,
                   std::size_t count, std::size_t first);
  std::uint32_t Family(const QString& family);
  QTransform TextTransform(const Primitive& p) const;
  const Projection* ProjectionOf(std::uint32_t text) const;
  Projection* ProjectionOf(std::uint32_t text);
  void StoreText(Primitive& p, const QTransform& m, double width, std::uint32_t text,
                 TextStyle style);
};

// The smallest rectangle holding the points (empty for none).
QRectF PointsBounds(std::span<const QPointF> pts);

// The memory a primitive holds in the store: its record and its data in the
// pools (a text's family counted for every run that shares it); the same
// for a shape before it is added.
std::size_t PrimitiveBytes(const Primitives& store, const Primitive& p);
std::size_t PrimitiveBytes(const Stroke& s);
std::size_t PrimitiveBytes(const Fill& f);
std::size_t PrimitiveBytes(const TextRun& t);
std::size_t PrimitiveBytes(const PointMark& m);
std::size_t PrimitiveBytes(const Ellipse& e);
std::size_t PrimitiveBytes(const Segments& s);

}  // namespace zuv::hostapp::geom
