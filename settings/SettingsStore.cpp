/*
 * Holds the process-wide store slot and the message ports, and implements the in-memory store.
 * CurrentStore fills an empty slot with the INI store. ReportStoreProblem records a problem and
 * picks a port under the mutex, then shows the text with the mutex released, so that events run by
 * the box can report again without deadlock.
 */
#include "settings/SettingsStore.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace zuv::settings {
namespace {

struct Notices {
  std::mutex mutex;
  std::set<std::pair<std::string, StoreProblem>> told;
  std::vector<std::weak_ptr<ports::MessageBoxPort>> ports;  // the latest last
};

Notices& TheNotices() {
  static Notices notices;
  return notices;
}

std::shared_ptr<SettingsStore>& StoreSlot() {
  static std::shared_ptr<SettingsStore> store;
  return store;
}

}  // namespace

// Fetch the reference afresh for each use: the slot owns the store, and SetCurrentStore may
// release it.
SettingsStore& CurrentStore() {
  auto& store = StoreSlot();
  if (!store) store = std::make_shared<IniSettingsStore>();
  return *store;
}

void SetCurrentStore(std::shared_ptr<SettingsStore> store) { StoreSlot() = std::move(store); }

void SetStoreNoticePort(std::weak_ptr<ports::MessageBoxPort> port) {
  Notices& n = TheNotices();
  std::lock_guard lock(n.mutex);
  std::erase_if(n.ports, [](const auto& p) { return p.expired(); });
  if (port.expired()) n.ports.clear();
  else n.ports.push_back(std::move(port));
}

void ReportStoreProblem(const std::string& path, StoreProblem kind, const std::string& text) {
  Notices& n = TheNotices();
  std::shared_ptr<ports::MessageBoxPort> port;
  {
    std::lock_guard lock(n.mutex);
    // The text is not part of the mark: a second report with the same path and kind is dropped
    // even if its text differs.
    if (!n.told.emplace(path, kind).second) return;
    // Newest first; the shared_ptr from lock() keeps the port alive after the mutex is released.
    for (auto it = n.ports.rbegin(); it != n.ports.rend() && !port; ++it) port = it->lock();
  }
  // Marked as told first: the box runs events, which may read the store again.
  try {
    if (port) {
      port->Show(text, ports::MsgButtons::Ok, ports::MsgIcon::Stop);
      return;
    }
  } catch (...) {
  }
  // Reached when no port lives or Show threw.
  std::fprintf(stderr, "%s\n", text.c_str());
}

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
