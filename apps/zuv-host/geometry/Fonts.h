// The fonts texts are measured and painted with. Text units: 1 = the text
// height, taken as the font's cap height. Each thread has faces of its own.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace zuv::hostapp::geom {

struct FontFace {
  QFont font;           // pixel size kFontPixels
  QFontMetricsF metrics;
  double cap = 1.0;     // cap height in font pixels
  double ascent = 1.0;  // in text units
  double descent = 0.3; // in text units, positive
};

inline constexpr int kFontPixels = 100;

// The face for a family name from the drawing (empty: the default sans
// serif); the reference stays valid while the calling thread lives.
const FontFace& Face(const QString& family, bool bold = false, bool italic = false);

// Advance width of text in text units.
double Advance(const FontFace& face, const QString& text);

}  // namespace zuv::hostapp::geom
