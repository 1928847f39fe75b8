/*
 * Turns one English reader message into the user's language by peeling it from the left.
 * TranslateReaderMessage takes off the file path, then the line or byte offset, and hands what
 * remains to TranslateDetail, which tries the rows of kDetails in order and passes the captured
 * groups through Word. The translated parts are then joined again in their old order. Nothing is
 * kept between calls except the compiled static expressions, and a part without a translation
 * comes through in English.
 */
#include "ReaderMessages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <array>

namespace zuv::hostapp {
namespace {

// A row pairs a regular expression with its translation source, and the two change together: group
// 1 of the pattern fills %1, group 2 fills %2. The array's size is written out, so a new row needs
// the number raised as well; a number too large would leave rows with null pointers.
struct Detail {
  // Matched against the whole detail, so literal brackets and question marks are escaped.
  // Alternatives must stay inside a group, because a bare | would split the ^ and $ put around the
  // pattern.
  const char* pattern;  // the reader's English form; groups become %1, %2
  const char* text;     // the text to translate, with the groups' places
};

// One entry per message form of platform/drawing's reader.
const std::array<Detail, 26> kDetails = {{
    {"the file is empty, not a DXF file", QT_TRANSLATE_NOOP("ReaderMessage", "the file is empty, not a DXF file")},
    {"not a DXF file \\(no SECTION at the start\\)", QT_TRANSLATE_NOOP("ReaderMessage", "not a DXF file (no SECTION at the start)")},
    {"not a binary DXF file", QT_TRANSLATE_NOOP("ReaderMessage", "not a binary DXF file")},
    {"expected the start of a section, found group code (.+)", QT_TRANSLATE_NOOP("ReaderMessage", "expected the start of a section, found group code %1")},
    {"expected SECTION or EOF, found \"(.*)\"", QT_TRANSLATE_NOOP("ReaderMessage", "expected SECTION or EOF, found \"%1\"")},
    {"a section without a name", QT_TRANSLATE_NOOP("ReaderMessage", "a section without a name")},
    {"the file has no ENTITIES section", QT_TRANSLATE_NOOP("ReaderMessage", "the file has no ENTITIES section")},
    {"the file ends before its EOF marker \\(truncated file\\?\\)", QT_TRANSLATE_NOOP("ReaderMessage", "the file ends before its EOF marker (truncated file?)")},
    {"section (.+) has no ENDSEC \\(truncated file\\?\\)", QT_TRANSLATE_NOOP("ReaderMessage", "section %1 has no ENDSEC (truncated file?)")},
    {"unexpected \"(.*)\" in the HEADER section", QT_TRANSLATE_NOOP("ReaderMessage", "unexpected \"%1\" in the HEADER section")},
    {"a block definition without a name", QT_TRANSLATE_NOOP("ReaderMessage", "a block definition without a name")},
    {"block \"(.*)\" has no ENDBLK \\(truncated file\\?\\)", QT_TRANSLATE_NOOP("ReaderMessage", "block \"%1\" has no ENDBLK (truncated file?)")},
    {"block \"(.*)\" has no ENDBLK", QT_TRANSLATE_NOOP("ReaderMessage", "block \"%1\" has no ENDBLK")},
    {"a point of this (.+) lies outside the range of numbers in world coordinates", QT_TRANSLATE_NOOP("ReaderMessage", "a point of this %1 lies outside the range of numbers in world coordinates")},
    {"not enough memory to load the drawing", QT_TRANSLATE_NOOP("ReaderMessage", "not enough memory to load the drawing")},
    {"is a folder, not a file", QT_TRANSLATE_NOOP("ReaderMessage", "is a folder, not a file")},
    {"cannot open: (.*)", QT_TRANSLATE_NOOP("ReaderMessage", "cannot open: %1")},
    {"read failed: (.*)", QT_TRANSLATE_NOOP("ReaderMessage", "read failed: %1")},
    {"expected a group code, found \"(.*)\" \\(not a DXF file, or a damaged one\\)", QT_TRANSLATE_NOOP("ReaderMessage", "expected a group code, found \"%1\" (not a DXF file, or a damaged one)")},
    {"group code (-?\\d+) does not exist in DXF \\(damaged file\\?\\)", QT_TRANSLATE_NOOP("ReaderMessage", "group code %1 does not exist in DXF (damaged file?)")},
    {"the file ends after a group code, without its value \\(truncated file\\?\\)", QT_TRANSLATE_NOOP("ReaderMessage", "the file ends after a group code, without its value (truncated file?)")},
    {"group code (\\d+) needs a finite number, found \"(.*)\"", QT_TRANSLATE_NOOP("ReaderMessage", "group code %1 needs a finite number, found \"%2\"")},
    {"group code (\\d+) needs (a number|a flag \\(0 or 1\\)|an integer), found \"(.*)\"", QT_TRANSLATE_NOOP("ReaderMessage", "group code %1 needs %2, found \"%3\"")},
    {"header variables after the end of the HEADER section; read as such", QT_TRANSLATE_NOOP("ReaderMessage", "header variables after the end of the HEADER section; read as such")},
    {"a block definition without a name; left out, with its references", QT_TRANSLATE_NOOP("ReaderMessage", "a block definition without a name; left out, with its references")},
    {"the file ends inside (a group code|the value of group code \\d+|the text of group code \\d+) \\(truncated file\\?\\)", QT_TRANSLATE_NOOP("ReaderMessage", "the file ends inside %1 (truncated file?)")},
}};

// Words that stand in a detail's groups.
const std::array<const char*, 6> kWords = {
    QT_TRANSLATE_NOOP("ReaderMessage", "a number"),
    QT_TRANSLATE_NOOP("ReaderMessage", "a flag (0 or 1)"),
    QT_TRANSLATE_NOOP("ReaderMessage", "an integer"),
    QT_TRANSLATE_NOOP("ReaderMessage", "a group code"),
    QT_TRANSLATE_NOOP("ReaderMessage", "the value of group code %1"),
    QT_TRANSLATE_NOOP("ReaderMessage", "the text of group code %1"),
};

// Looks the text up at run time, which works only for strings marked with QT_TRANSLATE_NOOP under
// this same context. Without a translation, Qt returns the source text.
QString Tr(const char* text) { return QCoreApplication::translate("ReaderMessage", text); }

// Translates a captured group if it is one of kWords and returns anything else, such as a number
// or a section name, unchanged. For "the value of group code 10" the expression captures "the
// value of group code " and "10"; the first part plus "%1" equals an entry of kWords, whose
// translation then receives the 10.
QString Word(const QString& english) {
  static const QRegularExpression numbered(QStringLiteral("^(.*group code )(\\d+)$"));
  for (const char* w : kWords) {
    if (english == QLatin1String(w)) return Tr(w);
    const QRegularExpressionMatch m = numbered.match(english);
    if (m.hasMatch() && QString(QLatin1String(w)) == m.captured(1) + QStringLiteral("%1"))
      return Tr(w).arg(m.captured(2));
  }
  return english;
}

QString TranslateDetail(const QString& detail) {
  for (const Detail& d : kDetails) {
    // The anchors keep apart rows where one text begins another: "a block definition without a
    // name" does not match the longer message ending in "; left out, with its references".
    const QRegularExpression re(QStringLiteral("^%1$").arg(QLatin1String(d.pattern)));
    const QRegularExpressionMatch m = re.match(detail);
    if (!m.hasMatch()) continue;
    QString text = Tr(d.text);
    // One pass per group, in order, so that a "%" in a file's text stays.
    QStringList groups;
    // Groups are numbered from 1, as 0 is the whole match; a pattern without groups gives an empty
    // list and its text is returned as it is.
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) groups << Word(m.captured(i));
    if (groups.size() == 1) return text.arg(groups[0]);
    // The overload with several arguments fills all places at once. Chained calls would also
    // replace a "%2" that came in with the first group's text. A pattern with four groups would
    // need a further case here.
    if (groups.size() == 2) return text.arg(groups[0], groups[1]);
    if (groups.size() == 3) return text.arg(groups[0], groups[1], groups[2]);
    return text;
  }
  return detail;
}

}  // namespace

QString TranslateReaderMessage(const QString& path, const QString& message) {
  QString rest = message;
  QString file;
  const QString prefix = path + QStringLiteral(": ");
  // The path is compared as plain text, since it may itself contain colons or characters special
  // to an expression. It must be spelled as in the message; otherwise the prefix stays on and
  // neither the position nor the detail is recognised. An empty path skips this step.
  if (!path.isEmpty() && rest.startsWith(prefix)) {
    file = path;
    rest = rest.mid(prefix.size());
  }
  // Group 3 takes an optional remark in brackets after the number and is empty when there is none;
  // it is carried over untranslated.
  static const QRegularExpression at(QStringLiteral("^(line|byte offset) (\\d+)((?: \\([^)]*\\))?): "));
  QString where;
  if (const QRegularExpressionMatch m = at.match(rest); m.hasMatch()) {
    where = m.captured(1) == QLatin1String("line")
                ? QCoreApplication::translate("ReaderMessage", "line %1").arg(m.captured(2))
                : QCoreApplication::translate("ReaderMessage", "byte offset %1").arg(m.captured(2));
    where += m.captured(3);
    // Drops the whole match, including the colon and space, so that the detail starts at the first
    // character as the anchored patterns require.
    rest = rest.mid(m.capturedLength(0));
  }
  QString out = TranslateDetail(rest);
  if (!where.isEmpty()) out = where + QStringLiteral(": ") + out;
  if (!file.isEmpty()) out = file + QStringLiteral(": ") + out;
  return out;
}

}  // namespace zuv::hostapp
