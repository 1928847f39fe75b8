// The surroundings of an export run: its input texts, and the shared ports
// (support/Ports.h) that the dialog and the batch command each provide;
// tests provide scripted ones.
#pragma once

#include <string>
#include <string_view>

#include "support/Ports.h"

namespace zuv::exporting {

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

// The shared ports, under the names the run's callers know.
using ports::MessageBoxPort;
using ports::MsgAnswer;
using ports::MsgButtons;
using ports::MsgIcon;
using ports::NullSettingsWriter;
using ports::SettingsWriter;
using ports::WaitPointer;

}  // namespace zuv::exporting
