// The vector natural logarithm, written once over a multiply-add policy, with
// its result also as an unevaluated sum of two doubles for the powers built on
// it.
#ifndef TARPO_SIMD_LOG_H
#define TARPO_SIMD_LOG_H

#include <cstdint>
#include <type_traits>

#include "simd/double_double.h"
#include "simd/exp.h"
#include "simd/lanes.h"
#include "simd/taylor.h"
#if defined(__AVX512F__)
#include "simd/log_table.h"
#endif

namespace tarpo::simd {
namespace {

#if defined(__AVX512F__)
// The entry of each lane's interval in a table of 32 (log_table.h): the low
// four bits of `index` pick one of 16 in each half by two register permutes,
// and `upper` the half.
[[gnu::always_inline]] inline __m512d log_table_entry(const double (&table)[32], __m512i index,
                                                      __mmask8 upper) {
  const __m512d lower_half =
      _mm512_permutex2var_pd(_mm512_load_pd(table), index, _mm512_load_pd(table + 8));
  const __m512d upper_half =
      _mm512_permutex2var_pd(_mm512_load_pd(table + 16), index, _mm512_load_pd(table + 24));
  return _mm512_mask_blend_pd(upper, lower_half, upper_half);
}

// log_parts_of_normal on AVX-512 with FMA, by a table of 32 intervals of m
// (log_table.h, made by scripts/log_table.py): x = 2^k m, ln x = k ln 2 +
// ln c + ln(1 + r) with r = m f - 1 exact in one fused multiply-add (f = 1/c
// has few bits), |r| <= 0.022, and k ln2_hi + ln c's high part exact too.
// No division, and a polynomial of degree 7 for ln(1 + r) beyond r - r^2/2,
// where the wider form needs s = f / (2 + f) in two parts and a longer series.
// Within 2^-58 of ln x, plus 2^-100 (measured 2^-59.3 against mpmath: the
// most near 1, where ln(1 + r) nearly cancels ln c; 2^-62 elsewhere), where
// the wider form measures 2^-56.5.
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> log_parts_by_table(V scaled, V exponent_shift) {
  static_assert(kLogSeriesTerms == 8, "the polynomial below has 8 terms");
  const auto mul_add = [](V a, V b, V c) { return FusedMultiplyAdd::apply(a, b, c); };
  using Bits = BitsOf<V>;
  const Bits offset = reinterpret_cast<Bits>(scaled) - kLogTableBase;
  const V k = small_integer<V>(reinterpret_cast<SignedOf<V>>(offset) >> 52) - exponent_shift;
  const V m = reinterpret_cast<V>((offset & 0x000fffffffffffffu) + kLogTableBase);
  const __m512i index = reinterpret_cast<__m512i>(offset >> 47);
  const __mmask8 upper = _mm512_test_epi64_mask(reinterpret_cast<__m512i>(offset),
                                                _mm512_set1_epi64(std::int64_t{1} << 51));
  const V factor = log_table_entry(kLogTableFactor, index, upper);
  const V high = log_table_entry(kLogTableHigh, index, upper);
  const V low = log_table_entry(kLogTableLow, index, upper);
  const V r = mul_add(m, factor, splat<V>(-1.0));  // exact
  // ln(1 + r) - r = -r^2/2 + r^3 g(r), g by the polynomial of log_table.h,
  // with -r^2/2 left to the last fused multiply-add, so that it rounds once.
  const auto c = [](int j) { return splat<V>(kLogSeries[j]); };
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V c01 = mul_add(r, c(1), c(0));
  const V c23 = mul_add(r, c(3), c(2));
  const V c45 = mul_add(r, c(5), c(4));
  const V c67 = mul_add(r, c(7), c(6));
  const V c03 = mul_add(c23, r2, c01);
  const V c47 = mul_add(c67, r2, c45);
  const V cubic = (r * r2) * mul_add(c47, r4, c03);
  // k ln2_hi + ln c's high part is exact (both on the grid of 2^-32), and at
  // least r's exponent where it is not 0 (log_table.py checks).
  const DoubleDouble<V> lead = fast_two_sum(mul_add(k, splat<V>(kLn2Hi), high), r);
  const V rest = mul_add(-0.5 * r, r, lead.lo + (mul_add(k, splat<V>(kLn2Lo), low) + cubic));
  return fast_two_sum(lead.hi, rest);
}
#endif

// ln(scaled) - exponent_shift ln 2 as hi + lo for `scaled` positive, normal
// and finite, within 2^-56 of its size plus 2^-100 (measured 2^-56.5 against
// mpmath and long double, the most where |s| is largest: the tail below,
// about 1% of the whole, rounds in one part); for any other `scaled` the result has no
// meaning (callers that know their argument is normal skip log_parts' special
// cases).
//
// x = m 2^k with m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), and
// ln(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| <= 0.1716: the leading 2 s
// is carried in two parts, and the series tail 2 s^3 (1/3 + s^2/5 + ...), at
// most 1% of the total, in one.  The tail's Taylor series to s^23 leaves a
// truncation error below 2^-60 of the result.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline DoubleDouble<V> log_parts_of_normal(V scaled,
                                                                  V exponent_shift = V{}) {
  const auto mul_add = [](V a, V b, V c) { return MultiplyAdd::apply(a, b, c); };
  using Bits = BitsOf<V>;
  constexpr std::uint64_t kSqrtHalfBits = 0x3fe6a09e667f3bcdu;
  const Bits offset = reinterpret_cast<Bits>(scaled) - kSqrtHalfBits;
  // k + 1023 in the low bits; read as a double next to 2^52 it is exact.
  const Bits biased = (offset + (std::uint64_t{1023} << 52)) >> 52;
  const V k =
      reinterpret_cast<V>(biased | 0x4330000000000000u) - (0x1p52 + 1023.0) - exponent_shift;
  const V m = reinterpret_cast<V>((offset & 0x000fffffffffffffu) + kSqrtHalfBits);
  const V f = m - 1.0;
  // s = f / (2 + f) in two parts: 2 + f exactly as d + d_low, then the
  // remainder of the division, exact with a fused multiply-add.
  // s need not be the rounded quotient: s_low takes what it misses.
  const DoubleDouble<V> d = fast_two_sum(splat<V>(2.0), f);
  const V inverse = 1.0 / d.hi;
  const V s = f * inverse;
  const DoubleDouble<V> sd = exact_product<MultiplyAdd>(s, d.hi);
  const V s_low = (((f - sd.hi) - sd.lo) - s * d.lo) * inverse;
  const V z = s * s;
  const auto c = [](int j) { return 2.0 / (2 * j + 3); };
  const V z2 = z * z;
  const V z4 = z2 * z2;
  const V z8 = z4 * z4;
  const V c01 = mul_add(z, splat<V>(c(1)), splat<V>(c(0)));
  const V c23 = mul_add(z, splat<V>(c(3)), splat<V>(c(2)));
  const V c45 = mul_add(z, splat<V>(c(5)), splat<V>(c(4)));
  const V c67 = mul_add(z, splat<V>(c(7)), splat<V>(c(6)));
  const V c89 = mul_add(z, splat<V>(c(9)), splat<V>(c(8)));
  const V c03 = mul_add(c23, z2, c01);
  const V c47 = mul_add(c67, z2, c45);
  const V c810 = mul_add(splat<V>(c(10)), z2, c89);
  const V series = mul_add(c810, z8, mul_add(c47, z4, c03));
  const V tail = (s * z) * series;
  // ln 2 in two parts (exp.h); k * kLn2Hi is exact for |k| < 2^11.
  const DoubleDouble<V> lead = two_sum(k * kLn2Hi, 2.0 * s);
  const V low = lead.lo + mul_add(k, splat<V>(kLn2Lo), mul_add(splat<V>(2.0), s_low, tail));
  return fast_two_sum(lead.hi, low);
}

// ln(x) of every lane as hi + lo: for normal and subnormal x > 0 the sum is
// within 2^-56 |ln x| + 2^-100 of ln x (hi alone within 1 ulp); ln 0 = -inf,
// ln inf = inf, and negative x or NaN give NaN, each with lo = 0.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline DoubleDouble<V> log_parts(V x) {
  // Subnormals are scaled into the normal range first.
  const MaskOf<V> subnormal = x < 0x1p-1022;
  const DoubleDouble<V> sum = log_parts_of_normal<MultiplyAdd>(
      select<V>(subnormal, x * 0x1p54, x), select<V>(subnormal, splat<V>(54.0), V{}));
  // 0 gives -inf, inf gives inf, the rest outside (0, inf) NaN.
  constexpr double kInf = __builtin_inf();
  const MaskOf<V> regular = (x > 0) & (x < kInf);
  const V special = select<V>(x == 0, splat<V>(-kInf),
                              select<V>(x == kInf, splat<V>(kInf), splat<V>(__builtin_nan(""))));
  return {select<V>(regular, sum.hi, special), select<V>(regular, sum.lo, V{})};
}

// ln(x) of every lane: within 1 ulp of the correctly rounded value for every
// positive x, subnormal included; ln 0 = -inf, ln inf = inf, negative x and
// NaN give NaN.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline V log(V x) {
  return log_parts<MultiplyAdd>(x).hi;
}

// exp(hi + lo) for |lo| small against 1: exp(hi) (1 + lo), within 3 ulp of
// the correctly rounded value where exp(hi) is a normal double.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline V exp_parts(DoubleDouble<V> y) {
  const V e = exp<MultiplyAdd>(y.hi);
  return select<V>(e < __builtin_inf(), MultiplyAdd::apply(e, y.lo, e), e);
}

#if defined(__AVX512F__)
// exp_to_parts on AVX-512 with FMA, by sixteenths of ln 2 (exp.h's table of
// 2^(j/16) in two parts, and scalef, which also gives 0 far below and
// infinity far above): |r| <= ln2/32 needs the series only to r^8, and
// exp(r) - 1 - r, below 2^-12, in one part.  About two thirds of the
// operations of the wider reduction, and within 2^-61 (2^(j/16) (1 + r) in
// two parts, the rest rounding below 2^-64).
template <class V>
[[gnu::always_inline]] inline DoubleDouble<V> exp_to_parts_by_sixteenths(DoubleDouble<V> y) {
  const ExpConstants* c = exp_constants();
  const auto k = [](const Splat& s) { return constant<V>(s); };
  const auto mul_add = [](V a, V b, V d) { return FusedMultiplyAdd::apply(a, b, d); };
  // y = (n + j/16) ln 2 + r, with m = n + j/16 and j the low four bits of
  // the shifted sum (exp_by_sixteenths).
  const V shifted = mul_add(y.hi, k(c->log2e), k(c->sixteenth_shifter));
  const V m = shifted - k(c->sixteenth_shifter);
  const V r_high = mul_add(m, k(c->minus_ln2_hi), y.hi);  // exact
  const DoubleDouble<V> r = fast_two_sum(r_high, mul_add(m, k(c->minus_ln2_lo), y.lo));
  const __m512i index = _mm512_castpd_si512(shifted);
  const V high = sixteenth_entry(kExp2SixteenthsHi, index);
  const V low = sixteenth_entry(kExp2SixteenthsLo, index);
  // exp(r) - 1 - r = r^2 (1/2 + r/6 + ... + r^6/8!), truncated below 2^-68.
  const auto term = [&](int odd, int even) {
    return mul_add(r.hi, k(c->inverse_factorial[odd]), k(c->inverse_factorial[even]));
  };
  const V r2 = r.hi * r.hi;
  const V r4 = r2 * r2;
  const V upper = mul_add(splat<V>(inverse_factorial(8)), r2, term(7, 6));
  const V quadratic = r2 * mul_add(upper, r4, mul_add(term(5, 4), r2, term(3, 2)));
  // 2^(j/16) (1 + r + quadratic) with 2^(j/16) r exact in two parts.
  const DoubleDouble<V> scaled_r = exact_product<FusedMultiplyAdd>(high, r.hi);
  const DoubleDouble<V> lead = fast_two_sum(high, scaled_r.hi);
  const V rest = lead.lo + (scaled_r.lo + mul_add(high, r.lo + quadratic, mul_add(low, r.hi, low)));
  const DoubleDouble<V> sum = fast_two_sum(lead.hi, rest);
  return {_mm512_mask_scalef_pd(sum.hi, 0xff, sum.hi, m),
          _mm512_mask_scalef_pd(sum.lo, 0xff, sum.lo, m)};  // see at_least
}
#endif

// exp(hi + lo) as hi + lo, within 2^-58 of it relative, for hi + lo in
// [-700, 700]; far below it 0, far above infinity, NaN for NaN.  The
// reduction of exp() with the reduced argument r in two parts, and the series
// 1 + r + r^2/2 + r^3 (1/6 + ...) with its first three terms carried in two
// parts: the rest is at most 1% of the whole.  Its scaling is exact only for
// |hi| up to about 745, so hi is clamped to [-746, 710] first.  AVX-512 with
// FMA takes the shorter form above.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline DoubleDouble<V> exp_to_parts(DoubleDouble<V> y) {
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8 && std::is_same_v<MultiplyAdd, FusedMultiplyAdd>) {
    return exp_to_parts_by_sixteenths(y);
  }
#endif
  y.hi = at_most(at_least(y.hi, -746.0), 710.0);
  const auto mul_add = [](V a, V b, V c) { return MultiplyAdd::apply(a, b, c); };
  const V n = mul_add(y.hi, splat<V>(kLog2e), splat<V>(kShifter)) - kShifter;
  const V r_high = mul_add(n, splat<V>(-kLn2Hi), y.hi);  // exact
  const DoubleDouble<V> r = fast_two_sum(r_high, mul_add(n, splat<V>(-kLn2Lo), y.lo));
  const auto term = [&](int odd, int even) {
    return mul_add(r.hi, splat<V>(inverse_factorial(odd)), splat<V>(inverse_factorial(even)));
  };
  const V r2 = r.hi * r.hi;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V t34 = term(4, 3);
  const V t56 = term(6, 5);
  const V t78 = term(8, 7);
  const V t910 = term(10, 9);
  const V t1112 = term(12, 11);
  const V t36 = mul_add(t56, r2, t34);
  const V t710 = mul_add(t910, r2, t78);
  const V t1113 = mul_add(splat<V>(inverse_factorial(13)), r2, t1112);
  const V cubic = (r2 * r.hi) * mul_add(t1113, r8, mul_add(t710, r4, t36));
  const DoubleDouble<V> square = exact_product<MultiplyAdd>(r.hi, r.hi);
  const DoubleDouble<V> one_r = fast_two_sum(splat<V>(1.0), r.hi);
  const DoubleDouble<V> lead = fast_two_sum(one_r.hi, 0.5 * square.hi);
  const V low = one_r.lo + lead.lo + (r.lo + (mul_add(r.hi, r.lo, 0.5 * square.lo) + cubic));
  const DoubleDouble<V> sum = fast_two_sum(lead.hi, low);
  const ExpConstants* c = exp_constants();
  return {times_power_of_two(sum.hi, n, c), times_power_of_two(sum.lo, n, c)};
}

// (hi + lo) / b as hi + lo from b and inverse = 1 / b rounded, within 2^-104
// relative plus the error of lo: the remainder of the first quotient is exact.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline DoubleDouble<V> divided_parts(DoubleDouble<V> y, V b, V inverse) {
  const V q = y.hi * inverse;
  const DoubleDouble<V> qb = exact_product<MultiplyAdd>(q, b);
  return fast_two_sum(q, (((y.hi - qb.hi) - qb.lo) + y.lo) * inverse);
}

// b * (hi + lo) as hi + lo, within 2^-104 |b (hi + lo)| plus the error of lo.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline DoubleDouble<V> scaled_parts(V b, DoubleDouble<V> y) {
  const DoubleDouble<V> p = exact_product<MultiplyAdd>(b, y.hi);
  return fast_two_sum(p.hi, MultiplyAdd::apply(b, y.lo, p.lo));
}

// a^b for finite a > 0 as exp(b ln a) with ln a in two parts: within 3 ulp
// plus |b ln a| 2^-58 ulp (so within 4 ulp while |b ln a| <= 64) where the
// power is a normal double; a^0 = 1.  For a = 0, inf, negative or NaN the
// value has no meaning: callers keep such lanes apart.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline V pow(V a, V b) {
  const V power = exp_parts<MultiplyAdd>(scaled_parts<MultiplyAdd>(b, log_parts<MultiplyAdd>(a)));
  return select<V>(b == 0, splat<V>(1.0), power);
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_LOG_H
