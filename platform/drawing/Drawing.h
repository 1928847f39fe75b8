// An in-memory drawing that answers the host interface (host/AcadHost.h):
// layers, block definitions and the entities of model space. Made by the
// DXF reader (DxfReader.h) or in code with DrawingBuilder. A Drawing never
// changes after it is built; it is shared through std::shared_ptr, and every
// text view it hands out stays valid while the Drawing lives.
//
// Optionally (LoadOptions::viewGeometry, or DrawingBuilder::SetView) it also
// holds the plain geometry a drawing view needs; see ViewGeometry.h.
#pragma once

#include <cstdint>
#include <deque>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/AcadHost.h"
#include "platform/drawing/ViewGeometry.h"

namespace zuv::drawing {

using host::Point;

// ---------------------------------------------------------------------------
// Interned texts: every distinct text is stored once and named by a 32-bit
// id. Views into the pool stay valid while the pool lives. Compact for
// drawings of a million distinct names: the texts sit in shared blocks, the
// index is an open-addressing table of ids (about 32 bytes per text besides
// the text itself).
class StringPool {
 public:
  using Id = std::uint32_t;
  static constexpr Id kNone = 0xFFFFFFFFu;
  StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;
  Id Intern(std::string_view text) { return Insert(text).first; }
  // The id of the text, and whether it was added now.
  std::pair<Id, bool> Insert(std::string_view text);
  // The id of the text, or kNone when it is not in the pool.
  Id Find(std::string_view text) const noexcept;
  std::string_view View(Id id) const noexcept { return views_[id]; }
  std::size_t Size() const noexcept { return views_.size(); }
  // Bytes held by the texts themselves, and by the pool as a whole (for
  // memory figures).
  std::size_t TextBytes() const noexcept { return textBytes_; }
  std::size_t HeldBytes() const noexcept;

 private:
  std::size_t Slot(std::string_view text, std::uint32_t hash) const noexcept;
  void Rehash(std::size_t slots);
  const char* Store(std::string_view text);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockBytes_ = 0;  // bytes of all blocks
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::vector<std::string_view> views_;
  // Open addressing, power-of-two size, id kNone = empty; the hash in the
  // slot spares most visits to the text.
  struct Entry {
    std::uint32_t hash;
    Id id;
  };
  std::vector<Entry> slots_;
  std::size_t textBytes_ = 0;
};

// What the host's late-bound members of an entity are; decides which of the
// six member names an entity answers.
enum class EntityKind : std::uint8_t {
  Other,       // no member of the six
  Circle,      // "Center"
  PointEnt,    // "Coordinates"
  Text,        // "InsertionPoint", "Alignment", "TextAlignmentPoint"
  AttDef,      // like Text
  BlockRef,    // "name", "InsertionPoint" (block references, multiple inserts)
  Arc,         // "Center"
  MText,       // "InsertionPoint"
};

// One model-space entity, points already in world coordinates, in 40 bytes:
// what only some kinds need shares `slot`.
//   Circle/Arc: first = centre. PointEnt: first = position.
//   Text/AttDef: first = insertion point; alignment; slot = 0 when the
//     alignment point is the insertion point, else its index + 1 among the
//     drawing's text points (Drawing::TextAlignmentPoint).
//   BlockRef: first = insertion point, slot = the block name's id.
//   MText: first = insertion point. Other: slot = 0, no point in use.
struct EntityRecord {
  Point first;
  StringPool::Id layer = 0;
  StringPool::Id objectName = 0;
  std::uint32_t slot = 0;
  std::int16_t alignment = 0;
  EntityKind kind = EntityKind::Other;

  bool IsText() const noexcept { return kind == EntityKind::Text || kind == EntityKind::AttDef; }
  // The block name's id; the empty text's for other kinds.
  StringPool::Id BlockName() const noexcept { return kind == EntityKind::BlockRef ? slot : 0; }
};
static_assert(sizeof(EntityRecord) <= 40, "model-space records stay compact");
static_assert(std::is_trivially_copyable_v<EntityRecord>);

// An untyped growable block of trivially copyable values; MappedStore<T>
// gives it its type. A large block is a mapping of its own, grown with
// mremap, which moves pages instead of copying them, so that loading a
// large drawing never holds two copies, and freeing it gives the memory
// back at once (malloc would keep a freed block for reuse once its mapping
// threshold has risen).
class MappedBlock {
 public:
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  std::size_t Size() const noexcept { return size_; }

 protected:
  MappedBlock() = default;
  ~MappedBlock() { Release(); }
  void Grow(std::size_t valueBytes);
  void Reserve(std::size_t n, std::size_t valueBytes) {
    if (n > capacity_ - size_) Resize(size_ + n, valueBytes);
  }
  void Fit(std::size_t valueBytes);
  void GiveBackFront(std::size_t bytes) noexcept;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;

 private:
  void Resize(std::size_t capacity, std::size_t valueBytes);
  void Release() noexcept;
  std::size_t mappedBytes_ = 0;  // 0: the block is from malloc
  std::size_t givenBack_ = 0;    // bytes at the front whose pages went back
};

template <class T>
class MappedStore final : public MappedBlock {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedStore() = default;
  void PushBack(const T& value) {
    if (size_ == capacity_) Grow(sizeof(T));
    Data()[size_++] = value;
  }
  // Makes room for n more values.
  void Reserve(std::size_t n) { MappedBlock::Reserve(n, sizeof(T)); }
  // Adds n values left for the caller to fill; returns the first one's
  // index. Values keep their place until the next growth.
  std::size_t Extend(std::size_t n) {
    Reserve(n);
    size_ += n;
    return size_ - n;
  }
  T* At(std::size_t i) noexcept { return Data() + i; }
  const T& operator[](std::size_t i) const noexcept { return Data()[i]; }
  // Gives back the unused part of the block.
  void Fit() { MappedBlock::Fit(sizeof(T)); }
  // Gives the pages of the first n values back to the system, for a store
  // copied away front to back: they read as zero afterwards. Does nothing
  // to a block from malloc.
  void GiveBackFirst(std::size_t n) noexcept { GiveBackFront(n * sizeof(T)); }
  std::span<const T> View() const noexcept { return {Data(), size_}; }
  std::size_t CapacityBytes() const noexcept { return capacity_ * sizeof(T); }

 private:
  T* Data() const noexcept { return static_cast<T*>(data_); }
};

// The records of model space in one block.
using RecordStore = MappedStore<EntityRecord>;
// Alignment points of texts that have one of their own (EntityRecord::slot).
using PointStore = MappedStore<Point>;

// Appends a record to `records`; a Text or AttDef record whose alignment
// point differs from its insertion point gets it in `textPoints` (slot).
// Throws std::length_error past the slot's range.
void AppendRecord(RecordStore& records, PointStore& textPoints, EntityRecord r,
                  const Point& alignmentPoint);

// ---------------------------------------------------------------------------
// Something the reader mended in the file to read it (LIMITS.md lists them):
// the drawing is complete apart from what the message says was left out.
struct LoadWarning {
  std::uint64_t line = 0;  // the line in an ASCII file; 0 in a binary one
  std::string message;     // the place and what was done, e.g. "line 17: ..."
};

// ---------------------------------------------------------------------------
class Drawing final : public host::AcadDocument,
                      public std::enable_shared_from_this<Drawing> {
 public:
  // Enumerators keep the drawing alive while they exist.
  std::unique_ptr<host::EntityEnumerator> ModelSpace() const override;
  std::unique_ptr<host::NamedEnumerator> Layers() const override;
  std::unique_ptr<host::NamedEnumerator> Blocks() const override;

  // Direct read access (same order as the enumerators).
  std::span<const EntityRecord> Entities() const noexcept { return entities_.View(); }
  // The alignment point of a Text or AttDef record (its insertion point
  // unless it has one of its own); a zero point for other kinds.
  Point TextAlignmentPoint(const EntityRecord& r) const noexcept {
    if (!r.IsText()) return {};
    return r.slot == 0 ? r.first : textPoints_[r.slot - 1];
  }
  // Bytes allocated for the entity records and their text points (for
  // memory figures).
  std::size_t EntityBytes() const noexcept {
    return entities_.CapacityBytes() + textPoints_.CapacityBytes();
  }
  std::size_t LayerCount() const noexcept { return layers_.size(); }
  std::size_t BlockCount() const noexcept { return blocks_.size(); }
  std::string_view LayerName(std::size_t i) const { return strings_.View(layers_.at(i)); }
  std::string_view BlockName(std::size_t i) const { return strings_.View(blocks_.at(i)); }
  std::string_view Text(StringPool::Id id) const noexcept { return strings_.View(id); }
  const StringPool& Strings() const noexcept { return strings_; }

  // The view geometry, or nullptr when it was not kept.
  const view::ViewGeometry* View() const noexcept { return view_.get(); }
  // Hands the view geometry over, so that a caller done with it can free it;
  // View() is nullptr afterwards.
  std::unique_ptr<view::ViewGeometry> TakeView() noexcept { return std::move(view_); }

  // What the reader mended, in file order; empty for a clean file.
  std::span<const LoadWarning> Warnings() const noexcept { return warnings_; }

  // A host entity over one record; used by the enumerator, and handy to
  // inspect single records. Valid while the Drawing lives.
  class EntityRef final : public host::AcadEntity {
   public:
    EntityRef() = default;
    EntityRef(const Drawing* drawing, const EntityRecord* record)
        : drawing_(drawing), record_(record) {}
    std::string_view ObjectName() const override;
    std::string_view Layer() const override;
    std::uint32_t LayerId() const override { return record_->layer; }  // its interned text
    host::MemberValue GetMember(std::string_view memberName) const override;
    void Repoint(const EntityRecord* record) noexcept { record_ = record; }

   private:
    const Drawing* drawing_ = nullptr;
    const EntityRecord* record_ = nullptr;
  };
  // Throws std::out_of_range for an index past the last entity.
  EntityRef Entity(std::size_t i) const;

 private:
  friend class DrawingBuilder;
  struct Key {};

 public:
  explicit Drawing(Key) {}

 private:
  StringPool strings_;
  std::vector<StringPool::Id> layers_;
  std::vector<StringPool::Id> blocks_;
  RecordStore entities_;
  PointStore textPoints_;
  std::unique_ptr<view::ViewGeometry> view_;
  std::vector<LoadWarning> warnings_;
};

// ---------------------------------------------------------------------------
// Makes a Drawing in code (tests) and is what the DXF reader fills.
// Points are given in world coordinates. Layers come out in the order they
// were added; a layer that an entity names but that was never added follows
// them, in order of first use. Layer names match exactly; nothing adds
// layer "0" on its own (the DXF reader does).
//
//   DrawingBuilder b;
//   b.AddLayer("WALL");
//   b.AddBlock("Door");
//   b.AddCircle("WALL", {1, 2, 3});
//   b.AddInsert("WALL", "Door", {4, 5, 0});
//   std::shared_ptr<Drawing> d = b.Build();
class DrawingBuilder {
 public:
  DrawingBuilder();
  DrawingBuilder(const DrawingBuilder&) = delete;
  DrawingBuilder& operator=(const DrawingBuilder&) = delete;

  // Adds a layer table entry; a name added before is not added again.
  void AddLayer(std::string_view name);
  void AddLayer(StringPool::Id name) {
    if (MarkLayer(name)) d_->layers_.push_back(name);
  }
  // Adds a block definition by name, in order (duplicates kept).
  void AddBlock(std::string_view name);

  void AddCircle(std::string_view layer, Point center);
  void AddPoint(std::string_view layer, Point position);
  // alignment: the host's code 0..14 (0 left, 1 centre, 2 right, 3 aligned,
  // 4 middle, 5 fit, 6..14 top/middle/bottom x left/centre/right).
  void AddText(std::string_view layer, Point insertion, Point alignmentPoint,
               std::int32_t alignment = 0);
  // multiple = true makes a multiple insert ("AcDbMInsertBlock").
  void AddInsert(std::string_view layer, std::string_view blockName, Point insertion,
                 bool multiple = false);
  // Any other entity: a class name such as "AcDbLine" and no member of the
  // six.
  void AddEntity(std::string_view objectName, std::string_view layer);
  // A record filled by the caller (kind, points, alignment); texts are
  // interned here.
  void AddRecord(EntityKind kind, std::string_view objectName, std::string_view layer,
                 Point first, Point second = {}, std::int16_t alignment = 0,
                 std::string_view blockName = {});

  // Interning for callers that fill records themselves (the DXF reader).
  StringPool::Id Intern(std::string_view text) { return d_->strings_.Intern(text); }
  std::string_view Text(StringPool::Id id) const noexcept { return d_->strings_.View(id); }
  // Layer id for an entity's layer name: the table entry of that name, or a
  // new layer after the table's entries.
  StringPool::Id UseLayer(std::string_view name);
  // A record made by the caller; `alignmentPoint` counts for Text and
  // AttDef records only (slot is set here).
  void AddRecord(const EntityRecord& record, const Point& alignmentPoint = {}) {
    AppendRecord(d_->entities_, d_->textPoints_, record, alignmentPoint);
  }
  // True when the text of this id is a layer of the drawing.
  bool IsLayer(StringPool::Id id) const noexcept { return id < isLayer_.size() && isLayer_[id]; }
  void ReserveRecords(std::size_t n) { d_->entities_.Reserve(n); }
  // n records to fill through RecordsFrom (valid until the next record is
  // added); returns the first one's index. Likewise n text points, which
  // records name by their index + 1.
  std::size_t ExtendRecords(std::size_t n) { return d_->entities_.Extend(n); }
  EntityRecord* RecordsFrom(std::size_t index) noexcept { return d_->entities_.At(index); }
  std::size_t ExtendTextPoints(std::size_t n);
  Point* TextPointsFrom(std::size_t index) noexcept { return d_->textPoints_.At(index); }
  bool HasLayer(std::string_view name) const;

  // Sets the view geometry (its name views must point into this drawing's
  // strings: use ViewText).
  void SetView(view::ViewGeometry geometry);
  std::string_view ViewText(std::string_view text) { return d_->strings_.View(Intern(text)); }

  void AddWarning(std::uint64_t line, std::string message) {
    d_->warnings_.push_back({line, std::move(message)});
  }

  // Finishes the drawing; the builder is empty afterwards.
  std::shared_ptr<Drawing> Build();

 private:
  bool MarkLayer(StringPool::Id id);  // false when it was one already

  std::shared_ptr<Drawing> d_;
  std::vector<bool> isLayer_;  // by text id
  std::vector<StringPool::Id> extraLayers_;
};

}  // namespace zuv::drawing
