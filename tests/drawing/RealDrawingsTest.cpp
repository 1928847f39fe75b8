// Drawings written by other programs, as Debian's librecad-data ships them:
// its parts library and hatch patterns (dxflib, dxfrw and older writers).
// Skipped where the package is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace {

namespace fs = std::filesystem;
using namespace zuv::drawing;

const fs::path kRoot = "/usr/share/librecad";

TEST(RealDrawings, EveryDrawingOfThePartsLibraryLoads) {
  if (!fs::is_directory(kRoot)) GTEST_SKIP() << "librecad-data is not installed";
  std::size_t loaded = 0;
  for (const auto& e : fs::recursive_directory_iterator(kRoot)) {
    if (!e.is_regular_file() || e.path().extension() != ".dxf") continue;
    EXPECT_NO_THROW(LoadDxf(e.path())) << e.path();
    ++loaded;
  }
  EXPECT_GT(loaded, 1000u);
}

// dxflib 2.0 ended the HEADER after $HANDSEED and went on with header
// variables: read as such, with one warning naming the line.
TEST(RealDrawings, DxflibHeadersAfterAnEarlyEndsecLoadWithAWarning) {
  if (!fs::is_directory(kRoot)) GTEST_SKIP() << "librecad-data is not installed";
  for (const char* name : {"library/misc/a3.dxf", "library/misc/screw.dxf", "library/misc/t-part.dxf",
                           "library/misc/tux.dxf", "library/templates/empty.dxf",
                           "patterns/misc01.dxf"}) {
    const auto d = LoadDxf(kRoot / name);
    ASSERT_EQ(d->Warnings().size(), 1u) << name;
    EXPECT_EQ(d->Warnings()[0].line, 17u) << name;
    EXPECT_EQ(d->Warnings()[0].message.rfind("line 17: header variables after the end", 0), 0u)
        << name << ": " << d->Warnings()[0].message;
  }
  // The drawing's content is all there: a3's title block circles.
  EXPECT_GT(LoadDxf(kRoot / "library/misc/a3.dxf")->Entities().size(), 14u);
}

}  // namespace
