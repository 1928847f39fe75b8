// Loads a DXF file (ASCII or binary, R12 to R2018) into a Drawing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zuv::drawing {

class ByteSource;
class Drawing;
namespace view {
class ModelSpaceSink;
}

struct LoadOptions {
  // Also keep the geometry that only a drawing view needs (lines, arcs,
  // polylines, block contents). The export needs none of it.
  bool viewGeometry = false;
  // Threads that read the ENTITIES section of an ASCII file from a regular
  // file or memory, each a part of it; 1 reads everything on the calling
  // thread, 0 one thread per core the process may run on. The drawing, its
  // view geometry (or the error) is the same either way. Binary files use
  // one thread.
  unsigned threads = 0;
  // Bytes of the section per part; 0 chooses by the section's size (parts
  // of at least 1 MiB, one per thread).
  std::size_t chunkBytes = 0;
  // Keeps only the model-space records of this class name (such as
  // "AcDbCircle"; empty keeps all): a caller that walks one class of
  // entities needs no others. Everything else is read as usual, so layers,
  // blocks, warnings and errors are those of the whole drawing.
  std::string_view onlyClass = {};
  // Keeps only the model-space records whose layer this accepts, given its
  // name as the drawing has it (Drawing::Text of the record's layer): a
  // caller that walks entities on some layers only needs no others. Called
  // once per layer that a record would name, on the calling thread; layers,
  // blocks, warnings and errors stay those of the whole drawing. Not used
  // with viewGeometry. Empty keeps all.
  std::function<bool(std::string_view layer)> onlyLayers;
  // With viewGeometry: where the ENTITIES section is read in parts, model
  // space's shapes go to this sink in pieces, read again from the file, and
  // the view geometry keeps none of them; the drawing holds them whole at
  // no time. Otherwise (one thread, binary files, pipes, small sections)
  // they stay in the view geometry and the sink is not called.
  view::ModelSpaceSink* modelSpace = nullptr;
};

// A file that cannot be read: the message names the file and the line
// (ASCII) or byte offset (binary) where reading failed.
class DxfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DxfError; never returns a partly read drawing.
std::shared_ptr<Drawing> LoadDxf(const std::filesystem::path& file,
                                 const LoadOptions& options = {});

// The same for DXF data in memory; `name` stands for the file in messages.
std::shared_ptr<Drawing> LoadDxfData(std::string_view data, const std::string& name,
                                     const LoadOptions& options = {});

// The same for any source of the bytes (ByteSource.h).
std::shared_ptr<Drawing> LoadDxfFrom(ByteSource& source, const std::string& name,
                                     const LoadOptions& options = {});

}  // namespace zuv::drawing
