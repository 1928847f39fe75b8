// The export run's settings writer on the per-user settings store.
#pragma once

#include <string_view>

#include "support/Ports.h"

namespace zuv::settings {

// Stores each text through ZUV_SAVESETTING; a failed write is absorbed.
class RegistrySettingsWriter final : public zuv::ports::SettingsWriter {
 public:
  void SaveText(std::string_view key, std::string_view value) override;
};

}  // namespace zuv::settings
