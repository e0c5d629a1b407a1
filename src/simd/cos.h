// The vector cosine on the quarter circle, written once over a multiply-add
// policy.
#ifndef TARPO_SIMD_COS_H
#define TARPO_SIMD_COS_H

#include "simd/lanes.h"
#include "simd/taylor.h"

namespace tarpo::simd {
namespace {

// cos(y) of every lane for 0 <= y < pi/2, within 2 ulp of the correctly
// rounded value; other arguments give values of no meaning.  Below pi/4 a
// cosine series of y; from pi/4 on a sine series of z = pi/2 - y, since there
// the cosine loses its relative accuracy in y and keeps it in z.  Only the
// series steps go through the policy: the compensated sums below must round
// exactly where they are written.
template <class MultiplyAdd, class V>
[[gnu::always_inline]] inline V cos_quarter(V y) {
  const auto mul_add = [](V a, V b, V c) { return MultiplyAdd::apply(a, b, c); };
  // pi/2 in two parts.  For y >= pi/4 the difference kPio2Hi - y is exact
  // (Sterbenz); adding kPio2Lo rounds once, and `z_error` keeps what it lost.
  constexpr double kPio2Hi = 0x1.921fb54442d18p0;
  constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
  constexpr double kPio4 = 0x1.921fb54442d18p-1;
  const V z_high = kPio2Hi - y;
  const V z = z_high + kPio2Lo;
  const V z_error = kPio2Lo - (z - z_high);
  const MaskOf<V> below_quarter = y < kPio4;
  // One series argument t per lane: y for the cosine, z for the sine.  Both
  // series are Taylor's in t^2 <= 0.617, the cosine to t^16 and the sine to
  // t^17 (truncation below 3e-18 of the result), their tails each summed by
  // Estrin's scheme; each lane keeps the tail of its own series.
  const V t = select<V>(below_quarter, y, z);
  const V t2 = t * t;
  const V t4 = t2 * t2;
  const V t8 = t4 * t4;
  // term(a, b) = t^2 / a! + 1 / b!, each taken with the sign of its index.
  const auto coefficient = [](int k) {
    return k < 0 ? -inverse_factorial(-k) : inverse_factorial(k);
  };
  const auto term = [&](int a, int b) {
    return mul_add(t2, splat<V>(coefficient(a)), splat<V>(coefficient(b)));
  };
  const V cos01 = term(-6, 4);
  const V cos23 = term(-10, 8);
  const V cos45 = term(-14, 12);
  const V cos03 = mul_add(cos23, t4, cos01);
  const V cos46 = mul_add(t4, splat<V>(inverse_factorial(16)), cos45);
  const V cos_tail = mul_add(cos46, t8, cos03);
  const V sin01 = term(5, -3);
  const V sin23 = term(9, -7);
  const V sin45 = term(13, -11);
  const V sin67 = term(17, -15);
  const V sin03 = mul_add(sin23, t4, sin01);
  const V sin47 = mul_add(sin67, t4, sin45);
  const V sin_tail = mul_add(sin47, t8, sin03);
  const V tail = select<V>(below_quarter, cos_tail, sin_tail);
  // cos y = w + (((1 - w) - t^2/2) + t^4 tail) with w = 1 - t^2/2 rounded:
  // w >= 0.69, so 1 - w is exact and (1 - w) - t^2/2 is the rounding error of w.
  const V half_t2 = 0.5 * t2;
  const V w = 1.0 - half_t2;
  const V cosine = w + mul_add(t4, tail, (1.0 - w) - half_t2);
  // sin(z + e) = z + (e cos z + z^3 tail), with cos z ~ 1 - z^2/2.
  const V sine = z + mul_add(z_error, 1.0 - half_t2, t * t2 * tail);
  return select<V>(below_quarter, cosine, sine);
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_COS_H
