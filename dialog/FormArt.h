// The dialog's two pictures, drawn for this project as SVG and rendered at
// every size a screen asks for, so they stay sharp at any scale factor.
#pragma once

#include <QIcon>

namespace zuv::dialog {

// A sheet with a coordinate cross and a point, the window icon: 16 to 256 px.
QIcon WindowIcon();
// A yellow open folder, the picture of the file choice button (16 px at
// scale 1, with pixmaps for the higher scale factors).
QIcon OpenFolderIcon();

}  // namespace zuv::dialog
