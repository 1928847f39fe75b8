// Private to the view geometry builder's files: the readers of the shape
// kinds whose groups need more than the common fields, from an entity's
// tags.
#pragma once

#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/drawing/ViewGeometryBuilder.h"

namespace zuv::drawing {

inline bool Finite(const Point& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

view::Hatch ReadHatch(std::span<const ViewTag> tags);
view::Spline ReadSpline(std::span<const ViewTag> tags);
view::Leader ReadLeader(std::span<const ViewTag> tags);
view::Mesh ReadMesh(std::span<const ViewTag> tags);
view::MLeader ReadMLeader(std::span<const ViewTag> tags,
                          const std::function<std::string(std::string_view)>* decode);
view::Wipeout ReadWipeout(std::span<const ViewTag> tags);

}  // namespace zuv::drawing
