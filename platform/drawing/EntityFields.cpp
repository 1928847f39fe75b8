/*
 * Turns the values collected for one entity into its model-space record. MakeRecord chooses by
 * type: it sets the kind and points, taking OCS points to world coordinates through OcsPoint, or
 * only picks a more exact class name. The finiteness test comes last because the conversion itself
 * can overflow.
 */
#include "platform/drawing/EntityFields.h"

#include <cmath>

#include "platform/drawing/Ocs.h"
#include "support/Ascii.h"

namespace zuv::drawing {
namespace {

bool Finite(const Point& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

// A point stored in the entity's OCS, in world coordinates.
Point OcsPoint(const Fields& f, Point p) {
  if (f.elevation != 0.0 && p.Z == 0.0) p.Z = f.elevation;
  const Point& n = f.extrusion;
  // A normal along +Z, whatever its length, leaves coordinates unchanged, so the conversion is
  // skipped; (0, 0, -1) must still go through it.
  if (n.X == 0.0 && n.Y == 0.0 && n.Z > 0.0) return p;
  return Ocs(n).ToWorld(p);
}

}  // namespace

std::uint64_t ParseHandle(std::string_view s) {
  s = ascii::TrimLineBlanks(s);
  // Sixteen hex digits fill 64 bits; longer text gives 0, even when the extra digits are leading
  // zeros.
  if (s.empty() || s.size() > 16) return 0;
  std::uint64_t h = 0;
  for (char c : s) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return 0;
    h = (h << 4) | static_cast<std::uint64_t>(v);
  }
  return h;
}

std::int16_t AlignmentCode(std::int64_t horizontal, std::int64_t vertical) {
  if (horizontal < 0 || horizontal > 5) horizontal = 0;
  // Vertical 0 and horizontal 3 to 5 have no row and keep the horizontal code. Otherwise
  // horizontal 1 with vertical 2 gives row 1 and 6 + 3 + 1 = 10.
  if (vertical < 1 || vertical > 3 || horizontal > 2) return static_cast<std::int16_t>(horizontal);
  // Rows of the host's codes: top 6..8, middle 9..11, bottom 12..14.
  const std::int64_t row = 3 - vertical;
  return static_cast<std::int16_t>(6 + row * 3 + horizontal);
}

// Types without a case of their own, polylines and dimensions leave r.kind and both points as
// passed in, yet the final test still reads them: the caller must hand over finite points.
bool MakeRecord(const Fields& f, EntityRecord& r, Point& alignmentPoint,
                std::string_view& objectName) {
  r.layer = f.layer;
  objectName = f.info.objectName;
  switch (f.info.type) {
    case DxfType::Circle:
      r.kind = EntityKind::Circle;
      r.first = OcsPoint(f, f.p10);
      break;
    case DxfType::Arc:
      r.kind = EntityKind::Arc;
      r.first = OcsPoint(f, f.p10);
      break;
    case DxfType::Point:
      r.kind = EntityKind::PointEnt;
      r.first = f.p10;
      break;
    case DxfType::Text:
    case DxfType::AttDef:
      r.kind = f.info.type == DxfType::Text ? EntityKind::Text : EntityKind::AttDef;
      r.first = OcsPoint(f, f.p10);
      alignmentPoint = f.has11 ? OcsPoint(f, f.p11) : r.first;
      r.alignment = AlignmentCode(f.i72, f.info.type == DxfType::Text ? f.i73 : f.i74);
      break;
    case DxfType::Insert:
      r.kind = EntityKind::BlockRef;
      r.first = OcsPoint(f, f.p10);
      r.slot = f.name;
      if (f.i70 > 1 || f.i71 > 1) objectName = host::classes::MInsertBlock;
      break;
    case DxfType::MText:
      r.kind = EntityKind::MText;
      r.first = f.p10;
      break;
    case DxfType::Polyline: objectName = PolylineObjectName(f.i70); break;
    case DxfType::Dimension: objectName = DimensionObjectName(f.i70); break;
    default: break;
  }
  // Finite OCS values can still leave the range of doubles in world
  // coordinates.
  return Finite(r.first) && Finite(alignmentPoint);
}

}  // namespace zuv::drawing
