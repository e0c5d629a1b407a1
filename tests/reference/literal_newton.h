// Literal transcriptions of the two safeguarded Newton solvers, as their
// definitions read: the family code examined at every step, g and g' called
// apart through the exported routines, CondB6Prob called at every step.  The
// unit tests use them as oracles and the benchmarks as baselines, so they
// share nothing with the library's own loop.
#ifndef TARPO_REFERENCE_LITERAL_NEWTON_H
#define TARPO_REFERENCE_LITERAL_NEWTON_H

#include <cmath>
#include <vector>

#include "tarpo.h"

namespace tarpo::reference {

struct LiteralControls {
  double step_tol;
  double residual_tol;
  int max_iter;
};

struct LiteralTarget {
  double x;
  int code;
  double step;      // the last step taken
  double residual;  // the last residual
};

// g and g' of a family code through the single exported routines; false for
// a code that names no family.
inline bool literal_pair(int family, double t, double delta, double theta, double& g,
                         double& slope) {
  switch (family) {
    case 1:
      g = PhiPrimeBB1(t, delta, theta), slope = PhiPrimePrimeBB1(t, delta, theta);
      return true;
    case 2:
      g = PhiPrimeBB2(t, delta, theta), slope = PhiPrimePrimeBB2(t, delta, theta);
      return true;
    case 3:
      g = PhiPrimeBB3(t, delta, theta), slope = PhiPrimePrimeBB3(t, delta, theta);
      return true;
    case 6:
      g = PhiPrimeBB6(t, delta, theta), slope = PhiPrimePrimeBB6(t, delta, theta);
      return true;
    case 7:
      g = PhiPrimeBB7(t, delta, theta), slope = PhiPrimePrimeBB7(t, delta, theta);
      return true;
    case 8:
      g = PhiPrimeGumbel(t, delta), slope = PhiPrimePrimeGumbel(t, delta);
      return true;
    case 9:
      g = KCGumbel(t, delta), slope = PrimeKCGumbel(t, delta);
      return true;
    default:
      return false;
  }
}

// Solves one target from x.  `evaluate(x, value, slope)` returns false when
// there is no equation: the target then ends on the step it entered, with x
// unchanged and code 0.
template <class Evaluate>
LiteralTarget literal_solve(double target, double x, const LiteralControls& c, Evaluate evaluate) {
  double s = 1;
  double r = 1;
  int k = 0;
  bool named = true;
  while (s > c.step_tol && k < c.max_iter && r > c.residual_tol) {
    ++k;
    double value = 0;
    double slope = 0;
    if (!evaluate(x, value, slope)) {
      named = false;
      break;
    }
    const double e = value - target;
    double next = x - e / slope;
    if (next < 0) {
      next = 0.5 * x;
    } else if (next > 1) {
      next = x + 0.5 * (1 - x);
    }
    s = std::fabs(x - next);
    r = std::fabs(e);
    x = next;
  }
  int code = 3;
  if (!named || k >= c.max_iter) {
    code = 0;
  } else if (s < c.step_tol) {
    code = r < c.residual_tol ? 1 : 2;
  }
  return {x, code, s, r};
}

// inverseDerivPhiBB: the iterate carried from target to target, restarted at
// 0.5 after a target that ended on a NaN.
inline void literal_inversion(const double* targets, int count, double delta, double theta,
                              int family, const LiteralControls& c, double* t_out, int* status) {
  double t = 0.5;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && std::isnan(t)) t = 0.5;
    const LiteralTarget solved =
        literal_solve(targets[i], t, c, [&](double x, double& value, double& slope) {
          return literal_pair(family, x, delta, theta, value, slope);
        });
    t = solved.x;
    t_out[i] = solved.x;
    status[i] = solved.code;
  }
}

// One draw of getRandomW_B6, from 0.5.
inline LiteralTarget literal_draw(double target, double u, double v, double outer, double inner,
                                  const LiteralControls& c) {
  return literal_solve(target, 0.5, c, [&](double w, double& value, double& slope) {
    CondB6Prob(u, v, w, outer, inner, &value, &slope);
    return true;
  });
}

}  // namespace tarpo::reference

#endif  // TARPO_REFERENCE_LITERAL_NEWTON_H
