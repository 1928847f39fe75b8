/*
 * Builds the dialog's file type list from one extension, sets the properties, shows the dialog and
 * reads the outcome back from Dialog.FileName. The setup stands outside the try block and the show
 * inside it, which separates the failures that reach the caller from those that become an empty
 * text.
 */
#include "support/ZUV_FILEDIALOG.h"

#include <exception>

#include "support/TextCase.h"
#include "support/ZUV_STRING.h"

namespace zuv::support {

std::string ZUV_SHOWFILEDIALOG(CommonDialog& Dialog, std::string_view Mode,
                               std::string_view Extension, bool AllFiles,
                               std::string_view Title, std::string_view InitDir,
                               bool MustExist, std::string_view FileName) {
  if (Extension.empty()) return std::string();

  std::string extension(Extension);
  // Field 1 is the part behind the first dot: ".dwg" and "x.dwg.bak" both give "dwg".
  if (ZUV_SEPARATORCOUNT(extension, ".") > 0) extension = ZUV_GETFIELD(extension, 1, ".");
  const std::string pattern = "*." + extension;
  std::string filter = "(" + pattern + ")|" + pattern;
  // For the extension "*" the first pair already matches all files, so no second one is added.
  if (AllFiles && pattern != "*.*") filter += "|Alle Dateien (*.*)|*.*";

  // Preparing the dialog: failures here pass on to the caller.
  Dialog.DialogTitle = std::string(Title);
  Dialog.Filter = filter;
  Dialog.FileName = std::string(FileName);
  Dialog.FilterIndex = 1;
  int flags = 0;
  if (MustExist) flags += filedialog_flags::FileMustExist;
  flags += filedialog_flags::HideReadOnly + filedialog_flags::PathMustExist;
  Dialog.Flags = flags;
  Dialog.CancelError = true;
  Dialog.InitDir = std::string(InitDir);

  // Showing it: a cancel or any other failure gives an empty result.
  try {
    const std::string mode = text::UpperCase(Mode);
    if (mode == "OPEN") {
      Dialog.ShowOpen();
    } else if (mode == "SAVE") {
      Dialog.ShowSave();
    }
    return Dialog.FileName;
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace zuv::support
