// An in-memory drawing that answers the host interface (host/AcadHost.h):
// layers, block definitions and the entities of model space. Made by the
// DXF reader (DxfReader.h) or in code with DrawingBuilder. A Drawing never
// changes after it is built; it is shared through std::shared_ptr, and every
// text view it hands out stays valid while the Drawing lives.
//
// Optionally (LoadOptions::viewGeometry, or DrawingBuilder::SetView) it also
// holds the plain geometry a drawing view needs; see ViewGeometry below.
#pragma once

#include <cstdint>
#include <deque>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "host/AcadHost.h"

namespace zuv::drawing {

using host::Point;

// ---------------------------------------------------------------------------
// Interned texts: every distinct text is stored once and named by a 32-bit
// id. Views into the pool stay valid while the pool lives. Compact for
// drawings of a million distinct names: the texts sit in shared blocks, the
// index is an open-addressing table of ids (about 32 bytes per text besides
// the text itself).
class StringPool {
 public:
  using Id = std::uint32_t;
  static constexpr Id kNone = 0xFFFFFFFFu;
  StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;
  Id Intern(std::string_view text) { return Insert(text).first; }
  // The id of the text, and whether it was added now.
  std::pair<Id, bool> Insert(std::string_view text);
  // The id of the text, or kNone when it is not in the pool.
  Id Find(std::string_view text) const noexcept;
  std::string_view View(Id id) const noexcept { return views_[id]; }
  std::size_t Size() const noexcept { return views_.size(); }
  // Bytes held by the texts themselves, and by the pool as a whole (for
  // memory figures).
  std::size_t TextBytes() const noexcept { return textBytes_; }
  std::size_t HeldBytes() const noexcept;

 private:
  std::size_t Slot(std::string_view text, std::uint32_t hash) const noexcept;
  void Rehash(std::size_t slots);
  const char* Store(std::string_view text);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockBytes_ = 0;  // bytes of all blocks
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::vector<std::string_view> views_;
  // Open addressing, power-of-two size, id kNone = empty; the hash in the
  // slot spares most visits to the text.
  struct Entry {
    std::uint32_t hash;
    Id id;
  };
  std::vector<Entry> slots_;
  std::size_t textBytes_ = 0;
};

// What the host's late-bound members of an entity are; decides which of the
// six member names an entity answers.
enum class EntityKind : std::uint8_t {
  Other,       // no member of the six
  Circle,      // "Center"
  PointEnt,    // "Coordinates"
  Text,        // "InsertionPoint", "Alignment", "TextAlignmentPoint"
  AttDef,      // like Text
  BlockRef,    // "name", "InsertionPoint" (block references, multiple inserts)
  Arc,         // "Center"
  MText,       // "InsertionPoint"
};

// One model-space entity, points already in world coordinates.
//   Circle/Arc: first = centre. PointEnt: first = position.
//   Text/AttDef: first = insertion point, second = alignment point.
//   BlockRef/MText: first = insertion point. BlockRef: blockName.
struct EntityRecord {
  Point first;
  Point second;
  StringPool::Id layer = 0;
  StringPool::Id objectName = 0;
  StringPool::Id blockName = 0;
  std::int16_t alignment = 0;
  EntityKind kind = EntityKind::Other;
};
static_assert(sizeof(EntityRecord) <= 64, "model-space records stay compact");
static_assert(std::is_trivially_copyable_v<EntityRecord>);

// The records of model space in one block. A large block is a mapping of its
// own, grown with mremap, which moves pages instead of copying them, so that
// loading a large drawing never holds two copies, and freeing it gives the
// memory back at once (malloc would keep a freed block for reuse once its
// mapping threshold has risen).
class RecordStore {
 public:
  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore() { Release(); }
  void PushBack(const EntityRecord& r) {
    if (size_ == capacity_) Grow();
    data_[size_++] = r;
  }
  // Makes room for n more records.
  void Reserve(std::size_t n);
  // Adds n records left for the caller to fill; returns the first one's
  // index. Records keep their place until the next growth.
  std::size_t Extend(std::size_t n) {
    Reserve(n);
    size_ += n;
    return size_ - n;
  }
  EntityRecord* At(std::size_t i) noexcept { return data_ + i; }
  // Gives back the unused part of the block.
  void Fit();
  std::span<const EntityRecord> View() const noexcept { return {data_, size_}; }
  std::size_t Size() const noexcept { return size_; }
  std::size_t CapacityBytes() const noexcept { return capacity_ * sizeof(EntityRecord); }
  // Mappings without huge pages, for many small stores alive at once (each
  // huge page that one starts is resident in full).
  void UseSmallPages() noexcept { hugePages_ = false; }

 private:
  void Grow();
  void Resize(std::size_t capacity);
  void Release() noexcept;
  EntityRecord* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mappedBytes_ = 0;  // 0: the block is from malloc
  bool hugePages_ = true;
};


// ---------------------------------------------------------------------------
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

}  // namespace view

// ---------------------------------------------------------------------------
// Something the reader mended in the file to read it (LIMITS.md lists them):
// the drawing is complete apart from what the message says was left out.
struct LoadWarning {
  std::uint64_t line = 0;  // the line in an ASCII file; 0 in a binary one
  std::string message;     // the place and what was done, e.g. "line 17: ..."
};

// ---------------------------------------------------------------------------
class Drawing final : public host::AcadDocument,
                      public std::enable_shared_from_this<Drawing> {
 public:
  // Enumerators keep the drawing alive while they exist.
  std::unique_ptr<host::EntityEnumerator> ModelSpace() const override;
  std::unique_ptr<host::NamedEnumerator> Layers() const override;
  std::unique_ptr<host::NamedEnumerator> Blocks() const override;

  // Direct read access (same order as the enumerators).
  std::span<const EntityRecord> Entities() const noexcept { return entities_.View(); }
  // Bytes allocated for the entity records (for memory figures).
  std::size_t EntityBytes() const noexcept { return entities_.CapacityBytes(); }
  std::size_t LayerCount() const noexcept { return layers_.size(); }
  std::size_t BlockCount() const noexcept { return blocks_.size(); }
  std::string_view LayerName(std::size_t i) const { return strings_.View(layers_.at(i)); }
  std::string_view BlockName(std::size_t i) const { return strings_.View(blocks_.at(i)); }
  std::string_view Text(StringPool::Id id) const noexcept { return strings_.View(id); }
  const StringPool& Strings() const noexcept { return strings_; }

  // The view geometry, or nullptr when it was not kept.
  const view::ViewGeometry* View() const noexcept { return view_.get(); }
  // Hands the view geometry over, so that a caller done with it can free it;
  // View() is nullptr afterwards.
  std::unique_ptr<view::ViewGeometry> TakeView() noexcept { return std::move(view_); }

  // What the reader mended, in file order; empty for a clean file.
  std::span<const LoadWarning> Warnings() const noexcept { return warnings_; }

  // A host entity over one record; used by the enumerator, and handy to
  // inspect single records. Valid while the Drawing lives.
  class EntityRef final : public host::AcadEntity {
   public:
    EntityRef() = default;
    EntityRef(const Drawing* drawing, const EntityRecord* record)
        : drawing_(drawing), record_(record) {}
    std::string_view ObjectName() const override;
    std::string_view Layer() const override;
    std::uint32_t LayerId() const override { return record_->layer; }  // its interned text
    host::MemberValue GetMember(std::string_view memberName) const override;
    void Repoint(const EntityRecord* record) noexcept { record_ = record; }

   private:
    const Drawing* drawing_ = nullptr;
    const EntityRecord* record_ = nullptr;
  };
  // Throws std::out_of_range for an index past the last entity.
  EntityRef Entity(std::size_t i) const;

 private:
  friend class DrawingBuilder;
  struct Key {};

 public:
  explicit Drawing(Key) {}

 private:
  StringPool strings_;
  std::vector<StringPool::Id> layers_;
  std::vector<StringPool::Id> blocks_;
  RecordStore entities_;
  std::unique_ptr<view::ViewGeometry> view_;
  std::vector<LoadWarning> warnings_;
};

// ---------------------------------------------------------------------------
// Makes a Drawing in code (tests) and is what the DXF reader fills.
// Points are given in world coordinates. Layers come out in the order they
// were added; a layer that an entity names but that was never added follows
// them, in order of first use. Layer names match exactly; nothing adds
// layer "0" on its own (the DXF reader does).
//
//   DrawingBuilder b;
//   b.AddLayer("WALL");
//   b.AddBlock("Door");
//   b.AddCircle("WALL", {1, 2, 3});
//   b.AddInsert("WALL", "Door", {4, 5, 0});
//   std::shared_ptr<Drawing> d = b.Build();
class DrawingBuilder {
 public:
  DrawingBuilder();
  DrawingBuilder(const DrawingBuilder&) = delete;
  DrawingBuilder& operator=(const DrawingBuilder&) = delete;

  // Adds a layer table entry; a name added before is not added again.
  void AddLayer(std::string_view name);
  void AddLayer(StringPool::Id name) {
    if (MarkLayer(name)) d_->layers_.push_back(name);
  }
  // Adds a block definition by name, in order (duplicates kept).
  void AddBlock(std::string_view name);

  void AddCircle(std::string_view layer, Point center);
  void AddPoint(std::string_view layer, Point position);
  // alignment: the host's code 0..14 (0 left, 1 centre, 2 right, 3 aligned,
  // 4 middle, 5 fit, 6..14 top/middle/bottom x left/centre/right).
  void AddText(std::string_view layer, Point insertion, Point alignmentPoint,
               std::int32_t alignment = 0);
  // multiple = true makes a multiple insert ("AcDbMInsertBlock").
  void AddInsert(std::string_view layer, std::string_view blockName, Point insertion,
                 bool multiple = false);
  // Any other entity: a class name such as "AcDbLine" and no member of the
  // six.
  void AddEntity(std::string_view objectName, std::string_view layer);
  // A record filled by the caller (kind, points, alignment); texts are
  // interned here.
  void AddRecord(EntityKind kind, std::string_view objectName, std::string_view layer,
                 Point first, Point second = {}, std::int16_t alignment = 0,
                 std::string_view blockName = {});

  // Interning for callers that fill records themselves (the DXF reader).
  StringPool::Id Intern(std::string_view text) { return d_->strings_.Intern(text); }
  std::string_view Text(StringPool::Id id) const noexcept { return d_->strings_.View(id); }
  // Layer id for an entity's layer name: the table entry of that name, or a
  // new layer after the table's entries.
  StringPool::Id UseLayer(std::string_view name);
  void AddRecord(const EntityRecord& record) { d_->entities_.PushBack(record); }
  // True when the text of this id is a layer of the drawing.
  bool IsLayer(StringPool::Id id) const noexcept { return id < isLayer_.size() && isLayer_[id]; }
  void ReserveRecords(std::size_t n) { d_->entities_.Reserve(n); }
  // n records to fill through RecordsFrom (valid until the next record is
  // added); returns the first one's index.
  std::size_t ExtendRecords(std::size_t n) { return d_->entities_.Extend(n); }
  EntityRecord* RecordsFrom(std::size_t index) noexcept { return d_->entities_.At(index); }
  bool HasLayer(std::string_view name) const;

  // Sets the view geometry (its name views must point into this drawing's
  // strings: use ViewText).
  void SetView(view::ViewGeometry geometry);
  std::string_view ViewText(std::string_view text) { return d_->strings_.View(Intern(text)); }

  void AddWarning(std::uint64_t line, std::string message) {
    d_->warnings_.push_back({line, std::move(message)});
  }

  // Finishes the drawing; the builder is empty afterwards.
  std::shared_ptr<Drawing> Build();

 private:
  bool MarkLayer(StringPool::Id id);  // false when it was one already

  std::shared_ptr<Drawing> d_;
  std::vector<bool> isLayer_;  // by text id
  std::vector<StringPool::Id> extraLayers_;
};

}  // namespace zuv::drawing
