// A small stand-in for the drawing host: an application whose active
// document has layers and blocks, and failures on request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/AcadHost.h"

namespace zuv::test {

class FakeNamed final : public host::AcadNamedObject {
 public:
  explicit FakeNamed(std::string name) : name_(std::move(name)) {}
  std::string_view Name() const override { return name_; }

 private:
  std::string name_;
};

template <class T, class Item>
class VectorEnumerator final : public host::AcadEnumerator<T> {
 public:
  explicit VectorEnumerator(const std::vector<Item>* items) : items_(items) {}
  const T* Next() override { return next_ < items_->size() ? &(*items_)[next_++] : nullptr; }

 private:
  const std::vector<Item>* items_;
  std::size_t next_ = 0;
};

class NoEntities final : public host::EntityEnumerator {
 public:
  const host::AcadEntity* Next() override { return nullptr; }
};

class FakeDocument final : public host::AcadDocument {
 public:
  std::vector<FakeNamed> layers{FakeNamed("0"), FakeNamed("WALL")};
  std::vector<FakeNamed> blocks{FakeNamed("DOOR")};
  // Runs (and may throw) when the dialog asks for the layers.
  std::function<void()> onLayers;

  std::unique_ptr<host::EntityEnumerator> ModelSpace() const override {
    return std::make_unique<NoEntities>();
  }
  std::unique_ptr<host::NamedEnumerator> Layers() const override {
    if (onLayers) onLayers();
    return std::make_unique<VectorEnumerator<host::AcadNamedObject, FakeNamed>>(&layers);
  }
  std::unique_ptr<host::NamedEnumerator> Blocks() const override {
    return std::make_unique<VectorEnumerator<host::AcadNamedObject, FakeNamed>>(&blocks);
  }
};

class FakeApplication final : public host::AcadApplication {
 public:
  std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
  std::function<void()> onActiveDocument;

  std::shared_ptr<host::AcadDocument> ActiveDocument() override {
    if (onActiveDocument) onActiveDocument();
    return document;
  }
  // References to the document other than this application's own.
  long DocumentHeldElsewhere() const { return document ? document.use_count() - 1 : 0; }
};

}  // namespace zuv::test
