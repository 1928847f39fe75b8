// The 256-colour index of CAD drawings (ACI) as RGB.
#pragma once

#include <QColor>

namespace zuv::hostapp {

// 1..255: the standard palette; 7 is white (the view's background is dark);
// anything else (0 by block, 256 by layer, out of range) gives white.
QColor AciColor(int index);

}  // namespace zuv::hostapp
