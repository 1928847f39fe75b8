// CommonDialog1 on QFileDialog: the common dialog component's properties
// handed to Qt's own file dialog, which asks no overwrite question unless the
// OverwritePrompt flag is set.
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
// filters ("description (pattern)"); a description that ends with its
// pattern in parentheses is taken as it is. Throws std::invalid_argument for
// an odd number of parts.
QStringList QtNameFilters(const std::string& filter);

}  // namespace zuv::toolkit
