// The drawing's primitives (geometry/BuildPrimitives.h) as the view shows them.
//
// Scene coordinates are world coordinates minus `origin`, so that survey
// coordinates of millions of units keep their precision in the view, and
// divided by `unit` when the drawing spans more than a million units (stray
// entities at 1e20): Qt's transforms take scales below 1e-6 for singular.
#pragma once

#include "geometry/BuildPrimitives.h"
#include "geometry/Transform.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp {

using geom::Affine3;
using SceneContent = geom::Primitives;
using SceneLimits = geom::Limits;

inline SceneContent BuildSceneContent(const drawing::view::ViewGeometry& geometry,
                                      const SceneLimits& limits = {}) {
  return geom::BuildPrimitives(geometry, limits);
}

}  // namespace zuv::hostapp
