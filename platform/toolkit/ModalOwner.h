// The owner of a modal message box or file chooser: while one is open the
// owner's window stays below it; when it closes, the owner's window is the
// active window again and the control that had the focus has it again.
#pragma once

#include <QPointer>
#include <QWidget>

namespace zuv::toolkit {

class FocusReturn {
 public:
  // owner: the widget whose window owns the modal one; may be null.
  explicit FocusReturn(QWidget* owner);
  ~FocusReturn();
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
};

// The smallest width at which a window titled `title` shows its whole title
// in a window manager's caption bar (with room for its icon and buttons).
int WidthForTitle(const QString& title, const QFont& font);

}  // namespace zuv::toolkit
