// Nested Gumbel conditional draws that always converge: Newton steps kept
// inside a shrinking bracket of the root, with bisection when Newton stalls.
#ifndef TARPO_ARCHIMEDEAN_BRACKETED_DRAWS_H
#define TARPO_ARCHIMEDEAN_BRACKETED_DRAWS_H

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

struct Bracketed_draw {
  double w;
  int evaluations;  // of the conditional distribution
};

// Half the widest final bracket: every draw ends within it of the root.
inline constexpr double kDrawTolerance = 1e-12;
inline constexpr int kMaxDrawEvaluations = 200;

// The search for one draw's root, as a sequence of points to evaluate: the
// caller evaluates P(W <= w | u, v) and its slope at point() and hands them
// to take() until done(), so that many searches can share their evaluations.
// The search of a target of 0 or 1, or of a target outside [0, 1], u or v
// outside (0, 1), or any NaN, is done before its first point.
class Bracket_search {
 public:
  Bracket_search(double target, double u, double v);
  Bracket_search() : Bracket_search(0, 0.5, 0.5) {}  // done at once
  bool done() const { return phase_ == Phase::kDone; }
  double point() const;
  void take(const ValueAndSlope& g);
  Bracketed_draw result() const;

 private:
  enum class Phase { kAtW, kBelow, kAbove, kDone };
  bool record(double at, const ValueAndSlope& g);
  void after_newton(const ValueAndSlope& g);
  void after_probes();
  void next_probe();
  void continue_at_w();

  double target_;
  double lo_ = 0;  // P - target < 0 here (at 0 by the limit)
  double hi_ = 1;  // P - target > 0 here (at 1 by the limit)
  double w_ = 0.5;
  // The last two steps taken: a Newton step is kept only while it is under
  // half the step before the last, so steps shrink at least geometrically.
  double step_ = 1;
  double step_before_ = 1;
  double newton_ = 0;
  double fixed_ = 0;  // the result of a search done before its first point
  int evaluations_ = 0;
  Phase phase_ = Phase::kAtW;
};

// The w with P(W <= w | u, v) = target for 1 <= outer <= inner, from the long
// double form of the distribution.  A target of 0 or 1 gives itself; a target
// outside [0, 1], or u or v outside (0, 1), or any NaN, gives NaN.
Bracketed_draw bracketed_draw(double target, double u, double v, double outer, double inner);

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_BRACKETED_DRAWS_H
