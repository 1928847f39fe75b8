// The output file of an export run. A regular file, new or existing, is
// written to a temporary file in the same folder and put in place only when
// it is complete, so an existing file stays whole until then and a failed run
// leaves it as it was. A path that names something other than a regular file
// or nothing (a device, a pipe) is written in place.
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
  };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OpenStatus Open(const std::string& path);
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

 private:
  std::FILE* stream_ = nullptr;
  std::string target_;     // the regular file that Commit replaces or creates
  std::string temporary_;  // empty when written in place
  int error_ = 0;
};

// The message for an existing file that stays because the new one cannot
// take its place (the dialog's run and the batch command): the reason in
// German for a read-only file system or a folder without permission, the
// system's text for any other error.
std::string CannotReplaceText(const std::string& fileName, int error);

}  // namespace zuv::exporting
