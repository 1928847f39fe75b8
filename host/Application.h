// The add-in's public class: its one method AppCommand opens, re-shows and
// unloads the export dialog F_MAIN. Objects are made by the library's class
// factory (host/ZUV_Vennrik17.cpp) and live by reference counting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/ZUV_Vennrik17.h"
#include "platform/component/Server.h"

namespace zuv::dialog {
class F_MAIN;
}

namespace zuv::host {

class Application final : public _Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The dialog this instance created; empty until "START_DLG". Releasing the
  // instance drops this reference, but a loaded dialog keeps itself.
  std::shared_ptr<dialog::F_MAIN> ExportDialog;

  using _Application::AppCommand;
  std::int16_t AppCommand(std::shared_ptr<AcadApplication>& AcadApp, std::string& CommandString,
                          std::int16_t& StartModal) noexcept override;

  component::HResult QueryInterface(const component::Guid& iid, void** object) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  component::HResult GetTypeInfoCount(std::uint32_t* count) override;
  component::HResult GetIDsOfNames(std::span<const std::string_view> names,
                                   std::span<component::DispId> ids) override;
  // AppCommand (DISPID_AppCommand) with up to three arguments: an object
  // reference tagged IID_AcadApplication (or empty), a text (or empty), a
  // 16-bit number. Given by reference, the first argument's variable comes
  // back as the empty reference when the call empties AcadApp.
  component::HResult Invoke(component::DispId member, std::uint16_t flags,
                            std::span<component::Variant> args, component::Variant* result,
                            component::ExceptionInfo* exception, std::uint32_t* argError) override;

 private:
  void UnloadDialog();

  std::atomic<std::uint32_t> refs_{1};
  component::LiveObject live_;
};

// The command word of a command text: the first character (a UTF-8 code
// point) is the separator; the word is field 0 of the rest split at it,
// upper-cased, not trimmed. Empty for an empty text or an empty rest.
std::string CommandWord(std::string_view CommandString);

// The result of a call that ended with the failure number: a number outside
// the 16-bit range, and 0 (a failure must not read as success), become 5
// ("invalid procedure call").
std::int16_t ResultNumber(long long failureNumber) noexcept;

}  // namespace zuv::host
