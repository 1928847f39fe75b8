/*
 * Shows Qt's own file dialog for the open and save requests of a common dialog object. Run reads
 * the object's fields into the dialog, waits for the user, and writes the chosen path and filter
 * number back only on success.
 */
#include "platform/toolkit/QtCommonDialog.h"

#include "platform/toolkit/ModalOwner.h"
#include "platform/toolkit/QtMessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <stdexcept>

namespace zuv::toolkit {

// "Text|*.txt;*.text|All|*.*" gives "Text (*.txt *.text)" and "All (*)". A trailing bar after a
// complete pair makes the number of parts odd and throws.
QStringList QtNameFilters(const std::string& filter) {
  QStringList result;
  if (filter.empty()) return result;
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  if (parts.size() % 2 != 0)
    throw std::invalid_argument("Invalid file type list '" + filter +
                                "': descriptions and patterns must come in pairs");
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // As in the platform's file dialogs, *.* stands for every file, also
    // one without a dot in its name.
    for (QString& pattern : patterns)
      if (pattern.trimmed() == QLatin1String("*.*")) pattern = QStringLiteral("*");
    const QString description =
        parts[i].isEmpty() ? QLatin1Char('(') + parts[i + 1] + QLatin1Char(')') : parts[i];
    result << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                  QLatin1Char(')');
  }
  return result;
}

void QtCommonDialog::Run(bool save) {
  using namespace support::filedialog_flags;
  InstallQtTranslations();
  // Declared before the dialog so that it is destroyed after it: the focus goes back once the
  // dialog is gone, also when an exception leaves this function.
  FocusReturn focusReturn(owner_);
  QFileDialog dialog(owner_, QString::fromStdString(DialogTitle));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The list shows the descriptions only; the patterns Qt matches with are
  // in the parentheses that follow them.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Opening asks for an existing file whatever the flags say; saving does so only with
  // FileMustExist.
  dialog.setFileMode((Flags & FileMustExist) || !save ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Flags & OverwritePrompt));
  dialog.setOption(QFileDialog::ReadOnly, false);

  const QStringList filters = QtNameFilters(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1. A value out of range leaves the dialog's own choice.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
      dialog.selectNameFilter(filters[FilterIndex - 1]);
  }
  const QString initDir = QString::fromStdString(InitDir);
  if (!initDir.isEmpty() && QFileInfo(initDir).isDir()) dialog.setDirectory(initDir);
  const QString fileName = QString::fromStdString(FileName);
  if (!fileName.isEmpty()) {
    // A name with a folder part opens in that folder when it exists.
    const QFileInfo info(fileName);
    // A bare name must not get here: its dir() is the current folder, which would replace InitDir.
    if (fileName.contains(QLatin1Char('/')) && info.dir().exists())
      dialog.setDirectory(info.dir());
    dialog.selectFile(info.fileName());
  }

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    // Without CancelError the caller gets no exception, and FileName and FilterIndex keep their
    // old values.
    if (CancelError) throw support::CommonDialogCancel();
    return;
  }
  const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().first());
  // Checked before FileName is set, so a failure leaves the fields unchanged.
  if ((Flags & PathMustExist) && !QFileInfo(chosen).dir().exists())
    throw std::runtime_error("The folder of '" + chosen.toStdString() + "' does not exist");
  FileName = chosen.toStdString();
  // The dialog names the selected entry by its description alone.
  const QString selected = dialog.selectedNameFilter();
  FilterIndex = 0;
  // The added " (" keeps "Text" from matching "Text files (*.txt)". Of equal descriptions the
  // first wins, and no match leaves 0.
  for (qsizetype i = 0; i < filters.size(); ++i)
    if (filters[i] == selected || filters[i].startsWith(selected + QStringLiteral(" ("))) {
      FilterIndex = static_cast<int>(i) + 1;
      break;
    }
}

}  // namespace zuv::toolkit
