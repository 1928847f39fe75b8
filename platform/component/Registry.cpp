/*
 * Keeps component registrations in one INI file, under keys built from an identifier and a value
 * name. Writers go through Change, which holds the write lock across load, edit and save; lookups
 * go through Read and take no lock here. A search by name takes two steps: FindProgId turns a
 * programmatic identifier into a class identifier, and FindClass turns that into the library path
 * and its details. An unreadable file looks empty to a lookup but makes a write fail.
 */
#include "platform/component/Registry.h"

#include <QString>

#include <new>

#include "support/IniFile.h"

namespace zuv::component {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Sections of the file; the keys below them start with the identifier.
const QString kClass = QStringLiteral("CLSID");
const QString kProgId = QStringLiteral("ProgID");
const QString kTypeLib = QStringLiteral("TypeLib");
const QString kInterface = QStringLiteral("Interface");

QString Key(const Guid& id) { return Q(ToKeyString(id)); }

// A missing value and a malformed one both come back empty, so callers cannot tell them apart.
std::optional<Guid> GuidValue(const ini::Document& file, const QString& section, const QString& key) {
  const auto text = file.Value(section, key);
  return text ? ParseGuid(*text) : std::nullopt;
}

std::string Text(const ini::Document& file, const QString& section, const QString& key) {
  return file.Value(section, key).value_or(std::string());
}

// Reads the file (nothing when it cannot be read).
ini::Document Read(const std::filesystem::path& file) {
  try {
    return ini::Load(file.string());
  } catch (const ini::LoadError&) {
    return {};
  }
}

// One read-modify-write of the file under its write lock. A file that cannot
// be read is not overwritten: other registrations would be lost.
template <class Edit>
HResult Change(const std::filesystem::path& file, Edit edit) {
  try {
    const std::string path = file.string();
    ini::MakeFolders(ini::FolderOf(path));
    // The lock must be held before loading; otherwise two writers could load the same state and
    // the later save would drop the earlier one's entries.
    ini::WriteLock lock(path);
    ini::Document document = ini::Load(path);
    edit(document);
    return ini::Save(path, document).empty() ? hr::Ok : hr::RegistryWrite;
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, its base class, which would otherwise report this as
    // hr::RegistryWrite.
    return hr::OutOfMemory;
  } catch (const std::exception&) {
    return hr::RegistryWrite;
  }
}

}  // namespace

std::filesystem::path RegistryFile() {
  return std::filesystem::path(ini::UserConfigFolder()) / "zuv-components.ini";
}

bool IsValidProgId(std::string_view progId) noexcept {
  if (progId.empty() || progId.size() > 39) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Lib.Class2 passes; 2Lib fails on its first character and Lib/Class on the slash, which
  // separates the parts of a key.
  if (!letter(progId.front())) return false;
  for (char c : progId)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.') return false;
  return true;
}

HResult WriteRegistration(const ServerRegistration& reg, const std::filesystem::path& file) {
  // Both checks run before Change, so a rejected registration leaves the file untouched, with no
  // class half written.
  if (!std::filesystem::path(reg.libraryPath).is_absolute()) return hr::InvalidArg;
  for (const auto& c : reg.classes)
    if (!IsValidProgId(c.progId)) return hr::InvalidArg;
  return Change(file, [&reg](ini::Document& s) {
    const std::string libid = ToString(reg.typeLib);
    for (const auto& c : reg.classes) {
      const QString k = Key(c.clsid);
      s.Remove(kClass, k);
      s.SetValue(kClass, k + "/Name", c.name);
      s.SetValue(kClass, k + "/ProgID", c.progId);
      s.SetValue(kClass, k + "/InprocServer32", reg.libraryPath);
      s.SetValue(kClass, k + "/ThreadingModel", c.threadingModel);
      s.SetValue(kClass, k + "/TypeLib", libid);
      s.SetValue(kClass, k + "/Version", reg.typeLibVersion);
      // Set without looking at the present owner: the last registration written for a programmatic
      // identifier wins.
      s.SetValue(kProgId, Q(c.progId) + "/CLSID", ToString(c.clsid));
    }
    // The version is part of the key, so versions 1.0 and 2.0 of one type library have separate
    // entries.
    const QString t = Key(reg.typeLib) + "/" + Q(reg.typeLibVersion);
    s.SetValue(kTypeLib, t + "/Name", reg.typeLibName);
    s.SetValue(kTypeLib, t + "/Locale", std::to_string(reg.typeLibLocale));
    s.SetValue(kTypeLib, t + "/Path", reg.libraryPath);
    for (const auto& i : reg.interfaces) {
      const QString k = Key(i.iid);
      s.SetValue(kInterface, k + "/Name", i.name);
      s.SetValue(kInterface, k + "/TypeLib", libid);
      s.SetValue(kInterface, k + "/Version", reg.typeLibVersion);
    }
  });
}

HResult RemoveRegistration(const ServerRegistration& reg, const std::filesystem::path& file) {
  return Change(file, [&reg](ini::Document& s) {
    for (const auto& c : reg.classes) {
      s.Remove(kClass, Key(c.clsid));
      // An absent or malformed CLSID value compares unequal to the class identifier, so such an
      // entry stays, as does one taken over by another class.
      if (IsValidProgId(c.progId) && GuidValue(s, kProgId, Q(c.progId) + "/CLSID") == c.clsid)
        s.Remove(kProgId, Q(c.progId));
    }
    s.Remove(kTypeLib, Key(reg.typeLib) + "/" + Q(reg.typeLibVersion));
    for (const auto& i : reg.interfaces) {
      if (GuidValue(s, kInterface, Key(i.iid) + "/TypeLib") == reg.typeLib) s.Remove(kInterface, Key(i.iid));
    }
  });
}

std::optional<Guid> FindProgId(std::string_view progId, const std::filesystem::path& file) {
  if (!IsValidProgId(progId)) return std::nullopt;
  return GuidValue(Read(file), kProgId, Q(progId) + "/CLSID");
}

std::optional<ClassEntry> FindClass(const Guid& clsid, const std::filesystem::path& file) {
  const ini::Document s = Read(file);
  const QString k = Key(clsid);
  const std::string path = Text(s, kClass, k + "/InprocServer32");
  // The library path decides whether a class is found; other missing texts just come back as empty
  // strings.
  if (path.empty()) return std::nullopt;
  ClassEntry e;
  e.clsid = clsid;
  e.name = Text(s, kClass, k + "/Name");
  e.progId = Text(s, kClass, k + "/ProgID");
  e.libraryPath = path;
  e.threadingModel = Text(s, kClass, k + "/ThreadingModel");
  e.typeLib = GuidValue(s, kClass, k + "/TypeLib");
  e.version = Text(s, kClass, k + "/Version");
  return e;
}

}  // namespace zuv::component
