// The host's main window: the drawing view, the File, View and add-in
// menus, a command line for the add-in at the bottom and the status bar
// with the result of each call.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "AddinConnection.h"
#include "DrawingLoader.h"
#include "HostApplication.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QTimer;

namespace zuv::hostapp {

class DrawingView;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(std::shared_ptr<HostApplication> application,
             std::unique_ptr<AddinConnection> addin, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Starts loading a drawing; it becomes the active document when loaded.
  void OpenDrawing(const QString& path);
  // Sends a command text to the add-in and shows the result; returns the
  // result, or nothing when the call could not be made.
  std::optional<int> SendCommand(const QString& command, bool modal);
  // A command to send once the drawing that is loading now has loaded (at
  // once when nothing is loading).
  void SendAfterLoad(const QString& command, bool modal);

  DrawingView* View() const { return view_; }
  const QString& DrawingPath() const { return drawingPath_; }

 signals:
  // After a load has ended (ok false: it failed and the message box has been
  // answered).
  void DrawingLoadEnded(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildCommandLine();
  void ChooseAndOpen();
  void OnLoaded(std::shared_ptr<LoadedDrawing> loaded);
  void OnFailed(const QString& path, const QString& message);
  void EndProgress();
  void SendFromCommandLine();
  void UpdateTitle();

  std::shared_ptr<HostApplication> application_;
  std::unique_ptr<AddinConnection> addin_;
  DrawingLoader loader_;
  DrawingView* view_ = nullptr;
  std::shared_ptr<drawing::Drawing> drawing_;
  QString drawingPath_;
  QString loadingPath_;
  QLineEdit* commandText_ = nullptr;
  QCheckBox* commandModal_ = nullptr;
  QLabel* cursorLabel_ = nullptr;
  QTimer* progressDelay_ = nullptr;
  QPointer<QProgressDialog> progress_;
  std::optional<std::pair<QString, bool>> pendingCommand_;
  QPointF origin_;
  double unit_ = 1.0;
  bool closing_ = false;
};

}  // namespace zuv::hostapp
