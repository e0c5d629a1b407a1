// The vector exponential, written once over a multiply-add policy.
#ifndef TARPO_SIMD_EXP_H
#define TARPO_SIMD_EXP_H

#include <cstdint>

#include "simd/lanes.h"
#include "simd/taylor.h"

namespace tarpo::simd {
namespace {

// p * 2^n for whole n in [-1077, 1025], correctly rounded: 2^n in two normal
// factors, so that only the last product rounds, and only when the result is
// subnormal or overflows.  AVX-512 has the same operation as one instruction.
template <class V>
[[gnu::always_inline]] inline V times_power_of_two(V p, V n) {
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8) return _mm512_mask_scalef_pd(p, 0xff, p, n);  // see at_least
#endif
  constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer in the low bits
  const V half = (n * 0.5 + kShifter) - kShifter;
  const V rest = n - half;
  const auto power_of_two = [](V m) {
    constexpr std::uint64_t kShifterBits = 0x4338000000000000u;
    const BitsOf<V> bits = reinterpret_cast<BitsOf<V>>(m + kShifter);
    return reinterpret_cast<V>((bits - kShifterBits + 1023u) << 52);
  };
  return (p * power_of_two(half)) * power_of_two(rest);
}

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
  // Adding 1.5 * 2^52 rounds to an integer, which then sits in the low bits.
  constexpr double kShifter = 0x1.8p52;
  constexpr double kLog2e = 1.4426950408889634074;
  const V n = mul_add(x, splat<V>(kLog2e), splat<V>(kShifter)) - kShifter;
  // ln 2 in two parts; n * kLn2Hi is exact and so is x - n * kLn2Hi.
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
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
  return times_power_of_two(p, n);
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_EXP_H
