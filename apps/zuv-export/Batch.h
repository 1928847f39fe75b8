// The batch command's work on many drawings: one job per drawing (read,
// export, replace the output file), run in parallel on the cores the process
// may use.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zuv::batch {

enum class Format { Fixed, Csv };

// Exit statuses, per drawing and for the whole call (the highest wins).
inline constexpr int kDone = 0;
inline constexpr int kNotDone = 1;
inline constexpr int kUnreadable = 2;  // also a usage error

struct ExportSettings {
  std::string type, layer = "*", block = "*";
  Format format = Format::Fixed;
  bool force = false;
  bool count = false;  // match and count, write nothing
};

struct Job {
  std::filesystem::path drawing;
  std::string output;  // the output file; "-" for standard output; unused when counting
};

struct JobResult {
  int status = kDone;
  std::int64_t entities = 0;            // written, or counted
  std::uintmax_t bytesRead = 0;         // size of the drawing file
  // The run's messages as the one-drawing command prints them; the
  // command's own ones begin with "zuv-export: ".
  std::vector<std::string> messages;
  // What the reader mended in the drawing (its load warnings).
  std::vector<std::string> warnings;
};

// The output file of a drawing in a folder: NAME.txt (NAME.csv for CSV) for
// NAME.dxf.
std::filesystem::path OutputFileFor(const std::filesystem::path& drawing,
                                    const std::filesystem::path& folder, Format format);

// Reads the drawing and runs one export, its output written under a
// temporary name in the output's folder and renamed when complete.
// The reader and the run use up to `threads` threads (0: as many as the
// process has cores). Never throws.
JobResult RunJob(const Job& job, const ExportSettings& settings, unsigned threads);

// Progress of RunAll, readable from another thread.
struct Progress {
  std::atomic<std::size_t> done{0};
  std::atomic<std::int64_t> entities{0};
  std::atomic<std::uintmax_t> bytesRead{0};
};

// Removes the temporary files of the outputs still being written (for a
// call ended by a signal); callable from any thread while jobs run.
void RemoveTemporaryFiles() noexcept;

// Runs all jobs on up to `workers` threads; results in job order.
std::vector<JobResult> RunAll(const std::vector<Job>& jobs, const ExportSettings& settings,
                              unsigned workers, Progress& progress);

}  // namespace zuv::batch
