// Primitives drawn in ranges on several threads against one thread: the
// same items in the same order, the same bounds, and the same cut where a
// limit is reached.
#include <gtest/gtest.h>

#include <filesystem>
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
        for (std::size_t k = 0; k < item.count; ++k) {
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
  for (const fs::path dir : {fs::path(ZUV_GEOMETRY_FIXTURES), fs::path(ZUV_DXF_FIXTURES)})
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
  std::size_t drawn = 0;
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
    }
  }
  EXPECT_GT(drawn, 20u);
}

}  // namespace
}  // namespace zuv::hostapp::geom
