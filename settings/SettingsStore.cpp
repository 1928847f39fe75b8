#include "settings/SettingsStore.h"

namespace zuv::settings {
namespace {

std::shared_ptr<SettingsStore>& StoreSlot() {
  static std::shared_ptr<SettingsStore> store;
  return store;
}

}  // namespace

SettingsStore& CurrentStore() {
  auto& store = StoreSlot();
  if (!store) store = std::make_shared<IniSettingsStore>();
  return *store;
}

void SetCurrentStore(std::shared_ptr<SettingsStore> store) { StoreSlot() = std::move(store); }

std::string MemorySettingsStore::Read(std::string_view application, std::string_view section,
                                      std::string_view key, std::string_view defaultText) {
  auto found = Find(application, section, key);
  return found ? *found : std::string(defaultText);
}

void MemorySettingsStore::Write(std::string_view application, std::string_view section,
                                std::string_view key, std::string_view text) {
  values_[{std::string(application), std::string(section), std::string(key)}] = std::string(text);
}

std::optional<std::string> MemorySettingsStore::Find(std::string_view application, std::string_view section,
                                                     std::string_view key) const {
  auto it = values_.find(std::make_tuple(std::string(application), std::string(section), std::string(key)));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zuv::settings
