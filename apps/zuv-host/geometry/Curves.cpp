/*
 * Turns arcs, bulges, ellipses and splines into points. AppendBulge derives a circle from a chord
 * and leaves the stepping to AppendArc, while the ellipse functions that need positions take them
 * from EllipsePoint. EvaluateSpline locates a knot span with FindSpan, weighs the control points
 * with BasisFunctions and divides by the summed weight. InterpolateFitPoints uses the same two
 * helpers to fill a linear system, solves it for control points and passes those to
 * EvaluateSpline. No state survives a call.
 */
#include "Curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuv::hostapp::geom {

using host::Point;

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
// Segments of a full circle for arcs that become part of a point list.
constexpr int kCircleSegments = 72;

double Length(QPointF v) { return std::hypot(v.x(), v.y()); }

Point Add(const Point& a, const Point& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
Point Sub(const Point& a, const Point& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Point Mul(const Point& a, double f) { return {a.X * f, a.Y * f, a.Z * f}; }
double Norm(const Point& a) { return std::sqrt(a.X * a.X + a.Y * a.Y + a.Z * a.Z); }

// Index of the knot span holding u (Piegl & Tiller A2.1).
int FindSpan(int n, int p, double u, std::span<const double> U) {
  // Spans are half-open, so the end of the domain lies in none of them; it is given to span n,
  // without which the search below would not end.
  if (u >= U[n + 1]) return n;
  if (u <= U[p]) return p;
  // Bisection keeps U[low] <= u < U[high]. With p = 3, n = 4, U = 0 0 0 0 0.5 1 1 1 1 and u = 0.5,
  // mid starts at 4 and is returned at once: a knot belongs to the span it begins.
  int low = p, high = n + 1, mid = (low + high) / 2;
  while (u < U[mid] || u >= U[mid + 1]) {
    if (u < U[mid])
      high = mid;
    else
      low = mid;
    mid = (low + high) / 2;
  }
  return mid;
}

// The p + 1 non-zero basis functions at u (A2.2).
void BasisFunctions(int span, double u, int p, std::span<const double> U, double* N) {
  // Indices run from 1 to p, so 16 entries allow degree 15 at most, the limit EvaluateSpline
  // enforces.
  double left[16], right[16];
  N[0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = u - U[span + 1 - j];
    right[j] = U[span + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double den = right[r + 1] + left[j - r];
      // Repeated knots can make the denominator zero; such a term counts as 0 instead of becoming
      // NaN.
      const double temp = den == 0 ? 0 : N[r] / den;
      N[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    N[j] = saved;
  }
}
}  // namespace

void AppendArc(std::vector<QPointF>& out, QPointF c, double r, double start, double sweep,
               bool withStart) {
  // A quarter circle gets 0.25 * 72 = 18 segments. The lower clamp yields at least one point even
  // for a tiny sweep, which AppendBulge needs for its out.back().
  const int n = std::clamp(
      static_cast<int>(std::ceil(std::abs(sweep) / kTwoPi * kCircleSegments)), 1, kCircleSegments);
  for (int i = withStart ? 0 : 1; i <= n; ++i) {
    const double a = start + sweep * i / n;
    out.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
  }
}

void AppendBulge(std::vector<QPointF>& out, QPointF a, QPointF b, double bulge) {
  const QPointF chord = b - a;
  const double d = Length(chord);
  // Zero bulge or a zero chord would divide by zero below; these cases, and extreme bulges, become
  // a straight segment.
  if (bulge == 0 || !std::isfinite(bulge) || d == 0 || std::abs(bulge) > 1e6) {
    out.push_back(b);
    return;
  }
  const QPointF normal(-chord.y() / d, chord.x() / d);  // left of a->b
  // For a = (0,0), b = (2,0), bulge 0.5 the offset is 2 * 0.75 / 2 = 0.75, so the centre is (1,
  // 0.75) and the radius 1.25. A negative bulge, or one above 1, moves the centre to the other
  // side of the chord.
  const QPointF centre = (a + b) / 2 + normal * (d * (1 - bulge * bulge) / (4 * bulge));
  const double r = Length(a - centre);
  const double start = std::atan2(a.y() - centre.y(), a.x() - centre.x());
  const double sweep = 4 * std::atan(bulge);
  AppendArc(out, centre, r, start, sweep, false);
  out.back() = b;  // no rounding gap
}

QRectF EllipseBounds(const Ellipse& e) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  const auto include = [&](double t) {
    const QPointF p = EllipsePoint(e, t);
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  };
  // The ends need testing themselves, since an arc may contain no extreme of a coordinate.
  include(e.t0);
  include(e.t1);
  // Extremes of x(t) and y(t): tan t = v/u of that coordinate.
  for (double base : {std::atan2(e.v.x(), e.u.x()), std::atan2(e.v.y(), e.u.y())}) {
    // Extremes recur every half turn. atan2 gives a base within [-pi, pi], so starting two turns
    // lower reaches back to -3 pi or beyond.
    for (double t = base - 2 * kTwoPi; t <= e.t1 + 1e-12; t += std::numbers::pi)
      if (t >= e.t0) include(t);
  }
  return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

int EllipseSegments(const Ellipse& e, double pixelsPerUnit) {
  const double r = std::max(Length(e.u), Length(e.v)) * pixelsPerUnit;
  const double sweep = std::min(e.t1 - e.t0, kTwoPi);
  // Written as a negation so that a NaN radius also takes this exit, before the division by r.
  if (!(r > 0.5) || !std::isfinite(r)) return 4;
  // Sagitta r (1 - cos(step / 2)) <= 0.3 px.
  const double step = 2 * std::acos(std::max(1 - 0.3 / r, -1.0));
  const double n = std::ceil(sweep / std::max(step, 1e-6));
  return static_cast<int>(std::clamp(n, 4.0, 2048.0));
}

// Here segments is a divisor and must be at least 1.
std::vector<QPointF> EllipsePoints(const Ellipse& e, int segments) {
  std::vector<QPointF> pts;
  pts.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i)
    pts.push_back(EllipsePoint(e, e.t0 + (e.t1 - e.t0) * i / segments));
  return pts;
}

std::vector<Point> EvaluateSpline(int p, std::span<const double> U, std::span<const Point> P,
                                  std::span<const double> W, int samplesPerSpan) {
  const int count = static_cast<int>(P.size());
  if (p < 1 || p > 15 || count < p + 1 || U.size() != P.size() + p + 1) return {};
  // Weights that don't match the control points are ignored, not treated as an error: the curve is
  // then non-rational.
  if (!W.empty() && W.size() != P.size()) W = {};
  for (std::size_t i = 1; i < U.size(); ++i)
    if (!(U[i] >= U[i - 1])) return {};  // also catches NaN
  const int n = count - 1;
  // Ten control points of degree 3 make 7 spans, hence 256 / 7 = 36 samples each.
  if (samplesPerSpan <= 0) samplesPerSpan = std::clamp(256 / std::max(count - p, 1), 8, 64);
  const double u0 = U[p], u1 = U[n + 1];
  if (!(u1 > u0)) return {};
  std::vector<Point> out;
  double N[16];
  for (int span = p; span <= n; ++span) {
    const double a = U[span], b = U[span + 1];
    // Repeated knots enclose no piece of the curve.
    if (!(b > a)) continue;
    // Later spans skip their first sample, which is the previous span's last.
    for (int i = out.empty() ? 0 : 1; i <= samplesPerSpan; ++i) {
      const double u = a + (b - a) * i / samplesPerSpan;
      // The last sample sits on the next knot, so its span can differ from the loop's.
      const int s = FindSpan(n, p, u, U);
      BasisFunctions(s, u, p, U, N);
      Point sum{0, 0, 0};
      double wsum = 0;
      for (int j = 0; j <= p; ++j) {
        const double w = W.empty() ? 1.0 : W[s - p + j];
        sum = Add(sum, Mul(P[s - p + j], N[j] * w));
        wsum += N[j] * w;
      }
      if (wsum == 0 || !std::isfinite(wsum)) continue;
      out.push_back(Mul(sum, 1.0 / wsum));
    }
  }
  return out;
}

std::vector<Point> InterpolateFitPoints(std::span<const Point> fitIn, const Point& t0,
                                        const Point& t1, int samplesPerSpan) {
  // Drop repeated points: they make the chord parameters singular.
  std::vector<Point> Q;
  for (const Point& q : fitIn)
    if (Q.empty() || Norm(Sub(q, Q.back())) > 1e-12) Q.push_back(q);
  const int m = static_cast<int>(Q.size());
  if (m < 2) return Q;
  // Very large fit point lists: the polygon through them already looks
  // smooth, and the matrix below grows with the square of the count.
  if (m > 1000) return Q;
  // Without stored tangents, estimate them as CAD programs do (from five
  // points around each end, Akima's weights).
  Point start = t0, end = t1;
  if (m >= 3 && (Norm(start) == 0 || Norm(end) == 0)) {
    // Differences run from k = -1 to m + 1, which makes m + 3 entries. The outer ones are
    // extrapolated linearly, each pair from the inside out.
    std::vector<Point> q(m + 3);  // q[k + 1] = Q[k] - Q[k - 1], padded at both ends
    const auto Qd = [&](int k) -> Point& { return q[k + 1]; };
    for (int k = 1; k < m; ++k) Qd(k) = Sub(Q[k], Q[k - 1]);
    Qd(0) = Sub(Mul(Qd(1), 2), Qd(2));
    Qd(m) = Sub(Mul(Qd(m - 1), 2), Qd(m - 2));
    Qd(m + 1) = Sub(Mul(Qd(m), 2), Qd(m - 1));
    Qd(-1) = Sub(Mul(Qd(0), 2), Qd(1));
    const auto cross = [](const Point& a, const Point& b) {
      return Norm({a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X});
    };
    const auto tangent = [&](int k) {
      // The side that bends less gets more weight. For (0,0), (1,1), (2,0) both cross products at
      // the start are 2, alpha is 0.5 and the tangent is (1,2).
      const double v1 = cross(Qd(k - 1), Qd(k)), v2 = cross(Qd(k + 1), Qd(k + 2));
      const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
      return Add(Mul(Qd(k), 1 - alpha), Mul(Qd(k + 1), alpha));
    };
    if (Norm(start) == 0) start = tangent(0);
    if (Norm(end) == 0) end = tangent(m - 1);
  } else if (m == 2 && (Norm(start) == 0 || Norm(end) == 0)) {
    start = end = Sub(Q[1], Q[0]);
  }
  const Point& t0e = start;
  const Point& t1e = end;
  const bool withStart = Norm(t0e) > 0, withEnd = Norm(t1e) > 0;
  const int extra = (withStart ? 1 : 0) + (withEnd ? 1 : 0);
  // The degree must stay below the number of control points: three points without tangents allow
  // only 2, two points with both tangents allow 3.
  const int p = std::min(3, m - 1 + extra);
  const int count = m + extra;  // control points
  // Chord-length parameters.
  std::vector<double> ub(m, 0.0);
  double total = 0;
  for (int i = 1; i < m; ++i) total += Norm(Sub(Q[i], Q[i - 1]));
  for (int i = 1; i < m; ++i) ub[i] = ub[i - 1] + Norm(Sub(Q[i], Q[i - 1])) / total;
  // Removes rounding, so the last parameter meets the end knot exactly.
  ub[m - 1] = 1.0;
  // Knots by averaging; with end derivatives (Piegl & Tiller 9.2.2) the
  // interior knots average over the parameters including the ends.
  std::vector<double> U(count + p + 1, 0.0);
  // With p + 1 equal knots at each end the curve starts and ends on its outer control points; the
  // tangent rows rely on this.
  for (int i = 0; i <= p; ++i) U[count + i] = 1.0;
  const int interior = count - p - 1;
  for (int j = 1; j <= interior; ++j) {
    double sum = 0;
    if (extra == 0) {
      for (int i = j; i < j + p; ++i) sum += ub[i];
      U[j + p] = sum / p;
    } else {
      // Spread over the parameter range with the fit points' parameters.
      const double pos = static_cast<double>(j) * (m - 1) / (interior + 1);
      // With both tangents and degree 3, pos equals j, so the interior knots fall on the inner fit
      // points' parameters.
      const int k = std::min(static_cast<int>(pos), m - 2);
      U[j + p] = ub[k] + (pos - k) * (ub[k + 1] - ub[k]);
    }
  }
  // Rows: the fit points, and the end derivatives.
  const int N = count;
  // Row-major; the limit of 1000 points keeps this to about 8 MB.
  std::vector<double> A(static_cast<std::size_t>(N) * N, 0.0);
  std::vector<Point> rhs(N);
  double basis[16];
  int row = 0;
  const auto point_row = [&](double u, const Point& q) {
    const int s = FindSpan(N - 1, p, u, U);
    BasisFunctions(s, u, p, U, basis);
    for (int j = 0; j <= p; ++j) A[row * N + s - p + j] = basis[j];
    rhs[row++] = q;
  };
  // Rows follow the curve from start to end, which keeps the non-zero entries near the diagonal
  // and the band narrow.
  point_row(0.0, Q[0]);
  if (withStart) {  // P1 - P0 = t0 * (U[p+1] - U[1]) / p, tangent scaled to the chord length
    A[row * N + 0] = -1;
    A[row * N + 1] = 1;
    // Only the tangent's direction matters, as its length is divided out.
    rhs[row++] = Mul(t0e, total / Norm(t0e) * (U[p + 1] - U[1]) / p);
  }
  for (int i = 1; i < m - 1; ++i) point_row(ub[i], Q[i]);
  if (withEnd) {
    A[row * N + N - 2] = -1;
    A[row * N + N - 1] = 1;
    rhs[row++] = Mul(t1e, total / Norm(t1e) * (U[N + p - 1] - U[N - 1]) / p);
  }
  point_row(1.0, Q[m - 1]);
  // Gaussian elimination with partial pivoting, within the matrix's band
  // (lower width `lo`; pivoting widens the upper part to lo + hi).
  int lo = 0, hi = 0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      if (A[i * N + j] != 0) {
        lo = std::max(lo, i - j);
        hi = std::max(hi, j - i);
      }
  const int reach = lo + hi;
  for (int k = 0; k < N; ++k) {
    const int lastRow = std::min(N - 1, k + lo), lastCol = std::min(N - 1, k + reach);
    int best = k;
    for (int i = k + 1; i <= lastRow; ++i)
      if (std::abs(A[i * N + k]) > std::abs(A[best * N + k])) best = i;
    // No usable pivot means the system is singular; the polygon through the fit points serves
    // instead.
    if (std::abs(A[best * N + k]) < 1e-14) return Q;
    if (best != k) {
      // Columns left of k are already eliminated, so the swap can begin at k.
      for (int j = k; j <= lastCol; ++j) std::swap(A[k * N + j], A[best * N + j]);
      std::swap(rhs[k], rhs[best]);
    }
    for (int i = k + 1; i <= lastRow; ++i) {
      const double f = A[i * N + k] / A[k * N + k];
      if (f == 0) continue;
      for (int j = k; j <= lastCol; ++j) A[i * N + j] -= f * A[k * N + j];
      rhs[i] = Sub(rhs[i], Mul(rhs[k], f));
    }
  }
  std::vector<Point> ctrl(N);
  for (int i = N - 1; i >= 0; --i) {
    Point s = rhs[i];
    // Row swaps can push entries out to lo + hi columns right of the diagonal, so substitution
    // must go that far.
    for (int j = i + 1; j <= std::min(N - 1, i + reach); ++j) s = Sub(s, Mul(ctrl[j], A[i * N + j]));
    ctrl[i] = Mul(s, 1.0 / A[i * N + i]);
  }
  if (samplesPerSpan <= 0) samplesPerSpan = std::clamp(256 / std::max(N - p, 1), 8, 64);
  std::vector<Point> out = EvaluateSpline(p, U, ctrl, {}, samplesPerSpan);
  return out.empty() ? Q : out;
}

}  // namespace zuv::hostapp::geom
