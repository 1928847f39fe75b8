#include "Batch.h"

#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "CsvExport.h"
#include "support/TextCase.h"
#include "support/Threads.h"
#include "export/EntitySelection.h"
#include "export/ExportRun.h"
#include "export/FilterPattern.h"
#include "export/OutputFile.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

namespace zuv::batch {
namespace {

namespace fs = std::filesystem;
using namespace zuv::exporting;

constexpr std::string_view kOverwrite = "Datei existiert bereits, überschreiben?";
constexpr std::string_view kKept = "zuv-export: the existing file is kept; --force replaces it";

// The layers the run's filter takes, as the run matches them, for the load
// to keep only their records; none for a filter that takes all or that the
// run refuses (it then says so).
std::function<bool(std::string_view)> LayerChoice(const std::string& filter) {
  const std::string text = FilterPatternText(filter);
  if (text.find_first_not_of('*') == std::string::npos) return {};
  try {
    auto pattern = std::make_shared<const FilterPattern>(text);
    return [pattern](std::string_view layer) { return pattern->Matches(text::UpperCase(layer)); };
  } catch (const PatternError&) {
    return {};
  }
}

std::string OpenFailedText(const std::string& name) {
  return "Kann Datei " + name + " nicht zum Schreiben öffnen, Abbruch";
}
std::string WriteFailedText(const std::string& name) {
  return "Fehler beim Schreiben der Datei " + name + ", Abbruch";
}

// Collects the run's messages; a question cannot be asked in a batch, so it
// is answered No (the existing file is kept).
struct CollectedMessages final : MessageBoxPort {
  std::vector<std::string>& out;
  explicit CollectedMessages(std::vector<std::string>& messages) : out(messages) {}
  MsgAnswer Show(std::string_view text, MsgButtons buttons, MsgIcon) override {
    out.emplace_back(text);
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    out.emplace_back(kKept);
    return MsgAnswer::No;
  }
};

// A stream that takes everything and keeps nothing (the dry run).
std::FILE* DiscardingStream() {
  cookie_io_functions_t io{};
  io.write = [](void*, const char*, size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
  return ::fopencookie(nullptr, "wb", io);
}

// The output file of one export on export/OutputFile: a regular file (new
// or replaced) is written under a temporary name in its folder, on the disk
// before it is renamed over the target, and a new file does not replace one
// that appeared meanwhile; a device or pipe is written directly; "-" is
// standard output.
class Output {
 public:
  // Settles the target; false (with the messages added) when nothing may be
  // written.
  bool Open(const std::string& target, bool force, std::vector<std::string>& messages) {
    name_ = target;
    if (target == "-") {
      stream_ = stdout;
      return true;
    }
    struct stat st{};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
      messages.push_back(OpenFailedText(target));
      return false;
    }
    if (exists && S_ISREG(st.st_mode) && !force) {
      messages.emplace_back(kOverwrite);
      messages.emplace_back(kKept);
      return false;
    }
    switch (file_.Open(target, {.sync = true, .keepAppeared = !force})) {
      case OutputFile::OpenStatus::Opened: break;
      case OutputFile::OpenStatus::CannotReplace:
      case OutputFile::OpenStatus::CannotCreate:
        messages.push_back(OpenFailedText(target));
        return false;
    }
    stream_ = file_.Stream();
    return true;
  }

  std::FILE* Stream() const { return stream_; }
  // The file goes to the disk before it is put in place.
  bool Synced() const { return stream_ != nullptr && stream_ != stdout; }

  // Makes the written file the target. False (with a message) when it could
  // not; the target is then as it was.
  bool Commit(std::vector<std::string>& messages) {
    if (stream_ == stdout) {
      if (std::fflush(stream_) == 0 && !std::ferror(stream_)) return true;
      messages.push_back(WriteFailedText(name_));
      return false;
    }
    switch (file_.Commit()) {
      case OutputFile::CommitStatus::Committed: return true;
      case OutputFile::CommitStatus::WriteFailed: messages.push_back(WriteFailedText(name_)); break;
      case OutputFile::CommitStatus::ReplaceFailed:
        messages.push_back(CannotReplaceText(name_, file_.Error()));
        break;
      case OutputFile::CommitStatus::Appeared:
        messages.emplace_back(kOverwrite);
        messages.emplace_back(kKept);
        break;
    }
    return false;
  }

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
  OutputFile file_;
};

}  // namespace

fs::path OutputFileFor(const fs::path& drawing, const fs::path& folder, Format format) {
  fs::path name = drawing.filename().stem();
  name += format == Format::Csv ? ".csv" : ".txt";
  return folder / name;
}


JobResult RunJob(const Job& job, const ExportSettings& settings, unsigned threads) {
  JobResult result;
  std::shared_ptr<drawing::Drawing> drawing;
  try {
    std::error_code ec;
    const auto size = fs::file_size(job.drawing, ec);
    if (!ec) result.bytesRead = size;
    drawing::LoadOptions options;
    options.threads = threads;
    // The run writes entities of the chosen class on the chosen layers only.
    options.onlyClass = ChosenClassName(settings.type);
    options.onlyLayers = LayerChoice(settings.layer);
    drawing = drawing::LoadDxf(job.drawing, options);
    for (const drawing::LoadWarning& w : drawing->Warnings()) result.warnings.push_back(w.message);
  } catch (const std::exception& e) {
    result.status = kUnreadable;
    result.messages.push_back(std::string("zuv-export: ") + e.what());
    return result;
  }

  TextInputs inputs;
  inputs.file = settings.count ? job.drawing.string() : job.output;
  inputs.type = settings.type;
  inputs.layer = settings.layer;
  inputs.block = settings.block;
  CollectedMessages messages(result.messages);
  NullSettingsWriter noSettings;  // the user's settings stay as they are

  Output output;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> discard(nullptr, &std::fclose);
  std::FILE* stream = nullptr;
  if (settings.count) {
    discard.reset(DiscardingStream());
    stream = discard.get();
    if (!stream) {
      result.status = kNotDone;
      result.messages.push_back(std::string("zuv-export: ") + std::strerror(errno));
      return result;
    }
  } else {
    if (!output.Open(job.output, settings.force, result.messages)) {
      result.status = kNotDone;
      return result;
    }
    stream = output.Stream();
  }

  ExportContext context{inputs, messages, noSettings, nullptr, drawing, true, stream};
  context.streamSynced = output.Synced();
  context.threads = threads;
  try {
    const ExportResult run =
        settings.format == Format::Csv ? RunCsvExport(context) : RunExport(context);
    if (run.outcome != ExportOutcome::Written) {
      result.status = kNotDone;
      return result;
    }
    result.entities = run.written;
  } catch (const std::exception& e) {
    result.status = kNotDone;
    result.messages.push_back(std::string("zuv-export: ") + e.what());
    return result;
  }
  if (settings.count) {
    result.messages.clear();  // the count goes to standard output instead
    return result;
  }
  // The run's count message stands only once the file is in place.
  std::string countMessage = std::move(result.messages.back());
  result.messages.pop_back();
  if (!output.Commit(result.messages)) {
    result.status = kNotDone;
    result.entities = 0;
    return result;
  }
  result.messages.push_back(std::move(countMessage));
  return result;
}

void RemoveTemporaryFiles() noexcept { OutputFile::RemoveTemporaries(); }

std::vector<JobResult> RunAll(const std::vector<Job>& jobs, const ExportSettings& settings,
                              unsigned workers, Progress& progress) {
  std::vector<JobResult> results(jobs.size());
  if (jobs.empty()) return results;
  const unsigned cores = support::UsableCores();
  workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(jobs.size())));
  // Each job's share of the cores goes to its reader's and its run's own
  // threads (0: all of them).
  const unsigned jobThreads = workers == 1 ? 0 : std::max(1u, cores / workers);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      results[i] = RunJob(jobs[i], settings, jobThreads);
      progress.entities += results[i].entities;
      progress.bytesRead += results[i].bytesRead;
      progress.done += 1;
    }
  };
  std::vector<std::jthread> threads;
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  threads.clear();
  return results;
}

}  // namespace zuv::batch
