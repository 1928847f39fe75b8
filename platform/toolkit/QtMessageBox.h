// The message-box port on QMessageBox: title "ZUV_Vennrik", OK or Yes/No/
// Cancel, the stop icon or none, the first button the default; closing the
// box answers Cancel (OK for an OK box).
#pragma once

#include "export/ExportPorts.h"

class QWidget;

namespace zuv::toolkit {

class QtMessageBox final : public exporting::MessageBoxPort {
 public:
  // Boxes are centred on the active window of the program when there is one.
  exporting::MsgAnswer Show(std::string_view text, exporting::MsgButtons buttons,
                            exporting::MsgIcon icon) override;
};

// Loads Qt's own translations for the user's language once per application
// (so that standard buttons read "Ja", "Nein", "Abbrechen" in German), unless
// the host has installed them already. Needs a QCoreApplication.
void InstallQtTranslations();

}  // namespace zuv::toolkit
