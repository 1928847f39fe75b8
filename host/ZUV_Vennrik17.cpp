// The add-in library's four component entry points. Nothing runs when the
// library loads; objects are made only through DllGetClassObject.
#include <QApplication>
#include <QWidget>
#include <new>

#include "dialog/F_MAIN.h"
#include "host/Application.h"
#include "host/ZUV_Vennrik17.h"
#include "platform/component/Entry.h"
#include "platform/component/Registry.h"
#include "platform/component/Server.h"

namespace {

using namespace zuv;
using component::HResult;
namespace hr = component::hr;

// Registering and unregistering both build their data here, so removal names the same identifiers
// that were written. Only registering supplies a library path.
component::ServerRegistration Registration(std::string libraryPath) {
  component::ServerRegistration reg;
  reg.libraryPath = std::move(libraryPath);
  reg.typeLib = host::LIBID_ZUV_Vennrik17;
  reg.typeLibName = std::string(host::TypeLibName);
  reg.typeLibVersion = std::string(host::TypeLibVersion);
  reg.typeLibLocale = host::TypeLibLocale;
  reg.classes.push_back({host::CLSID_Application, std::string(host::ClassName),
                         std::string(host::ProgId), std::string(host::ThreadingModel)});
  reg.interfaces.push_back({host::IID__Application, std::string(host::InterfaceName)});
  return reg;
}

// Dialog windows still in existence, those awaiting their deferred deletion
// after an unload included: their code lives in this library.
bool DialogWindowsExist() {
  // Without an application object there are no widgets to search.
  if (!QApplication::instance()) return false;
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(dialog::F_MAIN::FormName)) return true;
  return false;
}

}  // namespace

// The output pointer is cleared before the remaining checks, so a refused request leaves it null.
// The iid names an interface of the class factory, not of Application, whose objects come from the
// factory afterwards.
ZUV_COMPONENT_ENTRY HResult DllGetClassObject(const component::Guid* clsid, const component::Guid* iid,
                                              void** object) {
  if (!object) return hr::Pointer;
  *object = nullptr;
  if (!clsid || !iid) return hr::Pointer;
  if (*clsid != host::CLSID_Application) return hr::ClassNotAvailable;
  return component::ClassFactoryOf<host::Application>::Instance().QueryInterface(*iid, object);
}

// Live objects, loaded dialogs and windows awaiting deletion each keep the library in memory,
// since unloading would remove code they still need. If the check itself fails, the answer is also
// hr::False.
ZUV_COMPONENT_ENTRY HResult DllCanUnloadNow() {
  try {
    const bool alive = component::ModuleCount::Value() != 0 || dialog::F_MAIN::LoadedCount() > 0 ||
                       DialogWindowsExist();
    return alive ? hr::False : hr::Ok;
  } catch (...) {
    return hr::False;
  }
}

ZUV_COMPONENT_ENTRY HResult DllRegisterServer() {
  try {
    // The path is looked up from the address of this very function, so the library file that is
    // running gets registered. An empty path ends the call before anything is written.
    const std::string path = component::LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return hr::Fail;
    return component::WriteRegistration(Registration(path));
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  } catch (...) {
    return hr::Fail;
  }
}

ZUV_COMPONENT_ENTRY HResult DllUnregisterServer() {
  // Exceptions are turned into result codes here, so the caller gets a number to test.
  try {
    return component::RemoveRegistration(Registration({}));
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  } catch (...) {
    return hr::Fail;
  }
}
