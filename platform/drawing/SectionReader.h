// The section grammar of a DXF file: HEADER variables, TABLES entries,
// BLOCKS definitions and ENTITIES records, read from the tags of a TagReader
// into a DrawingBuilder. Reader is AsciiTagReader or BinaryTagReader.
//
// Recovery where the writer's intent is plain, each with a warning naming
// its line: header variables after an early ENDSEC of the HEADER section
// are read as header variables; a block definition without a name is left
// out with its references. Everything else that is malformed is an error.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/drawing/DxfReader.h"
#include "platform/drawing/Drawing.h"
#include "platform/drawing/EntityFields.h"
#include "platform/drawing/NameTable.h"
#include "platform/drawing/ParallelEntities.h"
#include "support/Ascii.h"
#include "support/Threads.h"
#include "platform/drawing/RecordTags.h"
#include "platform/drawing/TagReader.h"
#include "platform/drawing/TextDecoder.h"
#include "platform/drawing/ViewGeometryBuilder.h"

namespace zuv::drawing {

template <class Reader>
class SectionReader {
 public:
  static constexpr bool kAscii = std::is_same_v<Reader, AsciiTagReader>;

  SectionReader(Reader& reader, const LoadOptions& options)
      : r_(reader), viewOn_(options.viewGeometry), threads_(options.threads),
        partBytes_(options.chunkBytes), onlyClass_(options.onlyClass),
        onlyLayers_(options.onlyLayers && !viewOn_ ? &options.onlyLayers : nullptr),
        view_(viewOn_ ? std::make_unique<ViewGeometryBuilder>(b_) : nullptr),
        names_(b_, decodeFn_, view_.get()),
        sink_(viewOn_ && kAscii ? options.modelSpace : nullptr) {}

  // What a reader of one part of the ENTITIES section takes from the whole
  // file's reader, as it stands at the section's start.
  struct PartContext {
    bool viewOn = false;
    std::string_view onlyClass;
    std::string version, codePage;
    std::uint64_t mspHandle = 0;
    bool namelessBlocks = false;
    bool keepShapes = true;  // else the shapes go to Part::handOver, or are counted only
    bool records = true;     // the part keeps its entity records
    bool countLayers = false;  // Part::layerUses
  };

  // A reader of one part of the ENTITIES section; the tag reader stands at
  // the part's first tag, after `linesBefore` lines.
  SectionReader(Reader& reader, const PartContext& context, Part& part, std::uint64_t linesBefore,
                std::uint64_t stopAt, const std::atomic<std::size_t>* sectionEnd,
                std::size_t index)
      : r_(reader), viewOn_(context.viewOn), onlyClass_(context.onlyClass),
        view_(viewOn_ ? std::make_unique<ViewGeometryBuilder>(
                            b_, part, stopAt != kNoStop && stopAt > part.start ? stopAt - part.start : 0,
                            context.keepShapes)
                      : nullptr),
        names_(b_, decodeFn_, part), version_(context.version), codePage_(context.codePage),
        mspHandle_(context.mspHandle), namelessBlocks_(context.namelessBlocks),
        partRecords_(context.records), countLayers_(context.countLayers), part_(&part),
        linesBefore_(linesBefore), stopAt_(stopAt), sectionEnd_(sectionEnd), partIndex_(index) {}

  // Reads the part up to the first record start at or after stopAt, or to
  // the section's ENDSEC.
  void ReadPart() {
    Advance();
    EntityLoop();
    if (view_) view_->FinishPart();
    if constexpr (kAscii) part_->stop = r_.TagOffset();
    part_->lines = r_.Line() - 1 - linesBefore_;
  }

  std::shared_ptr<Drawing> Run() {
    if (!r_.Next(t_)) Fail("the file is empty, not a DXF file");
    while (t_.code == 999) Advance();
    if (!(t_.code == 0 && ascii::TrimLineBlanks(t_.text) == "SECTION")) Fail("not a DXF file (no SECTION at the start)");
    std::string section;
    for (;;) {
      if (t_.code == 9 && section == "HEADER") {
        Warn(r_.Place(), "header variables after the end of the HEADER section; read as such");
        ReadHeader();
        Advance();
        continue;
      }
      if (t_.code != 0) Fail("expected the start of a section, found group code " +
                             std::to_string(t_.code));
      const std::string_view word = ascii::TrimLineBlanks(t_.text);
      if (word == "EOF") break;
      if (word != "SECTION") Fail("expected SECTION or EOF, found \"" + std::string(word) + "\"");
      Advance();
      if (t_.code != 2) Fail("a section without a name");
      section.assign(ascii::TrimLineBlanks(t_.text));
      Advance();
      if (section == "HEADER") ReadHeader();
      else if (section == "TABLES") ReadTables();
      else if (section == "BLOCKS") ReadBlocks();
      else if (section == "ENTITIES") ReadEntities();
      else SkipSection(section);
      // t_ is at ENDSEC.
      Advance();
    }
    if (!sawEntities_) Fail("the file has no ENTITIES section");
    names_.FinishLayerTable();
    if (view_) {
      view_->SetHeaderExtents(hasExtMin_, extMin_, hasExtMax_, extMax_);
      view::ViewGeometry g = view_->Finish();
      if (handingOver_) {
        if (!g.modelSpace.empty()) AddHeldPiece(std::move(g.modelSpace));
        g.modelSpace = view::ShapeList();
        ModelSpaceAgain pieces(*this);
        sink_->Take(g, pieces);
        pieces_.clear();
      }
      b_.SetView(std::move(g));
    }
    return b_.Build();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw TagError(r_.Where() + ": " + what); }
  [[noreturn]] void FailAtRecord(const std::string& what) {
    throw TagError(r_.Describe(recordStart_) + ": " + what);
  }
  void Warn(std::uint64_t place, const std::string& what) {
    b_.AddWarning(kAscii ? place : 0, Reader::Describe(place) + ": " + what);
  }

  void Advance() {
    do {
      if (!r_.Next(t_)) Fail("the file ends before its EOF marker (truncated file?)");
    } while (t_.code == 999);
  }

  bool AtZero(std::string_view word) const {
    if (t_.code != 0 || t_.text.empty()) return false;
    const char c = t_.text.front();
    return (c == word.front() || ascii::IsLineBlank(c)) && ascii::TrimLineBlanks(t_.text) == word;
  }

  void ExpectNotEof(std::string_view section) {
    if (AtZero("EOF"))
      Fail("section " + std::string(section) + " has no ENDSEC (truncated file?)");
  }

  // ---- texts
  void SetUpDecoder() {
    if (decoderReady_) return;
    decoderReady_ = true;
    // R2007 (AC1021) and later write UTF-8.
    if (version_.size() == 6 && version_.compare("AC1021") >= 0) dec_.UseUtf8();
    else dec_.UseCodePage(codePage_);
  }

  std::string Decode(std::string_view raw) {
    if (TextDecoder::IsPlain(raw)) return std::string(raw);
    SetUpDecoder();
    return dec_.Decode(raw);
  }

  // ---- HEADER: t_ at its first tag; leaves t_ at ENDSEC.
  void ReadHeader() {
    std::string var;
    for (;;) {
      if (t_.code == 0) {
        if (AtZero("ENDSEC")) break;
        ExpectNotEof("HEADER");
        Fail("unexpected \"" + std::string(ascii::TrimLineBlanks(t_.text)) + "\" in the HEADER section");
      }
      if (t_.code == 9) {
        var.assign(ascii::TrimLineBlanks(t_.text));
      } else if (var == "$ACADVER" && t_.code == 1) {
        version_.assign(ascii::TrimLineBlanks(t_.text));
      } else if (var == "$DWGCODEPAGE" && t_.code == 3) {
        codePage_.assign(ascii::TrimLineBlanks(t_.text));
      } else if (var == "$EXTMIN" || var == "$EXTMAX") {
        Point& p = var == "$EXTMIN" ? extMin_ : extMax_;
        if (t_.code == 10) p.X = t_.Number();
        else if (t_.code == 20) p.Y = t_.Number();
        else if (t_.code == 30) p.Z = t_.Number();
        (var == "$EXTMIN" ? hasExtMin_ : hasExtMax_) = true;
      }
      Advance();
    }
    decoderReady_ = false;
    SetUpDecoder();
  }

  // ---- TABLES
  void ReadTables() {
    for (;;) {
      if (AtZero("ENDSEC")) break;
      ExpectNotEof("TABLES");
      if (!AtZero("TABLE")) {  // stray tags: skip them
        Advance();
        continue;
      }
      Advance();
      std::string table;
      while (t_.code != 0) {
        if (t_.code == 2 && table.empty()) table.assign(ascii::TrimLineBlanks(t_.text));
        Advance();
      }
      while (t_.code == 0 && !AtZero("ENDTAB") && !AtZero("ENDSEC") && !AtZero("EOF"))
        ReadTableEntry(table);
      if (AtZero("ENDTAB")) Advance();
    }
  }

  void ReadTableEntry(const std::string& table) {
    std::string name;
    bool hasName = false;
    std::uint64_t handle = 0;
    std::int64_t color = 7, flags = 0;
    Advance();
    while (t_.code != 0) {
      switch (t_.code) {
        case 2: if (!hasName) { name = Decode(t_.text); hasName = true; } break;
        case 5: handle = ParseHandle(t_.text); break;
        case 62: color = t_.integer; break;
        case 70: flags = t_.integer; break;
        default: break;
      }
      Advance();
    }
    if (!hasName) return;
    if (table == "LAYER") names_.AddTableLayer(name, color, flags);
    else if (table == "BLOCK_RECORD" && ascii::EqualsIgnoreCase(name, "*Model_Space")) mspHandle_ = handle;
  }

  // ---- BLOCKS
  void ReadBlocks() {
    names_.FinishLayerTable();
    bool inBlock = false;
    bool nameless = false;  // inside a definition left out
    std::string blockName;
    for (;;) {
      if (AtZero("ENDSEC")) break;
      ExpectNotEof("BLOCKS");
      if (t_.code != 0) {
        Advance();
        continue;
      }
      ReadRecord();
      const DxfType type = f_.info.type;
      if (type == DxfType::Block) {
        if (inBlock) {
          if (nameless) FailAtRecord("a block definition without a name has no ENDBLK");
          FailAtRecord("block \"" + blockName + "\" has no ENDBLK");
        }
        inBlock = true;
        const std::string_view name = b_.Text(f_.name);
        nameless = !f_.hasName || ascii::TrimLineBlanks(name).empty();
        if (nameless) {
          Warn(recordStart_, "a block definition without a name; left out, with its references");
          namelessBlocks_ = true;
          continue;
        }
        blockName = name;
        b_.AddBlock(name);
        if (view_) view_->BeginBlock(name, f_.p10);
      } else if (type == DxfType::EndBlk) {
        inBlock = nameless = false;
        if (view_) view_->End();
      } else if (inBlock && !nameless && view_) {
        HandToView(blockName);
      }
    }
    if (inBlock) {
      if (nameless) Fail("a block definition without a name has no ENDBLK (truncated file?)");
      Fail("block \"" + blockName + "\" has no ENDBLK (truncated file?)");
    }
    if (view_) view_->End();
  }

  // ---- ENTITIES
  void ReadEntities() {
    names_.FinishLayerTable();
    sawEntities_ = true;
    if constexpr (kAscii) {
      if (ReadEntitiesInParts()) return;
    }
    EntityLoop();
  }

  // Reads entities up to ENDSEC, or in a part up to its stop.
  void EntityLoop() {
    if (view_) view_->BeginModelSpace();
    onlySome_ = !onlyClass_.empty() && !viewOn_;
    for (;;) {
      if (AtZero("ENDSEC")) {
        if (part_) part_->end = Part::End::SectionEnd;
        break;
      }
      ExpectNotEof("ENTITIES");
      if (t_.code != 0) {
        Advance();
        continue;
      }
      if (part_) {
        if (AtStop()) {
          part_->end = Part::End::Boundary;
          break;
        }
        if (sectionEnd_ && sectionEnd_->load(std::memory_order_relaxed) < partIndex_)
          throw PartAbandoned{};
      }
      ReadRecord();
      const DxfType type = f_.info.type;
      if (type == DxfType::Vertex || type == DxfType::SeqEnd || type == DxfType::Attrib ||
          type == DxfType::Block || type == DxfType::EndBlk) {
        if (view_) HandToView({});  // vertices of a kept polyline
        continue;
      }
      const bool modelSpace = (f_.hasOwner && f_.owner != 0 && mspHandle_ != 0)
                                  ? f_.owner == mspHandle_
                                  : f_.i67 != 1;
      // A reference to a block definition left out goes with it.
      const bool dropped = type == DxfType::Insert && namelessBlocks_ &&
                           (!f_.hasName || (!part_ && ascii::TrimLineBlanks(b_.Text(f_.name)).empty()) ||
                            (part_ && ascii::TrimLineBlanks(part_->symbols[f_.name - 1].text).empty()));
      if (!modelSpace || dropped) {
        if (view_) view_->OtherSpaceEntity();
        continue;
      }
      AddModelSpaceRecord();
      if (view_) HandToView({});
    }
    onlySome_ = false;
    if (view_) view_->End();
  }

  bool AtStop() const {
    if constexpr (kAscii) return r_.TagOffset() >= stopAt_ && IsPartStart(t_.text, viewOn_);
    return false;
  }

  // Reads the ENTITIES section in parts on several threads when the input
  // allows it; returns false to leave it to the sequential loop. Leaves t_
  // at the section's ENDSEC.
  bool ReadEntitiesInParts() {
    if (part_) return false;
    PartPlan plan;
    plan.source = &r_.Source();
    plan.start = r_.TagOffset();
    plan.linesBefore = r_.Line() - 1;
    plan.threads = threads_;
    plan.partBytes = partBytes_;
    plan.view = viewOn_;
    auto context = std::make_shared<PartContext>(
        PartContext{viewOn_, onlyClass_, version_, codePage_, mspHandle_, namelessBlocks_,
                    /*keepShapes=*/sink_ == nullptr, /*records=*/true,
                    /*countLayers=*/onlyLayers_ != nullptr});
    const PartReader read = PartReading(context);
    if (sink_) {
      // Read again later for the shapes alone, in the same context.
      auto again = std::make_shared<PartContext>(*context);
      again->records = false;
      partContext_ = std::move(again);
    }
    std::uint64_t pos = 0, lines = 0;
    if (!ReadInParts(
            plan, read,
            [this](std::size_t records, std::size_t shapes) {
              b_.ReserveRecords(records);
              if (view_) view_->ReserveModelSpace(shapes);
            },
            [this](Part& part) { return Adopt(part); }, pos, lines))
      return false;
    if (view_) view_->AddAdopted();
    r_.JumpTo(pos, lines);
    Advance();
    if (!AtZero("ENDSEC"))
      Fail("the ENTITIES section was misread (the file changed while it was read?)");
    return true;
  }

  // Appends room for a part's records (and shapes) and returns the work
  // that fills it with them, carrying the drawing's ids and names.
  std::function<void()> Adopt(Part& part) {
    std::vector<StringPool::Id> ids(part.symbols.size() + 1, 0);
    // By the id of the part's view name: the drawing's text.
    std::vector<std::string_view> viewNames;
    if (part.view) viewNames.assign(part.view->names.Size(), b_.ViewText({}));
    for (std::size_t i = 0; i < part.symbols.size(); ++i) {
      const Part::Symbol& sym = part.symbols[i];
      switch (sym.kind) {
        case Part::Kind::Layer: ids[i + 1] = names_.Layer(sym.text); break;
        case Part::Kind::Name: ids[i + 1] = names_.Name(sym.text); break;
        case Part::Kind::Class: ids[i + 1] = names_.ObjectName(sym.cls); break;
        case Part::Kind::ViewName:
          viewNames[part.view->names.Find(sym.text)] = b_.ViewText(sym.text);
          break;
      }
    }
    // By the part's layer id: whether its records stay (all when empty).
    std::vector<std::uint8_t> keep;
    std::size_t kept = part.records.Size();
    if (onlyLayers_) {
      keep.assign(ids.size(), 0);
      kept = 0;
      for (std::size_t id = 0; id < part.layerUses.size(); ++id)
        if (part.layerUses[id] > 0 && KeepsLayer(ids[id])) {
          keep[id] = 1;
          kept += part.layerUses[id];
        }
    }
    const std::size_t at = b_.ExtendRecords(kept);
    const std::size_t pointsAt = b_.ExtendTextPoints(part.textPoints.Size());
    std::size_t shapesAt = 0;
    std::uint32_t firstRecord = 0;
    if (part.view && sink_) {
      // Shapes read on this thread before the part go first.
      if (view_->ModelSpaceSize() > 0) AddHeldPiece(view_->TakeModelSpace());
      Piece piece;
      piece.context = partContext_;
      piece.place = part.place;
      piece.stop = part.stop;
      piece.records = part.view->records;
      piece.shapes = part.view->count;
      piece.first = piecesShapes_;
      piece.ids = ids;
      piece.viewNames = viewNames;
      piece.anchors = std::move(part.view->anchors);
      piecesShapes_ += piece.shapes;
      handingOver_ = true;
      shapesAt = view_->AdoptPart(*part.view, piece.firstRecord);
      firstRecord = piece.firstRecord;
      pieces_.push_back(std::move(piece));
    } else if (part.view) {
      shapesAt = view_->AdoptPart(*part.view, firstRecord);
    }
    return [this, &part, ids = std::move(ids), viewNames = std::move(viewNames),
            keep = std::move(keep), at, pointsAt, shapesAt, firstRecord] {
      // The part's pages go back as they are copied: the copy never holds
      // a second whole part.
      const std::span<const EntityRecord> records = part.records.View();
      EntityRecord* out = b_.RecordsFrom(at);
      const auto pointsBase = static_cast<std::uint32_t>(pointsAt);
      for (std::size_t from = 0; from < records.size();) {
        const std::size_t to = std::min(records.size(), from + kCopyRecords);
        for (; from < to; ++from) {
          EntityRecord r = records[from];
          if (!keep.empty() && !keep[r.layer]) continue;
          r.layer = ids[r.layer];
          r.objectName = ids[r.objectName];
          if (r.kind == EntityKind::BlockRef) r.slot = ids[r.slot];
          else if (r.IsText() && r.slot != 0) r.slot += pointsBase;  // its own alignment point
          *out++ = r;
        }
        part.records.GiveBackFirst(to);
      }
      const std::span<const Point> points = part.textPoints.View();
      if (!points.empty())
        std::memcpy(b_.TextPointsFrom(pointsAt), points.data(), points.size_bytes());
      if (!part.view) return;
      Part::View& v = *part.view;
      view::Shape* shape = view_->ModelSpaceAt(shapesAt);
      // Moved in pieces, each piece's source pages given back at once: the
      // shapes are held about once, not twice, while the parts are merged.
      constexpr std::size_t kPiece = 512;
      for (std::size_t from = 0; from < v.shapes.size(); from += kPiece) {
        const std::size_t to = std::min(v.shapes.size(), from + kPiece);
        for (std::size_t i = from; i < to; ++i, ++shape) {
          view::Shape& s = v.shapes[i];
          CarryNames(s, v.layers[i], v.names, ids, viewNames, firstRecord);
          ::new (static_cast<void*>(shape)) view::Shape(std::move(s));
        }
        v.shapes.Discard(from, to);
      }
    };
  }

  // A part's shape as the drawing's: its layer (the part's symbol) and
  // block name (in the part's `names`) the drawing's texts, its record the
  // drawing's number. False for a symbol or name the merge did not see.
  bool CarryNames(view::Shape& s, StringPool::Id layer, const StringPool& names,
                  const std::vector<StringPool::Id>& ids,
                  const std::vector<std::string_view>& viewNames, std::uint32_t firstRecord) const {
    if (layer >= ids.size()) return false;
    s.layer = b_.Text(ids[layer]);
    // The part's record 0 is the one before it (an ATTRIB's block
    // reference): none before the first.
    if (s.record != view::kNoRecord)
      s.record = s.record == 0 && firstRecord == 0 ? view::kNoRecord : firstRecord + s.record - 1;
    if (auto* in = std::get_if<view::Insert>(&s.geometry)) {
      const StringPool::Id name = names.Find(in->block);
      if (name >= viewNames.size()) return false;
      in->block = viewNames[name];
    }
    return true;
  }

  // Reads parts of the ENTITIES section in the given context.
  PartReader PartReading(std::shared_ptr<const PartContext> context) {
    return [context](ByteSource& s, Part& part, std::uint64_t linesBefore, std::uint64_t stopAt,
                     const std::atomic<std::size_t>* sectionEnd, std::size_t index) {
      AsciiTagReader reader(s, linesBefore);
      SectionReader loader(reader, *context, part, linesBefore, stopAt, sectionEnd, index);
      loader.ReadPart();
    };
  }

  // ---- model space handed over in pieces (LoadOptions::modelSpace)
  // A piece: a part of an ENTITIES section read in parts, read again when
  // asked for, or shapes read on this thread (held).
  struct Piece {
    view::ShapeList held;
    std::shared_ptr<const PartContext> context;  // null: held
    PartPlace place;
    // What the merge found, checked when the part is read again.
    std::uint64_t stop = 0;
    std::size_t records = 0, shapes = 0;  // records: numbered by the view
    std::uint32_t firstRecord = 0;
    std::size_t first = 0;  // model-space index of the first shape
    // The merge's drawing ids of the part's symbols, and texts of its view
    // names (CarryNames).
    std::vector<StringPool::Id> ids;
    std::vector<std::string_view> viewNames;
    std::vector<std::array<double, 2>> anchors;  // view::PlanAnchors
  };

  void AddHeldPiece(view::ShapeList shapes) {
    Piece piece;
    piece.first = piecesShapes_;
    piece.shapes = shapes.size();
    piece.anchors = view::PlanAnchors(shapes);
    piecesShapes_ += piece.shapes;
    piece.held = std::move(shapes);
    pieces_.push_back(std::move(piece));
  }

  // At the first line of the part that reads otherwise than the first time.
  [[noreturn]] static void FailMisread(const Piece& piece) {
    throw TagError(Reader::Describe(piece.place.linesBefore + 1) +
                   ": the ENTITIES section was misread (the file changed while it was read?)");
  }

  // Reads piece k's part again, handing its shapes to f(first, shapes) in
  // runs as the drawing's (their model-space index, shapes). May run on
  // several threads at once: it reads the drawing only.
  template <class F>
  void WithPiece(std::size_t k, F&& f) {
    const Piece& piece = pieces_[k];
    if (!piece.context) return f(piece.first, std::as_const(piece.held));
    if constexpr (kAscii) {
      Part part;
      part.handOver = [&](view::ShapeList& shapes, const std::vector<StringPool::Id>& layers,
                          std::size_t first) {
        const StringPool& names = part.view->names;
        for (std::size_t i = 0; i < shapes.size(); ++i)
          if (!CarryNames(shapes[i], layers[i], names, piece.ids, piece.viewNames, piece.firstRecord))
            FailMisread(piece);
        if (first + shapes.size() > piece.shapes) FailMisread(piece);
        f(piece.first + first, std::as_const(shapes));
      };
      ReadPartAgain(r_.Source(), piece.place, PartReading(piece.context), part);
      if (part.end == Part::End::Failed || part.stop != piece.stop || !part.view ||
          part.view->records != piece.records || part.view->count != piece.shapes ||
          part.symbols.size() + 1 != piece.ids.size())
        FailMisread(piece);
    }
  }

  class ModelSpaceAgain final : public view::ModelSpacePieces {
   public:
    explicit ModelSpaceAgain(SectionReader& r) : r_(r) {}
    std::size_t Shapes() const override { return r_.piecesShapes_; }
    std::size_t Pieces() const override { return r_.pieces_.size(); }
    std::size_t First(std::size_t piece) const override { return r_.pieces_.at(piece).first; }
    std::size_t Shapes(std::size_t piece) const override { return r_.pieces_.at(piece).shapes; }
    std::span<const std::array<double, 2>> Anchors(std::size_t piece) override {
      return r_.pieces_.at(piece).anchors;
    }

    void ReadAll(const Take& take) override {
      DropAnchors();
      const std::size_t n = r_.pieces_.size();
      const unsigned threads = r_.threads_ ? r_.threads_ : support::UsableCores();
      std::atomic<std::size_t> next{0};
      std::atomic<bool> failed{false};
      std::mutex lock;
      std::size_t failedAt = n;
      std::exception_ptr error;
      auto work = [&]() noexcept {
        for (std::size_t k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < n;) {
          try {
            r_.WithPiece(k, [&](std::size_t first, const view::ShapeList& shapes) {
              take(k, first, shapes);
            });
          } catch (...) {
            // The first piece's error, of those that failed.
            std::lock_guard guard(lock);
            if (k < failedAt) {
              failedAt = k;
              error = std::current_exception();
            }
            failed = true;
          }
        }
      };
      support::RunOnThreads(std::min<std::size_t>(threads, n), work);
      if (error) std::rethrow_exception(error);
    }

    void ReadInTurn(std::size_t piece,
                    const std::function<bool(std::size_t, std::size_t, const view::ShapeList&)>& take)
        override {
      DropAnchors();
      bool more = true;
      for (std::size_t k = piece; more && k < r_.pieces_.size(); ++k)
        r_.WithPiece(k, [&](std::size_t first, const view::ShapeList& shapes) {
          if (more) more = take(k, first, shapes);
        });
    }

   private:
    // Their room goes back (clearing would keep it while model space is
    // read again).
    void DropAnchors() {
      for (Piece& p : r_.pieces_) p.anchors = decltype(p.anchors)();
    }
    SectionReader& r_;
  };

  void SkipSection(const std::string& section) {
    while (!AtZero("ENDSEC")) {
      ExpectNotEof(section);
      Advance();
    }
  }

  // ---- records
  // Reads the record that starts at t_ ("0 TYPE") into f_; leaves t_ at the
  // next group 0. With view geometry, also keeps the record's tags.
  void ReadRecord() {
    recordStart_ = r_.Place();
    const std::string_view dxfName = ascii::TrimLineBlanks(t_.text);
    f_.Reset(LookUpType(dxfName));
    // The class name of an INSERT, a POLYLINE or a DIMENSION depends on its
    // flags.
    convertAll_ = !onlySome_ || f_.info.objectName == onlyClass_ ||
                  (f_.info.type == DxfType::Insert &&
                   (onlyClass_ == host::classes::BlockReference || onlyClass_ == host::classes::MInsertBlock)) ||
                  f_.info.type == DxfType::Polyline || f_.info.type == DxfType::Dimension;
    if (viewOn_) tags_.Begin(dxfName);
    const DxfType type = f_.info.type;
    const bool named = type == DxfType::Insert || type == DxfType::Block;
    if constexpr (kAscii) {
      // A record not kept that cannot fail needs nothing but its layers
      // (the layer list is the whole drawing's).
      if (!convertAll_ && r_.SkimRecord([this](std::string_view raw) {
            f_.layer = names_.Layer(raw);
            f_.hasLayer = true;
          })) {
        Advance();
        if (!f_.hasLayer) f_.layer = names_.Layer("0");
        unused_ = true;
        return;
      }
    }
    // Coordinates are converted only where the model uses them.
    const bool pts = Fields::UsesPoints(type);
    bool inGroup = false;  // inside 102 {...}
    for (NextInRecord(); t_.code != 0; NextInRecord()) {
      switch (t_.code) {
        case 2: if (named && !f_.hasName) { f_.name = names_.Name(t_.text); f_.hasName = true; } break;
        case 8: f_.layer = names_.Layer(t_.text); f_.hasLayer = true; break;
        case 10: if (pts) SetNumber(f_.p10.X); break;
        case 20: if (pts) SetNumber(f_.p10.Y); break;
        case 30: if (pts) SetNumber(f_.p10.Z); break;
        case 11: f_.has11 = true; if (pts) SetNumber(f_.p11.X); break;
        case 21: f_.has11 = true; if (pts) SetNumber(f_.p11.Y); break;
        case 31: f_.has11 = true; if (pts) SetNumber(f_.p11.Z); break;
        case 38: if (pts) SetNumber(f_.elevation); break;
        case 62: f_.i62 = t_.integer; break;
        case 67: f_.i67 = t_.integer; break;
        case 70: f_.i70 = t_.integer; break;
        case 71: f_.i71 = t_.integer; break;
        case 72: f_.i72 = t_.integer; break;
        case 73: f_.i73 = t_.integer; break;
        case 74: f_.i74 = t_.integer; break;
        case 101:  // an embedded object: not ours
          while (t_.code != 0) NextInRecord();
          break;
        case 102: {
          const std::string_view v = ascii::TrimLineBlanks(t_.text);
          inGroup = !v.empty() && v.front() == '{';
          break;
        }
        case 210: if (pts) SetNumber(f_.extrusion.X); break;
        case 220: if (pts) SetNumber(f_.extrusion.Y); break;
        case 230: if (pts) SetNumber(f_.extrusion.Z); break;
        case 330:
          if (!inGroup && !f_.hasOwner) {
            f_.owner = ParseHandle(t_.text);
            f_.hasOwner = true;
          }
          break;
        default: break;
      }
      if (t_.code == 0) break;
    }
    if (!f_.hasLayer) f_.layer = names_.Layer("0");
    unused_ = false;
    if (!convertAll_) ConvertPending();
  }

  // A record whose class is not kept (LoadOptions::onlyClass) converts its
  // numbers only when one of them reaches 1e300: only then can its points
  // leave the range of doubles in world coordinates (the error it must still
  // raise). The axes of the object coordinate system are unit vectors, so
  // smaller coordinates never overflow.
  void SetNumber(double& to) {
    if (convertAll_ || t_.converted) {
      to = t_.Number();
      return;
    }
    if (t_.plain && t_.text.size() <= sizeof(Pending::text) && pendingCount_ < pending_.size()) {
      Pending& p = pending_[pendingCount_++];
      p.to = &to;
      p.size = static_cast<std::uint8_t>(t_.text.size());
      std::memcpy(p.text, t_.text.data(), t_.text.size());
      return;
    }
    // An earlier value of the same group, still pending, is superseded.
    pendingCount_ = static_cast<std::size_t>(
        std::remove_if(pending_.begin(), pending_.begin() + pendingCount_,
                       [&](const Pending& p) { return p.to == &to; }) -
        pending_.begin());
    to = t_.Number();
    if (!(std::fabs(to) < 1e300)) bigNumber_ = true;
  }

  void ConvertPending() {
    if (bigNumber_)
      for (std::size_t i = 0; i < pendingCount_; ++i)
        *pending_[i].to = ConvertCheckedNumber({pending_[i].text, pending_[i].size});
    pendingCount_ = 0;
    unused_ = !bigNumber_;
    bigNumber_ = false;
  }

  void NextInRecord() {
    Advance();
    if (viewOn_ && t_.code != 0) tags_.Keep(t_);
  }

  void AddModelSpaceRecord() {
    if (unused_) return;
    EntityRecord r;
    Point alignmentPoint;
    std::string_view objectName;
    if (!MakeRecord(f_, r, alignmentPoint, objectName))
      FailAtRecord("a point of this " + std::string(objectName) +
                   " lies outside the range of numbers in world coordinates");
    if (!onlyClass_.empty() && objectName != onlyClass_) return;
    // The class counts among the part's symbols even where no record is
    // kept: the ids of a part read again are those of its first read.
    r.objectName = names_.ObjectName(objectName);
    if (!partRecords_) return;
    if (part_) {
      if (countLayers_) {
        std::vector<std::uint32_t>& uses = part_->layerUses;
        if (r.layer >= uses.size()) uses.resize(std::max<std::size_t>(r.layer + 1, 2 * uses.size()));
        ++uses[r.layer];
      }
      AppendRecord(part_->records, part_->textPoints, r, alignmentPoint);
    } else if (!onlyLayers_ || KeepsLayer(r.layer)) {
      b_.AddRecord(r, alignmentPoint);
    }
  }

  // Whether model space keeps records on the drawing's layer `id`
  // (onlyLayers_ asked once per layer).
  bool KeepsLayer(StringPool::Id id) {
    if (id >= layerKept_.size())
      layerKept_.resize(std::max<std::size_t>(id + 1, 2 * layerKept_.size()), kUnasked);
    std::uint8_t& kept = layerKept_[id];
    if (kept == kUnasked) kept = (*onlyLayers_)(b_.Text(id)) ? kKept : kLeftOut;
    return kept == kKept;
  }

  // Hands the record just read to the view builder; `block` is the block
  // being defined, empty in model space.
  void HandToView(std::string_view block) {
    ViewEntity e = tags_.Entity();
    e.type = f_.info.type;
    e.objectName = f_.info.objectName;
    if (part_) e.layerSymbol = f_.layer;
    else e.layer = b_.Text(f_.layer);
    e.color = static_cast<std::int16_t>(f_.i62);
    e.block = block;
    view_->Entity(e);
  }

  Reader& r_;
  bool viewOn_;
  unsigned threads_ = 1;
  std::size_t partBytes_ = 0;
  std::string_view onlyClass_;
  const std::function<bool(std::string_view)>* onlyLayers_ = nullptr;
  static constexpr std::uint8_t kUnasked = 0, kKept = 1, kLeftOut = 2;
  std::vector<std::uint8_t> layerKept_;  // by the drawing's layer id
  bool onlySome_ = false;  // in ENTITIES with onlyClass_ set
  bool convertAll_ = true;  // the record's numbers are converted at once
  struct Pending {
    double* to;
    std::uint8_t size;
    char text[40];
  };
  std::array<Pending, 16> pending_;
  std::size_t pendingCount_ = 0;
  bool bigNumber_ = false;
  bool unused_ = false;  // the record is not kept and cannot fail
  Tag t_;
  DrawingBuilder b_;
  TextDecoder dec_;
  bool decoderReady_ = false;
  const NameTable::Decoder decodeFn_ = [this](std::string_view raw) { return Decode(raw); };
  std::unique_ptr<ViewGeometryBuilder> view_;
  NameTable names_;
  RecordTags tags_{decodeFn_};
  std::string version_, codePage_;
  Point extMin_, extMax_;
  bool hasExtMin_ = false, hasExtMax_ = false;
  std::uint64_t mspHandle_ = 0;
  bool sawEntities_ = false;
  bool namelessBlocks_ = false;

  view::ModelSpaceSink* sink_ = nullptr;
  std::shared_ptr<const PartContext> partContext_;  // of the parts to read again
  std::vector<Piece> pieces_;
  std::size_t piecesShapes_ = 0;
  bool handingOver_ = false;  // a part's shapes are in pieces_

  // Set in a reader of one part.
  bool partRecords_ = true;
  bool countLayers_ = false;
  Part* part_ = nullptr;
  std::uint64_t linesBefore_ = 0;
  std::uint64_t stopAt_ = kNoStop;
  const std::atomic<std::size_t>* sectionEnd_ = nullptr;
  std::size_t partIndex_ = 0;

  Fields f_;
  std::uint64_t recordStart_ = 0;

  // Records copied between two give-backs of the part's pages.
  static constexpr std::size_t kCopyRecords = (256 * 1024) / sizeof(EntityRecord);
};

}  // namespace zuv::drawing
