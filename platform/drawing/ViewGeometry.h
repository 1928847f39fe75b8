// The shapes a drawing view draws, as a Drawing (Drawing.h) holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/AcadHost.h"

namespace zuv::drawing {

using host::Point;

// View geometry: read-only plain data for drawing the model space and the
// block definitions it refers to. Nothing here is used by the export.
//
// Coordinates are as the file stores them:
//  - Line, PointShape, 3D polylines and meshes (Polyline::is3d), Ellipse,
//    Spline, 3DFACE (Face without fill), RayShape, Leader, MLeader, Mesh,
//    Wipeout and MTEXT's insertion point are in world coordinates (WCS);
//  - Arc, Circle, 2D polylines, TEXT, Insert, Hatch and SOLID/TRACE are in
//    the entity's object coordinate system (OCS) given by `extrusion`; Ocs
//    (Ocs.h) converts them to world coordinates. With the default extrusion
//    (0,0,1) OCS = WCS.
// Angles are in degrees, counter-clockwise about the extrusion axis (an
// ELLIPSE's parameters in radians).
// Texts are UTF-8. Layer and block name views point into the Drawing.
namespace view {

inline constexpr Point DefaultExtrusion{0.0, 0.0, 1.0};

struct Line {
  Point start;
  Point end;
};

struct Arc {
  Point center;
  double radius = 0.0;
  double startAngle = 0.0;
  double endAngle = 360.0;
  Point extrusion = DefaultExtrusion;
};

struct Circle {
  Point center;
  double radius = 0.0;
  Point extrusion = DefaultExtrusion;
};

struct Vertex {
  Point position;       // Z is the elevation for 2D polylines
  double bulge = 0.0;   // tan(included angle / 4) of the segment to the next
  double startWidth = 0.0;  // widths of the segment to the next (2D only)
  double endWidth = 0.0;
};

// LWPOLYLINE and POLYLINE (2D or 3D). A polygon mesh (meshColumns > 0)
// holds meshRows x meshColumns vertices, row by row; a polyface mesh holds
// its vertices and `faces`: for each face its vertex count, then that many
// 1-based vertex numbers, negative for an edge that is not drawn (the edge
// from that vertex to the next).
struct Polyline {
  std::vector<Vertex> vertices;
  bool closed = false;
  bool is3d = false;
  Point extrusion = DefaultExtrusion;
  std::int32_t meshRows = 0;
  std::int32_t meshColumns = 0;
  bool closedColumns = false;  // a polygon mesh closed in its N direction
  bool polyface = false;
  std::vector<std::int32_t> faces;
};

// ELLIPSE, in world coordinates: parameters from start to end (radians).
struct Ellipse {
  Point center;
  Point majorAxis;      // from the centre to the end of the major axis
  double ratio = 1.0;   // minor / major
  double start = 0.0;
  double end = 6.283185307179586;
  Point extrusion = DefaultExtrusion;
};

// SPLINE, in world coordinates: a B-spline by its knots, control points
// and weights (empty: all 1), or, without control points, the curve
// through its fit points.
struct Spline {
  std::int32_t degree = 3;
  std::vector<double> knots;
  std::vector<Point> control;
  std::vector<double> weights;
  std::vector<Point> fit;
  std::vector<Point> tangents;  // empty, or the start and end tangent (zero: none)
  bool closed = false;
};

// One edge of a hatch boundary path, in the hatch's object coordinates.
//   Line:    a to b.
//   Arc:     centre a, radius, start and end angles (degrees, counter-
//            clockwise from start to end; `ccw` false: run the other way).
//   Ellipse: centre a, major axis end b (relative), ratio, start and end
//            angles as for arcs.
//   Spline:  spline (2D control and fit points).
struct HatchEdge {
  enum class Kind : std::uint8_t { Line = 1, Arc = 2, Ellipse = 3, Spline = 4 };
  Kind kind = Kind::Line;
  bool ccw = true;
  Point a;
  Point b;
  double radius = 0.0;  // or the ratio of an ellipse
  double start = 0.0;
  double end = 360.0;
  std::shared_ptr<const Spline> spline;
};

struct HatchLoop {
  std::int32_t flags = 0;         // 1 external, 2 polyline, 16 outermost, ...
  std::vector<Vertex> vertices;   // a polyline path (bulges; closed)
  std::vector<HatchEdge> edges;   // an edge path
};

// One line family of a hatch pattern, already scaled and turned.
struct PatternLine {
  double angle = 0.0;  // degrees
  double baseX = 0.0, baseY = 0.0;
  double offsetX = 0.0, offsetY = 0.0;
  std::vector<double> dashes;
};

// HATCH (and MPOLYGON-like fills): boundary paths in object coordinates at
// `elevation`.
struct Hatch {
  std::vector<HatchLoop> loops;
  std::vector<PatternLine> pattern;
  bool solid = false;
  std::int16_t style = 0;  // 0 odd parity, 1 outermost, 2 ignore islands
  double elevation = 0.0;
  Point extrusion = DefaultExtrusion;
};

// SOLID and TRACE (filled, object coordinates) and 3DFACE (edges, world
// coordinates): corners in drawing order (SOLID's third and fourth swapped
// back already).
struct Face {
  Point corners[4];
  bool filled = false;
  std::uint8_t hiddenEdges = 0;  // 3DFACE: bit i hides the edge from corner i
  Point extrusion = DefaultExtrusion;
};

// XLINE (both ways) and RAY (from start), world coordinates.
struct RayShape {
  Point start;
  Point direction;
  bool bothWays = false;
};

// LEADER, world coordinates; the arrow at the first vertex.
struct Leader {
  std::vector<Point> vertices;
  bool arrow = true;
  bool spline = false;
  double arrowSize = 0.0;  // from its dimension style overrides (0: not known)
};

// MESH as its faces (world coordinates): each face its vertex count, then
// that many 0-based vertex numbers.
struct Mesh {
  std::vector<Point> vertices;
  std::vector<std::int32_t> faces;
};

// WIPEOUT: the area it covers, world coordinates.
struct Wipeout {
  std::vector<Point> boundary;
};

struct PointShape {
  Point position;
};

// What TEXT and MTEXT need beyond the common text fields, held apart so
// that the many plain texts stay small.
struct TextFormat {
  // TEXT: `first` is group 10 (the start of an aligned or fitted text's
  // baseline), object coordinates.
  Point first;
  double widthFactor = 1.0;
  double oblique = 0.0;        // degrees
  bool mirrorX = false;        // backwards
  bool mirrorY = false;        // upside down
  // MTEXT
  Point direction{1.0, 0.0, 0.0};  // its X axis, world coordinates
  std::int16_t attachment = 1; // 1..9: top/middle/bottom x left/centre/right
  double width = 0.0;          // reference rectangle width; 0: no wrapping
  double lineSpacing = 1.0;    // line spacing factor
  std::int16_t columnType = 0; // 0 none, 1 static, 2 dynamic
  std::int32_t columnCount = 0;
  double columnWidth = 0.0;
  double columnGutter = 0.0;
  double columnHeight = 0.0;   // 0: columns only at explicit column breaks
  // Background: 0 none, 1 filled in backgroundColor, 2 in the view's
  // background (a mask); the box around the text `backgroundScale` times its
  // height.
  std::int16_t background = 0;
  std::int16_t backgroundAci = 0;
  std::uint32_t backgroundTrueColor = 0;  // 0x1RRGGBB, 0: none
  double backgroundScale = 1.5;
};

// TEXT, ATTRIB, ATTDEF and MTEXT. For TEXT, `position` is the point the
// alignment refers to (group 11 for aligned texts, else group 10), object
// coordinates. MTEXT's `position` is its insertion point in world
// coordinates; its `text` still holds the inline format codes.
struct Text {
  Point position;
  double height = 0.0;
  double rotation = 0.0;
  std::string text;
  bool multiline = false;
  std::int16_t alignment = 0;  // the host's alignment code (TEXT only)
  Point extrusion = DefaultExtrusion;
  std::shared_ptr<const TextFormat> format;  // null: the defaults

  const TextFormat& Format() const {
    static const TextFormat defaults;
    return format ? *format : defaults;
  }
};

// A block reference or multiple insert (columns x rows copies).
struct Insert {
  std::string_view block;  // name as the file has it
  Point insertion;
  Point scale{1.0, 1.0, 1.0};
  double rotation = 0.0;
  Point extrusion = DefaultExtrusion;
  std::int32_t columns = 1;
  std::int32_t rows = 1;
  double columnSpacing = 0.0;
  double rowSpacing = 0.0;
};

// MULTILEADER: its leader lines (each from the arrow's tip to the landing,
// with the dogleg), and its text, if it has one; world coordinates.
struct MLeader {
  std::vector<std::vector<Point>> lines;
  double arrowSize = 0.0;
  bool arrows = true;
  std::shared_ptr<const Text> text;  // multiline
};

// A large kind of shape that few drawings have many of, held out of line so
// that every shape stays small (Visit hands over the struct itself).
template <class T>
class OutOfLine {
 public:
  OutOfLine(T value) : p_(std::make_shared<const T>(std::move(value))) {}  // NOLINT: implicit
  const T& operator*() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }

 private:
  std::shared_ptr<const T> p_;
};

using Geometry = std::variant<Line, Arc, Circle, Polyline, PointShape, Text, Insert, Ellipse,
                              OutOfLine<Spline>, Hatch, OutOfLine<Face>, RayShape, Leader, Mesh,
                              Wipeout, MLeader>;

template <class T>
const T& Unboxed(const T& g) noexcept { return g; }
template <class T>
const T& Unboxed(const OutOfLine<T>& g) noexcept { return *g; }

// std::visit for a shape's geometry: calls f with the struct of its kind
// (Line, ..., Spline, ...), also of one held out of line.
template <class F>
decltype(auto) Visit(F&& f, const Geometry& g) {
  return std::visit([&](const auto& a) -> decltype(auto) { return f(Unboxed(a)); }, g);
}

inline constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;

struct Shape;
// A point where a shape lies, in its own coordinates (near enough to tell
// where most shapes of a drawing are): its start, centre, position,
// insertion point or first vertex, if its kind has one.
std::optional<Point> AnchorOf(const Shape& s);

struct Shape {
  std::string_view layer;
  std::int16_t color = 256;  // ACI colour; 256 = by layer, 0 = by block
  Geometry geometry;
  // Model space: the entity's position among the drawing's entity records
  // (an ATTRIB: its block reference's); kNoRecord in blocks.
  std::uint32_t record = kNoRecord;
  // A true colour (group 420) as 0xRRGGBB with bit 24 set; 0: none (then
  // `color` holds).
  std::uint32_t trueColor = 0;
};

// The shapes of model space or of a block: a std::vector<Shape> for all that
// reads or adds them (contiguous, iterators are pointers). The reader also
// moves shapes into spare room on several threads (SpareAt,
// AddConstructed), and can have blocks of 1 MiB and more taken from mappings
// of their own (UseMappings), which go back to the system as soon as they are
// freed: malloc keeps a freed block for other data, which suits a list that
// grows while the rest of the drawing is read, but not the parts of a
// parallel read, freed while their shapes are merged into the drawing's.
class ShapeList {
 public:
  enum class Mapping : std::uint8_t {
    None,  // malloc
    Own,   // a mapping of its own
  };
  using value_type = Shape;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Shape&;
  using const_reference = const Shape&;
  using pointer = Shape*;
  using const_pointer = const Shape*;
  using iterator = Shape*;
  using const_iterator = const Shape*;

  ShapeList() noexcept = default;
  ShapeList(std::initializer_list<Shape> shapes);
  ShapeList(const ShapeList& other);
  ShapeList(ShapeList&& other) noexcept { Swap(other); }
  ShapeList& operator=(const ShapeList& other);
  ShapeList& operator=(ShapeList&& other) noexcept;
  ShapeList& operator=(std::initializer_list<Shape> shapes);
  ~ShapeList() { Release(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }
  Shape* data() noexcept { return data_; }
  const Shape* data() const noexcept { return data_; }
  Shape* begin() noexcept { return data_; }
  Shape* end() noexcept { return data_ + size_; }
  const Shape* begin() const noexcept { return data_; }
  const Shape* end() const noexcept { return data_ + size_; }
  const Shape* cbegin() const noexcept { return data_; }
  const Shape* cend() const noexcept { return data_ + size_; }
  Shape& operator[](std::size_t i) noexcept { return data_[i]; }
  const Shape& operator[](std::size_t i) const noexcept { return data_[i]; }
  Shape& front() noexcept { return data_[0]; }
  const Shape& front() const noexcept { return data_[0]; }
  Shape& back() noexcept { return data_[size_ - 1]; }
  const Shape& back() const noexcept { return data_[size_ - 1]; }

  void push_back(const Shape& s) { emplace_back(s); }
  void push_back(Shape&& s) { emplace_back(std::move(s)); }
  template <class... Args>
  Shape& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      Shape s(std::forward<Args>(args)...);  // args may refer to a shape of the list
      Grow(size_ + 1);
      return *::new (static_cast<void*>(data_ + size_++)) Shape(std::move(s));
    }
    return *::new (static_cast<void*>(data_ + size_++)) Shape(std::forward<Args>(args)...);
  }
  // Room for at least n shapes in all.
  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  void clear() noexcept;
  // Where blocks of 1 MiB and more come from from now on.
  void UseMappings(Mapping mapping) noexcept { mapping_ = mapping; }

  // Destroys shapes [from, to) (their own memory goes back to malloc) and
  // gives the whole pages among them back to the system, for a reader done
  // with them while it reads the rest. A discarded shape may not be read
  // (the list still counts it in size()); discarding it again does nothing.
  // The list destroys only the shapes that remain, moves only those when it
  // grows, and a copy holds default shapes in place of discarded ones (and
  // counts them as discarded). May run while other threads read shapes
  // outside [from, to), but not beside another call that changes the list.
  void Discard(std::size_t from, std::size_t to);
  bool Discarded(std::size_t i) const noexcept;

  // The place of shape `i` past the end (below capacity()), where the
  // caller constructs it; AddConstructed(n) then counts the n shapes
  // constructed after the end.
  Shape* SpareAt(std::size_t i) noexcept { return data_ + i; }
  void AddConstructed(std::size_t n) noexcept { size_ += n; }

 private:
  void Grow(std::size_t atLeast);
  void Reallocate(std::size_t capacity);
  void Release() noexcept;
  void FreeBlock() noexcept;  // destroys the shapes that remain, frees the block
  void Swap(ShapeList& other) noexcept;
  // Calls f(from, to) for each run of shapes not discarded, in order.
  template <class F>
  void ForEachKept(F&& f) const {
    std::size_t at = 0;
    for (const auto& [from, to] : discarded_) {
      if (from > at) f(at, from);
      at = to;
    }
    if (size_ > at) f(at, size_);
  }

  Shape* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mappedBytes_ = 0;  // 0: the block is from malloc
  Mapping mapping_ = Mapping::None;
  // The runs of discarded shapes [from, to): in order, apart, none empty.
  std::vector<std::pair<std::size_t, std::size_t>> discarded_;
};

struct Block {
  std::string_view name;
  Point basePoint;
  ShapeList shapes;
};

struct LayerStyle {
  std::string_view name;
  std::int16_t color = 7;  // ACI colour (negative in the file = layer off)
  bool visible = true;
};

struct ViewGeometry {
  ShapeList modelSpace;            // model-space shapes in file order
  std::vector<Block> blocks;       // every block definition, file order
  std::vector<LayerStyle> layers;  // as Drawing's layers, with colours
  // Drawing extents in world coordinates: $EXTMIN/$EXTMAX of the header
  // when it holds valid ones, otherwise computed from the model-space shapes
  // (entity points, circle and arc bounds; block contents not expanded).
  // hasExtents is false for an empty model space without header extents.
  bool hasExtents = false;
  Point extentsMin;
  Point extentsMax;
};

// Model space's shapes in pieces, in file order, for a caller that never
// holds them all at once (ModelSpaceSink). The pieces of an ENTITIES section
// read in parts are read from the file again each time they are asked for,
// and handed over in runs of about a thousand shapes as they are read; the
// shapes name the drawing's texts and records, as in
// ViewGeometry::modelSpace, and are valid during the call that hands them
// over. A file that changed since it was read raises the reader's error.
class ModelSpacePieces {
 public:
  virtual ~ModelSpacePieces() = default;
  virtual std::size_t Shapes() const = 0;  // model-space shapes in all
  virtual std::size_t Pieces() const = 0;
  // The model-space index of a piece's first shape, and its shapes.
  virtual std::size_t First(std::size_t piece) const = 0;
  virtual std::size_t Shapes(std::size_t piece) const = 0;
  // The plan (X, Y) of each shape's AnchorOf in a piece, NaN where it has
  // none; valid until the first ReadAll or ReadInTurn.
  virtual std::span<const std::array<double, 2>> Anchors(std::size_t piece) = 0;
  // A run of a piece; `first`: the model-space index of its first shape.
  using Take = std::function<void(std::size_t piece, std::size_t first, const ShapeList& shapes)>;
  // Every piece, on the threads of the load: take may run on several at
  // once, a piece's runs in order on one thread. Returns when all are taken.
  virtual void ReadAll(const Take& take) = 0;
  // The pieces from `piece` on, run by run in order on the calling thread,
  // while take returns true.
  virtual void ReadInTurn(
      std::size_t piece,
      const std::function<bool(std::size_t piece, std::size_t first, const ShapeList& shapes)>&
          take) = 0;
};

// The plan (X, Y) of each shape's AnchorOf, NaN where it has none.
std::vector<std::array<double, 2>> PlanAnchors(const ShapeList& shapes);

// Takes model space in pieces in place of ViewGeometry::modelSpace
// (LoadOptions::modelSpace).
class ModelSpaceSink {
 public:
  virtual ~ModelSpaceSink() = default;
  // Called once the whole file is read, before the load returns: `geometry`
  // holds the blocks, layers and extents and no model-space shapes, which
  // come from `pieces`. Both are valid during the call; what it throws, the
  // load throws.
  virtual void Take(const ViewGeometry& geometry, ModelSpacePieces& pieces) = 0;
};

}  // namespace view

}  // namespace zuv::drawing
