// The drawing model as the host interface reports it.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/ViewDump.h"

namespace {

using namespace zuv::drawing;
using zuv::host::HostError;
using zuv::host::MemberValue;
using zuv::host::Point;

std::vector<std::string> Names(std::unique_ptr<zuv::host::NamedEnumerator> e) {
  std::vector<std::string> out;
  while (const auto* n = e->Next()) out.emplace_back(n->Name());
  return out;
}

// Drawings with a million distinct layer names: the pool holds a name in a
// few times its length (heap bytes as glibc counts them).
TEST(StringPool, DistinctNamesCostAFewTimesTheirLength) {
  auto heap = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  const std::size_t before = heap();
  std::size_t textBytes = 0;
  {
    StringPool pool;
    char name[32];
    for (int i = 0; i < 200000; ++i) {
      const int n = std::snprintf(name, sizeof name, "Layer_%07d", i);
      ASSERT_EQ(pool.Intern({name, static_cast<std::size_t>(n)}), static_cast<StringPool::Id>(i + 1));
      textBytes += static_cast<std::size_t>(n);
    }
    const std::size_t held = heap() - before;
    EXPECT_LE(held, 5 * textBytes) << held << " bytes for " << textBytes << " bytes of text";
    EXPECT_EQ(pool.Intern("Layer_0000007"), 8u);
    EXPECT_EQ(pool.Find("Layer_0000007"), 8u);
    EXPECT_EQ(pool.Find("Layer_9999999"), StringPool::kNone);
    EXPECT_EQ(pool.View(200000), "Layer_0199999");
    EXPECT_EQ(pool.Find(""), 0u);
  }
}

TEST(Drawing, LayersInTableOrderThenFirstUse) {
  DrawingBuilder b;
  b.AddLayer("WALL");
  b.AddLayer("0");
  b.AddLayer("WALL");  // not twice
  b.AddCircle("Türen", {});
  b.AddPoint("WALL", {});
  b.AddText("10", {}, {});
  b.AddInsert("Türen", "Door", {});
  b.AddBlock("*Model_Space");
  b.AddBlock("Door");
  auto d = b.Build();
  EXPECT_EQ(Names(d->Layers()), (std::vector<std::string>{"WALL", "0", "Türen", "10"}));
  EXPECT_EQ(Names(d->Blocks()), (std::vector<std::string>{"*Model_Space", "Door"}));
}

TEST(Drawing, ModelSpaceInOrderWithTheHostsMembers) {
  DrawingBuilder b;
  b.AddCircle("A", {1, 2, 3});
  b.AddPoint("B", {4, 5, 6});
  b.AddText("C", {7, 8, 9}, {10, 11, 12}, 14);
  b.AddInsert("D", "Door", {13, 14, 15});
  b.AddInsert("D", "Grid", {16, 17, 18}, true);
  b.AddEntity("AcDbLine", "E");
  auto d = b.Build();

  auto ms = d->ModelSpace();
  std::vector<std::string> classes, layers;
  while (const auto* e = ms->Next()) {
    classes.emplace_back(e->ObjectName());
    layers.emplace_back(e->Layer());
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"AcDbCircle", "AcDbPoint", "AcDbText",
                                               "AcDbBlockReference", "AcDbMInsertBlock",
                                               "AcDbLine"}));
  EXPECT_EQ(layers, (std::vector<std::string>{"A", "B", "C", "D", "D", "E"}));

  EXPECT_EQ(d->Entity(0).GetPoint("Center"), (Point{1, 2, 3}));
  EXPECT_EQ(d->Entity(1).GetPoint("Coordinates"), (Point{4, 5, 6}));
  EXPECT_EQ(d->Entity(2).GetPoint("InsertionPoint"), (Point{7, 8, 9}));
  EXPECT_EQ(d->Entity(2).GetPoint("TextAlignmentPoint"), (Point{10, 11, 12}));
  EXPECT_EQ(d->Entity(2).GetInteger("Alignment"), 14);
  EXPECT_EQ(d->Entity(3).GetText("name"), "Door");
  EXPECT_EQ(d->Entity(3).GetPoint("InsertionPoint"), (Point{13, 14, 15}));
  EXPECT_EQ(d->Entity(4).GetText("name"), "Grid");
}

// Each class answers only its own members, like the host's late binding.
TEST(Drawing, MemberOfAnotherClassFailsNamingMemberAndClass) {
  DrawingBuilder b;
  b.AddCircle("0", {});
  b.AddPoint("0", {});
  b.AddText("0", {}, {});
  b.AddInsert("0", "X", {});
  b.AddEntity("AcDbLine", "0");
  auto d = b.Build();
  const std::vector<std::string> members = {"name", "InsertionPoint", "Center", "Coordinates",
                                            "Alignment", "TextAlignmentPoint"};
  const std::vector<std::vector<std::string>> supported = {
      {"Center"},
      {"Coordinates"},
      {"InsertionPoint", "Alignment", "TextAlignmentPoint"},
      {"name", "InsertionPoint"},
      {}};
  for (std::size_t i = 0; i < supported.size(); ++i) {
    for (const std::string& m : members) {
      const bool has = std::find(supported[i].begin(), supported[i].end(), m) != supported[i].end();
      SCOPED_TRACE(std::to_string(i) + " " + m);
      if (has) {
        EXPECT_NO_THROW(d->Entity(i).GetMember(m));
        continue;
      }
      try {
        d->Entity(i).GetMember(m);
        ADD_FAILURE() << "no failure";
      } catch (const HostError& e) {
        EXPECT_EQ(e.Number(), zuv::host::err::MemberNotSupported);
        EXPECT_NE(std::string(e.what()).find("'" + m + "'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::string(d->Entity(i).ObjectName())),
                  std::string::npos)
            << e.what();
      }
    }
  }
  // Member names are exact.
  EXPECT_THROW(d->Entity(0).GetMember("center"), HostError);
  EXPECT_THROW(d->Entity(0).GetText("Center"), HostError);  // type mismatch
}

TEST(Drawing, EnumeratorsKeepTheDrawingAliveAndReuseOneEntity) {
  std::unique_ptr<zuv::host::EntityEnumerator> ms;
  std::unique_ptr<zuv::host::NamedEnumerator> layers;
  {
    DrawingBuilder b;
    b.AddCircle("WALL", {1, 1, 1});
    b.AddCircle("WALL", {2, 2, 2});
    auto d = b.Build();
    ms = d->ModelSpace();
    layers = d->Layers();
  }
  const auto* first = ms->Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Layer(), "WALL");
  const auto* second = ms->Next();
  EXPECT_EQ(second, first);  // one flyweight, repointed
  EXPECT_EQ(second->GetPoint("Center"), (Point{2, 2, 2}));
  EXPECT_EQ(ms->Next(), nullptr);
  EXPECT_EQ(ms->Next(), nullptr);
  EXPECT_EQ(Names(std::move(layers)), std::vector<std::string>{"WALL"});
}

TEST(Drawing, BuilderStartsAfreshAfterBuild) {
  DrawingBuilder b;
  b.AddLayer("A");
  b.AddCircle("A", {});
  auto first = b.Build();
  b.AddPoint("B", {});
  auto second = b.Build();
  EXPECT_EQ(first->Entities().size(), 1u);
  ASSERT_EQ(second->Entities().size(), 1u);
  EXPECT_EQ(Names(second->Layers()), std::vector<std::string>{"B"});
  EXPECT_EQ(second->View(), nullptr);
}

}  // namespace

// Records move from a malloc block to their own mapping as they grow, and
// are remapped, reserved for and trimmed on the way: none may change.
TEST(RecordStore, RecordsSurviveGrowthReserveAndFit) {
  DrawingBuilder b;
  auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      EntityRecord r;
      r.first = {i * 1.0, -i * 2.0, 0.5};
      r.alignment = static_cast<std::int16_t>(i % 15);
      r.kind = EntityKind::Text;
      b.AddRecord(r, {0.0, i * 3.0, 0.0});
    }
  };
  add(0, 10000);         // 640 kB: malloc
  add(10000, 30000);     // past 1 MiB: a mapping of its own
  b.ReserveRecords(70000);
  add(30000, 100001);    // beyond the reservation: remapped
  auto d = b.Build();    // trimmed to the last record's page
  const auto records = d->Entities();
  ASSERT_EQ(records.size(), 100001u);
  EXPECT_LT(d->EntityBytes(), records.size() * (sizeof(EntityRecord) + sizeof(Point)) + 2 * 4096);
  for (int i = 0; i <= 100000; ++i) {
    const EntityRecord& r = records[static_cast<std::size_t>(i)];
    ASSERT_EQ(r.first.X, i * 1.0) << i;
    ASSERT_EQ(r.first.Y, -i * 2.0) << i;
    ASSERT_EQ(d->TextAlignmentPoint(r).Y, i * 3.0) << i;
    ASSERT_EQ(r.alignment, i % 15) << i;
  }
}

// A store copied away front to back gives back whole pages of what was
// copied, never a page that still holds a value not yet copied.
TEST(RecordStore, GivingBackTheFrontKeepsTheRest) {
  RecordStore store;
  constexpr std::size_t kRecords = 100000;  // 4 MB: a mapping of its own
  for (std::size_t i = 0; i < kRecords; ++i) {
    EntityRecord r;
    r.first = {static_cast<double>(i), 1, 2};
    r.slot = static_cast<std::uint32_t>(i);
    store.PushBack(r);
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  for (std::size_t n : {std::size_t{1}, std::size_t{103}, std::size_t{5000}, std::size_t{5000},
                        std::size_t{77777}, kRecords - 1}) {
    store.GiveBackFirst(n);
    for (std::size_t i = n; i < kRecords; ++i) {
      ASSERT_EQ(store[i].first.X, static_cast<double>(i)) << "after " << n << ", record " << i;
      ASSERT_EQ(store[i].slot, i) << "after " << n;
    }
  }
  // The pages before the last record's went back: reading them gives zeros.
  const std::size_t gone = (kRecords - 1) * sizeof(EntityRecord) / static_cast<std::size_t>(page) *
                           static_cast<std::size_t>(page) / sizeof(EntityRecord);
  EXPECT_EQ(store[gone - 1].first.X, 0.0);
  EXPECT_EQ(store.Size(), kRecords);
}

// Shapes hold texts (short ones inside the string object itself), vectors and
// shared parts: they must survive growth from malloc's blocks into mappings
// of their own and back, copies, moves and assignments.
TEST(ShapeList, ShapesSurviveGrowthMappingsCopiesAndMoves) {
  auto shape = [](int i) {
    view::Shape s;
    s.record = static_cast<std::uint32_t>(i);
    if (i % 3 == 0) {
      view::Text t;
      t.text = i % 2 ? "short" + std::to_string(i) : std::string(40, 'x') + std::to_string(i);
      s.geometry = std::move(t);
    } else if (i % 3 == 1) {
      view::Polyline p;
      p.vertices.resize(static_cast<std::size_t>(i % 5 + 1), view::Vertex{{i * 1.0, 0, 0}});
      s.geometry = std::move(p);
    } else {
      view::Spline sp;  // held out of line
      sp.control.assign(3, Point{0, i * 1.0, 0});
      s.geometry = std::move(sp);
    }
    return s;
  };
  auto check = [&](const view::ShapeList& list, int n) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const view::Shape& s = list[static_cast<std::size_t>(i)];
      const view::Shape want = shape(i);
      ASSERT_EQ(s.record, want.record);
      std::string a, b;
      DumpShape(s, a);
      DumpShape(want, b);
      ASSERT_EQ(a, b) << i;
    }
  };
  view::ShapeList grown;                                   // malloc throughout
  view::ShapeList mapped;                                  // past 1 MiB a mapping
  mapped.UseMappings(view::ShapeList::Mapping::Own);
  for (int i = 0; i < 20000; ++i) {                        // 3.2 MB
    grown.push_back(shape(i));
    mapped.emplace_back(shape(i));
  }
  check(mapped, 20000);
  // One of its own shapes added as it grows (the shape moves meanwhile).
  view::ShapeList full = mapped;
  while (full.size() < full.capacity()) full.push_back(shape(0));
  full.push_back(full[6]);
  EXPECT_EQ(std::get<view::Text>(full.back().geometry).text,
            std::get<view::Text>(full[6].geometry).text);
  view::ShapeList copy(grown);
  check(copy, 20000);
  view::ShapeList moved(std::move(mapped));
  EXPECT_TRUE(mapped.empty());
  moved = copy;  // a mapped list gets malloc's block
  check(moved, 20000);
  copy = {shape(0), shape(1), shape(2)};
  check(copy, 3);
  grown.clear();
  EXPECT_TRUE(grown.empty());
  grown.push_back(shape(0));
  check(grown, 1);
}

// Discarded shapes are destroyed once, whatever overlaps later calls have,
// their whole pages leave memory, and growth, copies and the destructor
// touch only the shapes that remain. Each shape holds a share of one text
// format (its use count counts the live shapes) and a text of its own on
// the heap (the sanitizers see a double free or a leak).
TEST(ShapeList, DiscardDestroysOnceAndGivesPagesBack) {
  const auto format = std::make_shared<const view::TextFormat>();
  const auto shape = [&](int i) {
    view::Shape s;
    s.record = static_cast<std::uint32_t>(i);
    view::Text t;
    t.text = std::string(40, 'x') + std::to_string(i);
    t.format = format;
    s.geometry = std::move(t);
    return s;
  };
  const auto text = [](const view::Shape& s) { return std::get<view::Text>(s.geometry).text; };
  constexpr int kShapes = 20000;  // 3.2 MB: a mapping of its own
  view::ShapeList list;
  list.UseMappings(view::ShapeList::Mapping::Own);
  for (int i = 0; i < kShapes; ++i) list.push_back(shape(i));
  ASSERT_EQ(format.use_count(), kShapes + 1);

  // Runs apart, then ones that overlap, join and reach past the end.
  const struct {
    std::size_t from, to;
    long destroyed;  // shapes destroyed by this call
  } calls[] = {{100, 200, 100}, {5000, 15000, 10000}, {150, 300, 100},
               {4000, 5000, 1000}, {50, 16000, 50 + 3700 + 1000}, {0, 0, 0},
               {19990, 99999, 10}, {16000, 16000, 0}};
  long live = kShapes;
  for (const auto& c : calls) {
    list.Discard(c.from, c.to);
    live -= c.destroyed;
    ASSERT_EQ(format.use_count(), live + 1) << c.from << ".." << c.to;
  }
  ASSERT_EQ(list.size(), std::size_t{kShapes});
  const auto gone = [](std::size_t i) { return (i >= 50 && i < 16000) || i >= 19990; };
  for (std::size_t i = 0; i < kShapes; ++i) {
    ASSERT_EQ(list.Discarded(i), gone(i)) << i;
    if (!gone(i)) {
      ASSERT_EQ(text(list[i]), text(shape(int(i)))) << i;
    }
  }

  // The pages inside [50, 16000) are no longer resident; the first is.
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto address = [&](std::size_t i) { return reinterpret_cast<std::uintptr_t>(list.data() + i); };
  const std::uintptr_t from = (address(50) + page - 1) / page * page;
  const std::uintptr_t to = address(16000) / page * page;
  std::vector<unsigned char> resident((to - from) / page);
  ASSERT_EQ(::mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
  for (std::size_t k = 0; k < resident.size(); ++k) ASSERT_EQ(resident[k] & 1, 0) << k;
  unsigned char first = 0;
  ASSERT_EQ(::mincore(list.data(), 1, &first), 0);
  EXPECT_EQ(first & 1, 1);

  // A copy holds the remaining shapes and knows the rest as discarded.
  {
    const view::ShapeList copy(list);
    EXPECT_EQ(format.use_count(), 2 * live + 1);
    for (std::size_t i = 0; i < kShapes; ++i) {
      ASSERT_EQ(copy.Discarded(i), gone(i)) << i;
      if (!gone(i)) {
        ASSERT_EQ(text(copy[i]), text(list[i])) << i;
      }
    }
  }
  EXPECT_EQ(format.use_count(), live + 1);

  // Growth moves the remaining shapes only; added ones are not discarded.
  const std::size_t capacity = list.capacity();
  while (list.size() <= capacity) list.push_back(shape(-1));
  EXPECT_FALSE(list.Discarded(list.size() - 1));
  EXPECT_EQ(text(list[16000]), text(shape(16000)));
  EXPECT_EQ(text(list[49]), text(shape(49)));
  live += static_cast<long>(list.size()) - kShapes;
  EXPECT_EQ(format.use_count(), live + 1);

  // Cleared, the list is whole again; destroyed, nothing is left.
  {
    view::ShapeList moved(std::move(list));
    moved.clear();
    EXPECT_EQ(format.use_count(), 1);
    moved.push_back(shape(7));
    EXPECT_FALSE(moved.Discarded(0));
    EXPECT_EQ(format.use_count(), 2);
    moved.Discard(0, 1);
    EXPECT_EQ(format.use_count(), 1);
  }
  EXPECT_EQ(format.use_count(), 1);
}
