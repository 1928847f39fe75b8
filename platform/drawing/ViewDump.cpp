/*
 * Writes view geometry as a flat run of tokens, each followed by a space, so that equal geometry
 * gives equal text. DumpView fills one string buffer with layers, extents, blocks and model space,
 * in that order, and DumpShape appends each shape to the same buffer through its own Writer.
 * Whenever the buffer has grown large enough after a shape, it goes to the sink and is cleared;
 * the rest follows at the end.
 */
#include "platform/drawing/ViewDump.h"

#include <charconv>
#include <type_traits>
#include <variant>

namespace zuv::drawing {
namespace {

// Appends to a string it does not own, which must outlive it. Most methods return the writer so
// that fields can be chained. Integers and flags go through Int, because operator() would convert
// them to double.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& operator()(double v) {
    char buf[32];
    // Without a format or precision, to_chars gives the shortest text that reads back to the same
    // double. That takes at most 24 characters, so the buffer cannot run out.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    out_ += ' ';
    return *this;
  }
  Writer& Int(long long v) {
    out_ += std::to_string(v);
    out_ += ' ';
    return *this;
  }
  Writer& operator()(const Point& p) { return (*this)(p.X)(p.Y)(p.Z); }
  // The byte count comes first because a text may itself hold spaces or line breaks: "a b" is
  // written as "3 a b ".
  Writer& operator()(std::string_view text) {
    Int(static_cast<long long>(text.size()));
    out_.append(text);
    out_ += ' ';
    return *this;
  }
  Writer& Word(const char* w) {
    out_ += w;
    out_ += ' ';
    return *this;
  }
  // The leading count separates neighbouring lists; an empty one is written as "0".
  template <class T, class F>
  Writer& List(const std::vector<T>& items, F each) {
    Int(static_cast<long long>(items.size()));
    for (const T& item : items) each(item);
    return *this;
  }
  Writer& Points(const std::vector<Point>& points) {
    return List(points, [&](const Point& p) { (*this)(p); });
  }
  Writer& Numbers(const std::vector<double>& numbers) {
    return List(numbers, [&](double d) { (*this)(d); });
  }
  Writer& Ints(const std::vector<std::int32_t>& numbers) {
    return List(numbers, [&](std::int32_t n) { Int(n); });
  }
  Writer& Vertices(const std::vector<view::Vertex>& vertices) {
    return List(vertices, [&](const view::Vertex& v) {
      (*this)(v.position)(v.bulge)(v.startWidth)(v.endWidth);
    });
  }

  // Each overload starts with a word for its kind, so shapes with the same numbers but different
  // kinds stay apart.
  void Geometry(const view::Line& g) { Word("line")(g.start)(g.end); }
  void Geometry(const view::Arc& g) {
    Word("arc")(g.center)(g.radius)(g.startAngle)(g.endAngle)(g.extrusion);
  }
  void Geometry(const view::Circle& g) { Word("circle")(g.center)(g.radius)(g.extrusion); }
  void Geometry(const view::Polyline& g) {
    Word("polyline").Vertices(g.vertices).Int(g.closed).Int(g.is3d)(g.extrusion);
    Int(g.meshRows).Int(g.meshColumns).Int(g.closedColumns).Int(g.polyface).Ints(g.faces);
  }
  void Geometry(const view::PointShape& g) { Word("point")(g.position); }
  void Geometry(const view::Text& g) {
    Word("text")(g.position)(g.height)(g.rotation)(g.text).Int(g.multiline).Int(g.alignment);
    (*this)(g.extrusion);
    // A dash marks an absent format, so a text without one differs from a text holding a format of
    // default values.
    if (!g.format) {
      Word("-");
      return;
    }
    const view::TextFormat& f = *g.format;
    (*this)(f.first)(f.widthFactor)(f.oblique).Int(f.mirrorX).Int(f.mirrorY)(f.direction);
    Int(f.attachment)(f.width)(f.lineSpacing).Int(f.columnType).Int(f.columnCount);
    (*this)(f.columnWidth)(f.columnGutter)(f.columnHeight).Int(f.background);
    Int(f.backgroundAci).Int(f.backgroundTrueColor)(f.backgroundScale);
  }
  void Geometry(const view::Insert& g) {
    Word("insert")(g.block)(g.insertion)(g.scale)(g.rotation)(g.extrusion);
    Int(g.columns).Int(g.rows)(g.columnSpacing)(g.rowSpacing);
  }
  void Geometry(const view::Ellipse& g) {
    Word("ellipse")(g.center)(g.majorAxis)(g.ratio)(g.start)(g.end)(g.extrusion);
  }
  void Geometry(const view::Spline& g) {
    Word("spline").Int(g.degree).Numbers(g.knots).Points(g.control).Numbers(g.weights);
    Points(g.fit).Points(g.tangents).Int(g.closed);
  }
  void Geometry(const view::Hatch& g) {
    Word("hatch").List(g.loops, [&](const view::HatchLoop& l) {
      // Both lists are written whichever one the loop uses; the unused one shows as a zero count.
      // Each edge ends with its spline or a dash.
      Int(l.flags).Vertices(l.vertices).List(l.edges, [&](const view::HatchEdge& e) {
        Int(static_cast<int>(e.kind)).Int(e.ccw)(e.a)(e.b)(e.radius)(e.start)(e.end);
        if (e.spline) Geometry(*e.spline);
        else Word("-");
      });
    });
    List(g.pattern, [&](const view::PatternLine& p) {
      (*this)(p.angle)(p.baseX)(p.baseY)(p.offsetX)(p.offsetY).Numbers(p.dashes);
    });
    Int(g.solid).Int(g.style)(g.elevation)(g.extrusion);
  }
  void Geometry(const view::Face& g) {
    Word("face");
    // The number of corners is fixed, so no count is written.
    for (const Point& p : g.corners) (*this)(p);
    Int(g.filled).Int(g.hiddenEdges)(g.extrusion);
  }
  void Geometry(const view::RayShape& g) { Word("ray")(g.start)(g.direction).Int(g.bothWays); }
  void Geometry(const view::Leader& g) {
    Word("leader").Points(g.vertices).Int(g.arrow).Int(g.spline)(g.arrowSize);
  }
  void Geometry(const view::Mesh& g) { Word("mesh").Points(g.vertices).Ints(g.faces); }
  void Geometry(const view::Wipeout& g) { Word("wipeout").Points(g.boundary); }
  void Geometry(const view::MLeader& g) {
    // Nested counts keep the lines apart: lines of two and three points give 2, then 2 and its
    // points, then 3 and its points.
    Word("mleader").List(g.lines, [&](const std::vector<Point>& l) { Points(l); });
    (*this)(g.arrowSize).Int(g.arrows);
    if (g.text) Geometry(*g.text);
    else Word("-");
  }

 private:
  std::string& out_;
};

// This catches a new kind of shape, but not a new field in an existing struct; that has to be
// added to its Geometry overload by hand.
static_assert(std::variant_size_v<view::Geometry> == 16, "a new shape needs its fields here");

}  // namespace

// The line break ends the shape but is no reliable separator, since texts are written raw and may
// contain breaks.
void DumpShape(const view::Shape& s, std::string& out) {
  Writer w(out);
  w(s.layer).Int(s.color).Int(s.record).Int(s.trueColor);
  view::Visit([&](const auto& g) { w.Geometry(g); }, s.geometry);
  out += '\n';
}

void DumpView(const view::ViewGeometry& v, const std::function<void(std::string_view)>& sink) {
  std::string out;
  Writer w(out);
  w.Word("layers").List(v.layers, [&](const view::LayerStyle& l) {
    w(l.name).Int(l.color).Int(l.visible);
  });
  w.Word("\nextents").Int(v.hasExtents)(v.extentsMin)(v.extentsMax);
  out += '\n';
  // Reads every shape in the list, so none of them may have been discarded.
  auto shapes = [&](const view::ShapeList& list) {
    out += std::to_string(list.size()) + " shapes\n";
    for (const view::Shape& s : list) {
      DumpShape(s, out);
      // Tested only after a whole shape, so a piece can exceed 65536 bytes but a shape is never
      // split. The sink must copy what it keeps, because the buffer is cleared next.
      if (out.size() >= 1 << 16) {
        sink(out);
        out.clear();
      }
    }
  };
  for (const view::Block& b : v.blocks) {
    w.Word("block")(b.name)(b.basePoint);
    shapes(b.shapes);
  }
  out += "model space ";
  shapes(v.modelSpace);
  // Runs even when the last shape has just emptied the buffer, so the sink must accept an empty
  // piece.
  sink(out);
}

std::string DumpView(const view::ViewGeometry& v) {
  std::string all;
  DumpView(v, [&](std::string_view piece) { all.append(piece); });
  return all;
}

}  // namespace zuv::drawing
