// The body of each per-set unit behind nested_gumbel_lanes.h: included once by
// each, built with that set's flags.
//
// The closed forms are those of nested_gumbel.h, in double precision.  What
// rounding would amplify is carried in logarithms of two parts: ln X from
// ln(-ln u) and ln(-ln v) (each formed from ln u in two parts), ln(-ln w)
// likewise, and ln L = ln(P + G) / to with P + G in two parts.  X and L
// themselves are formed in two parts, so that X - L, whose error exp(X - L)
// multiplies by |X - L|, is good to about 2^-58 of L; E X^(to - 1) is one
// exponential of X - L + (to - 1) ln X in two parts.  Only the last products
// round in double: against CondB6Prob (within 2 ulp of exact up to outer
// 64), the value is within 12 ulp and the derivative within 16 (measured at
// most 8 and 11 over u, v uniform and w uniform or clustered at 0 and 1, for
// outer from 1.01 to 1000 and inner up to 10^8).  Lanes with u, v or w
// outside (0, 1), X or L above 32, or powers outside [1e-90, 1e90] (where T^3
// would leave the normal range) take CondB6Prob's own arithmetic
// (nested_gumbel.h) instead.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_BODY_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_BODY_H

// The evaluations are long chains of dependent steps over a few vectors:
// gcc's scheduling before register allocation, weighed against register
// pressure, interleaves them better than its default order (3-4% faster
// draws on AVX-512).  Scheduling moves no arithmetic, so the bits are the
// same.  It is set before the headers, for every function of the unit: a
// function with other options would not be inlined into the body's, and
// its out-of-line copy would hold this unit's instructions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif

#include <cmath>
#include <cstdint>

#include "archimedean/bracketed_draws.h"
#include "archimedean/generator_catalogue.h"
#include "archimedean/nested_gumbel.h"
#include "archimedean/nested_gumbel_lanes.h"
#include "archimedean/newton_lanes.h"
#include "archimedean/newton_solver.h"
#include "simd/exp.h"
#include "simd/lanes.h"
#include "simd/log.h"

namespace tarpo::archimedean {
namespace {
namespace lanes {

using simd::DoubleDouble;
using simd::LaneMask;
using simd::Lanes;
using Fma = simd::NativeMultiplyAdd;
inline constexpr int kWidth = simd::kNativeWidth;

// Powers are kept where T^3 and the products of the closed forms are normal.
inline constexpr double kSmallest = 1e-90;
inline constexpr double kLargest = 1e90;
// The two-part logarithms are good to 2^-56 of their size (2^-58 by the
// table, see SeriesLog), an error exp(X - L) multiplies by X or L: up to 32
// that stays within 4 ulp.  A larger
// X or L (u, v or w below e^-32) takes CondB6Prob's form.
inline constexpr double kLargestRoot = 32;

[[gnu::always_inline]] inline Lanes splat(double x) { return simd::splat<Lanes>(x); }
[[gnu::always_inline]] inline Lanes select(LaneMask m, Lanes yes, Lanes no) {
  return simd::select<Lanes>(m, yes, no);
}
[[gnu::always_inline]] inline Lanes exp(Lanes x) { return simd::exp<Fma>(x); }
[[gnu::always_inline]] inline Lanes exp(DoubleDouble<Lanes> x) { return simd::exp_parts<Fma>(x); }
[[gnu::always_inline]] inline DoubleDouble<Lanes> times(double b, DoubleDouble<Lanes> y) {
  return simd::scaled_parts<Fma>(splat(b), y);
}

// The two-part logarithm of normal positive x: the series form
// (log_parts_of_normal), which CondB6Prob's own logarithm shares, within
// 2^-56.5 of ln x (measured against mpmath), or on AVX-512 the table form
// (log_parts_by_table), within 2^-59.3 and in fewer operations.  The outer
// parameter multiplies the logarithms' errors in ln X and ln(-ln w) into E's
// exponent, so lanes whose logarithm differs from CondB6Prob's drift from its
// value as outer grows: with the table they stay within the series' own
// distance of it up to outer 64 (at most 7 and 10 ulp over 60000 draws of
// each of outer 20 to 64, measured), but at outer 1000 they are 22 ulp from
// it, 1 from the exact value where CondB6Prob is 21 away.  The lanes take the
// table up to outer 64 and the series above.
struct SeriesLog {
  [[gnu::always_inline]] static DoubleDouble<Lanes> parts(Lanes x) {
    return simd::log_parts_of_normal<Fma>(x);
  }
};
#if defined(__AVX512F__) && defined(__FMA__)
struct TableLog {
  [[gnu::always_inline]] static DoubleDouble<Lanes> parts(Lanes x) {
    return simd::log_parts_by_table(x, Lanes{});
  }
};
inline constexpr double kTableLogLargestOuter = 64;
#endif

// b (hi + lo) in two parts for an exponential, which takes its argument's
// low part as it comes: the product's rounding and b lo, not renormalised.
[[gnu::always_inline]] inline DoubleDouble<Lanes> exponent_times(double b, DoubleDouble<Lanes> y) {
  const DoubleDouble<Lanes> p = simd::exact_product<Fma>(splat(b), y.hi);
  return {p.hi, Fma::apply(splat(b), y.lo, p.lo)};
}

// ln(-ln x) in two parts from ln x in two parts, for x in (0, 1).
template <class Log>
[[gnu::always_inline]] inline DoubleDouble<Lanes> log_minus_log(DoubleDouble<Lanes> ln_x) {
  const DoubleDouble<Lanes> ln_ln = Log::parts(-ln_x.hi);
  return {ln_ln.hi, ln_ln.lo + ln_x.lo / ln_x.hi};
}

// ln(1 + exp(-|d|)) / b in two parts, from d in two parts: the smaller term
// of the logarithm of a sum of two powers, kept to about 2^-100 so that the
// sum's to-th root loses nothing here.
template <class Log>
[[gnu::always_inline]] inline DoubleDouble<Lanes> log1p_exp_minus(DoubleDouble<Lanes> d, double b) {
  const LaneMask negative = d.hi < 0.0;
  const DoubleDouble<Lanes> minus_abs{select(negative, d.hi, -d.hi), select(negative, d.lo, -d.lo)};
  const DoubleDouble<Lanes> s = simd::exp_to_parts<Fma>(minus_abs);
  const DoubleDouble<Lanes> one_plus = simd::fast_two_sum(splat(1.0), s.hi);
  const DoubleDouble<Lanes> ln = Log::parts(one_plus.hi);
  const DoubleDouble<Lanes> sum{ln.hi, ln.lo + (one_plus.lo + s.lo) / one_plus.hi};
  return simd::divided_parts<Fma>(sum, splat(b), splat(1 / b));
}

// The larger of two logarithms in two parts, and their difference.
struct Larger {
  DoubleDouble<Lanes> value;
  DoubleDouble<Lanes> difference;  // larger - smaller, at least 0
};

// ln(x^b + y^b) / b in two parts from ln x and ln y in two parts: the larger
// logarithm plus ln(1 + exp(-b |ln x - ln y|)) / b.
template <class Log>
[[gnu::always_inline]] inline DoubleDouble<Lanes> log_of_root_of_sum(DoubleDouble<Lanes> ln_x,
                                                                     DoubleDouble<Lanes> ln_y,
                                                                     double b) {
  const LaneMask x_larger = ln_x.hi >= ln_y.hi;
  const DoubleDouble<Lanes> larger{select(x_larger, ln_x.hi, ln_y.hi),
                                   select(x_larger, ln_x.lo, ln_y.lo)};
  const DoubleDouble<Lanes> difference = ln_x + -ln_y;
  return larger + log1p_exp_minus<Log>(simd::scaled_parts<Fma>(splat(b), difference), b);
}

// The parts of a draw that depend on u and v only.
struct PairLanes {
  DoubleDouble<Lanes> x;         // X = ((-ln u)^ti + (-ln v)^ti)^(1/ti)
  Lanes p;                       // X^to
  Lanes p_low;                   // what P misses of X^to
  DoubleDouble<Lanes> ln_x_pow;  // ln X^(to - 1)
  Lanes denominator;             // X + (ti - 1)
  LaneMask served;               // u and v normal and below 1, and P where the closed forms hold
};

// The pair parts of k vectors, a stage at a time for all of them (see
// values_at): each lane's arithmetic is that of one vector alone.
template <class Log, int k>
[[gnu::always_inline]] inline void pair_lanes(const Lanes* u, const Lanes* v, double outer,
                                              double inner, PairLanes* out) {
  LaneMask inside[k];
  DoubleDouble<Lanes> ln_a[k];
  DoubleDouble<Lanes> ln_b[k];
  DoubleDouble<Lanes> ln_x[k];  // ln X
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) {
    // A subnormal u or v (where X is far above 32) is left out with the rest.
    inside[j] = (u[j] >= 0x1p-1022) & (u[j] < 1.0) & (v[j] >= 0x1p-1022) & (v[j] < 1.0);
    ln_a[j] = Log::parts(select(inside[j], u[j], splat(0.5)));
    ln_b[j] = Log::parts(select(inside[j], v[j], splat(0.5)));
  }
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) ln_a[j] = log_minus_log<Log>(ln_a[j]);
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) ln_b[j] = log_minus_log<Log>(ln_b[j]);
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) ln_x[j] = log_of_root_of_sum<Log>(ln_a[j], ln_b[j], inner);
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) out[j].x = simd::exp_to_parts<Fma>(ln_x[j]);
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) {
    PairLanes& pair = out[j];
    const DoubleDouble<Lanes> p = simd::exp_to_parts<Fma>(exponent_times(outer, ln_x[j]));
    pair.p = p.hi;
    pair.p_low = p.lo;
    pair.ln_x_pow = times(outer - 1, ln_x[j]);
    pair.denominator = pair.x.hi + (inner - 1);
    pair.served =
        inside[j] & (pair.p >= kSmallest) & (pair.p <= kLargest) & (pair.x.hi <= kLargestRoot);
  }
}

struct ValueLanes {
  Lanes value;
  Lanes slope;
  LaneMask served;  // lanes whose value needs CondB6Prob's form
};

// What depends on w alone: the same for every draw at its first point, 0.5.
struct PointLanes {
  LaneMask inside;  // w normal and below 1
  Lanes w;          // w, or 0.5 outside
  DoubleDouble<Lanes> ln_w;
  DoubleDouble<Lanes> g;  // G = (-ln w)^to
};

// The values at w of k draws' vectors, a stage at a time for all of them: an
// evaluation is one long chain of dependent steps, and k independent chains
// issued stage by stage keep the units busy where one waits on latency.
// Each loop over the k vectors is unrolled by pragma: left to itself, gcc
// keeps some as loops, running a stage's vectors one after another (4%
// slower at 10^5 draws on AVX-512).
template <class Log, int k>
[[gnu::always_inline]] inline void points_at(const Lanes* w, double outer, PointLanes* out) {
  DoubleDouble<Lanes> ln_minus_log_w[k];
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) {
    // A subnormal w (where L is far above 32) is left out with the rest.
    out[j].inside = (w[j] >= 0x1p-1022) & (w[j] < 1.0);
    out[j].w = select(out[j].inside, w[j], splat(0.5));
    out[j].ln_w = Log::parts(out[j].w);
  }
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) ln_minus_log_w[j] = log_minus_log<Log>(out[j].ln_w);
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) {
    out[j].g = simd::exp_to_parts<Fma>(exponent_times(outer, ln_minus_log_w[j]));  // G = (-ln w)^to
  }
}

template <class Log, int k>
[[gnu::always_inline]] inline void values_from(const PairLanes* pair, const PointLanes* at,
                                               double outer, double inner, ValueLanes* out) {
  DoubleDouble<Lanes> t_parts[k];
  DoubleDouble<Lanes> ln_l[k];
  DoubleDouble<Lanes> l_parts[k];
  // 1 / to in two parts: the remainder of the rounded quotient is exact.
  const double inverse = 1 / outer;
  const DoubleDouble<double> back = simd::two_prod(inverse, outer);
  const double inverse_low = ((1 - back.hi) - back.lo) / outer;
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) {
    // T = P + G in two parts, and ln L = ln T / to as ln T times 1 / to, left
    // for the exponential unnormalised.
    const DoubleDouble<Lanes> high = simd::two_sum(pair[j].p, at[j].g.hi);
    t_parts[j] = simd::fast_two_sum(high.hi, high.lo + (pair[j].p_low + at[j].g.lo));
    const DoubleDouble<Lanes> ln_t = Log::parts(t_parts[j].hi);
    const Lanes ln_t_low = ln_t.lo + t_parts[j].lo / t_parts[j].hi;
    const DoubleDouble<Lanes> p = simd::exact_product<Fma>(ln_t.hi, splat(inverse));
    ln_l[j] = {p.hi,
               Fma::apply(ln_t.hi, splat(inverse_low), Fma::apply(ln_t_low, splat(inverse), p.lo))};
  }
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) l_parts[j] = simd::exp_to_parts<Fma>(ln_l[j]);
#pragma GCC unroll 8
  for (int j = 0; j < k; ++j) {
    const PairLanes& q = pair[j];
    const Lanes g = at[j].g.hi;
    const Lanes l = l_parts[j].hi;
    // E X^(to - 1) = exp(X - L + (to - 1) ln X), with the exponent in two
    // parts: the high parts summed exactly, the low ones beside them (the
    // exponential takes a low part of any size below 2^-40 or so).
    const DoubleDouble<Lanes> difference = simd::two_sum(q.x.hi, -l);  // X - L
    const DoubleDouble<Lanes> sum = simd::two_sum(q.ln_x_pow.hi, difference.hi);
    const Lanes e = exp(DoubleDouble<Lanes>{
        sum.hi, sum.lo + (difference.lo + ((q.ln_x_pow.lo + q.x.lo) - l_parts[j].lo))});
    const Lanes t = t_parts[j].hi;
    const Lanes t_squared = t * t;
    const Lanes inner_terms = (inner - 1) * q.p + (inner - outer) * g;
    // Two divisions: prob = E X^(to - 1) L (...) / (T^2 (X + ti - 1)), and the
    // derivative the same quotient times Q N / (T w) with N for (...).
    const Lanes scale = (e * l) / (t_squared * q.denominator);
    const Lanes prob = scale * (inner_terms + q.p * l);
    const Lanes n = (l + (outer - 1)) * inner_terms + l * l * q.p + 2 * (outer - 1) * q.p * l +
                    outer * (outer - 1) * q.p;
    const Lanes prob_deriv = scale * (g * n) / (t * (at[j].w * -at[j].ln_w.hi));
    const LaneMask served = at[j].inside & q.served & (g >= kSmallest) & (g <= kLargest) &
                            (t <= kLargest) & (l <= kLargestRoot);
    out[j] = {prob, prob_deriv, served};
  }
}

template <class Log, int k>
[[gnu::always_inline]] inline void values_at(const PairLanes* pair, const Lanes* w, double outer,
                                             double inner, ValueLanes* out) {
  PointLanes at[k];
  points_at<Log, k>(w, outer, at);
  values_from<Log, k>(pair, at, outer, inner, out);
}

// The value and slope of one draw by CondB6Prob's form, for lanes the
// vector form does not serve.
inline ValueAndSlope wide_values(double u, double v, double w, double outer, double inner) {
  return NestedGumbelDraw(nested_gumbel_pair(u, v, outer, inner))(w);
}

template <class Log>
void values_by(std::int64_t n, const double* u, const double* v, const double* w, double outer,
               double inner, double* prob, double* prob_deriv) {
  for (std::int64_t first = 0; first < n; first += kWidth) {
    const int used = static_cast<int>(n - first < kWidth ? n - first : kWidth);
    Lanes ul = splat(0.5), vl = splat(0.5), wl = splat(0.5);
    for (int l = 0; l < used; ++l) ul[l] = u[first + l], vl[l] = v[first + l], wl[l] = w[first + l];
    PairLanes pair;
    pair_lanes<Log, 1>(&ul, &vl, outer, inner, &pair);
    ValueLanes r;
    values_at<Log, 1>(&pair, &wl, outer, inner, &r);
    for (int l = 0; l < used; ++l) {
      const std::int64_t i = first + l;
      const ValueAndSlope g = r.served[l] ? ValueAndSlope{r.value[l], r.slope[l]}
                                          : wide_values(u[i], v[i], w[i], outer, inner);
      prob[i] = g.value;
      prob_deriv[i] = g.slope;
    }
  }
}

// Draws in flight, one per lane of kVectors vectors: a lane whose draw ends
// takes the next draw at once, so no lane idles while others iterate, and
// the draws flow across runs without waiting for a run's last one.  The pair
// parts of a run are formed first, kVectors vectors at a time.  An evaluation is one
// long chain of dependent steps, so more vectors evaluated stage by stage
// (values_at) win even where their parts leave the registers: at 10^5 draws
// (1.5, 2.5), one core of an AMD EPYC Zen 4, 4 vectors took 15.2 ms on AVX2
// against 18.3 with 2, and 10.3 ms on AVX-512 against 11.0 with 2 and 10.3
// with 3 (medians of 11 interleaved runs).  With every stage unrolled, 3
// vectors came within 2% of 4 on AVX-512, and 6 or 8 vectors, or two groups
// of 4 taking turns (one stepping while the other evaluates), were no
// faster.  Runs of 64 draws are as fast as 256; runs of 1024 are 7% slower
// (a run of 1024 holds 88 KB of parts, more than the first-level cache).
inline constexpr int kVectors = 4;
inline constexpr int kLanes = kVectors * kWidth;
static_assert(kLanes <= 64, "a lane mask is one word");
inline constexpr int kRun = 256;
static_assert(kRun % kLanes == 0, "a run is whole groups of vectors");

struct alignas(64) PairRun {
  double x_hi[kRun], x_lo[kRun], p[kRun], p_low[kRun];
  double ln_x_pow_hi[kRun], ln_x_pow_lo[kRun], denominator[kRun], served[kRun];
  // Where the Newton step from 0.5 leads, when the run has targets.
  double w[kRun], step[kRun], residual[kRun];
};

// The pair parts of draws 0 .. m-1, kVectors whole vectors at a time: a run
// holds whole groups of vectors, so only the loads past m need padding.
// With targets, also the first Newton step of each draw: every draw starts at
// 0.5, so what depends on w alone is formed once for all of them.
template <class Log>
void form_pairs(PairRun& run, int m, const double* u, const double* v, double outer, double inner,
                const double* targets) {
  PointLanes half[kVectors];
  if (targets != nullptr) {
    const Lanes w = splat(0.5);
    points_at<Log, 1>(&w, outer, half);
    for (int j = 1; j < kVectors; ++j) half[j] = half[0];
  }
  for (int first = 0; first < m; first += kLanes) {
    Lanes ul[kVectors], vl[kVectors];
    for (int j = 0; j < kVectors; ++j) {
      const int at = first + j * kWidth;
      if (m - at >= kWidth) {
        ul[j] = simd::load<Lanes>(u + at);
        vl[j] = simd::load<Lanes>(v + at);
      } else {
        ul[j] = splat(0.5), vl[j] = splat(0.5);
        for (int l = 0; l < m - at; ++l) ul[j][l] = u[at + l], vl[j][l] = v[at + l];
      }
    }
    PairLanes pairs[kVectors];
    pair_lanes<Log, kVectors>(ul, vl, outer, inner, pairs);
    for (int j = 0; j < kVectors; ++j) {
      const int at = first + j * kWidth;
      const PairLanes& pair = pairs[j];
      simd::store(run.x_hi + at, pair.x.hi);
      simd::store(run.x_lo + at, pair.x.lo);
      simd::store(run.p + at, pair.p);
      simd::store(run.p_low + at, pair.p_low);
      simd::store(run.ln_x_pow_hi + at, pair.ln_x_pow.hi);
      simd::store(run.ln_x_pow_lo + at, pair.ln_x_pow.lo);
      simd::store(run.denominator + at, pair.denominator);
      simd::store(run.served + at, select(pair.served, splat(1.0), Lanes{}));
    }
    if (targets == nullptr) continue;
    ValueLanes r[kVectors];
    values_from<Log, kVectors>(pairs, half, outer, inner, r);
    for (int j = 0; j < kVectors; ++j) {
      const int at = first + j * kWidth;
      const int used = m - at < kWidth ? (m - at < 0 ? 0 : m - at) : kWidth;
      Lanes target = splat(0.5);
      if (used == kWidth) {
        target = simd::load<Lanes>(targets + at);
      } else {
        for (int l = 0; l < used; ++l) target[l] = targets[at + l];
      }
      std::uint64_t wide = lane_bits(~r[j].served) & ((std::uint64_t{1} << used) - 1);
      for (; wide != 0; wide &= wide - 1) {
        const int l = __builtin_ctzll(wide);
        const ValueAndSlope g = wide_values(u[at + l], v[at + l], 0.5, outer, inner);
        r[j].value[l] = g.value;
        r[j].slope[l] = g.slope;
      }
      const NewtonStep<Lanes> s =
          newton_step_from<LaneOps>(splat(0.5), r[j].value, r[j].slope, target);
      simd::store(run.w + at, s.x);
      simd::store(run.step + at, s.step);
      simd::store(run.residual + at, s.residual);
    }
  }
}

// The lanes' draws and their pair parts, as the vectors load them.
struct alignas(64) Slots {
  double w[kLanes], step[kLanes], residual[kLanes], steps[kLanes], target[kLanes];
  double x_hi[kLanes], x_lo[kLanes], p[kLanes], p_low[kLanes];
  double ln_x_pow_hi[kLanes], ln_x_pow_lo[kLanes], denominator[kLanes], served[kLanes];
  std::int64_t draw[kLanes];  // the draw's index in the call

  // A draw after its first step, formed with the run.
  void take(int l, int i, std::int64_t d, const PairRun& run, double target_value) {
    w[l] = run.w[i], step[l] = run.step[i], residual[l] = run.residual[i], steps[l] = 1;
    target[l] = target_value;
    take_pair(l, i, d, run);
  }

  void take_pair(int l, int i, std::int64_t d, const PairRun& run) {
    draw[l] = d;
    x_hi[l] = run.x_hi[i], x_lo[l] = run.x_lo[i], p[l] = run.p[i], p_low[l] = run.p_low[i];
    ln_x_pow_hi[l] = run.ln_x_pow_hi[i], ln_x_pow_lo[l] = run.ln_x_pow_lo[i];
    denominator[l] = run.denominator[i], served[l] = run.served[i];
  }

  PairLanes pair(int j) const {
    const int o = j * kWidth;
    PairLanes q;
    q.x = {simd::load<Lanes>(x_hi + o), simd::load<Lanes>(x_lo + o)};
    q.p = simd::load<Lanes>(p + o);
    q.p_low = simd::load<Lanes>(p_low + o);
    q.ln_x_pow = {simd::load<Lanes>(ln_x_pow_hi + o), simd::load<Lanes>(ln_x_pow_lo + o)};
    q.denominator = simd::load<Lanes>(denominator + o);
    q.served = simd::load<Lanes>(served + o) != 0.0;
    return q;
  }
};

// The values of every lane at w, CondB6Prob's form for the busy lanes
// the vector form does not serve.
template <class Log>
void slot_values(const Slots& slots, const Lanes* w, std::uint64_t busy, const double* u,
                 const double* v, double outer, double inner, ValueLanes* r) {
  PairLanes pairs[kVectors];
  for (int j = 0; j < kVectors; ++j) pairs[j] = slots.pair(j);
  values_at<Log, kVectors>(pairs, w, outer, inner, r);
  std::uint64_t wide = 0;
  for (int j = 0; j < kVectors; ++j) wide |= lane_bits(~r[j].served) << (j * kWidth);
  for (wide &= busy; wide != 0; wide &= wide - 1) {
    const int l = __builtin_ctzll(wide);
    const std::int64_t i = slots.draw[l];
    const ValueAndSlope g = wide_values(u[i], v[i], w[l / kWidth][l % kWidth], outer, inner);
    r[l / kWidth].value[l % kWidth] = g.value;
    r[l / kWidth].slope[l % kWidth] = g.slope;
  }
}

// Hands out the draws of a call in order, forming each run's pair parts when
// its first draw is taken: a slot copies what it needs, so a run may be
// replaced while earlier draws are still in flight.
template <class Log>
struct DrawQueue {
  // With targets, each run also takes its draws' first Newton steps.
  DrawQueue(const double* targets_in, const double* u_in, const double* v_in, double outer_in,
            double inner_in, std::int64_t n_in)
      : targets(targets_in), u(u_in), v(v_in), outer(outer_in), inner(inner_in), n(n_in) {}
  const double* targets;
  const double* u;
  const double* v;
  double outer;
  double inner;
  std::int64_t n;
  std::int64_t next = 0;
  std::int64_t run_first = 0;
  int run_size = 0;
  PairRun run;

  bool empty() const { return next == n; }
  // The next draw's place in the run, after forming the run if it starts there.
  int advance() {
    if (next == run_first + run_size) {
      run_first = next;
      run_size = static_cast<int>(n - next < kRun ? n - next : kRun);
      form_pairs<Log>(run, run_size, u + run_first, v + run_first, outer, inner,
                      targets == nullptr ? nullptr : targets + run_first);
    }
    return static_cast<int>(next++ - run_first);
  }
};

template <class Log>
void newton_draws_by(std::int64_t n, const double* targets, const double* u, const double* v,
                     double outer, double inner, const NewtonControls& controls, double* w_out,
                     int* status) {
  // Every draw starts at 0.5 in the same state: controls that allow no step
  // end them all there.
  if (!newton_continues(NewtonState{0.5}, controls)) {
    const NewtonResult r = newton_result(NewtonState{0.5}, controls);
    for (std::int64_t i = 0; i < n; ++i) w_out[i] = r.x, status[i] = r.outcome;
    return;
  }
  DrawQueue<Log> queue(targets, u, v, outer, inner, n);
  Slots slots{};  // idle lanes evaluate zeros, never read
  std::uint64_t busy = 0;
  const auto finish = [&](std::int64_t d, const NewtonState& state) {
    const NewtonResult result = newton_result(state, controls);
    w_out[d] = result.x;
    status[d] = result.outcome;
  };
  // Lane l takes the next draw that goes on after its first step; the others
  // end at once.
  const auto refill = [&](int l) {
    while (!queue.empty()) {
      const std::int64_t d = queue.next;
      const int i = queue.advance();
      const NewtonState first{queue.run.w[i], queue.run.step[i], queue.run.residual[i], 1};
      if (newton_continues(first, controls)) {
        slots.take(l, i, d, queue.run, targets[d]);
        busy |= std::uint64_t{1} << l;
        return;
      }
      finish(d, first);
    }
    busy &= ~(std::uint64_t{1} << l);
  };
  for (int l = 0; l < kLanes; ++l) refill(l);
  while (busy != 0) {
    Lanes w[kVectors];
    for (int j = 0; j < kVectors; ++j) w[j] = simd::load<Lanes>(slots.w + j * kWidth);
    ValueLanes r[kVectors];
    slot_values<Log>(slots, w, busy, u, v, outer, inner, r);
    const NewtonLanes iterations{slots.w, slots.step, slots.residual, slots.steps, slots.target};
    std::uint64_t ended = newton_step_vectors<kVectors>(iterations, r, controls);
    for (ended &= busy; ended != 0; ended &= ended - 1) {
      const int l = __builtin_ctzll(ended);
      finish(slots.draw[l], iterations.state(l));
      refill(l);
    }
  }
}

template <class Log>
void bracketed_draws_by(std::int64_t n, const double* targets, const double* u, const double* v,
                        double outer, double inner, double* w_out, std::int32_t* evaluations) {
  DrawQueue<Log> queue(nullptr, u, v, outer, inner, n);
  Slots slots{};  // idle lanes evaluate zeros, never read
  Bracket_search searches[kLanes];
  std::uint64_t busy = 0;
  const auto finish = [&](std::int64_t d, const Bracket_search& search) {
    const Bracketed_draw r = search.result();
    w_out[d] = r.w;
    if (evaluations != nullptr) evaluations[d] = r.evaluations;
  };
  // Lane l takes the next draw that has a point to evaluate; the others end at once.
  const auto refill = [&](int l) {
    while (!queue.empty()) {
      const std::int64_t d = queue.next;
      const int i = queue.advance();
      searches[l] = Bracket_search(targets[d], u[d], v[d]);
      if (!searches[l].done()) {
        slots.take_pair(l, i, d, queue.run);
        busy |= std::uint64_t{1} << l;
        return;
      }
      finish(d, searches[l]);
    }
    busy &= ~(std::uint64_t{1} << l);
  };
  for (int l = 0; l < kLanes; ++l) refill(l);
  while (busy != 0) {
    Lanes w[kVectors];
    for (int j = 0; j < kVectors; ++j) {
      for (int k = 0; k < kWidth; ++k) w[j][k] = searches[j * kWidth + k].point();
    }
    ValueLanes r[kVectors];
    slot_values<Log>(slots, w, busy, u, v, outer, inner, r);
    for (std::uint64_t left = busy; left != 0; left &= left - 1) {
      const int l = __builtin_ctzll(left);
      Bracket_search& search = searches[l];
      search.take({r[l / kWidth].value[l % kWidth], r[l / kWidth].slope[l % kWidth]});
      if (!search.done()) continue;
      finish(slots.draw[l], search);
      refill(l);
    }
  }
}

// Runs f with the logarithm the outer parameter takes (see SeriesLog).
template <class F>
void by_log(double outer, F f) {
#if defined(__AVX512F__) && defined(__FMA__)
  if (outer <= kTableLogLargestOuter) return f(TableLog{});
#else
  static_cast<void>(outer);
#endif
  f(SeriesLog{});
}

void values(std::int64_t n, const double* u, const double* v, const double* w, double outer,
            double inner, double* prob, double* prob_deriv) {
  by_log(outer,
         [&](auto log) { values_by<decltype(log)>(n, u, v, w, outer, inner, prob, prob_deriv); });
}

void newton_draws(std::int64_t n, const double* targets, const double* u, const double* v,
                  double outer, double inner, const NewtonControls& controls, double* w_out,
                  int* status) {
  by_log(outer, [&](auto log) {
    newton_draws_by<decltype(log)>(n, targets, u, v, outer, inner, controls, w_out, status);
  });
}

void bracketed_draws(std::int64_t n, const double* targets, const double* u, const double* v,
                     double outer, double inner, double* w_out, std::int32_t* evaluations) {
  by_log(outer, [&](auto log) {
    bracketed_draws_by<decltype(log)>(n, targets, u, v, outer, inner, w_out, evaluations);
  });
}

constexpr NestedGumbelLanes table() { return {values, newton_draws, bracketed_draws}; }

}  // namespace lanes
}  // namespace
}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_BODY_H
