/*
 * Reads, edits and writes INI files line by line in the QSettings format. Load reads the bytes and
 * Parse turns them into lines that keep their text beside the decoded names; Find locates entries
 * for Value and SetValue, and Text joins the lines again for Save. Names are held decoded, with
 * "/" as separator, and are escaped when a new line is made. For a change that must not lose other
 * writers' work, hold a WriteLock from Load through Save.
 */
#include "support/IniFile.h"

#include <QLockFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "support/Ascii.h"

namespace zuv::ini {
namespace {

constexpr std::chrono::milliseconds kLockTimeout{10000};

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A key or section name as QSettings writes it into the file.
std::string FileKey(const QString& key) {
  // Example: F_MAIN/TXT Name becomes F_MAIN\TXT%20Name, and the euro sign becomes %U20AC.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const QChar qc : key) {
    const char16_t ch = qc.unicode();
    if (ch == '/') {
      out += '\\';
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_' || ch == '-' || ch == '.') {
      out += static_cast<char>(ch);
    } else if (ch <= 0xFF) {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    } else {
      out += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(ch >> shift) & 15];
    }
  }
  return out;
}

// A key or section name of the file as QSettings reads it: "\" the group
// separator, %XX and %UXXXX escapes, runs of separators folded.
QString KeyOfFile(std::string_view text) {
  const QString decoded = Q(text);
  QString result;
  for (qsizetype i = 0; i < decoded.size();) {
    const QChar ch = decoded[i];
    if (ch == QLatin1Char('\\') || ch == QLatin1Char('/')) {
      if (!result.isEmpty() && !result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
      ++i;
      continue;
    }
    if (ch == QLatin1Char('%') && i + 1 < decoded.size()) {
      const bool wide = decoded[i + 1] == QLatin1Char('U');
      const qsizetype first = i + (wide ? 2 : 1);
      const qsizetype digits = wide ? 4 : 2;
      bool ok = false;
      const ushort code = first + digits <= decoded.size()
                              ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16)
                              : 0;
      if (ok) {
        // %20 becomes a blank here; an escape that is cut short or not hexadecimal, such as %zz,
        // stays as written.
        result += QChar(code);
        i = first + digits;
        continue;
      }
    }
    result += ch;
    ++i;
  }
  while (result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result;
}

using ascii::IsBlank;
constexpr std::string_view Trimmed(std::string_view s) { return ascii::TrimLineBlanks(s); }

// The text of a value as the file holds it (after the "=").
std::string EscapeValue(std::string_view value) {
  bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"');
  // The cast keeps UTF-8 bytes above 0x7F, negative where char is signed, from counting as control
  // characters.
  for (const char c : value)
    if (c == ',' || c == ';' || c == '=' || c == '"' || static_cast<unsigned char>(c) < 0x20) quote = true;
  std::string out;
  if (quote) out += '"';
  if (!value.empty() && value.front() == '@') out += '@';  // "@" starts QSettings' typed values
  static const char hex[] = "0123456789abcdef";
  for (const char c : value) {
    // Backslashes are doubled even without quotes: C:\a is stored as C:\\a, which UnescapeValue
    // undoes in its unquoted branch too.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          // Four digits, so that a following hex digit is not taken in.
          out += "\\x00";
          out += hex[(c >> 4) & 15];
          out += hex[c & 15];
        } else {
          out += c;
        }
    }
  }
  if (quote) out += '"';
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned code) {
  // The code is one UTF-16 unit, so \xe9 yields the two bytes C3 A9.
  QString s(QChar(static_cast<char16_t>(code)));
  out += s.toUtf8().toStdString();
}

// The value of a line. One quoted text alone is unescaped as QSettings does;
// anything else is the text as written, ends trimmed, with only "\\" and
// "\"" read as QSettings writes them.
std::string UnescapeValue(std::string_view raw) {
  const std::string_view text = Trimmed(raw);
  std::string out;
  bool done = false;
  if (text.size() >= 2 && text.front() == '"') {
    std::string quoted;
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
      char c = text[i];
      // A backslash at the very end of the text has nothing to escape and stands for itself.
      if (c != '\\' || i + 1 >= text.size()) {
        quoted += c;
        continue;
      }
      c = text[++i];
      switch (c) {
        case 'a': quoted += '\a'; break;
        case 'b': quoted += '\b'; break;
        case 'f': quoted += '\f'; break;
        case 'n': quoted += '\n'; break;
        case 'r': quoted += '\r'; break;
        case 't': quoted += '\t'; break;
        case 'v': quoted += '\v'; break;
        case 'x': {
          unsigned code = 0;
          int n = 0;
          while (n < 4 && i + 1 < text.size() && HexValue(text[i + 1]) >= 0) {
            code = code * 16 + static_cast<unsigned>(HexValue(text[++i]));
            ++n;
          }
          AppendUtf8(quoted, code);
          break;
        }
        default:
          // Up to three octal digits: \101 gives 1, then 8, then 65, the letter A.
          if (c >= '0' && c <= '7') {
            unsigned code = static_cast<unsigned>(c - '0');
            for (int n = 1; n < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++n)
              code = code * 8 + static_cast<unsigned>(text[++i] - '0');
            AppendUtf8(quoted, code);
          } else {
            quoted += c;  // \\ \" \' \? and any other character itself
          }
      }
    }
    // With "a","b" the scan stops at the second quote, short of the end, so the line is read as
    // written below, quotes and comma included.
    if (i == text.size() - 1) {  // the closing quote ends the line
      out = std::move(quoted);
      done = true;
    }
  }
  if (!done) {
    // A path written by hand as C:\temp keeps its backslash, because \t is not expanded here.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) ++i;
      out += text[i];
    }
  }
  // Undoes the doubling by EscapeValue: @@x gives @x, while a single leading @ is kept as plain
  // text.
  if (out.size() >= 2 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
  return out;
}

}  // namespace

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  // Without a usable HOME the folder is ./.config, relative to the working directory.
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config";
}

Document Document::Parse(const std::string& content) {
  Document file;
  std::size_t pos = 0;
  // A UTF-8 byte order mark is skipped, since it would otherwise become part of the first line;
  // Text does not put it back.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  const std::size_t firstEnd = content.find('\n');
  // The first line decides the line end for the whole file, so Text writes a file with mixed line
  // ends uniformly.
  if (firstEnd != std::string::npos && firstEnd > 0 && content[firstEnd - 1] == '\r') file.lineEnd_ = "\r\n";
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    Line line;
    line.text = content.substr(pos, end - pos);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    pos = end + 1;
    const std::string_view t = Trimmed(line.text);
    if (t.empty() || t.front() == ';' || t.front() == '#') {
      // blank or comment
    } else if (t.front() == '[') {
      // The current line is not stored yet, hence the + 1 for its number counted from one. Text
      // after the bracket is not part of the name but stays in the line.
      const std::size_t close = t.find(']');
      if (close == std::string_view::npos)
        throw FormatError{file.lines_.size() + 1, "Abschnittsname ohne \"]\""};
      line.kind = Line::Kind::Section;
      line.name = KeyOfFile(t.substr(1, close - 1));
    } else if (const std::size_t eq = line.text.find('='); eq != std::string::npos) {
      // The first "=" splits the line, so a value may contain more of them; in a name FileKey
      // writes it as %3D.
      line.kind = Line::Kind::Entry;
      line.name = KeyOfFile(Trimmed(std::string_view(line.text).substr(0, eq)));
      // The value starts after the blanks, so that SetValue keeps the spacing: in "a = 5" it
      // starts at index 4.
      line.valueStart = eq + 1;
      while (line.valueStart < line.text.size() && IsBlank(line.text[line.valueStart])) ++line.valueStart;
    }
    file.lines_.push_back(std::move(line));
  }
  return file;
}

// Names compare with letter case. A section may occur more than once, and the last matching entry
// wins. The append position follows the last entry of the section's last occurrence, or its header
// when it has none, so comments after that entry stay below an added line.
Document::Position Document::Find(const QString& section, const QString& key) const {
  Position at;
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Line::Kind::Section) {
      inSection = line.name == section;
      if (inSection) at.append = i + 1;
    } else if (inSection && line.kind == Line::Kind::Entry) {
      at.append = i + 1;
      if (line.name == key) at.entry = i;
    }
  }
  return at;
}

std::optional<std::string> Document::Value(const QString& section, const QString& key) const {
  const Position at = Find(section, key);
  if (!at.entry) return std::nullopt;
  const Line& line = lines_[*at.entry];
  return UnescapeValue(std::string_view(line.text).substr(line.valueStart));
}

void Document::SetValue(const QString& section, const QString& key, std::string_view text) {
  const Position at = Find(section, key);
  const std::string value = EscapeValue(text);
  if (at.entry) {
    Line& line = lines_[*at.entry];
    // Everything before the value stays, so indentation and the key's spelling in the file
    // survive. Of duplicate entries this changes the last, the one that Value reads.
    line.text = line.text.substr(0, line.valueStart) + value;
    return;
  }
  Line entry;
  entry.kind = Line::Kind::Entry;
  entry.name = key;
  entry.text = FileKey(key) + "=";
  // Taken before the value is appended, so that a later Value or SetValue on this document finds
  // where it begins.
  entry.valueStart = entry.text.size();
  entry.text += value;
  if (at.append) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*at.append), std::move(entry));
    return;
  }
  // A blank line sets the new section apart, unless the document is empty or already ends with
  // one.
  if (!lines_.empty() && !Trimmed(lines_.back().text).empty()) lines_.push_back({});
  Line header;
  header.kind = Line::Kind::Section;
  header.name = section;
  header.text = "[" + FileKey(section) + "]";
  lines_.push_back(std::move(header));
  lines_.push_back(std::move(entry));
}

void Document::Remove(const QString& section, const QString& key) {
  // The slash limits the match to keys below this one: removing a also removes a/b but not ab.
  const QString below = key + QLatin1Char('/');
  bool inSection = false;
  std::erase_if(lines_, [&](const Line& line) {
    if (line.kind == Line::Kind::Section) inSection = line.name == section;
    return inSection && line.kind == Line::Kind::Entry && (line.name == key || line.name.startsWith(below));
  });
}

std::string Document::Text() const {
  std::string out;
  for (const Line& line : lines_) out += line.text + lineEnd_;
  return out;
}

Document Load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file counts as an empty document, so the first Save can create it.
    if (errno == ENOENT) return {};
    throw LoadError(LoadError::Kind::Unreadable, errno, 0, path + ": cannot be read");
  }
  struct stat st {};
  // Opening a folder read-only succeeds, so it has to be recognised here to get its own error
  // kind.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw LoadError(LoadError::Kind::Folder, EISDIR, 0, path + ": is a folder");
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may change errno.
      const int error = errno;
      ::close(fd);
      throw LoadError(LoadError::Kind::Unreadable, error, 0, path + ": cannot be read");
    }
    content.append(buffer, static_cast<std::size_t>(n));
    // Checked after each block, so an oversized file is given up at most one buffer past the
    // limit.
    if (content.size() > kMaxFileSize) {
      ::close(fd);
      throw LoadError(LoadError::Kind::TooLarge, 0, 0, path + ": too large");
    }
  }
  ::close(fd);
  try {
    return Document::Parse(content);
  } catch (const FormatError& e) {
    // Callers get a parse failure as a LoadError too, with the number of the offending line.
    throw LoadError(LoadError::Kind::Broken, 0, e.line, e.what);
  }
}

// Returns an empty text on success, else the error text. QSaveFile writes to a temporary file and
// commit renames it over the target, so a failure before that leaves the old file as it was.
std::string Save(const std::string& path, const Document& document) {
  QSaveFile out(Q(path));
  const std::string content = document.Text();
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
      !out.commit())
    return out.errorString().toStdString();
  return {};
}

// Examples: a/b.ini gives a, /b.ini gives /, and b.ini gives the current folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Creates each level in turn: /a/b makes /a, then /a/b. The search starts at index 1 to pass over
// the root slash. A level that exists is fine; any other failure ends the work without a report.
void MakeFolders(const std::string& folder) {
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    partial = folder.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return;
  }
}

// Defined here so that the class declaration needs no QLockFile; its destructor releases the lock.
struct WriteLock::State {
  explicit State(const QString& name) : lock(name) {}
  QLockFile lock;
};

// The lock is a file of its own because Save replaces the settings file, and a lock on that would
// stay with the replaced one. The folder must exist before this runs, or the lock file cannot be
// created.
WriteLock::WriteLock(const std::string& path) : state_(std::make_unique<State>(Q(path + ".write.lock"))) {
  if (state_->lock.tryLock(kLockTimeout)) return;
  // LockFailedError means that another holder kept the lock for the whole timeout; other errors
  // concern the lock file itself.
  if (state_->lock.error() != QLockFile::LockFailedError)
    throw std::runtime_error("cannot create the lock file " + path + ".write.lock");
  throw std::runtime_error("the file " + path + " stays locked by another process");
}

// Defaulted here, where State is complete, as unique_ptr needs to delete it.
WriteLock::~WriteLock() = default;

}  // namespace zuv::ini
