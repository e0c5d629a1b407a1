// First and second derivatives of the Archimedean generators, and the Kendall
// function of the Gumbel family, as inline functions for the solvers' loops.
//
// The closed forms cancel near the ends of (0, 1): t^(-theta) - 1 as t -> 1,
// 1 - (1 - t)^theta as t -> 0, and a double's rounding of a large exponent
// moves exp() by that exponent times 2^-53.  So each form is rearranged
// without a difference of nearly equal terms (t^(-theta) - 1 is
// expm1(-theta log t), 1 - t enters only as the exact double-double 1 - t,
// 1 - w through expm1).  Where every factor of a derivative is positive
// (Gumbel, BB1, BB6, BB7) the derivative is the exponential of one sum of
// logarithms, carried as a double-double (about 106 bits, in double
// arithmetic) and rounded once, in exp, so that exponents up to the overflow
// threshold, 709, pass on no rounding of their own; BB2 and BB3 are still
// evaluated in long double, whose 64-bit significand does the same at a
// higher cost.  Over each family's copula range every function is then
// within 2 ulp of its mathematical value wherever that value is a normal
// double (docs/accuracy.md measures them).  At t = 0, t = 1 and outside
// (0, 1) the results are what IEEE arithmetic gives on these forms; the BB3
// first derivative keeps its quotient by t log(t), which is 0/0 = NaN at
// t = 1.
#ifndef TARPO_ARCHIMEDEAN_GENERATOR_CATALOGUE_H
#define TARPO_ARCHIMEDEAN_GENERATOR_CATALOGUE_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

using Wide = long double;

// Double-double arithmetic: a value as the unevaluated sum hi + lo of two
// doubles with |lo| <= ulp(hi) / 2, about 106 bits.  Only the operations the
// forms need, each within a few units of 2^-104 of its result where no part
// overflows; where hi is infinite or NaN, lo is meaningless and only hi is
// kept.
struct DoubleDouble {
  double hi;
  double lo;
  double value() const { return hi + lo; }
};

// a + b exactly, for |a| >= |b| or a = 0.
inline DoubleDouble fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly (Knuth).
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double b_part = s - a;
  return {s, (a - (s - b_part)) + (b - b_part)};
}

// a * b exactly (Dekker), for |a|, |b| below 2^995: the library is built
// without contraction and, in its baseline variant, without the fused
// multiply-add instruction, whose library call would cost more than the
// splitting.
inline DoubleDouble two_prod(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ca = kSplit * a;
  const double a_hi = ca - (ca - a);
  const double a_lo = a - a_hi;
  const double cb = kSplit * b;
  const double b_hi = cb - (cb - b);
  const double b_lo = b - b_hi;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// hi + lo renormalised; an infinite or NaN hi keeps no lower part, so that
// the lower parts' NaNs from inf - inf never reach hi.
inline DoubleDouble renormalised(double hi, double lo) {
  if (!std::isfinite(hi)) return {hi, 0};
  return fast_two_sum(hi, lo);
}

inline DoubleDouble operator-(const DoubleDouble& a) { return {-a.hi, -a.lo}; }

inline DoubleDouble operator+(const DoubleDouble& a, const DoubleDouble& b) {
  const DoubleDouble s = two_sum(a.hi, b.hi);
  return renormalised(s.hi, s.lo + (a.lo + b.lo));
}

inline DoubleDouble operator+(const DoubleDouble& a, double b) {
  const DoubleDouble s = two_sum(a.hi, b);
  return renormalised(s.hi, s.lo + a.lo);
}

inline DoubleDouble operator+(double a, const DoubleDouble& b) { return b + a; }

inline DoubleDouble operator*(const DoubleDouble& a, double b) {
  const DoubleDouble p = two_prod(a.hi, b);
  return renormalised(p.hi, p.lo + a.lo * b);
}

inline DoubleDouble operator/(const DoubleDouble& a, double b) {
  const double q = a.hi / b;
  const DoubleDouble p = two_prod(q, b);
  return renormalised(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

// log(x) as a double-double.  With x = m 2^e and m in [sqrt(1/2), sqrt(2)),
// log(x) = e ln 2 + 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716: e times
// the upper 32 bits of ln 2 is exact, s is carried to 106 bits, and the
// series 2 s (1 + s^2 / 3 + ...) beyond its first term, at most 1% of it, is
// summed in double to 2^-65 of the result.  0, infinities, negative values
// and NaN give std::log's result with no lower part.
inline DoubleDouble log_dd(double x) {
  if (!(x > 0 && x < HUGE_VAL)) return {std::log(x), 0};
  constexpr double kLn2High = 0x1.62e42feep-1;  // 32 bits: e kLn2High is exact
  constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
  // x = m 2^e from the bits, without a branch on m: subtracting the bits of
  // sqrt(1/2) makes the exponent field count from there.  Subnormals are
  // scaled into the normal range first.
  int e = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;
    e = -54;
  }
  constexpr std::uint64_t kSqrtHalfBits = 0x3fe6a09e667f3bcdULL;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t offset = bits - kSqrtHalfBits;
  e += static_cast<int>(static_cast<std::int64_t>(offset) >> 52);
  bits -= offset & (0xfffULL << 52);
  double m = 0;
  std::memcpy(&m, &bits, sizeof m);  // in [sqrt(1/2), sqrt(2))
  const double f = m - 1;            // exact
  const DoubleDouble denominator = two_sum(m, 1);
  // One division, off the chain: the rounding of f times the reciprocal is
  // what s_low takes up, from the exact residual f - s (m + 1).
  const double reciprocal = 1 / denominator.hi;
  const double s = f * reciprocal;
  const DoubleDouble back = two_prod(s, denominator.hi);
  const double s_low = (((f - back.hi) - back.lo) - s * denominator.lo) * reciprocal;
  // The series in z = s^2 by Estrin's scheme, for a short dependency chain.
  const double z = s * s;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double z8 = z4 * z4;
  const double low = (2.0 / 3 + z * (2.0 / 5)) + z2 * (2.0 / 7 + z * (2.0 / 9));
  const double middle = (2.0 / 11 + z * (2.0 / 13)) + z2 * (2.0 / 15 + z * (2.0 / 17));
  const double high = (2.0 / 19 + z * (2.0 / 21)) + z2 * (2.0 / 23);
  const double series = (low + z4 * middle) + z8 * high;
  const double exponent = e;
  const DoubleDouble lead = two_sum(exponent * kLn2High, 2 * s);
  return fast_two_sum(lead.hi, lead.lo + (exponent * kLn2Low + (2 * s_low + s * z * series)));
}

// log(x) for a double-double x > 0: log(hi) + lo / hi, whose next term,
// (lo / hi)^2 / 2, is below 2^-107.
inline DoubleDouble log_dd(const DoubleDouble& x) {
  const DoubleDouble log_hi = log_dd(x.hi);
  if (x.lo == 0 || !std::isfinite(x.hi)) return log_hi;
  return log_hi + x.lo / x.hi;
}

// The sign of a factor and the logarithm of its magnitude, so that factors
// that are negative outside a family's copula range keep their sign.
struct SignedLog {
  double sign;
  DoubleDouble log;
};

inline SignedLog signed_log(const DoubleDouble& x) {
  if (x.hi < 0) return {-1, log_dd(-x)};
  return {1, log_dd(x)};
}

// b log(a) from a double-double log(a); 0 for b = 0, so that a^0 is 1
// whatever a is, as with pow.
inline DoubleDouble scaled_log(double b, const DoubleDouble& log_a) {
  if (b == 0) return {0, 0};
  if (!std::isfinite(log_a.hi)) return {b * log_a.hi, 0};
  return log_a * b;
}

// exp(y) as 2^k (1 + e) for a double-double y with |y| < 708, where
// e = expm1(r) for y = k ln 2 + r and |r| <= ln(2) / 2:
// e = r + r^2 / 2 + r^3 (1 / 3! + ... + r^12 / 15!), the first two terms to
// 106 bits and the rest, at most 1% of the sum, in double.
struct ReducedExp {
  DoubleDouble e;  // expm1(r)
  double k;
  double scale;  // 2^k
};

inline ReducedExp reduced_exp(const DoubleDouble& y) {
  constexpr double kLn2High = 0x1.62e42feep-1;
  constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
  constexpr double kRound = 0x1.8p52;  // adding and subtracting it rounds to an integer
  const double k = (y.hi * 1.4426950408889634 + kRound) - kRound;
  const DoubleDouble r = two_sum(y.hi - k * kLn2High, y.lo - k * kLn2Low);
  const DoubleDouble square = two_prod(r.hi, r.hi);
  const double x = r.hi;
  const double x2 = x * x;
  const double x4 = x2 * x2;
  const double x8 = x4 * x4;
  const double c0 = (1.0 / 6 + x * (1.0 / 24)) + x2 * (1.0 / 120 + x * (1.0 / 720));
  const double c1 = (1.0 / 5040 + x * (1.0 / 40320)) + x2 * (1.0 / 362880 + x * (1.0 / 3628800));
  const double c2 = (1.0 / 39916800 + x * (1.0 / 479001600)) +
                    x2 * (1.0 / 6227020800 + x * (1.0 / 87178291200)) + x4 * (1.0 / 1307674368000);
  const double tail = x * x2 * ((c0 + x4 * c1) + x8 * c2);
  // r + r^2 / 2 + tail, the square's lower part with 2 r.hi r.lo added.
  const DoubleDouble half_square{0.5 * square.hi, 0.5 * square.lo + r.hi * r.lo};
  const std::uint64_t scale_bits = static_cast<std::uint64_t>(static_cast<int>(k) + 1023) << 52;
  double scale = 0;
  std::memcpy(&scale, &scale_bits, sizeof scale);
  return {r + half_square + tail, k, scale};
}

// expm1(y) as a double-double: e itself for k = 0, else 2^k (1 + e) - 1,
// which cancels at most two bits.  Beyond |y| = 708, std::expm1 of hi.
inline DoubleDouble expm1_dd(const DoubleDouble& y) {
  if (!(std::fabs(y.hi) < 708)) return {std::expm1(y.hi), 0};
  const ReducedExp x = reduced_exp(y);
  if (x.k == 0) return x.e;
  return (1 + x.e) * x.scale + -1.0;  // the scaling is exact
}

// exp(y) as a double-double; beyond |y| = 708, std::exp of hi.
inline DoubleDouble exp_wide(const DoubleDouble& y) {
  if (!(std::fabs(y.hi) < 708)) return {std::exp(y.hi), 0};
  const ReducedExp x = reduced_exp(y);
  return (1 + x.e) * x.scale;
}

inline DoubleDouble operator*(const DoubleDouble& a, const DoubleDouble& b) {
  const DoubleDouble p = two_prod(a.hi, b.hi);
  return renormalised(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// exp(y) for a double-double y, rounded about once: exp(hi) (1 + lo), with
// |lo| <= 2^-53 |hi| so that the next term is below 2^-100.
inline double exp_dd(const DoubleDouble& y) {
  const double e = std::exp(y.hi);
  return e < HUGE_VAL && std::isfinite(y.hi) ? e + e * y.lo : e;
}

// a^b from log(a), as exp(b log a): one logarithm serves several powers, and
// the long double exponential is an order of magnitude faster than its pow.
// b log a carries a relative error of about 2^-63, which moves the power by
// |b log a| 2^-63: below 0.2 ulp of a double while the power is in range.  As
// with pow, a^0 is 1 whatever a is.
inline Wide power_from_log(Wide log_a, Wide b) { return b == 0 ? 1 : std::exp(b * log_a); }

// Each family's formulas are written once, over the parts that its first and
// second derivatives have in common.  The pair functions form those parts
// once for both, so they give exactly the values of the two single functions.

// BB1, generator (t^(-theta) - 1)^delta, with base = t^(-theta) - 1.
//   phi'  = -delta theta t^(-1 - theta) base^(delta - 1)
//   phi'' = delta theta t^(-2 - theta) base^(delta - 2)
//           [(delta - 1) theta (base + 1) + (1 + theta) base]
// Every factor is positive on (0, 1), so each derivative is the exponential
// of a double-double sum of logarithms, as for the Gumbel family: base is
// expm1 of the double-double theta L with L = -log(t), and t^(-1 - theta) is
// exp(L + theta L), so that 1 + theta is never rounded.
struct Bb1Parts {
  DoubleDouble l;         // L = -log(t)
  DoubleDouble theta_l;   // theta L
  DoubleDouble log_base;  // log(t^(-theta) - 1)
  DoubleDouble base;
  SignedLog log_scale;  // log(delta theta)
};

inline Bb1Parts bb1_parts(double t, double delta, double theta) {
  const DoubleDouble l = -log_dd(t);
  const DoubleDouble theta_l = l * theta;
  const DoubleDouble base = expm1_dd(theta_l);
  return {l, theta_l, log_dd(base), base, signed_log(two_prod(delta, theta))};
}

inline double bb1_first(double delta, const Bb1Parts& p) {
  return -p.log_scale.sign *
         exp_dd(p.log_scale.log + (p.l + p.theta_l) + scaled_log(delta - 1, p.log_base));
}

inline double bb1_second(double delta, double theta, const Bb1Parts& p) {
  const DoubleDouble t_power = (p.l + p.l) + p.theta_l;  // -(2 + theta) log(t)
  // At delta = 1 the bracket is 1 + theta and base^(delta - 1) is 1: no
  // power of a base that is 0 at t = 1.
  if (delta == 1) {
    const SignedLog factor = signed_log(two_sum(1, theta));
    return p.log_scale.sign * factor.sign * exp_dd(p.log_scale.log + t_power + factor.log);
  }
  const SignedLog bracket =
      signed_log((p.base + 1.0) * (delta - 1) * theta + (p.base + p.base * theta));
  return p.log_scale.sign * bracket.sign *
         exp_dd(p.log_scale.log + t_power + scaled_log(delta - 2, p.log_base) + bracket.log);
}

inline double phi_prime_bb1(double t, double delta, double theta) {
  return bb1_first(delta, bb1_parts(t, delta, theta));
}

inline double phi_prime_prime_bb1(double t, double delta, double theta) {
  return bb1_second(delta, theta, bb1_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb1(double t, double delta, double theta) {
  const Bb1Parts p = bb1_parts(t, delta, theta);
  return {bb1_first(delta, p), bb1_second(delta, theta, p)};
}

// BB2, generator exp(delta (t^(-theta) - 1)) - 1.  With base = t^(-theta) - 1
// both derivatives carry t^(-1 - theta) exp(delta base), formed as one
// exponential of -(1 + theta) log t + delta base:
//   phi'  = -delta theta t^(-1 - theta) exp(delta base)
//   phi'' = delta theta t^(-2 - theta) exp(delta base) (delta theta t^(-theta) + 1 + theta)
struct Bb2Parts {
  Wide lead;  // t^(-1 - theta) exp(delta (t^(-theta) - 1))
  Wide base;  // t^(-theta) - 1
};

inline Bb2Parts bb2_parts(double t, double delta, double theta) {
  const Wide log_t = std::log(Wide{t});
  // expm1 passes on the rounding of -theta log t times that argument, and
  // the exponent then multiplies it by delta base, up to 709.  Where delta
  // base is large, t^(-theta) is far above 1, so pow (slow, but rounding
  // once) takes over without cancelling.
  Wide base = std::expm1(-Wide{theta} * log_t);
  if (delta * base > 16) base = std::pow(Wide{t}, -Wide{theta}) - 1;
  return {std::exp((-1 - Wide{theta}) * log_t + delta * base), base};
}

inline double bb2_first(double delta, double theta, const Bb2Parts& p) {
  return static_cast<double>(-Wide{delta} * theta * p.lead);
}

inline double bb2_second(double t, double delta, double theta, const Bb2Parts& p) {
  const Wide d = delta;
  const Wide th = theta;
  return static_cast<double>(d * th * (p.lead / t) * (d * th * (p.base + 1) + 1 + th));
}

inline double phi_prime_bb2(double t, double delta, double theta) {
  return bb2_first(delta, theta, bb2_parts(t, delta, theta));
}

inline double phi_prime_prime_bb2(double t, double delta, double theta) {
  return bb2_second(t, delta, theta, bb2_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb2(double t, double delta, double theta) {
  const Bb2Parts p = bb2_parts(t, delta, theta);
  return {bb2_first(delta, theta, p), bb2_second(t, delta, theta, p)};
}

// -log(t) as an unevaluated sum hi + lo, for t a double: with t = m 2^e and
// m in [sqrt(1/2), sqrt(2)), -log(t) = -(e ln 2 + log1p(m - 1)), where m - 1
// and e times the double part of ln 2 are exact.  Only log1p rounds, by
// 2^-64 of |log m| <= 0.35 where logl would round by 2^-64 of the whole
// logarithm.
struct SplitLog {
  Wide hi;
  Wide lo;
};

inline SplitLog minus_log_split(double t) {
  constexpr double kLn2High = 0x1.62e42fefa39efp-1;          // ln 2 to 53 bits
  constexpr Wide kLn2Low = 2.319046813846299558417771e-17L;  // ln 2 - kLn2High
  int e = 0;
  double m = std::frexp(t, &e);
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  const Wide a = Wide{kLn2High} * e;
  const Wide b = std::log1p(Wide{m} - 1);
  const Wide sum = a + b;
  const Wide b_part = sum - a;  // Knuth's two-sum: sum + error = a + b exactly
  const Wide error = (a - (sum - b_part)) + (b - b_part);
  return {-sum, -(error + kLn2Low * e)};
}

// BB3, generator exp(delta L^theta) - 1 with L = -log(t).  The forms have no
// difference to cancel, but exp(delta L^theta) multiplies the error of L^theta
// by delta L^theta, up to 709, and L^theta that of L by theta.  So L comes in
// two parts, and where delta L^theta is large, pow of the larger part
// (rounding once) with the first-order term of the smaller replaces the
// exponential of a logarithm.  The quotient by t log(t) is kept: at t = 1 it
// is 0/0.
struct Bb3Parts {
  Wide log_t;
  Wide lead;   // delta theta L^theta exp(delta L^theta)
  Wide l_pow;  // L^theta
};

inline Bb3Parts bb3_parts(double t, double delta, double theta) {
  const SplitLog l = minus_log_split(t);
  const Wide log_t = -(l.hi + l.lo);
  Wide l_pow = power_from_log(std::log(-log_t), theta);
  if (delta * l_pow > 16) {
    const Wide power = std::pow(l.hi, Wide{theta});
    l_pow = power + power * (theta * l.lo / l.hi);
  }
  return {log_t, Wide{delta} * theta * l_pow * std::exp(delta * l_pow), l_pow};
}

inline double bb3_first(double t, const Bb3Parts& p) {
  return static_cast<double>(p.lead / (t * p.log_t));
}

inline double bb3_second(double t, double delta, double theta, const Bb3Parts& p) {
  const Wide th = theta;
  return static_cast<double>(p.lead * (th - 1 + delta * th * p.l_pow - p.log_t) / p.log_t /
                             p.log_t / t / t);
}

inline double phi_prime_bb3(double t, double delta, double theta) {
  return bb3_first(t, bb3_parts(t, delta, theta));
}

inline double phi_prime_prime_bb3(double t, double delta, double theta) {
  return bb3_second(t, delta, theta, bb3_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb3(double t, double delta, double theta) {
  const Bb3Parts p = bb3_parts(t, delta, theta);
  return {bb3_first(t, p), bb3_second(t, delta, theta, p)};
}

// BB6 and BB7 depend on t through s = 1 - t and w = s^theta.  Neither s nor
// 1 - w is formed as a difference of nearly equal terms: log(s) is
// log1p(-t), so t below 2^-53 still counts; above w = 1/2, 1 - w is
// -expm1(theta log s) and w is 1 minus that, below it w is the exponential
// and 1 - w the difference, all as double-doubles: log(s) is the logarithm
// of the exact double-double 1 - t.
struct ComplementParts {
  DoubleDouble log_s;
  DoubleDouble w;
  DoubleDouble one_minus_w;
};

inline ComplementParts complement_parts(double t, double theta) {
  const DoubleDouble log_s = log_dd(two_sum(1, -t));
  const DoubleDouble exponent = log_s * theta;
  if (exponent.hi > -0.6931471805599453) {
    const DoubleDouble one_minus_w = -expm1_dd(exponent);
    return {log_s, 1.0 + -one_minus_w, one_minus_w};
  }
  const DoubleDouble w = exp_wide(exponent);
  return {log_s, w, 1.0 + -w};
}

// -log(1 - w).  Below w = 2^-30 the double-double 1 - w no longer holds w
// to 106 bits, so there it is w + w^2 / 2, whose next term is below 2^-61 of
// it.
inline DoubleDouble minus_log_complement(const ComplementParts& c) {
  if (c.w.hi < 0x1p-30) return c.w + 0.5 * c.w.hi * c.w.hi;
  return -log_dd(c.one_minus_w);
}

// BB6, generator (-log(1 - w))^delta, with lambda = -log(1 - w).
//   phi'  = -delta theta s^(theta - 1) lambda^(delta - 1) / (1 - w)
//   phi'' = delta theta s^(theta - 2) lambda^(delta - 2)
//           ((delta - 1) theta w + lambda (theta - 1 + w)) / (1 - w)^2
// For delta, theta >= 1 every factor is positive, so each derivative is the
// exponential of a double-double sum of logarithms, as for the Gumbel family,
// in which the logarithm of 1 / (1 - w) is lambda itself.
struct Bb6Parts {
  ComplementParts c;
  DoubleDouble lambda;      // -log(1 - w)
  DoubleDouble log_lambda;  // log(lambda)
  SignedLog log_scale;      // log(delta theta)
};

inline Bb6Parts bb6_parts(double t, double delta, double theta) {
  const ComplementParts c = complement_parts(t, theta);
  const DoubleDouble lambda = minus_log_complement(c);
  return {c, lambda, log_dd(lambda), signed_log(two_prod(delta, theta))};
}

inline double bb6_first(double delta, double theta, const Bb6Parts& p) {
  return -p.log_scale.sign * exp_dd(p.log_scale.log + scaled_log(theta - 1, p.c.log_s) +
                                    scaled_log(delta - 1, p.log_lambda) + p.lambda);
}

inline double bb6_second(double delta, double theta, const Bb6Parts& p) {
  const SignedLog numerator =
      signed_log(p.c.w * (delta - 1) * theta + p.lambda * (p.c.w + (theta - 1)));
  return p.log_scale.sign * numerator.sign *
         exp_dd(p.log_scale.log + scaled_log(theta - 2, p.c.log_s) +
                scaled_log(delta - 2, p.log_lambda) + (p.lambda + p.lambda) + numerator.log);
}

inline double phi_prime_bb6(double t, double delta, double theta) {
  return bb6_first(delta, theta, bb6_parts(t, delta, theta));
}

inline double phi_prime_prime_bb6(double t, double delta, double theta) {
  return bb6_second(delta, theta, bb6_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb6(double t, double delta, double theta) {
  const Bb6Parts p = bb6_parts(t, delta, theta);
  return {bb6_first(delta, theta, p), bb6_second(delta, theta, p)};
}

// BB7, generator (1 - w)^(-delta) - 1, with lambda = -log(1 - w).
//   phi'  = -delta theta s^(theta - 1) (1 - w)^(-1 - delta)
//   phi'' = delta theta s^(theta - 2) (1 - w)^(-2 - delta) (theta - 1 + w + delta theta w)
// For theta >= 1 and delta > 0 every factor is positive: each derivative is
// the exponential of a double-double sum of logarithms, with the powers of
// 1 - w as multiples of lambda, so that 1 + delta is never rounded.
struct Bb7Parts {
  ComplementParts c;
  DoubleDouble lambda;  // -log(1 - w)
  SignedLog log_scale;  // log(delta theta)
};

inline Bb7Parts bb7_parts(double t, double delta, double theta) {
  const ComplementParts c = complement_parts(t, theta);
  return {c, minus_log_complement(c), signed_log(two_prod(delta, theta))};
}

inline double bb7_first(double delta, double theta, const Bb7Parts& p) {
  return -p.log_scale.sign *
         exp_dd(p.log_scale.log + scaled_log(theta - 1, p.c.log_s) + (p.lambda + p.lambda * delta));
}

inline double bb7_second(double delta, double theta, const Bb7Parts& p) {
  const SignedLog factor = signed_log((p.c.w + p.c.w * delta * theta) + (theta - 1));
  return p.log_scale.sign * factor.sign *
         exp_dd(p.log_scale.log + scaled_log(theta - 2, p.c.log_s) +
                ((p.lambda + p.lambda) + p.lambda * delta) + factor.log);
}

inline double phi_prime_bb7(double t, double delta, double theta) {
  return bb7_first(delta, theta, bb7_parts(t, delta, theta));
}

inline double phi_prime_prime_bb7(double t, double delta, double theta) {
  return bb7_second(delta, theta, bb7_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb7(double t, double delta, double theta) {
  const Bb7Parts p = bb7_parts(t, delta, theta);
  return {bb7_first(delta, theta, p), bb7_second(delta, theta, p)};
}

// Gumbel, generator L^delta with L = -log(t).  Every factor of
//   phi'  = -delta L^(delta - 1) / t
//   phi'' = delta L^(delta - 2) (L + delta - 1) / t^2
// is positive, so each derivative is the exponential of one sum of
// logarithms, carried as a double-double: log(delta) - log(t) +
// (delta - 1) log(L), up to 700 in size, then rounds once, in exp, where a
// double's rounding of the sum would move the result by |sum| 2^-53.  L and
// the logarithms are double-doubles, so that neither the rounding of L (which
// L^(delta - 1) multiplies by delta - 1) nor that of log(L) counts.  The
// exponent b log(a) is 0 for b = 0, as with pow.
struct GumbelParts {
  DoubleDouble l;      // L = -log(t)
  DoubleDouble log_l;  // log(L)
  SignedLog log_delta;
};

inline GumbelParts gumbel_parts(double t, double delta) {
  const DoubleDouble l = -log_dd(t);
  return {l, log_dd(l), signed_log({delta, 0})};
}

inline double gumbel_first(double delta, const GumbelParts& p) {
  const DoubleDouble exponent = p.log_delta.log + p.l + scaled_log(delta - 1, p.log_l);
  return -p.log_delta.sign * exp_dd(exponent);
}

inline double gumbel_second(double delta, const GumbelParts& p) {
  // L + delta - 1 adds two terms of one sign for delta >= 1.
  const SignedLog sum = signed_log(p.l + (delta - 1));
  const DoubleDouble exponent =
      p.log_delta.log + (p.l + p.l) + scaled_log(delta - 2, p.log_l) + sum.log;
  return p.log_delta.sign * sum.sign * exp_dd(exponent);
}

inline double phi_prime_gumbel(double t, double delta) {
  return gumbel_first(delta, gumbel_parts(t, delta));
}

inline double phi_prime_prime_gumbel(double t, double delta) {
  return gumbel_second(delta, gumbel_parts(t, delta));
}

inline ValueAndSlope phi_prime_pair_gumbel(double t, double delta) {
  const GumbelParts p = gumbel_parts(t, delta);
  return {gumbel_first(delta, p), gumbel_second(delta, p)};
}

// Kendall function of the Gumbel family, K(t) = t - phi(t) / phi'(t), and K'.
// K = t + t L / delta adds two terms of one sign on (0, 1), and
// K' = (delta - 1 + L) / delta as well for delta >= 1, where
// 1 - (log(t) + 1) / delta cancels next to t = 1 when delta is near 1.  Both
// are formed as double-doubles from the double-double L and round once.
inline double kendall_gumbel_at(double t, double delta, const DoubleDouble& l) {
  return (t + (l * t) / delta).value();
}

inline double kendall_prime_gumbel_at(double delta, const DoubleDouble& l) {
  return ((l + (delta - 1)) / delta).value();
}

inline double kendall_gumbel(double t, double delta) {
  return kendall_gumbel_at(t, delta, -log_dd(t));
}

inline double kendall_prime_gumbel(double t, double delta) {
  return kendall_prime_gumbel_at(delta, -log_dd(t));
}

inline ValueAndSlope kendall_pair_gumbel(double t, double delta) {
  const DoubleDouble l = -log_dd(t);
  return {kendall_gumbel_at(t, delta, l), kendall_prime_gumbel_at(delta, l)};
}

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_GENERATOR_CATALOGUE_H
