// Object coordinate systems: the arbitrary axis algorithm of the DXF format.
// An entity whose extrusion is not (0,0,1) stores its points in its own
// coordinate system; Ocs converts them to world coordinates.
#pragma once

#include "host/AcadHost.h"

namespace zuv::drawing {

class Ocs {
 public:
  // extrusion: the entity's 210/220/230. A zero or non-finite vector is
  // taken as the default (0,0,1).
  explicit Ocs(const host::Point& extrusion);

  // True when the system is the world system (nothing to convert).
  bool IsWorld() const noexcept { return world_; }
  host::Point ToWorld(const host::Point& p) const noexcept;

  const host::Point& AxisX() const noexcept { return ax_; }
  const host::Point& AxisY() const noexcept { return ay_; }
  const host::Point& AxisZ() const noexcept { return az_; }

 private:
  bool world_ = true;
  host::Point ax_{1, 0, 0};
  host::Point ay_{0, 1, 0};
  host::Point az_{0, 0, 1};
};

}  // namespace zuv::drawing
