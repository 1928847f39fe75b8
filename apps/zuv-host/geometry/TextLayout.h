// Text layout: TEXT placed by its alignment, width factor, obliquing and
// mirroring; MTEXT's inline codes, paragraphs, wrapping, stacking and
// columns.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "Primitives.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp::geom {

// A TEXT's runs in its object coordinates (x, y of its plane).
std::vector<TextRun> LayoutText(const drawing::view::Text& text);

struct MTextLayout {
  struct Run {
    TextRun run;
    QRgb color = 0;  // 0: the entity's colour
  };
  std::vector<Run> runs;
  std::vector<QPointF> lines;  // segments (fraction bars), point pairs
};

// An MTEXT's runs in its plane: x along its direction from the insertion
// point, y upwards, in drawing units.
MTextLayout LayoutMText(const drawing::view::Text& text);

// The readable text of an MTEXT without its format codes, paragraphs as '\n'.
QString PlainMText(const std::string& raw);

// TEXT's special characters: %%d degree, %%p plus-minus, %%c diameter (Ø),
// %%% percent; %%o and %%u (over- and underline switches) dropped.
QString TextSpecials(const QString& text);

// The box a run covers, in the coordinates its toScene maps to.
QRectF TextBox(const TextRun& run);

}  // namespace zuv::hostapp::geom
