// The loader's rules: which entities are model space, layers and blocks,
// class names, text alignment, object coordinates, texts, structure errors,
// and the view geometry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

using namespace zuv::drawing;
using zuv::host::Point;
using Tags = std::vector<std::pair<int, std::string>>;

// The view's block definition or layer of that name (exact match), or nullptr.
template <class Item>
const Item* Named(const std::vector<Item>& items, std::string_view name) {
  // The pointer returned points into the caller's vector, so it is usable only while that vector
  // lives and is not changed. With duplicate names the first one wins.
  for (const Item& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

std::string Text(const Tags& tags) {
  std::string s;
  for (const auto& [code, value] : tags) s += std::to_string(code) + "\n" + value + "\n";
  return s;
}

// Joins tag lists in order, which lets the tests build a file from pieces. The first operand is
// taken by value, so appending leaves the caller's list alone. A bare braced list cannot be an
// operand of +, hence the explicit Tags{...} at the call sites.
Tags operator+(Tags a, const Tags& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Tags Section(const std::string& name, const Tags& body) {
  return Tags{{0, "SECTION"}, {2, name}} + body + Tags{{0, "ENDSEC"}};
}

Tags Header(const std::string& version, const std::string& codePage = "") {
  Tags h{{9, "$ACADVER"}, {1, version}};
  // Without a code page the group is left out altogether, which lets a test see how the loader
  // decodes when the header names none.
  if (!codePage.empty()) h = h + Tags{{9, "$DWGCODEPAGE"}, {3, codePage}};
  return Section("HEADER", h);
}

// Appends the EOF marker the loader insists on. This function hides the class of the same name
// inside this namespace, which is why the helpers below write zuv::drawing::Drawing in full.
std::string Drawing(const Tags& sections) { return Text(sections + Tags{{0, "EOF"}}); }

// Loads from memory, so no file is needed. View geometry stays off unless a test asks for it.
std::shared_ptr<zuv::drawing::Drawing> Load(const std::string& data, bool view = false) {
  LoadOptions o;
  o.viewGeometry = view;
  return LoadDxfData(data, "test.dxf", o);
}

// Takes over the enumerator and drains it until Next() gives null, copying each name into a string
// of its own.
std::vector<std::string> Names(std::unique_ptr<zuv::host::NamedEnumerator> e) {
  std::vector<std::string> out;
  while (const auto* n = e->Next()) out.emplace_back(n->Name());
  return out;
}

// Lists one layer per model-space entity, in enumeration order. Tests give their entities telling
// layer names, so one comparison shows which entities were kept and in what order.
std::vector<std::string> ModelSpaceLayers(const zuv::drawing::Drawing& d) {
  std::vector<std::string> out;
  auto ms = d.ModelSpace();
  while (const auto* e = ms->Next()) out.emplace_back(e->Layer());
  return out;
}

// The extra tags go directly after the entity's type, ahead of its layer and geometry, where owner
// handles stand. Without extras a circle is six tags, or twelve lines.
Tags Circle(const std::string& layer, const Tags& extra = {}) {
  return Tags{{0, "CIRCLE"}} + extra + Tags{{8, layer}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1"}};
}

// Defines the handles the owner tags (group 330) refer to: 1F is model space and 1B is paper
// space.
const Tags kBlockRecords = Section(
    "TABLES", {{0, "TABLE"}, {2, "BLOCK_RECORD"},
               {0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"},
               {0, "BLOCK_RECORD"}, {5, "1B"}, {2, "*Paper_Space"},
               {0, "ENDTAB"}});

// A known owner decides first. Group 67 counts when there is no owner, and an entity with neither,
// or with the null owner 0, belongs to model space. So "psp-owner-wins" is left out although its
// group 67 is 0. Vertices, attributes and SEQEND belong to the entity before them and are not
// listed on their own.
TEST(DxfLoader, ModelSpaceByOwnerThenPaperSpaceFlag) {
  const Tags entities =
      Circle("msp-owner", {{5, "A1"}, {330, "1F"}}) +
      Circle("psp-owner", {{330, "1B"}}) +
      // A reactor's 330 is not the owner.
      Circle("msp-after-reactors", {{102, "{ACAD_REACTORS"}, {330, "1B"}, {102, "}"}, {330, "1F"}}) +
      Circle("psp-flag", {{67, "1"}}) + Circle("msp-no-owner") +
      Circle("msp-null-owner", {{330, "0"}}) + Circle("psp-owner-wins", {{330, "1B"}, {67, "0"}}) +
      Tags{{0, "POLYLINE"}, {330, "1F"}, {8, "msp-polyline"}, {66, "1"}, {70, "8"},
           {0, "VERTEX"}, {330, "1F"}, {8, "vertex"}, {10, "0"}, {20, "0"}, {30, "0"},
           {0, "SEQEND"}, {330, "1F"}, {8, "seqend"},
           {0, "INSERT"}, {330, "1F"}, {8, "msp-insert"}, {66, "1"}, {2, "B"},
           {0, "ATTRIB"}, {330, "1F"}, {8, "attrib"}, {0, "SEQEND"}, {8, "seqend"}};
  // The circle claims model space as its owner, yet it must not be listed, because it stands
  // inside a block definition.
  const Tags blocks = Section("BLOCKS", Tags{{0, "BLOCK"}, {8, "0"}, {2, "B"}} +
                                            Circle("in-block", {{330, "1F"}}) +
                                            Tags{{0, "ENDBLK"}, {8, "0"}});
  auto d = Load(Drawing(Header("AC1018") + kBlockRecords + blocks + Section("ENTITIES", entities)));
  EXPECT_EQ(ModelSpaceLayers(*d),
            (std::vector<std::string>{"msp-owner", "msp-after-reactors", "msp-no-owner",
                                      "msp-null-owner", "msp-polyline", "msp-insert"}));
  // Entity() counts model-space entities: the polyline is the eighth entity of the section but has
  // index 4, since three paper-space circles before it are skipped. Its flag 8 in group 70 makes
  // it a 3D polyline.
  EXPECT_EQ(d->Entity(4).ObjectName(), "AcDb3dPolyline");

  // R12: no owners; paper space is group 67.
  auto r12 = Load(Drawing(Header("AC1009") +
                          Section("ENTITIES", Circle("A") + Circle("P", {{67, "1"}}) + Circle("B"))));
  EXPECT_EQ(ModelSpaceLayers(*r12), (std::vector<std::string>{"A", "B"}));
}

TEST(DxfLoader, LayersTableFirstZeroAlwaysThenFirstUse) {
  // The table leaves out layer "0" on purpose: the loader must still list it, and list it first.
  // Byte FC is ü in ANSI_1252.
  const Tags tables = Section(
      "TABLES", {{0, "TABLE"}, {2, "LAYER"},
                 {0, "LAYER"}, {2, "WALL"}, {70, "0"}, {62, "7"},
                 {0, "LAYER"}, {2, "T\xFCren"}, {70, "0"}, {62, "1"},
                 {0, "ENDTAB"}});
  const Tags blocks = Section(
      "BLOCKS", Tags{{0, "BLOCK"}, {8, "0"}, {2, "*Model_Space"}, {0, "ENDBLK"}, {8, "0"},
                 {0, "BLOCK"}, {8, "0"}, {2, "T\xFCr"}} + Circle("IN_BLOCK") +
                    Tags{{0, "ENDBLK"}, {8, "0"}, {0, "BLOCK"}, {8, "0"}, {2, "*U2"},
                         {0, "ENDBLK"}, {8, "0"}});
  // "wall" and "tÜren" differ from the table's names only in case, so they must resolve to the
  // existing layers and add no new ones.
  const Tags entities = Circle("wall") + Circle("NEW") + Circle("t\xDCren") + Circle("IN_BLOCK") +
                        Tags{{0, "POINT"}, {10, "0"}, {20, "0"}};  // no layer: "0"
  auto d = Load(Drawing(Header("AC1015", "ANSI_1252") + tables + blocks +
                        Section("ENTITIES", entities)));
  // IN_BLOCK comes before NEW because the BLOCKS section precedes ENTITIES, so the circle in the
  // block uses its layer first.
  EXPECT_EQ(Names(d->Layers()),
            (std::vector<std::string>{"0", "WALL", "Türen", "IN_BLOCK", "NEW"}));
  EXPECT_EQ(Names(d->Blocks()), (std::vector<std::string>{"*Model_Space", "Tür", "*U2"}));
  // Layer names are matched as the host does, without regard to case.
  EXPECT_EQ(ModelSpaceLayers(*d),
            (std::vector<std::string>{"WALL", "NEW", "Türen", "IN_BLOCK", "0"}));
}

// An INSERT becomes an AcDbMInsertBlock once its column count (70) or row count (71) exceeds 1;
// counts of 1 leave it a plain block reference. DIMENSION 33 is 32 + 1, where the low bits give
// the type, 1 for aligned, and 32 is a flag. Unknown types are kept as zombie entities, and so is
// "circle", since type names are matched with case.
TEST(DxfLoader, ClassNamesByType) {
  const struct {
    Tags entity;
    const char* objectName;
  } cases[] = {
      {{{0, "CIRCLE"}}, "AcDbCircle"},
      {{{0, "POINT"}}, "AcDbPoint"},
      {{{0, "TEXT"}}, "AcDbText"},
      {{{0, "INSERT"}, {2, "B"}}, "AcDbBlockReference"},
      {{{0, "INSERT"}, {2, "B"}, {70, "1"}, {71, "1"}}, "AcDbBlockReference"},
      {{{0, "INSERT"}, {2, "B"}, {70, "2"}}, "AcDbMInsertBlock"},
      {{{0, "INSERT"}, {2, "B"}, {71, "3"}}, "AcDbMInsertBlock"},
      {{{0, "LINE"}}, "AcDbLine"},
      {{{0, "ARC"}}, "AcDbArc"},
      {{{0, "MTEXT"}}, "AcDbMText"},
      {{{0, "ATTDEF"}}, "AcDbAttributeDefinition"},
      {{{0, "LWPOLYLINE"}}, "AcDbPolyline"},
      {{{0, "POLYLINE"}}, "AcDb2dPolyline"},
      {{{0, "POLYLINE"}, {70, "16"}}, "AcDbPolygonMesh"},
      {{{0, "POLYLINE"}, {70, "64"}}, "AcDbPolyFaceMesh"},
      {{{0, "DIMENSION"}, {70, "33"}}, "AcDbAlignedDimension"},
      {{{0, "ELLIPSE"}}, "AcDbEllipse"},
      {{{0, "HATCH"}}, "AcDbHatch"},
      {{{0, "ACME_GADGET"}}, "AcDbZombieEntity"},
      {{{0, "circle"}}, "AcDbZombieEntity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objectName);
    auto d = Load(Drawing(Section("ENTITIES", c.entity)));
    // Stops the test here if the entity was dropped, before index 0 is read.
    ASSERT_EQ(d->Entities().size(), 1u);
    EXPECT_EQ(d->Entity(0).ObjectName(), c.objectName);
  }
}

TEST(DxfLoader, TextAlignmentCodesAndPoints) {
  // Host code by vertical (73) row and horizontal (72) column.
  const int expected[4][6] = {{0, 1, 2, 3, 4, 5},
                              {12, 13, 14, 3, 4, 5},
                              {9, 10, 11, 3, 4, 5},
                              {6, 7, 8, 3, 4, 5}};
  // Horizontal values 3 to 5 ignore the vertical one. For 0 to 2 the vertical value picks the row:
  // horizontal 1 with vertical 2 gives 10, while horizontal 4 with vertical 2 stays 4.
  for (int v = 0; v < 4; ++v) {
    for (int h = 0; h < 6; ++h) {
      SCOPED_TRACE(std::to_string(h) + "/" + std::to_string(v));
      // Group 73 stands last, after the second point and a subclass marker, so the code cannot be
      // settled when group 72 is read.
      auto d = Load(Drawing(Section(
          "ENTITIES", {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {1, "x"},
                       {72, std::to_string(h)}, {11, "4"}, {21, "5"}, {31, "6"},
                       {100, "AcDbText"}, {73, std::to_string(v)}})));
      EXPECT_EQ(d->Entity(0).GetInteger("Alignment"), expected[v][h]);
      EXPECT_EQ(d->Entity(0).GetPoint("InsertionPoint"), (Point{1, 2, 3}));
      EXPECT_EQ(d->Entity(0).GetPoint("TextAlignmentPoint"), (Point{4, 5, 6}));
    }
  }
  // Without group 11 the alignment point is the insertion point; ATTDEF's
  // vertical alignment is group 74 (its 73 is the field length).
  auto d = Load(Drawing(Section(
      "ENTITIES", {{0, "TEXT"}, {10, "1"}, {20, "2"}, {30, "3"},
                   {0, "ATTDEF"}, {10, "1"}, {20, "1"}, {72, "1"}, {73, "9"}, {74, "3"}})));
  EXPECT_EQ(d->Entity(0).GetPoint("TextAlignmentPoint"), (Point{1, 2, 3}));
  EXPECT_EQ(d->Entity(0).GetInteger("Alignment"), 0);
  // Horizontal 1 with vertical 3 gives 7, as in the table above. The 9 in group 73 must have no
  // effect.
  EXPECT_EQ(d->Entity(1).GetInteger("Alignment"), 7);
}

TEST(DxfLoader, ObjectCoordinatesAndElevation) {
  // With normal (0, 0, -1) the arbitrary axis algorithm gives the X axis (-1, 0, 0) and the Y axis
  // (0, 1, 0). A point (x, y, z) thus becomes (-x, y, -z) in world coordinates.
  const Tags mirrored = {{210, "0"}, {220, "0"}, {230, "-1"}};
  auto d = Load(Drawing(Section(
      "ENTITIES",
      Tags{{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}} + mirrored +
          Tags{{0, "INSERT"}, {2, "B"}, {10, "1"}, {20, "2"}, {30, "3"}} + mirrored +
          Tags{{0, "TEXT"}, {10, "1"}, {20, "2"}, {11, "4"}, {21, "5"}, {72, "1"}} + mirrored +
          // POINT is stored in world coordinates.
          Tags{{0, "POINT"}, {10, "1"}, {20, "2"}, {30, "3"}} + mirrored +
          // Elevation gives a Z of 0 its value, before the conversion.
          Tags{{0, "CIRCLE"}, {38, "5"}, {10, "1"}, {20, "2"}, {30, "0"}} + mirrored +
          Tags{{0, "CIRCLE"}, {38, "5"}, {10, "1"}, {20, "2"}, {30, "7"}} +
          Tags{{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {210, "1"}, {220, "0"}, {230, "0"}})));
  EXPECT_EQ(d->Entity(0).GetPoint("Center"), (Point{-1, 2, -3}));
  EXPECT_EQ(d->Entity(1).GetPoint("InsertionPoint"), (Point{-1, 2, -3}));
  EXPECT_EQ(d->Entity(2).GetPoint("InsertionPoint"), (Point{-1, 2, 0}));
  EXPECT_EQ(d->Entity(2).GetPoint("TextAlignmentPoint"), (Point{-4, 5, 0}));
  EXPECT_EQ(d->Entity(3).GetPoint("Coordinates"), (Point{1, 2, 3}));
  // Elevation 5 replaces the Z of 0 and is then mirrored to -5. Were it applied after the
  // conversion, the result would be +5.
  EXPECT_EQ(d->Entity(4).GetPoint("Center"), (Point{-1, 2, -5}));
  // A Z other than 0 wins over the elevation, so 7 stays.
  EXPECT_EQ(d->Entity(5).GetPoint("Center"), (Point{1, 2, 7}));
  // Normal (1, 0, 0) gives the X axis (0, 1, 0) and the Y axis (0, 0, 1), so (1, 2, 0) becomes (0,
  // 1, 2).
  EXPECT_EQ(d->Entity(6).GetPoint("Center"), (Point{0, 1, 2}));
}

TEST(DxfLoader, TextsDecodedByVersionAndCodePage) {
  // UTF-8 under an ANSI header (as GDAL writes) is read as UTF-8.
  const Tags entities = Circle("W\xE4nde") + Circle("W\\U+00E4nde") + Circle("W\xC3\xA4nde") +
                        Circle("\xC3\xA4\xE4");
  auto ansi = Load(Drawing(Header("AC1018", "ANSI_1252") + Section("ENTITIES", entities)));
  // The choice is made for each text, not for the file. The last one mixes valid UTF-8 with a lone
  // E4, so it is not UTF-8 as a whole and all three of its bytes are read as ANSI_1252.
  EXPECT_EQ(ModelSpaceLayers(*ansi),
            (std::vector<std::string>{"Wände", "Wände", "Wände", "Ã¤ä"}));
  auto cyrillic = Load(Drawing(Header("AC1015", "ANSI_1251") + Section("ENTITIES", Circle("\xE4"))));
  EXPECT_EQ(ModelSpaceLayers(*cyrillic), std::vector<std::string>{"д"});
  // R2007 and later: UTF-8 whatever the code page says.
  auto utf8 = Load(Drawing(Header("AC1021", "ANSI_1251") + Section("ENTITIES", entities)));
  // Here a lone E4 has no code page to fall back on and becomes the replacement character U+FFFD,
  // while the \U+ escape is still decoded.
  EXPECT_EQ(ModelSpaceLayers(*utf8),
            (std::vector<std::string>{"W\xEF\xBF\xBDnde", "Wände", "Wände", "ä\xEF\xBF\xBD"}));
  // Block names in INSERT stay as the file has them, decoded.
  auto ins = Load(Drawing(Header("AC1015") + Section("ENTITIES", {{0, "INSERT"}, {2, "T\xFCr"}})));
  // The header names no code page, and byte FC is still read as ü.
  EXPECT_EQ(ins->Entity(0).GetText("name"), "Tür");
}

// Group 101 opens an embedded object that reuses the entity's own group codes. Its tags must be
// passed over up to the next group 0, or layer "B" and point (9, 9) would replace the MTEXT's
// values. The circle behind it must still load.
TEST(DxfLoader, EmbeddedObjectDoesNotOverwriteTheEntity) {
  auto d = Load(Drawing(Section(
      "ENTITIES", {{0, "MTEXT"}, {8, "A"}, {10, "1"}, {20, "2"}, {30, "3"}, {1, "t"},
                   {101, "Embedded Object"}, {70, "1"}, {10, "9"}, {20, "9"}, {8, "B"},
                   {0, "CIRCLE"}, {8, "C"}, {10, "4"}, {20, "5"}})));
  ASSERT_EQ(d->Entities().size(), 2u);
  EXPECT_EQ(d->Entity(0).Layer(), "A");
  EXPECT_EQ(d->Entity(0).GetPoint("InsertionPoint"), (Point{1, 2, 3}));
  EXPECT_EQ(d->Entity(1).GetPoint("Center"), (Point{4, 5, 0}));
}

// Puts test data on disk for the loader that takes a path, and removes the file when the object
// goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& data) {
    char name[] = "/tmp/zuv-drawing-test-XXXXXX";
    // mkstemp creates the file and writes the chosen name into the array, so the array must be
    // writable and path_ can be set only after the call.
    const int fd = mkstemp(name);
    path_ = name;
    ::close(fd);
    // The stream is a temporary, destroyed at the end of this statement, so the data is flushed
    // and the file closed before the constructor returns.
    std::ofstream(path_, std::ios::binary) << data;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(DxfLoader, BrokenStructureFailsNamingFileAndLine) {
  const std::string good = Drawing(Section("ENTITIES", Circle("A")));
  // Errors name the line of a tag's group code. With normal (1, 1, 1) the world X of the
  // overflowing circle is about -1.115 times 1.7e308, or -1.9e308, which is beyond the range of a
  // double although both coordinates read from the file are within it.
  const struct {
    std::string data;
    std::string expected;
  } cases[] = {
      {"", "the file is empty"},
      {"hello world\n", "line 1: expected a group code"},
      {Text({{999, "just a comment"}, {0, "EOF"}}), "not a DXF file"},
      {good.substr(0, good.size() - 6), "line 17: the file ends before its EOF marker"},
      {Text(Tags{{0, "SECTION"}, {2, "ENTITIES"}} + Circle("A") + Tags{{0, "EOF"}}),
       "line 17: section ENTITIES has no ENDSEC"},
      {Drawing(Section("BLOCKS", {{0, "BLOCK"}, {2, "B"}}) + Section("ENTITIES", {})),
       "line 9: block \"B\" has no ENDBLK"},
      {Drawing(Section("BLOCKS", {{0, "BLOCK"}, {2, "B"}, {0, "BLOCK"}, {2, "C"}})),
       "line 9: block \"B\" has no ENDBLK"},
      {Drawing(Section("HEADER", {})), "the file has no ENTITIES section"},
      {Text({{0, "SECTION"}, {8, "ENTITIES"}, {0, "EOF"}}), "line 3: a section without a name"},
      // Finite in the file, infinite in world coordinates.
      {Drawing(Section("ENTITIES", Circle("A") + Tags{{0, "CIRCLE"}, {10, "1.7e308"},
                                                       {20, "1.7e308"}, {210, "1"}, {220, "1"},
                                                       {230, "1"}})),
       "line 17: a point of this AcDbCircle lies outside the range"},
      {Drawing(Section("ENTITIES", {}) + Tags{{0, "LINE"}}), "line 7: expected SECTION or EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TempFile file(c.data);
    try {
      LoadDxf(file.Path());
      // Reached only when the load did not throw. It records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "loaded";
    } catch (const DxfError& e) {
      const std::string what = e.what();
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the file's path.
      EXPECT_EQ(what.rfind(file.Path().string() + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
  EXPECT_THROW(LoadDxf("/nonexistent/drawing.dxf"), DxfError);
  // A directory must be reported as a DxfError too, just like a missing file.
  EXPECT_THROW(LoadDxf("/tmp"), DxfError);
}

TEST(DxfLoader, ViewGeometryOnlyWhenAsked) {
  const Tags tables = Section("TABLES", {{0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "WALL"},
                                         {62, "-3"}, {70, "0"}, {0, "ENDTAB"}});
  // In the LWPOLYLINE each group 10 starts a new vertex and a bulge (42) belongs to the vertex
  // before it. The elevation (38) supplies the Z of its vertices.
  const Tags blocks = Section(
      "BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, "Door"}, {10, "0.5"}, {20, "0"}, {30, "0"},
                 {0, "LINE"}, {8, "WALL"}, {62, "1"}, {10, "0"}, {20, "0"}, {30, "0"},
                 {11, "1"}, {21, "0"}, {31, "0"},
                 {0, "ARC"}, {8, "WALL"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"},
                 {0, "LWPOLYLINE"}, {8, "WALL"}, {90, "3"}, {70, "1"}, {38, "2"},
                 {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}, {42, "1"}, {10, "1"}, {20, "1"},
                 {0, "ENDBLK"}, {8, "0"}});
  // The circle on paper space lies far out at (1000, 1000), so it would show up in both the shape
  // count and the extents if it were let in.
  const Tags entities = {
      {0, "INSERT"}, {8, "WALL"}, {2, "Door"}, {10, "10"}, {20, "20"}, {30, "0"},
      {41, "2"}, {42, "3"}, {50, "45"}, {70, "2"}, {71, "3"}, {44, "5"}, {45, "6"},
      {0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "8"}, {10, "0"}, {20, "0"}, {30, "0"},
      {0, "VERTEX"}, {8, "0"}, {10, "-1"}, {20, "-2"}, {30, "-3"}, {70, "32"},
      {0, "VERTEX"}, {8, "0"}, {10, "4"}, {20, "5"}, {30, "6"}, {70, "32"},
      {0, "SEQEND"}, {8, "0"},
      {0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "2.5"}, {50, "30"}, {1, "T\\U+00FCr"},
      {0, "CIRCLE"}, {8, "0"}, {67, "1"}, {10, "1000"}, {20, "1000"}, {40, "1"}};
  const std::string data = Drawing(tables + blocks + Section("ENTITIES", entities));
  EXPECT_EQ(Load(data)->View(), nullptr);

  auto d = Load(data, true);
  const view::ViewGeometry* v = d->View();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->modelSpace.size(), 3u);  // paper-space circle left out

  const auto& ins = std::get<view::Insert>(v->modelSpace[0].geometry);
  EXPECT_EQ(v->modelSpace[0].layer, "WALL");
  EXPECT_EQ(ins.block, "Door");
  EXPECT_EQ(ins.insertion, (Point{10, 20, 0}));
  // The INSERT gives no Z scale (43), so it must default to 1, not 0.
  EXPECT_EQ(ins.scale, (Point{2, 3, 1}));
  EXPECT_EQ(ins.rotation, 45);
  EXPECT_EQ(ins.columns, 2);
  EXPECT_EQ(ins.rows, 3);
  EXPECT_EQ(ins.columnSpacing, 5);
  EXPECT_EQ(ins.rowSpacing, 6);

  const auto& poly = std::get<view::Polyline>(v->modelSpace[1].geometry);
  EXPECT_TRUE(poly.is3d);
  ASSERT_EQ(poly.vertices.size(), 2u);
  // The polyline's own groups 10, 20 and 30 are not a vertex. The two vertices come from the
  // VERTEX entities.
  EXPECT_EQ(poly.vertices[1].position, (Point{4, 5, 6}));

  const auto& text = std::get<view::Text>(v->modelSpace[2].geometry);
  EXPECT_EQ(text.text, "Tür");
  EXPECT_EQ(text.height, 2.5);
  EXPECT_EQ(text.rotation, 30);

  const view::Block* door = Named(v->blocks, "Door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->basePoint, (Point{0.5, 0, 0}));
  ASSERT_EQ(door->shapes.size(), 3u);
  EXPECT_EQ(door->shapes[0].color, 1);
  EXPECT_EQ(std::get<view::Line>(door->shapes[0].geometry).end, (Point{1, 0, 0}));
  EXPECT_EQ(std::get<view::Arc>(door->shapes[1].geometry).endAngle, 90);
  const auto& lw = std::get<view::Polyline>(door->shapes[2].geometry);
  EXPECT_TRUE(lw.closed);
  EXPECT_FALSE(lw.is3d);
  ASSERT_EQ(lw.vertices.size(), 3u);
  EXPECT_EQ(lw.vertices[1].bulge, 1);
  // The bulge of 1 must not carry over from the vertex before.
  EXPECT_EQ(lw.vertices[2].bulge, 0);
  EXPECT_EQ(lw.vertices[2].position, (Point{1, 1, 2}));

  const view::LayerStyle* wall = Named(v->layers, "WALL");
  ASSERT_NE(wall, nullptr);
  // A negative colour means the layer is switched off. The sign is kept in color, and visible
  // reports the state.
  EXPECT_EQ(wall->color, -3);
  EXPECT_FALSE(wall->visible);
  // Layer "0" has a style although the table does not define it.
  ASSERT_NE(Named(v->layers, "0"), nullptr);

  // No valid header extents: computed from the model-space shapes.
  ASSERT_TRUE(v->hasExtents);
  // The polyline gives the minimum and the highest Z, 6. The INSERT adds just its insertion point
  // (10, 20, 0): the scaled and repeated shapes of Door would reach past X 10, but they do not
  // count.
  EXPECT_EQ(v->extentsMin, (Point{-1, -2, -3}));
  EXPECT_EQ(v->extentsMax, (Point{10, 20, 6}));
}

}  // namespace
