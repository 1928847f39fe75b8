/*
 * Stores a drawing compactly and serves it through the host interface. DrawingBuilder interns each
 * text into the StringPool, appends fixed-size records that name texts by id, and Build trims the
 * stores and hands the Drawing over. Readers then walk it with enumerators, whose EntityRef turns
 * a record back into names and member values. MappedBlock holds the records and text points, first
 * on the malloc heap and in page mappings once they are large. Ids have a meaning only within the
 * drawing whose pool gave them out.
 */
#include "platform/drawing/Drawing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/drawing/PageMapping.h"

namespace zuv::drawing {

// ---------------------------------------------------------------------------
namespace {
constexpr std::size_t kTextBlock = 64 * 1024;

std::uint32_t HashText(std::string_view text) noexcept {
  const std::size_t h = std::hash<std::string_view>{}(text);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}
}  // namespace

StringPool::StringPool() {
  Rehash(16);
  // The table must exist before this call, since Slot derives its mask from slots_.size(). The
  // text interned here takes id 0, the value that EntityRecord's ids start with.
  Intern("");
}

std::size_t StringPool::Slot(std::string_view text, std::uint32_t hash) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  // Linear probing from a start taken from bits 20 and up of the product; with 16 slots the mask
  // keeps four of them. The loop ends because Insert keeps at least half the slots empty. The
  // result is the slot of the text or the empty one where it belongs.
  for (std::size_t i = (hash * std::size_t{0x9E3779B97F4A7C15ull}) >> 20 & mask;;
       i = (i + 1) & mask) {
    const Entry& e = slots_[i];
    if (e.id == kNone || (e.hash == hash && views_[e.id] == text)) return i;
  }
}

void StringPool::Rehash(std::size_t slots) {
  // After the swap `old` holds the previous entries and slots_ is empty. The texts are known to
  // differ, so the stored hashes are enough to place them again. `slots` must be a power of two
  // for the mask to work.
  std::vector<Entry> old(slots, Entry{0, kNone});
  old.swap(slots_);
  const std::size_t mask = slots - 1;
  for (const Entry& e : old) {
    if (e.id == kNone) continue;
    std::size_t i = (e.hash * std::size_t{0x9E3779B97F4A7C15ull}) >> 20 & mask;
    while (slots_[i].id != kNone) i = (i + 1) & mask;
    slots_[i] = e;
  }
}

const char* StringPool::Store(std::string_view text) {
  if (text.empty()) return "";
  // Texts over 16384 bytes leave free_ and left_ alone, so the current shared block goes on
  // filling. Growth of blocks_ moves only the pointers, and the views stay valid.
  if (text.size() > kTextBlock / 4) {  // a block of its own
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    blockBytes_ += text.size();
    std::memcpy(blocks_.back().get(), text.data(), text.size());
    return blocks_.back().get();
  }
  // The rest of the old block is given up, always less than 16384 bytes. With 100 bytes left, a
  // text of 300 opens a new block and leaves 65236 in it.
  if (left_ < text.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlock));
    blockBytes_ += kTextBlock;
    free_ = blocks_.back().get();
    left_ = kTextBlock;
  }
  char* at = free_;
  std::memcpy(at, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return at;
}

std::pair<StringPool::Id, bool> StringPool::Insert(std::string_view text) {
  const std::uint32_t hash = HashText(text);
  std::size_t i = Slot(text, hash);
  if (slots_[i].id != kNone) return {slots_[i].id, false};
  // Sixteen slots hold 8 texts; the ninth gives 18 > 16 and doubles the table. The slot found
  // before is then void and must be looked up again.
  if ((views_.size() + 1) * 2 > slots_.size()) {
    Rehash(slots_.size() * 2);
    i = Slot(text, hash);
  }
  const Id id = static_cast<Id>(views_.size());
  views_.emplace_back(Store(text), text.size());
  slots_[i] = {hash, id};
  textBytes_ += text.size();
  return {id, true};
}

StringPool::Id StringPool::Find(std::string_view text) const noexcept {
  return slots_[Slot(text, HashText(text))].id;
}

std::size_t StringPool::HeldBytes() const noexcept {
  return blockBytes_ + views_.capacity() * sizeof(std::string_view) +
         slots_.capacity() * sizeof(Entry) + blocks_.capacity() * sizeof(blocks_[0]);
}

// ---------------------------------------------------------------------------
void MappedBlock::Grow(std::size_t valueBytes) {
  // Capacities run 1024, 1536, 2304 and so on, so appending one value at a time copies or remaps
  // only now and then.
  Resize(capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2, valueBytes);
}

// New capacity (at least size_ values).
void MappedBlock::Resize(std::size_t capacity, std::size_t valueBytes) {
  const std::size_t bytes = capacity * valueBytes;
  // Once a block is mapped it stays mapped, even for a smaller request, until Release.
  if (bytes < kMapFrom && mappedBytes_ == 0) {
    void* p = std::realloc(data_, bytes);
    if (!p) throw std::bad_alloc();
    data_ = p;
    capacity_ = capacity;
    return;
  }
  const std::size_t mapped = MapRounded(bytes);
  if (mapped <= mappedBytes_) return;
  // The new range is mapped first to give mremap a place to land: MREMAP_FIXED replaces the pages
  // at its front, and the pages behind them take the new values.
  void* p = MapPages(mapped);
  if (mappedBytes_ != 0) {
    // Moves the pages (not their contents) to the front of the new block.
    if (::mremap(data_, mappedBytes_, mappedBytes_, MREMAP_MAYMOVE | MREMAP_FIXED, p) ==
        MAP_FAILED) {
      ::munmap(p, mapped);
      throw std::bad_alloc();
    }
  } else {
    if (size_ > 0) std::memcpy(p, data_, size_ * valueBytes);
    std::free(data_);
  }
  data_ = p;
  mappedBytes_ = mapped;
  // Rounding up may give more room than was asked for. A division with a remainder leaves a few
  // bytes at the end unused.
  capacity_ = mapped / valueBytes;
}

void MappedBlock::Release() noexcept {
  if (mappedBytes_ != 0) Unmap(data_, mappedBytes_);
  else std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = mappedBytes_ = givenBack_ = 0;
}

void MappedBlock::Fit(std::size_t valueBytes) {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    Release();
    return;
  }
  if (mappedBytes_ != 0) {
    // Give back whole pages past the last value.
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 1000 values of 40 bytes take 40000 bytes, rounded up to 40960, which
    // leaves a capacity of 1024.
    const std::size_t keep = (size_ * valueBytes + page - 1) / page * page;
    if (keep < mappedBytes_ &&
        ::mremap(data_, mappedBytes_, keep, 0) != MAP_FAILED) {
      mappedBytes_ = keep;
      capacity_ = keep / valueBytes;
    }
    return;
  }
  // A failed realloc leaves the old block intact, so trimming is simply skipped.
  if (void* p = std::realloc(data_, size_ * valueBytes)) {
    data_ = p;
    capacity_ = size_;
  }
}

void MappedBlock::GiveBackFront(std::size_t bytes) noexcept {
  if (mappedBytes_ == 0) return;
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounded down, so that a page shared with a value still in use is kept. `bytes` counts from the
  // front of the block, not from the last call: with 4096-byte pages, 10000 gives back 8192 bytes,
  // and 20000 later only the next 8192.
  const std::size_t end = std::min(bytes, mappedBytes_) / page * page;
  if (end <= givenBack_) return;
  ::madvise(static_cast<char*>(data_) + givenBack_, end - givenBack_, MADV_DONTNEED);
  givenBack_ = end;
}

void AppendRecord(RecordStore& records, PointStore& textPoints, EntityRecord r,
                  const Point& alignmentPoint) {
  if (r.IsText()) {
    r.slot = 0;
    // Bytes are compared, so the points count as the same only when they match bit for bit.
    if (std::memcmp(&alignmentPoint, &r.first, sizeof(Point)) != 0) {
      if (textPoints.Size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many texts with an alignment point of their own");
      textPoints.PushBack(alignmentPoint);
      // Taken after the append, so it is the index + 1: the first such text gets slot 1 and reads
      // textPoints_[0]. Zero stays free to mean the insertion point.
      r.slot = static_cast<std::uint32_t>(textPoints.Size());
    }
  }
  records.PushBack(r);
}

// ---------------------------------------------------------------------------
namespace {

std::string KindName(EntityKind kind) {
  switch (kind) {
    case EntityKind::Circle: return "circle";
    case EntityKind::PointEnt: return "point";
    case EntityKind::Text: return "text";
    case EntityKind::AttDef: return "attribute definition";
    case EntityKind::BlockRef: return "block reference";
    case EntityKind::Arc: return "arc";
    case EntityKind::MText: return "multiline text";
    case EntityKind::Other: break;
  }
  return "entity";
}

class NamedItem final : public host::AcadNamedObject {
 public:
  std::string_view Name() const override { return name_; }
  void Set(std::string_view name) { name_ = name; }

 private:
  std::string_view name_;
};

// ids_ refers to a vector inside the drawing, which owner_ keeps alive. Next reuses item_, so the
// object it returned before takes on the new name.
class NamedList final : public host::NamedEnumerator {
 public:
  NamedList(std::shared_ptr<const Drawing> owner, const std::vector<StringPool::Id>& ids)
      : owner_(std::move(owner)), ids_(ids) {}
  const host::AcadNamedObject* Next() override {
    if (next_ >= ids_.size()) return nullptr;
    item_.Set(owner_->Text(ids_[next_++]));
    return &item_;
  }

 private:
  std::shared_ptr<const Drawing> owner_;
  const std::vector<StringPool::Id>& ids_;
  std::size_t next_ = 0;
  NamedItem item_;
};

class EntityList final : public host::EntityEnumerator {
 public:
  // entity_ takes its pointer from owner_ and not from the moved parameter, which relies on owner_
  // being declared first. Like NamedList, it hands out one object that each Next points at another
  // record.
  explicit EntityList(std::shared_ptr<const Drawing> owner)
      : owner_(std::move(owner)), entity_(owner_.get(), nullptr) {}
  const host::AcadEntity* Next() override {
    const auto& records = owner_->Entities();
    if (next_ >= records.size()) return nullptr;
    entity_.Repoint(&records[next_++]);
    return &entity_;
  }

 private:
  std::shared_ptr<const Drawing> owner_;
  Drawing::EntityRef entity_;
  std::size_t next_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
std::string_view Drawing::EntityRef::ObjectName() const {
  return drawing_->Text(record_->objectName);
}

std::string_view Drawing::EntityRef::Layer() const { return drawing_->Text(record_->layer); }

// Member names must match exactly, case included. A name that the entity's kind does not answer
// ends in the HostError below.
host::MemberValue Drawing::EntityRef::GetMember(std::string_view member) const {
  const EntityRecord& r = *record_;
  switch (r.kind) {
    case EntityKind::Circle:
    case EntityKind::Arc:
      if (member == "Center") return r.first;
      break;
    case EntityKind::PointEnt:
      if (member == "Coordinates") return r.first;
      break;
    case EntityKind::Text:
    case EntityKind::AttDef:
      if (member == "InsertionPoint") return r.first;
      if (member == "TextAlignmentPoint") return drawing_->TextAlignmentPoint(r);
      if (member == "Alignment") return std::int32_t{r.alignment};
      break;
    case EntityKind::BlockRef:
      if (member == "name") return drawing_->Text(r.slot);
      if (member == "InsertionPoint") return r.first;
      break;
    case EntityKind::MText:
      if (member == "InsertionPoint") return r.first;
      break;
    case EntityKind::Other:
      break;
  }
  throw host::HostError(host::err::MemberNotSupported,
                        "Object doesn't support this property or method: '" +
                            std::string(member) + "' on " + KindName(r.kind) + " (" +
                            std::string(ObjectName()) + ")");
}

Drawing::EntityRef Drawing::Entity(std::size_t i) const {
  if (i >= entities_.Size()) throw std::out_of_range("no model-space entity " + std::to_string(i));
  return EntityRef(this, &entities_.View()[i]);
}

std::unique_ptr<host::EntityEnumerator> Drawing::ModelSpace() const {
  // shared_from_this needs a Drawing already held by a shared_ptr, which is how DrawingBuilder
  // makes them.
  return std::make_unique<EntityList>(shared_from_this());
}

std::unique_ptr<host::NamedEnumerator> Drawing::Layers() const {
  return std::make_unique<NamedList>(shared_from_this(), layers_);
}

std::unique_ptr<host::NamedEnumerator> Drawing::Blocks() const {
  return std::make_unique<NamedList>(shared_from_this(), blocks_);
}

// ---------------------------------------------------------------------------
DrawingBuilder::DrawingBuilder() : d_(std::make_shared<Drawing>(Drawing::Key{})) {}

bool DrawingBuilder::MarkLayer(StringPool::Id id) {
  if (IsLayer(id)) return false;
  // At least doubling keeps rising ids from resizing on every call: with 8 flags, id 9 gives 16.
  if (id >= isLayer_.size()) isLayer_.resize(std::max<std::size_t>(id + 1, isLayer_.size() * 2));
  isLayer_[id] = true;
  return true;
}

void DrawingBuilder::AddLayer(std::string_view name) {
  const StringPool::Id id = Intern(name);
  // A name that UseLayer met first is already marked and stays in extraLayers_. Table layers must
  // therefore be added before the entities that use them, or they lose their place in the order.
  if (MarkLayer(id)) d_->layers_.push_back(id);
}

bool DrawingBuilder::HasLayer(std::string_view name) const {
  // Find and not Intern, so that asking adds no text. A text in the pool may also be a block or
  // class name, hence the IsLayer test.
  const StringPool::Id id = d_->strings_.Find(name);
  return id != StringPool::kNone && IsLayer(id);
}

void DrawingBuilder::AddBlock(std::string_view name) { d_->blocks_.push_back(Intern(name)); }

StringPool::Id DrawingBuilder::UseLayer(std::string_view name) {
  const StringPool::Id id = Intern(name);
  if (MarkLayer(id)) extraLayers_.push_back(id);
  return id;
}

void DrawingBuilder::AddRecord(EntityKind kind, std::string_view objectName,
                               std::string_view layer, Point first, Point second,
                               std::int16_t alignment, std::string_view blockName) {
  EntityRecord r;
  r.kind = kind;
  r.objectName = Intern(objectName);
  r.layer = UseLayer(layer);
  r.first = first;
  r.alignment = alignment;
  // Other kinds keep slot 0 here; for texts AppendRecord sets it from `second`.
  if (kind == EntityKind::BlockRef) r.slot = Intern(blockName);
  AddRecord(r, second);
}

std::size_t DrawingBuilder::ExtendTextPoints(std::size_t n) {
  // Subtracting from the limit avoids the overflow that Size() + n could have with a huge n.
  if (n > std::numeric_limits<std::uint32_t>::max() - d_->textPoints_.Size())
    throw std::length_error("too many texts with an alignment point of their own");
  return d_->textPoints_.Extend(n);
}

void DrawingBuilder::AddCircle(std::string_view layer, Point center) {
  AddRecord(EntityKind::Circle, host::classes::Circle, layer, center);
}

void DrawingBuilder::AddPoint(std::string_view layer, Point position) {
  AddRecord(EntityKind::PointEnt, host::classes::Point, layer, position);
}

void DrawingBuilder::AddText(std::string_view layer, Point insertion, Point alignmentPoint,
                             std::int32_t alignment) {
  AddRecord(EntityKind::Text, host::classes::Text, layer, insertion, alignmentPoint,
            static_cast<std::int16_t>(alignment));
}

void DrawingBuilder::AddInsert(std::string_view layer, std::string_view blockName,
                               Point insertion, bool multiple) {
  AddRecord(EntityKind::BlockRef, multiple ? host::classes::MInsertBlock : host::classes::BlockReference, layer,
            insertion, {}, 0, blockName);
}

void DrawingBuilder::AddEntity(std::string_view objectName, std::string_view layer) {
  AddRecord(EntityKind::Other, objectName, layer, {});
}

void DrawingBuilder::SetView(view::ViewGeometry geometry) {
  d_->view_ = std::make_unique<view::ViewGeometry>(std::move(geometry));
}

std::shared_ptr<Drawing> DrawingBuilder::Build() {
  d_->layers_.insert(d_->layers_.end(), extraLayers_.begin(), extraLayers_.end());
  d_->entities_.Fit();
  d_->textPoints_.Fit();
  std::shared_ptr<Drawing> done = std::move(d_);
  // The new drawing's pool counts ids from 0 again, so layer flags kept from the old one would
  // mark the wrong texts. Callers must likewise drop ids they got before Build.
  d_ = std::make_shared<Drawing>(Drawing::Key{});
  isLayer_.clear();
  extraLayers_.clear();
  return done;
}

}  // namespace zuv::drawing
