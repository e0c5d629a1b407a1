#include "archimedean/bracketed_draws.h"

#include <cmath>
#include <limits>

#include "archimedean/nested_gumbel.h"

namespace tarpo::archimedean {
namespace {

// The bracket holds the root of the distribution as evaluated; the margin
// keeps the midpoint within kDrawTolerance of the exact root too, which the
// evaluation's rounding (a few ulp over the density) moves by up to 5e-14
// where the density is above 0.03.
constexpr double kFinalWidth = 2 * kDrawTolerance - 1e-13;
// Once a Newton step is this small, the root is confirmed by its signs on
// both sides, which leaves a bracket well inside the final width.
constexpr double kProbe = 1e-13;

}  // namespace

Bracket_search::Bracket_search(double target, double u, double v) : target_(target) {
  if (!(u > 0 && u < 1 && v > 0 && v < 1 && target >= 0 && target <= 1)) {
    fixed_ = std::numeric_limits<double>::quiet_NaN();
    phase_ = Phase::kDone;
  } else if (target == 0 || target == 1) {
    fixed_ = target;
    phase_ = Phase::kDone;
  }
}

double Bracket_search::point() const {
  switch (phase_) {
    case Phase::kBelow:
      return newton_ - kProbe;
    case Phase::kAbove:
      return newton_ + kProbe;
    default:
      return w_;
  }
}

Bracketed_draw Bracket_search::result() const {
  if (evaluations_ == 0) return {fixed_, 0};
  return {lo_ + 0.5 * (hi_ - lo_), evaluations_};
}

// Narrows the bracket by the sign at `at`; true once the root is pinned,
// exactly or to the final width.
bool Bracket_search::record(double at, const ValueAndSlope& g) {
  ++evaluations_;
  const double e = g.value - target_;
  if (e < 0) {
    lo_ = at;
  } else if (e > 0) {
    hi_ = at;
  } else if (e == 0) {
    lo_ = hi_ = at;
  } else {
    // A NaN value: no sign to keep, so the half above is given up, which
    // keeps the bracket shrinking.
    hi_ = at;
  }
  return hi_ - lo_ <= kFinalWidth;
}

void Bracket_search::take(const ValueAndSlope& g) {
  if (record(point(), g)) {
    phase_ = Phase::kDone;
    return;
  }
  if (phase_ == Phase::kAtW) return after_newton(g);
  if (phase_ == Phase::kBelow) {
    phase_ = Phase::kAbove;
    return next_probe();
  }
  after_probes();
}

void Bracket_search::after_newton(const ValueAndSlope& g) {
  const auto inside = [&](double x) { return x > lo_ && x < hi_; };
  const double newton = w_ - (g.value - target_) / g.slope;
  const double newton_step = std::fabs(newton - w_);
  const bool newton_usable = inside(newton) && newton_step < 0.5 * step_before_;
  step_before_ = step_;
  if (!newton_usable) {
    const double middle = lo_ + 0.5 * (hi_ - lo_);
    step_ = std::fabs(middle - w_);
    w_ = middle;
  } else if (newton_step < kProbe) {
    newton_ = newton;
    phase_ = Phase::kBelow;
    return next_probe();
  } else {
    step_ = newton_step;
    w_ = newton;
  }
  continue_at_w();
}

// The probes below and above the Newton point, each only inside the bracket.
void Bracket_search::next_probe() {
  const auto inside = [&](double x) { return x > lo_ && x < hi_; };
  if (phase_ == Phase::kBelow && !inside(point())) phase_ = Phase::kAbove;
  if (phase_ == Phase::kAbove && !inside(point())) after_probes();
}

void Bracket_search::after_probes() {
  const bool inside = newton_ > lo_ && newton_ < hi_;
  const double next = inside ? newton_ : lo_ + 0.5 * (hi_ - lo_);
  step_ = std::fabs(next - w_);
  w_ = next;
  continue_at_w();
}

// Three evaluations at most per pass: the bound holds after the last.
void Bracket_search::continue_at_w() {
  phase_ = evaluations_ <= kMaxDrawEvaluations - 3 ? Phase::kAtW : Phase::kDone;
}

Bracketed_draw bracketed_draw(double target, double u, double v, double outer, double inner) {
  Bracket_search search(target, u, v);
  if (search.done()) return search.result();
  const NestedGumbelDraw f(nested_gumbel_pair(u, v, outer, inner));
  while (!search.done()) search.take(f(search.point()));
  return search.result();
}

}  // namespace tarpo::archimedean
