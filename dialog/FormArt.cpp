/*
 * Turns SVG texts held in the program into icons, through one shared helper that rasterises a
 * picture once per listed pixel size. Nothing is cached, so each call draws all its sizes again,
 * and the application object must exist first because pixmaps depend on it.
 */
#include "dialog/FormArt.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <initializer_list>

namespace zuv::dialog {

namespace {

// A 16-unit grid, so the lines fall on whole pixels at 16 px and its multiples.
constexpr char kWindowIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
  <rect x="1.5" y="1.5" width="13" height="13" rx="0.5" fill="#ffffff" stroke="#404040"/>
  <path d="M3.5 3v9.5H13" fill="none" stroke="#0060c0"/>
  <path d="M2.5 4.5l1-1.5 1 1.5M11.5 11.5l1.5 1-1.5 1" fill="none" stroke="#0060c0" stroke-width="0.7"/>
  <circle cx="9.5" cy="6.5" r="2" fill="#d02020"/>
</svg>)";

// Paint order matters: the front flap comes second and covers the lower part of the back.
constexpr char kOpenFolderSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
  <path d="M1.5 13.5v-10h4l1 1h6v3" fill="#e6b828" stroke="#806000" stroke-linejoin="round"/>
  <path d="M1.5 13.5l2-6h12l-2.5 6z" fill="#ffdc5a" stroke="#806000" stroke-linejoin="round"/>
</svg>)";

QIcon Rendered(const char* svg, std::initializer_list<int> sizes) {
  // fromRawData does not copy, so the text must outlive the array; both callers pass static
  // constants.
  QSvgRenderer renderer(QByteArray::fromRawData(svg, static_cast<qsizetype>(qstrlen(svg))));
  QIcon icon;
  for (int size : sizes) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, and the shapes leave parts of it uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The view box is stretched over the whole pixmap: at 32 px the factor is 2, so a one-unit
    // stroke centred on 1.5 covers pixels 2 and 3.
    renderer.render(&painter);
    // Ends painting before the icon takes the pixmap; the painter would otherwise stay active
    // until the loop body ends.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon WindowIcon() { return Rendered(kWindowIconSvg, {16, 20, 24, 32, 40, 48, 64, 128, 256}); }

QIcon OpenFolderIcon() { return Rendered(kOpenFolderSvg, {16, 20, 24, 32, 40, 48, 64}); }

}  // namespace zuv::dialog
