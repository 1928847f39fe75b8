/*
 * Writes one CSV export to a stream the caller has already opened. RunCsvExport checks the inputs
 * and filter patterns before it writes the header, so a refused run leaves the stream untouched.
 * Entities that pass the class, layer and block tests become lines in a memory buffer, which goes
 * to the stream in pieces of about 1 MiB. A failed write stops the loop and is reported once,
 * after it. A missing stream or drawing throws instead of giving an outcome.
 */
#include "CsvExport.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "export/CoordinateFormat.h"
#include "export/FilterPattern.h"
#include "support/TextCase.h"

namespace zuv::batch {
namespace {

using namespace zuv::exporting;

// The element type column: the dialog's spelling of the chosen type.
std::string_view TypeText(std::string_view className) {
  if (className == kBlockReferenceClass) return "Blockreferenz";
  if (className == kCircleClass) return "Kreis";
  if (className == kPointClass) return "Punkt";
  return "Text";
}

// Match results per distinct name (layers and block names repeat).
class CachedPattern {
 public:
  // Lets the PatternError of a bad pattern through; RunCsvExport turns it into a message. The
  // pattern must be upper case already, since Matches upper-cases the name.
  explicit CachedPattern(std::string_view pattern) : pattern_(pattern) {}
  bool Matches(std::string_view name) {
    if (auto it = results_.find(std::string(name)); it != results_.end()) return it->second;
    const bool result = pattern_.Matches(text::UpperCase(name));
    results_.emplace(std::string(name), result);
    return result;
  }

 private:
  FilterPattern pattern_;
  std::unordered_map<std::string, bool> results_;
};

}  // namespace

void AppendCsvField(std::string& line, std::string_view field) {
  // A field such as A"B becomes "A""B"; an empty field stays empty, without quotes.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(field);
    return;
  }
  line.push_back('"');
  for (char c : field) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

void AppendCsvNumber(std::string& line, double value) {
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so 32
  // are enough. to_chars ignores the locale, so the decimal sign cannot turn into a comma. It
  // picks the shorter notation: 1500 stays 1500, but 100000 becomes 1e+05.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) throw std::logic_error("number text does not fit");
  line.append(text, end);
}

ExportResult RunCsvExport(ExportContext& context) {
  ExportInputs& inputs = context.inputs;
  ExportResult result;
  const auto refuse = [&](const std::string& text, ExportOutcome outcome) {
    context.messages.Show(text, MsgButtons::Ok, MsgIcon::Stop);
    result.outcome = outcome;
    return result;
  };
  const std::string fileName = inputs.FileName();
  if (text::Trim(fileName).empty())
    return refuse("Kein Dateiname angegeben, Abbruch", ExportOutcome::NoFileName);
  if (text::Trim(inputs.EntityType()).empty())
    return refuse("Kein Elementtyp angegeben, Abbruch", ExportOutcome::NoEntityType);
  const std::string_view className = ChosenClassName(inputs.EntityType());
  // This outcome comes back without a message.
  if (className.empty()) {
    result.outcome = ExportOutcome::UnknownEntityType;
    return result;
  }
  if (!context.outputStream) throw std::logic_error("RunCsvExport needs an output stream");

  const bool blockReferences = className == kBlockReferenceClass;
  // " wall* " becomes "WALL*", and a blank filter becomes "*", which takes every name.
  const auto patternText = [](const std::string& t) {
    const std::string trimmed(text::Trim(text::UpperCase(t)));
    return trimmed.empty() ? std::string("*") : trimmed;
  };
  const std::string layerText = patternText(inputs.LayerFilter());
  const std::string blockText = patternText(inputs.BlockFilter());
  // blocks stays empty unless block references are exported; the loop may use it only under
  // blockReferences.
  std::optional<CachedPattern> layers, blocks;
  try {
    layers.emplace(layerText);
  } catch (const PatternError&) {
    return refuse("Ungültiges Filtermuster: " + layerText + ", Abbruch", ExportOutcome::InvalidPattern);
  }
  if (blockReferences) {
    try {
      blocks.emplace(blockText);
    } catch (const PatternError&) {
      return refuse("Ungültiges Filtermuster: " + blockText + ", Abbruch",
                    ExportOutcome::InvalidPattern);
    }
  }
  if (!context.document)
    throw host::HostError(host::err::ObjectVariableNotSet, "No drawing is open");

  std::FILE* out = context.outputStream;
  bool failed = std::fwrite(kCsvHeader.data(), 1, kCsvHeader.size(), out) != kCsvHeader.size();
  const std::string_view typeText = TypeText(className);
  std::string buffer;
  buffer.reserve(1 << 20);
  const auto flush = [&] {
    // Once a write has failed, later text is dropped, so nothing follows a gap in the output.
    if (!failed && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) failed = true;
    buffer.clear();
  };
  auto entities = context.document->ModelSpace();
  while (const host::AcadEntity* entity = entities->Next()) {
    if (failed) break;
    if (entity->ObjectName() != className) continue;
    const std::string_view layer = entity->Layer();
    if (!layers->Matches(layer)) continue;
    // Stays empty for the other classes, whose lines then end in a comma: 1.5,2,0,Kreis,A,
    std::string_view blockName;
    if (blockReferences) {
      blockName = entity->GetText("name");
      if (!blocks->Matches(blockName)) continue;
    }
    const host::Point p = EntityPoint(*entity, className);
    AppendCsvNumber(buffer, p.X);
    buffer.push_back(',');
    AppendCsvNumber(buffer, p.Y);
    buffer.push_back(',');
    AppendCsvNumber(buffer, p.Z);
    buffer.push_back(',');
    buffer.append(typeText);
    buffer.push_back(',');
    AppendCsvField(buffer, layer);
    buffer.push_back(',');
    AppendCsvField(buffer, blockName);
    buffer.append("\r\n");
    ++result.written;
    if (buffer.size() >= (1u << 20)) flush();
  }
  flush();
  // fwrite may only have filled the stream's own buffer, so an error such as a full disk can first
  // show in fflush.
  if (failed || std::fflush(out) != 0 || std::ferror(out))
    return refuse("Fehler beim Schreiben der Datei " + fileName + ", Abbruch", ExportOutcome::WriteFailed);
  // Must remain the last message of a successful run: RunJob takes the last one off as the count
  // and puts it back after the file is in place.
  context.messages.Show(std::to_string(result.written) + " Entities geschrieben", MsgButtons::Ok,
                        MsgIcon::None);
  result.outcome = ExportOutcome::Written;
  return result;
}

}  // namespace zuv::batch
