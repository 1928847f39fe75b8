// Redraw times of zuv-host's drawing view, what a pan leaves blank, and the
// memory of a drawing's primitives, offscreen.
//
//   zuv-bench-view DRAWING [--size WxH] [--at X Y] [--runs N] [--save DIR]
//
// Loads DRAWING as zuv-host does (reader, view geometry, primitives), shows
// it in a DrawingView of the given size (default 1280x900) and waits until
// the view has its index and coarse picture. Then, at extents and at views
// of 200,000 down to 200 drawing units wide around X Y (default: the centre
// of the generated benchmark drawing's dense part, 3500000 3500000):
//  - redraw: the median and slowest of N (default 15) paints after the
//    view's frames were dropped (Invalidate), and how they were made
//    (painted on the GUI thread, the coarse picture, or a stand-in while
//    the worker paints);
//  - the worker: how long the exact frame took when the view handed it on;
//  - pans by a third of the width (inside the frame's margin) and by one
//    and a half heights (beyond it): the share of 16 x 16 pixel cells that
//    have ink in the exact picture at the new place but none in the first
//    paint after the pan (blank cells), and that first paint's time.
// Memory: the resident set size at its peak during the load and after it
// (the drawing's records kept, as zuv-host keeps them), once the view is
// ready, and at the end. The visible-area index alone: its build (median of
// three), what it holds, and at each view the time of
// the query the view makes for a frame (the visible area and a quarter on
// each side), unlimited and cut at the view's budget. --save DIR writes the exact picture of each view
// to DIR/view-*.png.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DrawingLoader.h"
#include "DrawingView.h"
#include "ViewIndex.h"

namespace {
using zuv::hostapp::DrawingView;
using zuv::hostapp::ViewIndex;

long PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// The resident set size now.
long RssMiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

const char* KindName(DrawingView::PaintStats::Kind k) {
  switch (k) {
    case DrawingView::PaintStats::Kind::Copy: return "copy";
    case DrawingView::PaintStats::Kind::Painted: return "painted";
    case DrawingView::PaintStats::Kind::Coarse: return "coarse";
    case DrawingView::PaintStats::Kind::Interim: return "stand-in";
  }
  return "?";
}

bool WaitSettled(DrawingView& v, int ms = 120000) {
  return QTest::qWaitFor([&] { return v.viewport()->repaint(), v.Settled(); }, ms);
}

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

struct Redraw {
  double median = 0, worst = 0;
  DrawingView::PaintStats stats;
};

Redraw TimeRedraw(DrawingView& v, int runs) {
  std::vector<double> times;
  Redraw r;
  for (int i = 0; i < runs; ++i) {
    v.Invalidate();
    QElapsedTimer t;
    t.start();
    v.viewport()->repaint();
    times.push_back(Ms(t));
    r.stats = v.LastPaint();
    // The stand-in case: let the worker finish before the next run.
    if (!v.Settled()) WaitSettled(v);
  }
  std::sort(times.begin(), times.end());
  r.median = times[times.size() / 2];
  r.worst = times.back();
  return r;
}

// Cells with ink in exact but none in shown.
double BlankShare(const QImage& shown, const QImage& exact, QRgb background, int& blank,
                  int& inked) {
  constexpr int kCell = 16;
  blank = inked = 0;
  for (int y = 0; y + kCell <= exact.height(); y += kCell) {
    for (int x = 0; x + kCell <= exact.width(); x += kCell) {
      bool inkExact = false, inkShown = false;
      for (int j = 0; j < kCell; ++j) {
        for (int i = 0; i < kCell; ++i) {
          inkExact |= exact.pixel(x + i, y + j) != background;
          inkShown |= shown.pixel(x + i, y + j) != background;
        }
      }
      inked += inkExact;
      blank += inkExact && !inkShown;
    }
  }
  return inked ? double(blank) / inked : 0.0;
}

void Pan(DrawingView& v, QPointF by, const char* what) {
  WaitSettled(v);
  v.PanBy(by);
  QElapsedTimer t;
  t.start();
  v.viewport()->repaint();
  const double first = Ms(t);
  const DrawingView::PaintStats stats = v.LastPaint();
  const QImage shown = v.viewport()->grab().toImage();
  t.restart();
  WaitSettled(v);
  const double exactAfter = Ms(t);
  const QImage exact = v.viewport()->grab().toImage();
  int blank = 0, inked = 0;
  const double share = BlankShare(shown, exact, v.backgroundBrush().color().rgb(), blank, inked);
  std::printf("    pan %-18s first paint %7.2f ms (%s), blank cells %d of %d inked (%.2f %%), exact after %.0f ms\n",
              what, first, KindName(stats.kind), blank, inked, share * 100, exactAfter);
}

const char* g_save = nullptr;  // --save DIR: the exact pictures as PNG
const ViewIndex* g_index = nullptr;  // the index built apart, for its queries

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The query of a frame for the current camera, unlimited and at the budget.
void TimeQueries(const DrawingView& v, int runs) {
  if (!g_index) return;
  const QRectF r = v.VisibleSceneRect();
  const QRectF frame = r.adjusted(-r.width() / 4, -r.height() / 4, r.width() / 4, r.height() / 4);
  std::vector<std::uint32_t> out;
  std::vector<double> all, cut;
  std::size_t answers = 0, wide = 0;
  for (int i = 0; i < runs; ++i) {
    ViewIndex::Spans spans{frame};
    QElapsedTimer t;
    t.start();
    g_index->Query(frame, out, SIZE_MAX, &spans);
    all.push_back(t.nsecsElapsed() / 1e3);
    answers = out.size();
    wide = spans.wide;
    t.restart();
    g_index->Query(frame, out, v.Budget(), &spans);
    cut.push_back(t.nsecsElapsed() / 1e3);
  }
  std::printf("    index query: %zu answers (%zu wide) in %.0f us; cut at the budget (%zu) %.0f us\n",
              answers, wide, Median(all), v.Budget(), Median(cut));
}

void Measure(DrawingView& v, const char* what, int runs) {
  const Redraw r = TimeRedraw(v, runs);
  QElapsedTimer t;
  v.Invalidate();
  t.start();
  v.viewport()->repaint();
  WaitSettled(v);
  const double exact = Ms(t);
  if (g_save) {
    std::string name = std::string(g_save) + "/view-" + what + ".png";
    std::replace(name.begin() + std::strlen(g_save), name.end(), ' ', '_');
    v.viewport()->grab().save(QString::fromStdString(name));
  }
  std::printf("  %-34s redraw median %7.2f ms, slowest %7.2f ms (%s, %zu primitives on the GUI thread); exact picture after %.0f ms\n",
              what, r.median, r.worst, KindName(r.stats.kind), r.stats.primitives, exact);
  TimeQueries(v, runs);
  const QSize size = v.viewport()->size();
  Pan(v, QPointF(size.width() / 3.0, 0), "a third across");
  Pan(v, QPointF(0, -size.height() * 1.5), "1.5 heights down");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DRAWING [--size WxH] [--at X Y] [--runs N] [--save DIR]\n",
                 argv[0]);
    return 2;
  }
  int width = 1280, height = 900, runs = 15;
  double atX = 3'500'000, atY = 3'500'000;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      std::sscanf(argv[++i], "%dx%d", &width, &height);
    } else if (!std::strcmp(argv[i], "--at") && i + 2 < argc) {
      atX = std::atof(argv[++i]);
      atY = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) {
      g_save = argv[++i];
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zuv::hostapp::KeepMemoryLean();  // as zuv-host
  QApplication app(argc, argv);

  QElapsedTimer t;
  t.start();
  zuv::hostapp::LoadedDrawing loaded;
  try {
    loaded = zuv::hostapp::LoadDrawing(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const double loadMs = Ms(t);
  auto content = std::make_shared<const zuv::hostapp::geom::Primitives>(std::move(loaded.content));
  // The drawing stays, as in zuv-host (the add-in exports from its records).
  const auto drawing = loaded.drawing;
  const std::size_t entities = drawing->Entities().size();
  std::printf("drawing %s: %zu model-space entities (records %.0f MB), %zu primitives (%.0f MB), %s, loaded and built in %.0f ms\n",
              argv[1], entities, drawing->EntityBytes() / 1e6, content->items.size(),
              content->bytes / 1e6, content->truncated ? "truncated" : "whole", loadMs);
  std::printf("  of which: read with view geometry %.0f ms, primitives %.0f ms; peak RSS of the load %ld MiB, RSS after it %ld MiB\n",
              loaded.readMs, loaded.primitivesMs, PeakRssMiB(), RssMiB());

  DrawingView view;
  view.resize(width, height);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) {
    std::fprintf(stderr, "the view was not shown\n");
    return 1;
  }
  const long shownRss = RssMiB();  // the window, before it shows anything
  t.restart();
  view.ShowPrimitives(content);
  if (!WaitSettled(view)) {
    std::fprintf(stderr, "the view did not settle\n");
    return 1;
  }
  const long readyRss = RssMiB();
  std::printf("view %dx%d: index and coarse picture ready after %.0f ms; RSS %ld MiB (the view's own %+ld MiB: %ld MiB with the window shown empty), peak so far %ld MiB\n",
              width, height, Ms(t), readyRss, readyRss - shownRss, shownRss, PeakRssMiB());

  std::unique_ptr<ViewIndex> index;
  {
    std::vector<double> ms;
    long before = 0, after = 0;
    for (int i = 0; i < 3; ++i) {
      index.reset();
      ::malloc_trim(0);
      before = RssMiB();
      t.restart();
      index = std::make_unique<ViewIndex>(*content);
      ms.push_back(Ms(t));
      ::malloc_trim(0);
      after = RssMiB();
    }
    std::printf("index alone: built in %.0f ms, %.1f MB (what it holds), RSS +%ld MiB\n",
                Median(ms), index->Bytes() / 1e6, after - before);
    g_index = index.get();
  }

  view.ZoomExtents();
  Measure(view, "extents", runs);
  const double unit = content->unit;
  const QPointF origin = content->origin;
  for (const double w : {200'000.0, 20'000.0, 2'000.0, 200.0}) {
    const double h = w * height / width;
    const QRectF world(atX - w / 2, atY - h / 2, w, h);
    view.ShowArea(QRectF((world.topLeft() - origin) / unit, world.size() / unit));
    const std::string what = std::to_string(int(w)) + " units wide";
    Measure(view, what.c_str(), runs);
  }
  std::printf("peak resident set size: %ld MiB, at the end %ld MiB\n", PeakRssMiB(), RssMiB());
  return 0;
}
