// A load that keeps one class of model-space records (LoadOptions::onlyClass),
// or the records on some layers (onlyLayers), gives exactly those records of
// the whole load, the same layers, blocks and warnings, and the same errors,
// on one thread and in parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

using namespace zuv::drawing;
namespace fs = std::filesystem;
namespace classes = zuv::host::classes;

// Checks filtered loads against a reference that is filtered only after loading. Outcome loads a
// drawing text with given options and turns the result, or the DxfError it throws, into one
// string, with Describe writing out the drawing, so two loads are compared with a single string
// comparison. The reference is a one-thread load with no filter whose records Describe then picks
// by class or layer; the load under test gets the filter in its options and is described whole.
// Inputs are the fixture files and drawings built here by Drawing, Record and Tags. Many tests
// also check the reference itself, since two equal strings prove little if both are empty or both
// are unexpected errors.
constexpr std::string_view kClasses[] = {classes::Circle, classes::Point, classes::Text,
                                         classes::BlockReference, classes::MInsertBlock};

using LayerChoice = std::function<bool(std::string_view)>;

// What a caller sees, by text; records only of class `only` (empty: all)
// and on the layers `layers` takes (empty: all).
std::string Describe(const Drawing& d, std::string_view only, const LayerChoice& layers = {}) {
  std::ostringstream out;
  // Seventeen significant digits tell any two different finite doubles apart, so a coordinate that
  // differs in its last bit shows up in the text.
  out.precision(17);
  // Layers, blocks and warnings are written without regard to the filters. A load that passes over
  // a record must still report the layer that only this record uses, or the texts differ here.
  out << "layers";
  for (std::size_t i = 0; i < d.LayerCount(); ++i) out << " [" << d.LayerName(i) << "]";
  out << "\nblocks";
  for (std::size_t i = 0; i < d.BlockCount(); ++i) out << " [" << d.BlockName(i) << "]";
  out << "\nwarnings";
  for (const LoadWarning& w : d.Warnings()) out << " [" << w.message << "]";
  out << "\n";
  for (const EntityRecord& r : d.Entities()) {
    // Filtering here, after the load, is what makes the reference. For the load under test both
    // filters stay empty, so a record it should have dropped is printed and breaks the comparison.
    if (!only.empty() && d.Text(r.objectName) != only) continue;
    if (layers && !layers(d.Text(r.layer))) continue;
    // The second point is asked of the drawing, not read from the record, so a filtered load that
    // pairs a text with another text's alignment point is noticed.
    const Point second = d.TextAlignmentPoint(r);
    out << d.Text(r.objectName) << ' ' << d.Text(r.layer) << ' ' << d.Text(r.BlockName()) << ' '
        << static_cast<int>(r.kind) << ' ' << r.alignment << ' ' << r.first.X << ' '
        << r.first.Y << ' ' << r.first.Z << ' ' << second.X << ' ' << second.Y << ' '
        << second.Z << "\n";
  }
  return out.str();
}

// The loader applies keep and keepLayers, while Describe applies shown and shownLayers to what was
// loaded. A comparison gives the same choice once to one side and once to the other. A chunk of 0
// leaves the size of the parts to the reader.
std::string Outcome(const std::string& data, std::string_view keep, std::string_view shown,
                    unsigned threads, std::size_t chunk = 0, const LayerChoice& keepLayers = {},
                    const LayerChoice& shownLayers = {}) {
  LoadOptions o;
  o.threads = threads;
  o.chunkBytes = chunk;
  o.onlyClass = keep;
  o.onlyLayers = keepLayers;
  try {
    // The loaded drawing is a temporary that lives until the end of this statement; the returned
    // string holds its own copy of what was described.
    return Describe(*LoadDxfData(data, "t.dxf", o), shown, shownLayers);
  } catch (const DxfError& e) {
    // The message carries the file name and line, so comparing it also compares where the load
    // stopped. Exceptions of other types are not caught and fail the test.
    return std::string("error: ") + e.what();
  }
}

// Tries each class in kClasses on the same data. A record of one of these types is therefore kept
// in one round and passed over in the others.
void ExpectSameAsWholeLoad(const std::string& data, const std::string& what) {
  for (std::string_view cls : kClasses) {
    SCOPED_TRACE(what + ", " + std::string(cls));
    const std::string whole = Outcome(data, {}, cls, 1);
    EXPECT_EQ(Outcome(data, cls, {}, 1), whole);
    // Parts of 64 bytes are smaller than many records, so boundaries fall inside them. The bare
    // circle used further down takes 42 bytes, about one and a half to a part.
    EXPECT_EQ(Outcome(data, cls, {}, 4, 64), whole);
  }
}

TEST(OnlyClassLoad, EveryFixtureGivesTheWholeLoadsRecordsOfThatClass) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(ZUV_DXF_FIXTURES)) {
    if (entry.path().extension() != ".dxf") continue;
    // Binary mode keeps line ends and other bytes as they are in the file, so the reader gets the
    // fixture's own CR LF or LF.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ExpectSameAsWholeLoad(data, entry.path().filename().string());
    ++files;
  }
  // With a wrong or empty fixture directory the loop would compare nothing and pass; this makes
  // that a failure.
  EXPECT_GT(files, 10u);
}

// Wraps records in a lone ENTITIES section with no tables, so layers come from the records alone.
// The entities must end with a line end, or the closing 0 would join the last value. From here on
// this function hides the type Drawing inside this namespace, so Describe, which names the type,
// has to stand above it.
std::string Drawing(const std::string& entities) {
  return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Record(const std::string& type, const std::vector<std::pair<int, std::string>>& tags) {
  std::string s = "0\n" + type + "\n8\nWALL\n";
  for (const auto& [code, value] : tags) s += std::to_string(code) + "\n" + value + "\n";
  return s;
}

// The one error a record outside the kept class can raise: its point leaves
// the range of doubles in world coordinates.
TEST(OnlyClassLoad, RecordsNotKeptRaiseTheirErrorsAsInTheWholeLoad) {
  const std::string circle = Record("CIRCLE", {{10, "1.5"}, {20, "2.5"}, {30, "0"}, {40, "1"}});
  // With this extrusion, world X is 0.6 z - 0.8 y. For y = -1.7e308 and z = 1.7e308 that is
  // 2.38e308, beyond the largest double of about 1.798e308. For y = -1e308 and z = 1.6e308 it is
  // 1.76e308 and still fits.
  const std::pair<int, std::string> oblique[] = {{210, "0.6"}, {220, "0"}, {230, "0.8"}};
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> tags;
  } cases[] = {
      {"two huge numbers that overflow", {{10, "0"}, {20, "-1.7e308"}, {30, "1.7e308"}}},
      {"huge in digits, overflows", {{20, "-" + std::string(309, '1') + ".5"}, {30, "1.7e308"}}},
      {"one huge number, in range", {{10, "1.7e308"}, {20, "1"}, {30, "0"}}},
      {"huge and small numbers, in range", {{10, "12.5"}, {20, "-1e308"}, {30, "1.6e308"}}},
      {"small numbers", {{10, "123456.789"}, {20, "-1e-300"}, {30, "42"}}},
      // A group given twice: the later, huge value is the one that counts.
      {"a small number overwritten by a huge one", {{10, "0"}, {20, "1"}, {20, "-1.7e308"}, {30, "1.7e308"}}},
  };
  for (const Case& c : cases) {
    for (const std::string type : {"TEXT", "POINT", "INSERT", "ARC", "MTEXT"}) {
      // A copy for each type, because the block name and the extrusion are added to it and must
      // not reach the next type.
      auto tags = c.tags;
      if (type == "INSERT") tags.push_back({2, "B"});
      // A POINT gets no extrusion, so its huge coordinates are not combined with one another as
      // above.
      if (type != "POINT")
        for (const auto& t : oblique) tags.push_back(t);
      // Circles on both sides show that kept records before and after the tested one survive, or
      // that its error still ends the load.
      const std::string data = Drawing(circle + Record(type, tags) + circle);
      ExpectSameAsWholeLoad(data, std::string(c.what) + ", " + type);
    }
  }
  // The cases above include failing loads.
  const std::string failing =
      Drawing(circle + Record("TEXT", {{10, "0"}, {20, "-1.7e308"}, {30, "1.7e308"},
                                       {210, "0.6"}, {220, "0"}, {230, "0.8"}}));
  // rfind with position 0 tests for a prefix. Only circles are kept here, so the error has to come
  // from the TEXT that is passed over.
  EXPECT_EQ(Outcome(failing, classes::Circle, {}, 1).rfind("error: t.dxf: line ", 0), 0u)
      << Outcome(failing, classes::Circle, {}, 1);
}


// Classes that follow a record's flags are kept as the whole load names them.
TEST(OnlyClassLoad, ClassesChosenByFlags) {
  // The record type alone does not give the class: group 70 makes a POLYLINE 3D with 8 and 2D with
  // 0, and a DIMENSION diametric with 3 and rotated with 0. The reader has to reach that group
  // before it can keep or drop the record.
  const std::string data = Drawing(
      Record("POLYLINE", {{66, "1"}, {70, "8"}}) + Record("VERTEX", {{10, "1"}}) +
      Record("SEQEND", {}) + Record("POLYLINE", {{66, "1"}, {70, "0"}}) + Record("SEQEND", {}) +
      Record("DIMENSION", {{70, "3"}, {10, "1"}}) + Record("DIMENSION", {{70, "0"}}));
  for (const std::string_view cls : {"AcDb3dPolyline", "AcDb2dPolyline", "AcDbDiametricDimension",
                                     "AcDbRotatedDimension"}) {
    const std::string whole = Outcome(data, {}, cls, 1);
    // Describe prints the class and then the layer, so this text proves that the whole load holds
    // such a record. Without it, a misspelt class would compare two empty lists.
    EXPECT_NE(whole.find(std::string(cls) + " WALL"), std::string::npos) << whole;
    EXPECT_EQ(Outcome(data, cls, {}, 1), whole) << cls;
    EXPECT_EQ(Outcome(data, cls, {}, 4, 64), whole) << cls;
  }
}

// CrLf pads the codes as Padded does and differs only in the line ends.
enum class Layout { Padded, Unpadded, CrLf };

// Takes codes as strings, unlike Record, so that code lines such as "x8" or "10 20" can be
// written.
std::string Tags(const std::vector<std::pair<std::string, std::string>>& tags, Layout layout) {
  std::string s;
  for (const auto& [code, value] : tags) {
    std::string c = code;
    // Right-aligns short codes to three characters: "8" becomes "  8", while "1072" stays as it
    // is. The size test also keeps the unsigned subtraction from wrapping round.
    if (layout != Layout::Unpadded && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
    const char* end = layout == Layout::CrLf ? "\r\n" : "\n";
    s += c + end + value + end;
  }
  return s;
}

// One record with its expected fate. The flag fails is needed because comparing two loads cannot
// tell whether they agreed on a drawing or on an error.
struct Case {
  const char* what;
  bool fails;  // the whole load refuses the drawing
  const char* type;
  std::vector<std::pair<std::string, std::string>> tags;
  bool ends = false;  // the drawing ends after the tags (a truncated file)
};

// A record not kept is passed over quickly where its layout allows: whatever
// it holds, the load gives what the whole load gives (the error with its
// line, the layers of the whole drawing).
TEST(OnlyClassLoad, RecordsNotKeptGiveTheWholeLoadsErrorsAndLayers) {
  const std::string huge(300, '1');  // 1.1e299: finite, but long enough to be checked
  // Several rows mark the edge of what is accepted. 1e-400 is too small for a double and still
  // loads, while 1e999 fails; an integer group takes 1.0 and 2E1 but not 1.5.
  const Case cases[] = {
      {"plain values", false, "LINE",
       {{"10", "1.5"}, {"20", "-2.25"}, {"30", "0"}, {"40", "25.7"}, {"62", "-3"},
        {"70", "1"}, {"290", "1"}, {"1", "text"}, {"5", "1F"}}},
      {"numbers in other layouts", false, "TEXT",
       {{"10", "+1.5"}, {"20", " 2.5 "}, {"30", "1E+02"}, {"40", "-.5"}, {"41", "5."},
        {"50", "1e-400"}, {"51", "12345678901234567890.5"}}},
      {"whole decimals and blanks in integer groups", false, "LINE",
       {{"70", "1.0"}, {"62", " 7 "}, {"90", "+3"}, {"71", "2E1"}}},
      {"huge numbers outside points", false, "LINE",
       {{"10", "1e305"}, {"40", "1e305"}, {"41", "-" + huge}}},
      {"texts take anything", false, "MTEXT",
       {{"1", "  x y\t"}, {"3", "1.2.3"}, {"1000", "data"}, {"1040", "1.5"}, {"1070", "3"},
        {"999", "a comment"}, {"310", "0A1B"}}},
      {"a layer given twice", false, "POINT", {{"8", "L_first"}, {"10", "1"}, {"8", "L_second"}}},
      {"no layer inside an embedded object", false, "MTEXT",
       {{"101", "Embedded Object"}, {"8", "L_embedded"}, {"10", "2"}}},
      {"a layer inside a 102 group", false, "TEXT",
       {{"102", "{ACAD_REACTORS"}, {"330", "1F"}, {"8", "L_group"}, {"102", "}"}}},
      {"a block name", false, "INSERT", {{"2", "B_name"}, {"2", "B_other"}, {"10", "1"}}},
      {"a huge point in paper space", false, "TEXT",
       {{"67", "1"}, {"10", "0"}, {"20", "-1.7e308"}, {"30", "1.7e308"}, {"210", "0.6"},
        {"220", "0"}, {"230", "0.8"}}},
      {"a huge point in model space", true, "TEXT",
       {{"10", "0"}, {"20", "-1.7e308"}, {"30", "1.7e308"}, {"210", "0.6"}, {"220", "0"},
        {"230", "0.8"}}},
      {"a group code that is no number", true, "LINE", {{"10", "1"}, {"x8", "WALL"}}},
      {"a negative group code", true, "LINE", {{"-5", "1"}}},
      {"a group code past the last", true, "LINE", {{"1072", "1"}}},
      {"two numbers on a code line", true, "LINE", {{"10 20", "1"}}},
      {"a letter after the group code", true, "LINE", {{" 10x", "1"}}},
      {"a bad number after a code line ended by CR LF", true, "LINE", {{" 40\r", "1x"}}},
      {"a number with two points", true, "POINT", {{"10", "1.2.3"}}},
      {"a number that is a word", true, "LINE", {{"40", "abc"}}},
      {"an empty number", true, "LINE", {{"40", ""}}},
      {"a number without its exponent", true, "LINE", {{"40", "1e"}}},
      {"a number with a minus inside", true, "LINE", {{"40", "1-2"}}},
      {"not a number", true, "LINE", {{"40", "nan"}}},
      {"a number too large for a double", true, "LINE", {{"40", "1e999"}}},
      {"a fraction in an integer group", true, "LINE", {{"70", "1.5"}}},
      {"a word in an integer group", true, "LINE", {{"62", "red"}}},
      {"an empty integer", true, "LINE", {{"62", ""}}},
      {"an integer too large", true, "LINE", {{"90", "99999999999999999999"}}},
      {"a word in a flag group", true, "LINE", {{"290", "x"}}},
      {"a value line longer than the limit", true, "LINE", {{"1", std::string(70000, 'a')}}},
      {"a code line longer than the limit", true, "LINE",
       {{std::string(70000, ' ') + "1", "a"}}},
      {"the file ends after a group code", true, "LINE", {{"10", "1"}, {"20", ""}}, true},
      {"the file ends inside a record", true, "LINE", {{"10", "1"}}, true},
  };
  const std::string circle = "  0\nCIRCLE\n  8\nWALL\n 10\n1.5\n 20\n2.5\n 40\n1\n";
  for (const Case& c : cases) {
    for (const Layout layout : {Layout::Padded, Layout::Unpadded, Layout::CrLf}) {
      // The layer is named after the case, so no circle uses it. It can appear in the layer list
      // only if the passed-over record was searched for its layer.
      std::string record = Tags({{"0", c.type}, {"8", std::string("L_") + c.what}}, layout) +
                           Tags(c.tags, layout);
      std::string data;
      if (c.ends) {
        data = "0\nSECTION\n2\nENTITIES\n" + circle + record;
        // Tags ends each line, so the last line end is cut off again, two bytes for CR LF and one
        // otherwise. With an empty last value this leaves the file ending right after the line of
        // code 20; with the value 1 it ends in that value.
        data.resize(data.size() - (layout == Layout::CrLf ? 2 : 1));  // no last line end
      } else {
        // Circles after it: the window holds more than the record.
        std::string after;
        for (int i = 0; i < 20; ++i) after += circle;
        data = Drawing(circle + record + after);
      }
      const std::string what =
          std::string(c.what) + (layout == Layout::Padded ? "" : layout == Layout::Unpadded ? ", unpadded" : ", CR LF");
      ExpectSameAsWholeLoad(data, what);
      // Checks the row itself against the unfiltered load, in each layout.
      EXPECT_EQ(Outcome(data, {}, {}, 1).rfind("error: t.dxf: line ", 0) == 0, c.fails) << what;
    }
  }
}

// Records cut by the reading window, a record longer than the window, and
// an error far into the file: the same errors and lines as the whole load.
TEST(OnlyClassLoad, RecordsNotKeptAcrossReadingWindows) {
  std::string many;
  for (int i = 0; i < 4000; ++i) {
    // The texts share 37 layers, T0 to T36, in turn, and their numbers change length as i grows,
    // so records do not fall at regular offsets.
    many += "  0\nTEXT\n  5\n" + std::to_string(100 + i) + "\n  8\nT" + std::to_string(i % 37) +
            "\n 10\n" + std::to_string(i * 1.25) + "\n 20\n-" + std::to_string(i) +
            ".5\n 30\n0.0\n 40\n2.5\n  1\nText " + std::to_string(i) + "\n";
    // Every third text is followed by a circle, so records to keep and records to drop alternate
    // through the whole file.
    if (i % 3 == 0) many += "  0\nCIRCLE\n  8\nWALL\n 10\n" + std::to_string(i) + "\n 20\n1\n 40\n1\n";
    if (i == 1500) {
      many += "  0\nLWPOLYLINE\n  8\nLONG\n 90\n9000\n";
      // These vertices take about 188,000 bytes, more than the 131,072 of 1 << 17. No class in
      // kClasses is a polyline, so each filtered load has to pass over the whole record.
      for (int v = 0; v < 9000; ++v) many += " 10\n" + std::to_string(v) + ".5\n 20\n-1.25\n";
    }
  }
  const std::string good = Drawing(many);
  // Stops the test if the drawing is no longer longer than 262,144 bytes, since it would then not
  // reach across the windows it is meant to cross.
  ASSERT_GT(good.size(), 2 * (std::size_t{1} << 17));
  ExpectSameAsWholeLoad(good, "sound");
  for (const std::string bad : {"\n 40\n2.x\n", "\n 70\n1.5\n", "\nx70\n1\n"}) {
    std::string data = good;
    // Text 3000 comes after the long polyline, so the line number in the error is right only if
    // lines were counted through everything passed over before it.
    data.insert(data.find("\n  1\nText 3000\n"), bad);
    ExpectSameAsWholeLoad(data, "error far into the file: " + bad);
    const std::string whole = Outcome(data, {}, {}, 1);
    EXPECT_EQ(whole.rfind("error: t.dxf: line ", 0), 0u) << whole;
  }
}

// Layers in several spellings, some missing from the table: the choice is
// asked with the drawing's spelling (the table's, or the first use's).
const std::string kLayerSpellings = [] {
  // The table spells its layers 0, Wall and Türen. Neu and Other are left out, so their spelling
  // comes from the first record that uses them.
  std::string s = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (const char* name : {"0", "Wall", "Türen"}) s += std::string("0\nLAYER\n2\n") + name + "\n70\n0\n";
  s += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  // Numbers the 27 records through their X coordinate, so that a record lost, doubled or out of
  // order changes the text.
  int i = 0;
  // TÜREN has to match the table's Türen, so folding the case of ASCII letters alone would not be
  // enough.
  for (const char* layer : {"WALL", "wall", "TÜREN", "Neu", "NEU", "0", "Other", "Wall", "neu"})
    for (const char* type : {"CIRCLE", "POINT", "TEXT"})
      s += std::string("0\n") + type + "\n8\n" + layer + "\n10\n" + std::to_string(++i) +
           "\n20\n2\n40\n1\n1\nt\n";
  return s + "0\nENDSEC\n0\nEOF\n";
}();

TEST(OnlyLayersLoad, GivesTheWholeLoadsRecordsOnTheChosenLayers) {
  std::vector<std::pair<std::string, std::string>> drawings{{"spellings", kLayerSpellings}};
  for (const auto& entry : fs::directory_iterator(ZUV_DXF_FIXTURES)) {
    if (entry.path().extension() != ".dxf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    drawings.emplace_back(entry.path().filename().string(),
                          std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  // The middle choice splits the layers: W is 87 and odd, so Wall is kept, while T is 84 and even,
  // so Türen is dropped. The last one takes everything and has to equal a load without a layer
  // filter.
  const std::pair<const char*, LayerChoice> choices[] = {
      {"none", [](std::string_view) { return false; }},
      {"odd first bytes", [](std::string_view l) { return !l.empty() && (l[0] & 1); }},
      {"all", [](std::string_view) { return true; }},
  };
  for (const auto& [name, data] : drawings)
    for (const auto& [what, choice] : choices)
      for (const std::string_view cls : {std::string_view{}, classes::Circle}) {
        SCOPED_TRACE(name + ", layers " + what + ", class " + std::string(cls));
        const std::string whole = Outcome(data, {}, cls, 1, 0, {}, choice);
        EXPECT_EQ(Outcome(data, cls, {}, 1, 0, choice), whole);
        EXPECT_EQ(Outcome(data, cls, {}, 4, 64, choice), whole);
        // Asking for parts of one byte puts boundaries at as many places in the records as
        // possible.
        EXPECT_EQ(Outcome(data, cls, {}, 3, 1, choice), whole);
      }
}

TEST(OnlyLayersLoad, AsksOncePerLayerInTheDrawingsSpelling) {
  for (const auto& [threads, chunk] : {std::pair{1u, std::size_t{0}}, {4u, std::size_t{40}}}) {
    SCOPED_TRACE(threads);
    std::map<std::string, int> asked;
    LoadOptions o;
    o.threads = threads;
    o.chunkBytes = chunk;
    // Counts the questions by the exact spelling passed in. The map is changed without a lock, so
    // this relies on the calls not overlapping, also with four threads.
    o.onlyLayers = [&](std::string_view layer) {
      ++asked[std::string(layer)];
      return layer == "Wall" || layer == "Neu";
    };
    const auto d = LoadDxfData(kLayerSpellings, "t.dxf", o);
    // Comparing the whole map checks the spellings and the counts at once: a question about WALL
    // or neu would add a key, and a second one about Wall would make its count 2.
    EXPECT_EQ(asked, (std::map<std::string, int>{{"0", 1}, {"Neu", 1}, {"Other", 1}, {"Türen", 1}, {"Wall", 1}}));
    std::string layers;
    for (const EntityRecord& r : d->Entities()) layers += std::string(d->Text(r.layer)) + " ";
    // Of the nine groups of three records, WALL, wall, Neu, NEU, Wall and neu remain, 18 records
    // in file order. Each shows the drawing's spelling, not the one its record was written with.
    EXPECT_EQ(layers, "Wall Wall Wall Wall Wall Wall Neu Neu Neu Neu Neu Neu Wall Wall Wall Neu Neu Neu ");
  }
}

}  // namespace
