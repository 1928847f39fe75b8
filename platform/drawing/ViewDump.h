// View geometry as text, every field of it: numbers exact (they read back
// to the same double, -0 and 0 apart), texts with their lengths. For
// comparing two loads of a drawing (the tests, the fuzz target and the
// reader benchmark).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/drawing/Drawing.h"

namespace zuv::drawing {

// Appends one shape to `out`.
void DumpShape(const view::Shape& shape, std::string& out);

// The layers, extents, blocks with their shapes and the model-space shapes,
// handed to `sink` in pieces (the text of a large drawing is large).
void DumpView(const view::ViewGeometry& view,
              const std::function<void(std::string_view)>& sink);

// All of it in one text.
std::string DumpView(const view::ViewGeometry& view);

}  // namespace zuv::drawing
