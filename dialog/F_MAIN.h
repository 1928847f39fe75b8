// The export dialog: element type, layer and block name filters, output file,
// and the start of the export run. The window is a Qt Widgets dialog; it reads
// the drawing only through zuv::CurrentDocument.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "support/Ports.h"
#include "support/ZUV_FILEDIALOG.h"

namespace zuv::dialog {

// The dialog's surroundings: the message boxes and the common file dialog
// (CommonDialog1). Create() uses the toolkit's real ones; tests script them.
struct DialogPorts {
  std::shared_ptr<ports::MessageBoxPort> messages;
  // Makes the dialog's CommonDialog1 when the window loads; owner is the window.
  std::function<std::unique_ptr<support::CommonDialog>(QWidget* owner)> commonDialog;
};

// Why a window unloads, numbered as the platform numbers them.
enum class UnloadReason {
  FormControlMenu = 0,  // the user closed it through its frame: close box, system menu, Alt+F4
  FormCode = 1,         // the program unloaded it (CMD_Close, Escape, the command entry)
  AppWindows = 2,       // the windowing session ends
  AppTaskManager = 3,   // a task manager closes the program
};

class FormWindow;

class F_MAIN : public std::enable_shared_from_this<F_MAIN> {
 public:
  static std::shared_ptr<F_MAIN> Create();                   // real ports
  static std::shared_ptr<F_MAIN> Create(DialogPorts ports);  // tests
  ~F_MAIN();
  F_MAIN(const F_MAIN&) = delete;
  F_MAIN& operator=(const F_MAIN&) = delete;

  // Loads when not loaded (the load step; a failure in it throws
  // host::HostError or std::exception, and the dialog stays not loaded), then
  // shows. modal: runs a nested event loop and returns when the dialog is
  // hidden or unloaded. modeless: returns at once.
  void Show(bool modal);
  // Visible and ToTop: shown, raised, position restored. Visible alone: stays
  // hidden, position restored. Not Visible: hidden, position written. Loads
  // first when not loaded; processes pending events before it returns.
  void FormVisible(bool Visible, bool ToTop);
  // Unload by the program (query unload with reason 1: controls saved,
  // position written), then the window is destroyed. Does nothing when not
  // loaded. Refused with host::HostError err::CannotUnloadInThisContext while
  // one of the dialog's message boxes or its file chooser is open, or its
  // load step runs; the dialog then stays as it is.
  void Unload();
  // False while Unload would be refused.
  bool MayUnload() const;
  bool IsLoaded() const;
  bool IsVisible() const;
  // The dialog window while loaded, else nullptr (tests).
  QWidget* Window() const;
  // Dialogs of this library whose window is loaded (the library must not be
  // unloaded while > 0).
  static int LoadedCount();

  static constexpr const char* FormName = "F_MAIN";

 private:
  explicit F_MAIN(DialogPorts ports);
  friend class FormWindow;

  void Load();
  void LoadStep();
  void FillFilterLists();
  void UpdateBlockFilter();
  void Activate();
  // Returns true when the unload goes on (reason other than 0).
  bool QueryUnload(UnloadReason reason);
  void UnloadWindow(UnloadReason reason);
  void WritePosition();
  // Makes the window transient for the host's main window.
  void TakeOwner();
  void CloseClick();
  void SelectFileClick();
  void StartClick();
  // Runs a window event handler; a failure leaving it is shown as a message box.
  void Guarded(const std::function<void()>& handler);
  void ReportFailure(int number, const std::string& text) noexcept;
  // Connects a control's signal to a handler of this dialog, for the current window only.
  template <class Sender, class Signal>
  void Bind(Sender* sender, Signal signal, void (F_MAIN::*handler)());

  DialogPorts ports_;
  FormWindow* window_ = nullptr;
  std::unique_ptr<support::CommonDialog> commonDialog_;
  std::shared_ptr<F_MAIN> self_;  // keeps a loaded dialog alive
  std::function<void()> endModal_;   // ends a modal Show
  QPointer<QWidget> pendingDelete_;  // an unloaded window awaiting its deferred deletion
  int handlerDepth_ = 0;             // window event handlers running
  int unloadGuard_ = 0;              // message boxes open, load step running
};

}  // namespace zuv::dialog
