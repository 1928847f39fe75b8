/*
 * Passes each text to ZUV_SAVESETTING as a text value, with its key unchanged.
 */
#include "settings/RegistrySettingsWriter.h"

#include <string>

#include "settings/ZUV_REGISTRY.h"

namespace zuv::settings {

void RegistrySettingsWriter::SaveText(std::string_view key, std::string_view value) {
  ZUV_SAVESETTING(key, SettingValue(std::string(value)));
}

}  // namespace zuv::settings
