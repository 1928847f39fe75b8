// libFuzzer target: arbitrary bytes into the DXF reader. The reader either
// refuses them with DxfError or returns a drawing that answers the host
// interface with sound values: every point finite, every name valid UTF-8,
// every member lookup a value or a HostError. Anything else (another
// exception, a sanitizer report, a broken invariant) is a finding.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/AcadHost.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<zuv::host::AcadDocument> doc;
  try {
    doc = zuv::drawing::LoadDxfData(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dxf");
  } catch (const zuv::drawing::DxfError&) {
    return 0;
  }
  if (!doc) Finding("no drawing and no error");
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
