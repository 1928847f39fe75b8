/*
 * Answers for a single entity whether an export would write it and with which point. Construction
 * turns the filter texts into compiled patterns, and Selects then tests class, layer and block
 * name in that order. Patterns and names are both upper-cased, so case never decides a match.
 */
#include "export/EntitySelection.h"

#include "export/CoordinateFormat.h"
#include "export/ExportRun.h"
#include "support/TextCase.h"

namespace zuv::exporting {

std::string FilterPatternText(std::string_view filter) {
  std::string text(text::Trim(text::UpperCase(filter)));
  // Blank input also ends here: "  " gives "*", while " wall* " gives "WALL*".
  return text.empty() ? std::string("*") : text;
}

namespace {
FilterPattern Compile(const std::string& text) {
  try {
    return FilterPattern(text);
  } catch (const PatternError&) {
    throw PatternError(text);
  }
}
}  // namespace

EntitySelection::EntitySelection(std::string_view entityType, std::string_view layerFilter,
                                 std::string_view blockFilter)
    : className_(ChosenClassName(entityType)) {
  // Compiled even for an unknown element type, so a bad layer pattern throws there too.
  layer_.emplace(Compile(FilterPatternText(layerFilter)));
  if (className_ == kBlockReferenceClass) block_.emplace(Compile(FilterPatternText(blockFilter)));
}

bool EntitySelection::Selects(const host::AcadEntity& entity) const {
  // Without the empty check, an unknown type would match an entity reporting an empty class name.
  if (className_.empty() || entity.ObjectName() != className_) return false;
  if (!layer_->Matches(text::UpperCase(entity.Layer()))) return false;
  // An unset block_ means no block test, so "name" is read only from block references.
  return !block_ || block_->Matches(text::UpperCase(entity.GetText("name")));
}

std::optional<ExportPoint> ExportPointOf(const host::AcadEntity& entity) {
  const std::string_view name = entity.ObjectName();
  for (const std::string_view known :
       {kBlockReferenceClass, kCircleClass, kPointClass, kTextClass}) {
    // Returns the constant, not the host's text, so className stays valid after the entity is
    // gone.
    if (name == known) return ExportPoint{known, EntityPoint(entity, known)};
  }
  return std::nullopt;
}

}  // namespace zuv::exporting
