#include "AddinConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <vector>

#include "host/ZUV_Vennrik17.h"
#include "platform/component/Client.h"

namespace zuv::hostapp {

namespace component = zuv::component;

std::filesystem::path DefaultAddinLibrary() {
  const QDir exeDir(QCoreApplication::applicationDirPath());
  QString path = QDir::cleanPath(exeDir.filePath(QStringLiteral("../lib/libZUV_Vennrik17.so")));
#ifdef ZUV_ADDIN_INSTALL_DIR
  // Installed (bin/ and the add-in's own folder under lib/), not in a build tree.
  if (!QFileInfo::exists(path))
    path = QDir::cleanPath(exeDir.filePath(QStringLiteral("../" ZUV_ADDIN_INSTALL_DIR "/libZUV_Vennrik17.so")));
#endif
  return std::filesystem::path(path.toStdU16String());
}

struct AddinConnection::Impl {
  component::Ref<component::Dispatch> object;
};

AddinConnection::AddinConnection(std::shared_ptr<host::AcadApplication> application,
                                 std::filesystem::path library)
    : application_(std::move(application)), library_(std::move(library)),
      impl_(std::make_unique<Impl>()) {}

AddinConnection::~AddinConnection() { Release(); }

bool AddinConnection::Connected() const { return bool(impl_->object); }

void AddinConnection::Release() { impl_->object.reset(); }

AddinConnection::Outcome AddinConnection::Send(const std::string& command, bool modal) {
  Outcome out;
  if (inCall_) {
    out.error = QCoreApplication::translate("AddinConnection", "A call of the add-in is still running.");
    return out;
  }
  inCall_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inCall_};
  try {
    if (!impl_->object) {
      // A registry entry pointing at a library that no longer exists is
      // replaced by the library next to the program.
      component::EnsureRegistered(kAddinProgId, library_);
      impl_->object = component::CreateObject<component::Dispatch>(kAddinProgId);
    }
    // AppCommand(AcadApp, CommandString, StartModal), all by reference; the
    // add-in hands AcadApp back empty when it keeps no dialog, so each call
    // passes a fresh variable.
    component::Variant acadApp =
        component::Variant::FromObject(host::IID_AcadApplication, application_);
    component::Variant text{std::string(command)};
    component::Variant startModal{std::int16_t(modal ? 1 : 0)};
    std::vector<component::Variant> args{component::Variant::ByRef(acadApp),
                                         component::Variant::ByRef(text),
                                         component::Variant::ByRef(startModal)};
    const component::Variant result = component::CallMethod(*impl_->object, "AppCommand", args);
    std::int16_t number = 0;
    if (component::Failed(component::ToInt16(result, number))) {
      out.error = QCoreApplication::translate("AddinConnection", "AppCommand returned no number.");
      return out;
    }
    out.called = true;
    out.result = number;
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

}  // namespace zuv::hostapp
