// The body of each per-set unit behind nested_gumbel_lanes.h: included once by
// each, built with that set's flags.
//
// The closed forms are those of nested_gumbel.h, in double precision.  What
// rounding would amplify is carried in logarithms of two parts: ln X from
// ln(-ln u) and ln(-ln v) (each formed from ln u in two parts), ln(-ln w)
// likewise, and ln L = ln(X^to + (-ln w)^to) / to as the larger of the two
// logarithms plus a correction below ln 2 / to.  X and L themselves are
// formed in two parts, so that X - L, whose error exp(X - L) multiplies by
// |X - L|, is good to about 2^-100 of L; E X^(to - 1) is one exponential of
// X - L + (to - 1) ln X in two parts.  Only the last products round in
// double: against CondB6Prob's long double, the value is within 8 ulp and
// the derivative within 12 (measured over u, v uniform and w uniform or
// clustered at 0 and 1, for outer and inner from 1 to 20).  Lanes with u, v
// or w outside (0, 1), or powers outside [1e-90, 1e90] (where T^3 would leave
// the normal range), take the long double form of nested_gumbel.h instead.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_BODY_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_BODY_H

#include <cmath>
#include <cstdint>

#include "archimedean/bracketed_draws.h"
#include "archimedean/nested_gumbel.h"
#include "archimedean/nested_gumbel_lanes.h"
#include "archimedean/newton_solver.h"
#include "simd/exp.h"
#include "simd/lanes.h"
#include "simd/log.h"

namespace tarpo::archimedean {
namespace {
namespace lanes {

using simd::LaneMask;
using simd::Lanes;
using simd::Parts;
using Fma = simd::NativeMultiplyAdd;
inline constexpr int kWidth = simd::kNativeWidth;

// Powers are kept where T^3 and the products of the closed forms are normal.
inline constexpr double kSmallest = 1e-90;
inline constexpr double kLargest = 1e90;

[[gnu::always_inline]] inline Lanes splat(double x) { return simd::splat<Lanes>(x); }
[[gnu::always_inline]] inline Lanes select(LaneMask m, Lanes yes, Lanes no) {
  return simd::select<Lanes>(m, yes, no);
}
[[gnu::always_inline]] inline Lanes log(Lanes x) { return simd::log<Fma>(x); }
[[gnu::always_inline]] inline Lanes exp(Lanes x) { return simd::exp<Fma>(x); }
[[gnu::always_inline]] inline Lanes exp(Parts<Lanes> x) { return simd::exp_parts<Fma>(x); }
[[gnu::always_inline]] inline Parts<Lanes> times(double b, Parts<Lanes> y) {
  return simd::scaled_parts<Fma>(splat(b), y);
}

// ln(-ln x) in two parts from ln x in two parts, for x in (0, 1).
[[gnu::always_inline]] inline Parts<Lanes> log_minus_log(Parts<Lanes> ln_x) {
  const Parts<Lanes> ln_ln = simd::log_parts<Fma>(-ln_x.hi);
  return {ln_ln.hi, ln_ln.lo + ln_x.lo / ln_x.hi};
}

// ln(1 + exp(-|d|)) / b in two parts, from d in two parts: the smaller term
// of the logarithm of a sum of two powers, kept to about 2^-100 so that the
// sum's to-th root loses nothing here.
[[gnu::always_inline]] inline Parts<Lanes> log1p_exp_minus(Parts<Lanes> d, double b) {
  const LaneMask negative = d.hi < 0.0;
  const Parts<Lanes> minus_abs{select(negative, d.hi, -d.hi), select(negative, d.lo, -d.lo)};
  const Parts<Lanes> s = simd::exp_to_parts<Fma>(minus_abs);
  const Parts<Lanes> one_plus = simd::exact_sum_ordered(splat(1.0), s.hi);
  const Parts<Lanes> ln = simd::log_parts<Fma>(one_plus.hi);
  const Parts<Lanes> sum{ln.hi, ln.lo + (one_plus.lo + s.lo) / one_plus.hi};
  return simd::divided_parts<Fma>(sum, splat(b));
}

// The larger of two logarithms in two parts, and their difference.
struct Larger {
  Parts<Lanes> value;
  Parts<Lanes> difference;  // larger - smaller, at least 0
};

[[gnu::always_inline]] inline Parts<Lanes> minus(Parts<Lanes> a, Parts<Lanes> b) {
  const Parts<Lanes> high = simd::exact_sum(a.hi, -b.hi);
  return simd::exact_sum_ordered(high.hi, high.lo + (a.lo - b.lo));
}

[[gnu::always_inline]] inline Parts<Lanes> plus(Parts<Lanes> a, Parts<Lanes> b) {
  const Parts<Lanes> high = simd::exact_sum(a.hi, b.hi);
  return simd::exact_sum_ordered(high.hi, high.lo + (a.lo + b.lo));
}

// ln(x^b + y^b) / b in two parts from ln x and ln y in two parts: the larger
// logarithm plus ln(1 + exp(-b |ln x - ln y|)) / b.
[[gnu::always_inline]] inline Parts<Lanes> log_of_root_of_sum(Parts<Lanes> ln_x, Parts<Lanes> ln_y,
                                                              double b) {
  const LaneMask x_larger = ln_x.hi >= ln_y.hi;
  const Parts<Lanes> larger{select(x_larger, ln_x.hi, ln_y.hi), select(x_larger, ln_x.lo, ln_y.lo)};
  const Parts<Lanes> difference = minus(ln_x, ln_y);
  return plus(larger, log1p_exp_minus(simd::scaled_parts<Fma>(splat(b), difference), b));
}

// The parts of a draw that depend on u and v only.
struct PairLanes {
  Parts<Lanes> ln_x;  // ln X = ln ((-ln u)^ti + (-ln v)^ti) / ti
  Parts<Lanes> x;
  Lanes p;                // X^to
  Parts<Lanes> ln_x_pow;  // ln X^(to - 1)
  Lanes denominator;      // X + (ti - 1)
  LaneMask served;        // u and v in (0, 1), and P where the closed forms hold
};

[[gnu::always_inline]] inline PairLanes pair_lanes(Lanes u, Lanes v, double outer, double inner) {
  const LaneMask inside = (u > 0.0) & (u < 1.0) & (v > 0.0) & (v < 1.0);
  const Lanes half = splat(0.5);
  const Parts<Lanes> ln_a = log_minus_log(simd::log_parts<Fma>(select(inside, u, half)));
  const Parts<Lanes> ln_b = log_minus_log(simd::log_parts<Fma>(select(inside, v, half)));
  PairLanes pair;
  pair.ln_x = log_of_root_of_sum(ln_a, ln_b, inner);
  pair.x = simd::exp_to_parts<Fma>(pair.ln_x);
  pair.p = exp(times(outer, pair.ln_x));
  pair.ln_x_pow = times(outer - 1, pair.ln_x);
  pair.denominator = pair.x.hi + (inner - 1);
  pair.served = inside & (pair.p >= kSmallest) & (pair.p <= kLargest);
  return pair;
}

struct ValueLanes {
  Lanes value;
  Lanes slope;
  LaneMask served;  // lanes whose value needs the long double form
};

[[gnu::always_inline]] inline ValueLanes values_at(const PairLanes& pair, Lanes w, double outer,
                                                   double inner) {
  const LaneMask inside = (w > 0.0) & (w < 1.0);
  const Lanes w_in = select(inside, w, splat(0.5));
  const Parts<Lanes> ln_w = simd::log_parts<Fma>(w_in);
  const Lanes minus_log_w = -ln_w.hi;
  const Parts<Lanes> ln_minus_log_w = log_minus_log(ln_w);
  const Lanes g = exp(times(outer, ln_minus_log_w));
  // L = (X^to + (-ln w)^to)^(1/to), and L - X from both in two parts.
  const Parts<Lanes> l_parts =
      simd::exp_to_parts<Fma>(log_of_root_of_sum(pair.ln_x, ln_minus_log_w, outer));
  const Parts<Lanes> excess = minus(l_parts, pair.x);  // L - X
  const Lanes l = l_parts.hi;
  // E X^(to - 1) = exp(X - L + (to - 1) ln X), with the exponent in two parts.
  const Lanes e = exp(minus(pair.ln_x_pow, excess));
  const Lanes t = pair.p + g;
  const Lanes t_squared = t * t;
  const Lanes inner_terms = (inner - 1) * pair.p + (inner - outer) * g;
  const Lanes prob = e * (l / t_squared) * (inner_terms + pair.p * l) / pair.denominator;
  const Lanes q = g / minus_log_w;
  const Lanes n = (l + (outer - 1)) * inner_terms + l * l * pair.p + 2 * (outer - 1) * pair.p * l +
                  outer * (outer - 1) * pair.p;
  const Lanes prob_deriv = q * e * (l / (t_squared * t)) * n / (w_in * pair.denominator);
  const LaneMask served =
      inside & pair.served & (g >= kSmallest) & (g <= kLargest) & (t <= kLargest);
  return {prob, prob_deriv, served};
}

// One block of draws: kVectors vectors side by side, so that the chains of
// their evaluations overlap.
#if defined(__AVX512F__)
inline constexpr int kVectors = 2;
#else
inline constexpr int kVectors = 2;
#endif
inline constexpr int kBlock = kVectors * kWidth;

// The lanes of one block: u, v, targets padded with 0.5 past the end.
struct Block {
  PairLanes pairs[kVectors];
  double u[kBlock];
  double v[kBlock];
  double targets[kBlock];
  int used;
};

inline void load_block(Block& b, std::int64_t first, std::int64_t n, const double* targets,
                       const double* u, const double* v, double outer, double inner) {
  b.used = static_cast<int>(n - first < kBlock ? n - first : kBlock);
  for (int l = 0; l < kBlock; ++l) {
    const bool in = l < b.used;
    b.u[l] = in ? u[first + l] : 0.5;
    b.v[l] = in ? v[first + l] : 0.5;
    b.targets[l] = in ? targets[first + l] : 0.5;
  }
  for (int j = 0; j < kVectors; ++j) {
    b.pairs[j] = pair_lanes(simd::load<Lanes>(b.u + j * kWidth),
                            simd::load<Lanes>(b.v + j * kWidth), outer, inner);
  }
}

// Value and slope of every lane of the block at w; lanes the vector form does
// not serve get the long double form's where `wanted`.
inline void block_values(const Block& b, const double* w, const bool* wanted, double outer,
                         double inner, ValueAndSlope* out) {
  for (int j = 0; j < kVectors; ++j) {
    const ValueLanes r = values_at(b.pairs[j], simd::load<Lanes>(w + j * kWidth), outer, inner);
    for (int k = 0; k < kWidth; ++k) {
      const int l = j * kWidth + k;
      if (r.served[k]) {
        out[l] = {r.value[k], r.slope[k]};
      } else if (wanted[l]) {
        out[l] = NestedGumbelDraw(nested_gumbel_pair(b.u[l], b.v[l], outer, inner))(w[l]);
      }
    }
  }
}

// The draws' targets stand in for w here.
void values(std::int64_t n, const double* u, const double* v, const double* w, double outer,
            double inner, double* prob, double* prob_deriv) {
  Block b;
  for (std::int64_t first = 0; first < n; first += kBlock) {
    load_block(b, first, n, w, u, v, outer, inner);
    ValueAndSlope out[kBlock];
    bool wanted[kBlock];
    for (int l = 0; l < kBlock; ++l) wanted[l] = l < b.used;
    block_values(b, b.targets, wanted, outer, inner, out);
    for (int l = 0; l < b.used; ++l) {
      prob[first + l] = out[l].value;
      prob_deriv[first + l] = out[l].slope;
    }
  }
}

void newton_draws(std::int64_t n, const double* targets, const double* u, const double* v,
                  double outer, double inner, const NewtonControls& controls, double* w_out,
                  int* status) {
  Block b;
  for (std::int64_t first = 0; first < n; first += kBlock) {
    load_block(b, first, n, targets, u, v, outer, inner);
    NewtonState state[kBlock];
    double w[kBlock];
    for (int l = 0; l < kBlock; ++l) state[l] = NewtonState{0.5}, w[l] = 0.5;
    for (;;) {
      bool active[kBlock] = {};
      bool any = false;
      for (int l = 0; l < b.used; ++l) any |= active[l] = newton_continues(state[l], controls);
      if (!any) break;
      ValueAndSlope g[kBlock];
      block_values(b, w, active, outer, inner, g);
      for (int l = 0; l < b.used; ++l) {
        if (!active[l]) continue;
        newton_step(state[l], g[l], b.targets[l]);
        w[l] = state[l].x;
      }
    }
    for (int l = 0; l < b.used; ++l) {
      const NewtonResult r = newton_result(state[l], controls);
      w_out[first + l] = r.x;
      status[first + l] = r.outcome;
    }
  }
}

void bracketed_draws(std::int64_t n, const double* targets, const double* u, const double* v,
                     double outer, double inner, double* w, std::int32_t* evaluations) {
  for (std::int64_t i = 0; i < n; ++i) {
    const auto draw = bracketed_draw(targets[i], u[i], v[i], outer, inner);
    w[i] = draw.w;
    if (evaluations != nullptr) evaluations[i] = draw.evaluations;
  }
}

constexpr NestedGumbelLanes table() { return {values, newton_draws, bracketed_draws}; }

}  // namespace lanes
}  // namespace
}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_BODY_H
