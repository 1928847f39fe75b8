// The per-user settings store: text values under application, section, key.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "support/Ports.h"

namespace zuv::settings {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or defaultText when the application, section or key
  // does not exist. Throws std::runtime_error when the store cannot be read.
  virtual std::string Read(std::string_view application, std::string_view section,
                           std::string_view key, std::string_view defaultText) = 0;
  // Stores the text; creates missing levels. Throws std::runtime_error when
  // the store cannot be written.
  virtual void Write(std::string_view application, std::string_view section,
                     std::string_view key, std::string_view text) = 0;
};

// The per-user store: one human-readable INI file per application,
// <directory>/<application>.ini, with an INI group per section, in the
// format of QSettings' INI files. Keys keep their exact names; a backslash in
// a key reads naturally in the file ([1] then F_MAIN\TXT_FileName=...). A
// value written by hand reads back as written (commas included); a write
// changes only its own key's line, so comments and other lines stay. Every
// operation opens the file afresh, so values written by another process are
// seen at once; every write is saved at once, atomically and under a lock, so
// concurrent writers in other processes lose nothing.
//
// A file that cannot be read, is no INI file or is a folder gives every
// read its default and is never written; a file that cannot be written
// still gives its values, and writes fail. Each such problem is reported
// once (ReportStoreProblem); a failed write also throws.
class IniSettingsStore final : public SettingsStore {
 public:
  // Without a directory, the user's config folder ($XDG_CONFIG_HOME when
  // absolute, else ~/.config: ini::UserConfigFolder), looked up at every
  // operation.
  explicit IniSettingsStore(std::string directory = {});
  std::string Read(std::string_view application, std::string_view section,
                   std::string_view key, std::string_view defaultText) override;
  void Write(std::string_view application, std::string_view section,
             std::string_view key, std::string_view text) override;
  // The file that holds the application's settings.
  std::string FilePath(std::string_view application) const;

 private:
  std::string directory_;
};

// A store in memory (tests).
class MemorySettingsStore final : public SettingsStore {
 public:
  std::string Read(std::string_view application, std::string_view section,
                   std::string_view key, std::string_view defaultText) override;
  void Write(std::string_view application, std::string_view section,
             std::string_view key, std::string_view text) override;
  // The stored text, or nothing when the key is not stored.
  std::optional<std::string> Find(std::string_view application, std::string_view section,
                                  std::string_view key) const;

 private:
  std::map<std::tuple<std::string, std::string, std::string>, std::string, std::less<>> values_;
};

// What makes a settings file unusable, as far as the user must learn of it.
enum class StoreProblem {
  Unreadable,   // cannot be read, or a folder: defaults are used
  Broken,       // no INI file: defaults are used, the file is kept
  NotWritable,  // values are read, changes are not kept
};

// Tells the user of a problem with the settings file `path`, once per file
// and kind of problem in a process: through the latest message port set with
// SetStoreNoticePort that still lives (an OK box with the stop icon), else on
// standard error.
void ReportStoreProblem(const std::string& path, StoreProblem kind, const std::string& text);
// Adds a port for the notices; an empty one removes them all.
void SetStoreNoticePort(std::weak_ptr<ports::MessageBoxPort> port);

// The store in use by ZUV_REGISTRY. By default the per-user INI store.
SettingsStore& CurrentStore();
// Replaces the store in use (tests); null restores the per-user store.
void SetCurrentStore(std::shared_ptr<SettingsStore> store);

}  // namespace zuv::settings
