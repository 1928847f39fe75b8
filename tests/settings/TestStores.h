// Stores for the settings tests: an in-memory store that records its writes
// and can be told to fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace zuv::settings::testing {

struct Written {
  std::string section, key, text;
  bool operator==(const Written&) const = default;
};

class RecordingStore final : public SettingsStore {
 public:
  bool failReads = false;
  bool failWrites = false;
  std::vector<Written> writes;
  int reads = 0;

  std::string Read(std::string_view application, std::string_view section, std::string_view key,
                   std::string_view defaultText) override {
    ++reads;
    if (failReads) throw std::runtime_error("store cannot be read");
    return memory_.Read(application, section, key, defaultText);
  }
  void Write(std::string_view application, std::string_view section, std::string_view key,
             std::string_view text) override {
    if (failWrites) throw std::runtime_error("store cannot be written");
    writes.push_back({std::string(section), std::string(key), std::string(text)});
    memory_.Write(application, section, key, text);
  }
  // Puts a value in place without recording it as a write.
  void Put(std::string_view section, std::string_view key, std::string_view text) {
    memory_.Write("ZUV_VENNRIK", section, key, text);
  }
  std::optional<std::string> Find(std::string_view section, std::string_view key) const {
    return memory_.Find("ZUV_VENNRIK", section, key);
  }

 private:
  MemorySettingsStore memory_;
};

// Installs a fresh recording store for each test and restores the default after.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentStore(store_); }
  void TearDown() override { SetCurrentStore(nullptr); }
  RecordingStore& store() { return *store_; }

 private:
  std::shared_ptr<RecordingStore> store_ = std::make_shared<RecordingStore>();
};

}  // namespace zuv::settings::testing
