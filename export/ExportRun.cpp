#include "export/ExportRun.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "export/CoordinateFormat.h"
#include "export/EntitySelection.h"
#include "export/FilterPattern.h"
#include "export/OutputFile.h"
#include "support/TextCase.h"
#include "support/Threads.h"
#include "support/ZUV_FILESYSTEM.h"

namespace zuv::exporting {
namespace {

using support::ZUV_FILEEXISTS;

constexpr std::string_view kNoFileName = "Kein Dateiname angegeben, Abbruch";
constexpr std::string_view kNoEntityType = "Kein Elementtyp angegeben, Abbruch";
constexpr std::string_view kOverwrite = "Datei existiert bereits, überschreiben?";

// Whether n bytes at a and b are equal; inline for the short names that
// layers and blocks have, reading only inside both ranges.
inline bool SameBytes(const char* a, const char* b, std::size_t n) noexcept {
  const auto load8 = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  const auto load4 = [](const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  };
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return ((load8(a) ^ load8(b)) | (load8(a + n - 8) ^ load8(b + n - 8))) == 0;
  }
  if (n >= 4) return ((load4(a) ^ load4(b)) | (load4(a + n - 4) ^ load4(b + n - 4))) == 0;
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Match results per distinct text: layer and block names are few and repeat.
// A host usually hands out the same text at the same address (our drawing
// model interns names), so a small table keyed by the address answers most
// lookups; its entry still holds the text and is compared with it, so a host
// that reuses one buffer for different names is answered correctly too.
// A host that numbers its layers (AcadEntity::LayerId) is answered from a
// table indexed by the number, which stays cheap for a million layers.
class MatchCache {
 public:
  explicit MatchCache(const FilterPattern& pattern) : pattern_(pattern) {}

  bool MatchesLayer(const host::AcadEntity& entity) {
    const std::uint32_t id = entity.LayerId();
    if (id >= kMaxIds) return Matches(entity.Layer());
    if (id >= byId_.size()) byId_.resize(std::max<std::size_t>(id + 1, byId_.size() * 2));
    std::uint8_t& known = byId_[id];
    if (known == kUnknown) known = pattern_.Matches(text::UpperCase(entity.Layer())) ? kYes : kNo;
    return known == kYes;
  }

  bool Matches(std::string_view text) {
    Slot& slot = slots_[SlotIndex(text.data())];
    if (slot.filled && slot.data == text.data() && slot.text.size() == text.size() &&
        SameBytes(slot.text.data(), text.data(), text.size()))
      return slot.result;
    const bool result = Lookup(text);
    slot.filled = true;
    slot.data = text.data();
    slot.text.assign(text);
    slot.result = result;
    return result;
  }

 private:
  // Larger numbers than this (or none) go by the text.
  static constexpr std::uint32_t kMaxIds = 1u << 26;
  static constexpr std::uint8_t kUnknown = 0, kNo = 1, kYes = 2;
  static constexpr int kSlotBits = 4;
  struct Slot {
    const char* data = nullptr;
    std::string text;
    bool result = false;
    bool filled = false;
  };
  static std::size_t SlotIndex(const char* p) noexcept {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - kSlotBits));
  }
  bool Lookup(std::string_view text) {
    if (auto it = results_.find(text); it != results_.end()) return it->second;
    const bool result = pattern_.Matches(text::UpperCase(text));
    results_.emplace(std::string(text), result);
    return result;
  }

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  const FilterPattern& pattern_;
  Slot slots_[1 << kSlotBits];
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> results_;
  std::vector<std::uint8_t> byId_;  // kUnknown, kNo, kYes by layer number
};

// The output: points gathered in batches, each batch formatted into one
// large buffer (on several threads for a large batch: every line has its
// own place, the lines being of fixed width) and handed to stdio at once.
// Remembers the first failure. For an output file of its own it reserves
// the file's space a few blocks ahead, which makes the file system's work
// per block smaller; ReleaseReserve gives back what the lines did not take.
// Into a regular file that goes to the disk when the run ends (`synced`),
// each block starts on its way there once written, so that the closing
// flush to the disk finds little left to wait for; otherwise the blocks stay
// in the page cache as long as the system likes.
class LineWriter {
 public:
  LineWriter(std::FILE* stream, bool ownFile, bool synced, unsigned threads)
      : stream_(stream),
        threads_(threads ? threads : support::UsableCores()),
        batch_(threads_ > 1 ? kBatchLines : kBatchLines / 4),
        // Not cleared: its pages are touched only as lines are written.
        buffer_(std::make_unique_for_overwrite<char[]>(batch_ * kLineBytes + kLineSlack)),
        reserving_(ownFile) {
    points_.reserve(batch_);
#if defined(__linux__)
    struct stat st{};
    writingBack_ = synced && ::fstat(::fileno(stream_), &st) == 0 && S_ISREG(st.st_mode);
#endif
  }

  // False once writing failed (the point is then dropped).
  bool Add(const host::Point& point) {
    if (failed_) return false;
    points_.push_back(point);
    if (points_.size() == batch_) Flush();
    return !failed_;
  }

  bool Flush() {
    if (!failed_ && !points_.empty()) {
      const std::size_t bytes = Format();
      ReserveAhead(bytes);
      for (std::size_t from = 0; from < bytes && !failed_; from += kWriteBytes) {
        const std::size_t n = std::min(kWriteBytes, bytes - from);
        if (std::fwrite(buffer_.get() + from, 1, n, stream_) != n) failed_ = true;
        offset_ += n;
        StartWriteBack();
      }
    }
    points_.clear();
    return !failed_;
  }

  // After the last Flush: passes stdio's rest on and gives back the space
  // reserved beyond the end. A shrinking truncation frees it on every file
  // system (one to the same size does not on all), hence one byte more
  // first. False when the file may not hold exactly the lines.
  bool ReleaseReserve() {
    if (reserved_ == 0) return true;
    if (std::fflush(stream_) != 0) return false;
#if defined(__linux__)
    const int fd = ::fileno(stream_);
    const auto size = static_cast<off_t>(offset_);
    if (::ftruncate(fd, size + 1) == 0 && ::ftruncate(fd, size) != 0) return false;
#endif
    return true;
  }

 private:
  static constexpr std::size_t kBatchLines = 65536;    // 4 MiB of lines
  static constexpr std::size_t kThreadLines = 8192;    // at least, per thread
  static constexpr std::size_t kReserveStep = 8 << 20;
  // Bytes per write: the page cache takes larger writes in larger folios,
  // and a 2 MiB folio of fresh memory costs far more to fill on some
  // machines (virtual ones that hand free memory back to their host) than
  // smaller ones: 4 MiB in one write took 11.5 ms, in 1 MiB writes 1.3 ms.
  static constexpr std::size_t kWriteBytes = 1 << 20;

  // The batch's lines into the buffer; returns their bytes. FormatLine may
  // write scratch bytes past its line: the last line of a thread's stretch
  // is formatted aside, so that threads never write each other's lines.
  std::size_t Format() {
    const std::size_t n = points_.size();
    const std::size_t threads = std::clamp<std::size_t>(n / kThreadLines, 1, threads_);
    const std::size_t stretch = (n + threads - 1) / threads;
    std::atomic<std::size_t> next{0};
    auto work = [&]() noexcept {
      for (std::size_t k; (k = next.fetch_add(1)) < threads;) {
        const std::size_t from = k * stretch, to = std::min(n, from + stretch);
        if (from >= to) continue;
        char* out = buffer_.get() + from * kLineBytes;
        for (std::size_t i = from; i + 1 < to; ++i, out += kLineBytes) FormatLine(points_[i], out);
        char last[kLineBytes + kLineSlack];
        FormatLine(points_[to - 1], last);
        std::memcpy(out, last, kLineBytes);
      }
    };
    if (threads == 1) work();
    else support::RunOnThreads(threads, work);
    return n * kLineBytes;
  }

  void ReserveAhead(std::size_t bytes) {
#if defined(__linux__)
    if (!reserving_ || offset_ + bytes <= reserved_) return;
    // Unsupported (a device, some file systems) or no room: write without.
    if (::fallocate(::fileno(stream_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                    static_cast<off_t>(kReserveStep)) != 0) {
      reserving_ = false;
      return;
    }
    reserved_ += kReserveStep;
#endif
  }

  // Only a hint: a failure to write shows at the flush to the disk or close.
  void StartWriteBack() {
#if defined(__linux__)
    if (!writingBack_ || failed_ || std::fflush(stream_) != 0) return;
    const int fd = ::fileno(stream_);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end > writtenBack_ &&
        ::sync_file_range(fd, writtenBack_, end - writtenBack_, SYNC_FILE_RANGE_WRITE) == 0)
      writtenBack_ = end;
#endif
  }

  std::FILE* stream_;
  std::size_t threads_;
  std::size_t batch_;  // lines
  std::vector<host::Point> points_;
  std::unique_ptr<char[]> buffer_;
  std::size_t offset_ = 0;    // bytes handed to the stream
  std::size_t reserved_ = 0;  // file space reserved from the start
  bool reserving_;
  bool writingBack_ = false;
  off_t writtenBack_ = 0;  // file offset up to which the disk write was started
  bool failed_ = false;
};

// The common exit's pointer reset, also when an exception leaves the run.
class WaitScope {
 public:
  explicit WaitScope(WaitPointer* pointer) : pointer_(pointer) {
    if (pointer_) pointer_->SetWaiting(true);
  }
  ~WaitScope() {
    if (!pointer_) return;
    try {
      pointer_->SetWaiting(false);
    } catch (...) {  // a failure of the reset is ignored
    }
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  WaitPointer* pointer_;
};

}  // namespace

std::string_view ChosenClassName(std::string_view entityType) {
  const std::string upper = text::UpperCase(entityType);
  if (upper == "BLOCKREFERENZ") return kBlockReferenceClass;
  if (upper == "KREIS") return kCircleClass;
  if (upper == "PUNKT") return kPointClass;
  if (upper == "TEXT") return kTextClass;
  return {};
}

ExportResult RunExport(ExportContext& context) {
  ExportInputs& inputs = context.inputs;
  MessageBoxPort& messages = context.messages;
  WaitScope wait(context.waitPointer);
  ExportResult result;

  const auto refuse = [&](std::string_view text, ExportOutcome outcome) {
    messages.Show(text, MsgButtons::Ok, MsgIcon::Stop);
    result.outcome = outcome;
    return result;
  };

  context.settings.SaveText("LayerName", inputs.LayerFilter());
  context.settings.SaveText("BlockName", inputs.BlockFilter());

  const std::string fileName = inputs.FileName();
  if (text::Trim(fileName).empty()) return refuse(kNoFileName, ExportOutcome::NoFileName);
  const std::string entityType = inputs.EntityType();
  if (text::Trim(entityType).empty()) return refuse(kNoEntityType, ExportOutcome::NoEntityType);

  if (text::Trim(inputs.LayerFilter()).empty()) inputs.SetLayerFilter("*");
  if (text::Trim(inputs.BlockFilter()).empty()) inputs.SetBlockFilter("*");

  // The patterns are checked before an existing output file is touched.
  const std::string_view className = ChosenClassName(entityType);
  const bool blockReferences = className == kBlockReferenceClass;
  const std::string layerText = FilterPatternText(inputs.LayerFilter());
  const std::string blockText = FilterPatternText(inputs.BlockFilter());
  std::optional<FilterPattern> layerPattern, blockPattern;
  try {
    layerPattern.emplace(layerText);
  } catch (const PatternError&) {
    return refuse("Ungültiges Filtermuster: " + layerText + ", Abbruch",
                  ExportOutcome::InvalidPattern);
  }
  if (blockReferences) {
    try {
      blockPattern.emplace(blockText);
    } catch (const PatternError&) {
      return refuse("Ungültiges Filtermuster: " + blockText + ", Abbruch",
                    ExportOutcome::InvalidPattern);
    }
  }

  const bool toFile = context.outputStream == nullptr;
  if (toFile) {
    // An agreed replacement happens only once the new file is complete.
    bool replace = false;
    if (ZUV_FILEEXISTS(fileName)) {
      const bool confirmed = context.overwriteConfirmed &&
                             (!context.confirmedFile || *context.confirmedFile == fileName);
      if (confirmed ||
          messages.Show(kOverwrite, MsgButtons::YesNoCancel, MsgIcon::None) == MsgAnswer::Yes)
        replace = true;
    }
    if (ZUV_FILEEXISTS(fileName) && !replace) {
      result.outcome = ExportOutcome::FileKept;
      return result;
    }
  }

  if (className.empty()) {
    result.outcome = ExportOutcome::UnknownEntityType;
    return result;
  }

  OutputFile file;
  std::FILE* stream = context.outputStream;
  if (toFile) {
    switch (file.Open(fileName)) {
      case OutputFile::OpenStatus::Opened:
        break;
      case OutputFile::OpenStatus::CannotReplace:
        return refuse(CannotReplaceText(fileName, file.Error()), ExportOutcome::OpenFailed);
      case OutputFile::OpenStatus::CannotCreate:
        return refuse("Kann Datei " + fileName + " nicht zum Schreiben öffnen, Abbruch",
                      ExportOutcome::OpenFailed);
    }
    stream = file.Stream();
  }

  // Closes the output and, for a file, puts it in place; the message of a
  // failure, or nothing.
  const auto finish = [&](LineWriter& writer) -> std::string {
    const std::string writeFailed = "Fehler beim Schreiben der Datei " + fileName + ", Abbruch";
    if (!toFile) return std::fflush(stream) == 0 && !std::ferror(stream) ? "" : writeFailed;
    if (!writer.ReleaseReserve()) {
      file.Discard();
      return writeFailed;
    }
    switch (file.Commit()) {
      case OutputFile::CommitStatus::Committed: return "";
      case OutputFile::CommitStatus::WriteFailed: return writeFailed;
      case OutputFile::CommitStatus::ReplaceFailed:
      case OutputFile::CommitStatus::Appeared:  // not asked for: the run replaces
        return CannotReplaceText(fileName, file.Error());
    }
    return writeFailed;
  };

  LineWriter writer(stream, file.IsRegularFile(), !toFile && context.streamSynced,
                    context.threads);
  std::int64_t written = 0;
  try {
    if (!context.document)
      throw host::HostError(host::err::ObjectVariableNotSet, "No drawing is open");
    MatchCache layers(*layerPattern);
    std::optional<MatchCache> blocks;
    if (blockReferences) blocks.emplace(*blockPattern);

    // The point member, settled once unless it depends on the entity (texts).
    const std::string_view pointMember = className == kCircleClass  ? "Center"
                                         : className == kPointClass ? "Coordinates"
                                         : blockReferences          ? "InsertionPoint"
                                                                    : "";
    auto entities = context.document->ModelSpace();
    while (const host::AcadEntity* entity = entities->Next()) {
      const std::string_view objectName = entity->ObjectName();
      if (objectName.size() != className.size() ||
          !SameBytes(objectName.data(), className.data(), className.size()))
        continue;
      if (!layers.MatchesLayer(*entity)) continue;
      if (blocks && !blocks->Matches(entity->GetText("name"))) continue;
      ++written;
      const host::Point point =
          pointMember.empty() ? EntityPoint(*entity, className) : entity->GetPoint(pointMember);
      if (!writer.Add(point)) break;
    }
  } catch (...) {
    file.Discard();
    throw;
  }

  result.written = written;
  if (!writer.Flush()) {
    file.Discard();
    return refuse("Fehler beim Schreiben der Datei " + fileName + ", Abbruch",
                  ExportOutcome::WriteFailed);
  }
  if (const std::string failure = finish(writer); !failure.empty())
    return refuse(failure, ExportOutcome::WriteFailed);
  messages.Show(std::to_string(written) + " Entities geschrieben", MsgButtons::Ok, MsgIcon::None);
  result.outcome = ExportOutcome::Written;
  return result;
}

}  // namespace zuv::exporting
