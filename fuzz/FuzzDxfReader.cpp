// libFuzzer target: arbitrary bytes into the DXF reader. The reader either
// refuses them with DxfError or returns a drawing that answers the host
// interface with sound values: every point finite, every name valid UTF-8,
// every member lookup a value or a HostError. Anything else (another
// exception, a sanitizer report, a broken invariant) is a finding.
//
// The first two bytes choose a thread count (2 to 4) and a part size (1 to
// 1021 bytes) for the parallel read of the rest, which must give what the
// one-thread read gives: the same drawing, or the same error. A load with
// view geometry must give the same records and error too, and read in parts
// the same drawing and view geometry as on one thread (also with model
// space handed over in pieces and put together again); a load that keeps
// one class of records (chosen by the first byte) the same error and the
// one-thread read's records of that class. Read from a file through mapped
// windows of a few KiB (the second byte chooses), the bytes give what they
// give from memory.
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/AcadHost.h"
#include "platform/drawing/ByteSource.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "platform/drawing/ViewDump.h"

namespace {

using zuv::host::HostError;
using zuv::host::MemberValue;
using zuv::host::Point;

constexpr std::array<std::string_view, 6> kMembers = {
    "name", "InsertionPoint", "Center", "Coordinates", "Alignment", "TextAlignmentPoint"};

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "zuv_fuzz_dxf: %s\n", what);
  std::abort();
}

bool ValidUtf8(std::string_view text) {
  static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) Finding("iconv has no UTF-8");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char buf[256];
    char* out = buf;
    std::size_t outLeft = sizeof buf;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno != E2BIG) {
      return false;
    }
  }
  return true;
}

void CheckName(std::string_view name) {
  if (!ValidUtf8(name)) Finding("a name that is not valid UTF-8");
}

void CheckPoint(const Point& p) {
  if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) {
    Finding("a point that is not finite");
  }
}

void Walk(std::unique_ptr<zuv::host::NamedEnumerator> items) {
  while (const auto* item = items->Next()) CheckName(item->Name());
}

// A drawing, or the message of the DxfError that refused the input.
struct Outcome {
  std::shared_ptr<zuv::drawing::Drawing> drawing;
  std::string error;
};

Outcome Load(std::string_view data, const zuv::drawing::LoadOptions& options) {
  Outcome o;
  try {
    o.drawing = zuv::drawing::LoadDxfData(data, "fuzz.dxf", options);
    if (!o.drawing) Finding("no drawing and no error");
  } catch (const zuv::drawing::DxfError& e) {
    o.error = e.what();
  }
  return o;
}

// The bytes in a file (one in memory, written anew for each input), read in
// windows of `shown` bytes.
Outcome LoadFile(std::string_view data, std::size_t shown) {
  static const int fd = ::memfd_create("fuzz.dxf", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
    Finding("cannot write the input to a file");
  Outcome o;
  try {
    auto source = zuv::drawing::OpenFileSource("/proc/self/fd/" + std::to_string(fd), shown);
    o.drawing = zuv::drawing::LoadDxfFrom(*source, "fuzz.dxf", {.threads = 1});
  } catch (const zuv::drawing::DxfError& e) {
    o.error = e.what();
  }
  return o;
}

using LayerChoice = std::function<bool(std::string_view)>;

// b holds a's records of class `only` (all when empty) on the layers
// `layers` takes (all when empty), in the same order.
bool SameRecords(const zuv::drawing::Drawing& a, const zuv::drawing::Drawing& b,
                 std::string_view only, const LayerChoice& layers) {
  const auto ra = a.Entities(), rb = b.Entities();
  std::size_t j = 0;
  for (const auto& x : ra) {
    if (!only.empty() && a.Text(x.objectName) != only) continue;
    if (layers && !layers(a.Text(x.layer))) continue;
    if (j == rb.size()) return false;
    const auto& y = rb[j++];
    const zuv::drawing::Point xs = a.TextAlignmentPoint(x), ys = b.TextAlignmentPoint(y);
    if (std::memcmp(&x.first, &y.first, sizeof x.first) != 0 ||
        std::memcmp(&xs, &ys, sizeof xs) != 0 || x.kind != y.kind ||
        x.alignment != y.alignment || a.Text(x.layer) != b.Text(y.layer) ||
        a.Text(x.objectName) != b.Text(y.objectName) ||
        a.Text(x.BlockName()) != b.Text(y.BlockName()))
      return false;
  }
  return j == rb.size();
}

bool SameDrawing(const zuv::drawing::Drawing& a, const zuv::drawing::Drawing& b,
                 std::string_view only = {}, const LayerChoice& layers = {}) {
  if (!SameRecords(a, b, only, layers) || a.LayerCount() != b.LayerCount() ||
      a.BlockCount() != b.BlockCount())
    return false;
  for (std::size_t i = 0; i < a.LayerCount(); ++i)
    if (a.LayerName(i) != b.LayerName(i)) return false;
  for (std::size_t i = 0; i < a.BlockCount(); ++i)
    if (a.BlockName(i) != b.BlockName(i)) return false;
  const auto wa = a.Warnings(), wb = b.Warnings();
  if (wa.size() != wb.size()) return false;
  for (std::size_t i = 0; i < wa.size(); ++i)
    if (wa[i].line != wb[i].line || wa[i].message != wb[i].message) return false;
  return true;
}

// Model space handed over in pieces (LoadOptions::modelSpace), put together
// again in a copy of the view geometry.
struct Reassemble : zuv::drawing::view::ModelSpaceSink {
  void Take(const zuv::drawing::view::ViewGeometry& g,
            zuv::drawing::view::ModelSpacePieces& pieces) override {
    geometry = std::make_unique<zuv::drawing::view::ViewGeometry>(g);
    std::vector<zuv::drawing::view::ShapeList> got(pieces.Pieces());
    pieces.ReadAll([&](std::size_t k, std::size_t first, const zuv::drawing::view::ShapeList& run) {
      if (first != pieces.First(k) + got[k].size()) Finding("a run of a piece out of place");
      for (const auto& s : run) got[k].push_back(s);
    });
    for (const auto& piece : got)
      for (const auto& s : piece) geometry->modelSpace.push_back(s);
    if (geometry->modelSpace.size() != pieces.Shapes()) Finding("pieces miscounted");
  }
  std::unique_ptr<zuv::drawing::view::ViewGeometry> geometry;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  zuv::drawing::LoadOptions parallel;
  parallel.threads = 2 + data[0] % 3;
  parallel.chunkBytes = 1 + std::size_t{data[1]} * 4;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  const Outcome one = Load(input, {.threads = 1});
  const Outcome many = Load(input, parallel);
  const Outcome view = Load(input, {.viewGeometry = true, .threads = 1});
  zuv::drawing::LoadOptions viewParallel = parallel;
  viewParallel.viewGeometry = true;
  const Outcome viewMany = Load(input, viewParallel);
  Reassemble pieces;
  zuv::drawing::LoadOptions handOver = viewParallel;
  handOver.modelSpace = &pieces;
  const Outcome handedOver = Load(input, handOver);
  constexpr std::array<std::string_view, 4> kClasses = {
      zuv::host::classes::Circle, zuv::host::classes::Text,
      zuv::host::classes::BlockReference, zuv::host::classes::MInsertBlock};
  zuv::drawing::LoadOptions some = parallel;
  some.onlyClass = kClasses[data[0] / 3 % kClasses.size()];
  // Some inputs keep the layers whose names have an odd first byte as well.
  if (data[0] / 12 % 2)
    some.onlyLayers = [](std::string_view layer) { return !layer.empty() && (layer[0] & 1); };
  const Outcome filtered = Load(input, some);
  zuv::drawing::LoadOptions someOnOne = some;
  someOnOne.threads = 1;
  const Outcome filteredOne = Load(input, someOnOne);
  const Outcome fromFile = LoadFile(input, std::size_t{1} << (12 + data[1] % 4));
  if (one.error != fromFile.error) Finding("the file read in windows fails otherwise");
  if (one.error != filtered.error) Finding("the load of some records fails otherwise");
  if (one.error != filteredOne.error)
    Finding("the load of some records on one thread fails otherwise");
  if (one.error != many.error) Finding("the parallel read fails otherwise than the one-thread read");
  if (one.error != view.error) Finding("the load with view geometry fails otherwise");
  if (view.error != viewMany.error)
    Finding("the parallel read with view geometry fails otherwise than on one thread");
  if (view.error != handedOver.error)
    Finding("the read that hands model space over fails otherwise than on one thread");
  if (!one.error.empty()) return 0;
  if (!SameDrawing(*one.drawing, *many.drawing))
    Finding("the parallel read gives another drawing than the one-thread read");
  if (!SameDrawing(*one.drawing, *fromFile.drawing))
    Finding("the file read in windows gives another drawing");
  if (!SameDrawing(*one.drawing, *view.drawing))
    Finding("the load with view geometry gives another drawing");
  if (!SameDrawing(*view.drawing, *viewMany.drawing) ||
      zuv::drawing::DumpView(*view.drawing->View()) !=
          zuv::drawing::DumpView(*viewMany.drawing->View()))
    Finding("the parallel read with view geometry gives another drawing than on one thread");
  if (!SameDrawing(*view.drawing, *handedOver.drawing) ||
      zuv::drawing::DumpView(*view.drawing->View()) !=
          zuv::drawing::DumpView(pieces.geometry ? *pieces.geometry : *handedOver.drawing->View()))
    Finding("model space handed over in pieces is not the one-thread read's");
  if (!SameDrawing(*one.drawing, *filtered.drawing, some.onlyClass, some.onlyLayers))
    Finding("the load of some records gives other records than the one-thread read");
  if (!SameDrawing(*one.drawing, *filteredOne.drawing, some.onlyClass, some.onlyLayers))
    Finding("the load of some records on one thread gives other records than the whole load");
  for (const auto& w : one.drawing->Warnings()) CheckName(w.message);

  std::shared_ptr<zuv::host::AcadDocument> doc = one.drawing;
  Walk(doc->Layers());
  Walk(doc->Blocks());
  auto entities = doc->ModelSpace();
  while (const auto* entity = entities->Next()) {
    CheckName(entity->ObjectName());
    CheckName(entity->Layer());
    for (std::string_view member : kMembers) {
      MemberValue value;
      try {
        value = entity->GetMember(member);
      } catch (const HostError&) {
        continue;
      }
      if (const auto* p = std::get_if<Point>(&value)) CheckPoint(*p);
      if (const auto* s = std::get_if<std::string_view>(&value)) CheckName(*s);
    }
  }
  return 0;
}
