/*
 * Maps the entity names of a DXF file to a type and the host's class name. LookUpType answers a
 * few names by length and direct comparison and passes the rest to LookUpTypeInTable, which
 * searches a hash map built from kTypes. POLYLINE and DIMENSION each stand for several classes, so
 * the table gives them a default, and PolylineObjectName and DimensionObjectName choose the real
 * class once the entity's flags are known.
 */
#include "platform/drawing/EntityTypes.h"

#include <unordered_map>

namespace zuv::drawing {
namespace {

struct Entry {
  std::string_view dxf;
  TypeInfo info;
};

// Generic marks entities that need no handling of their own: MakeRecord passes their class name
// through and reads no points. Several names may share a class, as MULTILEADER and MLEADER do, but
// each name may appear once, since emplace keeps the first entry and ignores later ones.
constexpr Entry kTypes[] = {
    {"LINE", {DxfType::Line, "AcDbLine"}},
    {"ARC", {DxfType::Arc, "AcDbArc"}},
    {"CIRCLE", {DxfType::Circle, host::classes::Circle}},
    {"POINT", {DxfType::Point, host::classes::Point}},
    {"TEXT", {DxfType::Text, host::classes::Text}},
    {"MTEXT", {DxfType::MText, "AcDbMText"}},
    {"ATTDEF", {DxfType::AttDef, "AcDbAttributeDefinition"}},
    {"ATTRIB", {DxfType::Attrib, "AcDbAttribute"}},
    {"INSERT", {DxfType::Insert, host::classes::BlockReference}},
    {"LWPOLYLINE", {DxfType::LwPolyline, "AcDbPolyline"}},
    {"POLYLINE", {DxfType::Polyline, "AcDb2dPolyline"}},
    {"VERTEX", {DxfType::Vertex, "AcDb2dVertex"}},
    {"SEQEND", {DxfType::SeqEnd, "AcDbSequenceEnd"}},
    {"DIMENSION", {DxfType::Dimension, "AcDbRotatedDimension"}},
    {"BLOCK", {DxfType::Block, "AcDbBlockBegin"}},
    {"ENDBLK", {DxfType::EndBlk, "AcDbBlockEnd"}},
    {"3DFACE", {DxfType::Generic, "AcDbFace"}},
    {"3DSOLID", {DxfType::Generic, "AcDb3dSolid"}},
    {"ACAD_TABLE", {DxfType::Generic, "AcDbTable"}},
    {"ARC_DIMENSION", {DxfType::Generic, "AcDbArcDimension"}},
    {"BODY", {DxfType::Generic, "AcDbBody"}},
    {"DGNUNDERLAY", {DxfType::Generic, "AcDbDgnReference"}},
    {"DWFUNDERLAY", {DxfType::Generic, "AcDbDwfReference"}},
    {"ELLIPSE", {DxfType::Generic, "AcDbEllipse"}},
    {"EXTRUDEDSURFACE", {DxfType::Generic, "AcDbExtrudedSurface"}},
    {"HATCH", {DxfType::Generic, "AcDbHatch"}},
    {"HELIX", {DxfType::Generic, "AcDbHelix"}},
    {"IMAGE", {DxfType::Generic, "AcDbRasterImage"}},
    {"LARGE_RADIAL_DIMENSION", {DxfType::Generic, "AcDbRadialDimensionLarge"}},
    {"LEADER", {DxfType::Generic, "AcDbLeader"}},
    {"LIGHT", {DxfType::Generic, "AcDbLight"}},
    {"LOFTEDSURFACE", {DxfType::Generic, "AcDbLoftedSurface"}},
    {"MESH", {DxfType::Generic, "AcDbSubDMesh"}},
    {"MLINE", {DxfType::Generic, "AcDbMline"}},
    {"MULTILEADER", {DxfType::Generic, "AcDbMLeader"}},
    {"MLEADER", {DxfType::Generic, "AcDbMLeader"}},
    {"OLEFRAME", {DxfType::Generic, "AcDbOleFrame"}},
    {"OLE2FRAME", {DxfType::Generic, "AcDbOle2Frame"}},
    {"PDFUNDERLAY", {DxfType::Generic, "AcDbPdfReference"}},
    {"PLANESURFACE", {DxfType::Generic, "AcDbPlaneSurface"}},
    {"RAY", {DxfType::Generic, "AcDbRay"}},
    {"REGION", {DxfType::Generic, "AcDbRegion"}},
    {"REVOLVEDSURFACE", {DxfType::Generic, "AcDbRevolvedSurface"}},
    {"SHAPE", {DxfType::Generic, "AcDbShape"}},
    {"SOLID", {DxfType::Generic, "AcDbSolid"}},
    {"SPLINE", {DxfType::Generic, "AcDbSpline"}},
    {"SUN", {DxfType::Generic, "AcDbSun"}},
    {"SURFACE", {DxfType::Generic, "AcDbSurface"}},
    {"SWEPTSURFACE", {DxfType::Generic, "AcDbSweptSurface"}},
    {"TOLERANCE", {DxfType::Generic, "AcDbFcf"}},
    {"TRACE", {DxfType::Generic, "AcDbTrace"}},
    {"VIEWPORT", {DxfType::Generic, "AcDbViewport"}},
    {"WIPEOUT", {DxfType::Generic, "AcDbWipeout"}},
    {"XLINE", {DxfType::Generic, "AcDbXline"}},
};

}  // namespace

TypeInfo LookUpTypeInTable(std::string_view dxfName) noexcept;

// Names answered here are also in kTypes, and both places must agree: a change to one of these
// entries in the table alone has no effect on callers of this function. A name of a listed length
// that matches nothing, such as BODY, still reaches the table.
TypeInfo LookUpType(std::string_view n) noexcept {
  // The frequent types without hashing.
  switch (n.size()) {
    case 4:
      if (n == "LINE") return {DxfType::Line, "AcDbLine"};
      if (n == "TEXT") return {DxfType::Text, host::classes::Text};
      break;
    case 5:
      if (n == "POINT") return {DxfType::Point, host::classes::Point};
      break;
    case 6:
      if (n == "CIRCLE") return {DxfType::Circle, host::classes::Circle};
      if (n == "INSERT") return {DxfType::Insert, host::classes::BlockReference};
      if (n == "VERTEX") return {DxfType::Vertex, "AcDb2dVertex"};
      break;
    case 10:
      if (n == "LWPOLYLINE") return {DxfType::LwPolyline, "AcDbPolyline"};
      break;
    default:
      break;
  }
  return LookUpTypeInTable(n);
}

TypeInfo LookUpTypeInTable(std::string_view dxfName) noexcept {
  // Built on the first call and only read afterwards. C++ runs the initializer of a local static
  // once even when threads arrive together. The keys are views into the constexpr table, so they
  // stay valid without copies.
  static const std::unordered_map<std::string_view, TypeInfo> map = [] {
    std::unordered_map<std::string_view, TypeInfo> m;
    for (const Entry& e : kTypes) m.emplace(e.dxf, e.info);
    return m;
  }();
  auto it = map.find(dxfName);
  // An unknown name is no error here; it yields a default TypeInfo.
  return it == map.end() ? TypeInfo{} : it->second;
}

std::string_view PolylineObjectName(std::int64_t flags) noexcept {
  // Tested from the highest bit down, so the first match wins when several are set. Other bits are
  // ignored: 9 (8 + 1) gives the 3D polyline, 1 the 2D one.
  if (flags & 64) return "AcDbPolyFaceMesh";
  if (flags & 16) return "AcDbPolygonMesh";
  if (flags & 8) return "AcDb3dPolyline";
  return "AcDb2dPolyline";
}

std::string_view DimensionObjectName(std::int64_t flags) noexcept {
  // The low three bits hold the kind and higher bits are flags to mask off: 164 (128 + 32 + 4)
  // gives 4, radial. Kind 0 and the unassigned 7 take the default, which matches the table's entry
  // for DIMENSION.
  switch (flags & 7) {
    case 1: return "AcDbAlignedDimension";
    case 2: return "AcDb2LineAngularDimension";
    case 3: return "AcDbDiametricDimension";
    case 4: return "AcDbRadialDimension";
    case 5: return "AcDb3PointAngularDimension";
    case 6: return "AcDbOrdinateDimension";
    default: return "AcDbRotatedDimension";
  }
}

}  // namespace zuv::drawing
