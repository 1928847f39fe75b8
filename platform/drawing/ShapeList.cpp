/*
 * Stores shapes in one raw block that at least doubles when it grows, and lets ranges of them be
 * destroyed early while the indexes of the rest stay as they were. The gaps are kept in discarded_
 * as sorted, disjoint [from, to) runs; copying, moving to a new block and destroying pass over
 * them, because those slots hold no constructed object. The block comes from operator new or from
 * mapped pages, and a non-zero mappedBytes_ tells FreeBlock() which way to return it. Two free
 * functions reduce a shape to one point and a list to plan coordinates.
 */
#include "platform/drawing/ViewGeometry.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/drawing/PageMapping.h"

namespace zuv::drawing {

namespace view {

std::optional<Point> AnchorOf(const Shape& s) {
  return Visit(
      [](const auto& g) -> std::optional<Point> {
        // The branches are tried in this order at compile time, so a geometry with both a start
        // and a center yields its start. A member of that name which does not convert to Point is
        // passed over.
        if constexpr (requires { { g.start } -> std::convertible_to<const Point&>; })
          return g.start;
        else if constexpr (requires { { g.center } -> std::convertible_to<const Point&>; })
          return g.center;
        else if constexpr (requires { { g.position } -> std::convertible_to<const Point&>; })
          return g.position;
        else if constexpr (requires { { g.insertion } -> std::convertible_to<const Point&>; })
          return g.insertion;
        else if constexpr (requires { { g.vertices[0].position } -> std::convertible_to<const Point&>; })
          return g.vertices.empty() ? std::nullopt : std::optional<Point>(g.vertices[0].position);
        else
          return std::nullopt;
      },
      s.geometry);
}

std::vector<std::array<double, 2>> PlanAnchors(const ShapeList& shapes) {
  std::vector<std::array<double, 2>> plan;
  plan.reserve(shapes.size());
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  for (const Shape& s : shapes) {
    const std::optional<Point> a = AnchorOf(s);
    // A shape without an anchor still gets an entry, so positions in the result match the order of
    // the shapes. NaN compares false with every number, so such an entry fails any range test.
    plan.push_back(a ? std::array<double, 2>{a->X, a->Y} : std::array<double, 2>{none, none});
  }
  return plan;
}

ShapeList::ShapeList(std::initializer_list<Shape> shapes) : ShapeList() {
  reserve(shapes.size());
  for (const Shape& s : shapes) push_back(s);
}

// Delegating: a copy that throws half-way destroys what it holds.
ShapeList::ShapeList(const ShapeList& other) : ShapeList() {
  reserve(other.size_);
  std::size_t at = 0;
  // Discarded slots cannot be read, so default shapes stand in for them and later indexes still
  // match. With 5 shapes and the run [1, 3), shape 0 is copied, two are default-made, then 3 and 4
  // are copied.
  for (const auto& [from, to] : other.discarded_) {
    for (; at < from; ++at) push_back(other.data_[at]);
    for (; at < to; ++at) emplace_back();
  }
  for (; at < other.size_; ++at) push_back(other.data_[at]);
  discarded_ = other.discarded_;  // default shapes hold nothing to destroy
}

ShapeList& ShapeList::operator=(const ShapeList& other) {
  if (this != &other) {
    // The copy is finished before this list is touched, so a throw leaves the old contents in
    // place.
    ShapeList copy(other);
    Swap(copy);
  }
  return *this;
}

ShapeList& ShapeList::operator=(ShapeList&& other) noexcept {
  // Without this test a self-move would release the very shapes it is meant to keep.
  if (this != &other) {
    Release();
    Swap(other);
  }
  return *this;
}

ShapeList& ShapeList::operator=(std::initializer_list<Shape> shapes) {
  ShapeList copy(shapes);
  Swap(copy);
  return *this;
}

void ShapeList::clear() noexcept {
  ForEachKept([&](std::size_t from, std::size_t to) { std::destroy(data_ + from, data_ + to); });
  discarded_.clear();
  size_ = 0;
}

void ShapeList::Discard(std::size_t from, std::size_t to) {
  to = std::min(to, size_);
  if (from >= to) return;
  // The runs with [from, to) merged in, made before anything is destroyed.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  // Room for one more run than before is enough for every insertion below, so no allocation can
  // fail once shapes have been destroyed.
  runs.reserve(discarded_.size() + 1);
  std::size_t k = 0;
  for (; k < discarded_.size() && discarded_[k].second < from; ++k) runs.push_back(discarded_[k]);
  std::pair<std::size_t, std::size_t> merged{from, to};
  std::size_t at = from;  // destroyed up to here
  // Runs that overlap or touch [from, to) are absorbed, and just the gaps between them are
  // destroyed, so no shape is destroyed twice. With runs [2, 4) and [6, 8), Discard(3, 7) destroys
  // shapes 4 and 5 and leaves the single run [2, 8).
  for (; k < discarded_.size() && discarded_[k].first <= to; ++k) {
    const auto [a, b] = discarded_[k];
    if (a > at) std::destroy(data_ + at, data_ + a);
    at = std::max(at, b);
    merged = {std::min(merged.first, a), std::max(merged.second, b)};
  }
  if (to > at) std::destroy(data_ + at, data_ + to);
  runs.push_back(merged);
  runs.insert(runs.end(), discarded_.begin() + std::ptrdiff_t(k), discarded_.end());
  discarded_ = std::move(runs);
  // The pages that hold only discarded shapes (also of earlier runs) read
  // as zeros from now on, and take no memory until written again.
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounded inwards, since a page at either edge may also hold live shapes. With 4096-byte pages,
  // a run over bytes 5000 to 13000 gives up 8192 to 12288.
  const auto first = (reinterpret_cast<std::uintptr_t>(data_ + merged.first) + page - 1) / page * page;
  const auto last = reinterpret_cast<std::uintptr_t>(data_ + merged.second) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool ShapeList::Discarded(std::size_t i) const noexcept {
  // Finds the first run that starts after i; as the runs are sorted and disjoint, the one before
  // it is the sole candidate.
  const auto after = std::upper_bound(
      discarded_.begin(), discarded_.end(), i,
      [](std::size_t v, const std::pair<std::size_t, std::size_t>& r) { return v < r.first; });
  return after != discarded_.begin() && i < std::prev(after)->second;
}

void ShapeList::Grow(std::size_t atLeast) {
  Reallocate(std::max({atLeast, capacity_ * 2, std::size_t{4}}));
}

void ShapeList::Reallocate(std::size_t capacity) {
  const std::size_t bytes = capacity * sizeof(Shape);
  Shape* p;
  std::size_t mapped = 0;
  if (bytes < kMapFrom || mapping_ == Mapping::None) {
    p = static_cast<Shape*>(::operator new(bytes));
  } else {
    mapped = MapRounded(bytes);
    p = static_cast<Shape*>(MapPages(mapped));
    // The rounding up to whole pages leaves spare bytes, which become extra capacity.
    capacity = mapped / sizeof(Shape);
  }
  // Moves of shapes do not throw; discarded ones stay unconstructed.
  ForEachKept([&](std::size_t from, std::size_t to) {
    std::uninitialized_move(data_ + from, data_ + to, p + from);
  });
  // Runs after the moves, because it destroys the moved-from shapes and frees their block. Indexes
  // do not change, so discarded_ stays valid for the new block.
  FreeBlock();
  data_ = p;
  capacity_ = capacity;
  mappedBytes_ = mapped;
}

void ShapeList::FreeBlock() noexcept {
  ForEachKept([&](std::size_t from, std::size_t to) { std::destroy(data_ + from, data_ + to); });
  if (mappedBytes_ != 0) Unmap(data_, mappedBytes_);
  else ::operator delete(data_);
}

void ShapeList::Release() noexcept {
  FreeBlock();
  // Must follow FreeBlock(), which needs the runs to know which slots to leave alone.
  discarded_.clear();
  data_ = nullptr;
  size_ = capacity_ = mappedBytes_ = 0;
}

void ShapeList::Swap(ShapeList& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(mappedBytes_, other.mappedBytes_);
  std::swap(mapping_, other.mapping_);
  discarded_.swap(other.discarded_);
}

// Reallocate() relies on this: a throwing move would leave the shapes split between two blocks and
// the new one without an owner.
static_assert(std::is_nothrow_move_constructible_v<Shape>);

}  // namespace view

}  // namespace zuv::drawing
