#include "platform/drawing/ParallelEntities.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "support/Ascii.h"
#include "support/Threads.h"
#include "platform/drawing/EntityTypes.h"
#include "platform/drawing/TagReader.h"

namespace zuv::drawing {
namespace {

constexpr std::size_t kMinAutoPart = 1 << 20;
constexpr std::size_t kMaxParts = 4096;
// Several parts per thread, taken in turn: a thread that got a busy core
// holds up the merge by one small part, not by a whole share.
constexpr std::uint64_t kPartsPerThread = 4;

// A group code line of code 0: up to seven zeros with blanks around.
inline bool IsZeroCodeLine(const char* b, const char* e) {
  while (b < e && ascii::IsLineBlank(*b)) ++b;
  while (e > b && ascii::IsLineBlank(e[-1])) --e;
  if (b == e || e - b > 7) return false;
  for (; b < e; ++b)
    if (*b != '0') return false;
  return true;
}

// The offset of the first part start (IsPartStart) in the source that
// begins after its first byte (so a source opened one byte before a part
// finds a record start at the part's first byte), or nothing when there is
// none.
std::optional<std::uint64_t> FindRecordStart(ByteSource& s, bool view) {
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  const char* k = s.begin();  // start of the line looked at; moves with refills
  // Offset from k of the next line end at or after k + from.
  auto lineEnd = [&](std::size_t from) -> std::size_t {
    for (;;) {
      const std::size_t have = static_cast<std::size_t>(s.end() - k);
      if (from < have) {
        if (const void* q = std::memchr(k + from, '\n', have - from))
          return static_cast<std::size_t>(static_cast<const char*>(q) - k);
        from = have;
      }
      // Too long a line: the sequential read refuses it.
      if (have > 2 * kMaxLineBytes || !s.Refill(k)) return none;
    }
  };
  std::size_t n = lineEnd(0);
  if (n == none) return std::nullopt;
  k += n + 1;
  for (;;) {
    const std::size_t n1 = lineEnd(0);
    if (n1 == none) return std::nullopt;
    if (IsZeroCodeLine(k, k + n1)) {
      const std::size_t n2 = lineEnd(n1 + 1);
      const char* vb = k + n1 + 1;
      const char* ve = n2 == none ? s.end() : k + n2;
      if (IsPartStart({vb, static_cast<std::size_t>(ve - vb)}, view))
        return s.base() + static_cast<std::uint64_t>(k - s.begin());
    }
    k += n1 + 1;
  }
}



}  // namespace

bool IsRecordName(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && ascii::IsLineBlank(value[i])) ++i;
  return i < value.size() && value[i] >= 'A' && value[i] <= 'Z';
}

bool IsPartStart(std::string_view value, bool view) {
  if (!IsRecordName(value)) return false;
  if (!view) return true;
  const DxfType type = LookUpType(ascii::TrimLineBlanks(value)).type;
  return type != DxfType::Vertex && type != DxfType::SeqEnd && type != DxfType::Attrib;
}

bool ReadInParts(const PartPlan& plan, const PartReader& read,
                 const std::function<void(std::size_t, std::size_t)>& reserve,
                 const std::function<std::function<void()>(Part&)>& adopt,
                 std::uint64_t& pos,
                 std::uint64_t& lines) {
  ByteSource& src = *plan.source;
  if (!src.Seekable()) return false;
  const unsigned threads = plan.threads ? plan.threads : support::UsableCores();
  const std::uint64_t start = plan.start;
  const std::uint64_t size = src.Size();
  if (threads <= 1 || size <= start) return false;
  const std::uint64_t range = size - start;
  const std::uint64_t partBytes =
      plan.partBytes ? std::max<std::uint64_t>(plan.partBytes, range / kMaxParts + 1)
                     : std::max<std::uint64_t>(kMinAutoPart, (range + kPartsPerThread * threads - 1) /
                                                                (kPartsPerThread * threads));
  const std::size_t n = static_cast<std::size_t>((range + partBytes - 1) / partBytes);
  if (n <= 1) return false;

  std::vector<std::unique_ptr<Part>> parts;
  parts.reserve(n);
  for (std::size_t k = 0; k < n; ++k) parts.push_back(std::make_unique<Part>());
  // Automatic parts shrink from 1.75 to 0.25 times the mean size: the last
  // ones, taken while the other threads finish theirs, are short, and the
  // threads end closer together (on 15 threads, the median spread of their
  // ends fell from 3.9 to 1.6 ms on the 1,000,000-entity drawing).
  const bool shrinking = plan.partBytes == 0;
  auto partStart = [&](std::size_t k) -> std::uint64_t {
    if (!shrinking) return start + k * partBytes;
    const double x = static_cast<double>(k) / static_cast<double>(n);
    return start + static_cast<std::uint64_t>(static_cast<double>(range) * x * (1.75 - 0.75 * x));
  };
  auto partStop = [&](std::size_t k) { return k + 1 < n ? partStart(k + 1) : kNoStop; };
  // Windows no larger than a part: tiny parts of a small file stay cheap.
  const std::size_t window = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(partBytes, 4096, ByteSource::kWindow));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> sectionEnd{std::numeric_limits<std::size_t>::max()};
  auto work = [&]() noexcept {
    for (std::size_t k; (k = next.fetch_add(1)) < n;) {
      if (sectionEnd.load(std::memory_order_relaxed) < k) continue;
      Part& part = *parts[k];
      try {
        std::unique_ptr<ByteSource> s;
        if (k == 0) {
          part.start = start;
          s = src.OpenAt(start, window);
        } else {
          s = src.OpenAt(partStart(k) - 1, window);
          const std::optional<std::uint64_t> found = FindRecordStart(*s, plan.view);
          if (!found) continue;
          part.start = *found;
          s->Restart(part.start);
        }
        // All parts are alive at once, each freed once merged: room for as
        // many records as a part of plain entities (64 bytes in the file)
        // holds, address space only where unused, spares the copies of
        // growing.
        part.records.Reserve(static_cast<std::size_t>(partBytes / 64));
        read(*s, part, 0, partStop(k), &sectionEnd, k);
        if (part.end == Part::End::SectionEnd) {
          std::size_t seen = sectionEnd.load();
          while (k < seen && !sectionEnd.compare_exchange_weak(seen, k)) {
          }
        }
      } catch (...) {
        part.end = Part::End::Failed;
      }
    }
  };
  support::RunOnThreads(std::min<std::size_t>(threads, n), work);

  // Merge in file order; a part that did not start where the one before
  // stopped is read again from there.
  std::size_t records = 0, shapes = 0;
  for (const auto& part : parts) {
    records += part->records.Size();
    if (part->view) shapes += part->view->shapes.size();
  }
  reserve(records, shapes);
  pos = start;
  lines = plan.linesBefore;
  std::vector<std::function<void()>> copies;
  copies.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::unique_ptr<Part>& part = parts[k];
    if (part->end == Part::End::Failed || part->start != pos) {
      part = std::make_unique<Part>();
      part->start = pos;
      std::unique_ptr<ByteSource> s = src.OpenAt(pos, window);
      read(*s, *part, lines, partStop(k), nullptr, k);  // throws the error of a damaged section
    }
    part->place = {pos, partStop(k), lines, window};
    copies.push_back(adopt(*part));
    pos = part->stop;
    lines += part->lines;
    if (part->end == Part::End::SectionEnd) break;
  }
  // The records go into place on all threads: filling fresh memory costs
  // page faults, which then run side by side. A part with view geometry is
  // freed once copied (its shapes are the bulk of a load); the others, whose
  // pages went back as they were copied, once all are copied: unmapping
  // while the other threads run stops each of them to flush its TLB, which
  // made up half the copy's time.
  std::atomic<std::size_t> nextCopy{0};
  auto copy = [&]() noexcept {
    for (std::size_t k; (k = nextCopy.fetch_add(1)) < copies.size();) {
      copies[k]();
      if (parts[k]->view) parts[k].reset();
    }
  };
  support::RunOnThreads(std::min<std::size_t>(threads, copies.size()), copy);
  parts.clear();
  return true;
}

void ReadPartAgain(ByteSource& source, const PartPlace& place, const PartReader& read, Part& part) {
  part.start = place.start;
  std::unique_ptr<ByteSource> s = source.OpenAt(place.start, place.window);
  read(*s, part, place.linesBefore, place.stopAt, nullptr, 0);
}

}  // namespace zuv::drawing
