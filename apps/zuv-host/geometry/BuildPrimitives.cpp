#include "BuildPrimitives.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <memory>
#include <thread>

#include "PrimitiveBuilder.h"
#include "support/Threads.h"

namespace zuv::hostapp::geom {

namespace {

// Joins the ranges in order into `whole`, each freed once appended: the
// primitives are held about once (reserved room is not touched before it
// is filled).
void Join(Builder& whole, std::vector<std::unique_ptr<Builder>>& ranges) {
  Primitives& out = whole.Out();
  std::vector<const Primitives*> parts;
  parts.reserve(ranges.size());
  for (const auto& r : ranges) parts.push_back(&r->Out());
  out.ReserveFor(parts);
  for (auto& r : ranges) {
    whole.Take(*r);
    out.Append(r->Out());
    r.reset();
    // A range's room went back to malloc's arenas, which keep it; given
    // back to the system, the primitives are held once, not twice.
    ::malloc_trim(0);
  }
}

// Draws model space in ranges on several threads. With `discard` (the
// geometry's model space, handed over), the shapes of each range are given
// back once it and all before it are drawn within the limits; where a limit
// is reached then, the ranges before the one that reached it are kept and
// the rest is drawn in turn, from shapes that are all still there. Without
// it, everything is drawn again in turn.
Primitives Draw(const view::ViewGeometry& geometry, const Limits& limits, const Threads& parallel,
                view::ShapeList* discard) {
  constexpr std::size_t kRangesPerThread = 4;  // taken in turn: a busy core holds up one
  const std::size_t n = geometry.modelSpace.size();
  const unsigned threads = parallel.count ? parallel.count : support::UsableCores();
  const std::size_t count = std::min<std::size_t>(std::size_t(threads) * kRangesPerThread,
                                                  n / std::max<std::size_t>(parallel.minRange, 1));
  Builder whole(geometry, limits);
  // From `from` on in turn, each piece given back once drawn, and all that
  // is left once a limit is reached.
  const auto inTurn = [&](std::size_t from) {
    constexpr std::size_t kPiece = 16384;
    for (; from < n && !whole.Out().truncated; from += kPiece) {
      const std::size_t to = std::min(n, from + kPiece);
      whole.DrawRange(from, to);
      discard->Discard(from, to);
    }
    discard->Discard(from, n);
  };
  if (threads <= 1 || count <= 1) {
    if (!discard) return whole.Build();
    whole.Begin();
    inTurn(0);
    return whole.Finish();
  }

  whole.Begin();
  std::vector<std::unique_ptr<Builder>> ranges;
  ranges.reserve(count);
  Builder::Shared shared;
  for (std::size_t k = 0; k < count; ++k) ranges.push_back(whole.ForRange(shared));
  const auto first = [&](std::size_t k) { return n * k / count; };
  enum State : std::uint8_t { kPending, kDrawn, kFailed };
  std::vector<State> state(count, kPending);
  // Ranges given back so far, from the first; what they spent together.
  std::mutex givingBack;
  std::size_t givenBack = 0;
  Builder::Spent spent;
  bool keep = false;  // a range reached a limit: the rest is kept
  const auto done = [&](std::size_t k, State s) {
    std::lock_guard lock(givingBack);
    state[k] = s;
    if (!discard) return;
    for (; !keep && givenBack < count && state[givenBack] != kPending; ++givenBack) {
      if (state[givenBack] == kFailed || !ranges[givenBack]->AddTo(spent, limits)) {
        keep = true;
        break;
      }
      discard->Discard(first(givenBack), first(givenBack + 1));
    }
  };
  std::atomic<std::size_t> next{0};
  auto draw = [&]() noexcept {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) {
      State s = kDrawn;
      try {
        ranges[k]->DrawRange(first(k), first(k + 1));
        ranges[k]->Out().ShrinkToFit();  // no room held past the join
      } catch (...) {
        s = kFailed;
      }
      try {
        done(k, s);
      } catch (...) {  // a range not given back stays: sound
        std::lock_guard lock(givingBack);
        keep = true;
      }
    }
  };
  support::RunOnThreads(std::min<std::size_t>(threads, count), draw);
  // A limit reached (or a failure) depends on what came before: the ranges
  // up to the first that reached one are kept, the rest drawn in turn.
  std::size_t kept = 0;
  Builder::Spent total;
  while (kept < count && state[kept] == kDrawn && ranges[kept]->AddTo(total, limits)) ++kept;
  if (kept < count) {
    ranges.resize(discard ? kept : 0);
    ::malloc_trim(0);  // the ranges' memory, before it is taken again
    if (!discard) return Builder(geometry, limits).Build();
  }

  Join(whole, ranges);
  if (kept < count) inTurn(first(kept));
  return whole.Finish();
}

}  // namespace

Primitives BuildPrimitives(const view::ViewGeometry& geometry, view::ModelSpacePieces& modelSpace,
                           const Limits& limits) {
  const std::size_t n = modelSpace.Shapes();
  const std::size_t count = modelSpace.Pieces();
  Builder whole(geometry, limits);
  whole.Begin(n, [&] {
    AnchorSample sample(n);
    std::size_t first = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const auto anchors = modelSpace.Anchors(k);
      sample.Add(anchors, first);
      first += anchors.size();
    }
    return sample.Median();
  });
  // Each piece a range of its own, drawn where it was read.
  enum State : std::uint8_t { kPending, kDrawn, kFailed };
  std::vector<std::unique_ptr<Builder>> ranges(count);
  std::vector<State> state(count, kPending);
  Builder::Shared shared;
  // A piece's runs come in order on one thread.
  modelSpace.ReadAll([&](std::size_t k, std::size_t first, const view::ShapeList& shapes) {
    if (state[k] == kFailed) return;
    try {
      if (!ranges[k]) ranges[k] = whole.ForRange(shared);
      ranges[k]->DrawShapes(shapes, 0, shapes.size(), first);
      if (first + shapes.size() == modelSpace.First(k) + modelSpace.Shapes(k)) {
        ranges[k]->Out().ShrinkToFit();  // no room held past the join
        state[k] = kDrawn;
      }
    } catch (...) {
      state[k] = kFailed;  // drawn again in turn, which raises the failure
    }
  });
  for (std::size_t k = 0; k < count; ++k)
    if (modelSpace.Shapes(k) == 0 && state[k] == kPending) {
      ranges[k] = whole.ForRange(shared);
      state[k] = kDrawn;
    }
  // A limit reached (or a failure) depends on what came before: the pieces
  // up to the first that reached one are kept, the rest read again and
  // drawn in turn.
  std::size_t kept = 0;
  Builder::Spent total;
  while (kept < count && state[kept] == kDrawn && ranges[kept]->AddTo(total, limits)) ++kept;
  if (kept < count) {
    ranges.resize(kept);
    ::malloc_trim(0);
  }
  Join(whole, ranges);
  if (kept < count)
    modelSpace.ReadInTurn(kept, [&](std::size_t, std::size_t first, const view::ShapeList& shapes) {
      whole.DrawShapes(shapes, 0, shapes.size(), first);
      return !whole.Out().truncated;
    });
  return whole.Finish();
}

void PrimitiveSink::Take(const view::ViewGeometry& geometry, view::ModelSpacePieces& modelSpace) {
  const auto start = std::chrono::steady_clock::now();
  primitives_ = BuildPrimitives(geometry, modelSpace, limits_);
  taken_ = true;
  ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Primitives BuildPrimitives(const view::ViewGeometry& geometry, const Limits& limits,
                           const Threads& parallel) {
  return Draw(geometry, limits, parallel, nullptr);
}

Primitives BuildPrimitives(std::unique_ptr<view::ViewGeometry> geometry, const Limits& limits,
                           const Threads& parallel) {
  if (!geometry) return {};
  Primitives out = Draw(*geometry, limits, parallel, &geometry->modelSpace);
  geometry.reset();
  return out;
}

}  // namespace zuv::hostapp::geom
