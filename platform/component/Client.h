// The client side: create objects by programmatic identifier, register
// component libraries, call members by name, and unload libraries nobody
// uses. Libraries are loaded once per process and stay loaded until
// FreeUnusedLibraries finds them unused. Call from one thread (the user
// interface thread); the library table itself is guarded.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/component/Dispatch.h"
#include "platform/component/Guid.h"
#include "platform/component/Result.h"
#include "platform/component/Unknown.h"
#include "platform/component/Variant.h"

namespace zuv::component {

// A failed component operation: the result number and a message that says
// what failed and where (identifier, library path, registry file).
class ComponentError : public std::runtime_error {
 public:
  ComponentError(HResult code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  HResult Code() const noexcept { return code_; }

 private:
  HResult code_;
};

// A new object of the class registered under progId, as interface iid.
// Throws ComponentError: hr::InvalidProgId for an unknown identifier,
// hr::ClassNotRegistered when the class has no library entry,
// hr::DllNotFound for a missing or unloadable library, hr::NotAComponent for
// a library without the entry points, or the factory's failure.
Ref<Unknown> CreateObject(std::string_view progId, const Guid& iid = Unknown::Iid);
Ref<Unknown> CreateObject(const Guid& clsid, const Guid& iid = Unknown::Iid);

template <class T>
Ref<T> CreateObject(std::string_view progId) {
  Ref<Unknown> object = CreateObject(progId, T::Iid);
  // CreateObject asked for T::Iid, so the pointer is a T*.
  return Ref<T>::Adopt(static_cast<T*>(static_cast<void*>(object.detach())));
}

// Loads the library and calls its DllRegisterServer or DllUnregisterServer.
// Throws ComponentError.
void RegisterServer(const std::filesystem::path& library);
void UnregisterServer(const std::filesystem::path& library);

// Registers library unless progId is already registered to a library file
// that exists. Returns true when it registered. Throws ComponentError.
bool EnsureRegistered(std::string_view progId, const std::filesystem::path& library);

// Asks every loaded library's DllCanUnloadNow and unloads those that answer
// yes. Returns how many were unloaded.
std::size_t FreeUnusedLibraries();

// Whether the library at this path is loaded through this client.
bool IsLibraryLoaded(const std::filesystem::path& library);

// Whether the loaded library answers its unload query with yes (no object of
// it alive). False for a library that is not loaded through this client.
bool CanUnloadLibrary(const std::filesystem::path& library);

// Late binding: the identifier of a member, and a method call by name with
// the arguments in declaration order. Throws ComponentError with the member's
// own description when it reports one.
DispId GetMemberId(Dispatch& object, std::string_view name);
Variant CallMethod(Dispatch& object, std::string_view name, std::span<Variant> args);

}  // namespace zuv::component
