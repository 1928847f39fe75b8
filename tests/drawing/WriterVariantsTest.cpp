// Drawings as other writers make them: line ends, integer groups written as
// decimals, code pages in the header, UTF-8 under an ANSI header, and the
// mended faults (early HEADER end, nameless block definitions) with their
// warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

using namespace zuv::drawing;
using zuv::host::Point;

// A drawing from lines, joined with `eol`.
std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\n") {
  std::string s;
  // The last line gets its end too, so element i of the list is line i + 1 of the file.
  for (const auto& l : lines) s += l + eol;
  return s;
}

// Keeps the drawing's own order, so the comparisons check the order of the layers as well as their
// names.
std::vector<std::string> Layers(const Drawing& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.LayerCount(); ++i) out.emplace_back(d.LayerName(i));
  return out;
}

std::vector<std::string> Blocks(const Drawing& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.BlockCount(); ++i) out.emplace_back(d.BlockName(i));
  return out;
}

// One thread, and four threads in parts of 64 bytes: the same drawing.
std::vector<std::shared_ptr<Drawing>> LoadBoth(const std::string& data) {
  // With 64-byte parts even these small inputs are split, often inside an entity. Layer order,
  // warnings and line numbers must come out as with one thread.
  return {LoadDxfData(data, "t.dxf", {.threads = 1}),
          LoadDxfData(data, "t.dxf", {.threads = 4, .chunkBytes = 64})};
}

// Names no code page, so the byte E4 has to be read as ANSI_1252. Another test changes a value by
// its index, so inserting lines before the POINT's group 62 shifts that index.
const std::vector<std::string> kLines = {
    "  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  0", "ENDSEC",
    "  0", "SECTION", "  2", "ENTITIES",
    "  0", "TEXT", "  8", "Sch\xE4" "chte", " 10", "1.5", " 20", "2.5", " 30", "0", " 72", "1",
    " 11", "3", " 21", "4", " 31", "0", "  1", "Deckel",
    "  0", "POINT", "  8", "B", " 62", "1.0", " 10", "7", " 20", "8", " 30", "9",
    "  0", "INSERT", "  8", "B", "  2", "Door", " 70", "0.0", " 10", "1", " 20", "1",
    "  0", "ENDSEC", "  0", "EOF"};

TEST(WriterVariants, AllFourLineEndsReadAlike) {
  for (const std::string eol : {"\n", "\r\n", "\n\r", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    for (const auto& d : LoadBoth(Join(kLines, eol))) {
      // Layer 0 is there although no entity uses it; the others follow in the order in which the
      // entities first name them.
      EXPECT_EQ(Layers(*d), (std::vector<std::string>{"0", "Schächte", "B"}));
      ASSERT_EQ(d->Entities().size(), 3u);
      // The insertion point comes from groups 10, 20 and 30 even though the text is aligned and
      // has a second point, (3, 4, 0), in groups 11, 21 and 31.
      EXPECT_EQ(d->Entity(0).GetPoint("InsertionPoint"), (Point{1.5, 2.5, 0}));
      EXPECT_EQ(d->Entity(0).GetInteger("Alignment"), 1);
      EXPECT_EQ(d->Entity(1).GetPoint("Coordinates"), (Point{7, 8, 9}));
      EXPECT_EQ(d->Entity(2).GetText("name"), "Door");
      // No block named Door is defined here. The reference is kept all the same, and without a
      // warning.
      EXPECT_EQ(d->Entity(2).ObjectName(), "AcDbBlockReference");
      EXPECT_TRUE(d->Warnings().empty());
    }
    // The view keeps texts: no CR in them either.
    auto v = LoadDxfData(Join(kLines, eol), "t.dxf", {.viewGeometry = true});
    ASSERT_EQ(v->View()->modelSpace.size(), 3u);
    // std::get throws if the first entry is not a text, so this also checks the kind of geometry.
    EXPECT_EQ(std::get<view::Text>(v->View()->modelSpace[0].geometry).text, "Deckel");
    // The colour was written as 1.0 in group 62 and must arrive as the integer 1.
    EXPECT_EQ(v->View()->modelSpace[1].color, 1);
  }
}

TEST(WriterVariants, IntegerGroupWithAFractionFailsNamingTheLine) {
  std::vector<std::string> lines = kLines;
  lines[39] = "1.5";  // group 62 of the POINT
  // Guards the index above: if the shared lines change, this fails instead of the test spoiling
  // some other group.
  ASSERT_EQ(lines[38], " 62");
  try {
    LoadDxfData(Join(lines), "t.dxf");
    FAIL() << "loaded";
  } catch (const DxfError& e) {
    EXPECT_NE(std::string(e.what()).find("t.dxf: line 40: group code 62 needs an integer"),
              std::string::npos)
        << e.what();
  }
}

// The layer name is the probe: it is not declared in a table, so its decoded text comes straight
// from the POINT's group 8. In the DOS932 case the second bytes, such as 65, are ASCII letters if
// they are not read as pairs.
TEST(WriterVariants, CodePageNamedInTheHeader) {
  const struct {
    const char* page;
    std::string raw;
    const char* layer;
  } cases[] = {
      {"DOS850", "Sch\x84" "chte", "Schächte"},
      {"dos866", "\x91\xAB\xAE\xA9", "Слой"},
      {"DOS932", "\x83\x65\x83\x58\x83\x67", "テスト"},
      {"GB2312", "\xB2\xE2\xCA\xD4", "测试"},
      {"BIG5", "\xB4\xFA\xB8\xD5", "測試"},
      {"KSC5601", "\xC7\xD1", "한"},
      {"ISO8859-2", "\xB3\xF3" "d\xBC", "łódź"},
      {"MACINTOSH", "Sch\x8A" "chte", "Schächte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string data = Join({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009",
                                   "9", "$DWGCODEPAGE", "3", c.page, "0", "ENDSEC", "0",
                                   "SECTION", "2", "ENTITIES", "0", "POINT", "8", c.raw, "0",
                                   "ENDSEC", "0", "EOF"});
    EXPECT_EQ(LoadDxfData(data, "t.dxf")->Entity(0).Layer(), c.layer);
  }
}

// As GDAL writes: an R2000 header naming ANSI_1252 over UTF-8 texts.
TEST(WriterVariants, Utf8UnderAnAnsiHeader) {
  // The choice between UTF-8 and the code page is made for each text. C3 A4 is valid UTF-8 and
  // gives ä, while the lone DF in the last layer name is not and falls back to ANSI_1252 as ß.
  const std::string data = Join(
      {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1015", "9", "$DWGCODEPAGE", "3",
       "ANSI_1252", "0", "ENDSEC", "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0",
       "LAYER", "2", "Sch\xC3\xA4" "chte", "70", "0", "62", "7", "0", "ENDTAB", "0", "ENDSEC", "0",
       "SECTION", "2", "ENTITIES", "0", "POINT", "8", "SCH\xC3\x84" "CHTE", "0", "POINT", "8",
       "Stra\xDF" "e", "0", "ENDSEC", "0", "EOF"});
  auto d = LoadDxfData(data, "t.dxf");
  // Three layers, not four: SCHÄCHTE matches the table's entry without regard to case, umlaut
  // included, and the entity then reports the table's spelling.
  EXPECT_EQ(Layers(*d), (std::vector<std::string>{"0", "Schächte", "Straße"}));
  EXPECT_EQ(d->Entity(0).Layer(), "Schächte");
}

// dxflib 2.0 closed the HEADER after $HANDSEED and wrote the rest after it.
TEST(WriterVariants, HeaderVariablesAfterAnEarlyEndsecAreRead) {
  const std::string data = Join(
      {"999", "dxflib 2.0.4.8", "  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1",
       "AC1015", "  9", "$HANDSEED", "  5", "FFFF", "  0", "ENDSEC", "  9", "$DWGCODEPAGE", "  3",
       "DOS850", "  9", "$INSUNITS", " 70", "4", "  0", "ENDSEC", "  0", "SECTION", "  2",
       "ENTITIES", "  0", "POINT", "  8", "Sch\x84" "chte", " 10", "1", " 20", "2", " 30", "3",
       "  0", "ENDSEC", "  0", "EOF"});
  for (const auto& d : LoadBoth(data)) {
    ASSERT_EQ(d->Entities().size(), 1u);
    EXPECT_EQ(d->Entity(0).Layer(), "Schächte");  // the code page came after the ENDSEC
    EXPECT_EQ(d->Entity(0).GetPoint("Coordinates"), (Point{1, 2, 3}));
    ASSERT_EQ(d->Warnings().size(), 1u);
    EXPECT_EQ(d->Warnings()[0].line, 17u);
    // rfind with position 0 tests whether the message starts with this text.
    EXPECT_EQ(d->Warnings()[0].message.rfind("line 17: header variables after the end", 0), 0u)
        << d->Warnings()[0].message;
  }
}

TEST(WriterVariants, NamelessBlockDefinitionsAreLeftOutWithTheirReferences) {
  const std::string data = Join(
      {"0", "SECTION", "2", "BLOCKS",
       "0", "BLOCK", "8", "0", "10", "0", "20", "0",                 // line 5: no name
       "0", "LINE", "8", "0", "10", "0", "20", "0", "11", "1", "21", "1",
       "0", "ENDBLK", "8", "0",
       "0", "BLOCK", "8", "0", "2", "Door", "10", "0", "20", "0",
       "0", "ENDBLK", "8", "0",
       "0", "BLOCK", "8", "0", "2", "", "10", "0", "20", "0",         // line 43: empty name
       "0", "ENDBLK", "8", "0", "0", "ENDSEC",
       "0", "SECTION", "2", "ENTITIES",
       "0", "INSERT", "8", "A", "10", "1", "20", "1",                 // no name
       "0", "INSERT", "8", "A", "2", "Door", "10", "2", "20", "2",
       "0", "INSERT", "8", "A", "2", "", "10", "3", "20", "3",
       "0", "CIRCLE", "8", "C", "10", "4", "20", "4", "40", "1",
       "0", "ENDSEC", "0", "EOF"});
  for (const auto& d : LoadBoth(data)) {
    // The definition with an empty name is treated like the one that has no group 2 at all.
    EXPECT_EQ(Blocks(*d), std::vector<std::string>{"Door"});
    // Of three INSERTs only the one naming Door stays, next to the circle. The LINE inside the
    // first nameless block must go with its block and not turn up among the entities.
    ASSERT_EQ(d->Entities().size(), 2u);
    EXPECT_EQ(d->Entity(0).GetText("name"), "Door");
    EXPECT_EQ(d->Entity(1).ObjectName(), "AcDbCircle");
    // One warning for each dropped definition, in file order; the dropped references add none. The
    // line is that of the 0 group which opens the BLOCK.
    ASSERT_EQ(d->Warnings().size(), 2u);
    EXPECT_EQ(d->Warnings()[0].line, 5u);
    EXPECT_EQ(d->Warnings()[1].line, 43u);
    EXPECT_NE(d->Warnings()[0].message.find("line 5: a block definition without a name"),
              std::string::npos);
  }
  auto v = LoadDxfData(data, "t.dxf", {.viewGeometry = true});
  // The view is checked separately because it must leave out the same blocks and references as the
  // drawing does.
  ASSERT_EQ(v->View()->blocks.size(), 1u);
  EXPECT_EQ(v->View()->blocks[0].name, "Door");
  EXPECT_EQ(v->View()->modelSpace.size(), 2u);

  // Without ENDBLK it stays an error.
  const std::string cut = Join({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "8", "0", "0",
                                "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0",
                                "EOF"});
  // Only the missing name is forgiven. Here ENDSEC arrives while the block is still open, so the
  // load throws.
  EXPECT_THROW(LoadDxfData(cut, "t.dxf"), DxfError);
}

}  // namespace
