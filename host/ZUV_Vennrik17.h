// The add-in's component identity and its default interface, as a client
// binds to it. The fixed identifiers never change between builds; they are
// listed in platform/component/README.md as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/AcadHost.h"
#include "platform/component/Dispatch.h"
#include "platform/component/Guid.h"

namespace zuv::host {

// Type library ZUV_Vennrik17, version 1.0, locale 0.
inline constexpr std::string_view TypeLibName = "ZUV_Vennrik17";
inline constexpr std::string_view TypeLibVersion = "1.0";
inline constexpr int TypeLibLocale = 0;
inline constexpr component::Guid LIBID_ZUV_Vennrik17 =
    component::MakeGuid("D498193F-5A46-41EE-997E-8C4DD93C59A1");

// Class Application, creatable, threading model apartment.
inline constexpr std::string_view ClassName = "Application";
inline constexpr std::string_view ProgId = "ZUV_Vennrik17.Application";
inline constexpr std::string_view ThreadingModel = "Apartment";
inline constexpr component::Guid CLSID_Application =
    component::MakeGuid("B68192BA-A0AF-4E2E-9344-F172A6FD0C59");

// Default interface _Application (dual): the dispatch members, then AppCommand.
inline constexpr std::string_view InterfaceName = "_Application";
inline constexpr component::Guid IID__Application =
    component::MakeGuid("DE8E6BC2-8C37-47D2-8AA9-AB6788C04FFE");
inline constexpr component::DispId DISPID_AppCommand = 0x60030000;

// The host's type library and application interface. A late-bound AcadApp
// argument is a variant object reference tagged with IID_AcadApplication that
// holds a std::shared_ptr<AcadApplication>.
inline constexpr component::Guid LIBID_AcadHost =
    component::MakeGuid("851A4561-F4EC-4631-9B0C-E7DC407512C9");
inline constexpr component::Guid IID_AcadApplication =
    component::MakeGuid("8F17437C-2EFB-4FC4-8188-EEFA50FE7147");

class _Application : public component::Dispatch {
 public:
  static constexpr component::Guid Iid = IID__Application;

  // Opens, re-shows or unloads the export dialog. AcadApp is the running host
  // application (in and out: it comes back empty when the call leaves no
  // dialog held); CommandString is a separator character, the command word
  // ("START_DLG", "UNLOAD_DLL" or any other) and optional further fields;
  // StartModal non-zero runs the dialog modal inside the call. Returns 0 or
  // the number of the failure that ended the call. Never throws.
  virtual std::int16_t AppCommand(std::shared_ptr<AcadApplication>& AcadApp,
                                  std::string& CommandString, std::int16_t& StartModal) noexcept = 0;

  // The optional parameters left out: empty reference, empty text, 0.
  std::int16_t AppCommand(std::shared_ptr<AcadApplication>& AcadApp, std::string& CommandString) noexcept {
    std::int16_t startModal = 0;
    return AppCommand(AcadApp, CommandString, startModal);
  }
  std::int16_t AppCommand(std::shared_ptr<AcadApplication>& AcadApp) noexcept {
    std::string commandString;
    return AppCommand(AcadApp, commandString);
  }
  std::int16_t AppCommand() noexcept {
    std::shared_ptr<AcadApplication> acadApp;
    return AppCommand(acadApp);
  }

 protected:
  ~_Application() = default;
};

}  // namespace zuv::host
