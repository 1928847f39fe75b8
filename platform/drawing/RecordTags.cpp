#include "platform/drawing/RecordTags.h"

#include "platform/drawing/TextDecoder.h"

namespace zuv::drawing {

void RecordTags::Begin(std::string_view dxfName) {
  kept_.clear();
  text_.assign(dxfName);
  nameSize_ = dxfName.size();
}

void RecordTags::Keep(const Tag& t) {
  Kept k;
  k.tag.code = t.code;
  k.tag.type = t.type;
  k.tag.integer = t.integer;
  k.tag.number = t.number;
  k.tag.converted = t.converted;
  k.raw = text_.size();
  k.rawSize = t.text.size();
  text_.append(t.text);
  if (t.type == ValueType::String && !TextDecoder::IsPlain(t.text)) {
    const std::string decoded = decode_(t.text);
    k.text = text_.size();
    k.textSize = decoded.size();
    text_.append(decoded);
  } else {
    k.text = k.raw;
    k.textSize = k.rawSize;
  }
  kept_.push_back(k);
}

ViewEntity RecordTags::Entity() {
  const std::string_view all(text_);
  views_.clear();
  for (Kept& k : kept_) {
    k.tag.raw = all.substr(k.raw, k.rawSize);
    k.tag.text = all.substr(k.text, k.textSize);
    views_.push_back(k.tag);
  }
  ViewEntity e;
  e.dxfName = all.substr(0, nameSize_);
  e.tags = views_;
  e.decode = &decode_;
  return e;
}

}  // namespace zuv::drawing
