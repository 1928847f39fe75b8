/*
 * Turns raw names into ids, trying a small cache first, then an index, and decoding only names not
 * met before. For a whole drawing the ids come from the builder, and layer spellings meet in one
 * folded index. For a part they number the part's own symbols, with names kept undecoded and
 * layers unfolded. Table layers are queued until the first layer lookup or an explicit
 * FinishLayerTable closes the table, so entries added later follow that lookup's layer.
 */
#include "platform/drawing/NameTable.h"

#include "platform/drawing/TextDecoder.h"
#include "platform/drawing/ViewGeometryBuilder.h"
#include "support/Ascii.h"
#include "support/TextCase.h"

namespace zuv::drawing {
namespace {

// Symbol table names are case-insensitive for the host.
std::string Fold(std::string_view name) {
  if (text::IsAscii(name)) {
    std::string s(name);
    for (char& c : s) c = ascii::ToUpper(c);
    return s;
  }
  return text::UpperCase(name);
}

}  // namespace

StringPool::Id NameTable::Name(std::string_view raw) {
  const bool small = ShortNameCache::Fits(raw);
  if (small) {
    const std::int64_t hit = shortNames_.Find(raw);
    if (hit >= 0) return static_cast<StringPool::Id>(hit);
  }
  StringPool::Id id = nameByRaw_.Find(raw);
  if (id == StringPool::kNone) {
    id = part_ ? PartSymbol(Part::Kind::Name, raw, {}) : b_.Intern(decode_(raw));
    nameByRaw_.Add(raw, id);
  }
  if (small) shortNames_.Put(raw, id);
  return id;
}

// Layers have a cache apart from block names because, in a part, the same text gets a different
// symbol for each kind.
StringPool::Id NameTable::Layer(std::string_view raw) {
  const bool small = ShortNameCache::Fits(raw);
  if (small) {
    const std::int64_t hit = shortLayers_.Find(raw);
    if (hit >= 0) return static_cast<StringPool::Id>(hit);
  }
  const StringPool::Id id = ResolveLayer(raw);
  if (small) shortLayers_.Put(raw, id);
  return id;
}

StringPool::Id NameTable::ResolveLayer(std::string_view raw) {
  // Plain ASCII is its own decoding: straight to the name (one lookup less
  // for each new name, which counts with a million of them).
  if (!part_ && TextDecoder::IsPlain(raw)) {
    FinishLayerTable();
    return LayerByName(raw.empty() ? std::string_view("0") : raw);
  }
  StringPool::Id& known = layerByRaw_.At(raw);
  if (known != StringPool::kNone) return known;
  if (part_) return known = PartSymbol(Part::Kind::Layer, raw, {});
  FinishLayerTable();
  std::string name = decode_(raw);
  if (name.empty()) name.push_back('0');
  const StringPool::Id id = LayerByName(name);
  layerByRaw_.Add(raw, id);  // `known` may be stale after the layer was added
  return id;
}

// The first spelling wins: after "Walls", a lookup of "WALLS" folds to the same key and returns
// the id of "Walls". A layer first met here gets color 7 and flags 0.
StringPool::Id NameTable::LayerByName(std::string_view name) {
  StringPool::Id& byFold = layerByFold_.At(Fold(name));
  if (byFold == StringPool::kNone) {
    byFold = b_.UseLayer(name);
    AddLayerStyle(name, 7, 0, false);
  }
  return byFold;
}

// A text must keep its address and content for as long as this table lives, since a hit compares
// pointers, not characters.
StringPool::Id NameTable::ObjectName(std::string_view name) {
  // Class names are few and static: cache by address.
  for (const auto& [text, id] : objectNameIds_)
    if (text == name.data()) return id;
  const StringPool::Id id = part_ ? PartSymbol(Part::Kind::Class, {}, name) : b_.Intern(name);
  objectNameIds_.emplace_back(name.data(), id);
  return id;
}

void NameTable::AddTableLayer(const std::string& name, std::int64_t color, std::int64_t flags) {
  StringPool::Id& byFold = layerByFold_.At(Fold(name));
  if (byFold != StringPool::kNone) return;
  const StringPool::Id id = byFold = b_.Intern(name);
  if (layerTableDone_) b_.AddLayer(name);
  else tableLayers_.push_back(id);
  AddLayerStyle(name, color, flags, false);
}

void NameTable::FinishLayerTable() {
  if (layerTableDone_) return;
  layerTableDone_ = true;
  // Layer "0" goes in before the queue is emptied: a table of A, B gives 0, A, B. A table that has
  // its own "0" keeps it in its place.
  if (layerByFold_.Find("0") == StringPool::kNone) {
    b_.AddLayer("0");
    layerByFold_.Add("0", b_.Intern("0"));
    AddLayerStyle("0", 7, 0, true);
  }
  for (const StringPool::Id id : tableLayers_) b_.AddLayer(id);
  tableLayers_.clear();
  tableLayers_.shrink_to_fit();
}

StringPool::Id NameTable::PartSymbol(Part::Kind kind, std::string_view text,
                                     std::string_view cls) {
  // The text is copied into the part's pool, while the class name stays a view and so must be
  // static. The size after the push is the id, so the first symbol gets 1.
  part_->symbols.push_back({kind, part_->texts.View(part_->texts.Intern(text)), cls});
  return static_cast<StringPool::Id>(part_->symbols.size());
}

void NameTable::AddLayerStyle(std::string_view name, std::int64_t color, std::int64_t flags,
                              bool front) {
  if (view_) view_->AddLayer(name, color, flags, front);
}

}  // namespace zuv::drawing
