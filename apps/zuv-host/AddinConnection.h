// The host's side of the add-in: creates the add-in's Application object by
// its programmatic identifier through the component client (registering the
// library next to the program first when the registry has no usable entry)
// and calls AppCommand late-bound, passing the host application by
// reference.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "host/AcadHost.h"

namespace zuv::hostapp {

inline constexpr const char* kAddinProgId = "ZUV_Vennrik17.Application";

// The add-in library as built next to the program: <exe dir>/../lib.
std::filesystem::path DefaultAddinLibrary();

class AddinConnection {
 public:
  AddinConnection(std::shared_ptr<host::AcadApplication> application,
                  std::filesystem::path library);
  ~AddinConnection();
  AddinConnection(const AddinConnection&) = delete;
  AddinConnection& operator=(const AddinConnection&) = delete;

  struct Outcome {
    bool called = false;  // AppCommand ran; result is its answer
    int result = 0;
    QString error;        // why the call could not be made
  };
  // Creates the object on first use, then calls
  // AppCommand(application, command, modal).
  Outcome Send(const std::string& command, bool modal);

  bool Connected() const;
  // Drops the Application object (the library stays loaded).
  void Release();
  // True while a call runs (a modal dialog, or a message box inside it).
  bool InCall() const { return inCall_; }

 private:
  struct Impl;
  std::shared_ptr<host::AcadApplication> application_;
  std::filesystem::path library_;
  std::unique_ptr<Impl> impl_;
  bool inCall_ = false;
};

}  // namespace zuv::hostapp
