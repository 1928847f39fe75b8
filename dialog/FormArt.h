// The dialog's two small pictures, drawn for this project.
#pragma once

#include <QIcon>

namespace zuv::dialog {

// 16 x 16: a sheet with a coordinate cross and a point, the window icon.
QIcon WindowIcon();
// 16 x 16: a yellow open folder, the picture of the file choice button.
QIcon OpenFolderIcon();

}  // namespace zuv::dialog
