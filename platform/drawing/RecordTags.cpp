/*
 * Gathers one record's tags in a single growing string, noting each text's place as offsets, and
 * makes string views of them once the record is complete.
 */
#include "platform/drawing/RecordTags.h"

#include "platform/drawing/TextDecoder.h"

namespace zuv::drawing {

void RecordTags::Begin(std::string_view dxfName) {
  tags_.clear();
  offsets_.clear();
  text_.assign(dxfName);
  nameSize_ = dxfName.size();
}

void RecordTags::Keep(const Tag& t) {
  ViewTag& v = tags_.emplace_back();
  v.code = t.code;
  v.type = t.type;
  v.integer = t.integer;
  v.number = t.number;
  v.converted = t.converted;
  Offsets& o = offsets_.emplace_back();
  // After the type name LINE, a first text of 3 bytes gets raw 4 and rawSize 3.
  o.raw = static_cast<std::uint32_t>(text_.size());
  o.rawSize = static_cast<std::uint32_t>(t.text.size());
  text_.append(t.text);
  if (t.type == ValueType::String && !TextDecoder::IsPlain(t.text)) {
    const std::string decoded = decode_(t.text);
    o.text = static_cast<std::uint32_t>(text_.size());
    o.textSize = static_cast<std::uint32_t>(decoded.size());
    text_.append(decoded);
  } else {
    o.text = o.raw;
    o.textSize = o.rawSize;
  }
}

ViewEntity RecordTags::Entity() {
  // Views wait until now because an append in Keep may move the buffer of text_; a later Begin or
  // Keep can invalidate them.
  const std::string_view all(text_);
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    const Offsets& o = offsets_[i];
    tags_[i].raw = all.substr(o.raw, o.rawSize);
    tags_[i].text = all.substr(o.text, o.textSize);
  }
  ViewEntity e;
  e.dxfName = all.substr(0, nameSize_);
  e.tags = tags_;
  e.decode = &decode_;
  return e;
}

}  // namespace zuv::drawing
