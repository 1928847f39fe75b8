#include "dialog/FormArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuv::dialog {

namespace {
QPixmap Canvas() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  return pixmap;
}
}  // namespace

QIcon WindowIcon() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  p.drawRect(1, 1, 13, 13);
  p.setPen(QColor(0, 96, 192));
  p.drawLine(3, 12, 12, 12);  // x axis
  p.drawLine(3, 12, 3, 3);    // y axis
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(208, 32, 32));
  p.drawEllipse(QPoint(9, 6), 2, 2);
  p.end();
  return QIcon(pixmap);
}

QIcon OpenFolderIcon() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor outline(128, 96, 0);
  // Back of the folder with its tab.
  p.setPen(outline);
  p.setBrush(QColor(230, 184, 40));
  QPainterPath back;
  back.moveTo(1, 3);
  back.lineTo(5, 3);
  back.lineTo(6, 4);
  back.lineTo(12, 4);
  back.lineTo(12, 13);
  back.lineTo(1, 13);
  back.closeSubpath();
  p.drawPath(back);
  // The opened front flap.
  p.setBrush(QColor(255, 220, 90));
  const QPointF flap[] = {{3, 7}, {15, 7}, {12, 13}, {1, 13}};
  p.drawPolygon(flap, 4);
  p.end();
  return QIcon(pixmap);
}

}  // namespace zuv::dialog
