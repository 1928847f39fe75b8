/*
 * Runs the host's main window, which ties the drawing view, its overlay, the loader and the add-in
 * connection together. A path goes through OpenDrawing to the loader, and its result comes back to
 * Replace, which swaps the drawing, the world mapping and the active document in one go. Add-in
 * commands go through SendCommand, except for the last one at closing; it tracks in dialogHeld_
 * whether the add-in keeps a dialog, and ShowExportDialog and Replace act on that. Clicks and
 * filters work in world coordinates, scene * unit_ + origin_. Drawing changes and closing wait
 * while an add-in call or a foreign modal window is open.
 */
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "DrawingView.h"
#include "ReaderMessages.h"
#include "ViewOverlay.h"
#include "export/CoordinateFormat.h"
#include "export/EntitySelection.h"
#include "export/ExportRun.h"
#include "export/FilterPattern.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp {
namespace {
// Loads that finish within this time show no progress dialog, because EndProgress stops the timer
// first.
constexpr int kProgressDelayMs = 500;
// Staying below ten keeps each recent entry's number a single digit, which UpdateRecentMenu uses
// as the menu key.
constexpr int kMaxRecent = 8;
// Pick radius in viewport pixels; InspectAt turns it into world units at the current scale, so the
// reach feels the same at every zoom.
constexpr int kPickPixels = 10;
const QString kTitle = QStringLiteral("zuv-host");
const QString kDialogName = QStringLiteral("F_MAIN");  // the add-in's form

QString SettingsFile() {
  // The host's own settings, apart from the add-in's store.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/zuv-host/zuv-host.ini");
}

// Finds the add-in's form among the windows of this process by its object name. A hidden or closed
// form yields null, whereas a minimised one still counts as visible in Qt, so callers test
// isMinimized() themselves.
QWidget* ExportDialogWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == kDialogName && top->isVisible()) return top;
  return nullptr;
}

// Passes the length along, since a string_view need not end in a null character.
QString Utf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The words for an add-in failure number.
QString FailureText(int number) {
  // These are the run-time error numbers of Visual Basic. Translation goes through MainWindow::tr
  // because a free function has no translation context of its own.
  switch (number) {
    case 5: return MainWindow::tr("Invalid procedure call or argument");
    case 7: return MainWindow::tr("Out of memory");
    case 13: return MainWindow::tr("Type mismatch");
    case 91: return MainWindow::tr("Object variable not set");
    case 424: return MainWindow::tr("Object required");
    case 438: return MainWindow::tr("Object doesn't support this property or method");
    default: return MainWindow::tr("Unknown failure");
  }
}
}  // namespace

// The first character of a command is its separator, whatever it is, and the word runs to the next
// separator or to the end. So "#START_DLG" gives "START_DLG" and "/show/x" gives "SHOW". Text
// typed without a separator loses its first letter: "SHOW" gives "HOW".
QString CommandWordOf(const QString& command) {
  if (command.isEmpty()) return {};
  // A character outside the basic plane takes two UTF-16 units, and cutting between them would
  // leave half a character in the separator and half in the word.
  const int n = command.at(0).isHighSurrogate() && command.size() > 1 ? 2 : 1;
  const QString separator = command.left(n);
  const QString rest = command.mid(n);
  const qsizetype end = rest.indexOf(separator);
  return (end < 0 ? rest : rest.left(end)).toUpper();
}

// The build order matters: the docks come before the menus, which take the docks' toggle actions,
// and the status labels come before UpdateActions, which writes to them. UpdateRecentMenu needs
// the submenu that BuildMenus makes.
MainWindow::MainWindow(std::shared_ptr<HostApplication> application,
                       std::unique_ptr<AddinConnection> addin, QWidget* parent)
    : QMainWindow(parent),
      application_(std::move(application)),
      addin_(std::move(addin)),
      settings_(SettingsFile(), QSettings::IniFormat) {
  setObjectName(QStringLiteral("HostMainWindow"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("zuv-host"),
                                 QIcon(QStringLiteral(":/zuv-host/zuv-host.svg"))));
  setAcceptDrops(true);
  view_ = new DrawingView;
  view_->setObjectName(QStringLiteral("HostDrawingView"));
  view_->viewport()->setObjectName(QStringLiteral("HostDrawingViewport"));
  overlay_ = new ViewOverlay(view_);
  // Replace clears this hint when the first drawing arrives.
  overlay_->SetHint(tr("No drawing is open.\n\nFile > Open... (Ctrl+O) opens a DXF drawing,\n"
                       "or drop a DXF file onto this window."));

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  setCentralWidget(central);

  BuildCommandLine();
  // The bar itself is not kept in a member; it is reached as the parent that its row layout gave
  // to the text field.
  layout->addWidget(commandText_->parentWidget());
  BuildDocks();
  BuildMenus();

  cursorLabel_ = new QLabel;
  cursorLabel_->setObjectName(QStringLiteral("HostCursorPosition"));
  // Reserves room for a long coordinate pair, so that the labels beside it do not shift with every
  // cursor move.
  cursorLabel_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("X -000000.0000  Y -000000.0000")));
  selectionLabel_ = new QLabel;
  selectionLabel_->setObjectName(QStringLiteral("HostSelectionCount"));
  countLabel_ = new QLabel;
  countLabel_->setObjectName(QStringLiteral("HostEntityCount"));
  statusBar()->addPermanentWidget(cursorLabel_);
  statusBar()->addPermanentWidget(selectionLabel_);
  statusBar()->addPermanentWidget(countLabel_);
  connect(view_, &DrawingView::CursorMoved, this, &MainWindow::ShowCursor);
  // The view reports scene coordinates, InspectAt takes world ones. With unit_ 0.5 and origin_
  // (100, 200), a click at scene (4, 6) becomes world (102, 203).
  connect(view_, &DrawingView::Clicked, this, [this](QPointF scene) {
    if (drawing_) InspectAt(scene * unit_ + origin_);
  });

  // Started by OpenDrawing and stopped by EndProgress; a restart begins the delay anew.
  progressDelay_ = new QTimer(this);
  progressDelay_->setSingleShot(true);
  progressDelay_->setInterval(kProgressDelayMs);
  connect(progressDelay_, &QTimer::timeout, this, [this] {
    if (!loader_.Busy()) return;
    // The range 0 to 0 makes the bar a busy indicator, as no share of the work is known here.
    progress_ = new QProgressDialog(tr("Loading the drawing:\n%1").arg(loadingPath_),
                                    tr("Cancel"), 0, 0, this);
    progress_->setObjectName(QStringLiteral("HostLoadProgress"));
    progress_->setWindowTitle(kTitle);
    progress_->setWindowModality(Qt::WindowModal);
    // The wait has already been served by progressDelay_, so the dialog's own delay is switched
    // off.
    progress_->setMinimumDuration(0);
    // Cancelling ends the load here: a command waiting for this drawing is dropped with it, and
    // listeners hear of the end through DrawingLoadEnded(false). The drawing shown before stays in
    // place.
    connect(progress_, &QProgressDialog::canceled, this, [this] {
      loader_.Cancel();
      Status(tr("Loading cancelled: %1").arg(loadingPath_));
      pendingCommand_.reset();
      EndProgress();
      emit DrawingLoadEnded(false);
    });
    progress_->show();
  });
  connect(&loader_, &DrawingLoader::Loaded, this, &MainWindow::OnLoaded);
  connect(&loader_, &DrawingLoader::Failed, this, &MainWindow::OnFailed);

  // Without saved geometry the byte array is empty and restoreGeometry returns false; the window
  // then gets the default size and is centred. Restored geometry is fitted too, since the screen
  // may be smaller than when it was saved.
  const bool restored =
      restoreGeometry(settings_.value(QStringLiteral("Window/Geometry")).toByteArray());
  if (!restored) resize(1100, 760);
  FitToScreen(!restored);
  UpdateTitle();
  UpdateActions();
  UpdateRecentMenu();
  Status(tr("Ready. File > Open loads a drawing (DXF)."));
}

MainWindow::~MainWindow() = default;

// Shrinks the window to the free area less a margin for the frame, then moves it if asked to
// centre or if it sticks out. A free area of 1024 x 600 leaves room for 1008 x 560, so the default
// 1100 x 760 becomes 1008 x 560.
void MainWindow::FitToScreen(bool centre) {
  // Within the screen's free area (without panels), at any scale factor.
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect free = s->availableGeometry();
  // Room for the window manager's frame, which is not known before showing.
  const QSize room = free.size() - QSize(16, 40);
  // The order of the bounds decides conflicts: the lower limit of 320 x 240 overrides the frame
  // margin, but the free area has the last word, even on a screen smaller than that limit.
  QSize size = this->size().boundedTo(room).expandedTo(QSize(320, 240)).boundedTo(free.size());
  resize(size);
  QRect r(pos(), size);
  if (centre || !free.contains(r)) {
    r.moveCenter(free.center());
    // Rounding while centring must not push the title bar above or left of the free area.
    r.moveTopLeft(QPoint(std::max(r.left(), free.left()), std::max(r.top(), free.top())));
    move(r.topLeft());
  }
}

// Actions that make sense only with a drawing are also collected in needDrawing_, which
// UpdateActions enables and disables as a group.
void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* open = file->addAction(tr("&Open..."), this, &MainWindow::ChooseAndOpen);
  open->setShortcut(QKeySequence::Open);
  open->setObjectName(QStringLiteral("ActionOpen"));
  recentMenu_ = file->addMenu(tr("Open &recent"));
  recentMenu_->setObjectName(QStringLiteral("MenuRecent"));
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);
  quit->setObjectName(QStringLiteral("ActionQuit"));

  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  QAction* extents = viewMenu->addAction(tr("Zoom &extents"), view_, &DrawingView::ZoomExtents);
  extents->setShortcut(Qt::Key_Home);
  extents->setObjectName(QStringLiteral("ActionZoomExtents"));
  needDrawing_.push_back(extents);
  viewMenu->addSeparator();
  // The dock's own toggle action stays in step when the user closes the dock by its button, so the
  // menu's check mark needs no code here.
  QAction* log = logDock_->toggleViewAction();
  log->setText(tr("&Command log"));
  log->setObjectName(QStringLiteral("ActionCommandLog"));
  viewMenu->addAction(log);
  QAction* inspector = inspectorDock_->toggleViewAction();
  inspector->setText(tr("&Entity inspector"));
  inspector->setObjectName(QStringLiteral("ActionInspector"));
  viewMenu->addAction(inspector);

  QMenu* addin = menuBar()->addMenu(tr("&Coordinates"));
  QAction* start = addin->addAction(tr("&Export coordinates..."), this, &MainWindow::ShowExportDialog);
  start->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  start->setObjectName(QStringLiteral("ActionStartDialog"));
  QAction* show = addin->addAction(tr("&Show export dialog"), this,
                                   [this] { SendCommand(QStringLiteral("#SHOW"), false); });
  show->setObjectName(QStringLiteral("ActionShowDialog"));
  addin->addSeparator();
  QAction* unload = addin->addAction(tr("&Unload add-in"), this,
                                     [this] { SendCommand(QStringLiteral("#UNLOAD_DLL"), false); });
  unload->setObjectName(QStringLiteral("ActionUnload"));
  needDrawing_.insert(needDrawing_.end(), {start, show, unload});

  QMenu* select = menuBar()->addMenu(tr("&Selection"));
  QAction* byFilter = select->addAction(tr("Select by &filter..."), this, &MainWindow::ChooseSelection);
  byFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  byFilter->setObjectName(QStringLiteral("ActionSelectByFilter"));
  QAction* clear = select->addAction(tr("&Clear selection"), this, &MainWindow::ClearSelection);
  clear->setObjectName(QStringLiteral("ActionClearSelection"));
  needDrawing_.insert(needDrawing_.end(), {byFilter, clear});
}

// Makes the bar without a parent; the constructor's layout takes it over. Both Return and the
// button end in SendFromCommandLine.
void MainWindow::BuildCommandLine() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("HostCommandLine"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 4, 6, 4);
  auto* label = new QLabel(tr("Co&mmand:"));
  commandText_ = new QLineEdit;
  commandText_->setObjectName(QStringLiteral("HostCommandText"));
  commandText_->setPlaceholderText(tr("Command text for AppCommand, e.g. #START_DLG"));
  commandText_->setClearButtonEnabled(true);
  // A label cannot take focus itself; the buddy makes its Alt key jump to the text field.
  label->setBuddy(commandText_);
  commandModal_ = new QCheckBox(tr("mo&dal"));
  commandModal_->setObjectName(QStringLiteral("HostCommandModal"));
  auto* send = new QPushButton(tr("Se&nd"));
  send->setObjectName(QStringLiteral("HostCommandSend"));
  row->addWidget(label);
  row->addWidget(commandText_, 1);
  row->addWidget(commandModal_);
  row->addWidget(send);
  connect(commandText_, &QLineEdit::returnPressed, this, &MainWindow::SendFromCommandLine);
  connect(send, &QPushButton::clicked, this, &MainWindow::SendFromCommandLine);
}

void MainWindow::BuildDocks() {
  log_ = new QPlainTextEdit;
  log_->setObjectName(QStringLiteral("HostCommandLogText"));
  log_->setReadOnly(true);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Older lines fall out at the top beyond this number, which bounds the memory of a long session.
  log_->setMaximumBlockCount(5000);
  logDock_ = new QDockWidget(tr("Command log"), this);
  logDock_->setObjectName(QStringLiteral("HostCommandLog"));
  logDock_->setWidget(log_);
  addDockWidget(Qt::BottomDockWidgetArea, logDock_);
  logDock_->hide();

  inspector_ = new QLabel;
  inspector_->setObjectName(QStringLiteral("HostInspectorText"));
  inspector_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  inspector_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  inspector_->setMargin(8);
  inspector_->setWordWrap(true);
  inspectorDock_ = new QDockWidget(tr("Entity"), this);
  inspectorDock_->setObjectName(QStringLiteral("HostInspector"));
  inspectorDock_->setWidget(inspector_);
  addDockWidget(Qt::RightDockWidgetArea, inspectorDock_);
  inspectorDock_->hide();
}

// Call this after drawing_ or the selection changes. It brings the menu actions, the entity count
// and the visibility of the selection label in line with them.
void MainWindow::UpdateActions() {
  for (QAction* a : needDrawing_) a->setEnabled(drawing_ != nullptr);
  // The plural form of tr() takes an int, so a larger count is capped instead of wrapping to a
  // negative number.
  countLabel_->setText(drawing_ ? tr("%n entities", nullptr, int(std::min<std::size_t>(
                                                                  drawing_->Entities().size(),
                                                                  std::numeric_limits<int>::max())))
                                : tr("No drawing"));
  selectionLabel_->setVisible(selectedCount_ > 0 || overlay_->Selection().size() > 0);
}

// Messages meant to last go through here, because event() restores lastStatus_ after a menu tip
// has covered it.
void MainWindow::Status(const QString& text) {
  lastStatus_ = text;
  statusBar()->showMessage(text);
}

bool MainWindow::event(QEvent* event) {
  // A menu entry without a tip would wipe the words of the last command.
  if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
    // Returning true ends the event here; the base class would show the empty tip and so clear the
    // bar.
    statusBar()->showMessage(lastStatus_);
    return true;
  }
  return QMainWindow::event(event);
}

QString MainWindow::StatusText() const { return statusBar()->currentMessage(); }

QString MainWindow::LogText() const { return log_->toPlainText(); }

void MainWindow::Log(const QString& text) {
  log_->appendPlainText(QStringLiteral("%1  %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text));
}

void MainWindow::LogReaderWarnings(const LoadedDrawing& loaded) {
  // What the reader mended, with its place, translated like its errors.
  for (const drawing::LoadWarning& w : loaded.drawing->Warnings())
    Log(tr("Warning: %1")
            .arg(TranslateReaderMessage(loaded.path, loaded.path + QStringLiteral(": ") +
                                                         QString::fromStdString(w.message))));
}

// Blocks in a nested event loop until the box is answered, so timers and signals may run
// meanwhile. Code after a call must not count on unchanged state.
void MainWindow::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("HostErrorBox"));
  box.adjustSize();
  // Over the host window, and on its screen, even before the window manager
  // has placed the window.
  const QRect over = isVisible() ? frameGeometry() : geometry();
  QRect r(QPoint(0, 0), box.sizeHint());
  r.moveCenter(over.center());
  if (QScreen* s = screen()) {
    const QRect free = s->availableGeometry();
    // std::clamp needs its lower bound not above the upper one. The inner max ensures that when
    // the box is wider than the screen; it then starts at the left edge, and likewise at the top.
    r.moveLeft(std::clamp(r.left(), free.left(), std::max(free.left(), free.right() - r.width())));
    r.moveTop(std::clamp(r.top(), free.top(), std::max(free.top(), free.bottom() - r.height())));
  }
  box.move(r.topLeft());
  box.exec();
}

void MainWindow::SendFromCommandLine() {
  // The text goes as typed: the add-in's first character is its separator,
  // so not even blanks are trimmed.
  SendCommand(commandText_->text(), commandModal_->isChecked());
}

// Makes one add-in call, logs it and updates dialogHeld_. Returns the add-in's result number, 0
// for success, or nullopt when no call was made: another one is still running, or the add-in is
// not available.
std::optional<int> MainWindow::SendCommand(const QString& command, bool modal) {
  // The add-in may run an event loop inside a call, so menus and timers can lead back here; a
  // second call is refused instead of nested.
  if (addin_->InCall()) {
    Status(tr("A call of the add-in is still running."));
    return std::nullopt;
  }
  // One pass of arg(): a "%2" typed into the command stays as it is.
  const QString call = QStringLiteral("AppCommand(\"%1\", modal %2)").arg(command, QString::number(modal ? 1 : 0));
  const QString word = CommandWordOf(command);
  Status(word == QLatin1String("START_DLG") && !dialogHeld_ ? tr("Opening the export dialog...")
                                                            : tr("Running the command..."));
  // Kept from before the call, because dialogHeld_ is updated below before the status text is
  // chosen, and "opened" and "already loaded" depend on the earlier value.
  const bool heldBefore = dialogHeld_;
  // Without an active document the add-in does nothing at all.
  const bool acted = application_->ActiveDocument() != nullptr;
  const AddinConnection::Outcome outcome = addin_->Send(command.toStdString(), modal);
  // Once the window is closing, no log line, status or error box follows; the caller just gets the
  // outcome.
  if (closing_) return outcome.called ? std::optional<int>(outcome.result) : std::nullopt;
  if (!outcome.called) {
    Log(tr("%1: not made (%2)").arg(call, outcome.error));
    Status(tr("The add-in is not available."));
    ShowError(tr("The add-in %1 is not available.\n\n%2").arg(QString::fromLatin1(kAddinProgId), outcome.error));
    return std::nullopt;
  }
  Log(QStringLiteral("%1 = %2").arg(call, QString::number(outcome.result)));
  // What the add-in holds now, from its command words: "START_DLG" keeps a
  // dialog (even when its showing failed), "UNLOAD_DLL" and a modal call drop
  // it.
  if (acted) {
    // The modal test comes last on purpose of the result: "#START_DLG" sent modal sets the flag
    // here and clears it two lines on, as a modal dialog is gone when the call returns.
    if (word == QLatin1String("START_DLG")) dialogHeld_ = true;
    // A failed unload leaves the flag set, so a later ShowExportDialog still tries to bring the
    // dialog back first.
    if (word == QLatin1String("UNLOAD_DLL") && outcome.result == 0) dialogHeld_ = false;
    if (modal) dialogHeld_ = false;
  }
  if (outcome.result != 0) {
    Status(tr("Error %1: %2").arg(outcome.result).arg(FailureText(outcome.result)));
  } else if (!acted) {
    Status(tr("No drawing is open: the add-in did nothing."));
  } else if (modal) {
    Status(tr("Export dialog closed"));
  } else if (word == QLatin1String("START_DLG")) {
    Status(heldBefore ? tr("The export dialog is already loaded: Coordinates > Show export dialog brings it back")
                      : tr("Export dialog opened"));
  } else if (word == QLatin1String("UNLOAD_DLL")) {
    Status(heldBefore ? tr("Export dialog unloaded, its choices saved") : tr("Command done"));
  } else {
    Status(heldBefore ? tr("Export dialog shown") : tr("Command done: no export dialog is loaded"));
  }
  return outcome.result;
}

bool MainWindow::ExportDialogShowing() {
  QWidget* w = ExportDialogWindow();
  return w && !w->isMinimized();
}

// Starts a dialog if none is held, otherwise asks for the held one. If a successful start shows no
// window, it goes on to "#SHOW", and if that brings up none either, it makes one last start
// without checking again, so it cannot loop.
void MainWindow::ShowExportDialog() {
  if (!drawing_) {
    Status(tr("Open a drawing first: File > Open..."));
    return;
  }
  if (!dialogHeld_) {
    const std::optional<int> r = SendCommand(QStringLiteral("#START_DLG"), false);
    // A refused or failed call has already told the user through SendCommand; a visible dialog
    // needs nothing more.
    if (!r || *r != 0 || ExportDialogShowing()) return;
  }
  // A dialog the add-in holds (open, hidden or closed) comes back with any
  // other command word.
  const std::optional<int> r = SendCommand(QStringLiteral("#SHOW"), false);
  if (!r || *r != 0) return;
  if (QWidget* w = ExportDialogWindow()) {
    // A minimised window is shown by the add-in but stays an icon.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
    return;
  }
  // The add-in held none after all: start one.
  dialogHeld_ = false;
  SendCommand(QStringLiteral("#START_DLG"), false);
}

// During a load the command waits until Replace has installed the new drawing. There is one slot:
// a later command replaces a waiting one, and a failed or cancelled load drops it.
void MainWindow::SendAfterLoad(const QString& command, bool modal) {
  if (loader_.Busy()) {
    pendingCommand_ = {command, modal};
    return;
  }
  // Sent from the event loop, after the caller has returned, so its result shows in the log and
  // status bar and not to the caller.
  QTimer::singleShot(0, this, [this, command, modal] { SendCommand(command, modal); });
}

void MainWindow::ChooseAndOpen() {
  const QString dir = drawingPath_.isEmpty() ? QString() : QFileInfo(drawingPath_).absolutePath();
  const QString path = QFileDialog::getOpenFileName(this, tr("Open drawing"), dir,
                                                    tr("DXF drawings (*.dxf *.DXF);;All files (*)"));
  if (!path.isEmpty()) OpenDrawing(path);
}

// The current drawing stays in use until Replace runs; loadingPath_ is what the progress and
// cancel messages name.
void MainWindow::OpenDrawing(const QString& path) {
  loadingPath_ = path;
  Status(tr("Loading %1 ...").arg(path));
  Log(tr("Loading %1").arg(path));
  loader_.Start(path);
  progressDelay_->start();
}

// Stops the timer first, so that a load that has ended cannot open a progress dialog afterwards.
void MainWindow::EndProgress() {
  progressDelay_->stop();
  if (progress_) {
    progress_->hide();
    // Deleted later and not at once, because this also runs inside the dialog's own canceled
    // signal.
    progress_->deleteLater();
  }
}

void MainWindow::OnLoaded(std::shared_ptr<LoadedDrawing> loaded) {
  EndProgress();
  Replace(std::move(loaded));
}

// Installs a loaded drawing, or puts it off while something modal is open. The steps are ordered:
// the dialog is unloaded on the old document, then view, overlay and active document change, and
// the reopening and the waiting command come last so that they meet the new drawing.
void MainWindow::Replace(std::shared_ptr<LoadedDrawing> loaded) {
  if (closing_) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (addin_->InCall() || (modal && modal != progress_)) {
    // A modal call runs, or a modal window waits (a message box of the
    // add-in's dialog inside one of its handlers): the drawing changes once
    // it has been answered.
    pendingReplace_ = loaded;
    // Tries again every 200 ms, since Replace arms the timer anew while it is still blocked. If
    // another drawing arrives meanwhile, it takes the slot; the first timer to fire empties it and
    // the other finds null.
    QTimer::singleShot(200, this, [this] {
      if (auto next = std::exchange(pendingReplace_, nullptr)) Replace(next);
    });
    return;
  }
  // The dialog follows the drawing: unloaded before (it saves its choices),
  // opened again on the new drawing when it was showing.
  const bool reopen = ExportDialogShowing();
  // Sent while the old document is still the active one, as the add-in does nothing without a
  // document. Success clears dialogHeld_, so the reopening below starts a new dialog.
  if (dialogHeld_ && drawing_) SendCommand(QStringLiteral("#UNLOAD_DLL"), false);

  // The primitives are moved out of loaded, which from here on serves for its other members, such
  // as the drawing and the path.
  auto content = std::make_shared<const geom::Primitives>(std::move(loaded->content));
  origin_ = content->origin;
  unit_ = content->unit;
  // The overlay holds world points and needs the new mapping before the view paints them over the
  // new drawing.
  overlay_->SetMapping(origin_, unit_);
  overlay_->SetHint(QString());
  view_->ShowPrimitives(content);
  drawing_ = loaded->drawing;
  drawingPath_ = loaded->path;
  linearPrecision_ = loaded->linearPrecision;
  application_->SetActiveDocument(drawing_);
  // Selected points and the inspected entity's index belong to the old drawing and mean nothing in
  // the new one.
  ClearSelection();
  inspected_.reset();
  ShowInspected();
  UpdateTitle();
  UpdateActions();
  AddRecent(drawingPath_);
  QString message = tr("%1 loaded").arg(QFileInfo(drawingPath_).fileName());
  if (content->truncated)
    message += tr(" (display shortened: %n entities not or not wholly shown, too many block entities)",
                  nullptr, int(content->omitted));
  Status(message);
  Log(tr("%1: %n model-space entities", nullptr, int(drawing_->Entities().size())).arg(drawingPath_));
  LogReaderWarnings(*loaded);
  emit DrawingLoadEnded(true);
  if (reopen) ShowExportDialog();
  if (pendingCommand_) {
    // Copied out and reset before sending, because a modal call may run an event loop in which
    // another load finishes; the command would otherwise be sent a second time.
    auto [command, modal] = *pendingCommand_;
    pendingCommand_.reset();
    SendCommand(command, modal);
  }
}

void MainWindow::OnFailed(const QString& path, const QString& message) {
  EndProgress();
  // The waiting command was meant for the drawing that did not load; it must not act on the one
  // still open.
  pendingCommand_.reset();
  const QString shown = TranslateReaderMessage(path, message);
  Status(tr("Not loaded: %1").arg(path));
  Log(tr("Not loaded: %1").arg(shown));
  ShowError(tr("The drawing cannot be read.\n\n%1").arg(shown));
  // Follows the error box, so listeners are told once the user has answered it.
  emit DrawingLoadEnded(false);
}

void MainWindow::UpdateTitle() {
  setWindowTitle(drawingPath_.isEmpty()
                     ? kTitle
                     : QStringLiteral("%1 – %2").arg(QFileInfo(drawingPath_).fileName(), kTitle));
}

QStringList MainWindow::RecentFiles() const {
  return settings_.value(QStringLiteral("RecentFiles")).toStringList();
}

// Puts the path first and removes an earlier entry for it: A, B, C with C opened again becomes C,
// A, B. The absolute path makes relative and full spellings of one file count as the same entry.
void MainWindow::AddRecent(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  QStringList list = RecentFiles();
  list.removeAll(full);
  list.prepend(full);
  while (list.size() > kMaxRecent) list.removeLast();
  settings_.setValue(QStringLiteral("RecentFiles"), list);
  UpdateRecentMenu();
}

void MainWindow::UpdateRecentMenu() {
  recentMenu_->clear();
  const QStringList list = RecentFiles();
  for (int i = 0; i < list.size(); ++i) {
    const QString path = list[i];
    QString name = QFileInfo(path).fileName();
    // A single & in a menu text marks a shortcut key; doubled, it shows as the character in the
    // file name.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), this,
                                        [this, path] { OpenDrawing(path); });
    a->setToolTip(path);
    a->setStatusTip(path);
    a->setObjectName(QStringLiteral("ActionRecent%1").arg(i + 1));
  }
  recentMenu_->setEnabled(!list.isEmpty());
}

// The drawing's own precision wins. Otherwise, with unit_ 1 and 50 pixels per scene unit, one
// pixel is 0.02 world units, -log10 gives about 1.7, and 2 places result. At 10 units per pixel
// the value is -1 and is clamped to 0.
int MainWindow::CoordinateDecimals() const {
  if (linearPrecision_) return *linearPrecision_;
  // Without $LUPREC: as many places as one pixel resolves at this zoom.
  const double perPixel = unit_ / std::max(view_->Scale(), 1e-300);
  return std::clamp(int(std::ceil(-std::log10(perPixel))), 0, 8);
}

QString MainWindow::Number(double value) const {
  // With a decimal point in every language, as the exported lines have it.
  return std::abs(value) < 1e12 ? QString::number(value, 'f', CoordinateDecimals())
                                : QString::number(value, 'g', 6);
}

void MainWindow::ShowCursor(QPointF scene) {
  if (!drawing_) return;
  const QPointF w = scene * unit_ + origin_;
  cursorLabel_->setText(tr("X %1  Y %2").arg(Number(w.x()), Number(w.y())));
}

void MainWindow::ChooseSelection() {
  if (!drawing_) return;
  QStringList layers, blocks;
  for (std::size_t i = 0; i < drawing_->LayerCount(); ++i) layers << Utf8(drawing_->LayerName(i));
  for (std::size_t i = 0; i < drawing_->BlockCount(); ++i) {
    const QString name = Utf8(drawing_->BlockName(i));
    // In DXF a leading * marks layout and anonymous blocks, which are not offered in the list.
    if (!name.startsWith(QLatin1Char('*'))) blocks << name;
  }
  layers.sort(Qt::CaseInsensitive);
  blocks.sort(Qt::CaseInsensitive);
  SelectionDialog dialog(layers, blocks, lastChoice_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  SelectByFilter(dialog.Choice());
}

// Selects the entities that match the choice and marks their export points. Returns false without
// a drawing, on a bad pattern or when reading an entity fails; the selection shown before then
// stays, since it is replaced after the whole pass.
bool MainWindow::SelectByFilter(const SelectionChoice& choice) {
  if (!drawing_) return false;
  std::optional<exporting::EntitySelection> selection;
  try {
    selection.emplace(choice.type.toStdString(), choice.layer.toStdString(), choice.block.toStdString());
  } catch (const exporting::PatternError& e) {
    ShowError(tr("Invalid filter pattern: %1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  // Stored once the patterns have proved valid, so the dialog does not open next time with a
  // choice that was refused.
  lastChoice_ = choice;
  std::vector<QPointF> points;
  std::size_t count = 0;
  try {
    const std::size_t n = drawing_->Entities().size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto entity = drawing_->Entity(i);
      if (!selection->Selects(entity)) continue;
      ++count;
      // Kept in world coordinates; the overlay maps them with the origin and unit from Replace.
      const host::Point p = exporting::EntityPoint(entity, selection->ClassName());
      points.emplace_back(p.X, p.Y);
    }
  } catch (const std::exception& e) {
    ShowError(tr("The selection failed: %1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  selectedCount_ = count;
  overlay_->SetSelection(std::move(points));
  const QString what = choice.type + QStringLiteral(", ") + tr("layer %1").arg(choice.layer.trimmed().isEmpty() ? QStringLiteral("*") : choice.layer) +
                       (selection->ClassName() == exporting::kBlockReferenceClass
                            ? QStringLiteral(", ") + tr("block %1").arg(choice.block.trimmed().isEmpty() ? QStringLiteral("*") : choice.block)
                            : QString());
  const QString counted = tr("%n selected", nullptr, int(count));
  selectionLabel_->setText(counted);
  UpdateActions();
  Status(tr("%1 (%2): an export writes these").arg(counted, what));
  Log(tr("Selection %1: %2").arg(what, QString::number(count)));
  return true;
}

void MainWindow::ClearSelection() {
  selectedCount_ = 0;
  overlay_->SetSelection({});
  selectionLabel_->clear();
  UpdateActions();
}

// Looks at every entity and keeps the nearest export point within reach, so a click on a line's
// middle finds nothing unless such a point is near. The returned reference is to a member that the
// next click or a new drawing changes.
const std::optional<InspectedEntity>& MainWindow::InspectAt(QPointF world) {
  inspected_.reset();
  if (drawing_) {
    // Picked by the point an export writes: the nearest within a few pixels.
    const double reach = kPickPixels * unit_ / std::max(view_->Scale(), 1e-300);
    // Distances are compared squared, which saves a root per entity. With unit_ 1 and 2 pixels per
    // scene unit the reach is 5 world units, so best starts at 25.
    double best = reach * reach;
    const std::size_t n = drawing_->Entities().size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto entity = drawing_->Entity(i);
      std::optional<exporting::ExportPoint> at;
      try {
        at = exporting::ExportPointOf(entity);
      } catch (const std::exception&) {
        // An entity whose data cannot be read is passed over, so it does not stop the pick of its
        // neighbours.
        continue;
      }
      if (!at) continue;
      const double dx = at->point.X - world.x(), dy = at->point.Y - world.y();
      const double d = dx * dx + dy * dy;
      // Written with a negation so that a not-a-number distance is rejected as well. Equal
      // distances pass, so of several entities at one point the last in the drawing is taken.
      if (!(d <= best)) continue;
      best = d;
      InspectedEntity e;
      e.index = i;
      e.objectName = Utf8(at->className);
      e.layer = Utf8(entity.Layer());
      if (at->className == exporting::kBlockReferenceClass) {
        e.blockName = Utf8(entity.GetText("name"));
        e.pointName = QStringLiteral("InsertionPoint");
      } else if (at->className == exporting::kCircleClass) {
        e.pointName = QStringLiteral("Center");
      } else if (at->className == exporting::kPointClass) {
        e.pointName = QStringLiteral("Coordinates");
      } else {
        e.alignment = entity.GetInteger("Alignment");
        // A text exports one of two points depending on its alignment; the name stored here tells
        // ShowInspected which.
        e.pointName = exporting::TextUsesInsertionPoint(e.alignment) ? QStringLiteral("InsertionPoint")
                                                                     : QStringLiteral("TextAlignmentPoint");
      }
      e.point = QPointF(at->point.X, at->point.Y);
      e.z = at->point.Z;
      e.line = QString::fromStdString(exporting::CoordinateLine(at->point));
      inspected_ = e;
    }
  }
  ShowInspected();
  return inspected_;
}

// Brings the overlay mark, the dock's text and the status bar in line with inspected_; call it
// after each change, including a reset.
void MainWindow::ShowInspected() {
  overlay_->SetInspected(inspected_ ? std::optional<QPointF>(inspected_->point) : std::nullopt);
  if (!inspected_) {
    inspector_->setText(tr("Click an entity in the view: its type, layer and the point an "
                           "export writes for it show here."));
    return;
  }
  const InspectedEntity& e = *inspected_;
  QString type;
  // Goes from the class name back to the type text that the export offers; without a match the
  // type stays empty.
  for (const std::string_view t : exporting::kEntityTypeTexts)
    if (Utf8(exporting::ChosenClassName(t)) == e.objectName) type = Utf8(t);
  QString point;
  if (e.pointName == QLatin1String("InsertionPoint"))
    point = e.objectName == Utf8(exporting::kTextClass) ? tr("insertion point (alignment %1)").arg(e.alignment)
                                                        : tr("insertion point");
  else if (e.pointName == QLatin1String("TextAlignmentPoint"))
    point = tr("alignment point (alignment %1)").arg(e.alignment);
  else if (e.pointName == QLatin1String("Center"))
    point = tr("centre");
  else
    point = tr("position");
  // Names from the drawing are escaped, because a layer called "<b>" would otherwise be taken as
  // markup.
  QString html = QStringLiteral("<b>%1</b> (%2)<br>").arg(type.toHtmlEscaped(), e.objectName);
  html += tr("Layer: %1").arg(e.layer.toHtmlEscaped()) + QStringLiteral("<br>");
  // InspectAt sets the block name just for block references, so a null string means that there is
  // no block to show.
  if (!e.blockName.isNull()) html += tr("Block: %1").arg(e.blockName.toHtmlEscaped()) + QStringLiteral("<br>");
  html += tr("Exported point: %1").arg(point) + QStringLiteral("<br>");
  // The three fields as the export writes them.
  const QStringList fields = e.line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Anything but three fields is left out, which also keeps the indices below within the list.
  if (fields.size() == 3)
    html += QStringLiteral("<tt>X %1<br>Y %2<br>Z %3</tt>")
                .arg(fields[0].toHtmlEscaped(), fields[1].toHtmlEscaped(), fields[2].toHtmlEscaped());
  inspector_->setText(html);
  if (!inspectorShown_) {
    // Once; later the user decides (Ansicht > Elementinfo).
    inspectorShown_ = true;
    inspectorDock_->show();
    resizeDocks({inspectorDock_}, {fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36},
                Qt::Horizontal);
  }
  const QString block = e.blockName.isNull() ? QString() : QStringLiteral(" ") + tr("(block %1)").arg(e.blockName);
  // All seven values go in with one arg() call, so a layer named "%4" is shown as it is and not
  // filled in.
  Status(tr("%1 on layer %2%3: %4 X %5 Y %6 Z %7")
             .arg(type, e.layer, block, point, Number(e.point.x()), Number(e.point.y()), Number(e.z)));
}

// Takes exactly one local file, whatever its extension; whether it is a drawing shows when it is
// read.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls[0].isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return;
  event->acceptProposedAction();
  const QString path = urls[0].toLocalFile();
  // Out of the drop's handling: the load may show a message box.
  QTimer::singleShot(0, this, [this, path] { OpenDrawing(path); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Not while a modal call runs, or a message box of the add-in's dialog
  // waits for an answer inside one of its handlers: unloading the dialog
  // then would pull it away under its own feet.
  QWidget* modal = QApplication::activeModalWidget();
  // The progress dialog is exempt, as it belongs to this window and its load is cancelled below.
  if (addin_->InCall() || (modal && modal != progress_)) {
    event->ignore();
    Status(tr("Close the add-in's open window first."));
    return;
  }
  // Set before the last add-in call, so that a drawing finishing its load or a delayed Replace
  // meanwhile changes nothing.
  closing_ = true;
  // Saved here, past the check above, so a refused close writes nothing.
  settings_.setValue(QStringLiteral("Window/Geometry"), saveGeometry());
  settings_.sync();
  // Like a CAD host at exit: unload the add-in's dialog (it saves its
  // settings), then drop the object.
  if (addin_->Connected()) addin_->Send("#UNLOAD_DLL", false);
  // Must follow the unload, which still needs the connection.
  addin_->Release();
  loader_.Cancel();
  EndProgress();
  event->accept();
  // Asked for explicitly, since a window of the add-in that is still open would otherwise keep the
  // application running.
  QApplication::quit();
}

}  // namespace zuv::hostapp
