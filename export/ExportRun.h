// The export run behind the start button: checks the inputs, settles an
// existing output file, walks the model space and writes one coordinate line
// per matching entity, then reports the count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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

// Runs one export. Every end passes the common exit (file closed, pointer
// reset). A host operation that fails during the walk (host::HostError)
// leaves the run after the common exit, with the incomplete file removed;
// the caller's event handling reports it.
ExportResult RunExport(ExportContext& context);

}  // namespace zuv::exporting
