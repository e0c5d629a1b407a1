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
// the exponential.  The form is written over a value type, double for
// CondB6Prob and vector lanes for its array form, with the same operations in
// the same order.  Everything else (the ends of (0, 1) and beyond, NaN,
// to = 1, parameters outside that range) keeps the long double form, whose
// limits hosts see there.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H

#include <cfloat>
#include <cmath>

#include "archimedean/newton_solver.h"
#include "simd/double_double.h"

namespace tarpo::archimedean {
// Each unit keeps its own instantiations: the array forms' units are built
// for different instruction sets.
namespace {

// a^b as exp(b log a) in long double, an order of magnitude faster than its
// pow; the relative error of b log a, about 2^-63, moves the power by
// |b log a| 2^-63, a fraction of a double's ulp while the power is in range.
// As with pow, a^0 is 1.
inline long double nested_power(long double a, long double b) {
  return b == 0 ? 1 : std::exp(b * std::log(a));
}

// The long double form: x = X, p = P, x_pow = X^(to - 1),
// denominator = X + (ti - 1).
inline ValueAndSlope nested_gumbel_wide_at(long double x, long double p, long double x_pow,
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

inline ValueAndSlope nested_gumbel_wide(double u, double v, double w, double outer, double inner) {
  using Extended = long double;
  const Extended a = nested_power(-std::log(Extended{u}), Extended{inner});
  const Extended b = nested_power(-std::log(Extended{v}), Extended{inner});
  // X and P rounded to double and carried with their roundings, as the
  // sampler's long double steps took them.
  const Extended x_exact = nested_power(a + b, 1 / Extended{inner});
  const Extended p_exact = nested_power(x_exact, Extended{outer});
  const double x_rounded = static_cast<double>(x_exact);
  const double p_rounded = static_cast<double>(p_exact);
  // An infinite or NaN part has no tail.
  const double x_tail = std::isfinite(x_rounded) ? static_cast<double>(x_exact - x_rounded) : 0;
  const double p_tail = std::isfinite(p_rounded) ? static_cast<double>(p_exact - p_rounded) : 0;
  const Extended x = static_cast<Extended>(x_rounded) + x_tail;
  const Extended p = static_cast<Extended>(p_rounded) + p_tail;
  return nested_gumbel_wide_at(x, p, nested_power(x, static_cast<Extended>(outer) - 1),
                               x + (static_cast<Extended>(inner) - 1), outer, inner, w);
}

template <class V>
using NestedDouble = simd::DoubleDouble<V>;
using simd::lift;
using simd::Special;

// Whether the double-double form serves these parameters: 1 < to <= ti, and
// ti small enough that ti times a logarithm stays far from two_prod's limit.
inline bool nested_split_serves(double outer, double inner) {
  return outer > 1 && inner >= outer && inner <= 0x1p64;
}

// The double-double exponential and logarithm hold about 2^-60 of their
// results, not 106 bits, and exp(X - L) multiplies that error in X and L by
// their size: up to 32 it stays below 2^-55.  Beyond, (u, v or w below
// about e^-16) the long double form takes over.
inline constexpr double kNestedLargestRoot = 32;

// What depends on the parameters alone, formed once in double: the
// differences are exact double-doubles.
struct NestedParameters {
  double outer;
  double inner;
  NestedDouble<double> outer_minus_one;
  NestedDouble<double> inner_minus_one;
  NestedDouble<double> inner_minus_outer;
  bool equal;  // ti = to: no G terms
};

inline NestedParameters nested_parameters(double outer, double inner) {
  return {outer,
          inner,
          simd::two_sum(outer, -1.0),
          simd::two_sum(inner, -1.0),
          simd::two_sum(inner, -outer),
          inner == outer};
}

// log(e^a + e^b) as the larger of a and b plus log(1 + r), r = e^-|a - b|.
// Below e^-700 r is taken as e^-700: log(1 + r) moves by less than 2^-1000,
// and r enters the brackets only beside a term at least 2^-52 times the
// other's size (see above), so the exponential never leaves its range.
template <class V>
struct LogSum {
  simd::TestOf<V> first_larger;  // a >= b
  NestedDouble<V> ratio;         // r
  NestedDouble<V> log_one_plus;  // log(1 + r)
  NestedDouble<V> sum;           // log(e^a + e^b)
};

template <class V>
[[gnu::always_inline]] inline LogSum<V> log_sum(const NestedDouble<V>& a, const NestedDouble<V>& b,
                                                Special<V>& special) {
  const simd::TestOf<V> first = a.hi >= b.hi;
  const NestedDouble<V> larger = simd::choose(first, a, b);
  const NestedDouble<V> smaller = simd::choose(first, b, a);
  NestedDouble<V> difference = smaller + -larger;
  const NestedDouble<V> floor{lift<V>(-700), lift<V>(0)};
  difference = simd::choose(difference.hi < -700.0, floor, difference);
  const NestedDouble<V> ratio = simd::exp_wide(difference, special);
  const NestedDouble<V> log_one_plus = simd::log_dd(simd::one_plus(ratio), special);
  return {first, ratio, log_one_plus, larger + log_one_plus};
}

// The parts fixed by the conditioning pair.
template <class V>
struct NestedPairParts {
  NestedDouble<V> x;                // X
  NestedDouble<V> log_p;            // log P = to log X
  NestedDouble<V> log_x_power;      // (to - 1) log X
  NestedDouble<V> log_denominator;  // log(X + (ti - 1))
};

template <class V>
[[gnu::always_inline]] inline NestedPairParts<V> nested_pair_parts(const NestedParameters& q, V u,
                                                                   V v, Special<V>& special) {
  const NestedDouble<V> log_u_root = simd::log_dd(-simd::log_dd(u, special), special);
  const NestedDouble<V> log_v_root = simd::log_dd(-simd::log_dd(v, special), special);
  const LogSum<V> sum =
      log_sum(log_u_root * lift<V>(q.inner), log_v_root * lift<V>(q.inner), special);
  const NestedDouble<V> log_x = sum.sum / lift<V>(q.inner);
  const NestedDouble<V> x = simd::exp_wide(log_x, special);
  return {x, log_x * lift<V>(q.outer), log_x * lift<V>(q.outer_minus_one),
          simd::log_dd(x + lift<V>(q.inner_minus_one), special)};
}

template <class V>
struct NestedValues {
  V prob;
  V prob_deriv;
};

template <class V>
[[gnu::always_inline]] inline NestedValues<V> nested_values(const NestedParameters& q,
                                                            const NestedPairParts<V>& pair, V w,
                                                            Special<V>& special) {
  const NestedDouble<V> minus_log_w = -simd::log_dd(w, special);
  const NestedDouble<V> log_root_w = simd::log_dd(minus_log_w, special);
  const LogSum<V> t = log_sum(pair.log_p, log_root_w * lift<V>(q.outer), special);
  const NestedDouble<V> log_l = t.sum / lift<V>(q.outer);
  const NestedDouble<V> l = simd::exp_wide(log_l, special);
  special.mark((pair.x.hi > kNestedLargestRoot) | (l.hi > kNestedLargestRoot));
  const NestedDouble<V> m = l + lift<V>(q.outer_minus_one);
  const NestedDouble<V> inner_minus_one = lift<V>(q.inner_minus_one);
  const NestedDouble<V> root_terms = m * (m + inner_minus_one) + lift<V>(q.outer_minus_one);
  // log(E (L / T) X^(to - 1) / (X + (ti - 1))), common to both outputs.
  const NestedDouble<V> common =
      ((pair.x + -l) + (log_l + -t.sum)) + (pair.log_x_power + -pair.log_denominator);
  NestedDouble<V> log_bracket;  // log of the bracket over T
  NestedDouble<V> log_n;        // log(N / T)
  if (q.equal) {
    const NestedDouble<V> log_share = pair.log_p + -t.sum;  // log(P / T)
    log_bracket = log_share + simd::log_dd(l + inner_minus_one, special);
    log_n = log_share + simd::log_dd(root_terms, special);
  } else {
    const NestedDouble<V> one{lift<V>(1), lift<V>(0)};
    const NestedDouble<V> p_share = simd::choose(t.first_larger, one, t.ratio);
    const NestedDouble<V> g_share = simd::choose(t.first_larger, t.ratio, one);
    const NestedDouble<V> g_terms = g_share * lift<V>(q.inner_minus_outer);
    log_bracket =
        simd::log_dd(p_share * (l + inner_minus_one) + g_terms, special) + -t.log_one_plus;
    log_n = simd::log_dd(p_share * root_terms + g_terms * m, special) + -t.log_one_plus;
  }
  // Q / w = exp((to - 1) log(-ln w) - ln w).
  const NestedDouble<V> log_deriv_factor =
      log_root_w * lift<V>(q.outer_minus_one) + minus_log_w + -t.sum;
  return {simd::exp_dd(common + log_bracket, special),
          simd::exp_dd((common + log_deriv_factor) + log_n, special)};
}

inline bool nested_inside(double x) { return x > 0 && x < 1; }

// What depends on the conditioning pair and the parameters only: formed once
// per draw, then evaluated at every iterate w.
struct NestedGumbelPair {
  double u;
  double v;
  double outer;  // to
  double inner;  // ti
  bool split;    // the double-double form serves the pair
  NestedParameters q;
  NestedPairParts<double> parts;

  static constexpr bool kSolvable = true;

  // P(W <= w | u, v) and its derivative in w.
  ValueAndSlope operator()(double w) const {
    if (split && nested_inside(w)) {
      Special<double> beyond;
      const NestedValues<double> r = nested_values(q, parts, w, beyond);
      if (!beyond.lanes) return {r.prob, r.prob_deriv};
    }
    return nested_gumbel_wide(u, v, w, outer, inner);
  }
};

inline NestedGumbelPair nested_gumbel_pair(double u, double v, double outer, double inner) {
  const bool split = nested_split_serves(outer, inner) && nested_inside(u) && nested_inside(v);
  const NestedParameters q = nested_parameters(outer, inner);
  NestedPairParts<double> parts{};
  if (split) {
    Special<double> scalar;
    parts = nested_pair_parts(q, u, v, scalar);
  }
  return {u, v, outer, inner, split && parts.x.hi <= kNestedLargestRoot, q, parts};
}

// The same value and slope for the sampler's Newton steps: the pair's parts
// are formed once per draw, so each step gives CondB6Prob's bits.
struct NestedGumbelDraw {
  NestedGumbelPair pair;

  static constexpr bool kSolvable = true;

  explicit NestedGumbelDraw(const NestedGumbelPair& q) : pair(q) {}

  ValueAndSlope operator()(double w) const { return pair(w); }
};

}  // namespace
}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_H
