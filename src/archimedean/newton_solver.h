// The safeguarded Newton iteration shared by the generator inversion and the
// nested Gumbel sampler: stopping tests, safeguard and outcome codes, once.
#ifndef TARPO_ARCHIMEDEAN_NEWTON_SOLVER_H
#define TARPO_ARCHIMEDEAN_NEWTON_SOLVER_H

#include <cmath>

#include "tarpo.h"

namespace tarpo::archimedean {

// Outcome of one target, as the host reads it in its status array: the codes
// of the header's tarpo_newton_outcome.
enum NewtonOutcome : int {
  kStepLimit = TARPO_NEWTON_STEP_LIMIT,         // step limit reached (or nothing to solve)
  kConverged = TARPO_NEWTON_CONVERGED,          // last step and residual below tolerance
  kStepOnly = TARPO_NEWTON_STEP_ONLY,           // last step below its tolerance, residual not
  kStepNotSmall = TARPO_NEWTON_STEP_NOT_SMALL,  // last step not below its tolerance
};

struct NewtonControls {
  double step_tol;
  double residual_tol;
  int max_iter;
};

struct ValueAndSlope {
  double value;
  double slope;
};

struct NewtonResult {
  double x;
  int outcome;
};

// The step limit wins over both tolerances, also when no step was allowed.
inline int newton_outcome(int steps, double step, double residual, const NewtonControls& c) {
  if (steps >= c.max_iter) return kStepLimit;
  if (step < c.step_tol) return residual < c.residual_tol ? kConverged : kStepOnly;
  return kStepNotSmall;
}

// The rules below are written once over a number type T: one double with
// ScalarOps, or vector lanes with an Ops of the same members for them.
struct ScalarOps {
  static double where(bool test, double yes, double no) { return test ? yes : no; }
  static double magnitude(double x) { return std::fabs(x); }
};

// Keeps a Newton point inside [0, 1]: below 0 it halves the iterate, above 1 it
// goes halfway to 1.  Exactly 0, exactly 1 and NaN pass unchanged.
template <class Ops, class T>
inline T safeguarded_by(T next, T x) {
  return Ops::where(next < 0, 0.5 * x, Ops::where(next > 1, x + 0.5 * (1 - x), next));
}

inline double safeguarded(double next, double x) { return safeguarded_by<ScalarOps>(next, x); }

// All three tests are strict, so a NaN anywhere stops the iteration.
template <class T, class Count>
inline auto newton_continues_at(T step, Count steps, T residual, const NewtonControls& c) {
  return (step > c.step_tol) & (steps < static_cast<double>(c.max_iter)) &
         (residual > c.residual_tol);
}

// One safeguarded step from x, with the value and slope there: the next
// iterate, the step actually taken and the residual at x.
template <class T>
struct NewtonStep {
  T x;
  T step;
  T residual;
};

template <class Ops, class T>
inline NewtonStep<T> newton_step_from(T x, T value, T slope, T target) {
  const T e = value - target;
  const T next = safeguarded_by<Ops>(x - e / slope, x);
  return {next, Ops::magnitude(x - next), Ops::magnitude(e)};
}

// Where one target's iteration stands: the iterate, the last step taken, the
// last residual and the steps taken so far.
struct NewtonState {
  double x;
  double step = 1;
  double residual = 1;
  int steps = 0;
};

inline bool newton_continues(const NewtonState& s, const NewtonControls& c) {
  return newton_continues_at(s.step, s.steps, s.residual, c);
}

inline void newton_step(NewtonState& s, const ValueAndSlope& g, double target) {
  ++s.steps;
  const NewtonStep<double> next = newton_step_from<ScalarOps>(s.x, g.value, g.slope, target);
  s.x = next.x;
  s.step = next.step;
  s.residual = next.residual;
}

inline NewtonResult newton_result(const NewtonState& s, const NewtonControls& c) {
  return {s.x, newton_outcome(s.steps, s.step, s.residual, c)};
}

// Solves f(x) = target from `x`.  `Equation` is callable as f(x) -> ValueAndSlope
// and says by `kSolvable` whether it has anything to evaluate: one that has not
// ends its target on the first step entered, with the iterate unchanged and the
// step-limit outcome.
template <class Equation>
inline NewtonResult newton_solve([[maybe_unused]] const Equation& f, [[maybe_unused]] double target,
                                 double x, const NewtonControls& c) {
  NewtonState s{x};
  while (newton_continues(s, c)) {
    if constexpr (!Equation::kSolvable) {
      return {s.x, kStepLimit};
    } else {
      newton_step(s, f(s.x), target);
    }
  }
  return newton_result(s, c);
}

// Where each target's iteration starts.
struct RestartAtHalf {
  static double first() { return 0.5; }
  static double next(double) { return 0.5; }
};

// Each target after the first starts where the one before ended, unless that
// is not a number: one bad target must not spoil every later one.
struct CarryPrevious {
  static double first() { return 0.5; }
  static double next(double previous) { return std::isnan(previous) ? 0.5 : previous; }
};

// Solves targets[0 .. count-1] in order.  `equations.at(i)` gives target i's
// equation, so that whatever does not change within a target is formed once.
template <class Start, class Equations>
inline void newton_solve_each(const double* targets, int count, const Equations& equations,
                              const NewtonControls& c, double* x_out, int* status) {
  double x = Start::first();
  for (int i = 0; i < count; ++i) {
    if (i > 0) x = Start::next(x);
    const NewtonResult result = newton_solve(equations.at(i), targets[i], x, c);
    x = result.x;
    x_out[i] = result.x;
    status[i] = result.outcome;
  }
}

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NEWTON_SOLVER_H
