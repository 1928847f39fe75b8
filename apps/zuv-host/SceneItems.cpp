#include "SceneItems.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

namespace zuv::hostapp {
namespace {
constexpr double kCrossPixels = 3.0;
constexpr double kMinTextPixels = 1.5;  // smaller texts are not painted
// Line distance of multi-line texts, in text heights.
constexpr double kLineSpacing = 5.0 / 3.0;

const QFont& ReferenceFont() {
  static const QFont font = [] {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(100);
    return f;
  }();
  return font;
}

double Length(const QPointF& v) { return std::hypot(v.x(), v.y()); }
}  // namespace

PointsItem::PointsItem(std::vector<QPointF> points, QColor color, Style style)
    : points_(std::move(points)), color_(color), style_(style) {
  if (points_.empty()) return;
  double x0 = points_[0].x(), x1 = x0, y0 = points_[0].y(), y1 = y0;
  for (const QPointF& p : points_) {
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  // The crosses reach a few pixels past their points; without knowing the
  // zoom, leave some room so that a single point is never culled.
  double pad = std::max({x1 - x0, y1 - y0, 1.0}) * 0.01;
  bounds_ = QRectF(QPointF(x0 - pad, y0 - pad), QPointF(x1 + pad, y1 + pad));
  setFlag(ItemUsesExtendedStyleOption, true);
}

QRectF PointsItem::boundingRect() const { return bounds_; }

void PointsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                       QWidget*) {
  const QTransform toDevice = painter->worldTransform();
  const QRectF exposed = option->exposedRect;
  const double s = std::max(Scale(toDevice), 1e-300);
  const QRectF visible = exposed.adjusted(-8 / s, -8 / s, 8 / s, 8 / s);
  painter->save();
  painter->resetTransform();
  QPen pen(color_, 0);
  pen.setCosmetic(true);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  const double r = style_ == Style::Marker ? kCrossPixels + 1 : kCrossPixels;
  for (const QPointF& p : points_) {
    if (!visible.contains(p)) continue;
    const QPointF d = toDevice.map(p);
    painter->drawLine(QPointF(d.x() - r, d.y()), QPointF(d.x() + r, d.y()));
    painter->drawLine(QPointF(d.x(), d.y() - r), QPointF(d.x(), d.y() + r));
    if (style_ == Style::Marker) painter->drawRect(QRectF(d.x() - r, d.y() - r, 2 * r, 2 * r));
  }
  painter->restore();
}

double PointsItem::Scale(const QTransform& t) {
  return std::sqrt(std::abs(t.determinant()));
}

TextsItem::TextsItem(std::vector<SceneText> texts) {
  const QFontMetricsF fm(ReferenceFont());
  const double cap = fm.capHeight();
  const double lineStep = cap * kLineSpacing;
  entries_.reserve(texts.size());
  for (SceneText& t : texts) {
    Entry e;
    e.lines = t.text.split(QLatin1Char('\n'));
    double width = 0;
    for (const QString& line : e.lines) width = std::max(width, fm.horizontalAdvance(line));
    const double x = -width * t.hAlign / 2.0;
    const double extra = lineStep * (e.lines.size() - 1);
    // Baseline of the first line, in font units (y down) from the alignment
    // point.
    double base = 0;
    switch (t.vAlign) {
      case 1: base = -fm.descent() - extra; break;
      case 2: base = cap / 2 - extra / 2; break;
      case 3: base = cap; break;
      default: base = 0;
    }
    e.local = QRectF(QPointF(x, base - fm.ascent()), QPointF(x + width, base + extra + fm.descent()));
    const QPointF b = t.baseline / cap;
    const QPointF u = t.up / cap;
    e.glyphs = QTransform(b.x(), b.y(), -u.x(), -u.y(), t.position.x(), t.position.y());
    e.bounds = e.glyphs.mapRect(e.local);
    e.text = std::move(t);
    bounds_ |= e.bounds;
    entries_.push_back(std::move(e));
  }
  setFlag(ItemUsesExtendedStyleOption, true);
}

void TextsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  const QTransform toDevice = painter->worldTransform();
  const double pixelsPerUnit = std::sqrt(std::abs(toDevice.determinant()));
  const QRectF exposed = option->exposedRect;
  const QFontMetricsF fm(ReferenceFont());
  const double lineStep = fm.capHeight() * kLineSpacing;
  painter->setFont(ReferenceFont());
  for (const Entry& e : entries_) {
    if (Length(e.text.up) * pixelsPerUnit < kMinTextPixels) continue;
    if (!exposed.intersects(e.bounds)) continue;
    painter->save();
    painter->setTransform(e.glyphs, true);
    painter->setPen(e.text.color);
    const double base = e.local.top() + fm.ascent();
    for (int i = 0; i < e.lines.size(); ++i) {
      const double w = fm.horizontalAdvance(e.lines[i]);
      const double x = e.local.left() + (e.local.width() - w) * e.text.hAlign / 2.0;
      painter->drawText(QPointF(x, base + lineStep * i), e.lines[i]);
    }
    painter->restore();
  }
}

}  // namespace zuv::hostapp
