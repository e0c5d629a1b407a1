// Nested Gumbel conditional draws that always converge: Newton steps kept
// inside a shrinking bracket of the root, with bisection when Newton stalls.
#ifndef TARPO_ARCHIMEDEAN_BRACKETED_DRAWS_H
#define TARPO_ARCHIMEDEAN_BRACKETED_DRAWS_H

namespace tarpo::archimedean {

struct Bracketed_draw {
  double w;
  int evaluations;  // of the conditional distribution
};

// Half the widest final bracket: every draw ends within it of the root.
inline constexpr double kDrawTolerance = 1e-12;
inline constexpr int kMaxDrawEvaluations = 200;

// The w with P(W <= w | u, v) = target for 1 <= outer <= inner.  A target of
// 0 or 1 gives itself; a target outside [0, 1], or u or v outside (0, 1), or
// any NaN, gives NaN.
Bracketed_draw bracketed_draw(double target, double u, double v, double outer, double inner);

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_BRACKETED_DRAWS_H
