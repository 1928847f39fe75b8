// The ports that several modules implement or call: the user's message box,
// the settings writer and the wait pointer. The export run, the settings
// store, the toolkit glue and the dialog share them through this header only.
#pragma once

#include <string_view>

namespace zuv::ports {

enum class MsgButtons { Ok, YesNoCancel };
enum class MsgIcon { None, Stop };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// A modal message box titled with the product name; the first button is the
// default. Closing the box without a button answers Cancel.
class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  virtual MsgAnswer Show(std::string_view text, MsgButtons buttons, MsgIcon icon) = 0;
};

// Stores a text setting ("LayerName", "BlockName"); absorbs its own failures.
class SettingsWriter {
 public:
  virtual ~SettingsWriter() = default;
  virtual void SaveText(std::string_view key, std::string_view value) = 0;
};

// A settings writer that stores nothing (the batch command).
class NullSettingsWriter final : public SettingsWriter {
 public:
  void SaveText(std::string_view, std::string_view) override {}
};

// Shows the wait pointer while a run is busy.
class WaitPointer {
 public:
  virtual ~WaitPointer() = default;
  virtual void SetWaiting(bool waiting) = 0;
};

}  // namespace zuv::ports
