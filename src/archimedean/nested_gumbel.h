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
// ti >= to >= 1 every term is positive.  X + (ti - 1) and L + (to - 1) keep
// the parameter's difference from 1 apart: X next to 0 (u and v next to 1)
// would lose it in X + ti.
//
// For 1 < to <= ti <= 2^64 and u, v, w in (0, 1) both outputs are the
// exponential of one double-double sum of logarithms (simd/double_double.h),
// rounded once, so that neither exp(X - L), which multiplies the error of L
// by L, nor the powers pass on a rounding of their own.  With P and G over
// T, the bracket is T [(ti - 1) p + (ti - to) g + p L] and
// N = T [p (M (M + ti - 1) + (to - 1)) + (ti - to) g M], M = L + (to - 1),
// where p and g are 1 and r over 1 + r in the order of P and G, r the
// smaller over the larger: sums of positive terms, whose logarithms take the
// logarithm of 1 + r back.  At ti = to the G terms vanish and p's logarithm,
// log P - log T, enters the sum itself, since r may lie below the range of
// the exponential.  The form (nested_gumbel_form.h) is written over a value
// type, double for CondB6Prob and vector lanes for its array form, with the
// same operations in the same order.  Everything else keeps the long double
// form, whose limits hosts see there: the ends of (0, 1) and beyond, NaN,
// to = 1, parameters outside that range, and X or L above 32, where the
// double-double exponential's own error times L would count.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

// What depends on the conditioning pair and the parameters only: formed once
// per draw, then evaluated at every iterate w.  The evaluation is compiled
// once, in nested_gumbel.cpp, for every caller.
struct NestedGumbelPair {
  double u;
  double v;
  double outer;  // to
  double inner;  // ti
  bool split;    // the double-double form serves the pair
  // X, log P, (to - 1) log X and log(X + (ti - 1)), each as the upper and
  // lower part of a double-double (nested_gumbel_form.h).
  double parts[8];
  // X, P, X^(to - 1) and X + (ti - 1) of the long double form, formed where
  // the double-double form does not serve the pair (split false).
  long double wide[4];

  static constexpr bool kSolvable = true;

  // P(W <= w | u, v) and its derivative in w.
  ValueAndSlope operator()(double w) const;
};

NestedGumbelPair nested_gumbel_pair(double u, double v, double outer, double inner);

// The same value and slope for the sampler's Newton steps: the pair's parts
// are formed once per draw, so each step gives CondB6Prob's bits.
struct NestedGumbelDraw {
  NestedGumbelPair pair;

  static constexpr bool kSolvable = true;

  explicit NestedGumbelDraw(const NestedGumbelPair& q) : pair(q) {}

  ValueAndSlope operator()(double w) const { return pair(w); }
};

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
