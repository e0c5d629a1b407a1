// CondB6Prob and getRandomW_B6: the conditional distribution of the nested
// Gumbel copula, and conditional draws from it by the shared Newton solver.
#include "archimedean/nested_gumbel.h"

#include <cfloat>
#include <cmath>

#include "archimedean/nested_gumbel_form.h"
#include "archimedean/nested_gumbel_lanes.h"
#include "archimedean/newton_solver.h"
#include "common/boundary.h"
#include "common/cpu_features.h"
#include "tarpo.h"

namespace tarpo::archimedean {
namespace {

// a^b as exp(b log a) in long double, an order of magnitude faster than its
// pow; the relative error of b log a, about 2^-63, moves the power by
// |b log a| 2^-63, a fraction of a double's ulp while the power is in range.
// As with pow, a^0 is 1.
long double nested_power(long double a, long double b) {
  return b == 0 ? 1 : std::exp(b * std::log(a));
}

// The long double form: x = X, p = P, x_pow = X^(to - 1),
// denominator = X + (ti - 1).
ValueAndSlope nested_gumbel_wide_at(long double x, long double p, long double x_pow,
                                    long double denominator, double outer, double inner, double w) {
  using Extended = long double;
  const Extended to = outer;
  const Extended ti = inner;
  const Extended minus_log_w = -std::log(Extended{w});
  const Extended g = nested_power(minus_log_w, to);
  const Extended t = p + g;
  // exp(-L) = C3(u, v, w).  exp(X - L) multiplies the error of L by L, so L is
  // the larger of X and -ln w (the to-th roots of P and G) times the root of
  // 1 plus their ratio, near 1: no exponential of log(T) / to passes on its
  // rounding times log(T).
  Extended l;
  if (g >= p) {
    l = g == 0 ? g : minus_log_w * std::exp(std::log1p(p / g) / to);
  } else {
    l = x * std::exp(std::log1p(g / p) / to);
  }
  const Extended e = std::exp(x - l);
  const Extended t_squared = t * t;
  const Extended inner_terms = (ti - 1) * p + (ti - to) * g;
  const Extended prob = e * (l / t_squared) * x_pow * (inner_terms + p * l) / denominator;
  // G / (-ln w) unless that quotient is 0/0 (w = 1) or loses range.
  const Extended q = minus_log_w > 0 && g > LDBL_MIN && g < HUGE_VALL
                         ? g / minus_log_w
                         : nested_power(minus_log_w, to - 1);
  const Extended n =
      (l + (to - 1)) * inner_terms + l * l * p + 2 * (to - 1) * p * l + to * (to - 1) * p;
  const Extended prob_deriv = q * e * (l / (t_squared * t)) * x_pow * n / (w * denominator);
  return {static_cast<double>(prob), static_cast<double>(prob_deriv)};
}

// X, P, X^(to - 1) and X + (ti - 1) in long double, with X and P rounded to
// double and carried with their roundings, as the sampler's long double steps
// took them.
void nested_gumbel_wide_parts(double u, double v, double outer, double inner,
                              long double (&parts)[4]) {
  using Extended = long double;
  const Extended a = nested_power(-std::log(Extended{u}), Extended{inner});
  const Extended b = nested_power(-std::log(Extended{v}), Extended{inner});
  const Extended x_exact = nested_power(a + b, 1 / Extended{inner});
  const Extended p_exact = nested_power(x_exact, Extended{outer});
  const double x_rounded = static_cast<double>(x_exact);
  const double p_rounded = static_cast<double>(p_exact);
  // An infinite or NaN part has no tail.
  const double x_tail = std::isfinite(x_rounded) ? static_cast<double>(x_exact - x_rounded) : 0;
  const double p_tail = std::isfinite(p_rounded) ? static_cast<double>(p_exact - p_rounded) : 0;
  const Extended x = static_cast<Extended>(x_rounded) + x_tail;
  parts[0] = x;
  parts[1] = static_cast<Extended>(p_rounded) + p_tail;
  parts[2] = nested_power(x, static_cast<Extended>(outer) - 1);
  parts[3] = x + (static_cast<Extended>(inner) - 1);
}

ValueAndSlope nested_gumbel_wide(const long double (&parts)[4], double outer, double inner,
                                 double w) {
  return nested_gumbel_wide_at(parts[0], parts[1], parts[2], parts[3], outer, inner, w);
}

bool nested_inside(double x) { return x > 0 && x < 1; }

NestedPairParts<double> unpacked(const double (&parts)[8]) {
  return {{parts[0], parts[1]}, {parts[2], parts[3]}, {parts[4], parts[5]}, {parts[6], parts[7]}};
}

// Draw i solves P(W <= w | u[i], v[i]) = targets[i]; its pair part is formed once.
struct DrawEquations {
  const double* u;
  const double* v;
  double outer;
  double inner;
  NestedGumbelDraw at(int i) const {
    return NestedGumbelDraw(nested_gumbel_pair(u[i], v[i], outer, inner));
  }
};

// Reads the host's scalars once; with no draws nothing else is read.
void random_w_b6(const double* targets, const int* count, const double* u, const double* v,
                 const double* outer, const double* inner, double* w_out, const double* step_tol,
                 const double* residual_tol, const int* max_iter, int* status) {
  const int n = *count;
  if (n <= 0) return;
  const double outer_theta = *outer;
  const double inner_theta = *inner;
  const NewtonControls controls{*step_tol, *residual_tol, *max_iter};
  if (lanes_serve(outer_theta, inner_theta)) {
    nested_gumbel_lanes().newton_draws(n, targets, u, v, outer_theta, inner_theta, controls, w_out,
                                       status);
    return;
  }
  const DrawEquations equations{u, v, outer_theta, inner_theta};
  newton_solve_each<RestartAtHalf>(targets, n, equations, controls, w_out, status);
}

}  // namespace

ValueAndSlope NestedGumbelPair::operator()(double w) const {
  if (split && nested_inside(w)) {
    Special<double> beyond;
    const NestedValues<double> r =
        nested_values(nested_parameters(outer, inner), unpacked(parts), w, beyond);
    if (!beyond.lanes) return {r.prob, r.prob_deriv};
  }
  if (split) {
    // w at or beyond the ends, or L above 32: the long double form, whose
    // parts this pair did not need until now.
    long double parts_now[4];
    nested_gumbel_wide_parts(u, v, outer, inner, parts_now);
    return nested_gumbel_wide(parts_now, outer, inner, w);
  }
  return nested_gumbel_wide(wide, outer, inner, w);
}

NestedGumbelPair nested_gumbel_pair(double u, double v, double outer, double inner) {
  NestedGumbelPair pair{u, v, outer, inner, false, {}, {}};
  if (nested_split_serves(outer, inner) && nested_inside(u) && nested_inside(v)) {
    Special<double> scalar;
    const NestedPairParts<double> p =
        nested_pair_parts(nested_parameters(outer, inner), u, v, scalar);
    pair.split = p.x.hi <= kNestedLargestRoot;
    const double parts[8] = {
        p.x.hi,           p.x.lo,           p.log_p.hi,           p.log_p.lo,
        p.log_x_power.hi, p.log_x_power.lo, p.log_denominator.hi, p.log_denominator.lo};
    for (int k = 0; k < 8; ++k) pair.parts[k] = parts[k];
  }
  if (!pair.split) nested_gumbel_wide_parts(u, v, outer, inner, pair.wide);
  return pair;
}

const NestedGumbelLanes& nested_gumbel_lanes() {
  return TARPO_FOR_THIS_PROCESSOR(kNestedGumbelLanes);
}
}  // namespace tarpo::archimedean

void CondB6Prob(double u, double v, double w, double outerTheta, double innerTheta, double* prob,
                double* probDeriv) {
  const auto result = tarpo::archimedean::nested_gumbel_pair(u, v, outerTheta, innerTheta)(w);
  *prob = result.value;
  *probDeriv = result.slope;
}

void getRandomW_B6(double* targets, int* count, double* u, double* v, double* outerTheta,
                   double* innerTheta, double* wOut, double* stepTol, double* residualTol,
                   int* maxIter, int* status) {
  tarpo::common::guarded([&] {
    tarpo::archimedean::random_w_b6(targets, count, u, v, outerTheta, innerTheta, wOut, stepTol,
                                    residualTol, maxIter, status);
  });
}
