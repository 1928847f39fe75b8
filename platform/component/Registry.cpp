#include "platform/component/Registry.h"

#include <QSettings>
#include <QString>
#include <cstdlib>

namespace zuv::component {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString ClassKey(const Guid& clsid) { return "CLSID/" + Q(ToKeyString(clsid)); }
QString ProgIdKey(std::string_view progId) { return "ProgID/" + Q(progId); }
QString TypeLibKey(const Guid& libid) { return "TypeLib/" + Q(ToKeyString(libid)); }
QString InterfaceKey(const Guid& iid) { return "Interface/" + Q(ToKeyString(iid)); }

// A new QSettings reads the file again when another process changed it.
QSettings Open(const std::filesystem::path& file) {
  return QSettings(QString::fromStdString(file.string()), QSettings::IniFormat);
}

HResult Commit(QSettings& s) {
  s.sync();
  return s.status() == QSettings::NoError ? hr::Ok : hr::RegistryWrite;
}

std::optional<Guid> GuidValue(const QSettings& s, const QString& key) {
  const QString text = s.value(key).toString();
  return ParseGuid(text.toStdString());
}

}  // namespace

std::filesystem::path RegistryFile() {
  std::filesystem::path dir;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    dir = xdg;
  } else {
    const char* home = std::getenv("HOME");
    dir = std::filesystem::path(home && *home ? home : ".") / ".config";
  }
  return dir / "zuv-components.ini";
}

bool IsValidProgId(std::string_view progId) noexcept {
  if (progId.empty() || progId.size() > 39) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(progId.front())) return false;
  for (char c : progId)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.') return false;
  return true;
}

HResult WriteRegistration(const ServerRegistration& reg, const std::filesystem::path& file) {
  if (!std::filesystem::path(reg.libraryPath).is_absolute()) return hr::InvalidArg;
  for (const auto& c : reg.classes)
    if (!IsValidProgId(c.progId)) return hr::InvalidArg;
  try {
    QSettings s = Open(file);
    const QString libid = Q(ToString(reg.typeLib));
    const QString path = Q(reg.libraryPath);
    for (const auto& c : reg.classes) {
      const QString k = ClassKey(c.clsid);
      s.remove(k);
      s.setValue(k + "/Name", Q(c.name));
      s.setValue(k + "/ProgID", Q(c.progId));
      s.setValue(k + "/InprocServer32", path);
      s.setValue(k + "/ThreadingModel", Q(c.threadingModel));
      s.setValue(k + "/TypeLib", libid);
      s.setValue(k + "/Version", Q(reg.typeLibVersion));
      s.setValue(ProgIdKey(c.progId) + "/CLSID", Q(ToString(c.clsid)));
    }
    const QString t = TypeLibKey(reg.typeLib) + "/" + Q(reg.typeLibVersion);
    s.setValue(t + "/Name", Q(reg.typeLibName));
    s.setValue(t + "/Locale", reg.typeLibLocale);
    s.setValue(t + "/Path", path);
    for (const auto& i : reg.interfaces) {
      const QString k = InterfaceKey(i.iid);
      s.setValue(k + "/Name", Q(i.name));
      s.setValue(k + "/TypeLib", libid);
      s.setValue(k + "/Version", Q(reg.typeLibVersion));
    }
    return Commit(s);
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  }
}

HResult RemoveRegistration(const ServerRegistration& reg, const std::filesystem::path& file) {
  try {
    QSettings s = Open(file);
    for (const auto& c : reg.classes) {
      s.remove(ClassKey(c.clsid));
      if (IsValidProgId(c.progId) && GuidValue(s, ProgIdKey(c.progId) + "/CLSID") == c.clsid)
        s.remove(ProgIdKey(c.progId));
    }
    s.remove(TypeLibKey(reg.typeLib) + "/" + Q(reg.typeLibVersion));
    for (const auto& i : reg.interfaces) {
      if (GuidValue(s, InterfaceKey(i.iid) + "/TypeLib") == reg.typeLib) s.remove(InterfaceKey(i.iid));
    }
    return Commit(s);
  } catch (const std::bad_alloc&) {
    return hr::OutOfMemory;
  }
}

std::optional<Guid> FindProgId(std::string_view progId, const std::filesystem::path& file) {
  if (!IsValidProgId(progId)) return std::nullopt;
  QSettings s = Open(file);
  return GuidValue(s, ProgIdKey(progId) + "/CLSID");
}

std::optional<ClassEntry> FindClass(const Guid& clsid, const std::filesystem::path& file) {
  QSettings s = Open(file);
  const QString k = ClassKey(clsid);
  const QString path = s.value(k + "/InprocServer32").toString();
  if (path.isEmpty()) return std::nullopt;
  ClassEntry e;
  e.clsid = clsid;
  e.name = s.value(k + "/Name").toString().toStdString();
  e.progId = s.value(k + "/ProgID").toString().toStdString();
  e.libraryPath = path.toStdString();
  e.threadingModel = s.value(k + "/ThreadingModel").toString().toStdString();
  e.typeLib = GuidValue(s, k + "/TypeLib");
  e.version = s.value(k + "/Version").toString().toStdString();
  return e;
}

}  // namespace zuv::component
