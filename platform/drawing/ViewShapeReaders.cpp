/*
 * Turns the flat tag lists of hatches, splines, leaders, meshes, multileaders and wipeouts into
 * view shapes. The tags are walked in file order because a group code's meaning can depend on what
 * came before it. In point lists the X group starts a new point and the Y and Z groups after it
 * fill in the last one, so a Y or Z with no point before it is dropped. The readers keep no shared
 * state. The hatch reader hands its tag index to the spline edge reader and goes on from where
 * that one stopped.
 */
#include "platform/drawing/ViewShapeReaders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zuv::drawing {
namespace {

// Both slots are made at once, index 0 for the start and 1 for the end, so a spline that gives one
// tangent also has a default-constructed other one. `i` must be 0 or 1.
Point& Tangent(view::Spline& sp, std::size_t i) {
  if (sp.tangents.size() < 2) sp.tangents.resize(2);
  return sp.tangents[i];
}

// Reads the spline groups from tags (SPLINE entity: 10 control, 11 fit;
// hatch spline edges: the same codes, 2D). `i` starts after the edge type
// and ends on the first tag that is not the spline's.
view::Spline ReadSplineEdge(std::span<const ViewTag> tags, std::size_t& i) {
  view::Spline sp;
  bool rational = false;
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    switch (t.code) {
      case 94: sp.degree = static_cast<std::int32_t>(t.integer); break;
      case 73: rational = t.integer != 0; break;
      case 74: sp.closed = t.integer != 0; break;
      // The counts are not needed, as the lists grow with the tags themselves, but they need a
      // case of their own: in the default branch they would end the spline.
      case 95: case 96: break;
      case 40: sp.knots.push_back(t.Number()); break;
      case 10: sp.control.push_back({t.Number(), 0, 0}); break;
      case 20: if (!sp.control.empty()) sp.control.back().Y = t.Number(); break;
      case 42: sp.weights.push_back(t.Number()); break;
      case 97: break;
      case 11: sp.fit.push_back({t.Number(), 0, 0}); break;
      case 21: if (!sp.fit.empty()) sp.fit.back().Y = t.Number(); break;
      case 12: Tangent(sp, 0).X = t.Number(); break;
      case 22: Tangent(sp, 0).Y = t.Number(); break;
      case 13: Tangent(sp, 1).X = t.Number(); break;
      case 23: Tangent(sp, 1).Y = t.Number(); break;
      // The caller's loop adds one to `i` after this returns. Stepping back lets it see the ending
      // tag, such as the 72 of the next edge or the 92 of the next path.
      default: --i; return sp;
    }
  }
  --i;
  if (!rational) sp.weights.clear();
  return sp;
}

}  // namespace

// Works in three passes over one index: header, boundary paths, then style and pattern. The order
// matters because codes are reused between the passes, and because polyline vertices take their Z
// from the elevation found in the header.
view::Hatch ReadHatch(std::span<const ViewTag> tags) {
  view::Hatch h;
  std::size_t i = 0;
  bool seenElevation = false;
  // Header: up to the boundary path count.
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    // Only the first 30 is the elevation; later ones in the header are ignored.
    if (t.code == 30 && !seenElevation) { h.elevation = t.Number(); seenElevation = true; }
    else if (t.code == 210) h.extrusion.X = t.Number();
    else if (t.code == 220) h.extrusion.Y = t.Number();
    else if (t.code == 230) h.extrusion.Z = t.Number();
    else if (t.code == 70) h.solid = t.integer != 0;
    else if (t.code == 91) { ++i; break; }
  }
  // Boundary paths.
  view::HatchLoop* loop = nullptr;
  // `loop` and `edge` point into vectors that may move when they grow, so they are set again right
  // after each emplace_back.
  view::HatchEdge* edge = nullptr;
  bool inPolyline = false;
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    // These codes end the paths. The index stays on the tag, so that the last pass reads a 75 as
    // the style.
    if (t.code == 75 || t.code == 76 || t.code == 52 || t.code == 78 || t.code == 98) break;
    if (t.code == 92) {
      h.loops.emplace_back();
      loop = &h.loops.back();
      loop->flags = static_cast<std::int32_t>(t.integer);
      // Bit 2 of the path flags marks a polyline path: flags 7 give 7 & 2 = 2, a polyline, while
      // flags 1 give 0, a list of edges.
      inPolyline = (t.integer & 2) != 0;
      edge = nullptr;
      continue;
    }
    if (!loop) continue;
    if (inPolyline) {
      switch (t.code) {
        case 10: loop->vertices.push_back({{t.Number(), 0, h.elevation}, 0.0}); break;
        case 20: if (!loop->vertices.empty()) loop->vertices.back().position.Y = t.Number(); break;
        case 42: if (!loop->vertices.empty()) loop->vertices.back().bulge = t.Number(); break;
        default: break;
      }
      // Keeps a polyline path's 72 from being taken for the start of an edge below.
      continue;
    }
    if (t.code == 72) {
      loop->edges.emplace_back();
      edge = &loop->edges.back();
      const std::int64_t kind = t.integer;
      // An edge type outside 1 to 4 is read as a line.
      edge->kind = kind >= 1 && kind <= 4 ? static_cast<view::HatchEdge::Kind>(kind)
                                          : view::HatchEdge::Kind::Line;
      if (kind == 4) {
        // Moves past the 72 itself, which the spline reader would take as its end. Afterwards no
        // edge is open, so tags up to the next 72 or 92 are skipped.
        ++i;
        edge->spline = std::make_shared<view::Spline>(ReadSplineEdge(tags, i));
        edge = nullptr;
      }
      continue;
    }
    if (!edge) continue;
    switch (t.code) {
      case 10: edge->a.X = t.Number(); break;
      case 20: edge->a.Y = t.Number(); break;
      case 11: edge->b.X = t.Number(); break;
      case 21: edge->b.Y = t.Number(); break;
      case 40: edge->radius = t.Number(); break;
      case 50: edge->start = t.Number(); break;
      case 51: edge->end = t.Number(); break;
      case 73: edge->ccw = t.integer != 0; break;
      default: break;
    }
  }
  // Style and pattern lines.
  view::PatternLine* line = nullptr;
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    switch (t.code) {
      case 75: h.style = static_cast<std::int16_t>(t.integer); break;
      // A 53 starts a pattern line, and the groups up to the next 53 belong to it. Base, offset
      // and dash groups before the first 53 are ignored.
      case 53: h.pattern.emplace_back(); line = &h.pattern.back(); line->angle = t.Number(); break;
      case 43: if (line) line->baseX = t.Number(); break;
      case 44: if (line) line->baseY = t.Number(); break;
      case 45: if (line) line->offsetX = t.Number(); break;
      case 46: if (line) line->offsetY = t.Number(); break;
      case 49: if (line) line->dashes.push_back(t.Number()); break;
      case 98: case 47: case 450: line = nullptr; break;
      default: break;
    }
    // Stops here so that the groups after the pattern, such as seed points, are not looked at.
    if (t.code == 98 || t.code == 450) break;
  }
  // Clockwise arc and ellipse edges store their angles mirrored
  // (360 - angle): back to counter-clockwise angles from start to end.
  for (view::HatchLoop& l : h.loops)
    for (view::HatchEdge& e : l.edges)
      if ((e.kind == view::HatchEdge::Kind::Arc || e.kind == view::HatchEdge::Kind::Ellipse) &&
          !e.ccw) {
        // Both old values are kept first, since each new one comes from the other: a clockwise
        // edge stored as 30 to 90 becomes 270 to 330. The `ccw` flag stays false.
        const double s0 = e.start, s1 = e.end;
        e.start = 360.0 - s1;
        e.end = 360.0 - s0;
      }
  return h;
}

view::Spline ReadSpline(std::span<const ViewTag> tags) {
  view::Spline sp;
  bool rational = false;
  for (const ViewTag& t : tags) {
    switch (t.code) {
      case 70: sp.closed = (t.integer & 1) != 0; rational = (t.integer & 4) != 0; break;
      case 71: sp.degree = static_cast<std::int32_t>(t.integer); break;
      case 40: sp.knots.push_back(t.Number()); break;
      case 41: sp.weights.push_back(t.Number()); break;
      case 10: sp.control.push_back({t.Number(), 0, 0}); break;
      case 20: if (!sp.control.empty()) sp.control.back().Y = t.Number(); break;
      case 30: if (!sp.control.empty()) sp.control.back().Z = t.Number(); break;
      case 11: sp.fit.push_back({t.Number(), 0, 0}); break;
      case 21: if (!sp.fit.empty()) sp.fit.back().Y = t.Number(); break;
      case 31: if (!sp.fit.empty()) sp.fit.back().Z = t.Number(); break;
      case 12: Tangent(sp, 0).X = t.Number(); break;
      case 22: Tangent(sp, 0).Y = t.Number(); break;
      case 32: Tangent(sp, 0).Z = t.Number(); break;
      case 13: Tangent(sp, 1).X = t.Number(); break;
      case 23: Tangent(sp, 1).Y = t.Number(); break;
      case 33: Tangent(sp, 1).Z = t.Number(); break;
      default: break;
    }
  }
  // Weights in a spline not flagged as rational are dropped only if all are 1, where they change
  // nothing: 1, 1, 1 goes, but 1, 0.5, 1 stays. This waits for the end because the flag and the
  // weights come from different tags.
  if (!rational && !sp.weights.empty()) {
    bool ones = std::all_of(sp.weights.begin(), sp.weights.end(), [](double w) { return w == 1.0; });
    if (ones) sp.weights.clear();
  }
  return sp;
}

view::Leader ReadLeader(std::span<const ViewTag> tags) {
  view::Leader l;
  // Dimension style overrides in the extended data: 1070 DIMASZ (41) or
  // DIMSCALE (40), then its 1040 value.
  double scale = 1.0;
  // The variable number announced by the last 1070. Any other tag resets it, so a 1040 counts only
  // directly after its 1070.
  std::int64_t variable = -1;
  for (const ViewTag& t : tags) {
    if (t.code == 1070) {
      variable = t.integer;
      continue;
    }
    if (t.code == 1040 && variable == 41) l.arrowSize = t.Number();
    if (t.code == 1040 && variable == 40 && t.Number() > 0) scale = t.Number();
    variable = -1;
  }
  // Multiplied after the loop so that the two overrides may come in either order: size 2.5 and
  // scale 4 give 10. Without a size override the default size is scaled.
  l.arrowSize *= scale;
  for (const ViewTag& t : tags) {
    if (t.code >= 1000) break;
    switch (t.code) {
      case 71: l.arrow = t.integer != 0; break;
      case 72: l.spline = t.integer != 0; break;
      case 10: l.vertices.push_back({t.Number(), 0, 0}); break;
      case 20: if (!l.vertices.empty()) l.vertices.back().Y = t.Number(); break;
      case 30: if (!l.vertices.empty()) l.vertices.back().Z = t.Number(); break;
      default: break;
    }
  }
  if (!std::isfinite(l.arrowSize) || l.arrowSize < 0) l.arrowSize = 0;
  return l;
}

view::Mesh ReadMesh(std::span<const ViewTag> tags) {
  view::Mesh m;
  std::size_t i = 0;
  // Skips to the 92 that opens the vertex list; without one the mesh stays empty. The counts in 92
  // and 93 are not used to size anything.
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    if (t.code == 92) { ++i; break; }
  }
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    if (t.code == 10) m.vertices.push_back({t.Number(), 0, 0});
    else if (t.code == 20 && !m.vertices.empty()) m.vertices.back().Y = t.Number();
    else if (t.code == 30 && !m.vertices.empty()) m.vertices.back().Z = t.Number();
    else if (t.code == 93) { ++i; break; }
  }
  // The face list is the unbroken run of 90 groups after the 93, kept flat and in file order.
  // Values are clamped before narrowing to 32 bits: -5 becomes -1, and 3000000000 becomes
  // 2147483647.
  for (; i < tags.size(); ++i) {
    const ViewTag& t = tags[i];
    if (t.code != 90) break;
    m.faces.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(t.integer, -1, INT32_MAX)));
  }
  return m;
}

// MULTILEADER: the context data holds the text and the leaders; after it
// the style's overrides (170 leader type: 0 none).
view::MLeader ReadMLeader(std::span<const ViewTag> tags,
                          const std::function<std::string(std::string_view)>* decode) {
  // `depth` tells which block a tag is in, and with it what its code means: 10 is a line's vertex
  // at depth 3 but the leader's landing point at depth 2.
  view::MLeader m;
  int depth = 0;             // 300 CONTEXT_DATA{ 1, 302 LEADER{ 2, 304 LEADER_LINE{ 3
  bool hasText = false;
  std::string text;
  Point location, direction{1, 0, 0}, normal{0, 0, 1};
  double height = 0, width = 0;
  std::int64_t attachment = 1;
  Point last, dogleg;
  double doglegLength = 0;
  bool hasLast = false;
  std::vector<Point> line;
  std::vector<std::vector<Point>> lines;  // of the current leader
  // Runs when a leader closes, since its landing point and dogleg apply to all of its lines. With
  // the landing at (10, 5), direction (1, 0) and length 2, each line gets (10, 5) and (12, 5)
  // appended. Lines still shorter than two points are dropped.
  const auto endLeader = [&] {
    for (auto& l : lines) {
      if (hasLast) l.push_back(last);
      if (hasLast && doglegLength > 0)
        l.push_back({last.X + dogleg.X * doglegLength, last.Y + dogleg.Y * doglegLength,
                     last.Z + dogleg.Z * doglegLength});
      if (l.size() >= 2) m.lines.push_back(std::move(l));
    }
    lines.clear();
    hasLast = false;
    doglegLength = 0;
  };
  for (const ViewTag& t : tags) {
    if (t.code == 300 || t.code == 302) { ++depth; continue; }
    // At depth 1 the same code 304 carries the text, so text containing a brace does not open a
    // line.
    if (t.code == 304 && depth == 2 && t.text.find('{') != std::string_view::npos) {
      depth = 3;
      line.clear();
      continue;
    }
    if (t.code == 305 && depth == 3) { lines.push_back(std::move(line)); line = {}; depth = 2; continue; }
    if (t.code == 303 && depth == 2) { endLeader(); depth = 1; continue; }
    if (t.code == 301 && depth == 1) { depth = 0; continue; }
    if (depth == 3) {
      if (t.code == 10) line.push_back({t.Number(), 0, 0});
      else if (t.code == 20 && !line.empty()) line.back().Y = t.Number();
      else if (t.code == 30 && !line.empty()) line.back().Z = t.Number();
      continue;
    }
    if (depth == 2) {
      switch (t.code) {
        case 10: last.X = t.Number(); hasLast = true; break;
        case 20: last.Y = t.Number(); break;
        case 30: last.Z = t.Number(); break;
        case 11: dogleg.X = t.Number(); break;
        case 21: dogleg.Y = t.Number(); break;
        case 31: dogleg.Z = t.Number(); break;
        case 40: doglegLength = t.Number(); break;
        default: break;
      }
      continue;
    }
    if (depth == 1) {
      switch (t.code) {
        case 41: height = t.Number(); break;
        case 140: m.arrowSize = t.Number(); break;
        case 290: hasText = t.integer != 0; break;
        // Pieces are joined raw and decoded once at the end, so a character or escape split
        // between two tags is whole again.
        case 304: text.append(t.raw); break;
        case 11: normal.X = t.Number(); break;
        case 21: normal.Y = t.Number(); break;
        case 31: normal.Z = t.Number(); break;
        case 12: location.X = t.Number(); break;
        case 22: location.Y = t.Number(); break;
        case 32: location.Z = t.Number(); break;
        case 13: direction.X = t.Number(); break;
        case 23: direction.Y = t.Number(); break;
        case 33: direction.Z = t.Number(); break;
        case 43: width = t.Number(); break;
        case 171: attachment = t.integer; break;
        default: break;
      }
      continue;
    }
    // Works on the lines gathered so far, so it relies on the context data coming first. The text
    // is kept.
    if (t.code == 170 && t.integer == 0) m.lines.clear();  // invisible leaders
  }
  if (!std::isfinite(m.arrowSize) || m.arrowSize < 0) m.arrowSize = 0;
  // Text is made only when flagged as present, not empty and of a positive finite height. An
  // attachment outside 1 to 9 becomes 1, and an unusable width becomes 0.
  if (hasText && !text.empty() && height > 0 && std::isfinite(height)) {
    auto tx = std::make_shared<view::Text>();
    tx->multiline = true;
    tx->position = location;
    tx->height = height;
    tx->text = decode ? (*decode)(text) : text;
    tx->extrusion = normal;
    view::TextFormat f;
    f.direction = direction;
    f.attachment = static_cast<std::int16_t>(attachment >= 1 && attachment <= 9 ? attachment : 1);
    f.width = std::isfinite(width) && width > 0 ? width : 0.0;
    tx->format = std::make_shared<const view::TextFormat>(f);
    m.text = std::move(tx);
  }
  return m;
}

view::Wipeout ReadWipeout(std::span<const ViewTag> tags) {
  Point origin, u{1, 0, 0}, v{0, 1, 0};
  double height = 1.0;
  std::vector<Point> clip;
  for (const ViewTag& t : tags) {
    switch (t.code) {
      case 10: origin.X = t.Number(); break;
      case 20: origin.Y = t.Number(); break;
      case 30: origin.Z = t.Number(); break;
      case 11: u.X = t.Number(); break;
      case 21: u.Y = t.Number(); break;
      case 31: u.Z = t.Number(); break;
      case 12: v.X = t.Number(); break;
      case 22: v.Y = t.Number(); break;
      case 32: v.Z = t.Number(); break;
      // Code 23 is the image height in pixels, not a part of `v`; it is needed to flip the clip's
      // Y axis.
      case 23: height = t.Number(); break;
      case 14: clip.push_back({t.Number(), 0, 0}); break;
      case 24: if (!clip.empty()) clip.back().Y = t.Number(); break;
      default: break;
    }
  }
  // Corners (0, 0) and (4, 3) become (0, 0), (4, 0), (4, 3), (0, 3).
  if (clip.size() == 2)  // a rectangle by two corners
    clip = {clip[0], {clip[1].X, clip[0].Y, 0}, clip[1], {clip[0].X, clip[1].Y, 0}};
  view::Wipeout w;
  // Clip coordinates are pixels from the image's top left, its pixel
  // centres half a pixel in.
  for (const Point& p : clip) {
    // With height 1, the clip point (-0.5, -0.5) gives a = 0 and b = 1, which is origin + v, and
    // (0.5, 0.5) gives a = 1 and b = 0, which is origin + u.
    const double a = p.X + 0.5, b = height - p.Y - 0.5;
    w.boundary.push_back({origin.X + u.X * a + v.X * b, origin.Y + u.Y * a + v.Y * b,
                          origin.Z + u.Z * a + v.Z * b});
  }
  return w;
}

}  // namespace zuv::drawing
