// The output file of an export run. A regular file, new or existing, is
// written to a temporary file in the same folder and put in place only when
// it is complete, so an existing file stays whole until then and a failed run
// leaves it as it was. A path that names something other than a regular file
// or nothing (a device, a pipe) is written in place. The temporary files of
// all output files of the process are known, so that a signal's end can
// remove them (RemoveTemporaries).
#pragma once

#include <cstdio>
#include <string>

namespace zuv::exporting {

class OutputFile {
 public:
  enum class OpenStatus {
    Opened,
    CannotCreate,   // the file (or the temporary file beside it) cannot be created
    CannotReplace,  // an existing file that the folder does not let us replace
  };
  enum class CommitStatus {
    Committed,
    WriteFailed,    // a write, the flush or the closing failed
    ReplaceFailed,  // complete, but it could not be put in place of the old file
    Appeared,       // keepAppeared: a file took the new file's name meanwhile; it stays
  };
  struct Options {
    bool sync = false;          // the data on the disk before the file is put in place
    bool keepAppeared = false;  // a new file does not replace one that appeared meanwhile
  };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OpenStatus Open(const std::string& path, Options options);
  OpenStatus Open(const std::string& path) { return Open(path, Options{}); }
  std::FILE* Stream() const { return stream_; }
  // True when the stream is a file of its own (not a device or pipe).
  bool IsRegularFile() const { return !temporary_.empty(); }
  // The errno of the last failure (0 when none).
  int Error() const { return error_; }

  // Closes the stream and puts the new file in place of the old one. On any
  // failure the temporary file is removed and the old file is unchanged.
  CommitStatus Commit();
  // Closes the stream and removes the temporary file; the old file stays.
  void Discard() noexcept;

  // Removes the temporary files of every output file being written, and
  // makes further opens of regular files fail (the process is ending).
  static void RemoveTemporaries() noexcept;

 private:
  std::FILE* stream_ = nullptr;
  std::string target_;     // the regular file that Commit replaces or creates
  std::string temporary_;  // empty when written in place
  int error_ = 0;
  Options options_;
  bool isNew_ = false;  // no file had the name at the open
};

// The message for an existing file that stays because the new one cannot
// take its place (the dialog's run and the batch command): the reason in
// German for a read-only file system or a folder without permission, the
// system's text for any other error.
std::string CannotReplaceText(const std::string& fileName, int error);

}  // namespace zuv::exporting
