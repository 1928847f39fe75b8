// The per-user component registry: which library serves which class, under
// which programmatic identifier. An INI file, by default
// $XDG_CONFIG_HOME/zuv-components.ini (~/.config/zuv-components.ini when
// XDG_CONFIG_HOME is unset or not absolute). Sections and keys:
//
//   [ProgID]     <progid>\CLSID = {clsid}
//   [CLSID]      <CLSID>\Name, \ProgID, \InprocServer32 (library path),
//                \ThreadingModel, \TypeLib = {libid}, \Version
//   [TypeLib]    <LIBID>\<version>\Name, \Locale, \Path
//   [Interface]  <IID>\Name, \TypeLib = {libid}, \Version
//
// where <CLSID>, <LIBID> and <IID> are identifiers without braces.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component/Guid.h"
#include "platform/component/Result.h"

namespace zuv::component {

// Everything one component library registers.
struct ServerRegistration {
  struct Class {
    Guid clsid;
    std::string name;            // "Application"
    std::string progId;          // "Library.Class"
    std::string threadingModel;  // "Apartment"
  };
  struct Interface {
    Guid iid;
    std::string name;
  };
  std::string libraryPath;  // absolute path of the shared library
  Guid typeLib;
  std::string typeLibName;
  std::string typeLibVersion;  // "1.0"
  int typeLibLocale = 0;
  std::vector<Class> classes;
  std::vector<Interface> interfaces;
};

// A registered class as a client finds it.
struct ClassEntry {
  Guid clsid;
  std::string name;
  std::string progId;
  std::string libraryPath;
  std::string threadingModel;
  std::optional<Guid> typeLib;
  std::string version;
};

// The registry file in use: computed from the environment at each call.
std::filesystem::path RegistryFile();

// A programmatic identifier is a letter followed by letters, digits, '_' and
// '.', at most 39 characters.
bool IsValidProgId(std::string_view progId) noexcept;

// Writes all entries of the registration. hr::InvalidArg for an invalid
// programmatic identifier or a relative library path, hr::RegistryWrite when
// the file cannot be written.
HResult WriteRegistration(const ServerRegistration& reg, const std::filesystem::path& file = RegistryFile());

// Removes exactly the entries WriteRegistration writes for reg. A
// programmatic identifier or interface entry that now names another class or
// type library belongs to another registration and stays.
HResult RemoveRegistration(const ServerRegistration& reg, const std::filesystem::path& file = RegistryFile());

// The class registered under progId, if any.
std::optional<Guid> FindProgId(std::string_view progId, const std::filesystem::path& file = RegistryFile());
// The class entry, if its library path is registered.
std::optional<ClassEntry> FindClass(const Guid& clsid, const std::filesystem::path& file = RegistryFile());

}  // namespace zuv::component
