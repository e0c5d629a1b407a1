// Arithmetic on kLanes doubles at once, in the compiler's generic vectors.
#ifndef TARPO_SIMD_LANES_H
#define TARPO_SIMD_LANES_H

#include <cstdint>

#include "regression/nadaraya_watson.h"

// The vectors never cross a call that is not inlined, so the note that their
// calling convention depends on the instruction set does not concern us.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tarpo::regression {
// Each translation unit keeps its own copy: they are built for different
// instruction sets.
namespace {

// Four doubles in one value: one ymm register with AVX2 or AVX-512, two xmm
// by default.  A block of kLanes evaluation points is kVectors of them.
inline constexpr int kWidth = 4;
inline constexpr int kVectors = kLanes / kWidth;
static_assert(kLanes % kWidth == 0);
using Lanes = double __attribute__((vector_size(kWidth * sizeof(double))));
using LaneBits = std::uint64_t __attribute__((vector_size(kWidth * sizeof(double))));
using LaneMask = std::int64_t __attribute__((vector_size(kWidth * sizeof(double))));

[[gnu::always_inline]] inline Lanes splat(double value) { return Lanes{} + value; }

[[gnu::always_inline]] inline Lanes select(LaneMask mask, Lanes yes, Lanes no) {
  return reinterpret_cast<Lanes>((mask & reinterpret_cast<LaneMask>(yes)) |
                                 (~mask & reinterpret_cast<LaneMask>(no)));
}

// p * 2^n for whole n in [-1077, 1025]: 2^n in two normal factors, so that
// only the last product rounds, and only when the result is subnormal or
// overflows.
[[gnu::always_inline]] inline Lanes times_power_of_two(Lanes p, Lanes n) {
  constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer in the low bits
  const Lanes half = (n * 0.5 + kShifter) - kShifter;
  const Lanes rest = n - half;
  const auto power_of_two = [](Lanes m) {
    constexpr std::uint64_t kShifterBits = 0x4338000000000000u;
    const LaneBits bits = reinterpret_cast<LaneBits>(m + kShifter);
    return reinterpret_cast<Lanes>((bits - kShifterBits + 1023u) << 52);
  };
  return (p * power_of_two(half)) * power_of_two(rest);
}

// exp(x) of every lane from arithmetic alone: within 2 ulp of the correctly
// rounded value for every x, subnormal, zero and infinite results included;
// NaN gives NaN.
[[gnu::always_inline]] inline Lanes exp_approx(Lanes x) {
  // Outside [-746, 710] the result is 0 or infinity, and the clamp keeps the
  // exponent arithmetic below in range.  A NaN passes both selects.
  const Lanes above_low = select(x < -746.0, splat(-746.0), x);
  x = select(x > 710.0, splat(710.0), above_low);
  // Adding 1.5 * 2^52 rounds to an integer, which then sits in the low bits.
  constexpr double kShifter = 0x1.8p52;
  constexpr double kLog2e = 1.4426950408889634074;
  const Lanes n = (x * kLog2e + kShifter) - kShifter;
  // ln 2 in two parts; n * kLn2Hi is exact and so is x - n * kLn2Hi.
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  const Lanes r = (x - n * kLn2Hi) - n * kLn2Lo;  // |r| <= 0.347
  // Taylor series to r^13 (truncation error below 5e-18), its tail summed by
  // Estrin's scheme to keep the chain of dependent operations short.
  const Lanes r2 = r * r;
  const Lanes r4 = r2 * r2;
  const Lanes r8 = r4 * r4;
  const Lanes t01 = r * (1.0 / 6.0) + 0.5;
  const Lanes t23 = r * (1.0 / 120.0) + 1.0 / 24.0;
  const Lanes t45 = r * (1.0 / 5040.0) + 1.0 / 720.0;
  const Lanes t67 = r * (1.0 / 362880.0) + 1.0 / 40320.0;
  const Lanes t89 = r * (1.0 / 39916800.0) + 1.0 / 3628800.0;
  const Lanes t1011 = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
  const Lanes t03 = t23 * r2 + t01;
  const Lanes t47 = t67 * r2 + t45;
  const Lanes t811 = t1011 * r2 + t89;
  const Lanes tail = (t47 * r4 + t03) + t811 * r8;
  const Lanes p = 1.0 + (r + r2 * tail);
  return times_power_of_two(p, n);
}

// cos(y) of every lane for 0 <= y < pi/2, within 2 ulp of the correctly
// rounded value; other arguments give values of no meaning.  Below pi/4 a
// cosine series of y; from pi/4 on a sine series of z = pi/2 - y, since there
// the cosine loses its relative accuracy in y and keeps it in z.
[[gnu::always_inline]] inline Lanes cos_approx(Lanes y) {
  // pi/2 in two parts.  For y >= pi/4 the difference kPio2Hi - y is exact
  // (Sterbenz); adding kPio2Lo rounds once, and `z_error` keeps what it lost.
  constexpr double kPio2Hi = 0x1.921fb54442d18p0;
  constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
  const Lanes z_high = kPio2Hi - y;
  const Lanes z = z_high + kPio2Lo;
  const Lanes z_error = kPio2Lo - (z - z_high);
  const LaneMask below_quarter = y < 0.78539816339744830962;
  // One series argument t per lane: y for the cosine, z for the sine.  Both
  // series are Taylor's in t^2 <= 0.617, the cosine to t^16 and the sine to
  // t^17 (truncation below 3e-18 of the result), their tails each summed by
  // Estrin's scheme; each lane keeps the tail of its own series.
  const Lanes t = select(below_quarter, y, z);
  const Lanes t2 = t * t;
  const Lanes t4 = t2 * t2;
  const Lanes t8 = t4 * t4;
  const Lanes cos01 = t2 * (-1.0 / 720.0) + 1.0 / 24.0;
  const Lanes cos23 = t2 * (-1.0 / 3628800.0) + 1.0 / 40320.0;
  const Lanes cos45 = t2 * (-1.0 / 87178291200.0) + 1.0 / 479001600.0;
  const Lanes cos03 = cos23 * t4 + cos01;
  const Lanes cos46 = t4 * (1.0 / 20922789888000.0) + cos45;
  const Lanes cos_tail = cos46 * t8 + cos03;
  const Lanes sin01 = t2 * (1.0 / 120.0) + -1.0 / 6.0;
  const Lanes sin23 = t2 * (1.0 / 362880.0) + -1.0 / 5040.0;
  const Lanes sin45 = t2 * (1.0 / 6227020800.0) + -1.0 / 39916800.0;
  const Lanes sin67 = t2 * (1.0 / 355687428096000.0) + -1.0 / 1307674368000.0;
  const Lanes sin03 = sin23 * t4 + sin01;
  const Lanes sin47 = sin67 * t4 + sin45;
  const Lanes sin_tail = sin47 * t8 + sin03;
  const Lanes tail = select(below_quarter, cos_tail, sin_tail);
  // cos y = w + (((1 - w) - t^2/2) + t^4 tail) with w = 1 - t^2/2 rounded:
  // w >= 0.69, so 1 - w is exact and (1 - w) - t^2/2 is the rounding error of w.
  const Lanes half_t2 = 0.5 * t2;
  const Lanes w = 1.0 - half_t2;
  const Lanes cosine = w + (((1.0 - w) - half_t2) + t4 * tail);
  // sin(z + e) = z + (e cos z + z^3 tail), with cos z ~ 1 - z^2/2.
  const Lanes sine = z + (z_error * (1.0 - half_t2) + t * t2 * tail);
  return select(below_quarter, cosine, sine);
}

}  // namespace
}  // namespace tarpo::regression

#endif  // TARPO_SIMD_LANES_H
