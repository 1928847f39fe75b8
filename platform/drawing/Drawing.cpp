#include "platform/drawing/Drawing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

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
  Intern("");
}

std::size_t StringPool::Slot(std::string_view text, std::uint32_t hash) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (hash * std::size_t{0x9E3779B97F4A7C15ull}) >> 20 & mask;;
       i = (i + 1) & mask) {
    const Entry& e = slots_[i];
    if (e.id == kNone || (e.hash == hash && views_[e.id] == text)) return i;
  }
}

void StringPool::Rehash(std::size_t slots) {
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
  if (text.size() > kTextBlock / 4) {  // a block of its own
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    blockBytes_ += text.size();
    std::memcpy(blocks_.back().get(), text.data(), text.size());
    return blocks_.back().get();
  }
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
namespace {
constexpr std::size_t kMapFrom = std::size_t{1} << 20;  // bytes
constexpr std::size_t kHuge = std::size_t{2} << 20;     // a transparent huge page

std::size_t HugeRounded(std::size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

// A fresh mapping of `bytes` (a multiple of kHuge) at an address aligned to
// kHuge, marked for huge pages (`huge`): a page fault then fills 2 MiB at
// once, and faults are what filling fresh memory costs most.
void* MapAligned(std::size_t bytes, bool huge = true) {
  void* raw = ::mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (at + kHuge - 1) / kHuge * kHuge;
  if (aligned > at) ::munmap(raw, aligned - at);
  if (const std::size_t tail = at + kHuge - aligned; tail > 0)
    ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* p = reinterpret_cast<void*>(aligned);
  if (huge) ::madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

// Frees a mapping: first its pages, under the mapping lock held shared, so
// that threads freeing side by side (the parts of a parallel read) and
// faulting pages in do not wait for each other; then the mapping itself,
// which holds the lock alone but has little left to do.
void Unmap(void* p, std::size_t bytes) noexcept {
  ::madvise(p, bytes, MADV_DONTNEED);
  ::munmap(p, bytes);
}
}  // namespace

void RecordStore::Grow() {
  Resize(capacity_ < 1024 ? 1024 : capacity_ + capacity_ / 2);
}

void RecordStore::Reserve(std::size_t n) {
  if (n > capacity_ - size_) Resize(size_ + n);
}

// New capacity (at least size_ records).
void RecordStore::Resize(std::size_t capacity) {
  const std::size_t bytes = capacity * sizeof(EntityRecord);
  if (bytes < kMapFrom && mappedBytes_ == 0) {
    void* p = std::realloc(data_, bytes);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<EntityRecord*>(p);
    capacity_ = capacity;
    return;
  }
  const std::size_t mapped = HugeRounded(bytes);
  if (mapped <= mappedBytes_) return;
  void* p = MapAligned(mapped, hugePages_);
  if (mappedBytes_ != 0) {
    // Moves the pages (not their contents) to the front of the new block.
    if (::mremap(data_, mappedBytes_, mappedBytes_, MREMAP_MAYMOVE | MREMAP_FIXED, p) ==
        MAP_FAILED) {
      ::munmap(p, mapped);
      throw std::bad_alloc();
    }
  } else {
    if (size_ > 0) std::memcpy(p, data_, size_ * sizeof(EntityRecord));
    std::free(data_);
  }
  data_ = static_cast<EntityRecord*>(p);
  mappedBytes_ = mapped;
  capacity_ = mapped / sizeof(EntityRecord);
}

void RecordStore::Release() noexcept {
  if (mappedBytes_ != 0) Unmap(data_, mappedBytes_);
  else std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = mappedBytes_ = 0;
}

void RecordStore::Fit() {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    Release();
    return;
  }
  if (mappedBytes_ != 0) {
    // Give back whole pages past the last record.
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t keep = (size_ * sizeof(EntityRecord) + page - 1) / page * page;
    if (keep < mappedBytes_ &&
        ::mremap(data_, mappedBytes_, keep, 0) != MAP_FAILED) {
      mappedBytes_ = keep;
      capacity_ = keep / sizeof(EntityRecord);
    }
    return;
  }
  if (void* p = std::realloc(data_, size_ * sizeof(EntityRecord))) {
    data_ = static_cast<EntityRecord*>(p);
    capacity_ = size_;
  }
}

// ---------------------------------------------------------------------------
namespace view {

ShapeList::ShapeList(std::initializer_list<Shape> shapes) : ShapeList() {
  reserve(shapes.size());
  for (const Shape& s : shapes) push_back(s);
}

// Delegating: a copy that throws half-way destroys what it holds.
ShapeList::ShapeList(const ShapeList& other) : ShapeList() {
  reserve(other.size_);
  std::size_t at = 0;
  for (const auto& [from, to] : other.discarded_) {
    for (; at < from; ++at) push_back(other.data_[at]);
    for (; at < to; ++at) emplace_back();
  }
  for (; at < other.size_; ++at) push_back(other.data_[at]);
  discarded_ = other.discarded_;  // default shapes hold nothing to destroy
}

ShapeList& ShapeList::operator=(const ShapeList& other) {
  if (this != &other) {
    ShapeList copy(other);
    Swap(copy);
  }
  return *this;
}

ShapeList& ShapeList::operator=(ShapeList&& other) noexcept {
  if (this != &other) {
    Release();
    Swap(other);
  }
  return *this;
}

ShapeList& ShapeList::operator=(std::initializer_list<Shape> shapes) {
  ShapeList copy(shapes);
  Swap(copy);
  return *this;
}

void ShapeList::clear() noexcept {
  ForEachKept([&](std::size_t from, std::size_t to) { std::destroy(data_ + from, data_ + to); });
  discarded_.clear();
  size_ = 0;
}

void ShapeList::Discard(std::size_t from, std::size_t to) {
  to = std::min(to, size_);
  if (from >= to) return;
  // The runs with [from, to) merged in, made before anything is destroyed.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  runs.reserve(discarded_.size() + 1);
  std::size_t k = 0;
  for (; k < discarded_.size() && discarded_[k].second < from; ++k) runs.push_back(discarded_[k]);
  std::pair<std::size_t, std::size_t> merged{from, to};
  std::size_t at = from;  // destroyed up to here
  for (; k < discarded_.size() && discarded_[k].first <= to; ++k) {
    const auto [a, b] = discarded_[k];
    if (a > at) std::destroy(data_ + at, data_ + a);
    at = std::max(at, b);
    merged = {std::min(merged.first, a), std::max(merged.second, b)};
  }
  if (to > at) std::destroy(data_ + at, data_ + to);
  runs.push_back(merged);
  runs.insert(runs.end(), discarded_.begin() + std::ptrdiff_t(k), discarded_.end());
  discarded_ = std::move(runs);
  // The pages that hold only discarded shapes (also of earlier runs) read
  // as zeros from now on, and take no memory until written again.
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(data_ + merged.first) + page - 1) / page * page;
  const auto last = reinterpret_cast<std::uintptr_t>(data_ + merged.second) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool ShapeList::Discarded(std::size_t i) const noexcept {
  const auto after = std::upper_bound(
      discarded_.begin(), discarded_.end(), i,
      [](std::size_t v, const std::pair<std::size_t, std::size_t>& r) { return v < r.first; });
  return after != discarded_.begin() && i < std::prev(after)->second;
}

void ShapeList::Grow(std::size_t atLeast) {
  Reallocate(std::max({atLeast, capacity_ * 2, std::size_t{4}}));
}

void ShapeList::Reallocate(std::size_t capacity) {
  const std::size_t bytes = capacity * sizeof(Shape);
  Shape* p;
  std::size_t mapped = 0;
  if (bytes < kMapFrom || mapping_ == Mapping::None) {
    p = static_cast<Shape*>(::operator new(bytes));
  } else {
    mapped = HugeRounded(bytes);
    p = static_cast<Shape*>(MapAligned(mapped, false));
    capacity = mapped / sizeof(Shape);
  }
  // Moves of shapes do not throw; discarded ones stay unconstructed.
  ForEachKept([&](std::size_t from, std::size_t to) {
    std::uninitialized_move(data_ + from, data_ + to, p + from);
  });
  FreeBlock();
  data_ = p;
  capacity_ = capacity;
  mappedBytes_ = mapped;
}

void ShapeList::FreeBlock() noexcept {
  ForEachKept([&](std::size_t from, std::size_t to) { std::destroy(data_ + from, data_ + to); });
  if (mappedBytes_ != 0) Unmap(data_, mappedBytes_);
  else ::operator delete(data_);
}

void ShapeList::Release() noexcept {
  FreeBlock();
  discarded_.clear();
  data_ = nullptr;
  size_ = capacity_ = mappedBytes_ = 0;
}

void ShapeList::Swap(ShapeList& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(mappedBytes_, other.mappedBytes_);
  std::swap(mapping_, other.mapping_);
  discarded_.swap(other.discarded_);
}

static_assert(std::is_nothrow_move_constructible_v<Shape>);

}  // namespace view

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
      if (member == "TextAlignmentPoint") return r.second;
      if (member == "Alignment") return std::int32_t{r.alignment};
      break;
    case EntityKind::BlockRef:
      if (member == "name") return drawing_->Text(r.blockName);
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
  if (id >= isLayer_.size()) isLayer_.resize(std::max<std::size_t>(id + 1, isLayer_.size() * 2));
  isLayer_[id] = true;
  return true;
}

void DrawingBuilder::AddLayer(std::string_view name) {
  const StringPool::Id id = Intern(name);
  if (MarkLayer(id)) d_->layers_.push_back(id);
}

bool DrawingBuilder::HasLayer(std::string_view name) const {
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
  r.second = second;
  r.alignment = alignment;
  r.blockName = Intern(blockName);
  d_->entities_.PushBack(r);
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
  std::shared_ptr<Drawing> done = std::move(d_);
  d_ = std::make_shared<Drawing>(Drawing::Key{});
  isLayer_.clear();
  extraLayers_.clear();
  return done;
}

}  // namespace zuv::drawing
