// CondB6Prob's double-double form over a value type: double for the scalar
// routine (nested_gumbel.cpp), vector lanes for its array form.  The closed
// forms and the way they are evaluated are described in nested_gumbel.h.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_FORM_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_FORM_H

#include "simd/double_double.h"

namespace tarpo::archimedean {
// Each unit keeps its own instantiations: the array forms' units are built
// for different instruction sets.
namespace {

template <class V>
using NestedDouble = simd::DoubleDouble<V>;
using simd::lift;
using simd::Special;

// Whether the double-double form serves these parameters: 1 < to <= ti, and
// ti small enough that ti times a logarithm stays far from two_prod's limit.
inline bool nested_split_serves(double outer, double inner) {
  return outer > 1 && inner >= outer && inner <= 0x1p64;
}

// The double-double exponential and logarithm hold 2^-60 to 2^-56.5 of their
// results (the logarithm's worst, measured against mpmath, where |s| is
// largest), not 106 bits: their series' tails are summed in double.
// exp(X - L) multiplies that error in X and L by their size, and the outer
// parameter multiplies it in the logarithms it scales: the outputs measure
// within 2 ulp up to outer 64 and drift beyond (include/tarpo.h).  Beyond a
// size of 32 (u, v or w below e^-32, or below e^-16 for some parameters) the
// long double form takes over.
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

}  // namespace
}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_FORM_H
