// The Taylor coefficients of the vector exponential and cosine.
#ifndef TARPO_SIMD_TAYLOR_H
#define TARPO_SIMD_TAYLOR_H

namespace tarpo::simd {

// 1 / k!, correctly rounded: k! is exact in a double up to k = 22, and one
// division rounds it.
constexpr double inverse_factorial(int k) {
  double factorial = 1.0;
  for (int i = 2; i <= k; ++i) factorial *= i;
  return 1.0 / factorial;
}

static_assert(inverse_factorial(13) == 1.0 / 6227020800.0);

}  // namespace tarpo::simd

#endif  // TARPO_SIMD_TAYLOR_H
