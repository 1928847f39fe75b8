// The arbitrary axis algorithm.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/drawing/Ocs.h"

namespace {

using zuv::drawing::Ocs;
using zuv::host::Point;

struct Case {
  const char* what;
  Point extrusion, ocs, world;
};

TEST(Ocs, ToWorld) {
  const double n = 1.0 / std::sqrt(1.0 + 0.01 * 0.01);
  const Case cases[] = {
      {"default", {0, 0, 1}, {1, 2, 3}, {1, 2, 3}},
      {"zero vector means default", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
      {"mirrored", {0, 0, -1}, {1, 2, 3}, {-1, 2, -3}},
      {"not normalised", {0, 0, -5}, {1, 2, 3}, {-1, 2, -3}},
      {"along X", {1, 0, 0}, {1, 2, 3}, {3, 1, 2}},
      {"oblique", {0.6, 0, 0.8}, {1, 2, 3}, {0.2, 1, 3.6}},
      // Lengths whose squares leave the range of doubles.
      {"tiny", {0, 0, -1e-200}, {1, 2, 3}, {-1, 2, -3}},
      {"tiny oblique", {0.6e-170, 0, 0.8e-170}, {1, 2, 3}, {0.2, 1, 3.6}},
      {"huge", {0, 0, -1e300}, {1, 2, 3}, {-1, 2, -3}},
      {"huge oblique", {0.6e200, 0, 0.8e200}, {1, 2, 3}, {0.2, 1, 3.6}},
      {"subnormal along X", {4e-320, 0, 0}, {1, 2, 3}, {3, 1, 2}},
      // |Nx| < 1/64: the X axis comes from world Y x N, not world Z x N.
      {"near Z", {0.01, 0, 1}, {1, 0, 0}, {n, 0, -0.01 * n}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Point w = Ocs(c.extrusion).ToWorld(c.ocs);
    EXPECT_NEAR(w.X, c.world.X, 1e-12);
    EXPECT_NEAR(w.Y, c.world.Y, 1e-12);
    EXPECT_NEAR(w.Z, c.world.Z, 1e-12);
  }
  EXPECT_TRUE(Ocs({0, 0, 2}).IsWorld());
  EXPECT_FALSE(Ocs({0, 0, -1}).IsWorld());
}

}  // namespace
