// The per-user INI file, read and edited line by line: a write changes only
// the line of its key (or adds one), so comments, blank lines, unknown lines
// and every value it did not write stay exactly as they were. The escaping
// is the one QSettings' INI format uses, so files written by either read the
// same; a value written by hand without quotes reads back as written, commas
// and semicolons included.
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace zuv::settings {
namespace {

constexpr std::chrono::milliseconds kLockTimeout{10000};
// Far more than the few keys the add-in keeps; a larger file (or a device
// such as /dev/zero in its place) is not read on.
constexpr std::size_t kMaxFileSize = 1024 * 1024;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The key as QSettings names it: a single inner backslash becomes the group
// separator "/" (written as "\" in the file); every other backslash stays a
// plain character, and "/" and "%" are escaped, so that each key keeps its
// own, exact name. (The form earlier versions of the store used.)
QString EncodeKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '%') {
      out += "%25";
    } else if (c == '/') {
      out += "%2F";
    } else if (c == '\\') {
      const bool inner = i > 0 && i + 1 < key.size() && key[i - 1] != '\\' && key[i + 1] != '\\';
      out += inner ? '/' : '\\';
    } else {
      out += c;
    }
  }
  return Q(out);
}

// A key or section name as QSettings writes it into the file.
std::string FileKey(const QString& key) {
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text of a value as the file holds it (after the "=").
std::string EscapeValue(std::string_view value) {
  bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"');
  for (const char c : value)
    if (c == ',' || c == ';' || c == '=' || c == '"' || static_cast<unsigned char>(c) < 0x20) quote = true;
  std::string out;
  if (quote) out += '"';
  if (!value.empty() && value.front() == '@') out += '@';  // "@" starts QSettings' typed values
  static const char hex[] = "0123456789abcdef";
  for (const char c : value) {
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
    if (i == text.size() - 1) {  // the closing quote ends the line
      out = std::move(quoted);
      done = true;
    }
  }
  if (!done) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) ++i;
      out += text[i];
    }
  }
  if (out.size() >= 2 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
  return out;
}

// One line of the file and what it is.
struct Line {
  std::string text;  // without its line end
  enum class Kind { Other, Section, Entry } kind = Kind::Other;
  QString name;                 // section name, or key, as QSettings names them
  std::size_t valueStart = 0;   // entries: where the value begins in text
};

struct IniFile {
  std::vector<Line> lines;
  std::string lineEnd = "\n";
};

// Thrown for a file that is no INI file: the line number and what is wrong.
struct FormatError {
  std::size_t line;
  std::string what;
};

IniFile Parse(const std::string& content) {
  IniFile file;
  std::size_t pos = 0;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  const std::size_t firstEnd = content.find('\n');
  if (firstEnd != std::string::npos && firstEnd > 0 && content[firstEnd - 1] == '\r') file.lineEnd = "\r\n";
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
      const std::size_t close = t.find(']');
      if (close == std::string_view::npos)
        throw FormatError{file.lines.size() + 1, "Abschnittsname ohne \"]\""};
      line.kind = Line::Kind::Section;
      line.name = KeyOfFile(t.substr(1, close - 1));
    } else if (const std::size_t eq = line.text.find('='); eq != std::string::npos) {
      line.kind = Line::Kind::Entry;
      line.name = KeyOfFile(Trimmed(std::string_view(line.text).substr(0, eq)));
      line.valueStart = eq + 1;
      while (line.valueStart < line.text.size() && IsBlank(line.text[line.valueStart])) ++line.valueStart;
    }
    file.lines.push_back(std::move(line));
  }
  return file;
}

struct Position {
  std::optional<std::size_t> entry;   // the key's last line in the section
  std::optional<std::size_t> append;  // where a new key of the section goes
};

Position Find(const IniFile& file, const QString& section, const QString& key) {
  Position at;
  bool inSection = false;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const Line& line = file.lines[i];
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

std::string Serialize(const IniFile& file) {
  std::string out;
  for (const Line& line : file.lines) out += line.text + file.lineEnd;
  return out;
}

std::string Reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "keine Berechtigung";
    case EROFS: return "schreibgeschütztes Dateisystem";
    case ENOSPC:
    case EDQUOT: return "kein Platz auf dem Datenträger";
    default: return std::strerror(error);
  }
}

// Why the file cannot be used; the notice and the failure say the same.
class Unusable : public std::runtime_error {
 public:
  Unusable(StoreProblem kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  StoreProblem Kind() const { return kind_; }

 private:
  StoreProblem kind_;
};

// The file's text; empty when there is none. Throws Unusable for a file that
// cannot be read, a folder, or a file that is no INI file.
IniFile Load(const std::string& path) {
  const std::string keep = "Es gelten die Voreinstellungen; die Datei bleibt unverändert.";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw Unusable(StoreProblem::Unreadable, "Die Einstellungsdatei " + path + " kann nicht gelesen werden (" +
                                                 Reason(errno) + "). " + keep);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Unusable(StoreProblem::Unreadable,
                   "Die Einstellungsdatei " + path + " ist ein Ordner. Es gelten die Voreinstellungen.");
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw Unusable(StoreProblem::Unreadable, "Die Einstellungsdatei " + path +
                                                   " kann nicht gelesen werden (" + Reason(error) + "). " + keep);
    }
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kMaxFileSize) {
      ::close(fd);
      throw Unusable(StoreProblem::Broken, "Die Einstellungsdatei " + path + " ist fehlerhaft (größer als " +
                                               std::to_string(kMaxFileSize / 1024) + " KiB). " + keep);
    }
  }
  ::close(fd);
  try {
    return Parse(content);
  } catch (const FormatError& e) {
    throw Unusable(StoreProblem::Broken, "Die Einstellungsdatei " + path + " ist fehlerhaft (Zeile " +
                                             std::to_string(e.line) + ": " + e.what + "). " + keep);
  }
}

// Serialises whole read-modify-write cycles of all processes on one file, so
// that a write never starts from a copy that another process has replaced
// meanwhile.
class WriteLock {
 public:
  explicit WriteLock(const QString& path) : lock_(path + QStringLiteral(".write.lock")) {
    const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
    while (!lock_.tryLock(0)) {
      if (lock_.error() != QLockFile::LockFailedError)
        throw std::runtime_error("cannot create the lock file " + (path + ".write.lock").toStdString());
      if (std::chrono::steady_clock::now() >= deadline)
        throw std::runtime_error("the settings file " + path.toStdString() +
                                 " stays locked by another process");
      QThread::msleep(2);
    }
  }

 private:
  QLockFile lock_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the missing folders of the file.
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

std::string NotWritable(const std::string& path, const std::string& reason) {
  return "Die Einstellungsdatei " + path + " kann nicht geschrieben werden (" + reason +
         "). Geänderte Einstellungen werden nicht gespeichert.";
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string directory) : directory_(std::move(directory)) {}

std::string IniSettingsStore::FilePath(std::string_view application) const {
  if (application.empty() || application == "." || application == ".." ||
      application.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw std::runtime_error("settings: invalid application name \"" + std::string(application) + "\"");
  std::string dir = directory_.empty()
                        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()
                        : directory_;
  if (dir.empty()) throw std::runtime_error("settings: no user config location");
  return dir + "/" + std::string(application) + ".ini";
}

namespace {
void CheckNames(std::string_view section, std::string_view key) {
  if (section.empty()) throw std::runtime_error("settings: empty section name");
  if (key.empty()) throw std::runtime_error("settings: empty key");
}
}  // namespace

std::string IniSettingsStore::Read(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view defaultText) {
  CheckNames(section, key);
  const std::string path = FilePath(application);
  IniFile file;
  try {
    file = Load(path);
  } catch (const Unusable& e) {
    ReportStoreProblem(path, e.Kind(), e.what());
    return std::string(defaultText);
  }
  const Position at = Find(file, EncodeKey(section), EncodeKey(key));
  if (!at.entry) return std::string(defaultText);
  const Line& line = file.lines[*at.entry];
  return UnescapeValue(std::string_view(line.text).substr(line.valueStart));
}

void IniSettingsStore::Write(std::string_view application, std::string_view section,
                             std::string_view key, std::string_view text) {
  CheckNames(section, key);
  const std::string path = FilePath(application);
  const QString qpath = Q(path);
  const std::string folder = FolderOf(path);
  const QString qsection = EncodeKey(section);
  const QString qkey = EncodeKey(key);
  std::optional<Unusable> problem;
  try {
    // A value that is stored already needs no write (and no permission).
    const IniFile current = Load(path);
    const Position at = Find(current, qsection, qkey);
    if (at.entry) {
      const Line& line = current.lines[*at.entry];
      if (UnescapeValue(std::string_view(line.text).substr(line.valueStart)) == text) return;
    }
  } catch (const Unusable& e) {
    problem.emplace(e);
  }
  if (!problem) {
    // Nothing is tried that could not succeed: a file that may not be
    // written, or a folder where the file cannot be replaced.
    MakeFolders(folder);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && (st.st_mode & 0222) == 0) {
      // Marked read-only: kept so even where we might replace it (root).
      problem.emplace(StoreProblem::NotWritable, NotWritable(path, "schreibgeschützt"));
    } else if (exists && ::access(path.c_str(), W_OK) != 0) {
      problem.emplace(StoreProblem::NotWritable, NotWritable(path, Reason(errno)));
    } else if (::access(folder.c_str(), W_OK) != 0) {
      const int error = errno;
      problem.emplace(StoreProblem::NotWritable,
                      NotWritable(path, error == ENOENT ? "Ordner fehlt"
                                        : error == EACCES ? "keine Berechtigung im Ordner"
                                                          : Reason(error)));
    }
  }
  if (!problem) {
    try {
      WriteLock lock(qpath);
      // A file that cannot be read is not overwritten: its other values would be lost.
      IniFile file = Load(path);
      const Position at = Find(file, qsection, qkey);
      const std::string value = EscapeValue(text);
      if (at.entry) {
        Line& line = file.lines[*at.entry];
        line.text = line.text.substr(0, line.valueStart) + value;
      } else {
        Line entry;
        entry.text = FileKey(qkey) + "=" + value;
        if (at.append) {
          file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(*at.append), std::move(entry));
        } else {
          if (!file.lines.empty() && !Trimmed(file.lines.back().text).empty()) file.lines.push_back({});
          Line header;
          header.text = "[" + FileKey(qsection) + "]";
          file.lines.push_back(std::move(header));
          file.lines.push_back(std::move(entry));
        }
      }
      // The new text replaces the file only when complete.
      QSaveFile out(qpath);
      const std::string content = Serialize(file);
      if (!out.open(QIODevice::WriteOnly) ||
          out.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
          !out.commit())
        problem.emplace(StoreProblem::NotWritable, NotWritable(path, out.errorString().toStdString()));
    } catch (const Unusable& e) {
      problem.emplace(e);
    } catch (const std::exception& e) {
      problem.emplace(StoreProblem::NotWritable, NotWritable(path, e.what()));
    }
  }
  // Told after the lock is gone: the notice may wait for the user.
  if (problem) {
    ReportStoreProblem(path, problem->Kind(), problem->what());
    throw std::runtime_error(problem->what());
  }
}

}  // namespace zuv::settings
