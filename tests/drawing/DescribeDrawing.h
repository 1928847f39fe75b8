// Everything a loaded drawing holds that a caller can see, as text, for
// tests that compare two loads of the same bytes.
#pragma once

#include <sstream>
#include <string>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/ViewDump.h"

namespace zuv::drawing_tests {

using namespace zuv::drawing;

// Warnings, the view geometry (`view` in place of the drawing's), strings,
// layers, blocks and every record with its ids.
inline std::string Describe(const Drawing& d, const view::ViewGeometry* view = nullptr) {
  std::ostringstream out;
  for (const LoadWarning& w : d.Warnings()) out << "warning " << w.line << ' ' << w.message << "\n";
  if (!view) view = d.View();
  if (view) out << DumpView(*view);
  out.precision(17);
  out << "strings";
  for (std::size_t i = 0; i < d.Strings().Size(); ++i)
    out << " [" << d.Strings().View(static_cast<StringPool::Id>(i)) << "]";
  out << "\nlayers";
  for (std::size_t i = 0; i < d.LayerCount(); ++i) out << " [" << d.LayerName(i) << "]";
  out << "\nblocks";
  for (std::size_t i = 0; i < d.BlockCount(); ++i) out << " [" << d.BlockName(i) << "]";
  out << "\n";
  for (const EntityRecord& r : d.Entities()) {
    const Point second = d.TextAlignmentPoint(r);
    out << r.objectName << ' ' << r.layer << ' ' << r.BlockName() << ' '
        << static_cast<int>(r.kind) << ' ' << r.alignment << ' ' << r.first.X << ' '
        << r.first.Y << ' ' << r.first.Z << ' ' << second.X << ' ' << second.Y << ' '
        << second.Z << "\n";
  }
  return out.str();
}

}  // namespace zuv::drawing_tests
