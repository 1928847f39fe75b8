// The entry points: picks the tag reader for the input (binary or ASCII,
// and the ASCII file's line ends) and runs the section reader over it.
#include "platform/drawing/DxfReader.h"

#include <new>

#include "platform/drawing/ByteSource.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/SectionReader.h"
#include "platform/drawing/TagReader.h"

namespace zuv::drawing {
namespace {

// Files of old Mac programs end their lines with CR alone: the first line
// end tells (LF, CR LF and LF CR are read as they are).
void DetectCrLineEnds(ByteSource& source) {
  const char* p = source.begin();
  source.Ensure(p, 4096);
  for (const char* q = p; q < source.end(); ++q) {
    if (*q == '\n') return;
    if (*q == '\r') {
      if (q + 1 < source.end() ? q[1] != '\n' : source.AtEnd()) source.UseCrLineEnds();
      return;
    }
  }
}

std::shared_ptr<Drawing> Read(ByteSource& source, const LoadOptions& options) {
  const char* p = source.begin();
  source.Ensure(p, kBinarySentinel.size());
  const bool binary = static_cast<std::size_t>(source.end() - p) >= kBinarySentinel.size() &&
                      std::string_view(p, kBinarySentinel.size()) == kBinarySentinel;
  if (binary) {
    BinaryTagReader reader(source);
    return SectionReader<BinaryTagReader>(reader, options).Run();
  }
  DetectCrLineEnds(source);
  AsciiTagReader reader(source);
  return SectionReader<AsciiTagReader>(reader, options).Run();
}

}  // namespace

// Bytes that a window of the file lost while it was read (they read as
// zeros) fail the load, whatever the reader made of them.
std::shared_ptr<Drawing> LoadDxfFrom(ByteSource& source, const std::string& name,
                                     const LoadOptions& options) {
  try {
    std::shared_ptr<Drawing> drawing = Read(source, options);
    if (const std::string lost = source.Lost(); !lost.empty()) throw TagError(lost);
    return drawing;
  } catch (const TagError& e) {
    const std::string lost = source.Lost();
    throw DxfError(name + ": " + (lost.empty() ? e.what() : lost));
  } catch (const std::bad_alloc&) {
    const std::string lost = source.Lost();
    throw DxfError(name + ": " + (lost.empty() ? "not enough memory to load the drawing" : lost));
  }
}

std::shared_ptr<Drawing> LoadDxf(const std::filesystem::path& file, const LoadOptions& options) {
  const std::string name = file.string();
  std::unique_ptr<ByteSource> source;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw DxfError(name + ": is a folder, not a file");
  try {
    source = OpenFileSource(name);
  } catch (const TagError& e) {
    throw DxfError(name + ": " + e.what());
  }
  return LoadDxfFrom(*source, name, options);
}

std::shared_ptr<Drawing> LoadDxfData(std::string_view data, const std::string& name,
                                     const LoadOptions& options) {
  auto source = MemorySource(data);
  return LoadDxfFrom(*source, name, options);
}

}  // namespace zuv::drawing
