#include "ViewIndex.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <span>

#include "support/Threads.h"

namespace zuv::hostapp {
namespace {
using Extent = geom::Primitives::Extent;

constexpr std::size_t kLeaf = 8;    // primitives a leaf holds
constexpr std::size_t kFanout = 8;  // children of an inner node
constexpr int kMaxQ = 0xFFFF;
// Boxes this far out go to the list (their coordinates' differences, and
// single precision, would overflow).
constexpr double kReach = 1e30;
// The deepest tree: 2^32 primitives.
constexpr int kMaxHeight = 12;

bool Finite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom());
}

// A closed rectangle as its edges.
struct Edges {
  double l, t, r, b;
};

// Liang-Barsky: whether the segment a-b meets the closed rectangle e.
bool SegmentMeets(double ax, double ay, double bx, double by, const Edges& e) {
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0, t1 = 1;
  const auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  return clip(-dx, ax - e.l) && clip(dx, e.r - ax) && clip(-dy, ay - e.t) && clip(dy, e.b - ay);
}

// Whether the segment a-b meets the closed rectangle e, its box known to
// meet e: e's corners are not all on one side of the line.
bool LineMeets(double ax, double ay, double bx, double by, const Edges& e) {
  const double dx = bx - ax, dy = by - ay;
  const double l = dy * (e.l - ax), r = dy * (e.r - ax);
  const double t = dx * (e.t - ay), b = dx * (e.b - ay);
  const double c[4] = {l - t, l - b, r - t, r - b};
  const double lo = std::min(std::min(c[0], c[1]), std::min(c[2], c[3]));
  const double hi = std::max(std::max(c[0], c[1]), std::max(c[2], c[3]));
  return lo <= 0 && hi >= 0;
}

bool PointsMeet(std::span<const QPointF> pts, bool closed, bool pairs, const Edges& e) {
  if (pts.size() == 1)
    return e.l <= pts[0].x() && pts[0].x() <= e.r && e.t <= pts[0].y() && pts[0].y() <= e.b;
  const auto meets = [&](const QPointF& a, const QPointF& b) {
    return SegmentMeets(a.x(), a.y(), b.x(), b.y(), e);
  };
  const std::size_t step = pairs ? 2 : 1;
  for (std::size_t i = 0; i + 1 < pts.size(); i += step)
    if (meets(pts[i], pts[i + 1])) return true;
  return closed && pts.size() > 2 && meets(pts.back(), pts.front());
}

// A box in double precision: x0, y0, x1, y1.
struct Box {
  double v[4];
  bool Meets(const Edges& e) const {
    return !(v[2] < e.l || v[0] > e.r || v[3] < e.t || v[1] > e.b);
  }
  bool Inside(const Edges& e) const {
    return e.l <= v[0] && v[2] <= e.r && e.t <= v[1] && v[3] <= e.b;
  }
  double Width() const { return v[2] - v[0]; }
  double Height() const { return v[3] - v[1]; }
};

// The step of the 16-bit coordinates within lo..hi: a power of two, so that
// lo + q * step is rounded once (the same with or without a fused
// multiply-add), and 65535 steps reach beyond hi.
double Step(double lo, double hi) {
  const double extent = (hi - lo) / (kMaxQ - 1);
  if (!(extent > 0)) return 1;
  // The power of two above extent: its exponent's next, or frexp's for a
  // subnormal extent.
  const auto bits = std::bit_cast<std::uint64_t>(extent);
  const std::uint64_t exponent = bits >> 52;
  if (exponent > 0 && exponent < 0x7FE) return std::bit_cast<double>((exponent + 1) << 52);
  int e = 0;
  std::frexp(extent, &e);
  return std::ldexp(1.0, e);
}

struct Steps {
  double sx, sy;
  explicit Steps(const Box& within)
      : sx(Step(within.v[0], within.v[2])), sy(Step(within.v[1], within.v[3])) {}
};

Box Unpack(const ViewIndex::QBox& q, const Box& within, const Steps& s) {
  return Box{{within.v[0] + q.x0 * s.sx, within.v[1] + q.y0 * s.sy, within.v[0] + q.x1 * s.sx,
              within.v[1] + q.y1 * s.sy}};
}

// The largest q whose coordinate is at most v, and the smallest at least v
// (v within lo and the box's high edge).
std::uint16_t Below(double v, double lo, double step) {
  int q = int(std::clamp(std::floor((v - lo) / step), 0.0, double(kMaxQ)));
  while (q > 0 && lo + q * step > v) --q;
  return std::uint16_t(q);
}
std::uint16_t Above(double v, double lo, double step) {
  int q = int(std::clamp(std::ceil((v - lo) / step), 0.0, double(kMaxQ)));
  while (q < kMaxQ && lo + q * step < v) ++q;
  return std::uint16_t(q);
}
std::uint16_t Nearest(double v, double lo, double step) {
  return std::uint16_t(std::clamp(std::nearbyint((v - lo) / step), 0.0, double(kMaxQ)));
}

ViewIndex::QBox Outward(const Box& b, const Box& within) {
  const Steps s(within);
  return {Below(b.v[0], within.v[0], s.sx), Below(b.v[1], within.v[1], s.sy),
          Above(b.v[2], within.v[0], s.sx), Above(b.v[3], within.v[1], s.sy)};
}

// The nearest floats below and above v.
float Down(double v) {
  float f = static_cast<float>(v);
  if (double(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float Up(double v) {
  float f = static_cast<float>(v);
  if (double(f) < v) f = std::nextafter(f, INFINITY);
  return f;
}

// A primitive while the trees are built: its box rounded outwards.
struct Item {
  float x0, y0, x1, y1;
  std::uint32_t id;
  float Size() const { return std::max(x1 - x0, y1 - y0); }
  float CentreX() const { return x0 + x1; }
  float CentreY() const { return y0 + y1; }
};

Item Rounded(const Extent& e, std::uint32_t id) {
  return Item{Down(std::min(e.x0, e.x1)), Down(std::min(e.y0, e.y1)), Up(std::max(e.x0, e.x1)),
              Up(std::max(e.y0, e.y1)), id};
}

// A smaller primitive while its tree is ordered: the sums of its rounded
// box's edges (what the order compares), the box itself looked up again
// once it is in place.
struct Centre {
  float cx, cy;
  std::uint32_t id;
  float CentreX() const { return cx; }
  float CentreY() const { return cy; }
};

// Runs f(k) for every k below n on the threads the process may use (at
// most eight).
template <class F>
void Parallel(std::size_t n, F&& f) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next++) < n;) f(k);
  };
  const std::size_t threads = std::min<std::size_t>({support::UsableCores(), 8, n});
  if (threads <= 1)
    work();
  else
    support::RunOnThreads(threads, work);
}

// A range of items to order as a subtree of this height.
template <class T>
struct Part {
  T* first;
  std::size_t n;
  int height;
};

// Orders a part's items one level (sort-tile-recursive): the children's
// shares in slabs across the wider spread of the items' centres, each slab
// cut along the other axis; every child but the last is full. Gives the
// children's parts.
template <class T>
void Split(const Part<T>& part, std::vector<Part<T>>& children) {
  T* const f = part.first;
  const std::size_t n = part.n;
  if (part.height <= 1 || n <= kLeaf) return;
  std::size_t child = kLeaf;
  for (int h = 2; h < part.height; ++h) child *= kFanout;
  if (n <= child) {
    children.push_back(Part<T>{f, n, part.height - 1});
    return;
  }
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (std::size_t k = 0; k < n; ++k) {
    const float c[2] = {f[k].CentreX(), f[k].CentreY()};
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  }
  const bool xFirst = double(hi[0]) - lo[0] >= double(hi[1]) - lo[1];
  const auto byX = [](const T& a, const T& b) { return a.CentreX() < b.CentreX(); };
  const auto byY = [](const T& a, const T& b) { return a.CentreY() < b.CentreY(); };
  const std::size_t kids = (n + child - 1) / child;
  const auto slabs = std::size_t(std::ceil(std::sqrt(double(kids))));
  const std::size_t slab = (kids + slabs - 1) / slabs * child;
  const auto cut = [&](std::size_t from, std::size_t to, std::size_t size, bool x) {
    for (std::size_t at = from; at + size < to; at += size) {
      if (x)
        std::nth_element(f + at, f + at + size, f + to, byX);
      else
        std::nth_element(f + at, f + at + size, f + to, byY);
    }
  };
  cut(0, n, slab, xFirst);
  for (std::size_t s = 0; s < n; s += slab) {
    const std::size_t end = std::min(n, s + slab);
    cut(s, end, child, !xFirst);
    for (std::size_t c = s; c < end; c += child)
      children.push_back(Part<T>{f + c, std::min(child, end - c), part.height - 1});
  }
}

template <class T>
void Pack(const Part<T>& part) {
  std::vector<Part<T>> children;
  Split(part, children);
  for (const Part<T>& c : children) Pack(c);
}

// Orders items for a tree of this height, the parts below the top levels
// side by side.
template <class T>
void Pack(T* f, std::size_t n, int height) {
  constexpr std::size_t kAlone = 1 << 15;  // items a thread orders by itself
  std::vector<Part<T>> parts{Part<T>{f, n, height}};
  while (!parts.empty() && parts.size() < 64 && parts.front().n > kAlone) {
    std::vector<std::vector<Part<T>>> split(parts.size());
    Parallel(parts.size(), [&](std::size_t k) { Split(parts[k], split[k]); });
    parts.clear();
    for (const auto& children : split) parts.insert(parts.end(), children.begin(), children.end());
  }
  Parallel(parts.size(), [&](std::size_t k) { Pack(parts[k]); });
}

bool IsLine(const geom::Primitives& primitives, const geom::Primitive& p) {
  return p.kind == geom::Kind::Stroke && primitives.Points(p).size() == 2;
}

constexpr Box kNone{{INFINITY, INFINITY, -INFINITY, -INFINITY}};

int Height(std::size_t n) {
  int height = 1;
  for (std::size_t capacity = kLeaf; capacity < n; capacity *= kFanout) ++height;
  return height;
}

void Widen(Box& b, const Item& it) {
  b.v[0] = std::min(b.v[0], double(it.x0));
  b.v[1] = std::min(b.v[1], double(it.y0));
  b.v[2] = std::max(b.v[2], double(it.x1));
  b.v[3] = std::max(b.v[3], double(it.y1));
}

// The nodes' boxes from the leaves' bottom-up, then each in 16 bits within
// its parent as the queries will unpack it, top-down. Gives the leaves'
// boxes as unpacked.
std::vector<Box> Nodes(ViewIndex::Tree& tree, std::vector<Box> leaves) {
  std::vector<std::vector<Box>> boxes;
  boxes.push_back(std::move(leaves));
  while (boxes.back().size() > 1) {
    const std::vector<Box>& below = boxes.back();
    std::vector<Box> level((below.size() + kFanout - 1) / kFanout, kNone);
    for (std::size_t c = 0; c < below.size(); ++c) {
      Box& b = level[c / kFanout];
      for (int a = 0; a < 2; ++a) {
        b.v[a] = std::min(b.v[a], below[c].v[a]);
        b.v[a + 2] = std::max(b.v[a + 2], below[c].v[a + 2]);
      }
    }
    boxes.push_back(std::move(level));
  }
  std::copy(std::begin(boxes.back()[0].v), std::end(boxes.back()[0].v), tree.root);
  tree.levels.resize(boxes.size() - 1);
  for (std::size_t l = boxes.size() - 1; l-- > 0;) {
    std::vector<ViewIndex::QBox>& level = tree.levels[l];
    level.resize(boxes[l].size());
    for (std::size_t c = 0; c < level.size(); ++c) {
      const Box& parent = boxes[l + 1][c / kFanout];
      level[c] = Outward(boxes[l][c], parent);
      boxes[l][c] = Unpack(level[c], parent, Steps(parent));
    }
    boxes.resize(l + 1);  // the parents are no longer needed
  }
  return std::move(boxes[0]);
}

// A tree of positions, ordered by the centres; its boxes are Bound() once
// the centres are gone.
void Order(ViewIndex::Tree& tree, std::span<Centre> items) {
  tree = ViewIndex::Tree();
  const std::size_t n = items.size();
  if (n == 0) return;
  Pack(items.data(), n, Height(n));
  tree.ids.resize(n);
  for (std::size_t k = 0; k < n; ++k) tree.ids[k] = items[k].id;
}

// The boxes again: those of the tree of positions widen its leaves' boxes,
// the others go to their place in larger. In drawing order (the order the
// primitives lie in), a run at a time: worked out in blocks side by side,
// then put in place by as many threads, each for a part of the places.
void Bound(ViewIndex::Tree& tree, std::span<const std::uint32_t> others, std::vector<Item>& larger,
           const geom::Primitives& primitives) {
  const auto& items = primitives.items;
  const std::size_t n = tree.ids.size();
  // Where each primitive is: its place in the tree, after it in larger.
  constexpr std::uint32_t kNowhere = 0xFFFFFFFFu;
  std::vector<std::uint32_t> where(items.size(), kNowhere);
  constexpr std::size_t kBlock = 1 << 13, kRun = kBlock * 16;
  const std::size_t places = n + others.size();
  Parallel((places + kRun - 1) / kRun, [&](std::size_t block) {
    for (std::size_t k = block * kRun; k < std::min(places, (block + 1) * kRun); ++k)
      where[k < n ? tree.ids[k] : others[k - n]] = std::uint32_t(k);
  });
  larger.resize(others.size());
  std::vector<Box> leaves((n + kLeaf - 1) / kLeaf, kNone);
  std::vector<Item> run(std::min(kRun, items.size()));
  const std::size_t parts = std::min<std::size_t>({support::UsableCores(), 8, places / kLeaf + 1});
  const std::size_t part = (places / parts / kLeaf + 1) * kLeaf;  // whole leaves
  for (std::size_t from = 0; from < items.size(); from += kRun) {
    const std::size_t to = std::min(items.size(), from + kRun);
    Parallel((to - from + kBlock - 1) / kBlock, [&](std::size_t block) {
      const std::size_t end = std::min(to, from + (block + 1) * kBlock);
      for (std::size_t i = from + block * kBlock; i < end; ++i)
        if (where[i] != kNowhere)
          run[i - from] = Rounded(primitives.ExtentOf(items[i]), std::uint32_t(i));
    });
    Parallel(parts, [&](std::size_t p) {
      const std::size_t lo = p * part, hi = lo + part;
      for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t at = where[i];
        if (at < lo || at >= hi) continue;
        if (at < n)
          Widen(leaves[at / kLeaf], run[i - from]);
        else
          larger[at - n] = run[i - from];
      }
    });
  }
  if (n == 0) return;
  std::vector<std::uint32_t>().swap(where);
  Nodes(tree, std::move(leaves));
}

// A tree of the larger boxes or of lines.
void Build(ViewIndex::Tree& tree, ViewIndex::Leaves leaves, std::span<Item> items,
           const geom::Primitives& primitives) {
  tree = ViewIndex::Tree();
  tree.leaves = leaves;
  const std::size_t n = items.size();
  if (n == 0) return;
  Pack(items.data(), n, Height(n));
  tree.ids.resize(n);
  for (std::size_t k = 0; k < n; ++k) tree.ids[k] = items[k].id;
  std::vector<Box> boxes((n + kLeaf - 1) / kLeaf, kNone);
  for (std::size_t k = 0; k < n; ++k) Widen(boxes[k / kLeaf], items[k]);
  boxes = Nodes(tree, std::move(boxes));

  // What the leaves keep of each, in blocks side by side.
  constexpr std::size_t kBlock = 1 << 13;
  const auto blocks = [&](auto&& f) {
    Parallel((n + kBlock - 1) / kBlock, [&](std::size_t block) {
      for (std::size_t k = block * kBlock; k < std::min(n, (block + 1) * kBlock); ++k) f(k);
    });
  };
  if (leaves == ViewIndex::Leaves::Ends) {
    tree.ends.resize(2 * n);
    blocks([&](std::size_t k) {
      const std::span<const QPointF> ends = primitives.Points(primitives.items[items[k].id]);
      tree.ends[2 * k] = ends[0];
      tree.ends[2 * k + 1] = ends[1];
    });
    return;
  }
  tree.own.resize(n);
  blocks([&](std::size_t k) {
    const Box& leaf = boxes[k / kLeaf];
    if (leaves == ViewIndex::Leaves::Boxes) {
      tree.own[k] = Outward(Box{{items[k].x0, items[k].y0, items[k].x1, items[k].y1}}, leaf);
      return;
    }
    const Steps s(leaf);
    const std::span<const QPointF> ends = primitives.Points(primitives.items[items[k].id]);
    tree.own[k] = {Nearest(ends[0].x(), leaf.v[0], s.sx), Nearest(ends[0].y(), leaf.v[1], s.sy),
                   Nearest(ends[1].x(), leaf.v[0], s.sx), Nearest(ends[1].y(), leaf.v[1], s.sy)};
  });
}
}  // namespace

std::size_t ViewIndex::Tree::Bytes() const {
  std::size_t bytes = ids.capacity() * sizeof(std::uint32_t) + own.capacity() * sizeof(QBox) +
                      ends.capacity() * sizeof(QPointF) + levels.capacity() * sizeof(levels[0]);
  for (const auto& level : levels) bytes += level.capacity() * sizeof(QBox);
  return bytes;
}

ViewIndex::~ViewIndex() = default;

ViewIndex::ViewIndex(const geom::Primitives& primitives) : primitives_(&primitives) {
  const auto& items = primitives.items;
  // Every box's centre and size, rounded outwards, in blocks side by side
  // (the size where the position goes: until the centres are gathered, the
  // position is the place); a box that is not finite is left out (cx not a
  // number), one too far out marked (cy).
  std::vector<Centre> all(items.size());
  constexpr std::size_t kBlock = 1 << 14;
  Parallel((items.size() + kBlock - 1) / kBlock, [&](std::size_t block) {
    const std::size_t end = std::min(items.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end; ++i) {
      const Extent e = primitives.ExtentOf(items[i]);
      Centre& c = all[i];
      if (!std::isfinite(e.x0) || !std::isfinite(e.y0) || !std::isfinite(e.x1) ||
          !std::isfinite(e.y1)) {
        c.cx = NAN;
      } else if (std::max({std::abs(e.x0), std::abs(e.x1), std::abs(e.y0), std::abs(e.y1)}) >=
                 kReach) {
        c.cx = 0;
        c.cy = NAN;
      } else {
        const Item it = Rounded(e, 0);
        c = Centre{it.CentreX(), it.CentreY(), std::bit_cast<std::uint32_t>(it.Size())};
      }
    }
  });
  const auto size = [](const Centre& c) { return std::bit_cast<float>(c.id); };
  std::size_t kept = 0;
  for (const Centre& c : all) kept += !std::isnan(c.cx) && !std::isnan(c.cy);
  // The size above which a box is large: four times that of the largest
  // quarter (of a sample of a large drawing); boxes a little larger than
  // most stay in the tree of positions.
  float limit = INFINITY;
  if (kept >= 64) {
    constexpr std::size_t kSample = 1 << 16;
    const std::size_t stride = std::max<std::size_t>(1, kept / kSample);
    std::vector<float> sample;
    std::size_t k = 0;
    for (const Centre& c : all) {
      if (std::isnan(c.cx) || std::isnan(c.cy)) continue;
      if (k++ % stride == 0) sample.push_back(size(c));
    }
    const auto at = sample.begin() + std::ptrdiff_t(sample.size() * 3 / 4);
    std::nth_element(sample.begin(), at, sample.end());
    limit = *at * 4;
  }
  std::vector<bool> isLarge(items.size());
  kept = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Centre c = all[i];
    if (std::isnan(c.cx)) continue;
    if (std::isnan(c.cy)) {
      far_.push_back(std::uint32_t(i));
      continue;
    }
    isLarge[i] = !(size(c) <= limit);
    all[kept++] = Centre{c.cx, c.cy, std::uint32_t(i)};
  }
  all.resize(kept);
  far_.shrink_to_fit();
  const auto larger = std::partition(all.begin(), all.end(),
                                     [&](const Centre& c) { return !isLarge[c.id]; });
  const auto longer = std::partition(larger, all.end(), [&](const Centre& c) {
    return IsLine(primitives, items[c.id]);
  });
  // The smaller ones ordered by their centres, the larger ones' boxes then
  // looked up again, in the same order.
  Order(small_, std::span<Centre>(all.begin(), larger));
  std::vector<std::uint32_t> rest(std::size_t(all.end() - larger));
  std::transform(larger, all.end(), rest.begin(), [](const Centre& c) { return c.id; });
  const std::size_t lineCount = std::size_t(longer - larger);
  std::vector<Centre>().swap(all);
  std::vector<bool>().swap(isLarge);
  std::vector<Item> big;
  Bound(small_, rest, big, primitives);
  std::vector<std::uint32_t>().swap(rest);
  Build(boxes_, Leaves::Boxes, std::span<Item>(big.begin() + std::ptrdiff_t(lineCount), big.end()),
        primitives);
  // The lines by length, the longest first; those longer than a 65536th
  // of all of them keep their ends (at most an eighth of them).
  const auto length = [](const Item& it) {
    int e = 0;
    std::frexp(it.Size(), &e);
    return (e + 1024) / 4;
  };
  const auto large = big.begin(), lines = big.begin() + std::ptrdiff_t(lineCount);
  std::sort(large, lines, [](const Item& a, const Item& b) { return a.Size() > b.Size(); });
  float reach = 0;
  if (large != lines) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (auto it = large; it != lines; ++it) {
      lo[0] = std::min(lo[0], it->x0), lo[1] = std::min(lo[1], it->y0);
      hi[0] = std::max(hi[0], it->x1), hi[1] = std::max(hi[1], it->y1);
    }
    reach = std::max(hi[0] - lo[0], hi[1] - lo[1]) * 0x1p-16f;
  }
  auto exact = large;
  while (exact != lines && exact - large < (lines - large) / 8 && exact->Size() > reach) ++exact;
  for (auto from = large; from != lines;) {
    const bool ends = from < exact;
    const auto to = std::find_if(from, ends ? exact : lines, [&](const Item& it) {
      return length(it) != length(*from);
    });
    lines_.emplace_back();
    Build(lines_.back(), ends ? Leaves::Ends : Leaves::Lines, std::span<Item>(from, to), primitives);
    from = to;
  }
  lines_.shrink_to_fit();
}

std::size_t ViewIndex::Size() const {
  std::size_t n = small_.ids.size() + boxes_.ids.size() + far_.size();
  for (const Tree& tree : lines_) n += tree.ids.size();
  return n;
}

std::size_t ViewIndex::Bytes() const {
  std::size_t bytes = small_.Bytes() + boxes_.Bytes() + far_.capacity() * sizeof(far_[0]) +
                      lines_.capacity() * sizeof(Tree) + sizeof(*this);
  for (const Tree& tree : lines_) bytes += tree.Bytes();
  return bytes;
}

// One query: the area, and what is answered.
struct ViewIndex::Walk {
  Edges area;
  bool solid = false;  // of some width and height
  std::vector<std::uint32_t>* out = nullptr;  // null: only counting
  std::size_t limit = SIZE_MAX;
  std::size_t count = 0;
  bool complete = true;
  bool stop = false;
  bool spans = false;
  double halfWidth = 0, halfHeight = 0;
  std::size_t wide = 0;
  // Leaves of positions at the area's edge, tried once the rest is in (a
  // cut answer may not need them).
  struct Later {
    std::size_t leaf;
    Box box;
  };
  std::vector<Later> later;
  bool defer = false;

  bool Wide(double width, double height) const {
    return width > halfWidth || height > halfHeight;
  }
  // False once no more are taken.
  bool Add(std::uint32_t i, bool isWide) {
    if (out) {
      if (out->size() >= limit) {
        complete = false;
        stop = true;
        return false;
      }
      out->push_back(i);
    } else if (++count >= limit) {
      stop = true;
    }
    if (isWide) ++wide;
    return !stop;
  }
};

bool ViewIndex::Exact(std::uint32_t i, Walk& w) const {
  const geom::Primitive& p = primitives_->items[i];
  const Extent x = primitives_->ExtentOf(p);
  const Box e{{std::min(x.x0, x.x1), std::min(x.y0, x.y1), std::max(x.x0, x.x1),
               std::max(x.y0, x.y1)}};
  if (!e.Meets(w.area)) return true;
  if (!(w.solid && e.Inside(w.area))) {
    if (p.kind == geom::Kind::Stroke &&
        !PointsMeet(primitives_->Points(p), p.Has(geom::kClosed), false, w.area))
      return true;
    if (p.kind == geom::Kind::Segments &&
        !PointsMeet(primitives_->Points(p), false, true, w.area))
      return true;
  }
  return w.Add(i, w.spans && w.Wide(e.Width(), e.Height()));
}

void ViewIndex::Leaf(const Tree& tree, std::size_t leaf, const double within[4], Walk& w) const {
  const std::size_t first = leaf * kLeaf, last = std::min(first + kLeaf, tree.ids.size());
  if (tree.leaves == Leaves::Positions) {
    for (std::size_t k = first; k < last; ++k)
      if (!Exact(tree.ids[k], w)) return;
    return;
  }
  if (tree.leaves == Leaves::Ends) {
    // As Exact() tries a line, without looking it up.
    for (std::size_t k = first; k < last; ++k) {
      const QPointF& p = tree.ends[2 * k];
      const QPointF& q = tree.ends[2 * k + 1];
      const Box e{{std::min(p.x(), q.x()), std::min(p.y(), q.y()), std::max(p.x(), q.x()),
                   std::max(p.y(), q.y())}};
      if (!e.Meets(w.area)) continue;
      if (!(w.solid && e.Inside(w.area)) && !SegmentMeets(p.x(), p.y(), q.x(), q.y(), w.area))
        continue;
      if (!w.Add(tree.ids[k], w.spans && w.Wide(e.Width(), e.Height()))) return;
    }
    return;
  }
  const Box box{{within[0], within[1], within[2], within[3]}};
  const Steps s(box);
  const Edges& a = w.area;
  // What the arithmetic rounds, covered by far more than it can be.
  const double m = std::max({std::abs(box.v[0]), std::abs(box.v[1]), std::abs(box.v[2]),
                             std::abs(box.v[3]), std::abs(a.l), std::abs(a.t), std::abs(a.r),
                             std::abs(a.b)}) *
                   0x1p-40;
  // Whether the answer's box, known within slack, is wide.
  const auto wide = [&](std::uint32_t i, double width, double height, double slackX,
                        double slackY) {
    if (!w.spans) return false;
    if (w.Wide(width - slackX, height - slackY)) return true;
    if (!w.Wide(width + slackX, height + slackY)) return false;
    const Extent e = primitives_->ExtentOf(primitives_->items[i]);
    return w.Wide(std::abs(e.x1 - e.x0), std::abs(e.y1 - e.y0));
  };
  if (tree.leaves == Leaves::Boxes) {
    for (std::size_t k = first; k < last; ++k) {
      const Box b = Unpack(tree.own[k], box, s);
      if (!b.Meets(a)) continue;
      const std::uint32_t i = tree.ids[k];
      // Each edge is less than two steps outside the exact box.
      const bool taken = w.solid && b.Inside(a)
                             ? w.Add(i, wide(i, b.Width(), b.Height(), 4 * s.sx + m, 4 * s.sy + m))
                             : Exact(i, w);
      if (!taken) return;
    }
    return;
  }
  // A line's ends are within half a step of their 16-bit place: the line
  // is tried exactly only when that leaves it in doubt.
  const double mx = s.sx + m, my = s.sy + m;
  const Edges grown{a.l - mx, a.t - my, a.r + mx, a.b + my};
  const Edges shrunk{a.l + mx, a.t + my, a.r - mx, a.b - my};
  const bool inner = w.solid && shrunk.l < shrunk.r && shrunk.t < shrunk.b;
  for (std::size_t k = first; k < last; ++k) {
    const QBox& q = tree.own[k];
    const double ax = box.v[0] + q.x0 * s.sx, ay = box.v[1] + q.y0 * s.sy;
    const double bx = box.v[0] + q.x1 * s.sx, by = box.v[1] + q.y1 * s.sy;
    const Box b{{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)}};
    if (!b.Meets(grown)) continue;
    const std::uint32_t i = tree.ids[k];
    bool taken;
    if (inner && (b.Inside(shrunk) || (b.Meets(shrunk) && LineMeets(ax, ay, bx, by, shrunk)))) {
      taken = w.Add(i, wide(i, b.Width(), b.Height(), 2 * mx, 2 * my));
    } else if (!LineMeets(ax, ay, bx, by, grown)) {
      continue;
    } else {
      taken = Exact(i, w);
    }
    if (!taken) return;
  }
}

void ViewIndex::Visit(const Tree& tree, Walk& w) const {
  if (tree.ids.empty() || w.stop) return;
  struct Node {
    std::size_t level, index;
    Box box;
  };
  Node stack[kMaxHeight * kFanout];
  std::size_t top = 0;
  stack[top++] = Node{tree.levels.size(), 0, Box{{tree.root[0], tree.root[1], tree.root[2],
                                                  tree.root[3]}}};
  std::size_t capacity[kMaxHeight + 1] = {kLeaf};
  for (std::size_t l = 1; l <= tree.levels.size(); ++l) capacity[l] = capacity[l - 1] * kFanout;
  while (top > 0 && !w.stop) {
    const Node node = stack[--top];
    if (!node.box.Meets(w.area)) continue;
    if (w.solid && node.box.Inside(w.area) &&
        !(w.spans && w.Wide(node.box.Width(), node.box.Height()))) {
      // All of it, none wide.
      const std::size_t first = node.index * capacity[node.level];
      const std::size_t last = std::min(first + capacity[node.level], tree.ids.size());
      for (std::size_t k = first; k < last; ++k)
        if (!w.Add(tree.ids[k], false)) return;
      continue;
    }
    if (node.level == 0) {
      if (w.defer)
        w.later.push_back(Walk::Later{node.index, node.box});
      else
        Leaf(tree, node.index, node.box.v, w);
      continue;
    }
    const std::vector<QBox>& below = tree.levels[node.level - 1];
    const std::size_t first = node.index * kFanout;
    const std::size_t last = std::min(first + kFanout, below.size());
    const Steps s(node.box);
    for (std::size_t c = last; c-- > first;)
      stack[top++] = Node{node.level - 1, c, Unpack(below[c], node.box, s)};
  }
}

void ViewIndex::Run(const QRectF& area, Walk& w) const {
  if (!Finite(area) || w.stop) return;
  const QRectF a = area.normalized();
  w.area = Edges{a.left(), a.top(), a.right(), a.bottom()};
  w.solid = a.width() > 0 && a.height() > 0;
  w.defer = true;
  Visit(small_, w);
  w.defer = false;
  for (const Tree& tree : lines_) Visit(tree, w);
  Visit(boxes_, w);
  for (const Walk::Later& l : w.later)
    if (!w.stop) Leaf(small_, l.leaf, l.box.v, w);
  for (const std::uint32_t i : far_)
    if (w.stop || !Exact(i, w)) return;
}

bool ViewIndex::Query(const QRectF& area, std::vector<std::uint32_t>& out, std::size_t limit,
                      Spans* spans) const {
  out.clear();
  Walk w;
  w.out = &out;
  w.limit = limit;
  if (spans) {
    w.spans = true;
    w.halfWidth = spans->frame.width() / 2;
    w.halfHeight = spans->frame.height() / 2;
  }
  Run(area, w);
  if (spans) spans->wide = w.wide;
  // Many answers: in order through a bitmap of all primitives, faster than
  // sorting them.
  const std::size_t n = primitives_->items.size();
  if (out.size() > 4096 && out.size() > n / 32) {
    std::vector<std::uint64_t> bits((n + 63) / 64);
    for (const std::uint32_t i : out) bits[i >> 6] |= std::uint64_t(1) << (i & 63);
    out.clear();
    for (std::size_t word = 0; word < bits.size(); ++word) {
      for (std::uint64_t b = bits[word]; b; b &= b - 1)
        out.push_back(std::uint32_t(word * 64 + std::size_t(std::countr_zero(b))));
    }
  } else {
    std::sort(out.begin(), out.end());
  }
  return w.complete;
}

std::size_t ViewIndex::Count(const QRectF& area, std::size_t limit) const {
  if (limit == 0) return 0;
  Walk w;
  w.limit = limit;
  Run(area, w);
  return w.count;
}

}  // namespace zuv::hostapp
