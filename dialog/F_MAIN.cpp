#include "dialog/F_MAIN.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "ZUV_Version.h"
#include "dialog/FormArt.h"
#include "export/ExportRun.h"
#include "host/M01_Declarations.h"
#include "platform/toolkit/QtCommonDialog.h"
#include "platform/toolkit/QtMessageBox.h"
#include "platform/toolkit/WidgetForm.h"
#include "settings/RegistrySettingsWriter.h"
#include "settings/SettingsStore.h"
#include "settings/ZUV_FORMS.h"
#include "settings/ZUV_REGISTRY.h"
#include "support/SortedList.h"
#include "support/ZUV_FILESYSTEM.h"
#include "support/ZUV_WINDOW.h"

namespace zuv::dialog {

namespace {

constexpr int kTwipsPerPixel = 15;
int loadedCount = 0;

int Px(int twips) { return twips / kTwipsPerPixel; }

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

const char* const kDescription =
    "ZUV-Vennrik liest aus Geometriepunkten in AutoCAD die X-, Y- und Z-Werte und gibt diese "
    "in eine ASCII-Textdatei aus. Derzeit unterstützte Elementtypen sind Punkt, Block "
    "(Einfügepunkt), Kreis (Zentrumspunkt), Text (Basispunkt).";

std::string TwoDigits(int part) {
  std::string text = std::to_string(part);
  return text.size() < 2 ? "0" + text : text;
}

// The host's main window that owns the dialog: the active window when it is
// a main window, else the first visible one (never a dialog or tool window).
QWidget* HostMainWindow(const QWidget* dialog) {
  const auto isMain = [dialog](const QWidget* w) {
    return w && w != dialog && w->isWindow() && w->windowType() == Qt::Window && w->isVisible();
  };
  if (QWidget* active = QApplication::activeWindow(); isMain(active)) return active;
  QWidget* first = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!isMain(w)) continue;
    if (qobject_cast<QMainWindow*>(w)) return w;
    if (!first) first = w;
  }
  return first;
}

// A key that would type a character into a text field, or pick a list entry
// by its letter, while Alt or Ctrl is held. Text fields take no character
// held with Ctrl already (Ctrl+A, Ctrl+V and the like stay editing keys); a
// list box would take it for its letter search. AltGr characters (@, €, \,
// [, ], {, }, ~, |) still type: on X11 AltGr is no Alt, and where a system
// reports it as Ctrl+Alt both are held together.
bool HeldModifierWouldType(const QObject* watched, const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers();
  const bool alt = mods.testFlag(Qt::AltModifier), ctrl = mods.testFlag(Qt::ControlModifier);
  if (alt == ctrl) return false;
  const QString text = key.text();
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  if (qobject_cast<const QComboBox*>(watched)) return true;
  return alt && qobject_cast<const QLineEdit*>(watched);
}

// The dialog font: the layout's geometry was made for an 8-point dialog
// font with narrow metrics. The first installed family of these keeps every
// text within its control; without them the toolkit's font, condensed.
QFont DialogFont() {
  struct Choice {
    const char* family;
    double points;
  };
  static constexpr Choice choices[] = {
      {"Liberation Sans Narrow", 8.0},  // fonts-liberation
      {"Nimbus Sans Narrow", 8.0},      // fonts-urw-base35
      {"DejaVu Sans Condensed", 7.5},   // fonts-dejavu-extra
  };
  for (const Choice& choice : choices) {
    QFont font(QString::fromLatin1(choice.family));
    font.setPointSizeF(choice.points);
    if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0) return font;
  }
  QFont font = QApplication::font("QDialog");
  font.setPointSizeF(8.0);
  font.setStretch(QFont::Condensed);
  return font;
}

constexpr const char* kDialogWindowProperty = "zuvDialogWindow";

// The export window is announced to assistive technology as a dialog.
QAccessibleInterface* DialogAccessible(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType() || !object->property(kDialogWindowProperty).toBool() ||
      className != QLatin1String("zuv::dialog::FormWindow"))
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

}  // namespace

// The dialog window and its controls (names, texts and geometry of the form).
class FormWindow final : public QWidget {
  Q_OBJECT  // its own class name, for the accessibility factory

 public:
  explicit FormWindow(F_MAIN* owner);

  void Detach() { owner_ = nullptr; }
  void InstallKeyPreview();

  QLabel* Label1;
  QLabel* Label2;
  QComboBox* COMB_EntityType;
  QGroupBox* Frame1;
  QLabel* Label3;
  QComboBox* COMB_EntityLayer;
  QLabel* Label4;
  QComboBox* COMB_BlockRefName;
  QLabel* Label5;
  QLineEdit* TXT_FileName;
  QPushButton* CMD_SelectFile;
  QPushButton* CMD_Close;
  QPushButton* CMD_Start;
  QStatusBar* StatusBar1;
  QLabel* Panels[3];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  template <class W>
  W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return widget;
  }
  QComboBox* FilterBox(QWidget* parent, const char* name, int top, const char* tooltip);

  F_MAIN* owner_;
};

FormWindow::FormWindow(F_MAIN* owner) : QWidget(nullptr), owner_(owner) {
  setObjectName(QLatin1String(F_MAIN::FormName));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QString::fromUtf8(version::ProductName));
  setWindowIcon(WindowIcon());
  setFixedSize(Px(6975), Px(4080));
  setFont(DialogFont());
  setAttribute(Qt::WA_DeleteOnClose, false);
  setProperty(kDialogWindowProperty, true);

  Label1 = Place(new QLabel(QString::fromUtf8(kDescription), this), "Label1", 0, 30, 6645, 705);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Label1->setLineWidth(1);
  Label1->setAutoFillBackground(true);
  {
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    Label1->setPalette(palette);
  }

  Label2 = Place(new QLabel(QStringLiteral("Elementtyp:"), this), "Label2", 30, 810, 1095, 315);
  COMB_EntityType = Place(new QComboBox(this), "COMB_EntityType", 1260, 750, 5385, 315);
  COMB_EntityType->setEditable(false);
  COMB_EntityType->addItems({QStringLiteral("Blockreferenz"), QStringLiteral("Kreis"),
                             QStringLiteral("Punkt"), QStringLiteral("Text")});
  COMB_EntityType->setCurrentIndex(-1);
  COMB_EntityType->setToolTip(QString::fromUtf8(
      "Auswahl des AutoCAD-Elementtyps, dessen Koordinaten ausgegeben werden sollen"));
  COMB_EntityType->setProperty(toolkit::kTagProperty, QStringLiteral("RegSave"));

  Frame1 = Place(new QGroupBox(QStringLiteral("Filter nach"), this), "Frame1", 0, 1140, 6645, 945);
  Label3 = Place(new QLabel(QStringLiteral("Layer"), Frame1), "Label3", 150, 300, 1095, 255);
  COMB_EntityLayer = FilterBox(Frame1, "COMB_EntityLayer", 240,
                               "Layer der auszugebenden Geometrie, Wildchar erlaubt");
  Label4 = Place(new QLabel(QStringLiteral("BlockName"), Frame1), "Label4", 150, 630, 1095, 255);
  COMB_BlockRefName = FilterBox(Frame1, "COMB_BlockRefName", 570,
                                "Blockname der auszugebenden Geometrie, Wildchar erlaubt");

  Label5 = Place(new QLabel(QStringLiteral("Ausgabedatei:"), this), "Label5", 30, 2190, 1095, 315);
  TXT_FileName = Place(new QLineEdit(this), "TXT_FileName", 1260, 2130, 4965, 315);
  TXT_FileName->setToolTip(QStringLiteral("Datei, die geschrieben werden soll"));
  TXT_FileName->setProperty(toolkit::kTagProperty, QStringLiteral("RegSave"));

  CMD_SelectFile = Place(new QPushButton(this), "CMD_SelectFile", 6240, 2130, 405, 315);
  CMD_SelectFile->setIcon(OpenFolderIcon());
  CMD_SelectFile->setIconSize(QSize(16, 16));
  // No caption and no tooltip; assistive technology still names it.
  CMD_SelectFile->setAccessibleName(QString::fromUtf8("Datei wählen ..."));
  CMD_Close = Place(new QPushButton(QStringLiteral("CANCEL"), this), "CMD_Close", 3150, 3480,
                    1905, 285);
  CMD_Start = Place(new QPushButton(QStringLiteral("START"), this), "CMD_Start", 5070, 3480,
                    1905, 285);
  for (QPushButton* button : {CMD_SelectFile, CMD_Close, CMD_Start}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  StatusBar1 = Place(new QStatusBar(this), "StatusBar1", 0, 3765, 6975, 315);
  StatusBar1->setSizeGripEnabled(false);
  const int panelWidths[3] = {1500, 3975, 1440};
  for (int i = 0; i < 3; ++i) {
    Panels[i] = new QLabel(StatusBar1);
    Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
    Panels[i]->setFixedWidth(Px(panelWidths[i]));
    Panels[i]->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(Panels[i]);
  }

  // Each label names its field to assistive technology (the captions carry
  // no mnemonics, so the buddies add no shortcuts).
  const std::pair<QLabel*, QWidget*> buddies[] = {{Label2, COMB_EntityType},
                                                  {Label3, COMB_EntityLayer},
                                                  {Label4, COMB_BlockRefName},
                                                  {Label5, TXT_FileName}};
  for (auto [label, field] : buddies) {
    label->setBuddy(field);
    QString name = label->text();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    field->setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
      box->lineEdit()->setAccessibleName(name);
  }

  for (QWidget* passive : std::initializer_list<QWidget*>{Label1, Label2, Label3, Label4, Label5,
                                                          Frame1, StatusBar1})
    passive->setFocusPolicy(Qt::NoFocus);
  QWidget::setTabOrder(COMB_EntityType, COMB_EntityLayer);
  QWidget::setTabOrder(COMB_EntityLayer, COMB_BlockRefName);
  QWidget::setTabOrder(COMB_BlockRefName, CMD_Start);
  QWidget::setTabOrder(CMD_Start, CMD_Close);
  QWidget::setTabOrder(CMD_Close, TXT_FileName);
  QWidget::setTabOrder(TXT_FileName, CMD_SelectFile);
  QWidget::setTabOrder(CMD_SelectFile, COMB_EntityType);
}

QComboBox* FormWindow::FilterBox(QWidget* parent, const char* name, int top, const char* tooltip) {
  auto* box = Place(new QComboBox(parent), name, 1260, top, 5355, 315);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);  // typed text stays as typed
  // Size hints over thousands of entries are not needed: the geometry is fixed.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setToolTip(QString::fromUtf8(tooltip));
  return box;
}

// Key preview: every key press reaches the dialog first, whichever of its
// controls has the focus.
void FormWindow::InstallKeyPreview() {
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && owner_) {
    auto* key = static_cast<QKeyEvent*>(event);
    // An open list (or any other popup) takes its own keys: Escape closes it.
    const bool inPopup = watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != this;
    if (inPopup || QApplication::activePopupWidget()) return QWidget::eventFilter(watched, event);
    if (HeldModifierWouldType(watched, *key)) return true;
    if (key->key() == Qt::Key_Escape) {
      F_MAIN* owner = owner_;
      owner->Guarded([owner] { owner->UnloadWindow(UnloadReason::FormCode); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // Through the frame (close box, system menu, Alt+F4): the dialog only hides.
  event->ignore();
  if (!owner_) return;
  F_MAIN* owner = owner_;
  owner->Guarded([owner] { owner->QueryUnload(UnloadReason::FormControlMenu); });
}

void FormWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || !owner_) return;
  // Activation follows the show once the show itself has finished.
  QPointer<FormWindow> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && self->owner_ && self->isVisible()) {
          F_MAIN* owner = self->owner_;
          owner->Guarded([owner] { owner->Activate(); });
        }
      },
      Qt::QueuedConnection);
}

void FormWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous() && owner_ && owner_->endModal_) owner_->endModal_();
}

// The export run's view of the controls.
class ControlInputs final : public exporting::ExportInputs {
 public:
  explicit ControlInputs(FormWindow& w) : w_(w) {}
  std::string FileName() const override { return S(w_.TXT_FileName->text()); }
  std::string EntityType() const override { return S(w_.COMB_EntityType->currentText()); }
  std::string LayerFilter() const override { return S(w_.COMB_EntityLayer->currentText()); }
  std::string BlockFilter() const override { return S(w_.COMB_BlockRefName->currentText()); }
  void SetLayerFilter(const std::string& text) override { w_.COMB_EntityLayer->setEditText(Q(text)); }
  void SetBlockFilter(const std::string& text) override { w_.COMB_BlockRefName->setEditText(Q(text)); }

 private:
  FormWindow& w_;
};

class WindowWaitPointer final : public ports::WaitPointer {
 public:
  explicit WindowWaitPointer(QWidget* window) : window_(window) {}
  void SetWaiting(bool waiting) override {
    if (!window_) return;
    if (waiting)
      window_->setCursor(Qt::WaitCursor);
    else
      window_->unsetCursor();
  }

 private:
  QPointer<QWidget> window_;
};

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Unload guard: while a window of the dialog's own is modal (a message box, the
// file chooser) or the load step runs, an unload by the program would destroy
// the window under that window's event loop; it is refused.

namespace {
class GuardedMessages final : public ports::MessageBoxPort {
 public:
  GuardedMessages(std::shared_ptr<ports::MessageBoxPort> inner, int& guard)
      : inner_(std::move(inner)), guard_(guard) {}
  ports::MsgAnswer Show(std::string_view text, ports::MsgButtons buttons,
                            ports::MsgIcon icon) override {
    struct Scope {
      int& n;
      ~Scope() { --n; }
    } scope{++guard_};
    return inner_->Show(text, buttons, icon);
  }

 private:
  std::shared_ptr<ports::MessageBoxPort> inner_;
  int& guard_;
};
}  // namespace

bool F_MAIN::MayUnload() const {
  if (unloadGuard_ > 0) return false;
  if (handlerDepth_ == 0) return true;
  // Inside a handler: refused while a modal window owned by the dialog (the
  // file chooser) runs; the handler's own event processing is no obstacle.
  for (QWidget* w = QApplication::activeModalWidget(); w; w = w->parentWidget())
    if (w == window_) return w == QApplication::activeModalWidget();
  return true;
}

// ---------------------------------------------------------------------------

std::shared_ptr<F_MAIN> F_MAIN::Create() {
  DialogPorts ports;
  auto messages = std::make_shared<toolkit::QtMessageBox>();
  ports.messages = messages;
  ports.commonDialog = [](QWidget* owner) -> std::unique_ptr<support::CommonDialog> {
    return std::make_unique<toolkit::QtCommonDialog>(owner);
  };
  auto dialog = Create(std::move(ports));
  // The dialog owns its message boxes.
  messages->SetOwner([weak = std::weak_ptr<F_MAIN>(dialog)]() -> QWidget* {
    auto owner = weak.lock();
    return owner ? owner->Window() : nullptr;
  });
  return dialog;
}

std::shared_ptr<F_MAIN> F_MAIN::Create(DialogPorts ports) {
  if (!ports.messages) throw std::invalid_argument("F_MAIN needs a message box port");
  if (!ports.commonDialog) throw std::invalid_argument("F_MAIN needs a file dialog factory");
  return std::shared_ptr<F_MAIN>(new F_MAIN(std::move(ports)));
}

F_MAIN::F_MAIN(DialogPorts ports) : ports_(std::move(ports)) {
  ports_.messages = std::make_shared<GuardedMessages>(std::move(ports_.messages), unloadGuard_);
  // Problems with the settings file reach the user as this dialog's messages.
  settings::SetStoreNoticePort(ports_.messages);
}

// Only reached while not loaded (a loaded dialog holds itself). An unloaded
// window still awaiting its deferred deletion is left to it: this may run
// inside that window's own event handling.
F_MAIN::~F_MAIN() = default;

bool F_MAIN::IsLoaded() const { return window_ != nullptr; }
bool F_MAIN::IsVisible() const { return window_ && window_->isVisible(); }
QWidget* F_MAIN::Window() const { return window_; }
int F_MAIN::LoadedCount() { return loadedCount; }

template <class Sender, class Signal>
void F_MAIN::Bind(Sender* sender, Signal signal, void (F_MAIN::*handler)()) {
  std::weak_ptr<F_MAIN> weak = weak_from_this();
  QWidget* window = window_;
  QObject::connect(sender, signal, window, [weak, window, handler] {
    auto dialog = weak.lock();
    if (!dialog || dialog->window_ != window) return;
    dialog->Guarded([&dialog, handler] { ((*dialog).*handler)(); });
  });
}

void F_MAIN::CloseClick() { UnloadWindow(UnloadReason::FormCode); }

void F_MAIN::Load() {
  if (window_) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("The export dialog needs a running Qt Widgets application");
  auto keep = shared_from_this();
  auto window = std::make_unique<FormWindow>(this);
  window_ = window.get();
  try {
    commonDialog_ = ports_.commonDialog(window_);
    if (!commonDialog_) throw std::runtime_error("No file dialog component for F_MAIN");
    Bind(window_->COMB_EntityType, &QComboBox::currentIndexChanged, &F_MAIN::UpdateBlockFilter);
    Bind(window_->CMD_Close, &QPushButton::clicked, &F_MAIN::CloseClick);
    Bind(window_->CMD_SelectFile, &QPushButton::clicked, &F_MAIN::SelectFileClick);
    Bind(window_->CMD_Start, &QPushButton::clicked, &F_MAIN::StartClick);
    window_->InstallKeyPreview();
    self_ = keep;
    ++unloadGuard_;
    try {
      LoadStep();
    } catch (...) {
      --unloadGuard_;
      throw;
    }
    --unloadGuard_;
  } catch (...) {
    window_->Detach();
    window_ = nullptr;
    commonDialog_.reset();
    self_.reset();
    throw;
  }
  window.release();
  if (loadedCount++ == 0) QAccessible::installFactory(DialogAccessible);
}

void F_MAIN::LoadStep() {
  FormWindow& w = *window_;
  w.Panels[0]->setText(w.windowTitle() + QStringLiteral(" (") +
                       Q(TwoDigits(version::Major) + "." + TwoDigits(version::Minor) + "." +
                         TwoDigits(version::Revision)) +
                       QStringLiteral(")"));
  w.Panels[2]->setText(QString::fromUtf8(version::Copyright));
  FillFilterLists();
  toolkit::WidgetForm form(window_, FormName);
  settings::ZUV_RESTORECONTROLS(form);
  FormVisible(true, false);
}

void F_MAIN::FillFilterLists() {
  FormWindow& w = *window_;
  // Each list is filled in one pass: its names are gathered, sorted, and
  // inserted together.
  auto fill = [](QComboBox* box, std::vector<std::string> names) {
    names = support::SortedList(std::move(names));
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) entries << Q(name);
    box->clear();
    box->addItems(entries);
  };
  auto noDocument = [] {
    return host::HostError(host::err::ObjectVariableNotSet,
                           "Objektvariable nicht festgelegt: keine Zeichnung erfasst");
  };

  w.COMB_EntityLayer->clear();
  w.COMB_EntityLayer->addItem(QStringLiteral("*"));
  const std::shared_ptr<host::AcadDocument> document = zuv::CurrentDocument;
  if (!document) throw noDocument();
  std::vector<std::string> layers{"*"};
  {
    auto items = document->Layers();
    if (!items) throw noDocument();
    while (const host::AcadNamedObject* layer = items->Next()) layers.emplace_back(layer->Name());
  }
  fill(w.COMB_EntityLayer, std::move(layers));
  // "*" first, wherever names beginning with punctuation sort.
  w.COMB_EntityLayer->setCurrentIndex(w.COMB_EntityLayer->findText(QStringLiteral("*")));
  w.COMB_EntityLayer->setEditText(Q(
      settings::ZUV_GETSETTING("LayerName", S(w.COMB_EntityLayer->currentText())).AsText()));

  w.COMB_BlockRefName->clear();
  w.COMB_BlockRefName->addItem(QStringLiteral("*"));
  std::vector<std::string> blocks{"*"};
  {
    auto items = document->Blocks();
    if (!items) throw noDocument();
    while (const host::AcadNamedObject* block = items->Next()) {
      const std::string_view name = block->Name();
      if (name.empty() || name.front() != '*') blocks.emplace_back(name);
    }
  }
  fill(w.COMB_BlockRefName, std::move(blocks));
  w.COMB_BlockRefName->setCurrentIndex(w.COMB_BlockRefName->findText(QStringLiteral("*")));
  w.COMB_BlockRefName->setEditText(Q(
      settings::ZUV_GETSETTING("BlockName", S(w.COMB_BlockRefName->currentText())).AsText()));

  if (w.COMB_EntityType->currentIndex() < 0) w.COMB_EntityType->setCurrentIndex(0);
}

void F_MAIN::UpdateBlockFilter() {
  FormWindow& w = *window_;
  const auto showsBlocks = [&w] {
    return exporting::ChoosesBlockReferences(S(w.COMB_EntityType->currentText()));
  };
  w.COMB_BlockRefName->setVisible(showsBlocks());
  w.Label4->setVisible(showsBlocks());
}

void F_MAIN::Show(bool modal) {
  auto keep = shared_from_this();
  Load();
  if (!window_->isVisible())
    window_->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  TakeOwner();
  window_->show();
  if (!modal || !window_) return;
  QEventLoop loop;
  endModal_ = [&loop] { loop.quit(); };
  if (window_ && window_->isVisible()) loop.exec();
  endModal_ = nullptr;
  if (window_) window_->setWindowModality(Qt::NonModal);
  // Outside the window's event handling now: a window unloaded during the
  // modal run can go at once.
  if (pendingDelete_) delete pendingDelete_.data();
}

void F_MAIN::FormVisible(bool Visible, bool ToTop) {
  auto keep = shared_from_this();
  Load();
  if (Visible && ToTop) TakeOwner();
  window_->setVisible(Visible && ToTop);
  if (Visible) {
    // A window manager may minimise it even without a minimise box: a show
    // brings it back as a normal window.
    if (ToTop && window_->isMinimized())
      window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    if (ToTop) {
      const WId handle = window_->winId();
      support::ZUV_SETTOPMOST(handle);
      support::ZUV_SETNOTOPMOST(handle);
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const float screenWidth = static_cast<float>(screen.width() * kTwipsPerPixel);
    const float screenHeight = static_cast<float>(screen.height() * kTwipsPerPixel);
    const settings::SettingValue zero(std::int16_t{0});
    float left = static_cast<float>(settings::ZUV_GETSETTING("Form_X", zero).AsNumber());
    if (left < 0 || left > screenWidth) left = 0;
    window_->move(static_cast<int>(std::lround(left / kTwipsPerPixel)), window_->pos().y());
    float top = static_cast<float>(settings::ZUV_GETSETTING("Form_Y", zero).AsNumber());
    if (top < 0 || top > screenHeight) top = 0;
    window_->move(window_->pos().x(), static_cast<int>(std::lround(top / kTwipsPerPixel)));
    window_->repaint();
  } else {
    WritePosition();
  }
  QCoreApplication::processEvents();
}

void F_MAIN::TakeOwner() {
  // Transient for the host's main window: stays above it, is minimised and
  // restored with it, and stays out of the task bar. No parent widget, so
  // the host's window never deletes the dialog.
  QWidget* host = HostMainWindow(window_);
  if (!host) return;
  window_->winId();
  host->winId();
  QWindow* own = window_->windowHandle();
  QWindow* owner = host->windowHandle();
  if (own && owner && own->transientParent() != owner) own->setTransientParent(owner);
}

void F_MAIN::WritePosition() {
  if (!window_) return;
  const QPoint position = window_->pos();
  settings::ZUV_SAVESETTING("Form_X", static_cast<float>(position.x() * kTwipsPerPixel));
  settings::ZUV_SAVESETTING("Form_Y", static_cast<float>(position.y() * kTwipsPerPixel));
}

void F_MAIN::Activate() {
  FormVisible(true, true);
  if (!window_) return;
  window_->activateWindow();
  QWidget* focus = window_->focusWidget();
  if (!focus || !focus->isVisible()) window_->COMB_EntityType->setFocus(Qt::ActiveWindowFocusReason);
}

bool F_MAIN::QueryUnload(UnloadReason reason) {
  if (!window_) return false;
  toolkit::WidgetForm form(window_, FormName);
  settings::ZUV_SAVECONTROLS(form);
  if (reason == UnloadReason::FormControlMenu) {
    FormVisible(false, true);
    return false;
  }
  WritePosition();
  return true;
}

void F_MAIN::Unload() {
  if (!window_) return;
  if (!MayUnload())
    throw host::HostError(host::err::CannotUnloadInThisContext,
                          "Der Dialog kann jetzt nicht entladen werden: ein Fenster des Add-ins ist "
                          "noch offen");
  auto keep = shared_from_this();
  UnloadWindow(UnloadReason::FormCode);
  if (handlerDepth_ == 0 && pendingDelete_) delete pendingDelete_.data();
}

void F_MAIN::UnloadWindow(UnloadReason reason) {
  if (!window_) return;
  if (!QueryUnload(reason)) return;
  FormWindow* window = window_;
  window_ = nullptr;
  // The factory lives in this library, which may be unloaded once no dialog is left.
  if (--loadedCount == 0) QAccessible::removeFactory(DialogAccessible);
  window->Detach();
  window->hide();
  commonDialog_.reset();
  // Never deleted inside its own event handling: the handler may still be
  // on the stack.
  pendingDelete_ = window;
  window->deleteLater();
  if (endModal_) endModal_();
  self_.reset();
}

void F_MAIN::SelectFileClick() {
  FormWindow& w = *window_;
  zuv::OverwriteConfirmed = false;
  zuv::OverwriteConfirmedFile.clear();
  for (;;) {
    const std::string current = S(w.TXT_FileName->text());
    const std::string chosen =
        support::ZUV_SHOWFILEDIALOG(*commonDialog_, "SAVE", "txt", true, "Datei speichern unter",
                                    current, false, current);
    if (chosen.empty() || !window_) return;
    if (!support::ZUV_FILEEXISTS(chosen)) {
      w.TXT_FileName->setText(Q(chosen));
      zuv::OverwriteConfirmed = true;
      zuv::OverwriteConfirmedFile = chosen;
      return;
    }
    switch (ports_.messages->Show("Datei existiert bereits, überschreiben?",
                                  ports::MsgButtons::YesNoCancel, ports::MsgIcon::None)) {
      case ports::MsgAnswer::Yes:
        w.TXT_FileName->setText(Q(chosen));
        zuv::OverwriteConfirmed = true;
        zuv::OverwriteConfirmedFile = chosen;
        return;
      case ports::MsgAnswer::No:
        if (!window_) return;
        continue;
      default:
        return;
    }
  }
}

void F_MAIN::StartClick() {
  ControlInputs inputs(*window_);
  settings::RegistrySettingsWriter writer;
  WindowWaitPointer waitPointer(window_);
  exporting::ExportContext context{inputs, *ports_.messages, writer, &waitPointer,
                                   zuv::CurrentDocument, zuv::OverwriteConfirmed, nullptr,
                                   &zuv::OverwriteConfirmedFile};
  exporting::RunExport(context);
}

void F_MAIN::Guarded(const std::function<void()>& handler) {
  auto keep = shared_from_this();
  ++handlerDepth_;
  try {
    handler();
  } catch (const std::exception& failure) {
    ReportFailure(host::FailureNumber(std::current_exception()), failure.what());
  } catch (...) {
    ReportFailure(host::err::InvalidProcedureCall, "Unbekannter Fehler");
  }
  --handlerDepth_;
}

void F_MAIN::ReportFailure(int number, const std::string& text) noexcept {
  try {
    ports_.messages->Show("Laufzeitfehler " + std::to_string(number) + ":\n\n" + text,
                          ports::MsgButtons::Ok, ports::MsgIcon::Stop);
  } catch (...) {
    // Nothing more can be reported; the host goes on.
  }
}

}  // namespace zuv::dialog

#include "F_MAIN.moc"
