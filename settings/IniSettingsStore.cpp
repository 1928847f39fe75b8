// The per-user INI file of the settings store, on the shared INI file code
// (support/IniFile.h): a write changes only the line of its key.
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/SettingsStore.h"
#include "support/IniFile.h"

namespace zuv::settings {
namespace {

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

// The file's document; empty when there is none. Throws Unusable for a file
// that cannot be read, a folder, or a file that is no INI file.
ini::Document Load(const std::string& path) {
  const std::string keep = "Es gelten die Voreinstellungen; die Datei bleibt unverändert.";
  try {
    return ini::Load(path);
  } catch (const ini::LoadError& e) {
    switch (e.kind()) {
      case ini::LoadError::Kind::Unreadable:
        throw Unusable(StoreProblem::Unreadable, "Die Einstellungsdatei " + path + " kann nicht gelesen werden (" +
                                                     Reason(e.error()) + "). " + keep);
      case ini::LoadError::Kind::Folder:
        throw Unusable(StoreProblem::Unreadable,
                       "Die Einstellungsdatei " + path + " ist ein Ordner. Es gelten die Voreinstellungen.");
      case ini::LoadError::Kind::TooLarge:
        throw Unusable(StoreProblem::Broken, "Die Einstellungsdatei " + path + " ist fehlerhaft (größer als " +
                                                 std::to_string(ini::kMaxFileSize / 1024) + " KiB). " + keep);
      case ini::LoadError::Kind::Broken:
        break;
    }
    throw Unusable(StoreProblem::Broken, "Die Einstellungsdatei " + path + " ist fehlerhaft (Zeile " +
                                             std::to_string(e.line()) + ": " + e.what() + "). " + keep);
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
  const std::string dir = directory_.empty() ? ini::UserConfigFolder() : directory_;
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
  ini::Document file;
  try {
    file = Load(path);
  } catch (const Unusable& e) {
    ReportStoreProblem(path, e.Kind(), e.what());
    return std::string(defaultText);
  }
  return file.Value(EncodeKey(section), EncodeKey(key)).value_or(std::string(defaultText));
}

void IniSettingsStore::Write(std::string_view application, std::string_view section,
                             std::string_view key, std::string_view text) {
  CheckNames(section, key);
  const std::string path = FilePath(application);
  const std::string folder = ini::FolderOf(path);
  const QString qsection = EncodeKey(section);
  const QString qkey = EncodeKey(key);
  std::optional<Unusable> problem;
  try {
    // A value that is stored already needs no write (and no permission).
    if (Load(path).Value(qsection, qkey) == text) return;
  } catch (const Unusable& e) {
    problem.emplace(e);
  }
  if (!problem) {
    // Nothing is tried that could not succeed: a file that may not be
    // written, or a folder where the file cannot be replaced.
    ini::MakeFolders(folder);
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
      ini::WriteLock lock(path);
      // A file that cannot be read is not overwritten: its other values would be lost.
      ini::Document file = Load(path);
      file.SetValue(qsection, qkey, text);
      // The new text replaces the file only when complete.
      if (const std::string failure = ini::Save(path, file); !failure.empty())
        problem.emplace(StoreProblem::NotWritable, NotWritable(path, failure));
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
