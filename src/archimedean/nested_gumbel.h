// The conditional distribution of the third variable of a nested Gumbel
// copula given the first two, and its derivative in the third.
//
//   C2(u, v)    = exp(-((-ln u)^ti + (-ln v)^ti)^(1/ti))
//   C3(u, v, w) = exp(-[(-ln C2(u, v))^to + (-ln w)^to]^(1/to))
//   P(W <= w | u, v) = d2C3/du dv / d2C2/du dv
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H

#include <cmath>

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

// What depends on the conditioning pair and the parameters only: formed once
// per draw, then evaluated at every iterate w.
struct NestedGumbelPair {
  double outer;  // to
  double inner;  // ti
  double x;      // X = ((-ln u)^ti + (-ln v)^ti)^(1/ti), so exp(-X) = C2(u, v)
  double p;      // P = X^to

  static constexpr bool kSolvable = true;

  // P(W <= w | u, v) and its derivative in w.  The order and form of the
  // terms are those of the closed form; at w = 1, G = 0 and the value is 1 up
  // to rounding.
  ValueAndSlope operator()(double w) const {
    const double to = outer;
    const double ti = inner;
    const double minus_log_w = -std::log(w);
    const double g = std::pow(minus_log_w, to);
    const double t = p + g;
    const double l = std::pow(t, 1 / to);  // exp(-L) = C3(u, v, w)
    const double e = std::exp(x - l);
    const double x_pow = std::pow(x, to - 2);
    const double prob = e * std::pow(t, 1 / to - 2) * x_pow * x *
                        ((ti - 1) * t - (to - 1) * g + p * l) / (x + ti - 1);
    const double q = std::pow(minus_log_w, to - 1);
    const double n = (l + to - 1) * (ti - 1) * t + std::pow(t, 2 / to) * p + 2 * (to - 1) * p * l +
                     to * (to - 1) * p - (to - 1) * l * g - (to - 1) * (to - 1) * g;
    const double prob_deriv = q * e * std::pow(t, 1 / to - 3) * x_pow * x * n / (w * (x + ti - 1));
    return {prob, prob_deriv};
  }
};

inline NestedGumbelPair nested_gumbel_pair(double u, double v, double outer, double inner) {
  const double a = std::pow(-std::log(u), inner);
  const double b = std::pow(-std::log(v), inner);
  const double x = std::pow(a + b, 1 / inner);
  return {outer, inner, x, std::pow(x, outer)};
}

// The same value and slope for the sampler's Newton steps, with four
// transcendental calls per iterate instead of nine.  Every power of T comes
// from L = T^(1/to):  T^(1/to - 2) = L / T^2,  T^(2/to) = L^2,
// T^(1/to - 3) = L / T^3, and (-ln w)^(to - 1) = G / (-ln w); X^(to - 2) X
// is fixed by the pair.  Each of these is within 2 ulp of the exact power; the
// power it replaces is within 1 ulp of it plus the rounding of its own
// exponent (1/to - 2 rounds, a relative ln(T) 2^-53 at most), so the two agree
// to a few ulp for T of moderate size, and draws agree with the closed form to
// a few ulp of w.  Where a quotient could lose range or meet 0/0 (w at 0 or 1,
// G below the normal range, T far from 1) the closed form is evaluated instead.
struct NestedGumbelDraw {
  NestedGumbelPair pair;
  double x_scaled;     // X^(to - 2) X
  double denominator;  // X + ti - 1

  static constexpr bool kSolvable = true;

  explicit NestedGumbelDraw(const NestedGumbelPair& p)
      : pair(p), x_scaled(std::pow(p.x, p.outer - 2) * p.x), denominator(p.x + p.inner - 1) {}

  ValueAndSlope operator()(double w) const {
    constexpr double kSmallestNormal = 2.2250738585072014e-308;
    constexpr double kTLow = 1e-100;
    constexpr double kTHigh = 1e100;
    const double to = pair.outer;
    const double ti = pair.inner;
    const double p = pair.p;
    const double minus_log_w = -std::log(w);
    const double g = std::pow(minus_log_w, to);
    const double t = p + g;
    if (!(minus_log_w > 0 && g >= kSmallestNormal && g < HUGE_VAL && t >= kTLow && t <= kTHigh)) {
      return pair(w);
    }
    const double l = std::pow(t, 1 / to);
    const double e = std::exp(pair.x - l);
    const double t_squared = t * t;
    const double prob =
        e * (l / t_squared) * x_scaled * ((ti - 1) * t - (to - 1) * g + p * l) / denominator;
    const double q = g / minus_log_w;
    const double n = (l + to - 1) * (ti - 1) * t + (l * l) * p + 2 * (to - 1) * p * l +
                     to * (to - 1) * p - (to - 1) * l * g - (to - 1) * (to - 1) * g;
    const double prob_deriv = q * e * (l / (t_squared * t)) * x_scaled * n / (w * denominator);
    return {prob, prob_deriv};
  }
};

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
