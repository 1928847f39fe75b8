/*
 * Drives the add-in by its programmatic identifier, using the general client functions for
 * registration, creation and late-bound calls.
 */
#include "platform/component/AddinClient.h"

namespace zuv::component {

bool EnsureAddinRegistered(const std::filesystem::path& library) {
  return EnsureRegistered(host::ProgId, library);
}

Ref<host::_Application> CreateAddin() { return CreateObject<host::_Application>(host::ProgId); }

std::int16_t AppCommandByName(Dispatch& addin, std::shared_ptr<host::AcadApplication>& AcadApp,
                              const std::string& CommandString, std::int16_t StartModal) {
  Variant app = AcadApp ? Variant::FromObject(host::IID_AcadApplication, AcadApp) : Variant();
  // Only app goes by reference, so the callee can empty it; AcadApp is then updated from that
  // variable.
  Variant args[] = {Variant::ByRef(app), Variant(CommandString), Variant(StartModal)};
  const Variant result = CallMethod(addin, "AppCommand", args);
  std::shared_ptr<void> back;
  if (Succeeded(ToObject(app, host::IID_AcadApplication, back)))
    AcadApp = std::static_pointer_cast<host::AcadApplication>(back);
  std::int16_t number = 0;
  // A result of another type means the call broke its contract, which differs from a command that
  // returns a failure number.
  if (Failed(ToInt16(result, number)))
    throw ComponentError(hr::TypeMismatch, "AppCommand returned no 16-bit number");
  return number;
}

}  // namespace zuv::component
