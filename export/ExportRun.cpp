#include "export/ExportRun.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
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

// The output: lines gathered in a large buffer and handed to stdio in big
// blocks. Remembers the first failure. For an output file of its own it
// reserves the file's space a few blocks ahead, which makes the file
// system's work per block smaller; ReleaseReserve gives back what the lines
// did not take.
class LineWriter {
 public:
  LineWriter(std::FILE* stream, bool ownFile)
      : stream_(stream), buffer_(kBufferSize + kLineSlack), reserving_(ownFile) {}

  // Room for one line (and the scratch space FormatLine may use).
  char* Reserve() {
    if (used_ + kLineBytes > kBufferSize) Flush();
    return buffer_.data() + used_;
  }
  void Commit() { used_ += kLineBytes; }
  bool Failed() const { return failed_; }

  bool Flush() {
    if (!failed_ && used_ > 0) {
      ReserveAhead();
      if (std::fwrite(buffer_.data(), 1, used_, stream_) != used_) failed_ = true;
      offset_ += used_;
    }
    used_ = 0;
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
  static constexpr std::size_t kBufferSize = kLineBytes * 16384;  // 1 MiB
  static constexpr std::size_t kReserveStep = 8 * kBufferSize;

  void ReserveAhead() {
#if defined(__linux__)
    if (!reserving_ || offset_ + used_ <= reserved_) return;
    // Unsupported (a device, some file systems) or no room: write without.
    if (::fallocate(::fileno(stream_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                    static_cast<off_t>(kReserveStep)) != 0) {
      reserving_ = false;
      return;
    }
    reserved_ += kReserveStep;
#endif
  }

  std::FILE* stream_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t offset_ = 0;    // bytes handed to the stream
  std::size_t reserved_ = 0;  // file space reserved from the start
  bool reserving_;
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

  LineWriter writer(stream, file.IsRegularFile());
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
      char* line = writer.Reserve();
      if (writer.Failed()) break;
      FormatLine(point, line);
      writer.Commit();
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
