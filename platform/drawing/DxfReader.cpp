// The loader: groups the tags of TagReader into sections, table entries and
// entities, and fills a DrawingBuilder.
#include "platform/drawing/DxfReader.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/EntityTypes.h"
#include "platform/drawing/Ocs.h"
#include "platform/drawing/TagReader.h"
#include "platform/drawing/TextDecoder.h"
#include "platform/drawing/ViewGeometryBuilder.h"
#include "support/TextCase.h"

namespace zuv::drawing {
namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Symbol table names are case-insensitive for the host.
std::string Fold(std::string_view name) {
  if (text::IsAscii(name)) {
    std::string s(name);
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  }
  return text::UpperCase(name);
}

// A hexadecimal handle; 0 (the null handle) when the text is not one.
std::uint64_t ParseHandle(std::string_view s) {
  s = Trim(s);
  if (s.empty() || s.size() > 16) return 0;
  std::uint64_t h = 0;
  for (char c : s) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return 0;
    h = (h << 4) | static_cast<std::uint64_t>(v);
  }
  return h;
}

// The host's alignment code from TEXT groups 72 (horizontal 0..5) and 73
// (vertical 0..3; ATTDEF keeps it in 74).
std::int16_t AlignmentCode(std::int64_t horizontal, std::int64_t vertical) {
  if (horizontal < 0 || horizontal > 5) horizontal = 0;
  if (vertical < 1 || vertical > 3 || horizontal > 2) return static_cast<std::int16_t>(horizontal);
  // Rows of the host's codes: top 6..8, middle 9..11, bottom 12..14.
  const std::int64_t row = 3 - vertical;
  return static_cast<std::int16_t>(6 + row * 3 + horizontal);
}

bool Finite(const Point& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

// A cache in front of a name lookup for names of up to eight bytes, compared
// as one integer: most layer and block names are that short, and every
// entity looks one up.
class ShortNameCache {
 public:
  static bool Fits(std::string_view s) noexcept { return s.size() <= 8; }
  // The id cached for s, or -1.
  std::int64_t Find(std::string_view s) const noexcept {
    const std::uint64_t k = Key(s);
    const Slot& slot = slots_[Index(k, s.size())];
    if (slot.used && slot.key == k && slot.size == s.size()) return slot.id;
    return -1;
  }
  void Put(std::string_view s, StringPool::Id id) noexcept {
    const std::uint64_t k = Key(s);
    slots_[Index(k, s.size())] = {k, static_cast<std::uint8_t>(s.size()), true, id};
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint8_t size = 0;
    bool used = false;
    StringPool::Id id = 0;
  };
  static std::uint64_t Key(std::string_view s) noexcept {
    std::uint64_t k = 0;
    std::memcpy(&k, s.data(), s.size());
    return k;
  }
  static std::size_t Index(std::uint64_t k, std::size_t size) noexcept {
    return static_cast<std::size_t>(((k ^ size) * 0x9E3779B97F4A7C15ull) >> 58);
  }
  std::array<Slot, 64> slots_{};
};

// The fields of one entity record that the model uses.
struct Fields {
  TypeInfo info;
  StringPool::Id layer = 0;
  bool hasLayer = false;
  StringPool::Id name = 0;
  bool hasName = false;
  Point p10, p11;
  bool has11 = false;
  Point extrusion{0, 0, 1};
  double elevation = 0.0;
  std::int64_t i62 = 256, i67 = 0, i70 = 0, i71 = 0, i72 = 0, i73 = 0, i74 = 0;
  std::uint64_t owner = 0;
  bool hasOwner = false;

  // Field by field: cheaper than assigning a new object per record.
  void Reset(TypeInfo type) {
    info = type;
    layer = 0;
    hasLayer = hasName = has11 = hasOwner = false;
    name = 0;
    p10 = p11 = Point{};
    extrusion = Point{0, 0, 1};
    elevation = 0.0;
    i62 = 256;
    i67 = i70 = i71 = i72 = i73 = i74 = 0;
    owner = 0;
  }
};

// ---- parts of the ENTITIES section read in parallel
//
// The section's bytes are cut into parts. A part's reader starts at the first
// record start at or after the part's first byte and stops at the first one
// at or after the next part's first byte, so that consecutive parts meet at
// one tag. A record start is a group code 0 whose value begins with a capital
// letter; a code line never does, so in a sound file such a line pair is
// never a value line followed by a code line. Where a part did not start
// exactly where the one before it stopped (a damaged file) or failed, the
// merge reads it again on the calling thread from the right place, which
// gives the sequential result and the sequential error message.

inline bool IsRecordName(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  return i < value.size() && value[i] >= 'A' && value[i] <= 'Z';
}

// A group code line of code 0: up to seven zeros with blanks around.
inline bool IsZeroCodeLine(const char* b, const char* e) {
  while (b < e && IsBlank(*b)) ++b;
  while (e > b && IsBlank(e[-1])) --e;
  if (b == e || e - b > 7) return false;
  for (; b < e; ++b)
    if (*b != '0') return false;
  return true;
}

// The offset of the first record start in the source that begins after its
// first byte (so a source opened one byte before a part finds a record start
// at the part's first byte), or nothing when there is none.
std::optional<std::uint64_t> FindRecordStart(ByteSource& s) {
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
      if (!s.Refill(k)) return none;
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
      if (IsRecordName({vb, static_cast<std::size_t>(ve - vb)}))
        return s.base() + static_cast<std::uint64_t>(k - s.begin());
    }
    k += n1 + 1;
  }
}

// What one part gave: its model-space records, whose layer, class and block
// name ids index its own symbol list (id 0 is the empty text, id i the
// symbol i - 1), in order of first use, as the merge needs them.
// Aligned to a cache line: each part is written by its own thread.
struct alignas(64) Part {
  enum class End : std::uint8_t { Failed, Boundary, SectionEnd };
  End end = End::Failed;
  std::uint64_t start = 0;  // offset of the first tag
  std::uint64_t stop = 0;   // offset of the tag it stopped at
  std::uint64_t lines = 0;  // lines from start to stop
  RecordStore records;
  enum class Kind : std::uint8_t { Layer, Name, Class };
  struct Symbol {
    Kind kind;
    std::string text;      // raw layer or block name
    std::string_view cls;  // class name (static text)
  };
  std::vector<Symbol> symbols;
};

// Cores this process may run on (taskset and cpusets narrow them).
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

// Thrown inside a part that lies past the section's end.
struct PartAbandoned {};

constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kMinAutoPart = 1 << 20;
constexpr std::size_t kMaxParts = 4096;

template <class Reader>
class Loader {
 public:
  Loader(Reader& reader, const LoadOptions& options)
      : r_(reader), viewOn_(options.viewGeometry), threads_(options.threads),
        partBytes_(options.chunkBytes) {
    if (viewOn_) view_ = std::make_unique<ViewGeometryBuilder>(b_);
  }

  // A loader for one part of the ENTITIES section of `whole`'s file; the
  // reader stands at the part's first tag, after `linesBefore` lines.
  Loader(Reader& reader, const Loader& whole, Part& part, std::uint64_t linesBefore,
         std::uint64_t stopAt, const std::atomic<std::size_t>* sectionEnd, std::size_t index)
      : r_(reader), viewOn_(false), mspHandle_(whole.mspHandle_), layerTableDone_(true),
        part_(&part), linesBefore_(linesBefore), stopAt_(stopAt), sectionEnd_(sectionEnd),
        partIndex_(index) {}

  // Reads the part up to the first record start at or after stopAt, or to
  // the section's ENDSEC.
  void ReadPart() {
    Advance();
    EntityLoop();
    if constexpr (std::is_same_v<Reader, AsciiTagReader>) part_->stop = r_.TagOffset();
    part_->lines = r_.Line() - 1 - linesBefore_;
  }

  std::shared_ptr<Drawing> Run() {
    if (!r_.Next(t_)) Fail("the file is empty, not a DXF file");
    while (t_.code == 999) Advance();
    if (!(t_.code == 0 && Trim(t_.text) == "SECTION")) Fail("not a DXF file (no SECTION at the start)");
    for (;;) {
      if (t_.code != 0) Fail("expected the start of a section, found group code " +
                             std::to_string(t_.code));
      const std::string_view word = Trim(t_.text);
      if (word == "EOF") break;
      if (word != "SECTION") Fail("expected SECTION or EOF, found \"" + std::string(word) + "\"");
      Advance();
      if (t_.code != 2) Fail("a section without a name");
      const std::string section(Trim(t_.text));
      Advance();
      if (section == "HEADER") ReadHeader();
      else if (section == "TABLES") ReadTables();
      else if (section == "BLOCKS") ReadBlocks();
      else if (section == "ENTITIES") ReadEntities();
      else SkipSection(section);
      // t_ is at ENDSEC.
      Advance();
    }
    if (!sawEntities_) Fail("the file has no ENTITIES section");
    FinishLayerTable();
    if (view_) {
      view_->SetHeaderExtents(hasExtMin_, extMin_, hasExtMax_, extMax_);
      b_.SetView(view_->Finish());
    }
    return b_.Build();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw TagError(r_.Where() + ": " + what); }
  [[noreturn]] void FailAtRecord(const std::string& what) {
    throw TagError(r_.Describe(recordStart_) + ": " + what);
  }

  void Advance() {
    do {
      if (!r_.Next(t_)) Fail("the file ends before its EOF marker (truncated file?)");
    } while (t_.code == 999);
  }

  bool AtZero(std::string_view word) const {
    if (t_.code != 0 || t_.text.empty()) return false;
    const char c = t_.text.front();
    return (c == word.front() || IsBlank(c)) && Trim(t_.text) == word;
  }

  void ExpectNotEof(std::string_view section) {
    if (AtZero("EOF"))
      Fail("section " + std::string(section) + " has no ENDSEC (truncated file?)");
  }

  // ---- texts
  void SetUpDecoder() {
    if (decoderReady_) return;
    decoderReady_ = true;
    // R2007 (AC1021) and later write UTF-8.
    if (version_.size() == 6 && version_.compare("AC1021") >= 0) dec_.UseUtf8();
    else dec_.UseCodePage(codePage_);
  }

  std::string Decode(std::string_view raw) {
    if (TextDecoder::IsPlain(raw)) return std::string(raw);
    SetUpDecoder();
    return dec_.Decode(raw);
  }

  StringPool::Id Name(std::string_view raw) {
    const bool small = ShortNameCache::Fits(raw);
    if (small) {
      const std::int64_t hit = shortNames_.Find(raw);
      if (hit >= 0) return static_cast<StringPool::Id>(hit);
    }
    StringPool::Id id;
    auto it = nameByRaw_.find(raw);
    if (it != nameByRaw_.end()) {
      id = it->second;
    } else {
      id = part_ ? PartSymbol(Part::Kind::Name, raw, {}) : b_.Intern(Decode(raw));
      nameByRaw_.emplace(rawKeys_.emplace_back(raw), id);
    }
    if (small) shortNames_.Put(raw, id);
    return id;
  }

  StringPool::Id Layer(std::string_view raw) {
    const bool small = ShortNameCache::Fits(raw);
    if (small) {
      const std::int64_t hit = shortLayers_.Find(raw);
      if (hit >= 0) return static_cast<StringPool::Id>(hit);
    }
    const StringPool::Id id = ResolveLayer(raw);
    if (small) shortLayers_.Put(raw, id);
    return id;
  }

  StringPool::Id ResolveLayer(std::string_view raw) {
    auto it = layerByRaw_.find(raw);
    if (it != layerByRaw_.end()) return it->second;
    if (part_) {
      const StringPool::Id id = PartSymbol(Part::Kind::Layer, raw, {});
      layerByRaw_.emplace(rawKeys_.emplace_back(raw), id);
      return id;
    }
    FinishLayerTable();
    std::string name = Decode(raw);
    if (name.empty()) name = "0";
    std::string key = Fold(name);
    StringPool::Id id;
    auto known = layerByFold_.find(key);
    if (known != layerByFold_.end()) {
      id = known->second;
    } else {
      id = b_.UseLayer(name);
      layerByFold_.emplace(std::move(key), id);
      AddLayerStyle(name, 7, 0, false);
    }
    layerByRaw_.emplace(rawKeys_.emplace_back(raw), id);
    return id;
  }

  // Layer "0" first when the table lacks it, then the table's entries.
  void FinishLayerTable() {
    if (layerTableDone_) return;
    layerTableDone_ = true;
    if (!layerByFold_.count("0")) {
      b_.AddLayer("0");
      layerByFold_.emplace("0", b_.Intern("0"));
      AddLayerStyle("0", 7, 0, true);
    }
    for (const auto& [name, id] : tableLayers_) {
      (void)id;
      b_.AddLayer(name);
    }
    tableLayers_.clear();
  }

  // ---- HEADER
  void ReadHeader() {
    std::string var;
    for (;;) {
      if (t_.code == 0) {
        if (AtZero("ENDSEC")) break;
        ExpectNotEof("HEADER");
        Fail("unexpected \"" + std::string(Trim(t_.text)) + "\" in the HEADER section");
      }
      if (t_.code == 9) {
        var.assign(Trim(t_.text));
      } else if (var == "$ACADVER" && t_.code == 1) {
        version_.assign(Trim(t_.text));
      } else if (var == "$DWGCODEPAGE" && t_.code == 3) {
        codePage_.assign(Trim(t_.text));
      } else if (var == "$EXTMIN" || var == "$EXTMAX") {
        Point& p = var == "$EXTMIN" ? extMin_ : extMax_;
        if (t_.code == 10) p.X = t_.Number();
        else if (t_.code == 20) p.Y = t_.Number();
        else if (t_.code == 30) p.Z = t_.Number();
        (var == "$EXTMIN" ? hasExtMin_ : hasExtMax_) = true;
      }
      Advance();
    }
    decoderReady_ = false;
    SetUpDecoder();
  }

  // ---- TABLES
  void ReadTables() {
    for (;;) {
      if (AtZero("ENDSEC")) break;
      ExpectNotEof("TABLES");
      if (!AtZero("TABLE")) {  // stray tags: skip them
        Advance();
        continue;
      }
      Advance();
      std::string table;
      while (t_.code != 0) {
        if (t_.code == 2 && table.empty()) table.assign(Trim(t_.text));
        Advance();
      }
      while (t_.code == 0 && !AtZero("ENDTAB") && !AtZero("ENDSEC") && !AtZero("EOF")) {
        ReadTableEntry(table);
      }
      if (AtZero("ENDTAB")) Advance();
    }
  }

  void ReadTableEntry(const std::string& table) {
    std::string name;
    bool hasName = false;
    std::uint64_t handle = 0;
    std::int64_t color = 7, flags = 0;
    Advance();
    while (t_.code != 0) {
      switch (t_.code) {
        case 2: if (!hasName) { name = Decode(t_.text); hasName = true; } break;
        case 5: handle = ParseHandle(t_.text); break;
        case 62: color = t_.integer; break;
        case 70: flags = t_.integer; break;
        default: break;
      }
      Advance();
    }
    if (!hasName) return;
    if (table == "LAYER") {
      std::string key = Fold(name);
      if (layerByFold_.count(key)) return;
      const StringPool::Id id = b_.Intern(name);
      layerByFold_.emplace(std::move(key), id);
      if (layerTableDone_) b_.AddLayer(name);
      else tableLayers_.emplace_back(name, id);
      AddLayerStyle(name, color, flags, false);
    } else if (table == "BLOCK_RECORD") {
      if (EqualsNoCase(name, "*Model_Space")) mspHandle_ = handle;
    }
  }

  // ---- BLOCKS and ENTITIES
  void ReadBlocks() {
    FinishLayerTable();
    bool inBlock = false;
    std::string blockName;
    for (;;) {
      if (AtZero("ENDSEC")) break;
      ExpectNotEof("BLOCKS");
      if (t_.code != 0) {
        Advance();
        continue;
      }
      ReadRecord();
      const DxfType type = f_.info.type;
      if (type == DxfType::Block) {
        if (!f_.hasName) FailAtRecord("a block definition without a name");
        if (inBlock) FailAtRecord("block \"" + blockName + "\" has no ENDBLK");
        inBlock = true;
        const std::string_view name = b_.Text(f_.name);
        blockName = name;
        b_.AddBlock(name);
        if (view_) view_->BeginBlock(name, f_.p10);
      } else if (type == DxfType::EndBlk) {
        inBlock = false;
        if (view_) view_->End();
      } else if (inBlock && view_) {
        HandToView(blockName);
      }
    }
    if (inBlock) Fail("block \"" + blockName + "\" has no ENDBLK (truncated file?)");
    if (view_) view_->End();
  }

  void ReadEntities() {
    FinishLayerTable();
    sawEntities_ = true;
    if constexpr (std::is_same_v<Reader, AsciiTagReader>) {
      if (ReadEntitiesInParts()) return;
    }
    EntityLoop();
  }

  // Reads entities up to ENDSEC, or in a part up to its stop.
  void EntityLoop() {
    if (view_) view_->BeginModelSpace();
    for (;;) {
      if (AtZero("ENDSEC")) {
        if (part_) part_->end = Part::End::SectionEnd;
        break;
      }
      ExpectNotEof("ENTITIES");
      if (t_.code != 0) {
        Advance();
        continue;
      }
      if (part_) {
        if (AtStop()) {
          part_->end = Part::End::Boundary;
          break;
        }
        if (sectionEnd_ && sectionEnd_->load(std::memory_order_relaxed) < partIndex_)
          throw PartAbandoned{};
      }
      ReadRecord();
      const DxfType type = f_.info.type;
      if (type == DxfType::Vertex || type == DxfType::SeqEnd || type == DxfType::Attrib ||
          type == DxfType::Block || type == DxfType::EndBlk) {
        if (view_) HandToView({});  // vertices of a kept polyline
        continue;
      }
      const bool modelSpace = (f_.hasOwner && f_.owner != 0 && mspHandle_ != 0)
                                  ? f_.owner == mspHandle_
                                  : f_.i67 != 1;
      if (!modelSpace) {
        if (view_) view_->OtherSpaceEntity();
        continue;
      }
      AddModelSpaceRecord();
      if (view_) HandToView({});
    }
    if (view_) view_->End();
  }

  bool AtStop() const {
    if constexpr (std::is_same_v<Reader, AsciiTagReader>)
      return r_.TagOffset() >= stopAt_ && IsRecordName(t_.text);
    return false;
  }

  StringPool::Id PartSymbol(Part::Kind kind, std::string_view text, std::string_view cls) {
    part_->symbols.push_back({kind, std::string(text), cls});
    return static_cast<StringPool::Id>(part_->symbols.size());
  }

  // Reads the ENTITIES section in parts on several threads when the input
  // allows it; returns false to leave it to the sequential loop. Leaves t_
  // at the section's ENDSEC.
  bool ReadEntitiesInParts() {
    if (viewOn_ || part_) return false;
    ByteSource& src = r_.Source();
    if (!src.Seekable()) return false;
    const unsigned threads = threads_ ? threads_ : std::clamp(UsableCores(), 1u, 4u);
    const std::uint64_t start = r_.TagOffset();
    const std::uint64_t size = src.Size();
    if (threads <= 1 || size <= start) return false;
    const std::uint64_t range = size - start;
    const std::uint64_t partBytes =
        partBytes_ ? std::max<std::uint64_t>(partBytes_, range / kMaxParts + 1)
                   : std::max<std::uint64_t>(kMinAutoPart, (range + threads - 1) / threads);
    const std::size_t n = static_cast<std::size_t>((range + partBytes - 1) / partBytes);
    if (n <= 1) return false;

    std::vector<std::unique_ptr<Part>> parts;
    parts.reserve(n);
    for (std::size_t k = 0; k < n; ++k) parts.push_back(std::make_unique<Part>());
    auto partStart = [&](std::size_t k) { return start + k * partBytes; };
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
            const std::optional<std::uint64_t> found = FindRecordStart(*s);
            if (!found) continue;
            part.start = *found;
            s->Restart(part.start);
          }
          AsciiTagReader reader(*s, 0);
          Loader loader(reader, *this, part, 0, partStop(k), &sectionEnd, k);
          loader.ReadPart();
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
    std::vector<std::thread> pool;
    pool.reserve(threads);  // no allocation once a thread runs
    for (std::size_t i = 1; i < std::min<std::size_t>(threads, n); ++i) {
      try {
        pool.emplace_back(work);
      } catch (...) {
        break;  // fewer threads then
      }
    }
    work();
    for (std::thread& t : pool) t.join();

    // Merge in file order; a part that did not start where the one before
    // stopped is read again from there.
    std::size_t total = 0;
    for (const auto& part : parts) total += part->records.Size();
    b_.ReserveRecords(total);
    std::uint64_t pos = start;
    std::uint64_t lines = r_.Line() - 1;
    for (std::size_t k = 0; k < n; ++k) {
      std::unique_ptr<Part> part = std::move(parts[k]);
      if (part->end == Part::End::Failed || part->start != pos) {
        part = std::make_unique<Part>();
        part->start = pos;
        std::unique_ptr<ByteSource> s = src.OpenAt(pos, window);
        AsciiTagReader reader(*s, lines);
        Loader loader(reader, *this, *part, lines, partStop(k), nullptr, k);
        loader.ReadPart();  // throws the error of a damaged section
      }
      Adopt(*part);
      pos = part->stop;
      lines += part->lines;
      if (part->end == Part::End::SectionEnd) break;
    }
    r_.JumpTo(pos, lines);
    Advance();
    if (!AtZero("ENDSEC"))
      Fail("the ENTITIES section was misread (the file changed while it was read?)");
    return true;
  }

  // Appends a part's records with the drawing's ids.
  void Adopt(const Part& part) {
    std::vector<StringPool::Id> ids(part.symbols.size() + 1, 0);
    for (std::size_t i = 0; i < part.symbols.size(); ++i) {
      const Part::Symbol& sym = part.symbols[i];
      switch (sym.kind) {
        case Part::Kind::Layer: ids[i + 1] = Layer(sym.text); break;
        case Part::Kind::Name: ids[i + 1] = Name(sym.text); break;
        case Part::Kind::Class: ids[i + 1] = ObjectNameId(sym.cls); break;
      }
    }
    for (EntityRecord r : part.records.View()) {
      r.layer = ids[r.layer];
      r.objectName = ids[r.objectName];
      r.blockName = ids[r.blockName];
      b_.AddRecord(r);
    }
  }

  void SkipSection(const std::string& section) {
    while (!AtZero("ENDSEC")) {
      ExpectNotEof(section);
      Advance();
    }
  }

  // Reads the record that starts at t_ ("0 TYPE") into f_; leaves t_ at the
  // next group 0. With view geometry, also keeps the record's tags.
  void ReadRecord() {
    recordStart_ = r_.Place();
    const std::string_view dxfName = Trim(t_.text);
    f_.Reset(LookUpType(dxfName));
    if (viewOn_) {
      viewTags_.clear();
      viewText_.clear();
      viewText_.append(dxfName);
    }
    const DxfType type = f_.info.type;
    const bool named = type == DxfType::Insert || type == DxfType::Block;
    // Coordinates are converted only where the model uses them.
    const bool pts = type == DxfType::Circle || type == DxfType::Point ||
                     type == DxfType::Text || type == DxfType::Insert ||
                     type == DxfType::AttDef || type == DxfType::Arc ||
                     type == DxfType::MText || type == DxfType::Block;
    bool inGroup = false;  // inside 102 {...}
    for (AdvanceInRecord(); t_.code != 0; AdvanceInRecord()) {
      switch (t_.code) {
        case 2: if (named && !f_.hasName) { f_.name = Name(t_.text); f_.hasName = true; } break;
        case 8: f_.layer = Layer(t_.text); f_.hasLayer = true; break;
        case 10: if (pts) f_.p10.X = t_.Number(); break;
        case 20: if (pts) f_.p10.Y = t_.Number(); break;
        case 30: if (pts) f_.p10.Z = t_.Number(); break;
        case 11: f_.has11 = true; if (pts) f_.p11.X = t_.Number(); break;
        case 21: f_.has11 = true; if (pts) f_.p11.Y = t_.Number(); break;
        case 31: f_.has11 = true; if (pts) f_.p11.Z = t_.Number(); break;
        case 38: if (pts) f_.elevation = t_.Number(); break;
        case 62: f_.i62 = t_.integer; break;
        case 67: f_.i67 = t_.integer; break;
        case 70: f_.i70 = t_.integer; break;
        case 71: f_.i71 = t_.integer; break;
        case 72: f_.i72 = t_.integer; break;
        case 73: f_.i73 = t_.integer; break;
        case 74: f_.i74 = t_.integer; break;
        case 101: SkipToNextRecord(); break;  // embedded object: not ours
        case 102: {
          const std::string_view v = Trim(t_.text);
          inGroup = !v.empty() && v.front() == '{';
          break;
        }
        case 210: if (pts) f_.extrusion.X = t_.Number(); break;
        case 220: if (pts) f_.extrusion.Y = t_.Number(); break;
        case 230: if (pts) f_.extrusion.Z = t_.Number(); break;
        case 330:
          if (!inGroup && !f_.hasOwner) {
            f_.owner = ParseHandle(t_.text);
            f_.hasOwner = true;
          }
          break;
        default: break;
      }
      if (t_.code == 0) break;
    }
    if (!f_.hasLayer) f_.layer = Layer("0");
  }

  void AdvanceInRecord() {
    Advance();
    if (viewOn_ && t_.code != 0) KeepViewTag();
  }

  void SkipToNextRecord() {
    do AdvanceInRecord();
    while (t_.code != 0);
  }

  // ---- view geometry: the record's tags, handed to the builder
  struct KeptTag {
    ViewTag tag;
    std::size_t raw, rawSize, text, textSize;  // offsets into viewText_
  };

  void KeepViewTag() {
    KeptTag k;
    k.tag.code = t_.code;
    k.tag.type = t_.type;
    k.tag.integer = t_.integer;
    k.tag.number = t_.number;
    k.tag.converted = t_.converted;
    k.raw = viewText_.size();
    k.rawSize = t_.text.size();
    viewText_.append(t_.text);
    if (t_.type == ValueType::String && !TextDecoder::IsPlain(t_.text)) {
      const std::string decoded = Decode(t_.text);
      k.text = viewText_.size();
      k.textSize = decoded.size();
      viewText_.append(decoded);
    } else {
      k.text = k.raw;
      k.textSize = k.rawSize;
    }
    viewTags_.push_back(k);
  }

  // Hands the record just read to the view builder; `block` is the block
  // being defined, empty in model space.
  void HandToView(std::string_view block) {
    tagViews_.clear();
    for (KeptTag& k : viewTags_) {
      k.tag.raw = std::string_view(viewText_).substr(k.raw, k.rawSize);
      k.tag.text = std::string_view(viewText_).substr(k.text, k.textSize);
      tagViews_.push_back(k.tag);
    }
    ViewEntity e;
    e.type = f_.info.type;
    e.dxfName = std::string_view(viewText_).substr(0, viewTags_.empty() ? viewText_.size()
                                                                         : viewTags_[0].raw);
    e.objectName = f_.info.objectName;
    e.layer = b_.Text(f_.layer);
    e.color = static_cast<std::int16_t>(f_.i62);
    e.block = block;
    e.tags = tagViews_;
    e.decode = &decodeFn_;
    view_->Entity(e);
  }

  // A point stored in the entity's OCS, in world coordinates.
  Point OcsPoint(Point p) const {
    if (f_.elevation != 0.0 && p.Z == 0.0) p.Z = f_.elevation;
    const Point& n = f_.extrusion;
    if (n.X == 0.0 && n.Y == 0.0 && n.Z > 0.0) return p;
    return Ocs(n).ToWorld(p);
  }

  void AddModelSpaceRecord() {
    EntityRecord r;
    r.layer = f_.layer;
    std::string_view objectName = f_.info.objectName;
    switch (f_.info.type) {
      case DxfType::Circle:
        r.kind = EntityKind::Circle;
        r.first = OcsPoint(f_.p10);
        break;
      case DxfType::Arc:
        r.kind = EntityKind::Arc;
        r.first = OcsPoint(f_.p10);
        break;
      case DxfType::Point:
        r.kind = EntityKind::PointEnt;
        r.first = f_.p10;
        break;
      case DxfType::Text:
      case DxfType::AttDef:
        r.kind = f_.info.type == DxfType::Text ? EntityKind::Text : EntityKind::AttDef;
        r.first = OcsPoint(f_.p10);
        r.second = f_.has11 ? OcsPoint(f_.p11) : r.first;
        r.alignment = AlignmentCode(f_.i72, f_.info.type == DxfType::Text ? f_.i73 : f_.i74);
        break;
      case DxfType::Insert:
        r.kind = EntityKind::BlockRef;
        r.first = OcsPoint(f_.p10);
        r.blockName = f_.name;
        if (f_.i70 > 1 || f_.i71 > 1) objectName = names::MInsertBlock;
        break;
      case DxfType::MText:
        r.kind = EntityKind::MText;
        r.first = f_.p10;
        break;
      case DxfType::Polyline: objectName = PolylineObjectName(f_.i70); break;
      case DxfType::Dimension: objectName = DimensionObjectName(f_.i70); break;
      default: break;
    }
    // Finite OCS values can still leave the range of doubles in world
    // coordinates.
    if (!Finite(r.first) || !Finite(r.second))
      FailAtRecord("a point of this " + std::string(objectName) +
                   " lies outside the range of numbers in world coordinates");
    r.objectName = ObjectNameId(objectName);
    if (part_) part_->records.PushBack(r);
    else b_.AddRecord(r);
  }

  StringPool::Id ObjectNameId(std::string_view name) {
    // Class names are few and static: cache by address.
    for (const auto& [text, id] : objectNameIds_)
      if (text == name.data()) return id;
    const StringPool::Id id = part_ ? PartSymbol(Part::Kind::Class, {}, name) : b_.Intern(name);
    objectNameIds_.emplace_back(name.data(), id);
    return id;
  }

  void AddLayerStyle(std::string_view name, std::int64_t color, std::int64_t flags, bool front) {
    if (view_) view_->AddLayer(name, color, flags, front);
  }

  Reader& r_;
  bool viewOn_;
  unsigned threads_ = 1;
  std::size_t partBytes_ = 0;
  Tag t_;
  DrawingBuilder b_;
  TextDecoder dec_;
  bool decoderReady_ = false;
  std::string version_, codePage_;
  Point extMin_, extMax_;
  bool hasExtMin_ = false, hasExtMax_ = false;
  std::uint64_t mspHandle_ = 0;
  bool sawEntities_ = false;

  ShortNameCache shortNames_, shortLayers_;
  std::deque<std::string> rawKeys_;
  std::unordered_map<std::string_view, StringPool::Id> nameByRaw_, layerByRaw_;
  std::unordered_map<std::string, StringPool::Id> layerByFold_;
  std::vector<std::pair<std::string, StringPool::Id>> tableLayers_;
  bool layerTableDone_ = false;
  std::vector<std::pair<const char*, StringPool::Id>> objectNameIds_;

  // Set in a loader of one part.
  Part* part_ = nullptr;
  std::uint64_t linesBefore_ = 0;
  std::uint64_t stopAt_ = kNoStop;
  const std::atomic<std::size_t>* sectionEnd_ = nullptr;
  std::size_t partIndex_ = 0;

  Fields f_;
  std::uint64_t recordStart_ = 0;

  std::unique_ptr<ViewGeometryBuilder> view_;
  std::vector<KeptTag> viewTags_;
  std::vector<ViewTag> tagViews_;
  std::string viewText_;  // the record's type name, then its tags' texts
  std::function<std::string(std::string_view)> decodeFn_ = [this](std::string_view raw) {
    return Decode(raw);
  };
};

std::shared_ptr<Drawing> Load(ByteSource& source, const std::string& name,
                              const LoadOptions& options) {
  try {
    const char* p = source.begin();
    source.Ensure(p, kBinarySentinel.size());
    const bool binary =
        static_cast<std::size_t>(source.end() - p) >= kBinarySentinel.size() &&
        std::string_view(p, kBinarySentinel.size()) == kBinarySentinel;
    if (binary) {
      BinaryTagReader reader(source);
      return Loader<BinaryTagReader>(reader, options).Run();
    }
    AsciiTagReader reader(source);
    return Loader<AsciiTagReader>(reader, options).Run();
  } catch (const TagError& e) {
    throw DxfError(name + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw DxfError(name + ": not enough memory to load the drawing");
  }
}

}  // namespace

std::shared_ptr<Drawing> LoadDxf(const std::filesystem::path& file, const LoadOptions& options) {
  const std::string name = file.string();
  std::unique_ptr<ByteSource> source;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw DxfError(name + ": is a folder, not a file");
  try {
    source = OpenFileSource(name);
  } catch (const TagError& e) {
    throw DxfError(name + ": " + e.what());
  }
  return Load(*source, name, options);
}

std::shared_ptr<Drawing> LoadDxfData(std::string_view data, const std::string& name,
                                     const LoadOptions& options) {
  auto source = MemorySource(data);
  return Load(*source, name, options);
}

}  // namespace zuv::drawing
