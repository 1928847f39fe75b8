// Which model-space entities an export writes, and which point it writes for
// each, for callers that preview or inspect a run's choice without running
// it. The export run decides the same way (same class names, patterns and
// points).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "export/FilterPattern.h"
#include "host/AcadHost.h"

namespace zuv::exporting {

// The element type texts the run knows (ChosenClassName), in the dialog's
// order.
inline constexpr std::array<std::string_view, 4> kEntityTypeTexts = {"Blockreferenz", "Kreis",
                                                                     "Punkt", "Text"};

// A filter text as the run compiles it: upper-cased and trimmed; an empty
// filter stands for "*".
std::string FilterPatternText(std::string_view filter);

class EntitySelection {
 public:
  // Throws PatternError for a pattern without meaning (the layer pattern is
  // checked first; the block pattern only for block references), with the
  // offending pattern text as its message. An unknown element type selects
  // nothing.
  EntitySelection(std::string_view entityType, std::string_view layerFilter,
                  std::string_view blockFilter);

  // The host class name the run selects; empty for an unknown element type.
  std::string_view ClassName() const { return className_; }
  // Whether the run writes the entity. Host failures pass on as
  // host::HostError.
  bool Selects(const host::AcadEntity& entity) const;

 private:
  std::string_view className_;
  std::optional<FilterPattern> layer_;
  std::optional<FilterPattern> block_;
};

// The class name of an entity the run can write ("AcDbCircle", ...), or
// empty; with the point the run writes for it (EntityPoint).
struct ExportPoint {
  std::string_view className;
  host::Point point{};
};
std::optional<ExportPoint> ExportPointOf(const host::AcadEntity& entity);

}  // namespace zuv::exporting
