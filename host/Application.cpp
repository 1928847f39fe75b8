/*
 * Carries out the add-in's command, called either through the typed interface or by name through
 * Invoke, which converts variant arguments and then calls the same AppCommand. AppCommand captures
 * the active drawing in CurrentDocument, picks an action from the command word and lets go of the
 * host when no dialog is held at the end. A failure inside the command becomes its 16-bit result,
 * while a failure of the call by name becomes an HResult. The object counts its own references and
 * deletes itself with the last one.
 */
#include "host/Application.h"

#include <exception>
#include <limits>
#include <new>

#include "dialog/F_MAIN.h"
#include "host/M01_Declarations.h"
#include "support/TextCase.h"
#include "support/ZUV_STRING.h"

namespace zuv::host {

namespace {

using component::HResult;
namespace hr = component::hr;

// Length in bytes of the UTF-8 character that starts text; 1 for a byte that
// starts no valid sequence.
std::size_t FirstCharacterLength(std::string_view text) noexcept {
  char32_t cp = 0;
  const std::size_t n = text::DecodeUtf8(text, 0, cp);
  return n == 0 ? 1 : n;
}

}  // namespace

// For "#START_DLG#x" the separator is "#", the rest is "START_DLG#x" and the word is "START_DLG".
// The first character is cut by its UTF-8 length, so a separator of several bytes stays whole.
std::string CommandWord(std::string_view CommandString) {
  if (CommandString.empty()) return {};
  const std::size_t n = FirstCharacterLength(CommandString);
  const std::string_view separator = CommandString.substr(0, n);
  const std::string_view rest = CommandString.substr(n);
  return text::UpperCase(support::ZUV_GETFIELD(rest, 0, separator));
}

// The range is checked before the cast because narrowing could wrap: 65536 would turn into 0 and
// read as success. So 91 stays 91, while 40000 becomes 5.
std::int16_t ResultNumber(long long failureNumber) noexcept {
  if (failureNumber == 0 || failureNumber < std::numeric_limits<std::int16_t>::min() ||
      failureNumber > std::numeric_limits<std::int16_t>::max())
    return err::InvalidProcedureCall;
  return static_cast<std::int16_t>(failureNumber);
}

Application::Application() = default;
Application::~Application() = default;

// The local copy keeps the dialog alive while Unload runs. If Unload throws, the reset is skipped,
// so the dialog stays held and AppCommand keeps CurrentDocument as well.
void Application::UnloadDialog() {
  // Unloading with no dialog held does nothing.
  if (auto dialog = ExportDialog) dialog->Unload();
  ExportDialog.reset();
}

std::int16_t Application::AppCommand(std::shared_ptr<AcadApplication>& AcadApp,
                                     std::string& CommandString, std::int16_t& StartModal) noexcept {
  // The host may release this instance while a modal dialog runs.
  component::Ref<Application> keepAlive(this);
  std::int16_t result = 0;
  try {
    if (AcadApp) {
      // The drawing is captured anew on each call that brings an application, whatever the command
      // word. With no active drawing no command runs, "UNLOAD_DLL" included, and the result stays
      // 0.
      CurrentDocument = AcadApp->ActiveDocument();
      if (CurrentDocument) {
        const std::string word = CommandWord(CommandString);
        if (word == "START_DLG") {
          if (!ExportDialog) {
            auto dialog = dialog::F_MAIN::Create();
            // Stored before the show, so that a call arriving from events inside it finds this
            // dialog and does not create a second one.
            ExportDialog = dialog;
            if (StartModal != 0) {
              dialog->Show(true);
            } else {
              dialog->Show(false);
              // Events run inside the show; a call made meanwhile may have
              // dropped the dialog.
              if (ExportDialog == dialog) dialog->FormVisible(true, true);
            }
          }
        } else if (word == "UNLOAD_DLL") {
          UnloadDialog();
        } else if (auto dialog = ExportDialog) {
          // Any other word, an empty one included, brings a held dialog back into view and does
          // nothing when none is held.
          dialog->FormVisible(true, true);
        }
        // Applies after every command word, so a non-zero StartModal also unloads a dialog that an
        // earlier modeless call opened.
        if (StartModal != 0) UnloadDialog();
      }
    }
  } catch (...) {
    result = ResultNumber(FailureNumber(std::current_exception()));
  }
  // Common exit: with no dialog held the library keeps no reference into the
  // host, and the caller's reference comes back empty.
  if (!ExportDialog) {
    try {
      CurrentDocument.reset();
    } catch (...) {
    }
    try {
      AcadApp.reset();
    } catch (...) {
    }
  }
  return result;
}

HResult Application::QueryInterface(const component::Guid& iid, void** object) {
  if (!object) return hr::Pointer;
  if (iid == component::Unknown::Iid || iid == component::Dispatch::Iid || iid == IID__Application) {
    *object = static_cast<_Application*>(this);
    // The caller receives a counted reference and must balance it with Release.
    AddRef();
    return hr::Ok;
  }
  *object = nullptr;
  return hr::NoInterface;
}

std::uint32_t Application::AddRef() { return refs_.fetch_add(1) + 1; }

// The count starts at 1 for the creator. The new value is kept in a local because refs_ no longer
// exists after the delete.
std::uint32_t Application::Release() {
  const std::uint32_t left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HResult Application::GetTypeInfoCount(std::uint32_t* count) {
  if (!count) return hr::Pointer;
  *count = 0;
  return hr::Ok;
}

// Asking for "AppCommand" plus one argument name fills the ids with DISPID_AppCommand and
// UnknownId and returns UnknownName, so a partly known list still counts as failed.
HResult Application::GetIDsOfNames(std::span<const std::string_view> names,
                                   std::span<component::DispId> ids) {
  if (ids.size() < names.size()) return hr::InvalidArg;
  HResult r = hr::Ok;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only the member name is known; named arguments are not supported.
    const bool known = i == 0 && component::SameMemberName(names[i], "AppCommand");
    ids[i] = known ? DISPID_AppCommand : component::dispatch::UnknownId;
    if (!known) r = hr::UnknownName;
  }
  return r;
}

HResult Application::Invoke(component::DispId member, std::uint16_t flags,
                            std::span<component::Variant> args, component::Variant* result,
                            component::ExceptionInfo* exception, std::uint32_t* argError) {
  using component::Variant;
  using component::VarType;
  if (member != DISPID_AppCommand) return hr::MemberNotFound;
  if ((flags & (component::dispatch::Method | component::dispatch::PropertyGet)) == 0)
    return hr::MemberNotFound;
  if (args.size() > 3) return hr::BadParamCount;
  // Records the zero-based position of the first argument that cannot be converted; the later ones
  // are not tried.
  auto reject = [argError](std::uint32_t position, HResult r) {
    if (argError) *argError = position;
    return r;
  };
  try {
    std::shared_ptr<void> app;
    std::string commandString;
    std::int16_t startModal = 0;
    HResult r;
    if (args.size() > 0 && component::Failed(r = component::ToObject(args[0], IID_AcadApplication, app)))
      return reject(0, r);
    if (args.size() > 1 && component::Failed(r = component::ToText(args[1], commandString)))
      return reject(1, r);
    if (args.size() > 2 && component::Failed(r = component::ToInt16(args[2], startModal)))
      return reject(2, r);

    auto acadApp = std::static_pointer_cast<AcadApplication>(app);
    // AppCommand never throws, so a failed command still returns hr::Ok with its number in result.
    // The handlers below serve the conversions around it.
    const std::int16_t number = AppCommand(acadApp, commandString, startModal);

    // Hand the changed reference back to a variable passed by reference.
    if (args.size() > 0 && args[0].Type() == VarType::ByRef && acadApp != app)
      args[0].Deref() = Variant::FromObject(IID_AcadApplication, acadApp);
    if (result) *result = Variant(number);
    return hr::Ok;
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  } catch (const std::exception& e) {
    if (exception) {
      exception->code = err::InvalidProcedureCall;
      exception->source = std::string(ProgId);
      exception->description = e.what();
    }
    return hr::Exception;
  }
}

}  // namespace zuv::host
