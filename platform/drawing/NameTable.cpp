#include "platform/drawing/NameTable.h"

#include "platform/drawing/ViewGeometryBuilder.h"
#include "support/TextCase.h"

namespace zuv::drawing {
namespace {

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

}  // namespace

StringPool::Id NameTable::Name(std::string_view raw) {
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
    id = part_ ? PartSymbol(Part::Kind::Name, raw, {}) : b_.Intern(decode_(raw));
    nameByRaw_.emplace(rawKeys_.emplace_back(raw), id);
  }
  if (small) shortNames_.Put(raw, id);
  return id;
}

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
  auto it = layerByRaw_.find(raw);
  if (it != layerByRaw_.end()) return it->second;
  if (part_) {
    const StringPool::Id id = PartSymbol(Part::Kind::Layer, raw, {});
    layerByRaw_.emplace(rawKeys_.emplace_back(raw), id);
    return id;
  }
  FinishLayerTable();
  std::string name = decode_(raw);
  if (name.empty()) name.push_back('0');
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

StringPool::Id NameTable::ObjectName(std::string_view name) {
  // Class names are few and static: cache by address.
  for (const auto& [text, id] : objectNameIds_)
    if (text == name.data()) return id;
  const StringPool::Id id = part_ ? PartSymbol(Part::Kind::Class, {}, name) : b_.Intern(name);
  objectNameIds_.emplace_back(name.data(), id);
  return id;
}

void NameTable::AddTableLayer(const std::string& name, std::int64_t color, std::int64_t flags) {
  std::string key = Fold(name);
  if (layerByFold_.count(key)) return;
  const StringPool::Id id = b_.Intern(name);
  layerByFold_.emplace(std::move(key), id);
  if (layerTableDone_) b_.AddLayer(name);
  else tableLayers_.emplace_back(name, id);
  AddLayerStyle(name, color, flags, false);
}

void NameTable::FinishLayerTable() {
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

StringPool::Id NameTable::PartSymbol(Part::Kind kind, std::string_view text,
                                     std::string_view cls) {
  part_->symbols.push_back({kind, std::string(text), cls});
  return static_cast<StringPool::Id>(part_->symbols.size());
}

void NameTable::AddLayerStyle(std::string_view name, std::int64_t color, std::int64_t flags,
                              bool front) {
  if (view_) view_->AddLayer(name, color, flags, front);
}

}  // namespace zuv::drawing
