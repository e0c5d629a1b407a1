// The vector exponential, written once over a multiply-add policy.
#ifndef TARPO_SIMD_EXP_H
#define TARPO_SIMD_EXP_H

#include <cstdint>

#include "simd/lanes.h"
#include "simd/taylor.h"

namespace tarpo::simd {
namespace {

// The exponential's constants as whole vectors of the widest set, read at
// every call through a pointer the compiler cannot see through (see
// exp_constants): inside a loop they are then operands in memory, loaded anew,
// and never registers held across iterations that would push the loop's own
// values (sums, coordinates) out to the stack.
struct alignas(64) Splat {
  double lane[8];
};
constexpr Splat splat_of(double v) { return {{v, v, v, v, v, v, v, v}}; }

struct ExpConstants {
  Splat lowest, highest, log2e, shifter, sixteenth_shifter, minus_ln2_hi, minus_ln2_lo;
  Splat inverse_factorial[8];  // 1 / k! for k < 8
  Splat series[10];
  Splat half, within;  // within: |x| <= 707, squared
};
alignas(64) inline constexpr ExpConstants kExpConstants = {
    splat_of(-746.0),
    splat_of(710.0),
    splat_of(kLog2e),
    splat_of(kShifter),
    splat_of(0x1.8p48),
    splat_of(-kLn2Hi),
    splat_of(-kLn2Lo),
    {splat_of(inverse_factorial(0)), splat_of(inverse_factorial(1)), splat_of(inverse_factorial(2)),
     splat_of(inverse_factorial(3)), splat_of(inverse_factorial(4)), splat_of(inverse_factorial(5)),
     splat_of(inverse_factorial(6)), splat_of(inverse_factorial(7))},
    // (exp(r) - 1 - r) / r^2 on |r| <= ln2/2 by the polynomial of degree 9
    // that interpolates it at the Chebyshev points (computed in 40 digits,
    // then rounded): exp(r) - 1 - r within 1.6e-17 of exp(r), a tenth of an
    // ulp, where the Taylor series needs degree 13 for as much.
    {splat_of(0x1.0000000000001p-1), splat_of(0x1.5555555555556p-3), splat_of(0x1.5555555553d68p-5),
     splat_of(0x1.11111111109b5p-7), splat_of(0x1.6c16c17889f40p-10),
     splat_of(0x1.a01a01a7c2f2ep-13), splat_of(0x1.a019b9148739fp-16),
     splat_of(0x1.71de0db2eafc6p-19), splat_of(0x1.28917ca046b86p-22),
     splat_of(0x1.af389eeb9e5e9p-26)},
    splat_of(0.5),
    splat_of(707.0 * 707.0),
};

// The table, as the compiler must take it to be: changed before every call.
[[gnu::always_inline]] inline const ExpConstants* exp_constants() {
  const ExpConstants* c = &kExpConstants;
  __asm__ volatile("" : "+r"(c));
  return c;
}

template <class V>
[[gnu::always_inline]] inline V constant(const Splat& s) {
  return load<V>(s.lane);
}

// 2^n for whole n in [-1022, 1023] from the bits of n + kShifter: n << 52
// plus the bits of 1.0, which are 1023 << 52 (the constant comes from memory,
// so no register holds it).
template <class V>
[[gnu::always_inline]] inline V power_of_two(BitsOf<V> shifted, V one) {
  return reinterpret_cast<V>((shifted << 52) + reinterpret_cast<BitsOf<V>>(one));
}

// Whether every lane has x^2 <= bound (NaN lanes fail it).
template <class V>
[[gnu::always_inline]] inline bool all_within(V x, V bound) {
  const MaskOf<V> inside = x * x <= bound;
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
[[gnu::always_inline]] inline V times_power_of_two(V p, V n, const ExpConstants* c) {
  const V shifter = constant<V>(c->shifter);
  const V one = constant<V>(c->inverse_factorial[0]);
  const V half = (n * constant<V>(c->half) + shifter) - shifter;
  const V rest = n - half;
  return (p * power_of_two<V>(reinterpret_cast<BitsOf<V>>(half + shifter), one)) *
         power_of_two<V>(reinterpret_cast<BitsOf<V>>(rest + shifter), one);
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
// wider reduction, and about 0.5 ulp (measured within 1).
template <class MultiplyAdd>
[[gnu::always_inline]] inline __m512d exp_by_sixteenths(__m512d x, const ExpConstants* c) {
  using V = __m512d;
  const auto mul_add = [](V a, V b, V d) { return MultiplyAdd::apply(a, b, d); };
  const auto k = [](const Splat& s) { return constant<V>(s); };
  // Adding 1.5 * 2^48 rounds to a sixteenth: the low four bits of the sum are
  // j and the sum less the constant is k + j/16, whose floor scalef takes.
  const V shifted = mul_add(x, k(c->log2e), k(c->sixteenth_shifter));
  const V m = shifted - k(c->sixteenth_shifter);
  const V r = mul_add(m, k(c->minus_ln2_lo), mul_add(m, k(c->minus_ln2_hi), x));
  const __m512i index = _mm512_castpd_si512(shifted);
  const V high = sixteenth_entry(kExp2SixteenthsHi, index);
  const V low = sixteenth_entry(kExp2SixteenthsLo, index);
  // term(k + 1, k) = r / (k + 1)! + 1 / k!
  const auto term = [&](int odd, int even) {
    return mul_add(r, k(c->inverse_factorial[odd]), k(c->inverse_factorial[even]));
  };
  const V r2 = r * r;
  const V tail = mul_add(r2, mul_add(r2, term(7, 6), term(5, 4)), term(3, 2));
  const V expm1 = mul_add(r2, tail, r);
  const V value = mul_add(high, expm1, low) + high;
  return _mm512_mask_scalef_pd(value, 0xff, value, m);  // see at_least
}
#endif

// exp(x) by x = n ln 2 + r, |r| <= ln2/2, for x in [-746, 710] or NaN; with
// kOneFactor only for |x| <= 707 (|n| <= 1020), where 2^n is one normal
// factor s and s * expm1 + s is s times 1 + expm1 rounded, as in the
// two-factor form, in one step less.
template <class MultiplyAdd, bool kOneFactor, class V>
[[gnu::always_inline]] inline V exp_by_series(V x, const ExpConstants* c) {
  const auto mul_add = [](V a, V b, V d) { return MultiplyAdd::apply(a, b, d); };
  const auto k = [](const Splat& s) { return constant<V>(s); };
  const V shifted = mul_add(x, k(c->log2e), k(c->shifter));
  const V n = shifted - k(c->shifter);
  const V r = mul_add(n, k(c->minus_ln2_lo), mul_add(n, k(c->minus_ln2_hi), x));
  // exp(r) - 1 = r + r^2 g(r), g the polynomial of degree 9 above, summed by
  // Estrin's scheme to keep the chain of dependent operations short, each
  // pair of terms joined as soon as it is formed: no more than six vectors
  // are live at once, so that a caller's loop keeps its own in registers.
  // term(j) = g_j + g_(j+1) r
  const auto term = [&](int j) { return mul_add(r, k(c->series[j + 1]), k(c->series[j])); };
  const V r2 = r * r;
  const V g03 = mul_add(term(2), r2, term(0));
  const V g47 = mul_add(term(6), r2, term(4));
  const V r4 = r2 * r2;
  const V tail = mul_add(mul_add(term(8), r4, g47), r4, g03);
  const V expm1 = mul_add(r2, tail, r);
  const V one = k(c->inverse_factorial[0]);
  if constexpr (kOneFactor) {
    const V scale = power_of_two<V>(reinterpret_cast<BitsOf<V>>(shifted), one);
    return mul_add(expm1, scale, scale);
  }
  return times_power_of_two(one + expm1, n, c);
}

// exp(x) of every lane from arithmetic alone: within 2 ulp of the correctly
// rounded value for every x, subnormal, zero and infinite results included
// (for subnormal results the ulp is 2^-1074); NaN gives NaN.  With the plain
// policy every step rounds separately; the fused one rounds the reduction and
// each step of the series once.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline V exp(V x) {
  const ExpConstants* c = exp_constants();
  const auto k = [](const Splat& s) { return constant<V>(s); };
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8) {
    return exp_by_sixteenths<MultiplyAdd>(at_most(at_least(x, k(c->lowest)), k(c->highest)), c);
  }
#endif
  // Where every lane has |x| <= 707 the series needs no clamp; that is the
  // common case, and the test is on x^2 (a bound from memory) rather than |x|,
  // which would hold a mask in a register.  Outside [-746, 710] the result is
  // 0 or infinity, and the clamp keeps the exponent arithmetic in range; a
  // NaN passes it (and fails the test).
  if (all_within(x, k(c->within))) return exp_by_series<MultiplyAdd, true>(x, c);
  return exp_by_series<MultiplyAdd, false>(at_most(at_least(x, k(c->lowest)), k(c->highest)), c);
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_EXP_H
