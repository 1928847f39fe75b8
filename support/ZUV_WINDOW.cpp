/*
 * Both functions find the widget by its native handle and act on its top-level window, so the
 * handle of a child widget serves as well.
 */
#include "support/ZUV_WINDOW.h"

namespace zuv::support {

void ZUV_SETTOPMOST(WId hWnd) {
  QWidget* window = QWidget::find(hWnd);
  if (!window) return;
  window = window->window();
  window->raise();
  window->activateWindow();
}

void ZUV_SETNOTOPMOST(WId hWnd) {
  QWidget* window = QWidget::find(hWnd);
  if (!window) return;
  window = window->window();
  if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  // Changing the flags re-creates the native window and hides it.
  const bool visible = window->isVisible();
  // Read before the flag changes, as the re-created window might be placed elsewhere.
  const QPoint position = window->pos();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  window->move(position);
  if (visible) window->show();
}

}  // namespace zuv::support
