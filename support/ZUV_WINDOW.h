// Window z-order: raising a window to the front of all others without
// leaving it in the topmost band.
#pragma once

#include <QWidget>

namespace zuv::support {

// Brings the top-level window with this handle in front of all other windows
// and activates it. Does nothing for a handle of no window of this program.
void ZUV_SETTOPMOST(WId hWnd);
// Takes the window out of the stay-on-top band (keeps its position, size
// and visibility). Does nothing for an unknown handle.
void ZUV_SETNOTOPMOST(WId hWnd);

}  // namespace zuv::support
