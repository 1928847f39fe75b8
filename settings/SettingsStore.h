// The per-user settings store: text values under application, section, key.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zuv::settings {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or defaultText when the application, section or key
  // does not exist. Throws std::runtime_error when the store cannot be read.
  virtual std::string Read(std::string_view application, std::string_view section,
                           std::string_view key, std::string_view defaultText) = 0;
  // Stores the text; creates missing levels. Throws std::runtime_error when
  // the store cannot be written.
  virtual void Write(std::string_view application, std::string_view section,
                     std::string_view key, std::string_view text) = 0;
};

// The store in use by ZUV_REGISTRY. By default the per-user INI store.
SettingsStore& CurrentStore();
// Replaces the store in use (tests); null restores the per-user store.
void SetCurrentStore(std::shared_ptr<SettingsStore> store);

}  // namespace zuv::settings
