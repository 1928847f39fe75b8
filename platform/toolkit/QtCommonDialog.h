// CommonDialog1 on QFileDialog: the common dialog component's properties
// handed to Qt's own file dialog, which asks no overwrite question unless the
// OverwritePrompt flag is set. The dialog is owned by the owner's window,
// speaks the user's language (Qt's translations) and gives the owner its
// activation and focus back when it closes.
#pragma once

#include <QStringList>

#include "support/ZUV_FILEDIALOG.h"

class QWidget;

namespace zuv::toolkit {

class QtCommonDialog final : public support::CommonDialog {
 public:
  explicit QtCommonDialog(QWidget* owner) : owner_(owner) {}
  void ShowOpen() override { Run(false); }
  void ShowSave() override { Run(true); }

 private:
  void Run(bool save);
  QWidget* owner_;
};

// The file type list "description|pattern|description|pattern" as Qt name
// filters "description (patterns)", for a dialog that shows only the
// descriptions (an empty description shows the pattern in parentheses).
// Patterns joined by ";" become a blank-separated list; "*.*" becomes "*",
// so that it lists every file. Throws std::invalid_argument for an odd
// number of parts.
QStringList QtNameFilters(const std::string& filter);

}  // namespace zuv::toolkit
