// Each entity family's fixture drawing (made by make_fixtures.py) drawn
// offscreen and checked by pixels: ink where the entity is, none where it
// is not, the colour where it matters. The probes name boxes in world
// coordinates; the window (0, 0)-(100, 80) is drawn at 5 pixels a unit.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTextStream>
#include <cmath>
#include <filesystem>
#include <string>

#include "BuildPrimitives.h"
#include "Render.h"
#include "platform/drawing/DxfReader.h"

namespace zuv::hostapp::geom {
namespace {

constexpr int kWidth = 500, kHeight = 400;
constexpr double kPixels = 5.0;  // per drawing unit

struct Probe {
  QString kind;
  QRgb rgb = 0;
  QRectF box;
  QString line;
};

std::vector<Probe> ReadProbes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
  std::vector<Probe> probes;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty()) continue;
    const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
    Probe p;
    p.kind = w[0];
    p.line = line;
    int at = 1;
    if (p.kind == QLatin1String("rgb")) {
      p.rgb = qRgb(w[1].toInt(), w[2].toInt(), w[3].toInt());
      at = 4;
    }
    p.box = QRectF(QPointF(w[at].toDouble(), w[at + 1].toDouble()),
                   QPointF(w[at + 2].toDouble(), w[at + 3].toDouble()));
    probes.push_back(p);
  }
  return probes;
}

QImage Draw(const std::string& name) {
  const auto drawing = drawing::LoadDxf(std::filesystem::path(ZUV_GEOMETRY_FIXTURES) / (name + ".dxf"),
                                        drawing::LoadOptions{.viewGeometry = true});
  const Primitives prims = BuildPrimitives(*drawing->View());
  return Render(prims, QRectF(0, 0, 100, 80), kWidth, kHeight);
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
         std::abs(qBlue(a) - qBlue(b)) < 40;
}

// Pixels of the box (world, y up) that are ink / of that colour.
int Count(const QImage& image, const QRectF& box, bool (*match)(QRgb, QRgb), QRgb want) {
  const int x0 = static_cast<int>(std::floor(box.left() * kPixels));
  const int x1 = static_cast<int>(std::ceil(box.right() * kPixels));
  const int y0 = static_cast<int>(std::floor(kHeight - box.bottom() * kPixels));
  const int y1 = static_cast<int>(std::ceil(kHeight - box.top() * kPixels));
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x)
      if (match(image.pixel(x, y), want)) ++n;
  return n;
}

bool Ink(QRgb pixel, QRgb) { return !Near(pixel, kBackground); }

class FixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureTest, ShowsInkWhereTheEntitiesAreAndNoneElsewhere) {
  const std::string name = GetParam();
  const QImage image = Draw(name);
  const auto probes = ReadProbes(QString::fromStdString(
      (std::filesystem::path(ZUV_GEOMETRY_FIXTURES) / (name + ".probes")).string()));
  ASSERT_FALSE(probes.empty());
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.line.toStdString());
    if (p.kind == QLatin1String("ink"))
      EXPECT_GT(Count(image, p.box, Ink, 0), 0);
    else if (p.kind == QLatin1String("none"))
      EXPECT_EQ(Count(image, p.box, Ink, 0), 0);
    else if (p.kind == QLatin1String("rgb"))
      EXPECT_GT(Count(image, p.box, Near, p.rgb), 0);
    else
      ADD_FAILURE() << "unknown probe";
  }
  if (::testing::Test::HasFailure())
    image.save(QString::fromStdString("/tmp/zuv-pixeltest-" + name + ".png"));
}

// Primitives name the entity record they were drawn for; an attribute its
// block reference.
TEST(FixtureEntities, PrimitivesNameTheirEntityRecords) {
  const auto drawing = drawing::LoadDxf(std::filesystem::path(ZUV_GEOMETRY_FIXTURES) / "attrib.dxf",
                                        drawing::LoadOptions{.viewGeometry = true});
  const Primitives prims = BuildPrimitives(*drawing->View());
  int texts = 0;
  for (const Primitive& p : prims.items) {
    ASSERT_LT(p.entity, drawing->Entities().size());
    const auto object = drawing->Entity(p.entity).ObjectName();
    if (p.kind == Kind::Text) {
      const TextRun run = prims.Text(p);
      ++texts;
      EXPECT_EQ(object, run.text == QStringLiteral("FREI") ? "AcDbAttributeDefinition"
                                                           : "AcDbBlockReference")
          << run.text.toStdString();
      EXPECT_NE(run.text, QStringLiteral("TYP"));  // a constant one shows its value
    } else {
      EXPECT_EQ(object, "AcDbBlockReference");  // the block's circle
    }
  }
  EXPECT_EQ(texts, 3);  // "A-17", "K1" (constant) and a definition's tag; the hidden one not
}

INSTANTIATE_TEST_SUITE_P(Families, FixtureTest,
                         ::testing::Values("hatch", "mtext", "columns", "text", "ellipse", "spline",
                                           "dimension", "table", "polyline", "attrib", "leader",
                                           "faces", "rays", "meshes", "wipeout"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace zuv::hostapp::geom
