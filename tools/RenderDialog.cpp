// Renders the export dialog offscreen on a drawing into a PNG file, as a
// user sees it after choosing the element type (for the documentation).
//
//   zuv-dialog-screenshot DRAWING.dxf OUT.png [ELEMENT_TYPE]
//
// Uses an in-memory settings store, so the user's own settings are neither
// read nor changed.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "dialog/F_MAIN.h"
#include "host/M01_Declarations.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/DxfReader.h"
#include "settings/SettingsStore.h"

namespace {
// Answers Cancel at once, so that no message box waits for a user during the offscreen run.
class NoMessages final : public zuv::ports::MessageBoxPort {
 public:
  zuv::ports::MsgAnswer Show(std::string_view text, zuv::ports::MsgButtons,
                                 zuv::ports::MsgIcon) override {
    // A string_view need not end in a zero byte, so its length goes along as the precision, which
    // printf expects as an int.
    std::fprintf(stderr, "zuv-dialog-screenshot: %.*s\n", static_cast<int>(text.size()), text.data());
    return zuv::ports::MsgAnswer::Cancel;
  }
};
class NoFileDialog final : public zuv::support::CommonDialog {
 public:
  void ShowOpen() override {}
  void ShowSave() override {}
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zuv-dialog-screenshot DRAWING.dxf OUT.png [ELEMENT_TYPE]\n");
    return 2;
  }
  // Must come before QApplication, whose constructor chooses the platform plugin. The 0 keeps a
  // value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    zuv::CurrentDocument = zuv::drawing::LoadDxf(argv[1]);
    // Document and store are shared state, set before the dialog is created so that it finds both
    // in place from the start.
    zuv::settings::SetCurrentStore(std::make_shared<zuv::settings::MemorySettingsStore>());
    zuv::dialog::DialogPorts ports;
    ports.messages = std::make_shared<NoMessages>();
    ports.commonDialog = [](QWidget*) { return std::make_unique<NoFileDialog>(); };
    auto dialog = zuv::dialog::F_MAIN::Create(ports);
    dialog->Show(false);
    dialog->FormVisible(true, true);
    QWidget* window = dialog->Window();
    auto* types = window->findChild<QComboBox*>("COMB_EntityType");
    const QString wanted = QString::fromUtf8(argc > 3 ? argv[3] : "Blockreferenz");
    const int index = types->findText(wanted);
    // findText gives -1 when no entry matches. Passing that on would clear the selection and still
    // produce a picture.
    if (index < 0) throw std::runtime_error("unknown element type " + wanted.toStdString());
    types->setCurrentIndex(index);
    window->findChild<QComboBox*>("COMB_EntityLayer")->setEditText(QStringLiteral("*"));
    window->findChild<QLineEdit*>("TXT_FileName")->setText(QStringLiteral("/home/anwender/punkte.txt"));
    QApplication::processEvents();
    // The result is only reported further down, so that the dialog is taken down in the same way
    // when saving fails.
    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
    dialog->Unload();
    // No event loop runs here, and processEvents does not carry out deleteLater requests.
    // Delivering them by hand destroys such objects while the application and the document still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zuv::CurrentDocument.reset();
    if (!saved) {
      std::fprintf(stderr, "zuv-dialog-screenshot: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuv-dialog-screenshot: %s\n", e.what());
    return 1;
  }
}
