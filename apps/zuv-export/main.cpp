// zuv-export: the export run as a batch command, on a drawing read from a
// DXF file. Same lines and messages as the dialog; messages go to standard
// error, one a line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZUV_Version.h"
#include "export/ExportRun.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "support/SortedList.h"

namespace {
using namespace zuv::exporting;

constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: zuv-export DRAWING --type TYPE --output FILE [--layer PATTERN] [--block PATTERN] [--force]\n"
    "       zuv-export DRAWING --list-layers | --list-blocks\n"
    "       zuv-export --help | --version\n"
    "\n"
    "Writes X, Y and Z of the model-space entities of a DXF drawing as lines of\n"
    "62 characters and CR LF.\n"
    "\n"
    "  --type TYPE        Blockreferenz, Kreis, Punkt or Text (any letter case)\n"
    "  --output FILE      the output file; - writes the lines to standard output\n"
    "  --layer PATTERN    layer filter (default *): * ? # [list] [!list] [a-z]\n"
    "  --block PATTERN    block name filter for block references (default *)\n"
    "  --force            replace an existing output file\n"
    "  --list-layers      print the entries of the layer filter list\n"
    "  --list-blocks      print the entries of the block name filter list\n"
    "\n"
    "Exit status: 0 when the count was written, 1 when the export ended\n"
    "otherwise, 2 for a usage error or a drawing that cannot be read.\n";

struct Options {
  std::string drawing;
  std::optional<std::string> type, output;
  std::string layer = "*", block = "*";
  bool force = false, listLayers = false, listBlocks = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options Parse(const std::vector<std::string_view>& args) {
  Options o;
  bool haveDrawing = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    std::optional<std::string_view> inlineValue;
    if (a.size() > 2 && a.substr(0, 2) == "--") {
      if (const auto eq = a.find('='); eq != std::string_view::npos) {
        inlineValue = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
    }
    const auto value = [&]() -> std::string {
      if (inlineValue) return std::string(*inlineValue);
      if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
      return std::string(args[++i]);
    };
    const auto flag = [&] {
      if (inlineValue) throw UsageError(std::string(a) + " takes no value");
      return true;
    };
    if (a == "--type") o.type = value();
    else if (a == "--output") o.output = value();
    else if (a == "--layer") o.layer = value();
    else if (a == "--block") o.block = value();
    else if (a == "--force") o.force = flag();
    else if (a == "--list-layers") o.listLayers = flag();
    else if (a == "--list-blocks") o.listBlocks = flag();
    else if (a.size() > 1 && a[0] == '-' && a != "-") throw UsageError("unknown option " + std::string(a));
    else if (haveDrawing) throw UsageError("more than one drawing: " + std::string(a));
    else {
      o.drawing = std::string(a);
      haveDrawing = true;
    }
  }
  if (!haveDrawing) throw UsageError("no drawing given");
  const bool listing = o.listLayers || o.listBlocks;
  if (o.listLayers && o.listBlocks) throw UsageError("--list-layers and --list-blocks exclude each other");
  if (listing && (o.type || o.output || o.force))
    throw UsageError("a list option takes no export options");
  if (!listing) {
    if (!o.type) throw UsageError("--type is missing");
    if (!o.output) throw UsageError("--output is missing");
    if (ChosenClassName(*o.type).empty())
      throw UsageError("unknown element type " + *o.type + " (Blockreferenz, Kreis, Punkt or Text)");
  }
  return o;
}

// Prints each message; a question cannot be asked in a batch, so it is
// answered No (the existing file is kept).
struct StderrMessages final : MessageBoxPort {
  MsgAnswer Show(std::string_view text, MsgButtons buttons, MsgIcon) override {
    std::cerr << text << '\n';
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    std::cerr << "zuv-export: the existing file is kept; --force replaces it\n";
    return MsgAnswer::No;
  }
};

std::vector<std::string> ListEntries(const zuv::host::AcadDocument& doc, bool blocks) {
  std::vector<std::string> entries{"*"};
  auto items = blocks ? doc.Blocks() : doc.Layers();
  while (const zuv::host::AcadNamedObject* item = items->Next()) {
    const std::string_view name = item->Name();
    if (blocks && !name.empty() && name[0] == '*') continue;
    entries.emplace_back(name);
  }
  return zuv::support::SortedList(std::move(entries));
}

int Main(const std::vector<std::string_view>& args) {
  for (std::string_view a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kUsageText;
      return kWritten;
    }
    if (a == "--version") {
      std::cout << zuv::version::ProductName << ' ' << zuv::version::VersionText << '\n';
      return kWritten;
    }
  }
  Options o;
  try {
    o = Parse(args);
  } catch (const UsageError& e) {
    std::cerr << "zuv-export: " << e.what() << "\n" << "Try 'zuv-export --help'.\n";
    return kUsage;
  }

  std::shared_ptr<zuv::drawing::Drawing> drawing;
  try {
    drawing = zuv::drawing::LoadDxf(o.drawing);
  } catch (const std::exception& e) {
    std::cerr << "zuv-export: " << e.what() << '\n';
    return kUsage;
  }
  for (const auto& w : drawing->Warnings())
    std::cerr << "zuv-export: warning: " << o.drawing << ": " << w.message << '\n';

  if (o.listLayers || o.listBlocks) {
    for (const std::string& entry : ListEntries(*drawing, o.listBlocks)) std::cout << entry << '\n';
    std::cout.flush();
    return std::cout ? kWritten : kNotWritten;
  }

  TextInputs inputs;
  inputs.file = *o.output;
  inputs.type = *o.type;
  inputs.layer = o.layer;
  inputs.block = o.block;
  StderrMessages messages;
  NullSettingsWriter settings;  // the user's settings stay as they are
  ExportContext context{inputs, messages, settings, nullptr, drawing, o.force,
                        *o.output == "-" ? stdout : nullptr};
  try {
    return RunExport(context).outcome == ExportOutcome::Written ? kWritten : kNotWritten;
  } catch (const std::exception& e) {
    std::cerr << "zuv-export: " << e.what() << '\n';
    return kNotWritten;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return Main(args);
}
