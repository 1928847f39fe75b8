/*
 * Finds component libraries through the registry file, loads them and creates objects through
 * their class factories. Creation by programmatic identifier first finds the class, then its
 * library path, and ends in that library's DllGetClassObject. Loaded libraries stay in one table
 * under a mutex until FreeUnusedLibraries learns that they can go. Late-bound calls work on an
 * object already created and need neither registry nor table. Failures are mostly thrown as
 * ComponentError, with the name or path concerned in the message.
 */
#include "platform/component/Client.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/component/Entry.h"
#include "platform/component/Registry.h"

namespace zuv::component {

namespace {

// A plain value that does not own its handle: copying it does not load the library again, and
// destroying it does not close it. The function pointers of a copy are valid only while the
// library stays loaded.
struct Library {
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
  DllRegisterServerFn registerServer = nullptr;
  DllUnregisterServerFn unregisterServer = nullptr;
};

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
// Loaded libraries by canonical path. Never destroyed: objects of the
// libraries may outlive static destruction.
std::map<std::string, Library>& Table() {
  static auto* table = new std::map<std::string, Library>();
  return *table;
}

std::string Quote(const std::filesystem::path& p) {
  std::string text(1, '\'');
  text += p.string();
  text += '\'';
  return text;
}

Library LoadComponentLibrary(const std::filesystem::path& path) {
  std::error_code ec;
  if (!path.is_absolute())
    throw ComponentError(hr::DllNotFound, "component library path " + Quote(path) + " is not absolute");
  // Symbolic links and differing spellings of a path resolve to one canonical key, so the same
  // file gets a single table entry.
  const auto canonical = std::filesystem::canonical(path, ec);
  if (ec || !std::filesystem::is_regular_file(canonical, ec))
    throw ComponentError(hr::DllNotFound, "component library " + Quote(path) + " does not exist");
  const std::string key = canonical.string();

  // Held across lookup, loading and insertion, so two threads asking for the same file cannot both
  // add it.
  std::lock_guard lock(TableMutex());
  if (auto it = Table().find(key); it != Table().end()) return it->second;

  // Clears an older error, so the text read after a failed dlopen belongs to this attempt.
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps this
  // library's symbols from resolving references in libraries loaded later, which matters as all of
  // them export the same entry point names.
  void* handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw ComponentError(hr::DllNotFound, "component library " + Quote(path) + " cannot be loaded: " +
                                              (why ? why : "unknown reason"));
  }
  Library lib;
  lib.handle = handle;
  std::string missing;
  // Gathers every absent name before giving up, so the message can read "DllCanUnloadNow,
  // DllRegisterServer" instead of naming just the first.
  auto find = [&](const char* name) {
    void* sym = dlsym(handle, name);
    if (!sym) missing += missing.empty() ? name : std::string(", ") + name;
    return sym;
  };
  lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(find("DllGetClassObject"));
  lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(find("DllCanUnloadNow"));
  lib.registerServer = reinterpret_cast<DllRegisterServerFn>(find("DllRegisterServer"));
  lib.unregisterServer = reinterpret_cast<DllUnregisterServerFn>(find("DllUnregisterServer"));
  if (!missing.empty()) {
    // A library lacking an entry point is closed again and never reaches the table, so the four
    // pointers of a table entry are not null.
    dlclose(handle);
    throw ComponentError(hr::NotAComponent,
                         "library " + Quote(path) + " is not a component library: entry point " +
                             missing + " missing");
  }
  Table().emplace(key, lib);
  return lib;
}

}  // namespace

Ref<Unknown> CreateObject(const Guid& clsid, const Guid& iid) {
  const auto file = RegistryFile();
  const auto entry = FindClass(clsid, file);
  if (!entry)
    throw ComponentError(hr::ClassNotRegistered, "class " + ToString(clsid) +
                                                     " has no library entry in " + Quote(file));
  Library lib;
  try {
    lib = LoadComponentLibrary(entry->libraryPath);
  } catch (const ComponentError& e) {
    // Keeps the original code and adds which class and registry file led to the path, since the
    // caller passed only an identifier.
    throw ComponentError(e.Code(), std::string(e.what()) + " (registered for class " +
                                       ToString(clsid) + " in " + Quote(file) + ")");
  }

  Ref<ClassFactory> factory;
  // The factory reference is released when this function returns; the caller holds only the new
  // object. A success code with a null pointer counts as a failure too and is reported as
  // hr::Unexpected.
  HResult r = lib.getClassObject(&clsid, &ClassFactory::Iid, factory.put());
  if (Failed(r) || !factory)
    throw ComponentError(Failed(r) ? r : hr::Unexpected,
                         "library " + Quote(entry->libraryPath) + " gives no class factory for " +
                             ToString(clsid) + ": " + DescribeResult(r));
  Ref<Unknown> object;
  r = factory->CreateInstance(nullptr, iid, object.put());
  if (Failed(r) || !object)
    throw ComponentError(Failed(r) ? r : hr::Unexpected,
                         "class " + ToString(clsid) + " cannot create an object with interface " +
                             ToString(iid) + ": " + DescribeResult(r));
  return object;
}

Ref<Unknown> CreateObject(std::string_view progId, const Guid& iid) {
  const auto file = RegistryFile();
  const auto clsid = FindProgId(progId, file);
  if (!clsid)
    throw ComponentError(hr::InvalidProgId, "programmatic identifier '" + std::string(progId) +
                                                "' is not registered in " + Quote(file));
  return CreateObject(*clsid, iid);
}

void RegisterServer(const std::filesystem::path& library) {
  const Library lib = LoadComponentLibrary(library);
  const HResult r = lib.registerServer();
  if (Failed(r))
    throw ComponentError(r, "registration of " + Quote(library) + " in " + Quote(RegistryFile()) +
                                " failed: " + DescribeResult(r));
}

void UnregisterServer(const std::filesystem::path& library) {
  const Library lib = LoadComponentLibrary(library);
  const HResult r = lib.unregisterServer();
  if (Failed(r))
    throw ComponentError(r, "unregistration of " + Quote(library) + " from " +
                                Quote(RegistryFile()) + " failed: " + DescribeResult(r));
}

// A registration whose library file exists is left alone, even when it names a file other than
// library. One whose file has gone leads to a new registration.
bool EnsureRegistered(std::string_view progId, const std::filesystem::path& library) {
  if (const auto clsid = FindProgId(progId)) {
    if (const auto entry = FindClass(*clsid)) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(entry->libraryPath, ec)) return false;
    }
  }
  RegisterServer(library);
  // Registration can succeed for a library that provides other identifiers, so the wanted one is
  // looked up again.
  if (!FindProgId(progId))
    throw ComponentError(hr::InvalidProgId, "library " + Quote(library) + " does not register '" +
                                                std::string(progId) + "'");
  return true;
}

// Returns how many libraries were closed: with three loaded and one still in use, the result is 2.
std::size_t FreeUnusedLibraries() {
  std::vector<void*> unused;
  {
    std::lock_guard lock(TableMutex());
    for (auto it = Table().begin(); it != Table().end();) {
      // This runs under the table lock, so a library's DllCanUnloadNow must not call back into
      // functions that take it.
      if (it->second.canUnloadNow() == hr::Ok) {
        unused.push_back(it->second.handle);
        it = Table().erase(it);
      } else {
        ++it;
      }
    }
  }
  // Closing waits until the lock is released, because dlclose can run the library's own cleanup
  // code. The entries are already erased, so no lookup can return a handle about to be closed.
  for (void* handle : unused) dlclose(handle);
  return unused.size();
}

// The path must still resolve, so a library whose file was deleted after loading is reported as
// not loaded.
bool IsLibraryLoaded(const std::filesystem::path& library) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(library, ec);
  if (ec) return false;
  std::lock_guard lock(TableMutex());
  return Table().count(canonical.string()) != 0;
}

// False means either not loaded or still in use. A true answer unloads nothing and holds only for
// the moment, since an object may be created right after it.
bool CanUnloadLibrary(const std::filesystem::path& library) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(library, ec);
  if (ec) return false;
  std::lock_guard lock(TableMutex());
  const auto it = Table().find(canonical.string());
  return it != Table().end() && it->second.canUnloadNow() == hr::Ok;
}

DispId GetMemberId(Dispatch& object, std::string_view name) {
  DispId id = dispatch::UnknownId;
  const HResult r = object.GetIDsOfNames(std::span<const std::string_view>(&name, 1),
                                         std::span<DispId>(&id, 1));
  if (Failed(r))
    throw ComponentError(r, "the object has no member '" + std::string(name) + "': " +
                                DescribeResult(r));
  return id;
}

// The name is resolved on each call. The object may change by-reference arguments in args, and a
// failure is thrown rather than returned.
Variant CallMethod(Dispatch& object, std::string_view name, std::span<Variant> args) {
  const DispId id = GetMemberId(object, name);
  Variant result;
  ExceptionInfo info;
  std::uint32_t argError = 0;
  const HResult r = object.Invoke(id, dispatch::Method, args, &result, &info, &argError);
  if (Failed(r)) {
    std::string message = "call of '" + std::string(name) + "' failed: ";
    if (r == hr::Exception && !info.description.empty())
      message += info.description;
    else
      message += DescribeResult(r);
    // Invoke counts arguments from 0 and the message from 1, so argError 1 reads "(argument 2)".
    // The position is added just for the two codes that report an argument conversion.
    if (r == hr::TypeMismatch || r == hr::Overflow)
      message += " (argument " + std::to_string(argError + 1) + ")";
    throw ComponentError(r, message);
  }
  return result;
}

}  // namespace zuv::component
