// The export run behind the start button: checks the inputs, settles an
// existing output file, walks the model space and writes one coordinate line
// per matching entity, then reports the count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "export/ExportPorts.h"
#include "host/AcadHost.h"

namespace zuv::exporting {

struct ExportContext {
  ExportInputs& inputs;
  MessageBoxPort& messages;
  SettingsWriter& settings;
  WaitPointer* waitPointer = nullptr;                 // may be null
  std::shared_ptr<host::AcadDocument> document;       // CurrentDocument
  bool overwriteConfirmed = false;                    // OverwriteConfirmed
  // Where the lines go instead of the file named by the inputs (the batch
  // command's "-"); null for the file.
  std::FILE* outputStream = nullptr;
  // When set, overwriteConfirmed covers only this path (OverwriteConfirmedFile);
  // another existing output file is asked about.
  const std::string* confirmedFile = nullptr;
  // The owner of outputStream puts its file on the disk when the run ends
  // (fdatasync): the run then starts each written block on its way there.
  bool streamSynced = false;
  // Threads the run may format lines on; 0: as many as the process has cores.
  unsigned threads = 0;
};

enum class ExportOutcome {
  Written,            // the count message was shown
  NoFileName,
  NoEntityType,
  InvalidPattern,
  FileKept,           // existing file kept (No, Cancel, or deletion failed)
  UnknownEntityType,
  OpenFailed,
  WriteFailed,
};

struct ExportResult {
  ExportOutcome outcome = ExportOutcome::Written;
  std::int64_t written = 0;
};

// The host class name for an element type text ("Blockreferenz", "Kreis",
// "Punkt", "Text"), compared after upper-casing and without trimming; empty
// for any other text.
std::string_view ChosenClassName(std::string_view entityType);

// Whether the element type text chooses block references (and so the block
// name filter applies).
inline bool ChoosesBlockReferences(std::string_view entityType) {
  return ChosenClassName(entityType) == host::classes::BlockReference;
}

// Runs one export. Every end passes the common exit (file closed, pointer
// reset). The lines go to a temporary file beside the output file, which
// takes the output file's place only when it is complete: an existing file
// that the user agreed to replace stays as it was until then, and after any
// failure. A host operation that fails during the walk (host::HostError), or
// any other exception from a port, leaves the run after the common exit as
// that exception, with the incomplete file removed; the caller's event
// handling reports it. An empty document fails the same way at the
// walk (err::ObjectVariableNotSet).
//
// Messages, all through context.messages:
//   "Kein Dateiname angegeben, Abbruch"                      OK, stop icon
//   "Kein Elementtyp angegeben, Abbruch"                     OK, stop icon
//   "Ungültiges Filtermuster: <pattern>, Abbruch"            OK, stop icon
//     (before an existing output file is touched; the block pattern is
//     checked only for block references)
//   "Datei existiert bereits, überschreiben?"                Yes/No/Cancel
//   "Kann Datei <name> nicht zum Schreiben öffnen, Abbruch"  OK, stop icon
//   "Kann Datei <name> nicht ersetzen[, <reason>], Abbruch"  OK, stop icon
//     (an existing file that cannot be replaced, e.g. in a folder without
//     write permission; it stays as it was)
//   "Fehler beim Schreiben der Datei <name>, Abbruch"        OK, stop icon
//     (a line or the closing failed; the incomplete file is removed and an
//     existing file stays as it was)
//   "<count> Entities geschrieben"                           OK, no icon
// The output file is closed before the closing message, so that a failure
// of the closing is reported instead of the count.
ExportResult RunExport(ExportContext& context);

}  // namespace zuv::exporting
