// The ENTITIES section of an ASCII file read in parts on several threads.
//
// The section's bytes are cut into parts. A part's reader starts at the first
// record start at or after the part's first byte and stops at the first one
// at or after the next part's first byte, so that consecutive parts meet at
// one tag. A record start is a group code 0 whose value begins with a capital
// letter; a code line never does, so in a sound file such a line pair is
// never a value line followed by a code line. Where a part did not start
// exactly where the one before it stopped (a damaged file) or failed, the
// merge reads it again on the calling thread from the right place, which
// gives the sequential result and the sequential error message.
//
// With view geometry a part never starts at a record that continues the one
// before it (VERTEX, SEQEND, ATTRIB), so that a polyline or a block
// reference stays in one part with its vertices and attributes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/ByteSource.h"
#include "platform/drawing/Drawing.h"

namespace zuv::drawing {

inline constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();

// Where a merged part lies, to read it again (ReadPartAgain).
struct PartPlace {
  std::uint64_t start = 0;        // offset of its first tag
  std::uint64_t stopAt = kNoStop;  // it stops at the first record start from here
  std::uint64_t linesBefore = 0;   // lines before its first tag
  std::size_t window = 0;          // the reader's window
};

// What one part gave: its model-space records, whose layer, class and block
// name ids index its own symbol list (id 0 is the empty text, id i the
// symbol i - 1), in order of first use, as the merge needs them, and whose
// texts' slots count its own text points; with view geometry also its
// model-space shapes.
// Aligned to a cache line: each part is written by its own thread.
struct alignas(64) Part {
  enum class End : std::uint8_t { Failed, Boundary, SectionEnd };
  End end = End::Failed;
  std::uint64_t start = 0;  // offset of the first tag
  std::uint64_t stop = 0;   // offset of the tag it stopped at
  std::uint64_t lines = 0;  // lines from start to stop
  PartPlace place;          // set for the merge (adopt)
  RecordStore records;
  PointStore textPoints;
  // Layer and Name: a raw name as the file has it; ViewName: a decoded
  // block name that the view geometry names (in view->names).
  enum class Kind : std::uint8_t { Layer, Name, Class, ViewName };
  struct Symbol {
    Kind kind;
    std::string_view text;  // raw layer or block name, in `texts`, or a view name
    std::string_view cls;   // class name (static text)
  };
  std::vector<Symbol> symbols;
  // Records by their layer id, where the load keeps some layers only.
  std::vector<std::uint32_t> layerUses;
  StringPool texts;
  // Set before a read that does not keep the part's shapes: they go here in
  // runs as they are read, with their layer symbols and the part's index of
  // the first, and are dropped after the call.
  std::function<void(view::ShapeList& shapes, const std::vector<StringPool::Id>& layers,
                     std::size_t first)>
      handOver;

  // The view geometry of the part's model space. Shapes still name the
  // part's texts: `layers` holds each shape's layer symbol, Insert::block
  // points into `names`, and Shape::record counts the part's records from
  // 1 (0 is the record before the part).
  struct View {
    view::ShapeList shapes;
    std::vector<StringPool::Id> layers;
    StringPool names;
    std::uint32_t records = 0;  // records numbered
    std::size_t count = 0;      // shapes made, also where they are not kept
    // Where shapes are neither kept nor handed over: the plan of each one's
    // AnchorOf (NaN: none).
    std::vector<std::array<double, 2>> anchors;
    bool grown = false;         // the extents of the shapes, if any
    Point min, max;
  };
  std::unique_ptr<View> view;
};

// Thrown inside a part that lies past the section's end.
struct PartAbandoned {};

// A record start: a value beginning with a capital letter (after blanks).
bool IsRecordName(std::string_view value);
// A record start where a part may begin: with `view`, not one that
// continues the record before it. A VERTEX must not begin a part: the view
// adds it to the polyline before it. SEQEND and ATTRIB stay with their
// owner as well, although the view takes from the record before an ATTRIB
// only its number, which a part carries (Part::View).
bool IsPartStart(std::string_view value, bool view);

// Reads one part. The reader over `source` starts at the part's first tag,
// after `linesBefore` lines, and stops at the first record start at or after
// `stopAt`; it checks `sectionEnd` (when given) against `index` to give up
// a part past the section's end (PartAbandoned). Fills part.end, stop, lines.
using PartReader = std::function<void(ByteSource& source, Part& part, std::uint64_t linesBefore,
                                      std::uint64_t stopAt,
                                      const std::atomic<std::size_t>* sectionEnd,
                                      std::size_t index)>;

struct PartPlan {
  ByteSource* source = nullptr;  // seekable
  std::uint64_t start = 0;       // offset of the section's first entity tag
  std::uint64_t linesBefore = 0;  // lines before it
  unsigned threads = 0;           // 0: one per usable core
  std::size_t partBytes = 0;      // 0: by the section's size
  bool view = false;              // parts keep view geometry (IsPartStart)
};

// Reads the section in parts when that is worth it; then `reserve` gets the
// counts of records and of view shapes, `adopt` each part in file order (it
// returns the work that moves the part's records and shapes into place,
// which runs on several threads once every part is adopted), and pos /
// lines the place of the section's ENDSEC tag (for the caller's reader to
// continue there).
// Each part's `place` is set before it is adopted.
// Returns false (nothing done) to leave the section to the sequential read.
// Throws the sequential read's error of a damaged section.
bool ReadInParts(const PartPlan& plan, const PartReader& read,
                 const std::function<void(std::size_t, std::size_t)>& reserve,
                 const std::function<std::function<void()>(Part&)>& adopt,
                 std::uint64_t& pos,
                 std::uint64_t& lines);

// Reads a merged part again from `source` into `part` (fresh), as the merge
// read it.
void ReadPartAgain(ByteSource& source, const PartPlace& place, const PartReader& read, Part& part);

}  // namespace zuv::drawing
