#include "platform/toolkit/ModalOwner.h"

#include <QApplication>
#include <QFontMetrics>

namespace zuv::toolkit {

FocusReturn::FocusReturn(QWidget* owner) {
  if (!owner) return;
  window_ = owner->window();
  focus_ = window_->focusWidget();
}

FocusReturn::~FocusReturn() {
  if (!window_ || !window_->isVisible()) return;
  window_->raise();
  window_->activateWindow();
  if (focus_ && focus_->window() == window_ && focus_->isVisible() && focus_->isEnabled())
    focus_->setFocus(Qt::ActiveWindowFocusReason);
}

int WidthForTitle(const QString& title, const QFont& font) {
  // Caption fonts are mostly bold and larger than the dialog font; the bar
  // also holds the window icon and up to three buttons.
  QFont caption(font);
  caption.setBold(true);
  if (caption.pointSizeF() > 0) caption.setPointSizeF(caption.pointSizeF() * 1.25);
  return QFontMetrics(caption).horizontalAdvance(title) + 4 * QFontMetrics(caption).height() + 32;
}

}  // namespace zuv::toolkit
