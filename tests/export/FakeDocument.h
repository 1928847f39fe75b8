// An in-memory drawing for the export tests: a list of entities with named
// members, in model-space order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/AcadHost.h"

namespace zuv::exporting::test {

// Stands in for the host's drawing objects: FakeEntity answers the entity interface from a map of
// stored members, and FakeDocument hands its entity vector out through a host-style enumerator.
// Tests build entities with Circle or Insert, chain With to add members, and push them into the
// vector, whose order becomes model-space order. Reading a member that was not stored throws
// HostError, as does the layer once FailingLayer was called. Layers and Blocks enumerate nothing.
class FakeEntity : public host::AcadEntity {
 public:
  using Value = std::variant<std::string, std::int32_t, host::Point>;

  FakeEntity(std::string_view className, std::string_view layer)
      : className_(className), layer_(layer) {}

  FakeEntity& With(const std::string& member, Value value) & {
    members_[member] = std::move(value);
    return *this;
  }
  // Overload for temporaries, so a chain such as Circle(...).With(...) moves along instead of
  // copying. The result refers to the temporary, so store it by value.
  FakeEntity&& With(const std::string& member, Value value) && {
    members_[member] = std::move(value);
    return std::move(*this);
  }
  // Makes the layer read fail, as a broken host object would.
  FakeEntity&& FailingLayer() && {
    failingLayer_ = true;
    return std::move(*this);
  }

  std::string_view ObjectName() const override { return className_; }
  std::string_view Layer() const override {
    if (failingLayer_) throw host::HostError(host::err::ObjectRequired, "layer unreadable");
    return layer_;
  }
  host::MemberValue GetMember(std::string_view name) const override {
    auto it = members_.find(std::string(name));
    if (it == members_.end())
      throw host::HostError(host::err::MemberNotSupported,
                            "Object doesn't support this property or method: " + std::string(name));
    // Each alternative converts separately, since the two variant types differ.
    return std::visit([](const auto& v) -> host::MemberValue { return v; }, it->second);
  }

 private:
  std::string className_, layer_;
  std::map<std::string, Value, std::less<>> members_;
  bool failingLayer_ = false;
};

class FakeDocument : public host::AcadDocument {
 public:
  std::vector<FakeEntity> entities;

  std::unique_ptr<host::EntityEnumerator> ModelSpace() const override {
    struct Enumerator : host::EntityEnumerator {
      // A reference, not a copy: the document must outlive the enumerator, and growing the vector
      // during a walk would invalidate both it and the pointers already returned.
      const std::vector<FakeEntity>& all;
      std::size_t next = 0;
      explicit Enumerator(const std::vector<FakeEntity>& a) : all(a) {}
      const host::AcadEntity* Next() override { return next < all.size() ? &all[next++] : nullptr; }
    };
    return std::make_unique<Enumerator>(entities);
  }
  std::unique_ptr<host::NamedEnumerator> Layers() const override { return Empty(); }
  std::unique_ptr<host::NamedEnumerator> Blocks() const override { return Empty(); }

 private:
  static std::unique_ptr<host::NamedEnumerator> Empty() {
    struct None : host::NamedEnumerator {
      const host::AcadNamedObject* Next() override { return nullptr; }
    };
    return std::make_unique<None>();
  }
};

inline FakeEntity Circle(std::string layer, host::Point centre) {
  return FakeEntity("AcDbCircle", std::move(layer)).With("Center", centre);
}
inline FakeEntity Insert(std::string layer, std::string block, host::Point at) {
  return FakeEntity("AcDbBlockReference", std::move(layer))
      .With("name", std::move(block))
      .With("InsertionPoint", at);
}

}  // namespace zuv::exporting::test
