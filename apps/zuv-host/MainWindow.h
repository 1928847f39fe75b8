// The host's main window: the drawing view, the File, View, Coordinates and
// Selection menus, a command line for the add-in at the bottom, the status
// bar (what the last command did, the cursor's coordinates, the selection's
// and the drawing's entity count), the command log and the entity
// inspector.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "AddinConnection.h"
#include "DrawingLoader.h"
#include "HostApplication.h"
#include "SelectionDialog.h"

class QAction;
class QCheckBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QTimer;

namespace zuv::hostapp {

class DrawingView;
class ViewOverlay;

// The command word the add-in reads from a command text: the text after the
// first character (the separator) up to the next separator, upper-cased.
QString CommandWordOf(const QString& command);

// The inspected entity: what an export would write for it.
struct InspectedEntity {
  std::size_t index = 0;  // in the drawing's model space
  QString objectName;     // "AcDbCircle", ...
  QString layer;
  QString blockName;      // block references only
  QString pointName;      // the member an export reads, e.g. "Center"
  int alignment = 0;      // texts only
  QPointF point;          // world X, Y
  double z = 0;
  QString line;           // the export's coordinate line
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(std::shared_ptr<HostApplication> application,
             std::unique_ptr<AddinConnection> addin, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Starts loading a drawing; it becomes the active document when loaded.
  void OpenDrawing(const QString& path);
  // Sends a command text to the add-in and says in the status bar what it
  // did; returns the result, or nothing when the call could not be made.
  std::optional<int> SendCommand(const QString& command, bool modal);
  // A command to send once the drawing that is loading now has loaded (at
  // once when nothing is loading).
  void SendAfterLoad(const QString& command, bool modal);
  // "Koordinaten exportieren...": opens the export dialog in whatever state
  // the add-in holds it (none, open, hidden, closed, minimised).
  void ShowExportDialog();
  // Whether the add-in's export dialog is on the screen.
  static bool ExportDialogShowing();

  // Highlights what an export with these choices would write; false (and a
  // message) for a pattern without meaning.
  bool SelectByFilter(const SelectionChoice& choice);
  void ClearSelection();
  std::size_t SelectedCount() const { return selectedCount_; }
  // Inspects the exportable entity nearest to the world point within a few
  // pixels; clears the inspector when there is none.
  const std::optional<InspectedEntity>& InspectAt(QPointF world);
  const std::optional<InspectedEntity>& Inspected() const { return inspected_; }

  DrawingView* View() const { return view_; }
  ViewOverlay* Overlay() const { return overlay_; }
  const QString& DrawingPath() const { return drawingPath_; }
  std::shared_ptr<drawing::Drawing> CurrentDrawing() const { return drawing_; }
  QString StatusText() const;
  QString LogText() const;
  QStringList RecentFiles() const;
  // Decimal places of the cursor readout.
  int CoordinateDecimals() const;

 signals:
  // After a load has ended (ok false: it failed and the message box has been
  // answered).
  void DrawingLoadEnded(bool ok);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildCommandLine();
  void BuildDocks();
  void ChooseAndOpen();
  void ChooseSelection();
  void OnLoaded(std::shared_ptr<LoadedDrawing> loaded);
  void Replace(std::shared_ptr<LoadedDrawing> loaded);
  void OnFailed(const QString& path, const QString& message);
  void EndProgress();
  void SendFromCommandLine();
  void UpdateTitle();
  void UpdateActions();
  void UpdateRecentMenu();
  void AddRecent(const QString& path);
  void ShowCursor(QPointF scene);
  void ShowInspected();
  void Status(const QString& text);
  void Log(const QString& text);
  // The one place where the reader's warnings about a loaded drawing reach
  // the command log.
  void LogReaderWarnings(const LoadedDrawing& loaded);
  void ShowError(const QString& text);
  // Keeps the window inside the screen's free area; centre: place it in the
  // middle (a first start).
  void FitToScreen(bool centre);
  QString Number(double value) const;

  std::shared_ptr<HostApplication> application_;
  std::unique_ptr<AddinConnection> addin_;
  QSettings settings_;
  DrawingLoader loader_;
  DrawingView* view_ = nullptr;
  ViewOverlay* overlay_ = nullptr;
  std::shared_ptr<drawing::Drawing> drawing_;
  QString drawingPath_;
  QString loadingPath_;
  QString lastStatus_;
  QLineEdit* commandText_ = nullptr;
  QCheckBox* commandModal_ = nullptr;
  QLabel* cursorLabel_ = nullptr;
  QLabel* selectionLabel_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QDockWidget* logDock_ = nullptr;
  QDockWidget* inspectorDock_ = nullptr;
  QLabel* inspector_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  std::vector<QAction*> needDrawing_;
  QTimer* progressDelay_ = nullptr;
  QPointer<QProgressDialog> progress_;
  std::optional<std::pair<QString, bool>> pendingCommand_;
  std::shared_ptr<LoadedDrawing> pendingReplace_;
  QPointF origin_;
  double unit_ = 1.0;
  std::optional<int> linearPrecision_;
  bool dialogHeld_ = false;  // the add-in holds an export dialog
  SelectionChoice lastChoice_;
  std::size_t selectedCount_ = 0;
  std::optional<InspectedEntity> inspected_;
  bool inspectorShown_ = false;  // the inspector has opened once by itself
  bool closing_ = false;
};

}  // namespace zuv::hostapp
