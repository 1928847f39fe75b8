#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "DrawingView.h"
#include "platform/drawing/Drawing.h"

namespace zuv::hostapp {
namespace {
constexpr int kProgressDelayMs = 500;
const QString kTitle = QStringLiteral("zuv-host");
}  // namespace

MainWindow::MainWindow(std::shared_ptr<HostApplication> application,
                       std::unique_ptr<AddinConnection> addin, QWidget* parent)
    : QMainWindow(parent), application_(std::move(application)), addin_(std::move(addin)) {
  setObjectName(QStringLiteral("HostMainWindow"));
  view_ = new DrawingView;
  view_->setObjectName(QStringLiteral("HostDrawingView"));
  view_->viewport()->setObjectName(QStringLiteral("HostDrawingViewport"));

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  setCentralWidget(central);

  BuildMenus();
  BuildCommandLine();
  layout->addWidget(commandText_->parentWidget());

  cursorLabel_ = new QLabel;
  cursorLabel_->setMinimumWidth(260);
  statusBar()->addPermanentWidget(cursorLabel_);
  connect(view_, &DrawingView::CursorMoved, this, [this](QPointF p) {
    const QPointF w = p * unit_ + origin_;
    const auto number = [](double v) {
      return std::abs(v) < 1e12 ? QString::number(v, 'f', 3) : QString::number(v, 'g', 6);
    };
    cursorLabel_->setText(QStringLiteral("X %1  Y %2").arg(number(w.x()), number(w.y())));
  });

  progressDelay_ = new QTimer(this);
  progressDelay_->setSingleShot(true);
  progressDelay_->setInterval(kProgressDelayMs);
  connect(progressDelay_, &QTimer::timeout, this, [this] {
    if (!loader_.Busy()) return;
    progress_ = new QProgressDialog(tr("Zeichnung wird geladen:\n%1").arg(loadingPath_),
                                    tr("Abbrechen"), 0, 0, this);
    progress_->setObjectName(QStringLiteral("HostLoadProgress"));
    progress_->setWindowTitle(kTitle);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
      loader_.Cancel();
      statusBar()->showMessage(tr("Laden abgebrochen: %1").arg(loadingPath_));
      pendingCommand_.reset();
      EndProgress();
      emit DrawingLoadEnded(false);
    });
    progress_->show();
  });
  connect(&loader_, &DrawingLoader::Loaded, this, &MainWindow::OnLoaded);
  connect(&loader_, &DrawingLoader::Failed, this, &MainWindow::OnFailed);

  resize(1100, 760);
  UpdateTitle();
  statusBar()->showMessage(tr("Bereit. Datei > Öffnen lädt eine Zeichnung (DXF)."));
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&Datei"));
  QAction* open = file->addAction(tr("Ö&ffnen..."), this, &MainWindow::ChooseAndOpen);
  open->setShortcut(QKeySequence::Open);
  open->setObjectName(QStringLiteral("ActionOpen"));
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Beenden"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* viewMenu = menuBar()->addMenu(tr("&Ansicht"));
  QAction* extents = viewMenu->addAction(tr("&Zoom Grenzen"), view_, &DrawingView::ZoomExtents);
  extents->setShortcut(Qt::Key_Home);

  QMenu* addin = menuBar()->addMenu(tr("&Koordinaten"));
  QAction* start = addin->addAction(tr("Koordinaten exportieren..."), this,
                                    [this] { SendCommand(QStringLiteral("#START_DLG"), false); });
  start->setObjectName(QStringLiteral("ActionStartDialog"));
  QAction* show = addin->addAction(tr("Export-Dialog zeigen"), this,
                                   [this] { SendCommand(QStringLiteral("#SHOW"), false); });
  show->setObjectName(QStringLiteral("ActionShowDialog"));
  addin->addSeparator();
  QAction* unload = addin->addAction(tr("Add-in entladen"), this,
                                     [this] { SendCommand(QStringLiteral("#UNLOAD_DLL"), false); });
  unload->setObjectName(QStringLiteral("ActionUnload"));
}

void MainWindow::BuildCommandLine() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("HostCommandLine"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 4, 6, 4);
  auto* label = new QLabel(tr("Befehl:"));
  commandText_ = new QLineEdit;
  commandText_->setObjectName(QStringLiteral("HostCommandText"));
  commandText_->setPlaceholderText(tr("Befehlstext für AppCommand, z. B. #START_DLG"));
  commandText_->setClearButtonEnabled(true);
  label->setBuddy(commandText_);
  commandModal_ = new QCheckBox(tr("modal"));
  commandModal_->setObjectName(QStringLiteral("HostCommandModal"));
  auto* send = new QPushButton(tr("Senden"));
  send->setObjectName(QStringLiteral("HostCommandSend"));
  row->addWidget(label);
  row->addWidget(commandText_, 1);
  row->addWidget(commandModal_);
  row->addWidget(send);
  connect(commandText_, &QLineEdit::returnPressed, this, &MainWindow::SendFromCommandLine);
  connect(send, &QPushButton::clicked, this, &MainWindow::SendFromCommandLine);
}

void MainWindow::SendFromCommandLine() {
  // The text goes as typed: the add-in's first character is its separator,
  // so not even blanks are trimmed.
  SendCommand(commandText_->text(), commandModal_->isChecked());
}

std::optional<int> MainWindow::SendCommand(const QString& command, bool modal) {
  if (addin_->InCall()) {
    statusBar()->showMessage(tr("Ein Aufruf des Add-ins läuft noch."));
    return std::nullopt;
  }
  // One pass of arg(): a "%2" typed into the command stays as it is.
  const QString shown =
      tr("AppCommand(\"%1\", modal %2)").arg(command, QString::number(modal ? 1 : 0));
  statusBar()->showMessage(tr("%1 läuft...").arg(shown));
  const AddinConnection::Outcome outcome = addin_->Send(command.toStdString(), modal);
  if (closing_) return outcome.called ? std::optional<int>(outcome.result) : std::nullopt;
  if (!outcome.called) {
    statusBar()->showMessage(tr("%1: nicht ausgeführt").arg(shown));
    QMessageBox::critical(this, kTitle, tr("Das Add-in %1 ist nicht verfügbar.\n\n%2")
                                            .arg(QString::fromLatin1(kAddinProgId), outcome.error));
    return std::nullopt;
  }
  statusBar()->showMessage(tr("%1 = %2").arg(shown, QString::number(outcome.result)));
  return outcome.result;
}

void MainWindow::SendAfterLoad(const QString& command, bool modal) {
  if (loader_.Busy()) {
    pendingCommand_ = {command, modal};
    return;
  }
  QTimer::singleShot(0, this, [this, command, modal] { SendCommand(command, modal); });
}

void MainWindow::ChooseAndOpen() {
  const QString dir = drawingPath_.isEmpty() ? QString() : QFileInfo(drawingPath_).absolutePath();
  const QString path = QFileDialog::getOpenFileName(this, tr("Zeichnung öffnen"), dir,
                                                    tr("DXF-Zeichnungen (*.dxf *.DXF);;Alle Dateien (*)"));
  if (!path.isEmpty()) OpenDrawing(path);
}

void MainWindow::OpenDrawing(const QString& path) {
  loadingPath_ = path;
  statusBar()->showMessage(tr("Lade %1 ...").arg(path));
  loader_.Start(path);
  progressDelay_->start();
}

void MainWindow::EndProgress() {
  progressDelay_->stop();
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
  }
}

void MainWindow::OnLoaded(std::shared_ptr<LoadedDrawing> loaded) {
  EndProgress();
  auto content = std::make_shared<const geom::Primitives>(std::move(loaded->content));
  origin_ = content->origin;
  unit_ = content->unit;
  view_->ShowPrimitives(content);
  drawing_ = loaded->drawing;
  drawingPath_ = loaded->path;
  application_->SetActiveDocument(drawing_);
  UpdateTitle();
  QString message = tr("%1: %2 Elemente im Modellbereich")
                        .arg(QFileInfo(drawingPath_).fileName(),
                             QString::number(drawing_->Entities().size()));
  if (content->truncated)
    message += tr(" (Anzeige gekürzt: %1 Elemente nicht oder nicht ganz gezeigt, zu viele Blockelemente)")
                   .arg(content->omitted);
  statusBar()->showMessage(message);
  emit DrawingLoadEnded(true);
  if (pendingCommand_) {
    auto [command, modal] = *pendingCommand_;
    pendingCommand_.reset();
    SendCommand(command, modal);
  }
}

void MainWindow::OnFailed(const QString& path, const QString& message) {
  EndProgress();
  pendingCommand_.reset();
  statusBar()->showMessage(tr("Nicht geladen: %1").arg(path));
  QMessageBox::critical(this, kTitle, tr("Die Zeichnung kann nicht gelesen werden.\n\n%1").arg(message));
  emit DrawingLoadEnded(false);
}

void MainWindow::UpdateTitle() {
  setWindowTitle(drawingPath_.isEmpty() ? kTitle
                                        : QStringLiteral("%1 – %2").arg(QFileInfo(drawingPath_).fileName(), kTitle));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Not while a modal call runs, or a message box of the add-in's dialog
  // waits for an answer inside one of its handlers: unloading the dialog
  // then would pull it away under its own feet.
  QWidget* modal = QApplication::activeModalWidget();
  if (addin_->InCall() || (modal && modal != progress_)) {
    event->ignore();
    statusBar()->showMessage(tr("Erst das offene Fenster des Add-ins schließen."));
    return;
  }
  closing_ = true;
  // Like a CAD host at exit: unload the add-in's dialog (it saves its
  // settings), then drop the object.
  if (addin_->Connected()) addin_->Send("#UNLOAD_DLL", false);
  addin_->Release();
  loader_.Cancel();
  EndProgress();
  event->accept();
  QApplication::quit();
}

}  // namespace zuv::hostapp
