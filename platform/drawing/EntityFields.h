// The fields of one entity that the drawing model uses, and the model-space
// record made from them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/EntityTypes.h"

namespace zuv::drawing {

struct Fields {
  TypeInfo info;
  StringPool::Id layer = 0;
  bool hasLayer = false;
  StringPool::Id name = 0;
  bool hasName = false;
  Point p10, p11;
  bool has11 = false;
  Point extrusion{0, 0, 1};
  double elevation = 0.0;
  std::int64_t i62 = 256, i67 = 0, i70 = 0, i71 = 0, i72 = 0, i73 = 0, i74 = 0;
  std::uint64_t owner = 0;
  bool hasOwner = false;

  // Field by field: cheaper than assigning a new object per record.
  void Reset(TypeInfo type) {
    info = type;
    layer = 0;
    hasLayer = hasName = has11 = hasOwner = false;
    name = 0;
    p10 = p11 = Point{};
    extrusion = Point{0, 0, 1};
    elevation = 0.0;
    i62 = 256;
    i67 = i70 = i71 = i72 = i73 = i74 = 0;
    owner = 0;
  }

  // Whether the record reads its points (the model uses them).
  static bool UsesPoints(DxfType type) {
    return type == DxfType::Circle || type == DxfType::Point || type == DxfType::Text ||
           type == DxfType::Insert || type == DxfType::AttDef || type == DxfType::Arc ||
           type == DxfType::MText || type == DxfType::Block;
  }
};

// A hexadecimal handle; 0 (the null handle) when the text is not one.
std::uint64_t ParseHandle(std::string_view s);

// The host's alignment code from TEXT groups 72 (horizontal 0..5) and 73
// (vertical 0..3; ATTDEF keeps it in 74).
std::int16_t AlignmentCode(std::int64_t horizontal, std::int64_t vertical);

// The model-space record of the entity, a text's alignment point in
// `alignmentPoint` (left alone for other kinds), its class name in
// `objectName` (r.objectName is left for the caller to intern). False when
// a point lies outside the range of doubles in world coordinates.
bool MakeRecord(const Fields& f, EntityRecord& r, Point& alignmentPoint,
                std::string_view& objectName);

}  // namespace zuv::drawing
