// Primitives drawn in ranges on several threads against one thread: the
// same items in the same order, the same bounds, and the same cut where a
// limit is reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPrimitives.h"
#include "platform/drawing/DxfReader.h"

namespace zuv::hostapp::geom {
namespace {

namespace fs = std::filesystem;

std::string Describe(const Primitives& p) {
  std::ostringstream out;
  out.precision(17);
  const auto rect = [&](const QRectF& r) {
    out << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << ';';
  };
  const auto points = [&](std::span<const QPointF> v) {
    for (const QPointF& q : v) out << q.x() << ',' << q.y() << ' ';
  };
  out << p.origin.x() << ' ' << p.origin.y() << ' ' << p.unit << ' ' << p.truncated << ' '
      << p.omitted << ' ' << p.bytes << '\n';
  rect(p.bounds);
  for (const Primitive& item : p.items) {
    out << '\n' << int(item.kind) << ' ' << int(item.flags) << ' ' << item.color << ' '
        << item.entity << ' ';
    rect(p.Box(item));
    switch (item.kind) {
      case Kind::Stroke:
      case Kind::Segments:
      case Kind::Point: points(p.Points(item)); break;
      case Kind::Fill:
        for (std::size_t k = 0; k < p.Count(item); ++k) {
          points(p.RingPoints(item, k));
          out << '|';
        }
        break;
      case Kind::Text: {
        const TextRun s = p.Text(item);
        const QTransform& t = s.toScene;
        out << s.text.toStdString() << '/' << s.family.toStdString() << ' ' << s.bold << s.italic
            << ' ' << s.width << ' ' << t.m11() << ' ' << t.m12() << ' ' << t.m21() << ' '
            << t.m22() << ' ' << t.dx() << ' ' << t.dy();
        break;
      }
      case Kind::Ellipse: {
        const Ellipse s = p.EllipseOf(item);
        out << s.center.x() << ',' << s.center.y() << ' ' << s.u.x() << ',' << s.u.y() << ' '
            << s.v.x() << ',' << s.v.y() << ' ' << s.t0 << ' ' << s.t1;
        break;
      }
    }
  }
  return out.str();
}

std::vector<fs::path> Drawings() {
  std::vector<fs::path> files;
  for (const fs::path& dir : {fs::path(ZUV_GEOMETRY_FIXTURES), fs::path(ZUV_DXF_FIXTURES)})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".dxf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ParallelPrimitives, RangesOnThreadsGiveWhatOneThreadGives) {
  // Whole drawings, and each limit reached: the cut must fall where one
  // thread puts it.
  const std::vector<std::pair<const char*, Limits>> limits = {
      {"no limit reached", Limits{}},
      {"shapes", Limits{.maxShapes = 7}},
      {"bytes", Limits{.maxBytes = 3000, .bytesPerEntity = 0}},
      {"pattern lines", Limits{.maxPatternSegments = 40}},
      {"nesting", Limits{.maxNesting = 1}},
  };
  std::size_t drawn = 0, handedOver = 0;
  for (const fs::path& file : Drawings()) {
    std::shared_ptr<drawing::Drawing> d;
    try {
      d = drawing::LoadDxf(file, drawing::LoadOptions{.viewGeometry = true});
    } catch (const std::exception&) {
      continue;  // the malformed ones
    }
    if (!d->View() || d->View()->modelSpace.size() < 2) continue;
    ++drawn;
    for (const auto& [what, limit] : limits) {
      SCOPED_TRACE(file.filename().string() + ", " + what);
      const std::string one = Describe(BuildPrimitives(*d->View(), limit));
      for (const unsigned threads : {2u, 5u})
        EXPECT_EQ(Describe(BuildPrimitives(*d->View(), limit, {.count = threads, .minRange = 1})),
                  one);
      // Handed over, model space given back as it is drawn.
      for (const unsigned threads : {1u, 5u})
        EXPECT_EQ(Describe(BuildPrimitives(std::make_unique<drawing::view::ViewGeometry>(*d->View()),
                                           limit, {.count = threads, .minRange = 1})),
                  one)
            << threads << " threads, handed over";
      // Drawn from pieces of model space while the file is read.
      PrimitiveSink sink(limit);
      drawing::LoadDxf(file, {.viewGeometry = true, .threads = 3, .chunkBytes = 300,
                              .modelSpace = &sink});
      if (sink.Taken()) {
        ++handedOver;
        EXPECT_EQ(Describe(sink.TakePrimitives()), one) << "drawn from pieces";
      }
    }
  }
  EXPECT_GT(drawn, 20u);
  EXPECT_GT(handedOver, 50u);
}

// A drawing of `n` lines, texts and references to a block, with header
// extents of `header` (empty: none); a stray text at `stray` when given.
std::string ManyEntities(int n, const std::string& header, const char* stray = nullptr) {
  std::string s;
  const auto tag = [&](const char* code, const std::string& value) {
    s += code;
    s += '\n';
    s += value;
    s += '\n';
  };
  tag("0", "SECTION");
  tag("2", "HEADER");
  tag("9", "$ACADVER");
  tag("1", "AC1015");
  if (!header.empty()) s += header;
  tag("0", "ENDSEC");
  tag("0", "SECTION");
  tag("2", "BLOCKS");
  tag("0", "BLOCK");
  tag("2", "Door");
  tag("10", "0");
  tag("20", "0");
  for (int k = 0; k < 3; ++k) {
    tag("0", "LINE");
    tag("8", "0");
    tag("10", "0");
    tag("20", "0");
    tag("11", std::to_string(1 + k));
    tag("21", "1");
  }
  tag("0", "ENDBLK");
  tag("0", "ENDSEC");
  tag("0", "SECTION");
  tag("2", "ENTITIES");
  for (int i = 0; i < n; ++i) {
    const std::string x = std::to_string(i);
    if (i % 100 == 0) {
      tag("0", "INSERT");
      tag("8", i % 200 ? "Doors" : "0");
      tag("2", "Door");
      tag("10", x);
      tag("20", "0");
    } else if (i % 2) {
      tag("0", "LINE");
      tag("8", "0");
      tag("62", std::to_string(1 + i % 7));
      tag("10", x);
      tag("20", "0");
      tag("11", x);
      tag("21", "5");
    } else {
      tag("0", "TEXT");
      tag("8", "Texts");
      tag("10", x);
      tag("20", "2");
      tag("40", "1");
      tag("1", x);
    }
    if (stray && i == n / 2) {
      tag("0", "POINT");
      tag("10", stray);
      tag("20", stray);
    }
  }
  tag("0", "ENDSEC");
  tag("0", "EOF");
  return s;
}

// Model space drawn from pieces as the load reads them gives what one
// thread gives from the whole view geometry: the scene's origin from the
// header's extents, from the shapes' (none in the header), and from their
// median anchor (a stray entity makes the extents huge); limits reached
// early and late cut where one thread cuts.
TEST(ParallelPrimitives, PiecesOfALoadGiveWhatOneThreadGives) {
  constexpr int kEntities = 20000;
  const std::vector<std::pair<const char*, std::string>> drawings = {
      {"header extents", ManyEntities(kEntities, "9\n$EXTMIN\n10\n-5\n20\n-5\n9\n$EXTMAX\n10\n30000\n20\n10\n")},
      {"extents of the shapes", ManyEntities(kEntities, "")},
      {"median anchor", ManyEntities(kEntities, "", "1e9")},
  };
  for (const auto& [what, data] : drawings) {
    const auto whole = drawing::LoadDxfData(data, "d.dxf", {.viewGeometry = true, .threads = 1});
    const std::size_t bytes = BuildPrimitives(*whole->View()).bytes;
    const std::vector<std::pair<const char*, Limits>> limits = {
        {"no limit reached", Limits{}},
        {"shapes, late", Limits{.maxShapes = kEntities * 9 / 10}},
        {"shapes, early", Limits{.maxShapes = kEntities / 10}},
        {"bytes, late", Limits{.maxBytes = bytes * 9 / 10, .bytesPerEntity = 0}},
    };
    for (const auto& [limit, l] : limits) {
      SCOPED_TRACE(std::string(what) + ", " + limit);
      const Primitives one = BuildPrimitives(*whole->View(), l);
      EXPECT_EQ(one.truncated, std::string_view(limit) != "no limit reached");
      for (const unsigned threads : {2u, 7u}) {
        PrimitiveSink sink(l);
        drawing::LoadDxfData(data, "d.dxf", {.viewGeometry = true, .threads = threads,
                                             .chunkBytes = 16384, .modelSpace = &sink});
        ASSERT_TRUE(sink.Taken());
        EXPECT_EQ(Describe(sink.TakePrimitives()), Describe(one)) << threads << " threads";
      }
    }
  }
}

// Geometry handed over gives back the shapes of ranges drawn within the
// limits, in order, while later ranges are drawn. A limit reached far into
// model space (after many ranges were given back) must still cut where one
// thread cuts, from the shapes that remain; the block that model space
// refers to throughout stays.
TEST(ParallelPrimitives, HandedOverGeometryCutWhereOneThreadCuts) {
  namespace view = drawing::view;
  view::ViewGeometry g;
  g.layers.push_back({"0", 7, true});
  view::Block door{"Door", {0, 0, 0}, {}};
  for (int k = 0; k < 3; ++k)
    door.shapes.push_back(view::Shape{"0", 256, view::Line{{0, 0, 0}, {1.0 + k, 1, 0}}});
  g.blocks.push_back(std::move(door));
  constexpr int kShapes = 40000;
  for (int i = 0; i < kShapes; ++i) {
    view::Shape s;
    s.layer = "0";
    s.color = static_cast<std::int16_t>(1 + i % 7);
    if (i % 100 == 0)
      s.geometry = view::Insert{.block = "Door", .insertion = {i * 1.0, 0, 0}};
    else if (i % 2)
      s.geometry = view::Line{{i * 1.0, 0, 0}, {i * 1.0, 5, 0}};
    else
    {
      view::Text t;
      t.position = {i * 1.0, 2, 0};
      t.height = 1;
      t.text = std::to_string(i);
      s.geometry = std::move(t);
    }
    s.record = static_cast<std::uint32_t>(i);
    g.modelSpace.push_back(std::move(s));
  }
  const std::size_t bytes = BuildPrimitives(g).bytes;
  const std::vector<std::pair<const char*, Limits>> limits = {
      {"no limit reached", Limits{}},
      {"shapes, late", Limits{.maxShapes = 35000}},
      {"shapes, early", Limits{.maxShapes = 3000}},
      {"bytes, late", Limits{.maxBytes = bytes * 9 / 10, .bytesPerEntity = 0}},
  };
  for (const auto& [what, limit] : limits) {
    SCOPED_TRACE(what);
    const Primitives one = BuildPrimitives(g, limit);
    EXPECT_EQ(one.truncated, std::string_view(what) != "no limit reached");
    const std::string want = Describe(one);
    for (const unsigned threads : {1u, 2u, 7u})
      EXPECT_EQ(Describe(BuildPrimitives(std::make_unique<view::ViewGeometry>(g), limit,
                                         {.count = threads, .minRange = 1000})),
                want)
          << threads << " threads";
  }
}

}  // namespace
}  // namespace zuv::hostapp::geom
