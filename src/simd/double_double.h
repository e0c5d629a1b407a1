// Double-double arithmetic, written once over a value type: double for the
// scalar routines, the lanes of simd/lanes.h for their array forms.  A value
// is the unevaluated sum hi + lo of two doubles with |lo| <= ulp(hi) / 2,
// about 106 bits; each operation is within a few units of 2^-104 of its
// result where no part overflows.
//
// Over lanes every operation is the same IEEE operation, in the same order, as
// over a double (the library is built without contraction and these forms
// use no fused multiply-add), so a lane holds the bits the scalar form gives
// for its element.  Only where the scalar form branches on a special value
// (an argument outside a function's domain, an exponent beyond the range of
// the reduced exponential) do the lanes differ: they go on through the main
// path and record the lane in a Special mask, and the caller recomputes those
// elements with the scalar routine.  A non-finite upper part, which the
// scalar form keeps without its lower part, is carried over lanes with a NaN
// lower part instead; that NaN reaches the result, which callers test.
// Data-dependent choices that are no special case are selects over lanes.
#ifndef TARPO_SIMD_DOUBLE_DOUBLE_H
#define TARPO_SIMD_DOUBLE_DOUBLE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "simd/lanes.h"

namespace tarpo::simd {
namespace {

template <class V>
inline constexpr bool kScalar = std::is_same_v<V, double>;

// What a comparison gives: bool for a double, a lane mask for lanes.
template <class V>
using TestOf = decltype(V{} < V{});

template <class V>
using UnsignedOf = std::conditional_t<kScalar<V>, std::uint64_t, BitsOf<V>>;
template <class V>
using SignedOf = std::conditional_t<kScalar<V>, std::int64_t, MaskOf<V>>;

// The lanes whose element the scalar form must compute.
template <class V>
struct Special {
  TestOf<V> lanes{};
  [[gnu::always_inline]] void mark(TestOf<V> test) { lanes |= test; }
};

template <class V>
[[gnu::always_inline]] inline V lift(double x) {
  if constexpr (kScalar<V>) {
    return x;
  } else {
    return splat<V>(x);
  }
}

template <class V>
[[gnu::always_inline]] inline TestOf<V> negation(TestOf<V> test) {
  if constexpr (kScalar<V>) {
    return !test;
  } else {
    return ~test;
  }
}

template <class V>
[[gnu::always_inline]] inline V choose(TestOf<V> test, V yes, V no) {
  if constexpr (kScalar<V>) {
    return test ? yes : no;
  } else {
    return select<V>(test, yes, no);
  }
}

template <class V>
[[gnu::always_inline]] inline V magnitude(V x) {
  if constexpr (kScalar<V>) {
    return std::fabs(x);
  } else {
    return abs(x);
  }
}

template <class V>
[[gnu::always_inline]] inline UnsignedOf<V> bits_of(V x) {
  if constexpr (kScalar<V>) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  } else {
    return reinterpret_cast<BitsOf<V>>(x);
  }
}

template <class V>
[[gnu::always_inline]] inline V from_bits(UnsignedOf<V> bits) {
  if constexpr (kScalar<V>) {
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  } else {
    return reinterpret_cast<V>(bits);
  }
}

template <class V>
[[gnu::always_inline]] inline SignedOf<V> as_signed(UnsignedOf<V> bits) {
  if constexpr (kScalar<V>) {
    return static_cast<std::int64_t>(bits);
  } else {
    return reinterpret_cast<MaskOf<V>>(bits);
  }
}

// An integer of magnitude below 2^51 as a double, exactly: its two's
// complement in the low bits of 1.5 * 2^52, which the subtraction removes
// (no vector conversion of 64-bit integers below AVX-512DQ).
template <class V>
[[gnu::always_inline]] inline V small_integer(SignedOf<V> i) {
  if constexpr (kScalar<V>) {
    return static_cast<double>(i);
  } else {
    return from_bits<V>(bits_of(splat<V>(kShifter)) + reinterpret_cast<BitsOf<V>>(i)) - kShifter;
  }
}

template <class V>
[[gnu::always_inline]] inline bool any(TestOf<V> test) {
  if constexpr (kScalar<V>) {
    return test;
  } else {
    std::uint64_t all = 0;
    for (int l = 0; l < kWidthOf<V>; ++l) all |= static_cast<std::uint64_t>(test[l]);
    return all != 0;
  }
}

// The lanes whose argument lies in (0, 1), where the lane forms of the
// generators and of CondB6Prob serve; NaN lies outside.
template <class V>
[[gnu::always_inline]] inline TestOf<V> inside_open_unit(V x) {
  return (x > 0.0) & (x < 1.0);
}

// The lanes holding a normal double: not zero, subnormal, infinite or NaN.
template <class V>
[[gnu::always_inline]] inline TestOf<V> normal_size(V x) {
  const V size = magnitude(x);
  return (size >= 0x1p-1022) & (size < HUGE_VAL);
}

// recompute(l) for each lane l that `special` marks: the lanes a lane form
// leaves to the scalar routine.  Vectors only; one test when no lane is marked.
template <class V, class Recompute>
[[gnu::always_inline]] inline void recompute_special(const Special<V>& special,
                                                     const Recompute& recompute) {
  if (!any<V>(special.lanes)) return;
  for (int l = 0; l < kWidthOf<V>; ++l) {
    if (special.lanes[l]) recompute(l);
  }
}

// V in a position that deduces nothing, so that a double operand converts.
template <class V>
struct PlainType {
  using type = V;
};
template <class V>
using Plain = typename PlainType<V>::type;

template <class V>
struct DoubleDouble {
  V hi;
  V lo;
  [[gnu::always_inline]] V value() const { return hi + lo; }
};

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> choose(TestOf<V> test, const DoubleDouble<V>& yes,
                                                     const DoubleDouble<V>& no) {
  return {choose<V>(test, yes.hi, no.hi), choose<V>(test, yes.lo, no.lo)};
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> lift(const DoubleDouble<double>& x) {
  return {lift<V>(x.hi), lift<V>(x.lo)};
}

// a + b exactly, for |a| >= |b| or a = 0.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> fast_two_sum(V a, V b) {
  const V s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly (Knuth).
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> two_sum(V a, V b) {
  const V s = a + b;
  const V b_part = s - a;
  return {s, (a - (s - b_part)) + (b - b_part)};
}

// a * b exactly (Dekker), for |a|, |b| below 2^995: the library is built
// without contraction and, in its baseline variant, without the fused
// multiply-add instruction, whose library call would cost more than the
// splitting; every variant splits, so that all give the same bits.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> two_prod(V a, V b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const V p = a * b;
  const V ca = kSplit * a;
  const V a_hi = ca - (ca - a);
  const V a_lo = a - a_hi;
  const V cb = kSplit * b;
  const V b_hi = cb - (cb - b);
  const V b_lo = b - b_hi;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// a * b exactly by a multiply-add policy: one fused multiply-add where the
// policy fuses, two_prod's splitting otherwise.  For vector forms that need not
// give the baseline variant's bits; the scalar routines' forms use two_prod.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline DoubleDouble<V> exact_product(V a, V b) {
  if constexpr (std::is_same_v<MultiplyAdd, FusedMultiplyAdd>) {
    const V p = a * b;
    return {p, MultiplyAdd::apply(a, b, -p)};
  } else {
    return two_prod(a, b);
  }
}

// hi + lo renormalised; an infinite or NaN hi keeps no lower part in the
// scalar form, so that the lower parts' NaNs from inf - inf never reach hi.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> renormalised(V hi, V lo) {
  if constexpr (kScalar<V>) {
    if (!std::isfinite(hi)) return {hi, 0};
  }
  return fast_two_sum(hi, lo);
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator-(const DoubleDouble<V>& a) {
  return {-a.hi, -a.lo};
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator+(const DoubleDouble<V>& a,
                                                        const DoubleDouble<V>& b) {
  const DoubleDouble<V> s = two_sum(a.hi, b.hi);
  return renormalised(s.hi, s.lo + (a.lo + b.lo));
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator+(const DoubleDouble<V>& a, Plain<V> b) {
  const DoubleDouble<V> s = two_sum(a.hi, b);
  return renormalised(s.hi, s.lo + a.lo);
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator+(Plain<V> a, const DoubleDouble<V>& b) {
  return b + a;
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator*(const DoubleDouble<V>& a, Plain<V> b) {
  const DoubleDouble<V> p = two_prod(a.hi, b);
  return renormalised(p.hi, p.lo + a.lo * b);
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator/(const DoubleDouble<V>& a, Plain<V> b) {
  const V q = a.hi / b;
  const DoubleDouble<V> p = two_prod(q, b);
  return renormalised(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> operator*(const DoubleDouble<V>& a,
                                                        const DoubleDouble<V>& b) {
  const DoubleDouble<V> p = two_prod(a.hi, b.hi);
  return renormalised(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// log(x) as a double-double.  With x = m 2^e and m in [sqrt(1/2), sqrt(2)),
// log(x) = e ln 2 + 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716: e times
// the upper 32 bits of ln 2 is exact, s is carried to 106 bits, and the
// series 2 s (1 + s^2 / 3 + ...) beyond its first term, at most 1% of it, is
// summed in double: the sum holds ln x to 2^-56.5 of its size at worst
// (measured against mpmath over 2e5 arguments; the most near m = sqrt(2),
// where |s| is largest and 2 s cancels half of e ln 2).  0, infinities,
// negative values and NaN are special: the scalar form gives std::log's
// result with no lower part.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> log_dd(V x, Special<V>& special) {
  if constexpr (kScalar<V>) {
    if (!(x > 0 && x < HUGE_VAL)) return {std::log(x), 0};
  } else {
    special.mark(negation<V>((x > 0) & (x < HUGE_VAL)));
  }
  // x = m 2^e from the bits, without a branch on m: subtracting the bits of
  // sqrt(1/2) makes the exponent field count from there.  Subnormals are
  // scaled into the normal range first.
  const TestOf<V> subnormal = x < 0x1p-1022;
  x = choose<V>(subnormal, x * 0x1p54, x);
  constexpr std::uint64_t kSqrtHalfBits = 0x3fe6a09e667f3bcdULL;
  UnsignedOf<V> bits = bits_of(x);
  const UnsignedOf<V> offset = bits - kSqrtHalfBits;
  const V exponent =
      choose<V>(subnormal, lift<V>(-54), lift<V>(0)) + small_integer<V>(as_signed<V>(offset) >> 52);
  bits -= offset & (0xfffULL << 52);
  const V m = from_bits<V>(bits);  // in [sqrt(1/2), sqrt(2))
  const V f = m - 1.0;             // exact
  // 1 has the larger exponent or that of m, so the short sum is exact.
  const DoubleDouble<V> denominator = fast_two_sum(lift<V>(1), m);
  // One division, off the chain: the rounding of f times the reciprocal is
  // what s_low takes up, from the exact residual f - s (m + 1).
  const V reciprocal = 1.0 / denominator.hi;
  const V s = f * reciprocal;
  const DoubleDouble<V> back = two_prod(s, denominator.hi);
  const V s_low = (((f - back.hi) - back.lo) - s * denominator.lo) * reciprocal;
  // The series in z = s^2 by Estrin's scheme, for a short dependency chain.
  const V z = s * s;
  const V z2 = z * z;
  const V z4 = z2 * z2;
  const V z8 = z4 * z4;
  const V low = (2.0 / 3 + z * (2.0 / 5)) + z2 * (2.0 / 7 + z * (2.0 / 9));
  const V middle = (2.0 / 11 + z * (2.0 / 13)) + z2 * (2.0 / 15 + z * (2.0 / 17));
  const V high = (2.0 / 19 + z * (2.0 / 21)) + z2 * (2.0 / 23);
  const V series = (low + z4 * middle) + z8 * high;
  // |e ln 2| >= 0.69 > |2 s| unless e = 0: the short sum is exact.
  const DoubleDouble<V> lead = fast_two_sum(exponent * kLn2Hi, 2.0 * s);
  return fast_two_sum(lead.hi, lead.lo + (exponent * kLn2Lo + (2.0 * s_low + s * z * series)));
}

// log(x) for a double-double x > 0: log(hi) + lo / hi, whose next term,
// (lo / hi)^2 / 2, is below 2^-107.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> log_dd(const DoubleDouble<V>& x,
                                                     Special<V>& special) {
  const DoubleDouble<V> log_hi = log_dd(x.hi, special);
  if constexpr (kScalar<V>) {
    if (x.lo == 0 || !std::isfinite(x.hi)) return log_hi;
    return log_hi + x.lo / x.hi;
  } else {
    return choose(x.lo == 0, log_hi, log_hi + x.lo / x.hi);
  }
}

// The sign of a factor and the logarithm of its magnitude, so that factors
// that are negative outside a family's copula range keep their sign.
template <class V>
struct SignedLog {
  V sign;
  DoubleDouble<V> log;
};

template <class V>
[[gnu::always_inline]] inline SignedLog<V> signed_log(const DoubleDouble<V>& x,
                                                      Special<V>& special) {
  if constexpr (kScalar<V>) {
    if (x.hi < 0) return {-1, log_dd(-x, special)};
    return {1, log_dd(x, special)};
  } else {
    const TestOf<V> negative = x.hi < 0;
    return {choose<V>(negative, lift<V>(-1), lift<V>(1)), log_dd(choose(negative, -x, x), special)};
  }
}

template <class V>
[[gnu::always_inline]] inline SignedLog<V> lift(const SignedLog<double>& x) {
  return {lift<V>(x.sign), lift<V>(x.log)};
}

// b log(a) from a double-double log(a); 0 for b = 0, so that a^0 is 1
// whatever a is, as with pow.  A non-finite log(a) came from a special
// argument of log_dd.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> scaled_log(double b, const DoubleDouble<V>& log_a) {
  if (b == 0) return {lift<V>(0), lift<V>(0)};
  if constexpr (kScalar<V>) {
    if (!std::isfinite(log_a.hi)) return {b * log_a.hi, 0};
  }
  return log_a * lift<V>(b);
}

// exp(y) as 2^k (1 + e) for a double-double y with |y| < 708, where
// e = expm1(r) for y = k ln 2 + r and |r| <= ln(2) / 2:
// e = r + r^2 / 2 + r^3 (1 / 3! + ... + r^12 / 15!), the first two terms to
// 106 bits and the rest, at most 1% of the sum, in double.
template <class V>
struct ReducedExp {
  DoubleDouble<V> e;  // expm1(r)
  V k;
  V scale;  // 2^k
};

template <class V>
[[gnu::always_inline]] inline ReducedExp<V> reduced_exp(const DoubleDouble<V>& y) {
  const V shifted = y.hi * kLog2e + kShifter;
  const V k = shifted - kShifter;
  const DoubleDouble<V> r = two_sum(y.hi - k * kLn2Hi, y.lo - k * kLn2Lo);
  const DoubleDouble<V> square = two_prod(r.hi, r.hi);
  const V x = r.hi;
  const V x2 = x * x;
  const V x4 = x2 * x2;
  const V x8 = x4 * x4;
  const V c0 = (1.0 / 6 + x * (1.0 / 24)) + x2 * (1.0 / 120 + x * (1.0 / 720));
  const V c1 = (1.0 / 5040 + x * (1.0 / 40320)) + x2 * (1.0 / 362880 + x * (1.0 / 3628800));
  const V c2 = (1.0 / 39916800 + x * (1.0 / 479001600)) +
               x2 * (1.0 / 6227020800 + x * (1.0 / 87178291200)) + x4 * (1.0 / 1307674368000);
  const V tail = x * x2 * ((c0 + x4 * c1) + x8 * c2);
  // r + r^2 / 2 + tail, the square's lower part with 2 r.hi r.lo added.
  const DoubleDouble<V> half_square{0.5 * square.hi, 0.5 * square.lo + r.hi * r.lo};
  // 2^k from the integer in the low bits of `shifted`.
  constexpr std::uint64_t kRoundBits = 0x4338000000000000ULL;
  const V scale = from_bits<V>((bits_of(shifted) - kRoundBits + 1023) << 52);
  // Each sum's first term has the larger exponent (r^2 / 2 < r / 5 and the
  // tail below r^3 / 5), so the short sums are exact and give the bits of
  // r + half_square + tail.
  const DoubleDouble<V> lead = fast_two_sum(r.hi, half_square.hi);
  const DoubleDouble<V> quadratic = renormalised(lead.hi, lead.lo + (r.lo + half_square.lo));
  const DoubleDouble<V> sum = fast_two_sum(quadratic.hi, tail);
  return {renormalised(sum.hi, sum.lo + quadratic.lo), k, scale};
}

// 1 + e for |e| < 1/2: 1 has the larger exponent, so the short sum is exact
// and gives the bits of the general one.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> one_plus(const DoubleDouble<V>& e) {
  const DoubleDouble<V> s = fast_two_sum(lift<V>(1), e.hi);
  return renormalised(s.hi, s.lo + e.lo);
}

// expm1(y) as a double-double: e itself for k = 0, else 2^k (1 + e) - 1,
// which cancels at most two bits.  Beyond |y| = 708 the scalar form takes
// std::expm1 of hi.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> expm1_dd(const DoubleDouble<V>& y,
                                                       Special<V>& special) {
  if constexpr (kScalar<V>) {
    if (!(std::fabs(y.hi) < 708)) return {std::expm1(y.hi), 0};
  } else {
    special.mark(negation<V>(magnitude(y.hi) < 708));
  }
  const ReducedExp<V> x = reduced_exp(y);
  if constexpr (kScalar<V>) {
    if (x.k == 0) return x.e;
    return one_plus(x.e) * x.scale + -1.0;  // the scaling is exact
  } else {
    return choose(x.k == 0, x.e, one_plus(x.e) * x.scale + lift<V>(-1));
  }
}

// exp(y) as a double-double; beyond |y| = 708 the scalar form takes
// std::exp of hi.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> exp_wide(const DoubleDouble<V>& y,
                                                       Special<V>& special) {
  if constexpr (kScalar<V>) {
    if (!(std::fabs(y.hi) < 708)) return {std::exp(y.hi), 0};
  } else {
    special.mark(negation<V>(magnitude(y.hi) < 708));
  }
  const ReducedExp<V> x = reduced_exp(y);
  return one_plus(x.e) * x.scale;
}

// exp(y) for a double-double y, rounded once: 2^k times the rounded
// double-double 1 + e, a normal double for |y| < 708, so that the scaling is
// exact.  Beyond |y| = 708 the scalar form takes exp(hi) (1 + lo), with
// |lo| <= 2^-53 |hi| so that the next term is below 2^-100.
template <class V>
[[gnu::always_inline]] inline V exp_dd(const DoubleDouble<V>& y, Special<V>& special) {
  if constexpr (kScalar<V>) {
    if (!(std::fabs(y.hi) < 708)) {
      const double e = std::exp(y.hi);
      return e < HUGE_VAL && std::isfinite(y.hi) ? e + e * y.lo : e;
    }
  } else {
    special.mark(negation<V>(magnitude(y.hi) < 708));
  }
  const ReducedExp<V> x = reduced_exp(y);
  return one_plus(x.e).value() * x.scale;
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_DOUBLE_DOUBLE_H
