/*
 * Turns the tagged groups of drawing entities into view shapes, stored per block or in model
 * space. BeginBlock or BeginModelSpace picks the target list, Entity then appends to it one record
 * at a time, and End clears the target so that later entities are ignored. Entity first gathers an
 * entity's groups into a Fields value and three reused buffers, then builds the geometry for its
 * type, leaving types without a case of their own to GenericShape. Polylines span several records:
 * the POLYLINE record stores its shape's index and default values, and the VERTEX records that
 * follow add to that shape until another kind of record ends it.
 */
#include "platform/drawing/ViewGeometryBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include "platform/drawing/Ocs.h"
#include "platform/drawing/ViewShapeReaders.h"

namespace zuv::drawing {
namespace {

// The host's alignment code from TEXT groups 72 (horizontal 0..5) and 73
// (vertical 0..3).
std::int16_t AlignmentCode(std::int64_t horizontal, std::int64_t vertical) {
  if (horizontal < 0 || horizontal > 5) horizontal = 0;
  // With no vertical alignment, or with a horizontal code above 2, the horizontal code is the
  // whole answer, so results 0 to 5 come from here.
  if (vertical < 1 || vertical > 3 || horizontal > 2) return static_cast<std::int16_t>(horizontal);
  // The rows run from top to bottom: vertical 3 gives codes 6 to 8, 2 gives 9 to 11 and 1 gives 12
  // to 14. For example, horizontal 1 with vertical 2 has row 1 and yields 6 + 3 + 1 = 10.
  const std::int64_t row = 3 - vertical;
  return static_cast<std::int16_t>(6 + row * 3 + horizontal);
}

// The groups of one entity that the shapes use.
struct Fields {
  // A view, not a copy: it is valid only as long as the tag text it was taken from.
  std::string_view name;
  bool hasName = false;
  Point p10, p11, p12, p13;
  bool has11 = false, has12 = false, has13 = false;
  // One group number means different things in different entities, so a default suits some uses
  // only. 41 and 43 start at 1 as scale factors, while 42 starts at 0 as a bulge; where another
  // default is needed, the has flags tell whether the group was present.
  double d40 = 0.0, d41 = 1.0, d42 = 0.0, d43 = 1.0, d44 = 0.0, d45 = 0.0, d46 = 0.0;
  double d48 = 0.0, d49 = 0.0;
  bool has40 = false, has41 = false, has43 = false, has50 = false, has75 = false;
  std::int64_t i74 = 0, i75 = 0, i76 = 0;
  std::vector<double> columnHeights;
  std::uint32_t trueColor = 0;
  std::int64_t i63 = 0, i90 = 0, i421 = -1;
  struct {
    std::int64_t type = 0, count = 0;
    double width = 0, gutter = 0, height = 0;
  } embeddedColumns;  // MTEXT's embedded object (later versions)
  Point extrusion{0, 0, 1};
  double elevation = 0.0;
  bool has42 = false;
  // 360 is the end angle of an arc without group 51. Text reads the same field as its oblique
  // angle and therefore treats 360 as not given.
  double d50 = 0.0, d51 = 360.0;
  std::int64_t i70 = 0, i71 = 0, i72 = 0, i73 = 0;

  Point WithElevation(Point p) const {
    // A Z of its own wins over group 38; the elevation only fills in a Z of exactly 0.
    if (elevation != 0.0 && p.Z == 0.0) p.Z = elevation;
    return p;
  }
};

// The entity types without a reader type of their own; false for types
// that draw nothing.
template <class NameFn>
bool GenericShape(NameFn&& name, const ViewEntity& e, const Fields& f, view::Shape& s) {
  const std::string_view n = e.dxfName;
  if (n == "ELLIPSE") {
    view::Ellipse el;
    el.center = f.p10;
    el.majorAxis = f.p11;
    el.ratio = f.d40;
    // d41 starts at 1.0, which would be a wrong start parameter, so a missing group 41 is replaced
    // by 0 and a missing 42 by a full turn in radians.
    el.start = f.has41 ? f.d41 : 0.0;
    el.end = f.has42 ? f.d42 : 2 * std::numbers::pi;
    el.extrusion = f.extrusion;
    s.geometry = el;
  } else if (n == "SPLINE") {
    s.geometry = ReadSpline(e.tags);
  } else if (n == "HATCH" || n == "MPOLYGON") {
    s.geometry = ReadHatch(e.tags);
  } else if (n == "SOLID" || n == "TRACE" || n == "3DFACE") {
    view::Face face;
    face.filled = n != "3DFACE";
    // Without a fourth corner the third is repeated, which makes the face a triangle.
    const Point last = f.has13 ? f.p13 : f.p12;
    // SOLID and TRACE go 1, 2, 4, 3 around.
    if (face.filled) {
      face.corners[0] = f.WithElevation(f.p10);
      face.corners[1] = f.WithElevation(f.p11);
      face.corners[2] = f.WithElevation(last);
      face.corners[3] = f.WithElevation(f.p12);
    } else {
      face.corners[0] = f.p10;
      face.corners[1] = f.p11;
      face.corners[2] = f.p12;
      face.corners[3] = last;
      // The low four bits are kept, one for each edge.
      face.hiddenEdges = static_cast<std::uint8_t>(f.i70 & 15);
    }
    face.extrusion = f.extrusion;
    s.geometry = face;
  } else if (n == "XLINE" || n == "RAY") {
    s.geometry = view::RayShape{f.p10, f.p11, n == "XLINE"};
  } else if (n == "LEADER") {
    s.geometry = ReadLeader(e.tags);
  } else if (n == "MESH") {
    s.geometry = ReadMesh(e.tags);
  } else if (n == "MULTILEADER" || n == "MLEADER") {
    s.geometry = ReadMLeader(e.tags, e.decode);
  } else if (n == "WIPEOUT") {
    s.geometry = ReadWipeout(e.tags);
  } else if (n == "ACAD_TABLE") {
    // A table is drawn by inserting its block, so without a block name there is nothing to draw.
    // The caller then drops the shape, though its record number stays used.
    if (!f.hasName) return false;
    view::Insert in;
    in.block = name(f.name);
    in.insertion = f.p10;
    s.geometry = in;
  } else {
    return false;
  }
  return true;
}
}  // namespace

void ViewGeometryBuilder::AddLayer(std::string_view name, std::int64_t color, std::int64_t flags,
                                   bool front) {
  view::LayerStyle style;
  style.name = b_.ViewText(name);
  style.color = static_cast<std::int16_t>(color);
  // A negative colour means the layer is off, and flag bit 1 means it is frozen. Colour -7 with
  // flags 0 gives a hidden layer whose stored colour is still -7.
  style.visible = color >= 0 && !(flags & 1);
  view_.layers.insert(front ? view_.layers.begin() : view_.layers.end(), style);
}

void ViewGeometryBuilder::SetHeaderExtents(bool hasMin, Point min, bool hasMax, Point max) {
  hasExtMin_ = hasMin;
  hasExtMax_ = hasMax;
  extMin_ = min;
  extMax_ = max;
}

void ViewGeometryBuilder::BeginBlock(std::string_view name, Point basePoint) {
  view::Block block;
  block.name = b_.ViewText(name);
  block.basePoint = basePoint;
  view_.blocks.push_back(std::move(block));
  // This points into the last element of view_.blocks, so adding another block can invalidate it.
  // It must be set again after each push_back, as happens here.
  shapes_ = &view_.blocks.back().shapes;
  pendingPolyline_ = kNone;
}

void ViewGeometryBuilder::BeginModelSpace() {
  // Record numbering isn't restarted here; nextRecord_ carries on from its current value.
  shapes_ = &view_.modelSpace;
  pendingPolyline_ = kNone;
}

void ViewGeometryBuilder::End() {
  shapes_ = nullptr;
  pendingPolyline_ = kNone;
}

void ViewGeometryBuilder::Entity(const ViewEntity& e) {
  if (!shapes_) return;
  const DxfType type = e.type;
  // Before any record but a vertex the shapes so far are complete.
  if (!keepShapes_ && type != DxfType::Vertex && shapes_ == &view_.modelSpace &&
      view_.modelSpace.size() >= kRun)
    PassOnRun();
  // Every model-space entity but these sub-records has an entity record, in
  // this order.
  std::uint32_t record = view::kNoRecord;
  // An attribute takes the number of the entity counted last: after an INSERT numbered 4, its
  // ATTRIBs also get 4. Numbers are given out before it is known whether the entity draws
  // anything, so one that returns early below still uses up its number and later shapes keep
  // matching their records.
  if (shapes_ == &view_.modelSpace) {
    if (type == DxfType::Attrib)
      record = nextRecord_ > 0 ? nextRecord_ - 1 : view::kNoRecord;
    else if (type != DxfType::Vertex && type != DxfType::SeqEnd && type != DxfType::Block &&
             type != DxfType::EndBlk)
      record = nextRecord_++;
  }
  const bool keepText =
      type == DxfType::Text || type == DxfType::MText || type == DxfType::Attrib ||
      type == DxfType::AttDef;
  const bool lw = type == DxfType::LwPolyline;
  const std::string_view generic = type == DxfType::Generic ? e.dxfName : std::string_view();
  const bool named = type == DxfType::Insert || type == DxfType::Block || type == DxfType::AttDef ||
                     type == DxfType::Dimension || generic == "ACAD_TABLE";
  Fields f;
  bool embedded = false;
  // These buffers are members that outlive the call, so text or vertices of the previous entity
  // would leak into this one if they weren't cleared.
  text_.clear();
  chunks_.clear();
  vertices_.clear();
  for (const ViewTag& t : e.tags) {
    // The embedded object reuses group numbers such as 41 and 71 with other meanings. Reading
    // therefore stops here for other types, and for MTEXT the values go to separate fields, so
    // they can't overwrite the text's width or attachment.
    if (t.code == 101) {  // an embedded object follows: MTEXT's columns
      embedded = type == DxfType::MText;
      if (!embedded) break;
      continue;
    }
    if (embedded) {
      switch (t.code) {
        case 71: f.embeddedColumns.type = t.integer; break;
        case 72: f.embeddedColumns.count = t.integer; break;
        case 44: f.embeddedColumns.width = t.Number(); break;
        case 45: f.embeddedColumns.gutter = t.Number(); break;
        case 41: f.embeddedColumns.height = t.Number(); break;
        default: break;
      }
      continue;
    }
    switch (t.code) {
      case 1: if (keepText) text_.append(t.raw); break;
      // The first group 2 counts; later ones in the same entity are ignored.
      case 2: if (named && !f.hasName) { f.name = t.text; f.hasName = true; } break;
      case 3: if (type == DxfType::MText) chunks_.append(t.raw); break;
      case 10:
        f.p10.X = t.Number();
        // In an LWPOLYLINE each group 10 opens a new vertex, and the 20, 40, 41 and 42 that follow
        // belong to the last one opened. Such groups before the first 10 reach no vertex.
        if (lw) vertices_.push_back({{f.p10.X, 0.0, 0.0}, 0.0});
        break;
      case 20:
        f.p10.Y = t.Number();
        if (lw && !vertices_.empty()) vertices_.back().position.Y = f.p10.Y;
        break;
      case 30: f.p10.Z = t.Number(); break;
      case 11: f.has11 = true; f.p11.X = t.Number(); break;
      case 21: f.has11 = true; f.p11.Y = t.Number(); break;
      case 31: f.has11 = true; f.p11.Z = t.Number(); break;
      case 12: f.has12 = true; f.p12.X = t.Number(); break;
      case 22: f.has12 = true; f.p12.Y = t.Number(); break;
      case 32: f.has12 = true; f.p12.Z = t.Number(); break;
      case 13: f.has13 = true; f.p13.X = t.Number(); break;
      case 23: f.has13 = true; f.p13.Y = t.Number(); break;
      case 33: f.has13 = true; f.p13.Z = t.Number(); break;
      case 38: f.elevation = t.Number(); break;
      case 40:
        f.d40 = t.Number();
        f.has40 = true;
        if (lw && !vertices_.empty()) vertices_.back().startWidth = f.d40;
        break;
      case 41:
        f.d41 = t.Number();
        f.has41 = true;
        if (lw && !vertices_.empty()) vertices_.back().endWidth = f.d41;
        break;
      case 42:
        f.d42 = t.Number();
        f.has42 = true;
        if (lw && !vertices_.empty()) vertices_.back().bulge = f.d42;
        break;
      case 43: f.d43 = t.Number(); f.has43 = true; break;
      case 44: f.d44 = t.Number(); break;
      case 45: f.d45 = t.Number(); break;
      case 46: f.d46 = t.Number(); break;
      case 48: f.d48 = t.Number(); break;
      case 49: f.d49 = t.Number(); break;
      case 50:
        // Group 50 is the rotation until a 75 has been seen, and column data afterwards. The
        // sequence 50=90, 75=2, 50=2, 50=10, 50=7 gives rotation 90 and the heights 10 and 7.
        if (f.has75 && type == DxfType::MText) {
          if (f.has50) f.columnHeights.push_back(t.Number());
          f.has50 = true;  // the first 50 after 75 is the count
        } else {
          f.d50 = t.Number();
        }
        break;
      case 51: f.d51 = t.Number(); break;
      case 70: f.i70 = t.integer; break;
      case 71: f.i71 = t.integer; break;
      case 72: f.i72 = t.integer; break;
      case 73: f.i73 = t.integer; break;
      case 74: f.i74 = t.integer; break;
      case 75: f.i75 = t.integer; f.has75 = true; f.has50 = false; break;
      case 76: f.i76 = t.integer; break;
      case 210: f.extrusion.X = t.Number(); break;
      case 220: f.extrusion.Y = t.Number(); break;
      case 230: f.extrusion.Z = t.Number(); break;
      case 63: f.i63 = t.integer; break;
      case 90: f.i90 = t.integer; break;
      case 421: f.i421 = t.integer; break;
      case 420:
        // The bit above the 24 colour bits marks the colour as present, so black (0x1000000)
        // differs from no true colour (0). A value out of range leaves the field at 0.
        if (t.integer >= 0 && t.integer <= 0xFFFFFF)
          f.trueColor = 0x1000000u | static_cast<std::uint32_t>(t.integer);
        break;
      default: break;
    }
  }
  auto decode = [&](const std::string& raw) { return e.decode ? (*e.decode)(raw) : raw; };

  if (type == DxfType::Vertex) {
    // The index is checked against the current list, and the shape found there must be a polyline.
    // A stray vertex is thus dropped and can't alter another shape.
    if (pendingPolyline_ >= shapes_->size()) return;
    auto* poly = std::get_if<view::Polyline>(&(*shapes_)[pendingPolyline_].geometry);
    if (!poly) return;
    // Face records of polyface meshes: vertex numbers in 71..74.
    if ((f.i70 & 128) && !(f.i70 & 64)) {
      if (!poly->polyface) return;
      std::int32_t n[4];
      int count = 0;
      // Faces are stored flat, each as its count followed by its numbers. Zero entries are skipped
      // and signs are kept: 1, 2, -3, 0 is stored as 3, 1, 2, -3.
      for (std::int64_t v : {f.i71, f.i72, f.i73, f.i74})
        if (v != 0 && std::abs(v) <= INT32_MAX) n[count++] = static_cast<std::int32_t>(v);
      poly->faces.push_back(count);
      poly->faces.insert(poly->faces.end(), n, n + count);
      return;
    }
    if (f.i70 & 16) return;  // spline frame control point
    Point p = f.p10;
    // Vertices of a 2D polyline with no height of their own take the one stored from the POLYLINE
    // record, as do missing widths below.
    if (!poly->is3d && p.Z == 0.0) p.Z = polylineElevation_;
    poly->vertices.push_back({p, f.d42, f.has40 ? f.d40 : polylineWidth0_,
                              f.has41 ? f.d41 : polylineWidth1_});
    return;
  }
  // Any record other than a vertex ends the open polyline, SEQEND included. A POLYLINE sets the
  // index anew in its case below.
  if (type != DxfType::Polyline) pendingPolyline_ = kNone;
  view::Shape s;
  s.layer = e.layer;
  s.color = e.color;
  s.record = record;
  s.trueColor = f.trueColor;  // replaces the colour index where given
  switch (type) {
    case DxfType::Line:
      s.geometry = view::Line{f.p10, f.p11};
      break;
    case DxfType::Arc:
      s.geometry = view::Arc{f.WithElevation(f.p10), f.d40, f.d50, f.d51, f.extrusion};
      break;
    case DxfType::Circle:
      s.geometry = view::Circle{f.WithElevation(f.p10), f.d40, f.extrusion};
      break;
    case DxfType::Point:
      s.geometry = view::PointShape{f.p10};
      break;
    case DxfType::Attrib:
    case DxfType::AttDef:
      // Attribute definitions show only outside blocks (their tag), and
      // in blocks only constant ones (their value: no ATTRIB carries it);
      // invisible attributes never.
      if (type == DxfType::AttDef && !e.block.empty() && !(f.i70 & 2)) return;
      if (f.i70 & 1) return;
      [[fallthrough]];
    case DxfType::Text: {
      view::Text t;
      // ATTRIB and ATTDEF keep the vertical alignment in 74 (73 is the
      // field length).
      t.alignment = AlignmentCode(f.i72, type == DxfType::Text ? f.i73 : f.i74);
      // Aligned text is placed by its second point, group 11. Code 0, or a missing second point,
      // falls back to group 10.
      t.position = f.WithElevation(t.alignment != 0 && f.has11 ? f.p11 : f.p10);
      t.height = f.d40;
      t.rotation = f.d50;
      // An attribute definition shows its tag.
      t.text = type == DxfType::AttDef && e.block.empty() ? std::string(f.name) : decode(text_);
      t.extrusion = f.extrusion;
      view::TextFormat format;
      // The first point is kept as well, because alignments 3 and 5 stretch the text between two
      // points while position holds just the second.
      format.first = f.WithElevation(f.p10);
      if (f.has41 && std::isfinite(f.d41) && f.d41 > 0) format.widthFactor = f.d41;
      format.oblique = std::isfinite(f.d51) && f.d51 != 360.0 ? f.d51 : 0.0;
      format.mirrorX = (f.i71 & 2) != 0;
      format.mirrorY = (f.i71 & 4) != 0;
      // A format object is allocated only when something in it matters; ordinary text goes without
      // one, so readers of t.format must allow for that.
      if (t.alignment == 3 || t.alignment == 5 || format.widthFactor != 1.0 ||
          format.oblique != 0.0 || format.mirrorX || format.mirrorY)
        t.format = std::make_shared<const view::TextFormat>(format);
      s.geometry = std::move(t);
      break;
    }
    case DxfType::MText: {
      view::Text t;
      t.position = f.p10;  // world coordinates
      t.height = f.d40;
      const Ocs ocs(f.extrusion);
      view::TextFormat format;
      // An explicit direction takes precedence over the rotation. A zero or non-finite vector
      // gives no direction and falls through to the angle.
      if (f.has11 && Finite(f.p11) && (f.p11.X != 0 || f.p11.Y != 0 || f.p11.Z != 0)) {
        format.direction = f.p11;
      } else {  // the rotation turns the OCS X axis about the extrusion
        const double r = f.d50 * std::numbers::pi / 180.0;
        const Point& ax = ocs.AxisX();
        const Point& ay = ocs.AxisY();
        // With extrusion (0, 0, 1) the axes are the world X and Y, so a rotation of 90 gives the
        // direction (0, 1, 0), apart from rounding.
        format.direction = {ax.X * std::cos(r) + ay.X * std::sin(r), ax.Y * std::cos(r) + ay.Y * std::sin(r),
                       ax.Z * std::cos(r) + ay.Z * std::sin(r)};
      }
      // The angle is derived from the direction in both cases, so the two agree whichever group
      // was given.
      t.rotation = std::atan2(format.direction.Y, format.direction.X) * 180.0 / std::numbers::pi;
      // Long text comes in pieces of group 3 with the remainder in group 1, so the remainder goes
      // last. Decoding waits until they are joined, so a sequence split between two pieces is
      // decoded whole.
      chunks_.append(text_);
      t.text = decode(chunks_);
      t.multiline = true;
      t.extrusion = f.extrusion;
      format.attachment = static_cast<std::int16_t>(f.i71 >= 1 && f.i71 <= 9 ? f.i71 : 1);
      format.width = std::isfinite(f.d41) && f.d41 > 0 && f.has41 ? f.d41 : 0.0;
      format.lineSpacing = std::isfinite(f.d44) && f.d44 > 0 ? f.d44 : 1.0;
      const auto& ec = f.embeddedColumns;
      // Columns from the embedded object count only when the entity has no group 75 of its own,
      // and only with a known type and a positive, finite width.
      if (!f.has75 && ec.type >= 1 && ec.type <= 2 && ec.width > 0 && std::isfinite(ec.width)) {
        format.columnType = static_cast<std::int16_t>(ec.type);
        format.columnCount = static_cast<std::int32_t>(std::clamp<std::int64_t>(ec.count, 0, 1000));
        format.columnWidth = ec.width;
        format.columnGutter = std::isfinite(ec.gutter) ? ec.gutter : 0.0;
        format.columnHeight = std::isfinite(ec.height) && ec.height > 0 ? ec.height : 0.0;
      } else if (f.has75) {
        format.columnType = static_cast<std::int16_t>(std::clamp<std::int64_t>(f.i75, 0, 2));
        format.columnCount = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i76, 0, 1000));
        format.columnWidth = f.d48;
        format.columnGutter = f.d49;
        // A positive group 46 sets the column height; otherwise the first listed height is used,
        // so heights 10 and 7 give 10, and an empty list gives 0.
        format.columnHeight = f.d46 > 0 ? f.d46
                                        : (f.columnHeights.empty() ? 0.0 : f.columnHeights.front());
      }
      if (f.i90 & 1) format.background = 1;
      // Bit 2 is tested last and wins when both are set: a value of 3 gives background 2.
      if (f.i90 & 2) format.background = 2;
      if (format.background) {
        format.backgroundAci = static_cast<std::int16_t>(std::clamp<std::int64_t>(f.i63, 0, 256));
        if (f.i421 >= 0 && f.i421 <= 0xFFFFFF)
          format.backgroundTrueColor = 0x1000000u | static_cast<std::uint32_t>(f.i421);
        // A scale outside 1 to 5 is ignored and the format keeps its default.
        if (std::isfinite(f.d45) && f.d45 >= 1 && f.d45 <= 5) format.backgroundScale = f.d45;
      }
      t.format = std::make_shared<const view::TextFormat>(format);
      s.geometry = std::move(t);
      break;
    }
    case DxfType::Insert: {
      view::Insert in;
      in.block = Name(f.name);
      in.insertion = f.WithElevation(f.p10);
      // X and Z scales already default to 1, but d42 starts at 0 and would flatten the block,
      // hence the test for group 42.
      in.scale = {f.d41, f.has42 ? f.d42 : 1.0, f.d43};
      in.rotation = f.d50;
      in.extrusion = f.extrusion;
      // A missing or zero count becomes 1, so a plain insert is a grid of one column and one row.
      in.columns = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i70, 1, INT32_MAX));
      in.rows = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i71, 1, INT32_MAX));
      in.columnSpacing = f.d44;
      in.rowSpacing = f.d45;
      s.geometry = in;
      break;
    }
    case DxfType::LwPolyline: {
      view::Polyline p;
      p.vertices = vertices_;
      for (auto& v : p.vertices) {
        // Elevation and constant width are applied once all groups are read, so their place among
        // the vertex groups doesn't matter. A positive group 43 replaces the widths of the
        // individual vertices.
        v.position.Z = f.elevation;
        if (f.has43 && f.d43 > 0) v.startWidth = v.endWidth = f.d43;  // constant width
      }
      p.closed = f.i70 & 1;
      p.extrusion = f.extrusion;
      s.geometry = std::move(p);
      break;
    }
    case DxfType::Polyline: {
      view::Polyline p;
      p.closed = f.i70 & 1;
      // Any of these bits, for a 3D polyline, a polygon mesh or a polyface mesh, makes the
      // vertices keep their own Z, even when it is 0.
      p.is3d = f.i70 & (8 | 16 | 64);
      p.extrusion = f.extrusion;
      if (f.i70 & 16) {  // polygon mesh: M rows of N vertices
        p.meshRows = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i71, 0, INT32_MAX));
        p.meshColumns = static_cast<std::int32_t>(std::clamp<std::int64_t>(f.i72, 0, INT32_MAX));
        p.closedColumns = (f.i70 & 32) != 0;
      }
      p.polyface = (f.i70 & 64) != 0;
      polylineElevation_ = f.p10.Z != 0.0 ? f.p10.Z : f.elevation;
      polylineWidth0_ = f.has40 ? f.d40 : 0.0;
      polylineWidth1_ = f.has41 ? f.d41 : 0.0;
      s.geometry = std::move(p);
      // This is the index the shape gets from the push_back at the end, so nothing may return or
      // append in between. An index stays valid when the list reallocates, where a pointer would
      // not.
      pendingPolyline_ = shapes_->size();
      break;
    }
    case DxfType::Dimension: {
      // Drawn through its anonymous block, at the dimension's own place.
      if (!f.hasName) return;
      // Its block is in world coordinates, moved by group 12 (object
      // coordinates) where given.
      view::Insert in;
      in.block = Name(f.name);
      // Without group 12 the insertion point keeps its default, as the block's contents are
      // already in place.
      if (f.has12) in.insertion = Ocs(f.extrusion).ToWorld(f.p12);
      s.geometry = in;
      break;
    }
    case DxfType::Generic:
      if (!GenericShape([this](std::string_view n) { return Name(n); }, e, f, s)) return;
      break;
    default:
      return;
  }
  // This comes after all the early returns, so a dropped entity adds neither a layer symbol nor a
  // shape. Keep the two pushes together, or symbols and model-space shapes will no longer pair up.
  if (part_ && shapes_ == &view_.modelSpace) part_->view->layers.push_back(e.layerSymbol);
  shapes_->push_back(std::move(s));
}

}  // namespace zuv::drawing
