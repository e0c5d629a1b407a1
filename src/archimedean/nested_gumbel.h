// The conditional distribution of the third variable of a nested Gumbel
// copula given the first two, and its derivative in the third.
//
//   C2(u, v)    = exp(-((-ln u)^ti + (-ln v)^ti)^(1/ti))
//   C3(u, v, w) = exp(-[(-ln C2(u, v))^to + (-ln w)^to]^(1/to))
//   P(W <= w | u, v) = d2C3/du dv / d2C2/du dv
//
// With X = ((-ln u)^ti + (-ln v)^ti)^(1/ti), P = X^to, G = (-ln w)^to,
// T = P + G and L = T^(1/to):
//
//   prob      = E (L / T^2) X^(to - 1) [(ti - 1) P + (ti - to) G + P L] / (X + (ti - 1))
//   probDeriv = Q E (L / T^3) X^(to - 1) N / (w (X + (ti - 1)))
//   N = (L + (to - 1)) [(ti - 1) P + (ti - to) G] + L^2 P + 2 (to - 1) P L + to (to - 1) P
//
// where E = exp(X - L) and Q = (-ln w)^(to - 1) = G / (-ln w).  These are the
// closed forms of the derivation with the terms in G gathered, so that for
// ti >= to >= 1 every term is positive, and with the powers of T taken from
// L.  X + (ti - 1) and L + (to - 1) keep the parameter's difference from 1
// apart: X next to 0 (u and v next to 1) would lose it in X + ti.  The
// arithmetic is in long double, which keeps exp(X - L) accurate when X or L
// is large (u, v or w next to 0); each output is rounded to double once.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H

#include <cfloat>
#include <cmath>

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

// a^b as exp(b log a) in long double, an order of magnitude faster than its
// pow; the relative error of b log a, about 2^-63, moves the power by
// |b log a| 2^-63, a fraction of a double's ulp while the power is in range.
// As with pow, a^0 is 1.
inline long double nested_power(long double a, long double b) {
  return b == 0 ? 1 : std::exp(b * std::log(a));
}

// The value and slope at w from the parts fixed by the pair: x = X, p = P,
// x_pow = X^(to - 1), denominator = X + (ti - 1).
inline ValueAndSlope nested_gumbel_at(long double x, long double p, long double x_pow,
                                      long double denominator, double outer, double inner,
                                      double w) {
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

// What depends on the conditioning pair and the parameters only: formed once
// per draw, then evaluated at every iterate w.
struct NestedGumbelPair {
  double outer;  // to
  double inner;  // ti
  double x;      // X = ((-ln u)^ti + (-ln v)^ti)^(1/ti), so exp(-X) = C2(u, v)
  double p;      // P = X^to
  // The roundings of X and P to double: x + x_tail and p + p_tail carry them
  // in long double.  0 leaves x and p as they are.
  double x_tail = 0;
  double p_tail = 0;

  static constexpr bool kSolvable = true;

  long double wide_x() const { return static_cast<long double>(x) + x_tail; }
  long double wide_p() const { return static_cast<long double>(p) + p_tail; }

  // P(W <= w | u, v) and its derivative in w; at w = 1, G = 0 and the value is
  // 1 up to rounding.
  ValueAndSlope operator()(double w) const {
    const long double wx = wide_x();
    return nested_gumbel_at(wx, wide_p(), nested_power(wx, static_cast<long double>(outer) - 1),
                            wx + (static_cast<long double>(inner) - 1), outer, inner, w);
  }
};

inline NestedGumbelPair nested_gumbel_pair(double u, double v, double outer, double inner) {
  using Extended = long double;
  const Extended a = nested_power(-std::log(Extended{u}), Extended{inner});
  const Extended b = nested_power(-std::log(Extended{v}), Extended{inner});
  const Extended x = nested_power(a + b, 1 / Extended{inner});
  const Extended p = nested_power(x, Extended{outer});
  const double x_rounded = static_cast<double>(x);
  const double p_rounded = static_cast<double>(p);
  // An infinite or NaN part has no tail.
  const double x_tail = std::isfinite(x_rounded) ? static_cast<double>(x - x_rounded) : 0;
  const double p_tail = std::isfinite(p_rounded) ? static_cast<double>(p - p_rounded) : 0;
  return {outer, inner, x_rounded, p_rounded, x_tail, p_tail};
}

// The same value and slope for the sampler's Newton steps, with the powers
// of X formed once per draw instead of at every iterate.  The arithmetic is
// that of the pair, so each step gives CondB6Prob's bits.
struct NestedGumbelDraw {
  NestedGumbelPair pair;
  long double x;            // X
  long double p;            // P
  long double x_scaled;     // X^(to - 1)
  long double denominator;  // X + (ti - 1)

  static constexpr bool kSolvable = true;

  explicit NestedGumbelDraw(const NestedGumbelPair& q)
      : pair(q),
        x(q.wide_x()),
        p(q.wide_p()),
        x_scaled(nested_power(x, static_cast<long double>(q.outer) - 1)),
        denominator(x + (static_cast<long double>(q.inner) - 1)) {}

  ValueAndSlope operator()(double w) const {
    return nested_gumbel_at(x, p, x_scaled, denominator, pair.outer, pair.inner, w);
  }
};

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
