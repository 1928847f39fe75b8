// DXF entity type names and the host's class names for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/drawing/Drawing.h"

namespace zuv::drawing {

// The entity types the reader treats apart; everything else is Generic.
enum class DxfType : std::uint8_t {
  Generic,  // a known type with a fixed class name, or an unknown one
  Line, Arc, Circle, Point, Text, MText, AttDef, Insert, LwPolyline, Polyline,
  Vertex, SeqEnd, Attrib, Dimension, Block, EndBlk,
};

struct TypeInfo {
  DxfType type = DxfType::Generic;
  std::string_view objectName = host::classes::Unknown;
};

// Looks up a DXF type name such as "CIRCLE"; unknown names give Generic with
// host::classes::Unknown.
TypeInfo LookUpType(std::string_view dxfName) noexcept;

// Class names that depend on the entity's flags.
std::string_view PolylineObjectName(std::int64_t flags70) noexcept;
std::string_view DimensionObjectName(std::int64_t flags70) noexcept;

}  // namespace zuv::drawing
