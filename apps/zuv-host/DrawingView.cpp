#include "DrawingView.h"

#include <malloc.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <latch>

#include "ViewIndex.h"
#include "geometry/PrimitivePainter.h"

namespace zuv::hostapp {
namespace {
constexpr double kWheelStep = 1.2;  // per notch of 120 eighths of a degree
constexpr double kMaxPixelsPerUnit = 1e7;  // per drawing unit
// Keep the scene's coordinates times the scale well inside what Qt's
// painting maps through integers.
constexpr double kMaxDevice = 1e15;
constexpr double kMinScale = 1e-5;
// An arrow key moves the drawing by this part of the view.
constexpr double kKeyPanPart = 0.125;
// A press and release closer than this (pixels) is a click, not a pan.
constexpr int kClickSlop = 4;
// Margins of a frame around the viewport, as a share of its size on each
// side: a frame painted on the GUI thread is cheap to paint again, one from
// the worker has to last a longer pan.
constexpr double kSyncMargin = 0.25;
constexpr double kWorkerMargin = 0.5;
// Point crosses and markers reach this far beyond their position.
constexpr double kMarkPixels = 8;
// The worker shows the coarse picture while it paints it, this often.
constexpr qint64 kPartialMs = 250;
constexpr int kCoarseDelayMs = 300;
constexpr int kCancelCheck = 256;  // primitives between looks at the cancel flag
// A frame painted on the GUI thread takes about this long at most (ns).
constexpr double kPaintTargetNs = 8e6;
// Drawings with more primitives get their index on the worker and a
// coarse picture.
constexpr std::size_t kCoarseMinimum = 20000;
// Work of a primitive that spans more than half a frame, against 1 for
// the others.
constexpr double kLongWork = 16;
// Frames of this many primitives or more are painted in bands side by side.
constexpr std::size_t kBandMinimum = 256;
constexpr int kBands = 3;
// Qt clips a line to the band and starts it anew there; the first rows
// after such a start differ a little from the line drawn whole.
constexpr int kBandOverlap = 32;  // pixels

bool SameScale(double a, double b) { return a == b; }
}  // namespace

DrawingView::DrawingView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The view paints every pixel of the viewport itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  workers_.setMaxThreadCount(1);
  workers_.setExpiryTimeout(-1);
  indexer_.setMaxThreadCount(1);
  for (QThreadPool* pool : {&guiBands_, &workerBands_}) {
    pool->setMaxThreadCount(kBands - 1);
    pool->setExpiryTimeout(-1);
  }
  coarseDelay_.setSingleShot(true);
  coarseDelay_.setInterval(kCoarseDelayMs);
  connect(&coarseDelay_, &QTimer::timeout, this, &DrawingView::RequestCoarse);
}

DrawingView::~DrawingView() {
  ++frameGeneration_;
  ++contentGeneration_;
  workers_.clear();
  workers_.waitForDone();
  indexer_.clear();
  indexer_.waitForDone();
}

void DrawingView::ShowPrimitives(std::shared_ptr<const geom::Primitives> primitives) {
  ++frameGeneration_;
  ++contentGeneration_;
  content_ = Content{std::move(primitives), nullptr};
  frame_ = Frame();
  coarse_ = Frame();
  frameRunning_ = coarseRunning_ = preparing_ = false;
  if (content_.primitives && content_.primitives->items.size() > CoarseMinimum()) {
    StartPreparing();
  } else if (content_.primitives) {
    content_.index = std::make_shared<const ViewIndex>(*content_.primitives);
  }
  ZoomExtents();
  if (preparing_) RequestCoarse();
}

void DrawingView::StartPreparing() {
  preparing_ = true;
  const std::uint64_t mine = contentGeneration_;
  auto primitives = content_.primitives;
  // Beside the coarse picture, which needs no index.
  indexer_.start([this, primitives, mine] {
    auto index = std::make_shared<const ViewIndex>(*primitives);
    // What building it took in passing goes back to the system.
    ::malloc_trim(0);
    QMetaObject::invokeMethod(
        this,
        [this, index, mine] {
          if (mine != contentGeneration_) return;
          content_.index = index;
          preparing_ = false;
          viewport()->update();
        },
        Qt::QueuedConnection);
  });
}

QRectF DrawingView::VisibleSceneRect() const {
  const QSizeF view = viewport()->size();
  return QRectF(centre_.x() - view.width() / 2 / scale_, centre_.y() - view.height() / 2 / scale_,
                view.width() / scale_, view.height() / scale_);
}

QRectF DrawingView::VisibleArea() const {
  const QRectF r = VisibleSceneRect();
  if (!content_.primitives) return r;
  const double unit = content_.primitives->unit;
  const QPointF origin = content_.primitives->origin;
  return QRectF(r.topLeft() * unit + origin, r.size() * unit);
}

QPointF DrawingView::mapToScene(const QPointF& p) const {
  const QSizeF view = viewport()->size();
  return QPointF(centre_.x() + (p.x() - view.width() / 2) / scale_,
                 centre_.y() - (p.y() - view.height() / 2) / scale_);
}

QPoint DrawingView::mapFromScene(const QPointF& q) const {
  const QSizeF view = viewport()->size();
  return QPointF((q.x() - centre_.x()) * scale_ + view.width() / 2,
                 (centre_.y() - q.y()) * scale_ + view.height() / 2)
      .toPoint();
}

double DrawingView::ExtentsScale() const {
  QRectF r = content_.primitives ? content_.primitives->bounds : QRectF();
  if (!std::isfinite(r.width()) || !std::isfinite(r.height()) || !r.isValid())
    r = QRectF(-1, -1, 2, 2);
  const double w = std::max(r.width(), r.height() * 1e-9) + 1e-12;
  const double h = std::max(r.height(), r.width() * 1e-9) + 1e-12;
  const QSizeF view = viewport()->size();
  return std::min(std::max(view.width(), 16.0) / w, std::max(view.height(), 16.0) / h) * 0.95;
}

void DrawingView::ZoomExtents() {
  QRectF r = content_.primitives ? content_.primitives->bounds : QRectF();
  if (!std::isfinite(r.width()) || !std::isfinite(r.height()) || !r.isValid())
    r = QRectF(-1, -1, 2, 2);
  centre_ = r.center();
  scale_ = ExtentsScale();
  Apply();
}

void DrawingView::ShowArea(const QRectF& r) {
  const QRectF n = r.normalized();
  if (!std::isfinite(n.width()) || !std::isfinite(n.height()) || !(n.width() > 0 || n.height() > 0))
    return;
  const QSizeF view = viewport()->size();
  centre_ = n.center();
  scale_ = std::min(view.width() / std::max(n.width(), 1e-300),
                    view.height() / std::max(n.height(), 1e-300));
  Apply();
}

double DrawingView::MaxScale() const {
  const double unit = content_.primitives ? content_.primitives->unit : 1.0;
  const double far = std::max({std::abs(centre_.x()), std::abs(centre_.y()), 1e-300});
  return std::min(kMaxPixelsPerUnit * unit, kMaxDevice / far);
}

double DrawingView::MinScale() const {
  // The whole drawing no smaller than a few pixels.
  const QRectF b = content_.primitives ? content_.primitives->bounds : QRectF();
  const double size = std::max({b.width(), b.height(), 1e-9});
  return std::min(std::max(8.0 / size, kMinScale), MaxScale());
}

void DrawingView::Apply() {
  scale_ = std::clamp(scale_, MinScale(), MaxScale());
  viewport()->update();
  emit CameraChanged();
}

void DrawingView::ZoomAt(const QPoint& viewPos, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const QPointF fixed = mapToScene(viewPos);
  const QPointF offset = centre_ - fixed;  // scene units at the old scale
  const double old = scale_;
  scale_ = std::clamp(scale_ * factor, MinScale(), MaxScale());
  centre_ = fixed + offset * (old / scale_);
  Apply();
}

void DrawingView::PanBy(const QPointF& pixels) {
  centre_ -= QPointF(pixels.x() / scale_, -pixels.y() / scale_);
  Apply();
}

void DrawingView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) {
    event->ignore();
    return;
  }
  ZoomAt(event->position().toPoint(), std::pow(kWheelStep, notches));
  event->accept();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    panning_ = true;
    lastPanPos_ = event->position().toPoint();
    pressPos_ = lastPanPos_;
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (panning_) {
    PanBy(pos - lastPanPos_);
    lastPanPos_ = pos;
  }
  emit CursorMoved(mapToScene(pos));
  event->accept();
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
  if (panning_ && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
    panning_ = false;
    viewport()->unsetCursor();
    event->accept();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && (at - pressPos_).manhattanLength() < kClickSlop)
      emit Clicked(mapToScene(at));
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    ZoomExtents();
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home: ZoomExtents(); return;
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomAt(viewport()->rect().center(), kWheelStep); return;
    case Qt::Key_Minus: ZoomAt(viewport()->rect().center(), 1 / kWheelStep); return;
    // The arrow moves the view over the drawing, as a scroll bar would.
    case Qt::Key_Left: PanBy({viewport()->width() * kKeyPanPart, 0}); return;
    case Qt::Key_Right: PanBy({-viewport()->width() * kKeyPanPart, 0}); return;
    case Qt::Key_Up: PanBy({0, viewport()->height() * kKeyPanPart}); return;
    case Qt::Key_Down: PanBy({0, -viewport()->height() * kKeyPanPart}); return;
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

void DrawingView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QSize old = event->oldSize(), now = viewport()->size();
  // The first real size of a view that zoomed before it was shown.
  if (old.width() < 16 || old.height() < 16 || now.width() < 16 || now.height() < 16) {
    ZoomExtents();
  } else {
    // The centre stays, and what was visible stays visible.
    scale_ *= std::min(double(now.width()) / old.width(), double(now.height()) / old.height());
    Apply();
  }
  if (coarse_.Valid() && std::abs(ExtentsScale() / coarse_.scale - 1) > 0.05) coarseDelay_.start();
}

QRectF DrawingView::FrameRect(double margin) const {
  // Whole viewport pixels, so that a frame moved by whole pixels stays sharp.
  const QSizeF view = viewport()->size();
  const double mx = std::round(margin * view.width()), my = std::round(margin * view.height());
  const QPointF lowLeft = mapToScene(QPointF(-mx, view.height() + my));
  const QPointF highRight = mapToScene(QPointF(view.width() + mx, -my));
  return QRectF(lowLeft, highRight);
}

QRectF DrawingView::Placed(const Frame& f) const {
  const QSizeF view = viewport()->size();
  const QPointF topLeft((f.scene.left() - centre_.x()) * scale_ + view.width() / 2,
                        (centre_.y() - f.scene.bottom()) * scale_ + view.height() / 2);
  return QRectF(topLeft, f.scene.size() * scale_);
}

bool DrawingView::Covers(const Frame& f) const {
  if (!f.Valid() || !SameScale(f.scale, scale_)) return false;
  return Placed(f).adjusted(-0.5, -0.5, 0.5, 0.5).contains(QRectF(viewport()->rect()));
}

std::size_t DrawingView::Budget() const {
  if (fixedBudget_) return fixedBudget_;
  const double n = kPaintTargetNs / std::max(nsPerPrimitive_, 1.0);
  return std::size_t(std::clamp(n, 100.0, 20000.0));
}

std::size_t DrawingView::CoarseMinimum() const {
  return fixedBudget_ ? fixedBudget_ : kCoarseMinimum;
}

QRectF DrawingView::Padded(const QRectF& area, double scale) {
  const double pad = kMarkPixels / scale;
  return area.adjusted(-pad, -pad, pad, pad);
}

double DrawingView::Work(std::size_t n, std::size_t wide) {
  // A primitive that spans much of the frame (a long line across it) costs
  // as many pixels as a good many small ones.
  return double(n - wide) + double(wide) * kLongWork;
}

bool DrawingView::Cheap(const QRectF& area, Order* order) const {
  const std::size_t budget = Budget();
  if (!content_.primitives || !content_.index) return false;
  Order local;
  Order& answer = order ? *order : local;
  ViewIndex::Spans spans{area};
  if (!content_.index->Query(Padded(area, scale_), answer.ids, budget, &spans)) return false;
  answer.work = Work(answer.ids.size(), spans.wide);
  return fixedBudget_ || answer.work <= double(budget);
}

bool DrawingView::Render(const Content& content, Frame& f, qreal dpr, const QColor& background,
                         QThreadPool* helpers, const Order* given,
                         const std::atomic<std::uint64_t>* generation, std::uint64_t mine,
                         const std::function<void(const Frame&)>& partial, RenderTiming* timing) {
  const auto cancelled = [&] { return generation && generation->load() != mine; };
  if (cancelled()) return false;
  const double sx = f.scene.width() * f.scale * dpr, sy = f.scene.height() * f.scale * dpr;
  const QSize pixels(std::clamp(int(std::ceil(sx)), 1, 16384),
                     std::clamp(int(std::ceil(sy)), 1, 16384));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  const geom::Primitives& all = *content.primitives;
  Order queried;
  const Order* order = given;
  if (!order && content.index) {
    ViewIndex::Spans spans{f.scene};
    content.index->Query(Padded(f.scene, f.scale), queried.ids, SIZE_MAX, &spans);
    queried.work = Work(queried.ids.size(), spans.wide);
    order = &queried;
  }
  const std::size_t n = order ? order->ids.size() : all.items.size();
  QElapsedTimer timer;
  timer.start();
  // Bands of rows painted side by side, each taller than its share by the
  // overlap. The coarse picture, shown while it grows, is painted in one.
  const int bands =
      partial || n < kBandMinimum || !helpers ? 1 : std::min(kBands, pixels.height());
  std::vector<QImage> bandImages(bands);
  std::atomic<bool> stopped{false};
  const auto top = [&](int band) {
    return std::max(0, pixels.height() * band / bands - (band > 0 ? kBandOverlap : 0));
  };
  const auto paintBand = [&](int band) {
    const int y0 = top(band);
    const int y1 = std::min(pixels.height(), pixels.height() * (band + 1) / bands +
                                                 (band + 1 < bands ? kBandOverlap : 0));
    QImage& rows = bands == 1 ? image : bandImages[band];
    if (bands > 1) {
      rows = QImage(pixels.width(), y1 - y0, image.format());
      rows.fill(background);
    }
    rows.setDevicePixelRatio(dpr);
    QPainter painter(&rows);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Scene to the band's logical pixels, Y up.
    painter.setWorldTransform(QTransform(f.scale, 0, 0, -f.scale, -f.scene.left() * f.scale,
                                         f.scene.bottom() * f.scale - y0 / dpr));
    geom::PrimitivePainter paint(painter, f.scale * dpr, background);
    QElapsedTimer sincePartial;
    sincePartial.start();
    for (std::size_t k = 0; k < n; ++k) {
      if (k % kCancelCheck == 0 && k > 0) {
        if (stopped || cancelled()) {
          stopped = true;
          return;
        }
        if (partial && sincePartial.elapsed() > kPartialMs) {
          // The raster engine paints straight into the image's pixels.
          Frame copy{image.copy(), f.scene, f.scale};
          copy.image.setDevicePixelRatio(dpr);
          partial(copy);
          sincePartial.restart();
        }
      }
      paint.Paint(all, all.items[order ? order->ids[k] : k]);
    }
  };
  {
    // On threads that last (fonts and glyph caches are per thread).
    std::latch done(bands - 1);
    for (int band = 1; band < bands; ++band) {
      helpers->start([&paintBand, &done, band] {
        paintBand(band);
        done.count_down();
      });
    }
    paintBand(0);
    done.wait();
  }
  if (stopped) return false;
  for (int band = 0; band < bands && bands > 1; ++band) {
    const int y0 = pixels.height() * band / bands, y1 = pixels.height() * (band + 1) / bands;
    const QImage& rows = bandImages[band];
    for (int y = y0; y < y1; ++y)
      std::memcpy(image.scanLine(y), rows.constScanLine(y - top(band)),
                  std::size_t(image.bytesPerLine()));
  }
  image.setDevicePixelRatio(dpr);
  f.image = std::move(image);
  if (timing)
    *timing = RenderTiming{n, order ? order->work : double(n),
                           double(timer.nsecsElapsed())};
  return true;
}

void DrawingView::Learn(const RenderTiming& t) {
  // Too few to tell the cost of a primitive from the cost of a frame.
  if (t.primitives < 200) return;
  const double ns = t.ns / std::max(t.work, 1.0);
  nsPerPrimitive_ = nsPerPrimitive_ * 0.5 + ns * 0.5;
}

void DrawingView::RequestFrame() {
  if (!content_.index) return;  // asked again once the index is there
  const QRectF visible = VisibleSceneRect();
  if (frameRunning_ && SameScale(frameRunningScale_, scale_) && frameRunningRect_.contains(visible))
    return;
  const std::uint64_t mine = ++frameGeneration_;
  frameRunning_ = true;
  frameRunningScale_ = scale_;
  frameRunningRect_ = FrameRect(kWorkerMargin);
  Content content = content_;
  Frame f{QImage(), frameRunningRect_, scale_};
  const qreal dpr = viewport()->devicePixelRatioF();
  const QColor background = background_;
  workers_.start([this, content, f, dpr, background, mine]() mutable {
    RenderTiming timing;
    if (!Render(content, f, dpr, background, &workerBands_, nullptr, &frameGeneration_, mine, {},
                &timing))
      return;
    QMetaObject::invokeMethod(
        this,
        [this, f = std::move(f), mine, timing]() mutable {
          Learn(timing);
          if (mine == frameGeneration_) frameRunning_ = false;
          if (!SameScale(f.scale, scale_)) return;
          frame_ = std::move(f);
          viewport()->update();
          emit PictureArrived();
        },
        Qt::QueuedConnection);
  });
}

void DrawingView::RequestCoarse() {
  if (!content_.primitives || content_.primitives->items.size() <= CoarseMinimum()) return;
  if (coarseRunning_) {
    coarseDelay_.start();  // once the running one is done
    return;
  }
  const std::uint64_t mine = contentGeneration_;
  coarseRunning_ = true;
  const double scale = ExtentsScale();
  coarseRunningScale_ = scale;
  const QRectF b = content_.primitives->bounds;
  const double pad = kMarkPixels / scale;
  Frame f{QImage(), b.adjusted(-pad, -pad, pad, pad), scale};
  // Without the index: the coarse picture shows everything.
  Content content{content_.primitives, nullptr};
  const qreal dpr = viewport()->devicePixelRatioF();
  const QColor background = background_;
  const auto deliver = [this, mine](Frame frame, bool done) {
    QMetaObject::invokeMethod(
        this,
        [this, frame = std::move(frame), mine, done]() mutable {
          if (mine != contentGeneration_) return;
          if (done) coarseRunning_ = false;
          // A partial picture only stands in for a missing one.
          if (!done && coarse_.Valid()) return;
          coarse_ = std::move(frame);
          viewport()->update();
          if (done) emit PictureArrived();
        },
        Qt::QueuedConnection);
  };
  workers_.start([content, f, dpr, background, mine, deliver, this]() mutable {
    if (!Render(content, f, dpr, background, nullptr, nullptr, &contentGeneration_, mine,
                [&](const Frame& part) { deliver(part, false); }))
      return;
    deliver(std::move(f), true);
  });
}

void DrawingView::Invalidate() {
  ++frameGeneration_;
  frameRunning_ = false;
  frame_ = Frame();
  viewport()->update();
}

bool DrawingView::Settled() const {
  if (!content_.primitives) return true;
  if (preparing_ || coarseRunning_ || frameRunning_) return false;
  if (Covers(frame_)) return true;
  if (coarse_.Valid() && scale_ <= coarse_.scale) return true;
  return Cheap(FrameRect(kSyncMargin));
}

void DrawingView::DrawScaled(QPainter& painter, const Frame& f) const {
  // Only the part that lands in the viewport: a frame scaled up much is
  // mostly outside.
  const QRectF placed = Placed(f);
  const QRectF target = placed & QRectF(viewport()->rect());
  if (target.isEmpty()) return;
  const double kx = f.image.width() / placed.width(), ky = f.image.height() / placed.height();
  const QRectF source((target.left() - placed.left()) * kx, (target.top() - placed.top()) * ky,
                      target.width() * kx, target.height() * ky);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(target, f.image, source);
}

void DrawingView::PaintInterim(QPainter& painter) {
  painter.fillRect(viewport()->rect(), background_);
  if (coarse_.Valid()) DrawScaled(painter, coarse_);
  // A frame at another scale is only a stand-in; one at this scale is exact
  // where it reaches.
  if (frame_.Valid()) DrawScaled(painter, frame_);
}

void DrawingView::PaintOverlay(QPainter&) {}

void DrawingView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  last_ = PaintStats();
  if (!content_.primitives) {
    painter.fillRect(viewport()->rect(), background_);
  } else if (Covers(frame_)) {
    painter.drawImage(Placed(frame_).topLeft().toPoint(), frame_.image);
    // Running out of margin: a new frame before the pan reaches the edge.
    const QRectF inner = Placed(frame_).adjusted(viewport()->width() * kSyncMargin / 2,
                                                 viewport()->height() * kSyncMargin / 2,
                                                 -viewport()->width() * kSyncMargin / 2,
                                                 -viewport()->height() * kSyncMargin / 2);
    if (!inner.contains(QRectF(viewport()->rect())) && !Cheap(FrameRect(kSyncMargin)))
      RequestFrame();
  } else if (Order order; Cheap(FrameRect(kSyncMargin), &order)) {
    Frame f{QImage(), FrameRect(kSyncMargin), scale_};
    RenderTiming timing;
    Render(content_, f, viewport()->devicePixelRatioF(), background_, &guiBands_, &order, nullptr,
           0, {}, &timing);
    Learn(timing);
    last_.primitives = timing.primitives;
    frame_ = std::move(f);
    painter.drawImage(Placed(frame_).topLeft().toPoint(), frame_.image);
    last_.kind = PaintStats::Kind::Painted;
  } else if (coarse_.Valid() && scale_ <= coarse_.scale) {
    painter.fillRect(viewport()->rect(), background_);
    DrawScaled(painter, coarse_);
    last_.kind = PaintStats::Kind::Coarse;
  } else {
    PaintInterim(painter);
    // At the scale of the coarse picture being painted, it stands for the
    // frame once it is there.
    if (!(coarseRunning_ && scale_ <= coarseRunningScale_)) RequestFrame();
    last_.kind = PaintStats::Kind::Interim;
  }
  PaintOverlay(painter);
}

}  // namespace zuv::hostapp
