// The surroundings of an export run: the dialog and the batch command each
// provide these small ports; tests provide scripted ones.
#pragma once

#include <string>
#include <string_view>

namespace zuv::exporting {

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

// The four input texts as the dialog's controls show them at the moment of
// reading. The run may set the two filter texts.
class ExportInputs {
 public:
  virtual ~ExportInputs() = default;
  virtual std::string FileName() const = 0;       // TXT_FileName
  virtual std::string EntityType() const = 0;     // COMB_EntityType
  virtual std::string LayerFilter() const = 0;    // COMB_EntityLayer
  virtual std::string BlockFilter() const = 0;    // COMB_BlockRefName
  virtual void SetLayerFilter(const std::string& text) = 0;
  virtual void SetBlockFilter(const std::string& text) = 0;
};

// Input texts held as plain values (the batch command, tests).
class TextInputs : public ExportInputs {
 public:
  std::string file, type, layer = "*", block = "*";
  std::string FileName() const override { return file; }
  std::string EntityType() const override { return type; }
  std::string LayerFilter() const override { return layer; }
  std::string BlockFilter() const override { return block; }
  void SetLayerFilter(const std::string& text) override { layer = text; }
  void SetBlockFilter(const std::string& text) override { block = text; }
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

}  // namespace zuv::exporting
