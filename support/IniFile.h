// The per-user INI files (the settings store, the component registry): the
// user's config folder, and a file read and edited line by line in the format
// of QSettings' INI files. An edit changes only the lines of its keys, so
// comments, blank lines, unknown lines and every value it did not touch stay
// exactly as they were; a value written by hand without quotes reads back as
// written, commas and semicolons included. A read-and-write cycle runs under
// the file's write lock, and the new text replaces the file only when
// complete, so concurrent writers in other processes lose nothing.
#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::ini {

// The user's config folder: $XDG_CONFIG_HOME when it is an absolute path,
// else $HOME/.config. Looked up at each call.
std::string UserConfigFolder();

// The text of an INI file. Section and key names are QSettings' names: "/"
// separates groups (written "\" in the file), %XX and %UXXXX escape other
// characters.
class Document {
 public:
  // The value of the key in the section (its last line there), if any.
  std::optional<std::string> Value(const QString& section, const QString& key) const;
  // Changes the key's line, or adds one at the end of the section (a new
  // section at the end of the file).
  void SetValue(const QString& section, const QString& key, std::string_view value);
  // Removes the key and every key below it ("key/...") from the section.
  void Remove(const QString& section, const QString& key);

  // The file's text; Parse throws FormatError for a text that is no INI file.
  std::string Text() const;
  static Document Parse(const std::string& content);

 private:
  struct Line {
    std::string text;  // without its line end
    enum class Kind { Other, Section, Entry } kind = Kind::Other;
    QString name;                // section name, or key
    std::size_t valueStart = 0;  // entries: where the value begins in text
  };
  struct Position {
    std::optional<std::size_t> entry;   // the key's last line in the section
    std::optional<std::size_t> append;  // where a new key of the section goes
  };
  Position Find(const QString& section, const QString& key) const;

  std::vector<Line> lines_;
  std::string lineEnd_ = "\n";
};

// A text that is no INI file: the line number and what is wrong.
struct FormatError {
  std::size_t line;
  std::string what;
};

// Why a file cannot be read.
class LoadError : public std::runtime_error {
 public:
  enum class Kind {
    Unreadable,  // error() holds the errno
    Folder,      // the path names a folder
    TooLarge,    // larger than kMaxFileSize
    Broken,      // no INI file: line() and what()
  };
  LoadError(Kind kind, int error, std::size_t line, const std::string& what)
      : std::runtime_error(what), kind_(kind), error_(error), line_(line) {}
  Kind kind() const noexcept { return kind_; }
  int error() const noexcept { return error_; }
  std::size_t line() const noexcept { return line_; }

 private:
  Kind kind_;
  int error_;
  std::size_t line_;
};

// Far more than the few keys these files keep; a larger file (or a device
// such as /dev/zero in its place) is not read on.
inline constexpr std::size_t kMaxFileSize = 1024 * 1024;

// The file's document; an empty one when there is no file. Throws LoadError.
Document Load(const std::string& path);

// Replaces the file with the document's text once it is written completely.
// Returns an empty text, or why it failed.
std::string Save(const std::string& path, const Document& document);

// The folder of a file path; MakeFolders creates the missing folders of a
// folder path (as far as it can).
std::string FolderOf(const std::string& path);
void MakeFolders(const std::string& folder);

// Serialises whole read-modify-write cycles of all processes on one file
// (the lock file path + ".write.lock"), so that a write never starts from a
// copy that another process has replaced meanwhile. Throws
// std::runtime_error when the lock cannot be had within ten seconds.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zuv::ini
