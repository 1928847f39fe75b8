#include "Fonts.h"

#include <QFontInfo>
#include <map>
#include <memory>
#include <tuple>

namespace zuv::hostapp::geom {

const FontFace& Face(const QString& family, bool bold, bool italic) {
  // One set of faces per thread: Qt's fonts and metrics may be used from
  // several threads, but an instance only from one at a time (the loader
  // measures while the view paints).
  thread_local std::map<std::tuple<QString, bool, bool>, std::unique_ptr<FontFace>> faces;
  auto& slot = faces[{family, bold, italic}];
  if (!slot) {
    QFont f(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(kFontPixels);
    f.setBold(bold);
    f.setItalic(italic);
    QFontMetricsF fm(f);
    double cap = fm.capHeight();
    if (!(cap > 1)) cap = fm.ascent() * 0.72;
    if (!(cap > 1)) cap = kFontPixels * 0.72;
    slot = std::make_unique<FontFace>(FontFace{f, fm, cap, fm.ascent() / cap, fm.descent() / cap});
  }
  return *slot;
}

double Advance(const FontFace& face, const QString& text) {
  return face.metrics.horizontalAdvance(text) / face.cap;
}

}  // namespace zuv::hostapp::geom
