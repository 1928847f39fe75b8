// The host application object that the add-in receives: it answers the
// drawing that the host has open.
#pragma once

#include <memory>

#include "host/AcadHost.h"

namespace zuv::hostapp {

class HostApplication final : public host::AcadApplication {
 public:
  std::shared_ptr<host::AcadDocument> ActiveDocument() override { return document_; }
  // The drawing the next add-in call works on; empty for none.
  void SetActiveDocument(std::shared_ptr<host::AcadDocument> document) {
    document_ = std::move(document);
  }

 private:
  std::shared_ptr<host::AcadDocument> document_;
};

}  // namespace zuv::hostapp
