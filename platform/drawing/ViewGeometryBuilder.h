// Builds the view geometry (ViewGeometry.h) from what the DXF
// reader hands over: every entity of model space and of the block
// definitions with its common fields and all of its tags, the layer table's
// styles and the header's extents. The reader knows nothing of the view
// structs; the builder reads whatever group codes it needs from the tags.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/EntityTypes.h"
#include "platform/drawing/ParallelEntities.h"
#include "platform/drawing/TagReader.h"

namespace zuv::drawing {

// One tag of an entity. `text` is the value's text, decoded to UTF-8 for
// string values (ValueType::String); `raw` is the value as the file has it
// (empty for binary-file numbers). Numbers: Tag's integer / Number().
struct ViewTag {
  int code = 0;
  ValueType type = ValueType::String;
  std::string_view text;
  std::string_view raw;
  std::int64_t integer = 0;
  double number = 0.0;
  bool converted = false;
  double Number() const noexcept { return converted ? number : ConvertCheckedNumber(raw); }
};

// An entity as the reader hands it over. Views are valid during the call.
struct ViewEntity {
  DxfType type = DxfType::Generic;
  std::string_view dxfName;     // "LINE", "HATCH", ... as the file has it
  std::string_view objectName;  // the host's class name (host::classes::...)
  std::string_view layer;       // decoded, interned in the drawing
  StringPool::Id layerSymbol = 0;  // instead in a part: the part's layer symbol
  std::int16_t color = 256;     // group 62 (256 = by layer)
  std::string_view block;       // the block being defined; empty in model space
  std::span<const ViewTag> tags;  // every tag after the "0 TYPE" tag, in order
  // Decodes raw string bytes of the file (as joined from several tags'
  // `raw`) to UTF-8 with the file's code page and escapes.
  const std::function<std::string(std::string_view)>* decode = nullptr;
};

class ViewGeometryBuilder {
 public:
  // Name views of the geometry are interned in `drawing`.
  explicit ViewGeometryBuilder(DrawingBuilder& drawing) : b_(drawing) {}
  // The builder of one part of the ENTITIES section read in parts: the
  // model-space shapes go to part.view (see Part::View), each new block
  // name also to part.symbols. `drawing` is the part's own; `bytes` the
  // part's size, if known. Without `keepShapes` the part's shapes go to
  // part.handOver in runs where it is set; otherwise the part gets their
  // count, extents and anchors only.
  ViewGeometryBuilder(DrawingBuilder& drawing, Part& part, std::uint64_t bytes,
                      bool keepShapes = true);

  // A layer table entry (or a layer first named by an entity); `front`
  // puts it before the others (layer "0" added for a table without it).
  void AddLayer(std::string_view name, std::int64_t color, std::int64_t flags, bool front);
  // $EXTMIN / $EXTMAX of the header (only valid ones are used).
  void SetHeaderExtents(bool hasMin, Point min, bool hasMax, Point max);

  // Context: entities that follow belong to this block definition, or to
  // model space, until End().
  void BeginBlock(std::string_view name, Point basePoint);
  void BeginModelSpace();
  void End();

  // An entity in the current context; in model space also the VERTEX,
  // SEQEND, ATTRIB, BLOCK and ENDBLK records of any owner.
  void Entity(const ViewEntity& entity);
  // A model-space section's entity of another space: ends a pending polyline.
  void OtherSpaceEntity() { pendingPolyline_ = kNone; }

  // The finished geometry; the builder is spent afterwards.
  view::ViewGeometry Finish();

  // The part's builder: hands its shapes and their extents to the part.
  void FinishPart();
  // The drawing's builder, merging parts in file order: room for `n` more
  // model-space shapes; then, for each part, room for its shapes after the
  // end (returned: the first one's index) taking its extents, and the index
  // of the drawing's record that the part's record 1 is (firstRecord). The
  // caller then constructs the shapes at ModelSpaceAt(index), on any thread,
  // and finally counts them all with AddAdopted().
  void ReserveModelSpace(std::size_t n);
  std::size_t AdoptPart(const Part::View& part, std::uint32_t& firstRecord);
  view::Shape* ModelSpaceAt(std::size_t index) noexcept { return view_.modelSpace.SpareAt(index); }
  void AddAdopted();
  // The model-space shapes read so far (measured), handed over; model space
  // goes on empty.
  std::size_t ModelSpaceSize() const noexcept { return view_.modelSpace.size(); }
  view::ShapeList TakeModelSpace();

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kRun = 1024;  // shapes of a part passed on at once
  void PassOnRun();
  // A name view of the geometry (a block name).
  std::string_view Name(std::string_view text);
  void Grow(const Point& p);
  void Grow(const Point& min, const Point& max);
  void Measure(const view::Shape& s);
  // Grows the extents by the model-space shapes not measured yet.
  void MeasureModelSpace();
  void FinishExtents();

  DrawingBuilder& b_;
  Part* part_ = nullptr;
  bool keepShapes_ = true;
  std::size_t measured_ = 0;  // model-space shapes in the extents
  std::size_t adopted_ = 0;   // shapes of parts in room after the end
  view::ViewGeometry view_;
  view::ShapeList* shapes_ = nullptr;
  std::size_t pendingPolyline_ = kNone;
  double polylineElevation_ = 0.0;
  double polylineWidth0_ = 0.0, polylineWidth1_ = 0.0;  // the POLYLINE's default widths
  std::uint32_t nextRecord_ = 0;  // entity records of model space so far
  bool hasExtMin_ = false, hasExtMax_ = false;
  Point extMin_, extMax_;
  bool grown_ = false;
  std::string text_, chunks_;
  std::vector<view::Vertex> vertices_;
};

}  // namespace zuv::drawing
