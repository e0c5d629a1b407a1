#include "archimedean/bracketed_draws.h"

#include <cmath>
#include <limits>

#include "archimedean/nested_gumbel.h"

namespace tarpo::archimedean {
namespace {

constexpr double kFinalWidth = 2 * kDrawTolerance;
// Once a Newton step is this small, the root is confirmed by its signs on
// both sides, which leaves a bracket well inside the final width.
constexpr double kProbe = 1e-13;

struct Bracket {
  double lo = 0;  // P - target < 0 here (at 0 by the limit)
  double hi = 1;  // P - target > 0 here (at 1 by the limit)
  double width() const { return hi - lo; }
  double middle() const { return lo + 0.5 * (hi - lo); }
  bool inside(double w) const { return w > lo && w < hi; }
};

}  // namespace

Bracketed_draw bracketed_draw(double target, double u, double v, double outer, double inner) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (!(u > 0 && u < 1 && v > 0 && v < 1 && target >= 0 && target <= 1)) return {kNaN, 0};
  if (target == 0 || target == 1) return {target, 0};
  const NestedGumbelDraw f(nested_gumbel_pair(u, v, outer, inner));
  Bracket bracket;
  int evaluations = 0;
  // Returns true once the root is pinned: exactly, or to the final width.
  auto evaluate = [&](double w, ValueAndSlope& g) {
    g = f(w);
    ++evaluations;
    const double e = g.value - target;
    if (e < 0) {
      bracket.lo = w;
    } else if (e > 0) {
      bracket.hi = w;
    } else if (e == 0) {
      bracket.lo = bracket.hi = w;
    } else {
      // A NaN value: no sign to keep, so the half above w is given up,
      // which keeps the bracket shrinking.
      bracket.hi = w;
    }
    return bracket.width() <= kFinalWidth;
  };
  double w = 0.5;
  double width_one_ago = 2;
  double width_two_ago = 2;
  // Three evaluations at most per pass: the bound holds after the last.
  while (evaluations <= kMaxDrawEvaluations - 3) {
    ValueAndSlope g;
    if (evaluate(w, g)) break;
    const double newton = w - (g.value - target) / g.slope;
    const bool newton_usable = bracket.inside(newton) && bracket.width() <= 0.5 * width_two_ago;
    width_two_ago = width_one_ago;
    width_one_ago = bracket.width();
    if (!newton_usable) {
      w = bracket.middle();
    } else if (std::fabs(newton - w) < kProbe) {
      ValueAndSlope probe;
      if (bracket.inside(newton - kProbe) && evaluate(newton - kProbe, probe)) break;
      if (bracket.inside(newton + kProbe) && evaluate(newton + kProbe, probe)) break;
      w = bracket.inside(newton) ? newton : bracket.middle();
    } else {
      w = newton;
    }
  }
  return {bracket.middle(), evaluations};
}

}  // namespace tarpo::archimedean
