/*
 * Turns drawing texts into positioned text runs. Single-line texts go through LayoutText, which
 * builds one run with a transform composed of glyph shape, alignment shift, mirroring and
 * placement. Multi-line texts first pass through MTextParser, which reads the inline codes into
 * lines of styled pieces, wrapping as it goes; LayoutMText then gives the lines baselines and
 * columns, aligns them, and emits runs and rule lines. PlainMText uses the same parser without
 * wrapping to get the bare characters. Runs are in text units (1 = the text height), while piece
 * widths and line positions are in drawing units, so each width is multiplied by height and width
 * factor on the way.
 */
#include "TextLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AciColor.h"
#include "Fonts.h"

namespace zuv::hostapp::geom {

namespace view = drawing::view;

namespace {

// Line distance of multi-line texts, in text heights.
constexpr double kLineSpacing = 5.0 / 3.0;
// Stacked fractions: the parts' height, in the text's height.
constexpr double kStackScale = 0.7;

// Host alignment codes of single-line texts to horizontal (0 left, 1 centre,
// 2 right) and vertical (0 baseline, 1 bottom, 2 middle, 3 top) placement.
void TextPlacement(int code, int& h, int& v) {
  switch (code) {
    case 1: h = 1; v = 0; return;
    case 2: h = 2; v = 0; return;
    case 4: h = 1; v = 2; return;
    default: break;
  }
  // The nine codes run row by row from top left to bottom right. Code 10 gives h = 4 % 3 = 1 and v
  // = 3 - 4 / 3 = 2, centre and middle; code 14 gives h = 2 and v = 1, right and bottom.
  if (code >= 6 && code <= 14) {
    h = (code - 6) % 3;
    v = 3 - (code - 6) / 3;
    return;
  }
  // Everything else is placed at the left end of the baseline, including 3 and 5, which LayoutText
  // handles itself.
  h = 0;
  v = 0;
}

bool Finite(double v) { return std::isfinite(v); }

// Glyph shape in text units: width factor and obliquing.
QTransform Shape(double widthFactor, double obliqueDegrees) {
  // The shear moves a point right by its height times the tangent: 15 degrees shifts the top of a
  // capital by about 0.27. Near 90 degrees the tangent explodes, so beyond 10 (about 84 degrees)
  // the text is left upright. The width factor does not scale the shear, as the two sit in
  // separate matrix entries.
  double shear = std::tan(obliqueDegrees * std::numbers::pi / 180.0);
  if (!Finite(shear) || std::abs(shear) > 10) shear = 0;
  return QTransform(widthFactor, 0, shear, 1, 0, 0);
}

}  // namespace

// The box covers the advance width and the face's full ascent and descent, not the ink of these
// particular letters. For turned text the result is the upright rectangle around the turned box,
// so it is larger than the text itself.
QRectF TextBox(const TextRun& run) {
  const FontFace& face = Face(run.family, run.bold, run.italic);
  return run.toScene.mapRect(QRectF(0, -face.descent, run.width, face.ascent + face.descent));
}

QString TextSpecials(const QString& in) {
  if (!in.contains(QLatin1String("%%"))) return in;
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    // A code needs a third character, so a "%%" at the very end of the text is copied as it
    // stands. An unknown letter falls through too, and its percent signs are then copied one by
    // one.
    if (in[i] == u'%' && i + 2 < in.size() && in[i + 1] == u'%') {
      const QChar c = in[i + 2].toLower();
      if (c == u'd') { out += QChar(0x00B0); i += 2; continue; }
      if (c == u'p') { out += QChar(0x00B1); i += 2; continue; }
      if (c == u'c') { out += QChar(0x00D8); i += 2; continue; }
      if (c == u'%') { out += u'%'; i += 2; continue; }
      // These switches are dropped without any effect on the run.
      if (c == u'o' || c == u'u' || c == u'k') { i += 2; continue; }
      if (c.isDigit()) {  // %%nnn: a character code
        // At most three digits are read. For "%%065" at i = 0, j stops at 5 with code 65, an "A"
        // is added, and i becomes 4 so that the loop's own increment continues behind the last
        // digit.
        qsizetype j = i + 2;
        int code = 0;
        while (j < in.size() && j < i + 5 && in[j].isDigit()) code = code * 10 + in[j++].digitValue();
        out += QChar(code);
        i = j - 1;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

std::vector<TextRun> LayoutText(const view::Text& t) {
  const view::TextFormat& f = t.Format();
  int h = 0, v = 0;
  TextPlacement(t.alignment, h, v);
  TextRun run;
  run.text = TextSpecials(QString::fromStdString(t.text));
  // The run's family is still empty here and stays so: single-line texts are measured and returned
  // with the default face.
  const FontFace& face = Face(run.family);
  run.width = Advance(face, run.text);
  double widthFactor = Finite(f.widthFactor) && f.widthFactor > 0 ? f.widthFactor : 1.0;
  double height = t.height;
  double rotation = t.rotation;
  QPointF at(t.position.X, t.position.Y);
  // Aligned (3) and fitted (5) texts run from the first to the second
  // point; aligned ones keep their proportions, fitted ones their height.
  // The span is the glyphs' own, from the start to the end of their ink.
  const double ink = face.metrics.tightBoundingRect(run.text).right() / face.cap;
  // With ink 4, a span of 10 and width factor 1, an aligned text gets height 10 / 4 = 2.5; a
  // fitted one of height 2 keeps it and gets width factor 10 / (4 * 2) = 1.25. Without ink or with
  // coinciding points there is nothing to divide by, and the text keeps its own height, rotation
  // and position.
  if ((t.alignment == 3 || t.alignment == 5) && ink > 0) {
    const QPointF a(f.first.X, f.first.Y), b(t.position.X, t.position.Y);
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (length > 0 && Finite(length)) {
      rotation = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / std::numbers::pi;
      if (t.alignment == 3)
        height = length / (ink * widthFactor);
      else
        widthFactor = length / (ink * height);
      // The run now starts at the first point on the baseline, so the alignment shifts must be
      // switched off or they would move it away again.
      at = a;
      h = 0;
      v = 0;
    }
  }
  // Vertical shift in text heights, y upwards: bottom raises the run until its descent rests on
  // the point, middle and top lower it by half or all of the text height.
  double y = 0;
  switch (v) {
    case 1: y = face.descent; break;
    case 2: y = -0.5; break;
    case 3: y = -1.0; break;
    default: break;
  }
  // Each call on a QTransform acts before those already made, so points are scaled first, then
  // rotated, then moved to the insertion point.
  QTransform place;
  place.translate(at.x(), at.y());
  place.rotate(rotation);
  place.scale(height, height);
  // Backwards and upside-down texts mirror about the alignment point.
  const QTransform mirror = QTransform::fromScale(f.mirrorX ? -1 : 1, f.mirrorY ? -1 : 1);
  // Products apply from left to right: shape, alignment shift, mirror, placement. The shift comes
  // after the shape, hence its width factor; h / 2 takes off none, half or all of the width.
  // Mirroring after the shift keeps the alignment point fixed, since it is still at the origin
  // there.
  run.toScene = Shape(widthFactor, f.oblique) *
                QTransform::fromTranslate(-run.width * widthFactor * h / 2.0, y) * mirror * place;
  return {std::move(run)};
}

// ---------------------------------------------------------------------------
namespace {

// The formatting in force at one place of a multi-line text. The parser saves and restores it
// whole for braces, and LayoutMText compares it to join neighbouring pieces, so a new property
// that affects drawing belongs in here. Colours set by code are opaque, so a colour of 0 stays
// distinct from black.
struct Style {
  double height = 1.0;  // drawing units
  QString family;
  bool bold = false;
  bool italic = false;
  double widthFactor = 1.0;
  double oblique = 0.0;
  QRgb color = 0;
  bool underline = false;
  bool overline = false;
  bool strike = false;
  bool operator==(const Style&) const = default;
};

// One piece of a line: a word, a space, or a stacked pair.
struct Piece {
  QString text;
  Style style;
  bool space = false;
  bool stacked = false;
  QString lower;    // stacked: the lower part
  QChar stackKind;  // '/', '#' or '^'
  double width = 0; // drawing units
};

// A height of 0 means that no word or stack was added yet; spaces do not set it.
struct Line {
  std::vector<Piece> pieces;
  double height = 0;    // tallest text
  bool columnBreak = false;  // starts a new column
  int align = -1;       // paragraph alignment (0 left, 1 centre, 2 right); -1: the attachment's
};

// A stack is as wide as its wider part at the reduced size: parts 2 and 3 units wide at height 10
// and width factor 1 give 3 * 10 * 0.7 = 21.
double PieceWidth(const Piece& p) {
  const Style& s = p.style;
  if (p.stacked) {
    const FontFace& f = Face(s.family, s.bold, s.italic);
    return std::max(Advance(f, p.text), Advance(f, p.lower)) * s.height * kStackScale * s.widthFactor;
  }
  return Advance(Face(s.family, s.bold, s.italic), p.text) * s.height * s.widthFactor;
}

// Reads a code's argument up to ';' (exclusive); i ends on the ';'.
QString Argument(const QString& in, qsizetype& i) {
  // On entry i is on the code letter. Without a closing ';' the whole rest of the text is taken as
  // the argument, and i ends at the text's size, which also ends the caller's loop.
  const qsizetype end = in.indexOf(u';', i + 1);
  const qsizetype stop = end < 0 ? in.size() : end;
  QString arg = in.mid(i + 1, stop - i - 1);
  i = stop;
  return arg;
}

// A trailing x marks a factor of the current value: "1.5x" turns a height of 2 into 3. Unreadable
// or non-finite input gives 0, which the height and width codes ignore and the obliquing code
// takes as upright.
double Number(const QString& arg, bool* relative) {
  QString a = arg.trimmed();
  *relative = a.endsWith(u'x') || a.endsWith(u'X');
  if (*relative) a.chop(1);
  bool ok = false;
  const double v = a.toDouble(&ok);
  return ok && Finite(v) ? v : 0.0;
}

// The MTEXT as lines of pieces, wrapped at `width` (0: never).
class MTextParser {
 public:
  // The style's height and a first line must exist before parsing, because pieces are measured as
  // they are made and the other methods use lines_.back() unchecked. The last FinishWord stores a
  // word that runs up to the end of the text.
  MTextParser(const view::Text& t, double width) : width_(width) {
    style_.height = t.height;
    lines_.emplace_back();
    Parse(QString::fromStdString(t.text));
    FinishWord();
  }
  std::vector<Line>& Lines() { return lines_; }

 private:
  // Characters collect in word_ and get the style in force when FinishWord is called. Each code
  // that changes the style therefore finishes the word first; otherwise the letters before it
  // would take on the new style.
  void Parse(const QString& in) {
    for (qsizetype i = 0; i < in.size(); ++i) {
      const QChar ch = in[i];
      if (ch == u'{') {
        FinishWord();
        stack_.push_back(style_);
        continue;
      }
      if (ch == u'}') {
        FinishWord();
        // A closing brace without an opening one is swallowed and leaves the style alone.
        if (!stack_.empty()) {
          style_ = stack_.back();
          stack_.pop_back();
        }
        continue;
      }
      if (ch == u'^' && i + 1 < in.size()) {  // caret codes: ^J line feed, ^I tab
        const QChar c = in[i + 1];
        if (c == u'J' || c == u'M') { ++i; NewLine(false); continue; }
        if (c == u'I') { ++i; Space(); continue; }
        // A caret followed by a space is a literal caret; before any other character it is kept as
        // ordinary text.
        if (c == u' ') { ++i; word_ += u'^'; continue; }
      }
      if (ch == u'\t') { Space(); continue; }
      if (ch == u'\n') { NewLine(false); continue; }
      if (ch == u' ') { Space(); continue; }
      if (ch == u'%' && i + 2 < in.size() && in[i + 1] == u'%') {
        // Known codes shrink to one character or none. An unknown one comes back with all three
        // characters, and its first percent sign is then added like any other letter.
        const QString special = TextSpecials(in.mid(i, 3));
        if (special.size() <= 1) {
          word_ += special;
          i += 2;
          continue;
        }
      }
      // A backslash as the last character has no code after it and is shown.
      if (ch != u'\\' || i + 1 >= in.size()) {
        word_ += ch;
        continue;
      }
      const QChar code = in[++i];
      bool relative = false;
      switch (code.unicode()) {
        case 'P': NewLine(false); break;
        case 'N': NewLine(true); break;
        case 'X': NewLine(false); break;
        case '~': word_ += QChar(0x00A0); break;
        case '\\': case '{': case '}': word_ += code; break;
        case 'L': case 'l': FinishWord(); style_.underline = code == u'L'; break;
        case 'O': case 'o': FinishWord(); style_.overline = code == u'O'; break;
        case 'K': case 'k': FinishWord(); style_.strike = code == u'K'; break;
        case 'H': {
          FinishWord();
          const double v = Number(Argument(in, i), &relative);
          if (v > 0) style_.height = relative ? style_.height * v : v;
          break;
        }
        case 'W': {
          FinishWord();
          const double v = Number(Argument(in, i), &relative);
          if (v > 0) style_.widthFactor = relative ? style_.widthFactor * v : v;
          break;
        }
        case 'Q': {
          FinishWord();
          style_.oblique = Number(Argument(in, i), &relative);
          break;
        }
        case 'C': {
          FinishWord();
          const int aci = static_cast<int>(Number(Argument(in, i), &relative));
          style_.color = aci >= 1 && aci <= 255 ? AciColor(aci).rgba() : 0;
          break;
        }
        case 'c': {
          FinishWord();
          const long v = Argument(in, i).toLong();
          style_.color = qRgb(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                              static_cast<int>(v & 255));
          break;
        }
        case 'F': case 'f': {
          FinishWord();
          const QStringList parts = Argument(in, i).split(u'|');
          QString family = parts.value(0).trimmed();
          // Shape fonts (.shx) are drawn with the default face.
          if (family.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive)) family.clear();
          if (family.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) family.chop(4);
          style_.family = family;
          // A font code states bold and italic anew: "Arial|b1|i0" gives bold upright Arial
          // whatever was in force before.
          style_.bold = false;
          style_.italic = false;
          for (const QString& p : parts.mid(1)) {
            if (p == QLatin1String("b1")) style_.bold = true;
            if (p == QLatin1String("i1")) style_.italic = true;
          }
          break;
        }
        case 'S': {
          FinishWord();
          QString arg = Argument(in, i);
          qsizetype split = -1;
          QChar kind = u'/';
          for (qsizetype k = 0; k < arg.size(); ++k) {
            if (arg[k] == u'\\' && k + 1 < arg.size()) {
              // Once the backslash is gone, the escaped character sits at k and the loop steps
              // over it, so an escaped slash does not split the stack.
              arg.remove(k, 1);  // an escaped character
              continue;
            }
            if (arg[k] == u'^' || arg[k] == u'/' || arg[k] == u'#') {
              split = k;
              kind = arg[k];
              break;
            }
          }
          Piece p;
          p.style = style_;
          p.stacked = true;
          p.stackKind = kind;
          // "1/2" gives "1" above "2". Without a separator the whole argument becomes the upper
          // part and the lower one stays empty.
          p.text = split < 0 ? arg : arg.left(split).trimmed();
          p.lower = split < 0 ? QString() : arg.mid(split + 1).trimmed();
          p.width = PieceWidth(p);
          Add(std::move(p));
          break;
        }
        case 'U': {  // \U+XXXX
          // The plus sign and exactly four hex digits must follow, the last of them at i + 5. If
          // they do not, only the letter is shown.
          if (i + 5 < in.size() + 0 && in[i + 1] == u'+') {
            bool ok = false;
            const uint cp = in.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
              word_ += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
              i += 5;
              break;
            }
          }
          word_ += code;
          break;
        }
        case 'p': {  // paragraph properties; qc, qr, ql: alignment
          FinishWord();
          const QString arg = Argument(in, i);
          for (const QString& part : arg.split(u',')) {
            // A leading x is cut off, so "xqc" and "qc" both centre. A star returns to the
            // attachment's alignment, and other letters after q mean left.
            const QString p = part.startsWith(u'x') ? part.mid(1) : part;
            if (p.size() == 2 && p[0] == u'q') {
              const QChar a = p[1];
              align_ = a == u'c' ? 1 : a == u'r' ? 2 : a == u'*' ? -1 : 0;
            }
          }
          // The setting applies to the line under way and, through align_, to each line begun
          // later. It is not part of the style, so a closing brace does not undo it.
          lines_.back().align = align_;
          break;
        }
        case 'A': case 'T': case 'M':
          // The argument is read only to skip it; otherwise it would show up as text.
          Argument(in, i);
          break;
        default:
          // Unknown: the backslash and the letter are shown as they are.
          word_ += u'\\';
          word_ += code;
      }
    }
  }

  void FinishWord() {
    if (word_.isEmpty()) return;
    Piece p;
    p.text = word_;
    p.style = style_;
    p.width = PieceWidth(p);
    word_.clear();
    Add(std::move(p));
  }

  // Spaces go straight into the line and never cause a wrap themselves. At the start of a wrapped
  // line they are dropped, so that continuation lines begin flush.
  void Space() {
    FinishWord();
    Piece p;
    p.text = QStringLiteral(" ");
    p.style = style_;
    p.space = true;
    p.width = PieceWidth(p);
    Line& line = lines_.back();
    if (!line.pieces.empty()) {
      line.pieces.push_back(std::move(p));
      lineWidth_ += line.pieces.back().width;
    } else if (!wrapped_) {
      line.pieces.push_back(std::move(p));  // leading spaces of a paragraph count
      lineWidth_ += line.pieces.back().width;
    }
  }

  // A word or stack; wraps before it when it would pass the width.
  void Add(Piece p) {
    Line* line = &lines_.back();
    // The 0.1 percent of slack keeps a line that fits exactly from wrapping through rounding: at
    // width 100, up to 100.1 is accepted. A piece wider than the limit still gets placed, since an
    // empty line never wraps. The new piece opens the next line; pieces already placed stay where
    // they are.
    if (width_ > 0 && !line->pieces.empty() && !p.space && lineWidth_ + p.width > width_ * 1.001) {
      // Break at the last space of the line; the word before it moves down
      // only when it began after a space.
      while (!line->pieces.empty() && line->pieces.back().space) {
        lineWidth_ -= line->pieces.back().width;
        line->pieces.pop_back();
      }
      lines_.emplace_back();
      lines_.back().align = align_;
      wrapped_ = true;
      lineWidth_ = 0;
      line = &lines_.back();
    }
    line->height = std::max(line->height, p.style.height);
    lineWidth_ += p.width;
    line->pieces.push_back(std::move(p));
  }

  void NewLine(bool column) {
    FinishWord();
    // A blank line takes the height of the current style, so that it still takes up room between
    // paragraphs.
    if (lines_.back().height == 0) lines_.back().height = style_.height;
    lines_.emplace_back();
    lines_.back().columnBreak = column;
    lines_.back().align = align_;
    // Spaces at the start of this line are an indent to keep, unlike those after a wrap.
    wrapped_ = false;
    lineWidth_ = 0;
  }

  double width_;
  Style style_;
  std::vector<Style> stack_;
  std::vector<Line> lines_;
  QString word_;
  double lineWidth_ = 0;
  bool wrapped_ = false;
  int align_ = -1;
};

}  // namespace

// Positions are relative to the attachment point, in drawing units and without rotation; neither
// the text's position nor its rotation is read here. A height that is not a positive finite number
// gives an empty layout.
MTextLayout LayoutMText(const view::Text& t) {
  const view::TextFormat& f = t.Format();
  MTextLayout out;
  if (!(t.height > 0) || !Finite(t.height)) return out;
  const bool columns = f.columnType != 0 && f.columnWidth > 0;
  const double wrap = columns ? f.columnWidth : f.width;
  MTextParser parser(t, wrap);
  std::vector<Line>& lines = parser.Lines();
  while (lines.size() > 1 && lines.back().pieces.empty()) lines.pop_back();
  const double spacing = Finite(f.lineSpacing) && f.lineSpacing > 0 ? f.lineSpacing : 1.0;
  const int attach = f.attachment >= 1 && f.attachment <= 9 ? f.attachment : 1;
  // Attachments count row by row from the top left: 8 gives hAlign = 7 % 3 = 1 and vAlign = 7 / 3
  // = 2, bottom centre.
  const int hAlign = (attach - 1) % 3, vAlign = (attach - 1) / 3;

  // Baselines, columns.
  struct Placed {
    double x = 0;  // column's left
    double y = 0;  // baseline
  };
  std::vector<Placed> placed(lines.size());
  double y = 0, lowest = 0;
  int column = 0;
  const double columnStep = f.columnWidth + std::max(f.columnGutter, 0.0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const double h = lines[k].height > 0 ? lines[k].height : t.height;
    // Baselines go down from the block's top at 0. Three lines of height 3 at spacing 1 lie at -3,
    // -8 and -13, the step being 3 * 5 / 3. With columns of height 10 the third does not fit, so
    // it starts the next column at -3.
    double next = k == 0 ? -h : y - h * kLineSpacing * spacing;
    const bool full = columns && f.columnHeight > 0 && k > 0 && -next > f.columnHeight;
    if (columns && k > 0 && (lines[k].columnBreak || full)) {
      ++column;
      next = -h;
    }
    y = next;
    placed[k] = {columns ? column * columnStep : 0.0, y};
    lowest = std::min(lowest, y);
  }
  // Attachment: top (0), middle (1), bottom (2) of the block; the bottom
  // is the last baseline.
  const double shiftY = vAlign == 0 ? 0.0 : (vAlign == 1 ? -lowest / 2 : -lowest);

  // Lines align within the reference rectangle (or the widest line); the
  // attachment places the rectangle.
  std::vector<double> widths(lines.size(), 0.0);
  double widest = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    Line& line = lines[k];
    while (!line.pieces.empty() && line.pieces.back().space) line.pieces.pop_back();
    // Trailing spaces are gone by now, so centred and right-aligned lines are placed by what is
    // visible.
    for (const Piece& p : line.pieces) widths[k] += p.width;
    widest = std::max(widest, widths[k]);
  }
  const double frame = wrap > 0 ? wrap : widest;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    Line& line = lines[k];
    const double width = widths[k];
    const int align = line.align >= 0 ? line.align : hAlign;
    // First the frame is placed by the attachment, then the line within it. With a frame of 100
    // and a line of 40, both centred, x = -50 + 30 = -20, so the line spans -20 to 20.
    double x = placed[k].x - frame * hAlign / 2.0 + (frame - width) * align / 2.0;
    const double base = placed[k].y + shiftY;
    for (std::size_t i = 0; i < line.pieces.size();) {
      const Piece& p = line.pieces[i];
      const Style& s = p.style;
      if (p.stacked) {
        const double h = s.height;
        const double partHeight = h * kStackScale;
        // For height 10 on baseline 0 the bar lies at 4.5, the upper part's baseline at 5.5 and
        // the lower part's at -3.5. The lower part is 7 high and so ends at 3.5, leaving the same
        // gap of 1 on both sides of the bar.
        const double bar = base + h * 0.45;
        const auto part = [&](const QString& text, double baseline) {
          if (text.isEmpty()) return;
          TextRun run;
          run.text = text;
          run.family = s.family;
          run.bold = s.bold;
          run.italic = s.italic;
          run.width = Advance(Face(s.family, s.bold, s.italic), text);
          // Centres the narrower part over or under the wider one, which set the piece's width.
          const double offset = (p.width - run.width * partHeight * s.widthFactor) / 2;
          run.toScene = Shape(s.widthFactor, s.oblique) * QTransform::fromScale(partHeight, partHeight) *
                        QTransform::fromTranslate(x + offset, baseline);
          out.runs.push_back({std::move(run), s.color});
        };
        part(p.text, bar + h * 0.1);
        part(p.lower, bar - h * 0.1 - partHeight);
        if (p.stackKind != u'^' && !p.lower.isEmpty()) {
          // Lines are stored as pairs of end points, so two points must always be added together.
          out.lines.emplace_back(x, bar);
          out.lines.emplace_back(x + p.width, bar);
        }
        x += p.width;
        ++i;
        continue;
      }
      // Consecutive pieces of one style make one run.
      TextRun run;
      run.family = s.family;
      run.bold = s.bold;
      run.italic = s.italic;
      const double start = x;
      // The first piece always matches its own style, so i moves on at least once and the outer
      // loop ends.
      while (i < line.pieces.size() && !line.pieces[i].stacked && line.pieces[i].style == s) {
        run.text += line.pieces[i].text;
        x += line.pieces[i].width;
        ++i;
      }
      // A run of blanks is not emitted, nor are its rule lines, but x has already moved past it
      // and the text that follows keeps its place.
      if (run.text.trimmed().isEmpty()) continue;
      run.width = Advance(Face(s.family, s.bold, s.italic), run.text);
      run.toScene = Shape(s.widthFactor, s.oblique) * QTransform::fromScale(s.height, s.height) *
                    QTransform::fromTranslate(start, base);
      out.runs.push_back({std::move(run), s.color});
      // Under-, over- and strike-through lines span the run.
      for (const auto& [on, y] : {std::pair{s.underline, -0.2}, std::pair{s.overline, 1.2},
                                  std::pair{s.strike, 0.5}}) {
        if (!on) continue;
        // The offsets are in text heights: at height 10 an underline lies 2 below the baseline and
        // an overline 12 above it.
        out.lines.emplace_back(start, base + y * s.height);
        out.lines.emplace_back(x, base + y * s.height);
      }
    }
  }
  return out;
}

QString PlainMText(const std::string& raw) {
  view::Text t;
  t.text = raw;
  t.height = 1;
  // Width 0 turns wrapping off, so line feeds in the result come only from breaks in the text,
  // column breaks included. Trailing empty lines are kept here, while LayoutMText drops them.
  MTextParser parser(t, 0);
  QString out;
  bool first = true;
  for (const Line& line : parser.Lines()) {
    if (!first) out += u'\n';
    first = false;
    for (const Piece& p : line.pieces) {
      // Stacks are written with a slash whichever separator they had.
      if (p.stacked)
        out += p.lower.isEmpty() ? p.text : p.text + u'/' + p.lower;
      else
        out += p.text;
    }
  }
  return out;
}

}  // namespace zuv::hostapp::geom
