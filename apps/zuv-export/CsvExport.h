// The export run's CSV form: one line per matching model-space entity with
// X, Y, Z (the shortest text that reads back to the same double), the
// element type, the layer and the block name, after a header line. Fields
// are separated by commas and quoted as RFC 4180 says; lines end with CR LF.
#pragma once

#include <string>
#include <string_view>

#include "export/ExportRun.h"

namespace zuv::batch {

inline constexpr std::string_view kCsvHeader = "X,Y,Z,Elementtyp,Layer,BlockName\r\n";

// Appends the field, in double quotes when it holds a comma, a double quote,
// CR or LF (a double quote inside is doubled).
void AppendCsvField(std::string& line, std::string_view field);

// Appends the shortest decimal text that reads back to exactly `value`.
void AppendCsvNumber(std::string& line, double value);

// Runs the export with the same inputs, matching and messages as
// exporting::RunExport, writing CSV lines to context.outputStream, which
// must be set (the caller settles the output file).
exporting::ExportResult RunCsvExport(exporting::ExportContext& context);

}  // namespace zuv::batch
