// Saving and restoring the marked controls of any dialog (Tag contains
// "RegSave", any letter case).
#pragma once

#include "settings/FormControls.h"

namespace zuv::settings {

void ZUV_SAVECONTROLS(Form& form);
void ZUV_RESTORECONTROLS(Form& form);

}  // namespace zuv::settings
