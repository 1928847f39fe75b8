// The tags of one entity record kept for the view geometry builder: copies
// of the values (valid after the tag reader moved on), string values also
// decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/TagReader.h"
#include "platform/drawing/ViewGeometryBuilder.h"

namespace zuv::drawing {

class RecordTags {
 public:
  using Decoder = std::function<std::string(std::string_view)>;
  explicit RecordTags(const Decoder& decode) : decode_(decode) {}

  // Starts a record of that type name.
  void Begin(std::string_view dxfName);
  void Keep(const Tag& tag);
  // The record with its common fields, for ViewGeometryBuilder::Entity.
  ViewEntity Entity();

 private:
  struct Offsets {
    std::uint32_t raw, rawSize, text, textSize;  // into text_
  };
  const Decoder& decode_;
  std::vector<ViewTag> tags_;  // views set by Entity()
  std::vector<Offsets> offsets_;
  std::size_t nameSize_ = 0;
  std::string text_;  // the type name, then the tags' texts
};

}  // namespace zuv::drawing
