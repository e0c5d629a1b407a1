// The Gaussian sweep with an exponential of fused multiply-adds.  This unit is
// built with -mavx2 -mfma on x86-64 and only called where the processor has
// both; the rest of the sweep keeps -ffp-contract=off and the plain loop's
// arithmetic, so only the kernel values change, within their ulp bound.
#include "regression/nadaraya_watson.h"

#if defined(TARPO_FUSED_GAUSSIAN)

#include <immintrin.h>

#include "regression/sweep.h"

namespace tarpo::regression {
namespace {

[[gnu::always_inline]] inline Lanes fma(Lanes a, Lanes b, Lanes c) {
  return _mm256_fmadd_pd(a, b, c);
}

[[gnu::always_inline]] inline Lanes fma(Lanes a, double b, double c) {
  return fma(a, splat(b), splat(c));
}

// exp_approx with fused steps: the same reduction and series, fewer roundings.
[[gnu::always_inline]] inline Lanes exp_fused_lanes(Lanes x) {
  const Lanes above_low = select(x < -746.0, splat(-746.0), x);
  x = select(x > 710.0, splat(710.0), above_low);
  constexpr double kShifter = 0x1.8p52;
  const Lanes n = fma(x, 1.4426950408889634074, kShifter) - kShifter;
  const Lanes r =
      fma(n, splat(-1.90821492927058770002e-10), fma(n, splat(-6.93147180369123816490e-01), x));
  const Lanes r2 = r * r;
  const Lanes r4 = r2 * r2;
  const Lanes r8 = r4 * r4;
  const Lanes t01 = fma(r, 1.0 / 6.0, 0.5);
  const Lanes t23 = fma(r, 1.0 / 120.0, 1.0 / 24.0);
  const Lanes t45 = fma(r, 1.0 / 5040.0, 1.0 / 720.0);
  const Lanes t67 = fma(r, 1.0 / 362880.0, 1.0 / 40320.0);
  const Lanes t89 = fma(r, 1.0 / 39916800.0, 1.0 / 3628800.0);
  const Lanes t1011 = fma(r, 1.0 / 6227020800.0, 1.0 / 479001600.0);
  const Lanes t03 = fma(t23, r2, t01);
  const Lanes t47 = fma(t67, r2, t45);
  const Lanes t811 = fma(t1011, r2, t89);
  const Lanes tail = fma(t811, r8, fma(t47, r4, t03));
  const Lanes p = fma(r2, tail, r) + 1.0;
  return times_power_of_two(p, n);
}

struct FusedExp {
  static Lanes apply(Lanes x) { return exp_fused_lanes(x); }
};

}  // namespace

bool fused_multiply_add_available() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void sweep_gaussian_fused(const RegressionProblem& problem) {
  sweep<GaussianWith<FusedExp>>(problem);
}

void exp_fused(const double* x, double* result) {
  for (int v = 0; v < kVectors; ++v) {
    Lanes lanes;
    std::memcpy(&lanes, x + v * kWidth, sizeof lanes);
    lanes = exp_fused_lanes(lanes);
    std::memcpy(result + v * kWidth, &lanes, sizeof lanes);
  }
}

}  // namespace tarpo::regression

#endif  // TARPO_FUSED_GAUSSIAN
