// Preparing and showing the common file dialog for opening or saving a file.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "host/AcadHost.h"

namespace zuv::support {

// The common file dialog component: the properties the caller sets before
// showing it, and the open and save dialogs. A toolkit provides the real one
// (CommonDialog1); tests provide scripted ones.
class CommonDialog {
 public:
  virtual ~CommonDialog() = default;

  std::string DialogTitle;
  // Pairs of description and pattern, all parts separated by "|".
  std::string Filter;
  // The name shown at the start; after a show, the full path chosen.
  std::string FileName;
  // The selected pair of Filter, counted from 1.
  int FilterIndex = 0;
  // The platform's open/save flags (FileMustExist, HideReadOnly, PathMustExist, ...).
  int Flags = 0;
  // When set, a cancel by the user is thrown as CommonDialogCancel.
  bool CancelError = false;
  std::string InitDir;

  // Modal; return when the user closes the dialog. Throw CommonDialogCancel
  // on a cancel while CancelError is set, std::exception on other failures.
  virtual void ShowOpen() = 0;
  virtual void ShowSave() = 0;
};

namespace filedialog_flags {
inline constexpr int HideReadOnly = 0x4;
inline constexpr int OverwritePrompt = 0x2;
inline constexpr int PathMustExist = 0x800;
inline constexpr int FileMustExist = 0x1000;
}  // namespace filedialog_flags

// The cancel of a common dialog whose CancelError is set: a host failure
// with the platform's number for it.
class CommonDialogCancel : public host::HostError {
 public:
  static constexpr int Number = 32755;
  CommonDialogCancel() : host::HostError(Number, "Cancel was selected.") {}
};

// Prepares Dialog (title, a file type list built from Extension and, with
// AllFiles, "Alle Dateien (*.*)", FileName, the first type selected, the
// flags, cancel as failure, InitDir) and shows it for Mode "OPEN" or "SAVE"
// (any case). Returns the chosen full path, or an empty text for an empty
// Extension, a cancel or a failure of the shown dialog. A failure while
// preparing the dialog passes on.
std::string ZUV_SHOWFILEDIALOG(CommonDialog& Dialog, std::string_view Mode,
                               std::string_view Extension, bool AllFiles,
                               std::string_view Title, std::string_view InitDir,
                               bool MustExist, std::string_view FileName);

}  // namespace zuv::support
