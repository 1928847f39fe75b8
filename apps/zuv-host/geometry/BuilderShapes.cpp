/*
 * Turns each kind of drawing shape except hatches into strokes, segments, ellipses, fills, points
 * or texts in plan view. Each Shape overload maps its geometry through ctx.toScene and passes the
 * result on with the colour it was given. Circles, arcs, 2D polylines, single-line texts and
 * filled faces are stored in object coordinates, so their extrusion is applied first; the other
 * shapes are mapped straight from world coordinates. Rays are instead collected in rays_ with the
 * current entity_. Inside and SplinePoints also serve the hatch code, and a multileader is drawn
 * through the leader and text overloads.
 */
#include "PrimitiveBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace zuv::hostapp::geom {

// --- shapes -------------------------------------------------------------
void Builder::Shape(const view::Line& l, const Context& ctx, std::string_view, QRgb color, int) {
  // The ends of a line are world coordinates, so no extrusion is applied.
  AddStroke(color, {ctx.toScene.Plan(l.start), ctx.toScene.Plan(l.end)}, false);
}

// A circular arc in object coordinates at an elevation as an ellipse in
// the scene (non-uniform block scales make it one).
Ellipse Builder::ArcInScene(const Affine3& toScene, const Point& center, double r, double t0,
                            double t1) {
  // A point of the result is center + u cos t + v sin t, so u and v are the mapped radii along X
  // and Y, without translation. A radius of 2 under a block scale of 3 by 1 gives u = (6, 0) and v
  // = (0, 2); t0 and t1 stay as they are.
  Ellipse e;
  e.center = toScene.Plan(center);
  e.u = toScene.PlanLinear({r, 0, 0});
  e.v = toScene.PlanLinear({0, r, 0});
  e.t0 = t0;
  e.t1 = t1;
  return e;
}

// The test is written as !(radius > 0) so that it turns away NaN along with zero and negative
// radii.
void Builder::Shape(const view::Circle& c, const Context& ctx, std::string_view, QRgb color, int) {
  if (!(c.radius > 0) || !std::isfinite(c.radius)) return;
  const Affine3 m = ctx.toScene * Affine3::FromExtrusion(c.extrusion);
  AddEllipse(color, ArcInScene(m, c.center, c.radius, 0, 2 * std::numbers::pi));
}

void Builder::Shape(const view::Arc& a, const Context& ctx, std::string_view, QRgb color, int) {
  if (!(a.radius > 0) || !std::isfinite(a.radius)) return;
  // Brings the sweep into (0, 360], always counter-clockwise. From 350 to 10 degrees fmod gives
  // -340, which becomes 20; equal angles give 0, which becomes a full circle. An infinite or NaN
  // angle comes out of fmod as NaN and is dropped by the next line.
  double sweep = std::fmod(a.endAngle - a.startAngle, 360.0);
  if (!std::isfinite(sweep)) return;
  if (sweep <= 0) sweep += 360.0;
  const Affine3 m = ctx.toScene * Affine3::FromExtrusion(a.extrusion);
  const double t0 = a.startAngle * kDegree;
  AddEllipse(color, ArcInScene(m, a.center, a.radius, t0, t0 + sweep * kDegree));
}

// Picks one of five ways to draw, tested in this order: mesh grid, polyface, 3D path, wide 2D
// path, thin 2D path. The first two reuse the vertex list with a layout of their own, so they must
// be recognised before the vertices are read as a path.
void Builder::Shape(const view::Polyline& pl, const Context& ctx, std::string_view, QRgb color,
                    int) {
  const auto& v = pl.vertices;
  if (v.empty()) return;
  std::vector<QPointF> pts;
  if (pl.meshColumns > 0 && pl.meshRows > 0) {
    MeshGrid(pl, ctx, color);
    return;
  }
  if (pl.polyface) {
    Polyface(pl, ctx, color);
    return;
  }
  if (pl.is3d) {
    pts.reserve(v.size());
    for (const view::Vertex& x : v) pts.push_back(ctx.toScene.Plan(x.position));
    AddStroke(color, std::move(pts), pl.closed);
    return;
  }
  // 2D: bulges in object coordinates, then to the scene.
  const QTransform plan =
      (ctx.toScene * Affine3::FromExtrusion(pl.extrusion)).PlanTransform(v[0].position.Z);
  // Cannot wrap below zero, as an empty vertex list has already returned. A closed polyline has
  // one more segment, from the last vertex back to the first.
  const std::size_t segments = pl.closed ? v.size() : v.size() - 1;
  bool wide = false;
  // Only vertices that start a segment count: widths on the last vertex of an open polyline have
  // no band to apply to. One positive width sends the whole polyline to WidePolyline.
  for (std::size_t i = 0; i < segments; ++i)
    wide |= v[i].startWidth > 0 || v[i].endWidth > 0;
  if (wide) {
    WidePolyline(pl, plan, color);
    return;
  }
  pts.push_back(QPointF(v[0].position.X, v[0].position.Y));
  // Bulges are circular arcs only in object coordinates, so they are expanded before the mapping;
  // a non-uniform scale would otherwise give the wrong curve.
  for (std::size_t i = 0; i < segments; ++i) {
    const Point& a = v[i].position;
    const Point& b = v[(i + 1) % v.size()].position;
    AppendBulge(pts, QPointF(a.X, a.Y), QPointF(b.X, b.Y), v[i].bulge);
  }
  for (QPointF& p : pts) p = plan.map(p);
  // Not marked closed even for a closed polyline: the loop above has already added the segment
  // back to the first vertex, with its bulge.
  AddStroke(color, std::move(pts), false);
}

// Each segment of a polyline with widths as a filled band, and at each
// vertex between two bands the wedges that mitre them; all filled under
// the non-zero rule so that their overlaps stay filled.
void Builder::WidePolyline(const view::Polyline& pl, const QTransform& plan, QRgb color) {
  const auto& v = pl.vertices;
  const std::size_t segments = pl.closed ? v.size() : v.size() - 1;
  // One end of a band: the vertex, the unit normal to the left of the direction of travel and half
  // the width there, all in object coordinates.
  struct End {
    QPointF at, normal;
    double half = 0;
  };
  std::vector<std::pair<End, End>> ends;  // start and end of each band
  Fill fill;
  fill.winding = true;
  const auto add = [&](Ring ring) {
    for (QPointF& p : ring) p = plan.map(p);
    // Under the non-zero rule, overlapping rings of opposite direction would cancel and leave a
    // hole, so all rings are turned counter-clockwise. The area is taken after the mapping because
    // a mirroring block reference reverses the direction.
    if (SignedArea(ring) < 0) std::reverse(ring.begin(), ring.end());
    fill.rings.push_back(std::move(ring));
  };
  for (std::size_t i = 0; i < segments; ++i) {
    const QPointF a(v[i].position.X, v[i].position.Y);
    const Point& bp = v[(i + 1) % v.size()].position;
    const QPointF b(bp.X, bp.Y);
    const double w0 = std::max(v[i].startWidth, 0.0) / 2, w1 = std::max(v[i].endWidth, 0.0) / 2;
    std::vector<QPointF> centre{a};
    AppendBulge(centre, a, b, v[i].bulge);
    Ring left, right;
    QPointF firstNormal, lastNormal;
    const std::size_t n = centre.size();
    for (std::size_t k = 0; k < n; ++k) {
      // The normal from the neighbouring points along the centre line.
      const QPointF d = centre[std::min(k + 1, n - 1)] - centre[k > 0 ? k - 1 : 0];
      const double len = std::hypot(d.x(), d.y());
      // Coinciding neighbours give no direction. A zero-length segment skips all its points this
      // way, and n = 1 never reaches the division by n - 1 below.
      if (!(len > 0)) continue;
      const QPointF normal(-d.y() / len, d.x() / len);
      if (left.empty()) firstNormal = normal;
      lastNormal = normal;
      // The half width runs linearly over the points of the centre line. With half widths 1 and 3
      // and five points, the middle one (k = 2) gets 2.
      const double w = w0 + (w1 - w0) * static_cast<double>(k) / static_cast<double>(n - 1);
      left.push_back(centre[k] + normal * w);
      right.push_back(centre[k] - normal * w);
    }
    // A segment without length gets no band and no entry in ends, so the bands on either side of
    // it become neighbours and are mitred with each other.
    if (left.size() < 2) continue;
    ends.push_back({{a, firstNormal, w0}, {b, lastNormal, w1}});
    // Along the left side and back along the right, which makes one ring around the band.
    Ring band(left.begin(), left.end());
    band.insert(band.end(), right.rbegin(), right.rend());
    add(std::move(band));
  }
  // A closed polyline also joins its last band to the first; an open one has a joint less than it
  // has bands.
  const std::size_t joints = pl.closed ? ends.size() : (ends.empty() ? 0 : ends.size() - 1);
  for (std::size_t i = 0; i < joints; ++i) {
    const End& e1 = ends[i].second;
    const End& e2 = ends[(i + 1) % ends.size()].first;
    if (e1.half <= 0 || e2.half <= 0) continue;
    const QPointF c = e1.at;
    // d is 1 plus the cosine of the turn: 2 straight on, 1 at a right angle, 0 when doubling back.
    // The mitre's distance from the vertex grows as the half width times sqrt(2 / d), so it is cut
    // off below 0.25, at about 2.8 half widths.
    const double d = 1 + QPointF::dotProduct(e1.normal, e2.normal);
    // Both sides get a wedge without finding out which is the outer one; the wedge on the inner
    // side merely overlaps the bands.
    for (double side : {1.0, -1.0}) {
      const QPointF p1 = c + e1.normal * (side * e1.half), p2 = c + e2.normal * (side * e2.half);
      if (d < 0.25) {  // a sharp turn: bevelled
        add({c, p1, p2});
        continue;
      }
      // Where the edges of two equally wide bands meet; unequal half widths are averaged. Going
      // right and then up with half widths of 1, the normals are (0, 1) and (-1, 0) and d is 1, so
      // the outer corner (side -1) lies at c + (1, -1).
      const QPointF mitre = c + (e1.normal + e2.normal) * (side * (e1.half + e2.half) / 2 / d);
      add({c, p1, mitre, p2});
    }
  }
  if (!fill.rings.empty()) AddFill(color, std::move(fill));
}

// Even-odd point in polygon.
bool Builder::Inside(const Ring& r, QPointF p) {
  bool in = false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const QPointF& a = r[i];
    const QPointF& b = r[j];
    // An edge counts when exactly one of its ends lies above p, so a vertex at p's height is not
    // counted twice. Horizontal edges fail this test, which also keeps the division from being by
    // zero.
    if ((a.y() > p.y()) != (b.y() > p.y()) &&
        p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
      in = !in;
  }
  return in;
}

// Shoelace formula, with the last point joined to the first: positive for a counter-clockwise ring
// with Y up. The unit square gives 1, and -1 when reversed.
double Builder::SignedArea(const Ring& r) {
  double a = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const QPointF& p = r[i];
    const QPointF& q = r[(i + 1) % r.size()];
    a += p.x() * q.y() - q.x() * p.y();
  }
  return a / 2;
}

void Builder::MeshGrid(const view::Polyline& pl, const Context& ctx, QRgb color) {
  const std::size_t rows = static_cast<std::size_t>(pl.meshRows);
  const std::size_t cols = static_cast<std::size_t>(pl.meshColumns);
  // The grid must fit the vertices present, since at() indexes them unchecked.
  if (rows * cols > pl.vertices.size() || rows > pl.vertices.size()) return;
  const auto at = [&](std::size_t r, std::size_t c) {
    return ctx.toScene.Plan(pl.vertices[r * cols + c].position);
  };
  std::vector<QPointF> segments;
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      // Each vertex draws its edge to the next column and the next row, so no edge comes twice.
      // Wrapping around needs more than two columns, as with two it would repeat the edge between
      // them; the same holds for rows below.
      if (c + 1 < cols || (pl.closedColumns && cols > 2)) {
        segments.push_back(at(r, c));
        segments.push_back(at(r, (c + 1) % cols));
      }
      if (r + 1 < rows || (pl.closed && rows > 2)) {
        segments.push_back(at(r, c));
        segments.push_back(at((r + 1) % rows, c));
      }
    }
  if (!segments.empty()) AddSegments(color, std::move(segments));
}

// The face list is a run of records: a count, then that many vertex numbers starting at 1, where a
// negative number hides the edge that begins there. 4, 1, -2, 3, 4 draws 1-2, 3-4 and 4-1 but not
// 2-3.
void Builder::Polyface(const view::Polyline& pl, const Context& ctx, QRgb color) {
  std::vector<QPointF> v;
  v.reserve(pl.vertices.size());
  for (const view::Vertex& x : pl.vertices) v.push_back(ctx.toScene.Plan(x.position));
  std::vector<QPointF> segments;
  const auto& f = pl.faces;
  for (std::size_t i = 0; i < f.size();) {
    const std::size_t n = static_cast<std::size_t>(std::max(f[i], 0));
    // A record running past the end of the list stops the reading; the faces before it are still
    // drawn.
    if (i + 1 + n > f.size()) break;
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t a = f[i + 1 + k], b = f[i + 1 + (k + 1) % n];
      if (a < 0) continue;  // a hidden edge
      const std::size_t ia = static_cast<std::size_t>(a) - 1;
      // The sign of the second number concerns the next edge, so only its magnitude is used here.
      const std::size_t ib = static_cast<std::size_t>(std::abs(b)) - 1;
      if (a == 0 || b == 0 || ia >= v.size() || ib >= v.size() || ia == ib) continue;
      segments.push_back(v[ia]);
      segments.push_back(v[ib]);
    }
    i += 1 + n;
  }
  if (!segments.empty()) AddSegments(color, std::move(segments));
}

void Builder::Shape(const view::PointShape& pt, const Context& ctx, std::string_view, QRgb color,
                    int) {
  const QPointF q = ctx.toScene.Plan(pt.position);
  AddPoint(color, q, false);
}

void Builder::Shape(const view::Text& t, const Context& ctx, std::string_view, QRgb color, int) {
  if (t.text.empty() || !(t.height > 0) || !std::isfinite(t.height)) return;
  if (!t.multiline) {
    // Runs in object coordinates at the text's elevation.
    const QTransform plan =
        (ctx.toScene * Affine3::FromExtrusion(t.extrusion)).PlanTransform(t.position.Z);
    // %%u and %%o in the text: under- and overlined.
    const bool under = t.text.find("%%u") != std::string::npos || t.text.find("%%U") != std::string::npos;
    const bool over = t.text.find("%%o") != std::string::npos || t.text.find("%%O") != std::string::npos;
    for (TextRun& r : LayoutText(t)) {
      r.toScene = r.toScene * plan;
      std::vector<QPointF> lines;
      for (const auto& [on, y] : {std::pair{under, -0.2}, std::pair{over, 1.2}}) {
        if (!on) continue;
        lines.push_back(r.toScene.map(QPointF(0, y)));
        lines.push_back(r.toScene.map(QPointF(r.width, y)));
      }
      // The run is moved away here, so its matrix and width had to be read for the lines above
      // first.
      AddText(color, std::move(r));
      if (!lines.empty()) AddSegments(color, std::move(lines));
    }
    return;
  }
  // MTEXT: its insertion point and direction are world coordinates; the
  // plane's Y axis is the extrusion cross the direction.
  Point x = t.Format().direction;
  Point z = t.extrusion;
  const double nz = std::sqrt(z.X * z.X + z.Y * z.Y + z.Z * z.Z);
  if (!(nz > 0) || !std::isfinite(nz)) z = {0, 0, 1};
  else z = {z.X / nz, z.Y / nz, z.Z / nz};
  // Only the part of the direction in the plane counts.
  const double along = x.X * z.X + x.Y * z.Y + x.Z * z.Z;
  // Taking out the part along the normal leaves a direction in the text's plane. One parallel to
  // the normal leaves nothing, and the text is not drawn.
  x = {x.X - along * z.X, x.Y - along * z.Y, x.Z - along * z.Z};
  const double nx = std::sqrt(x.X * x.X + x.Y * x.Y + x.Z * x.Z);
  if (!(nx > 0) || !std::isfinite(nx)) return;
  x = {x.X / nx, x.Y / nx, x.Z / nx};
  const Point y{z.Y * x.Z - z.Z * x.Y, z.Z * x.X - z.X * x.Z, z.X * x.Y - z.Y * x.X};
  const QPointF sx = ctx.toScene.PlanLinear(x), sy = ctx.toScene.PlanLinear(y);
  const QPointF at = ctx.toScene.Plan(t.position);
  const QTransform plane(sx.x(), sx.y(), sy.x(), sy.y(), at.x(), at.y());
  MTextLayout layout = LayoutMText(t);
  const view::TextFormat& format = t.Format();
  if (format.background && !layout.runs.empty()) {
    // The box behind the text: its runs, a margin of (scale - 1) / 2
    // text heights around, the reference width where it has one.
    QRectF box;
    // The boxes are taken in the text's plane, so this must come before the runs are mapped to the
    // scene below. The background is also added before them.
    for (const MTextLayout::Run& r : layout.runs) box |= TextBox(r.run);
    const double margin = (format.backgroundScale - 1) / 2 * t.height;
    if (format.width > 0) {
      // 0, 1 or 2 for left, centred or right attachment. Attachment 5 gives 1, so a width of 10
      // spans -5 to 5 around the insertion point.
      const int h = (std::clamp<int>(format.attachment, 1, 9) - 1) % 3;
      const double left = -format.width * h / 2.0;
      box.setLeft(std::min(box.left(), left));
      box.setRight(std::max(box.right(), left + format.width));
    }
    box.adjust(-margin, -margin, margin, margin);
    Fill f;
    f.rings.push_back({plane.map(box.topLeft()), plane.map(box.topRight()),
                       plane.map(box.bottomRight()), plane.map(box.bottomLeft())});
    f.mask = format.background == 2;
    QRgb fill = color;
    // A true colour other than 0 goes before an indexed one and is made opaque; with neither, the
    // text's own colour fills the box.
    if (format.backgroundTrueColor) fill = 0xff000000u | (format.backgroundTrueColor & 0xFFFFFFu);
    else if (format.backgroundAci >= 1 && format.backgroundAci <= 255) fill = AciColor(format.backgroundAci).rgba();
    AddFill(fill, std::move(f));
  }
  for (MTextLayout::Run& r : layout.runs) {
    r.run.toScene = r.run.toScene * plane;
    // A run's colour of 0 means that it has none of its own.
    AddText(r.color ? r.color : color, std::move(r.run));
  }
  if (!layout.lines.empty()) {
    for (QPointF& p : layout.lines) p = plane.map(p);
    AddSegments(color, std::move(layout.lines));
  }
}

void Builder::Shape(const view::Ellipse& el, const Context& ctx, std::string_view, QRgb color,
                    int) {
  if (!(el.ratio > 0) || !std::isfinite(el.ratio)) return;
  Point z = el.extrusion;
  const double nz = std::sqrt(z.X * z.X + z.Y * z.Y + z.Z * z.Z);
  if (!(nz > 0) || !std::isfinite(nz)) z = {0, 0, 1};
  else z = {z.X / nz, z.Y / nz, z.Z / nz};
  const Point& m = el.majorAxis;
  // The minor axis is the unit normal cross the major axis, scaled by the ratio; both are world
  // vectors, so no extrusion transform is needed.
  const Point minor{(z.Y * m.Z - z.Z * m.Y) * el.ratio, (z.Z * m.X - z.X * m.Z) * el.ratio,
                    (z.X * m.Y - z.Y * m.X) * el.ratio};
  Ellipse e;
  e.center = ctx.toScene.Plan(el.center);
  e.u = ctx.toScene.PlanLinear(m);
  e.v = ctx.toScene.PlanLinear(minor);
  e.t0 = el.start;
  e.t1 = el.end;
  if (!std::isfinite(e.t0) || !std::isfinite(e.t1)) return;
  // Reduced first, so that the loop below takes only a few turns however large the parameters are.
  // A full ellipse from 0 to 2 pi becomes 0 and 0, and the loop restores the end to 2 pi.
  e.t0 = std::fmod(e.t0, 2 * std::numbers::pi);
  e.t1 = std::fmod(e.t1, 2 * std::numbers::pi);
  while (e.t1 <= e.t0 + 1e-12) e.t1 += 2 * std::numbers::pi;
  AddEllipse(color, e);
}

void Builder::Shape(const view::Spline& sp, const Context& ctx, std::string_view, QRgb color, int) {
  std::vector<Point> pts = SplinePoints(sp);
  std::vector<QPointF> out;
  out.reserve(pts.size());
  for (const Point& p : pts) out.push_back(ctx.toScene.Plan(p));
  AddStroke(color, std::move(out), false);
}

// Tries the control points with their knots first, then a curve through the fit points, and last
// the bare control points. The result is empty only when none of these gives a point.
std::vector<Point> Builder::SplinePoints(const view::Spline& sp) {
  std::vector<Point> pts;
  if (!sp.control.empty())
    pts = EvaluateSpline(sp.degree, sp.knots, sp.control, sp.weights);
  if (pts.empty() && sp.fit.size() >= 2) {
    const Point none{};
    // End tangents are used only when both are there; otherwise zero vectors are passed.
    pts = InterpolateFitPoints(sp.fit, sp.tangents.size() == 2 ? sp.tangents[0] : none,
                               sp.tangents.size() == 2 ? sp.tangents[1] : none);
    if (sp.closed && !pts.empty()) pts.push_back(pts.front());
  }
  if (pts.empty()) pts = sp.control;  // inconsistent knots: the control polygon
  return pts;
}

void Builder::Shape(const view::Face& f, const Context& ctx, std::string_view, QRgb color, int) {
  if (f.filled) {
    const Affine3 m = ctx.toScene * Affine3::FromExtrusion(f.extrusion);
    Ring ring;
    for (const Point& p : f.corners) {
      const QPointF q = m.Plan(p);
      // Repeated neighbouring corners are dropped, here and at the closing point below, so a
      // triangle stored with its last corner doubled becomes a ring of three.
      if (ring.empty() || q != ring.back()) ring.push_back(q);
    }
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    Fill fill;
    fill.rings.push_back(std::move(ring));
    AddFill(color, std::move(fill));
    return;
  }
  std::vector<QPointF> segments;
  for (int i = 0; i < 4; ++i) {
    // Bit i hides the edge from corner i to the next; bit 3 is the one from the last corner back
    // to the first.
    if (f.hiddenEdges & (1 << i)) continue;
    const QPointF a = ctx.toScene.Plan(f.corners[i]), b = ctx.toScene.Plan(f.corners[(i + 1) % 4]);
    if (a == b) continue;
    segments.push_back(a);
    segments.push_back(b);
  }
  if (!segments.empty()) AddSegments(color, std::move(segments));
}

void Builder::Shape(const view::RayShape& r, const Context& ctx, std::string_view, QRgb color,
                    int) {
  const QPointF a = ctx.toScene.Plan(r.start);
  QPointF d = ctx.toScene.PlanLinear(r.direction);
  const double n = std::hypot(d.x(), d.y());
  if (!(n > 0) || !std::isfinite(n) || !Finite(a)) return;  // seen end-on: nothing in plan
  // Kept as a start and a unit direction in the plan, as a ray has no end to draw to here.
  rays_.push_back({a, d / n, r.bothWays, color, entity_});
}

// Each line becomes a leader of its own with the shared arrow settings, so each gets its own
// arrowhead.
void Builder::Shape(const view::MLeader& m, const Context& ctx, std::string_view layer, QRgb color,
                    int depth) {
  for (const auto& line : m.lines) {
    view::Leader l;
    l.vertices = line;
    l.arrow = m.arrows;
    l.arrowSize = m.arrowSize;
    Shape(l, ctx, layer, color, depth);
  }
  if (m.text) Shape(*m.text, ctx, layer, color, depth);
}

void Builder::Shape(const view::Leader& l, const Context& ctx, std::string_view, QRgb color, int) {
  if (l.vertices.size() < 2) return;
  std::vector<Point> path = l.vertices;
  if (l.spline && path.size() > 2) path = InterpolateFitPoints(path, {}, {});
  std::vector<QPointF> pts;
  for (const Point& p : path) pts.push_back(ctx.toScene.Plan(p));
  const QPointF tip = pts[0];
  // Taken from the stored vertices, not from the interpolated path, whose second point may lie
  // anywhere on the first span.
  const QPointF next = ctx.toScene.Plan(l.vertices[1]);
  AddStroke(color, std::move(pts), false);
  if (!l.arrow) return;
  const QPointF dir = next - tip;
  const double length = std::hypot(dir.x(), dir.y());
  // A first segment seen end-on has no direction in plan, so the leader gets no arrowhead.
  if (!(length > 0)) return;
  // The arrow's size in the leader's units: as its style overrides say,
  // else the metric default, at most half the first segment; mapped like
  // the leader.
  const Point w0 = l.vertices[0], w1 = l.vertices[1];
  const double worldLength = std::sqrt((w1.X - w0.X) * (w1.X - w0.X) + (w1.Y - w0.Y) * (w1.Y - w0.Y) +
                                       (w1.Z - w0.Z) * (w1.Z - w0.Z));
  double size = l.arrowSize > 0 ? l.arrowSize : kDefaultArrowSize;
  size = std::min(size, worldLength / 2);
  if (!(worldLength > 0)) return;
  // The size as a share of the first segment, which carries over to the scene at any scale. A
  // segment of 10 with size 8 is held to 5, so f is 0.5; in a block scaled by 2 the arrow is 10
  // long.
  const double f = size / worldLength;
  const QPointF along = dir * f;
  const QPointF across(-along.y() / 6, along.x() / 6);  // a third as wide as long
  Fill arrow;
  arrow.rings.push_back({tip, tip + along + across, tip + along - across});
  AddFill(color, std::move(arrow));
}

// Face records as in Polyface, but the vertex numbers start at 0 and no edge is hidden: a negative
// or too large number just drops the edges that use it. An edge shared by two faces is added for
// each.
void Builder::Shape(const view::Mesh& m, const Context& ctx, std::string_view, QRgb color, int) {
  std::vector<QPointF> v;
  v.reserve(m.vertices.size());
  for (const Point& p : m.vertices) v.push_back(ctx.toScene.Plan(p));
  std::vector<QPointF> segments;
  for (std::size_t i = 0; i < m.faces.size();) {
    const std::size_t n = static_cast<std::size_t>(std::max(m.faces[i], 0));
    if (i + 1 + n > m.faces.size()) break;
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t a = m.faces[i + 1 + k], b = m.faces[i + 1 + (k + 1) % n];
      if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= v.size() ||
          static_cast<std::size_t>(b) >= v.size())
        continue;
      segments.push_back(v[a]);
      segments.push_back(v[b]);
    }
    i += 1 + n;
  }
  if (!segments.empty()) AddSegments(color, std::move(segments));
}

void Builder::Shape(const view::Wipeout& w, const Context& ctx, std::string_view, QRgb color, int) {
  Ring ring;
  for (const Point& p : w.boundary) ring.push_back(ctx.toScene.Plan(p));
  if (ring.size() < 3) return;
  Fill f;
  f.rings.push_back(std::move(ring));
  // Marks the fill as a mask, like the box behind a text whose background is 2.
  f.mask = true;
  AddFill(color, std::move(f));
}

}  // namespace zuv::hostapp::geom
