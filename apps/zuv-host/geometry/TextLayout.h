// Text layout: TEXT placed by its alignment, MTEXT's inline codes, lines and
// wrapping. Runs come out in the text's object coordinates (x, y of its
// plane); the caller maps them on to the scene.
#pragma once

#include <QRectF>
#include <QString>
#include <vector>

#include "Primitives.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp::geom {

std::vector<TextRun> LayoutText(const drawing::view::Text& text);
std::vector<TextRun> LayoutMText(const drawing::view::Text& text);

// The readable text of an MTEXT without its format codes, paragraphs as '\n'.
QString PlainMText(const std::string& raw);

// The box a run covers, in the coordinates its toScene maps to.
QRectF TextBox(const TextRun& run);

}  // namespace zuv::hostapp::geom
