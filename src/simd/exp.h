// The vector exponential, written once over a multiply-add policy.
#ifndef TARPO_SIMD_EXP_H
#define TARPO_SIMD_EXP_H

#include <cstdint>

#include "simd/lanes.h"
#include "simd/taylor.h"

namespace tarpo::simd {
namespace {

// Adding it rounds a double of magnitude below 2^51 to an integer, which then
// sits in the low bits.
inline constexpr double kShifter = 0x1.8p52;
// ln 2 in two parts: the high one has 32 significant bits, so its product by
// any whole number below 2^20 (or a sixteenth of one) is exact.
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kLog2e = 1.4426950408889634074;

// 2^n for whole n in [-1022, 1023] from the bits of n + kShifter.
template <class V>
[[gnu::always_inline]] inline V power_of_two(BitsOf<V> shifted) {
  return reinterpret_cast<V>((shifted << 52) + (std::uint64_t{1023} << 52));
}

// Whether every lane of |x| <= bound (NaN lanes fail it).
template <class V>
[[gnu::always_inline]] inline bool all_within(V x, double bound) {
  const MaskOf<V> inside = abs(x) <= bound;
#if defined(__AVX__)
  if constexpr (kWidthOf<V> == 4) {
    return _mm256_movemask_pd(reinterpret_cast<__m256d>(inside)) == 0xf;
  }
#endif
#if defined(__SSE2__)
  if constexpr (kWidthOf<V> == 2) return _mm_movemask_pd(reinterpret_cast<__m128d>(inside)) == 0x3;
#endif
  bool all = true;
  for (int l = 0; l < kWidthOf<V>; ++l) all = all && inside[l] != 0;
  return all;
}

// p * 2^n for whole n in [-1077, 1025], correctly rounded: 2^n in two normal
// factors, so that only the last product rounds, and only when the result is
// subnormal or overflows.
template <class V>
[[gnu::always_inline]] inline V times_power_of_two(V p, V n) {
  const V half = (n * 0.5 + kShifter) - kShifter;
  const V rest = n - half;
  return (p * power_of_two<V>(reinterpret_cast<BitsOf<V>>(half + kShifter))) *
         power_of_two<V>(reinterpret_cast<BitsOf<V>>(rest + kShifter));
}

#if defined(__AVX512F__)
// 2^(j/16) for j = 0..15, each rounded (high) with its rounding error rounded
// (low), as the two halves of a 16-entry table for vpermt2pd.
alignas(64) inline constexpr double kExp2SixteenthsHi[16] = {
    0x1.0000000000000p+0, 0x1.0b5586cf9890fp+0, 0x1.172b83c7d517bp+0, 0x1.2387a6e756238p+0,
    0x1.306fe0a31b715p+0, 0x1.3dea64c123422p+0, 0x1.4bfdad5362a27p+0, 0x1.5ab07dd485429p+0,
    0x1.6a09e667f3bcdp+0, 0x1.7a11473eb0187p+0, 0x1.8ace5422aa0dbp+0, 0x1.9c49182a3f090p+0,
    0x1.ae89f995ad3adp+0, 0x1.c199bdd85529cp+0, 0x1.d5818dcfba487p+0, 0x1.ea4afa2a490dap+0};
alignas(64) inline constexpr double kExp2SixteenthsLo[16] = {0.0,
                                                             0x1.8a62e4adc610bp-54,
                                                             -0x1.19041b9d78a76p-55,
                                                             0x1.9b07eb6c70573p-54,
                                                             0x1.6f46ad23182e4p-55,
                                                             0x1.ada0911f09ebcp-55,
                                                             0x1.d4397afec42e2p-56,
                                                             0x1.6324c054647adp-54,
                                                             -0x1.bdd3413b26456p-54,
                                                             -0x1.41577ee04992fp-55,
                                                             0x1.6e9f156864b27p-54,
                                                             0x1.c7c46b071f2bep-56,
                                                             0x1.7a1cd345dcc81p-54,
                                                             0x1.11065895048ddp-55,
                                                             0x1.2ed02d75b3707p-55,
                                                             -0x1.e9c23179c2893p-54};

// The table entry of each lane's low four bits of `index`.
[[gnu::always_inline]] inline __m512d sixteenth_entry(const double (&table)[16], __m512i index) {
  return _mm512_mask_permutex2var_pd(_mm512_load_pd(table), 0xff, index, _mm512_load_pd(table + 8));
}

// exp(x) for x clamped to [-746, 710] as x = (k + j/16) ln 2 + r, |r| <= ln2/32:
// 2^(j/16) from the table, exp(r) - 1 by its Taylor series to r^7
// (truncation below 1.3e-18), and 2^k by scalef, which rounds subnormal
// results once and overflows to infinity.  Fewer steps than the series of the
// wider reduction, and about 0.5 ulp.
template <class MultiplyAdd>
[[gnu::always_inline]] inline __m512d exp_by_sixteenths(__m512d x) {
  const auto mul_add = [](__m512d a, __m512d b, __m512d c) { return MultiplyAdd::apply(a, b, c); };
  // Adding 1.5 * 2^48 rounds to a sixteenth: the low four bits of the sum are
  // j and the sum less the constant is k + j/16, whose floor scalef takes.
  constexpr double kSixteenthShifter = 0x1.8p48;
  const __m512d shifted = mul_add(x, splat<__m512d>(kLog2e), splat<__m512d>(kSixteenthShifter));
  const __m512d m = shifted - kSixteenthShifter;
  const __m512d r = mul_add(m, splat<__m512d>(-kLn2Lo), mul_add(m, splat<__m512d>(-kLn2Hi), x));
  const __m512i index = _mm512_castpd_si512(shifted);
  const __m512d high = sixteenth_entry(kExp2SixteenthsHi, index);
  const __m512d low = sixteenth_entry(kExp2SixteenthsLo, index);
  const auto term = [&](int odd, int even) {
    return mul_add(r, splat<__m512d>(inverse_factorial(odd)),
                   splat<__m512d>(inverse_factorial(even)));
  };
  const __m512d r2 = r * r;
  const __m512d tail = mul_add(r2, mul_add(r2, term(7, 6), term(5, 4)), term(3, 2));
  const __m512d expm1 = mul_add(r2, tail, r);
  const __m512d value = mul_add(high, expm1, low) + high;
  return _mm512_mask_scalef_pd(value, 0xff, value, m);  // see at_least
}
#endif

// exp(x) of every lane from arithmetic alone: within 2 ulp of the correctly
// rounded value for every x, subnormal, zero and infinite results included
// (for subnormal results the ulp is 2^-1074); NaN gives NaN.  With the plain
// policy every step rounds separately; the fused one rounds the reduction and
// each step of the series once.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline V exp(V x) {
  const auto mul_add = [](V a, V b, V c) { return MultiplyAdd::apply(a, b, c); };
  // Outside [-746, 710] the result is 0 or infinity, and the clamp keeps the
  // exponent arithmetic below in range.  A NaN passes it.
  x = at_most(at_least(x, -746.0), 710.0);
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8) return exp_by_sixteenths<MultiplyAdd>(x);
#endif
  const V shifted = mul_add(x, splat<V>(kLog2e), splat<V>(kShifter));
  const V n = shifted - kShifter;
  const V r = mul_add(n, splat<V>(-kLn2Lo), mul_add(n, splat<V>(-kLn2Hi), x));  // |r| <= 0.347
  // Taylor series to r^13 (truncation error below 5e-18), its tail summed by
  // Estrin's scheme to keep the chain of dependent operations short.
  // term(k + 1, k) = r / (k + 1)! + 1 / k!
  const auto term = [&](int odd, int even) {
    return mul_add(r, splat<V>(inverse_factorial(odd)), splat<V>(inverse_factorial(even)));
  };
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V t01 = term(3, 2);
  const V t23 = term(5, 4);
  const V t45 = term(7, 6);
  const V t67 = term(9, 8);
  const V t89 = term(11, 10);
  const V t1011 = term(13, 12);
  const V t03 = mul_add(t23, r2, t01);
  const V t47 = mul_add(t67, r2, t45);
  const V t811 = mul_add(t1011, r2, t89);
  const V tail = mul_add(t811, r8, mul_add(t47, r4, t03));
  const V p = 1.0 + mul_add(r2, tail, r);
  // Within |x| <= 707 (|n| <= 1020) 2^n is one normal factor and the product
  // is exact, as in the two-factor form; the rest is rare.
  if (all_within(x, 707.0)) return p * power_of_two<V>(reinterpret_cast<BitsOf<V>>(shifted));
  return times_power_of_two(p, n);
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_EXP_H
