#include "TextLayout.h"

#include <cmath>

#include "Fonts.h"

namespace zuv::hostapp::geom {

namespace view = drawing::view;

namespace {

// Line distance of multi-line texts, in text heights.
constexpr double kLineSpacing = 5.0 / 3.0;

// Host alignment codes of single-line texts to horizontal (0 left, 1 centre,
// 2 right) and vertical (0 baseline, 1 bottom, 2 middle, 3 top) placement.
void TextPlacement(int code, int& h, int& v) {
  switch (code) {
    case 1: h = 1; v = 0; return;
    case 2: case 3: case 5: h = 2; v = 0; return;
    case 4: h = 1; v = 2; return;
    default: break;
  }
  if (code >= 6 && code <= 14) {
    h = (code - 6) % 3;
    v = 3 - (code - 6) / 3;
    return;
  }
  h = 0;
  v = 0;
}

// Text units to object coordinates: scaled by the height, turned by the
// rotation, at position.
QTransform Placement(const view::Text& t) {
  QTransform m;
  m.translate(t.position.X, t.position.Y);
  m.rotate(t.rotation);
  m.scale(t.height, t.height);
  return m;
}

}  // namespace

QRectF TextBox(const TextRun& run) {
  const FontFace& face = Face(run.family, run.bold, run.italic);
  return run.toScene.mapRect(QRectF(0, -face.descent, run.width, face.ascent + face.descent));
}

std::vector<TextRun> LayoutText(const view::Text& t) {
  int h = 0, v = 0;
  TextPlacement(t.alignment, h, v);
  TextRun run;
  run.text = QString::fromStdString(t.text);
  const FontFace& face = Face(run.family);
  run.width = Advance(face, run.text);
  double y = 0;
  switch (v) {
    case 1: y = face.descent; break;
    case 2: y = -0.5; break;
    case 3: y = -1.0; break;
    default: break;
  }
  run.toScene = QTransform::fromTranslate(-run.width * h / 2.0, y) * Placement(t);
  return {std::move(run)};
}

std::vector<TextRun> LayoutMText(const view::Text& t) {
  const QStringList lines = PlainMText(t.text).split(QLatin1Char('\n'));
  const FontFace& face = Face({});
  const QTransform place = Placement(t);
  std::vector<TextRun> runs;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) continue;
    TextRun run;
    run.text = lines[i];
    run.width = Advance(face, run.text);
    run.toScene = QTransform::fromTranslate(0, -1.0 - kLineSpacing * i) * place;
    runs.push_back(std::move(run));
  }
  return runs;
}

QString PlainMText(const std::string& raw) {
  const QString in = QString::fromStdString(raw);
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar ch = in[i];
    if (ch == u'{' || ch == u'}') continue;
    if (ch != u'\\' || i + 1 >= in.size()) {
      out += ch;
      continue;
    }
    const QChar code = in[++i];
    switch (code.unicode()) {
      case 'P': case 'X': out += u'\n'; break;
      case '~': out += u' '; break;
      case '\\': case '{': case '}': out += code; break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
      case 'S': {  // stacked fraction a^b; or a/b; or a#b;
        qsizetype end = in.indexOf(u';', i + 1);
        if (end < 0) end = in.size();
        QString frac = in.mid(i + 1, end - i - 1);
        frac.replace(u'^', u'/').replace(u'#', u'/');
        out += frac;
        i = end;
        break;
      }
      default: {  // \A1; \C1; \Ffont|b0; \H2.5x; \Q15; \T2; \W0.8; ...
        qsizetype end = in.indexOf(u';', i + 1);
        i = end < 0 ? in.size() : end;
      }
    }
  }
  return out;
}

}  // namespace zuv::hostapp::geom
