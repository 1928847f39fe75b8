// The names of a drawing being read: layers (case-insensitive, as the host
// treats them, in table order), block names and class names, interned once
// and looked up by the raw bytes the file has, so that a name repeated by
// many entities costs one lookup and no decoding.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/ParallelEntities.h"

namespace zuv::drawing {

class ViewGeometryBuilder;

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

class NameTable {
 public:
  using Decoder = std::function<std::string(std::string_view)>;
  // Names of the whole drawing, interned in `drawing`; layer styles also go
  // to `view` when it is given.
  NameTable(DrawingBuilder& drawing, const Decoder& decode, ViewGeometryBuilder* view)
      : b_(drawing), decode_(decode), view_(view) {}
  // Names of one part of the ENTITIES section: ids index part.symbols.
  NameTable(DrawingBuilder& drawing, const Decoder& decode, Part& part)
      : b_(drawing), decode_(decode), part_(&part), layerTableDone_(true) {}

  // Id of a block name (the raw bytes of group 2).
  StringPool::Id Name(std::string_view raw);
  // Id of an entity's layer; a layer not in the table is added after the
  // table's entries.
  StringPool::Id Layer(std::string_view raw);
  // Id of a class name (a static text).
  StringPool::Id ObjectName(std::string_view cls);

  // A LAYER table entry (decoded name); the first of a name counts.
  void AddTableLayer(const std::string& name, std::int64_t color, std::int64_t flags);
  // Layer "0" first when the table lacks it, then the table's entries.
  void FinishLayerTable();

 private:
  StringPool::Id ResolveLayer(std::string_view raw);
  StringPool::Id LayerByName(std::string_view decoded);
  StringPool::Id PartSymbol(Part::Kind kind, std::string_view text, std::string_view cls);
  void AddLayerStyle(std::string_view name, std::int64_t color, std::int64_t flags, bool front);

  DrawingBuilder& b_;
  const Decoder& decode_;
  ViewGeometryBuilder* view_ = nullptr;
  Part* part_ = nullptr;
  bool layerTableDone_ = false;
  // Raw texts as the file has them, and folded layer names, each in a pool
  // of its own with the drawing's id by the pool's id: compact and quick
  // with a million distinct names.
  struct Index {
    StringPool keys;  // holds "" from the start
    std::vector<StringPool::Id> ids{StringPool::kNone};
    StringPool::Id Find(std::string_view key) const {
      const StringPool::Id k = keys.Find(key);
      return k == StringPool::kNone ? StringPool::kNone : ids[k];
    }
    void Add(std::string_view key, StringPool::Id id) { At(key) = id; }
    // The id stored for the key, kNone for a key added now; valid until the
    // next call.
    StringPool::Id& At(std::string_view key) {
      const auto [k, added] = keys.Insert(key);
      if (added) ids.push_back(StringPool::kNone);
      return ids[k];
    }
  };
  ShortNameCache shortNames_, shortLayers_;
  Index nameByRaw_, layerByRaw_, layerByFold_;
  std::vector<StringPool::Id> tableLayers_;
  std::vector<std::pair<const char*, StringPool::Id>> objectNameIds_;
};

}  // namespace zuv::drawing
