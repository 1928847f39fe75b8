// The message-box port on QMessageBox: title "ZUV_Vennrik", OK or Yes/No/
// Cancel, the stop icon or none, the first button the default; closing the
// box answers Cancel (OK for an OK box).
#pragma once

#include <functional>

#include "support/Ports.h"

class QWidget;

namespace zuv::toolkit {

class QtMessageBox final : public ports::MessageBoxPort {
 public:
  // owner answers the window that owns the boxes (the export dialog); the
  // boxes are centred over it, wide enough for their title, and give it the
  // activation and its focus back when they close. Without an owner, or
  // while it is hidden, the program's active window owns them.
  using Owner = std::function<QWidget*()>;
  explicit QtMessageBox(Owner owner = {}) : owner_(std::move(owner)) {}
  void SetOwner(Owner owner) { owner_ = std::move(owner); }

  ports::MsgAnswer Show(std::string_view text, ports::MsgButtons buttons,
                            ports::MsgIcon icon) override;

 private:
  Owner owner_;
};

// Loads Qt's own translations for the user's language once per application
// (so that standard buttons read "Ja", "Nein", "Abbrechen" in German), unless
// the host has installed them already. Needs a QCoreApplication.
void InstallQtTranslations();

}  // namespace zuv::toolkit
