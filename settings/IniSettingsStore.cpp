#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "settings/SettingsStore.h"

namespace zuv::settings {
namespace {

constexpr std::chrono::milliseconds kLockTimeout{10000};

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// QSettings keeps nested keys apart with "/" and writes that separator as
// "\" in the file, folding doubled, leading and trailing ones. So a single
// inner backslash of a key becomes that separator, and the key reads
// naturally in the file (F_MAIN\TXT_FileName=...); every other backslash
// stays a plain character, and "/" and "%" are escaped, so that each key
// keeps its own, exact name.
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

QString FullKey(std::string_view section, std::string_view key) {
  if (section.empty()) throw std::runtime_error("settings: empty section name");
  if (key.empty()) throw std::runtime_error("settings: empty key");
  return EncodeKey(section) + QLatin1Char('/') + EncodeKey(key);
}

void CheckStatus(const QSettings& settings, const std::string& path, const char* action) {
  switch (settings.status()) {
    case QSettings::NoError:
      return;
    case QSettings::AccessError:
      throw std::runtime_error("cannot " + std::string(action) + " the settings file " + path +
                               ": access denied or the file system refused it");
    case QSettings::FormatError:
      throw std::runtime_error("the settings file " + path +
                               " is not a valid INI file; correct or remove it");
  }
}

// Serialises whole read-modify-write cycles of all processes on one file, so
// that a write never starts from a copy that another process has replaced
// meanwhile. (QSettings' own lock covers only its save; it decides whether to
// read the file again by size and modification time.)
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

// QSettings (and every other process's QSettings) notices a change of the
// file by its size and modification time. Waiting until the file system's
// clock has moved past the current version's time gives every version a time
// of its own, so that a rewrite of the same size is noticed too.
void WaitPastModificationTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  const auto millis = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000; };
  for (int i = 0; i < 100; ++i) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (millis(now) > millis(st.st_mtim)) return;
    QThread::msleep(1);
  }
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string directory) : directory_(std::move(directory)) {}

std::string IniSettingsStore::FilePath(std::string_view application) const {
  if (application.empty() || application == "." || application == ".." ||
      application.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw std::runtime_error("settings: invalid application name \"" + std::string(application) + "\"");
  QString dir = directory_.empty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                   : Q(directory_);
  if (dir.isEmpty()) throw std::runtime_error("settings: no user config location");
  return (dir + QLatin1Char('/') + Q(application) + QStringLiteral(".ini")).toStdString();
}

std::string IniSettingsStore::Read(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view defaultText) {
  const std::string path = FilePath(application);
  const QString fullKey = FullKey(section, key);
  QSettings settings(Q(path), QSettings::IniFormat);
  CheckStatus(settings, path, "read");
  const QVariant value = settings.value(fullKey);
  if (!value.isValid()) return std::string(defaultText);
  // An unquoted text with commas, written by hand, reads as a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
}

void IniSettingsStore::Write(std::string_view application, std::string_view section,
                             std::string_view key, std::string_view text) {
  const std::string path = FilePath(application);
  const QString fullKey = FullKey(section, key);
  const QString qpath = Q(path);
  if (!QDir().mkpath(QFileInfo(qpath).absolutePath()))
    throw std::runtime_error("cannot create the folder of the settings file " + path);
  WriteLock lock(qpath);
  WaitPastModificationTime(path);
  QSettings settings(qpath, QSettings::IniFormat);
  // A file that cannot be read is not overwritten: its other values would be lost.
  CheckStatus(settings, path, "read");
  settings.setValue(fullKey, Q(text));
  settings.sync();
  CheckStatus(settings, path, "write");
}

}  // namespace zuv::settings
